// What the simulated station and access-point drivers share: their answers' form, their reading
// of the driver key, and the rules of the settings both hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace adapter {
struct Ssid;
}

namespace sim {

// Region numbers the chips' tables use fit in five bits; anything above is refused.
inline constexpr uint32_t kMaxCountryRegion = 31;

// Threshold ranges of both drivers (bytes).
inline constexpr uint32_t kMinFragThreshold = 256, kMaxFragThreshold = 2346;
inline constexpr uint32_t kMaxRtsThreshold = 2347;

// NDIS packet filter bits (directed 0x1 ... no-local 0x10000) a driver takes; a filter with any
// other bit is refused.
inline constexpr uint32_t kPacketFilterBits = 0x0001F0FF;
inline bool ValidPacketFilter(uint32_t filter) {
  return (filter & ~kPacketFilterBits) == 0;
}

// The settings both drivers carry as one u32 and check alike.
struct SharedSettings {
  uint32_t fragThreshold = kMaxFragThreshold;
  uint32_t rtsThreshold = kMaxRtsThreshold;
  uint32_t preamble = 0;  // 0 long, 1 short, 2 automatic
  uint32_t countryRegion = 0;
  uint32_t packetFilter = 0;  // none until a protocol binds and sets one

  // Whether `oid` sets one of them.
  static bool Holds(uint32_t oid);
  // Sets one: NDIS_STATUS_INVALID_DATA for a value out of its range, NDIS_STATUS_NOT_SUPPORTED
  // for an OID of none.
  uint32_t Set(uint32_t oid, uint32_t value);
};

// A query's answer: copies `bytes` when they fit `length`, else NDIS_STATUS_BUFFER_TOO_SHORT.
uint32_t Reply(uint8_t* buffer, uint32_t length, std::span<const uint8_t> bytes,
               uint32_t* returned);
uint32_t ReplyU32(uint8_t* buffer, uint32_t length, uint32_t value, uint32_t* returned);

// A decimal REG_SZ value of the driver key (HKEY_LOCAL_MACHINE\<keyPath>) within [lo, hi], as a
// driver reads its parameters at start; nothing when missing, malformed or out of range.
std::optional<uint32_t> ReadDriverNumber(const std::string& keyPath, const char* name, uint32_t lo,
                                         uint32_t hi);

// Channel of a DSConfig (kHz) in the 2.4 GHz band: 1..13 at their frequencies, 14 at 2484000;
// 0 when it is none.
int DsConfigChannel(uint32_t dsConfig);
// DSConfig of a channel 1..14 (2484000 for 14).
uint32_t ChannelDsConfig(int channel);

// One line of a state view, printf-formatted (at most 159 bytes).
std::string Printf(const char* format, auto... args) {
  char text[160];
  std::snprintf(text, sizeof(text), format, args...);
  return text;
}

// Whether `ssid` is 32 bytes of `fill` (the SSIDs that park a station or end a cell).
bool IsFilledSsid(const adapter::Ssid& ssid, uint8_t fill);

// SSID bytes as quoted text, with anything unprintable escaped.
std::string SsidText(const adapter::Ssid& ssid);

// The readable name of a wire value in a state view; "?" for a value of no row.
struct ValueName {
  uint32_t value;
  const char* name;
};
template <size_t N>
const char* NameOf(const ValueName (&names)[N], uint32_t value) {
  for (const ValueName& n : names) {
    if (n.value == value) return n.name;
  }
  return "?";
}

}  // namespace sim
