/*
 * Sends NDIS query and set requests to a board's device path, opening the device anew for each
 * request and each attempt. Both kinds use the query-global-stats IOCTL with the OID as a 4-byte
 * input, and a set ORs the set bit into the OID and passes its data in the output buffer. A query
 * fails at once. A set is retried while the driver refuses it, up to kSetAttempts times, sleeping
 * kSetRetryMs after each refusal, and its data copy is wiped after every attempt. Failures are
 * traced by the OID's name when known, otherwise in hex.
 */
#include "ap/config/device_channel.h"

#include <array>
#include <vector>

#include "adapter/oids.h"
#include "ap/config/process_state.h"
#include "common/bytes.h"
#include "common/secret.h"
#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/trace.h"

namespace ap {
namespace {

void TraceFailure(uint32_t oid) {
  // OidName gives null for an OID it has no name for; the hex form is used then.
  const char* name = adapter::OidName(oid);
  if (name) {
    platform::TraceF("%s failed!\n", name);
  } else {
    platform::TraceF("OID 0x%08X failed!\n", oid);
  }
}

std::array<uint8_t, 4> OidBytes(uint32_t oid) {
  std::array<uint8_t, 4> in{};
  common::StoreU32(in.data(), oid);
  return in;
}

}  // namespace

DeviceChannel DeviceChannel::Current() {
  return DeviceChannel(State().DevicePath());
}

bool DeviceChannel::Query(uint32_t oid, std::span<uint8_t> out, uint32_t* returned) const {
  // Cleared first, so a caller sees 0 bytes on any failure path.
  if (returned) *returned = 0;
  auto device = platform::DeviceFile::Open(path_);
  if (!device) {
    TraceFailure(oid);
    return false;
  }
  const auto in = OidBytes(oid);
  uint32_t got = 0;
  if (!device->IoControl(platform::kIoctlNdisQueryGlobalStats, in, out, &got)) {
    TraceFailure(oid);
    return false;
  }
  if (returned) *returned = got;
  return true;
}

bool DeviceChannel::Set(uint32_t oid, std::span<const uint8_t> data) const {
  const auto in = OidBytes(oid | platform::kIoctlSetBit);
  for (int attempt = 1; attempt <= kSetAttempts; ++attempt) {
    auto device = platform::DeviceFile::Open(path_);
    // A device that does not open ends the loop with no sleep.
    if (!device) break;
    // The driver reads the data from the output buffer; it gets its own copy.
    std::vector<uint8_t> buffer(data.begin(), data.end());
    uint32_t got = 0;
    const bool ok = device->IoControl(platform::kIoctlNdisQueryGlobalStats, in, buffer, &got);
    common::Wipe(&buffer);  // a WEP key block passes through here
    if (ok) return true;
    // The sleep also follows the last refused attempt, so five refusals cost 2500 ms in all.
    platform::Sleep(kSetRetryMs);
  }
  TraceFailure(oid);
  return false;
}

bool DeviceChannel::QueryU32(uint32_t oid, uint32_t* value) const {
  std::array<uint8_t, 4> out{};
  uint32_t got = 0;
  // A driver writing fewer than 4 bytes counts as failure, and *value is left untouched.
  if (!Query(oid, out, &got) || got < out.size()) return false;
  *value = common::LoadU32(out.data());
  return true;
}

bool DeviceChannel::SetU32(uint32_t oid, uint32_t value) const {
  std::array<uint8_t, 4> data{};
  common::StoreU32(data.data(), value);
  return Set(oid, data);
}

}  // namespace ap
