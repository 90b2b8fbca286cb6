// NDIS status values the simulated drivers answer with.
#pragma once

#include <cstdint>

namespace sim {

// Success is zero; each failure value below has its two top bits set, the NT error severity.
inline constexpr uint32_t NDIS_STATUS_SUCCESS = 0;
inline constexpr uint32_t NDIS_STATUS_FAILURE = 0xC0000001;
inline constexpr uint32_t NDIS_STATUS_NOT_SUPPORTED = 0xC00000BB;
inline constexpr uint32_t NDIS_STATUS_ADAPTER_NOT_READY = 0xC0010011;
inline constexpr uint32_t NDIS_STATUS_INVALID_LENGTH = 0xC0010014;
inline constexpr uint32_t NDIS_STATUS_INVALID_DATA = 0xC0010015;
inline constexpr uint32_t NDIS_STATUS_BUFFER_TOO_SHORT = 0xC0010016;
inline constexpr uint32_t NDIS_STATUS_ADAPTER_REMOVED = 0xC0010018;

}  // namespace sim
