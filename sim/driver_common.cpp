/*
 * Helpers the simulated drivers share: Reply and ReplyU32 copy a query's answer into the caller's
 * buffer and give an NDIS status. SharedSettings range-checks the five u32 settings both drivers
 * keep, and Set answers NOT_SUPPORTED for any other OID. ReadDriverNumber turns a registry string
 * into a bounded number. The channel and DSConfig functions map between channel numbers and
 * frequencies, and the SSID helpers test and print SSIDs.
 */
#include "sim/driver_common.h"

#include <algorithm>
#include <cstdlib>

#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "common/bytes.h"
#include "platform/registry.h"
#include "sim/ndis_status.h"

namespace sim {

uint32_t Reply(uint8_t* buffer, uint32_t length, std::span<const uint8_t> bytes,
               uint32_t* returned) {
  // On a short buffer nothing is copied and *returned is left as it was: a 4-byte answer for a
  // 3-byte buffer gives BUFFER_TOO_SHORT.
  if (length < bytes.size()) return NDIS_STATUS_BUFFER_TOO_SHORT;
  std::copy(bytes.begin(), bytes.end(), buffer);
  *returned = static_cast<uint32_t>(bytes.size());
  return NDIS_STATUS_SUCCESS;
}

uint32_t ReplyU32(uint8_t* buffer, uint32_t length, uint32_t value, uint32_t* returned) {
  uint8_t bytes[4];
  common::StoreU32(bytes, value);
  return Reply(buffer, length, bytes, returned);
}

bool SharedSettings::Holds(uint32_t oid) {
  switch (oid) {
    case adapter::OID_802_11_FRAGMENTATION_THRESHOLD:
    case adapter::OID_802_11_RTS_THRESHOLD:
    case adapter::QV_OID_802_11_SET_PREAMBLE:
    case adapter::QV_OID_802_11_SET_COUNTRY_REGION:
    case adapter::OID_GEN_CURRENT_PACKET_FILTER:
      return true;
    default:
      return false;
  }
}

uint32_t SharedSettings::Set(uint32_t oid, uint32_t v) {
  switch (oid) {
    case adapter::OID_802_11_FRAGMENTATION_THRESHOLD:
      // Both ends are allowed: 256 and 2346 pass, 255 and 2347 are refused. RTS has no lower
      // bound, so 0 passes.
      if (v < kMinFragThreshold || v > kMaxFragThreshold) return NDIS_STATUS_INVALID_DATA;
      fragThreshold = v;
      return NDIS_STATUS_SUCCESS;
    case adapter::OID_802_11_RTS_THRESHOLD:
      if (v > kMaxRtsThreshold) return NDIS_STATUS_INVALID_DATA;
      rtsThreshold = v;
      return NDIS_STATUS_SUCCESS;
    case adapter::QV_OID_802_11_SET_PREAMBLE:
      if (v > 2) return NDIS_STATUS_INVALID_DATA;
      preamble = v;
      return NDIS_STATUS_SUCCESS;
    case adapter::QV_OID_802_11_SET_COUNTRY_REGION:
      if (v > kMaxCountryRegion) return NDIS_STATUS_INVALID_DATA;
      countryRegion = v;
      return NDIS_STATUS_SUCCESS;
    case adapter::OID_GEN_CURRENT_PACKET_FILTER:
      if (!ValidPacketFilter(v)) return NDIS_STATUS_INVALID_DATA;
      packetFilter = v;
      return NDIS_STATUS_SUCCESS;
    default:
      return NDIS_STATUS_NOT_SUPPORTED;
  }
}

std::optional<uint32_t> ReadDriverNumber(const std::string& keyPath, const char* name, uint32_t lo,
                                         uint32_t hi) {
  auto text = platform::RegGetString(platform::RegRoot::LocalMachine, keyPath, name);
  // An empty string is refused here: strtol would read "" as 0 with end at the terminator, which
  // would pass the check below.
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  long v = std::strtol(text->c_str(), &end, 10);
  // strtol skips leading spaces but trailing text fails the check: " 12" gives 12, "12a" gives
  // nothing.
  if (*end != '\0' || v < static_cast<long>(lo) || v > static_cast<long>(hi)) return std::nullopt;
  return static_cast<uint32_t>(v);
}

int DsConfigChannel(uint32_t ds) {
  // Searching through ChannelDsConfig keeps this the exact inverse of it, including channel 14's
  // value.
  for (int c = 1; c <= 14; ++c) {
    if (ChannelDsConfig(c) == ds) return c;
  }
  return 0;
}

uint32_t ChannelDsConfig(int channel) {
  return channel == 14 ? 2484000 : adapter::ChannelToDsConfig(channel);
}

bool IsFilledSsid(const adapter::Ssid& s, uint8_t fill) {
  // A shorter SSID never counts, even when all of its bytes equal `fill`.
  return s.length == 32 &&
         std::all_of(s.bytes.begin(), s.bytes.end(), [fill](uint8_t b) { return b == fill; });
}

std::string SsidText(const adapter::Ssid& s) {
  std::string out;
  // At most 32 bytes are shown, however large the length field is.
  for (uint32_t i = 0; i < std::min<uint32_t>(s.length, 32); ++i) {
    uint8_t b = s.bytes[i];
    // A backslash is escaped too, so the text stays unambiguous: the bytes 'A', 0x01 print as
    // "A\x01".
    out += b >= 0x20 && b < 0x7F && b != '\\' ? std::string(1, static_cast<char>(b))
                                              : Printf("\\x%02X", b);
  }
  return "\"" + out + "\"";
}

}  // namespace sim
