// Test support: a board's device reached the way hubwell reaches it (DeviceIoControl through the
// daemon's device backend), for tests that run a soft access point across processes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/ndis.h"
#include "common/bytes.h"
#include "platform/devices.h"
#include "sim/client.h"

namespace sim::testing {

// A 32-bit value as a request buffer.
inline std::vector<uint8_t> Word(uint32_t v) {
  std::vector<uint8_t> b(4);
  common::StoreU32(b.data(), v);
  return b;
}

class DaemonDevice {
 public:
  // Opens board `number`'s device ("\\.\" + its service name) through the daemon (which
  // UseSimulatorDaemon must have installed); Valid() tells whether that worked.
  explicit DaemonDevice(int number) {
    nlohmann::json reply;
    if (!SimClient::Instance().Call({{"op", "boards"}}, &reply)) return;
    for (const auto& b : reply["boards"]) {
      if (b["number"] == number)
        file_ = platform::DeviceFile::Open("\\\\.\\" + std::string(b["serviceName"]));
    }
  }
  bool Valid() const { return file_.has_value(); }
  platform::DeviceFile& File() { return *file_; }

  // A set over the IOCTL (the OID with bit 23); true when the driver took all the bytes.
  bool Set(uint32_t oid, std::span<const uint8_t> data) {
    std::vector<uint8_t> out(data.begin(), data.end());
    uint32_t returned = 0;
    return file_ &&
           file_->IoControl(platform::kIoctlNdisQueryGlobalStats,
                            Word(oid | platform::kIoctlSetBit), out, &returned) &&
           returned == out.size();
  }
  bool SetU32(uint32_t oid, uint32_t v) { return Set(oid, Word(v)); }
  bool SetSsid(std::string_view ssid) {
    std::vector<uint8_t> bytes(adapter::Ssid::kSize);
    adapter::Ssid::FromText(ssid).Encode(bytes.data());
    return Set(adapter::OID_802_11_SSID, bytes);
  }

 private:
  std::optional<platform::DeviceFile> file_;
};

}  // namespace sim::testing
