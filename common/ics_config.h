// The access-point controller's saved sharing choice "SAP_ICS_CONFIG": a REG_BINARY value of
// exactly 520 bytes in HKEY_CURRENT_USER "BREVANT ACCESSPOINT" (the application's key name).
//
//   0    4  "don't ask" word: 1 when "Save configuration and don't ask me next time" was set
//   4    4  gateway word: 1 gateway mode, 0 access-point mode (linkwell writes this word alone)
//   8  256  device name of the public connection, NUL-terminated
// 264  256  GUID text of the public connection, NUL-terminated
//
// Both programs use it: linkwell writes the gateway word before it starts hubwell.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace common {

inline constexpr const char* kIcsConfigKey = "BREVANT ACCESSPOINT";
inline constexpr const char* kIcsConfigValue = "SAP_ICS_CONFIG";
inline constexpr size_t kIcsConfigSize = 520;
inline constexpr size_t kIcsDontAskAt = 0;
inline constexpr size_t kIcsGatewayAt = 4;
inline constexpr size_t kIcsDeviceNameAt = 8;
inline constexpr size_t kIcsGuidAt = 264;
inline constexpr size_t kIcsTextFieldSize = 256;
// A text field holds at most this many bytes before its NUL.
inline constexpr size_t kIcsMaxText = kIcsTextFieldSize - 1;
inline constexpr uint32_t kIcsModeAccessPoint = 0;
inline constexpr uint32_t kIcsModeGateway = 1;
static_assert(kIcsGuidAt + kIcsTextFieldSize == kIcsConfigSize);
static_assert(kIcsDeviceNameAt + kIcsTextFieldSize == kIcsGuidAt);

using IcsConfigBytes = std::array<uint8_t, kIcsConfigSize>;

struct IcsConfig {
  uint32_t dontAsk = 0;
  uint32_t gateway = 0;
  std::string deviceName;  // at most kIcsMaxText bytes are kept
  std::string guid;        // at most kIcsMaxText bytes are kept

  bool operator==(const IcsConfig&) const = default;
};

// The 520 bytes of a record: texts cut to kIcsMaxText bytes (or at an inner NUL), every text
// field NUL-terminated and zero-filled behind its text.
IcsConfigBytes EncodeIcsConfig(const IcsConfig& config);
// The record of 520 stored bytes. A text field is read up to its first NUL and never past its
// 255th byte, so a field without a NUL still gives a terminated text.
IcsConfig DecodeIcsConfig(std::span<const uint8_t, kIcsConfigSize> bytes);

// Opens (creating when missing) the key and reads the value into a 520-byte buffer. A shorter
// stored value is zero-padded to 520 bytes; a longer one is refused (nullopt), as is a missing
// value or a store failure.
std::optional<IcsConfig> ReadIcsConfig();
// Stores all 520 bytes (creating the key when missing). False when the store fails.
bool WriteIcsConfig(const IcsConfig& config);

}  // namespace common
