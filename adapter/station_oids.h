// Requests of the access-point driver beyond those the station and access-point profiles use:
// the associated stations in detail, and dropping one station. They are private OIDs of the
// chip's access-point driver, kept apart from the OID catalogue the rest of the programs use.
//
// QV_OID_802_11_QUERY_STA_DETAILS (query): u32 count, then `count` entries of 16 bytes:
//   6 bytes MAC, 2 bytes zero, i32 RSSI in dBm, u32 seconds since the station associated.
//   At most kMaxAssociatedStations entries (kStaDetailsSize bytes in all); the count is bounded
//   by the entries the bytes hold.
// QV_OID_802_11_DROP_STA (set): 6 bytes MAC, 2 bytes zero. The driver disassociates that
//   station; it may associate again after kDroppedStationHoldOffMs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adapter/ndis.h"

namespace adapter {

inline constexpr uint32_t QV_OID_802_11_QUERY_STA_DETAILS = 0x0D7101F0;
inline constexpr uint32_t QV_OID_802_11_DROP_STA = 0x0DF101F1;

inline constexpr size_t kStaDetailsEntrySize = 16;
inline constexpr size_t kStaDetailsMaxEntries = kMaxAssociatedStations;
inline constexpr size_t kStaDetailsSize = 4 + kStaDetailsMaxEntries * kStaDetailsEntrySize;
inline constexpr size_t kDropStaSize = 8;
inline constexpr uint32_t kDroppedStationHoldOffMs = 3000;

}  // namespace adapter
