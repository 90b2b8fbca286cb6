// Test support for the station's dialogs: services over a plain configuration, and the stored
// record's bytes where the dialogs write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/current_adapter.h"
#include "adapter/zadapter.h"
#include "common/bytes.h"
#include "platform/registry.h"
#include "platform/testing/fake_window_system.h"
#include "station/connection/configuration.h"
#include "station/connection/wireless_profile.h"
#include "station/ui/station_services.h"

namespace station::ui::testing {

// StationServices over a configuration of the test's own, the process's current adapter and the
// scripted window system; a connect pass is only counted (and `onPass` run).
class FakeServices final : public StationServices {
 public:
  Configuration& Config() override { return config; }
  void StartConnectPass() override {
    ++passes;
    if (onPass) onPass();
  }
  std::unique_ptr<adapter::ZAdapterRef> CopyCurrentAdapter() override {
    if (onCopyAdapter) onCopyAdapter();
    return adapter::CopyCurrentAdapter();
  }
  bool IsWindowsManagingAdapter() override { return windowsManaged; }
  bool MonitorReportsConnection() override { return monitorConnected; }
  SignalHistory& History() override { return history; }
  std::string ProfileKeyPath() override { return keyPath; }
  platform::WindowSystem& Window() override { return window; }
  ConnectHistory* Connects() override { return &connects; }

  Configuration config;
  ConnectHistory connects;
  int passes = 0;
  std::function<void()> onPass;
  // Runs before every adapter copy, so a test can look at a dialog while it works.
  std::function<void()> onCopyAdapter;
  std::string keyPath;
  platform::testing::FakeWindowSystem window;
  bool windowsManaged = false;
  bool monitorConnected = false;
  SignalHistory history;
};

// Makes the adapter of product 0 with the given number the process's current adapter and
// returns its driver key path, where the dialogs save the profiles.
inline std::string UseAsCurrentAdapter(int number) {
  auto ref = std::make_unique<adapter::ZAdapterRef>(0, adapter::AdapterNumberText(number));
  std::string keyPath = ref->Adapter().DriverKeyPath();
  adapter::SetCurrentAdapter(std::move(ref));
  return keyPath;
}

// Where the 472-byte stored record keeps the fields the dialogs write.
inline constexpr size_t kSsidAt = 0;
inline constexpr size_t kPrivacyAt = 36;
inline constexpr size_t kKeyFlag2At = 44;
inline constexpr size_t kSlotAt = 48;  // four 56-byte WEP key slots
inline constexpr size_t kDefaultKeyIndexAt = 272;
inline constexpr size_t kAdhocAt = 276;
inline constexpr size_t kAuthModeAt = 296;
inline constexpr size_t kCipherAt = 300;
inline constexpr size_t kPskAt = 304;
inline constexpr size_t kPskZeroAt = 336;
inline constexpr size_t kKeyValidAt = 368;
inline constexpr size_t kPassphraseLengthAt = 372;
inline constexpr size_t kPassphraseAt = 376;
inline constexpr size_t kDot1xAt = 444;
inline constexpr size_t kAuthProfileNameAt = 452;

// The stored profiles saved under `keyPath` ("ProfNum", "Prof1".."ProfN"), head of the list
// first (Prof1 holds the last one). A value that is missing or does not decode comes back as a
// profile named "<ProfN unreadable>", so a comparison shows it.
inline std::vector<WirelessProfile> SavedProfiles(const std::string& keyPath) {
  std::vector<WirelessProfile> out;
  const auto count = platform::RegGetDword(platform::RegRoot::LocalMachine, keyPath, "ProfNum");
  for (uint32_t k = count.value_or(0); k >= 1; --k) {
    const std::string name = "Prof" + std::to_string(k);
    const auto value = platform::RegGetValue(platform::RegRoot::LocalMachine, keyPath, name);
    std::optional<WirelessProfile> p;
    if (value) p = WirelessProfile::Decode(value->data);
    if (!p) {
      p.emplace();
      p->SetSsid("<" + name + " unreadable>");
    }
    out.push_back(*p);
  }
  return out;
}

using Bytes = std::vector<uint8_t>;

inline Bytes Encoded(const WirelessProfile& p) {
  Bytes out(WirelessProfile::kSize);
  p.Encode(out.data());
  return out;
}
inline Bytes Slice(const Bytes& b, size_t at, size_t n) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
               b.begin() + static_cast<std::ptrdiff_t>(at + n));
}
inline uint32_t U32At(const Bytes& b, size_t at) {
  return *common::U32At(b, at);
}

}  // namespace station::ui::testing
