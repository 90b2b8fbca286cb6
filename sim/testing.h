// Test support: a private machine root with the in-process simulator installed, and the
// process-wide adapter state back at its start values.
#pragma once

#include <atomic>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "adapter/adapter_list.h"
#include "adapter/driver_library.h"
#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "adapter/platform_code.h"
#include "adapter/zadapter.h"
#include "platform/testing/temp_machine.h"
#include "sim/inproc.h"

namespace sim::testing {

class SimMachine {
 public:
  SimMachine() {
    adapter::ResetFirstSetupFlag();
    adapter::SetListRefreshFlag(false);
    adapter::ResetPlatformCode();
  }
  ~SimMachine() { adapter::ResetFirstSetupFlag(); }

  World& world() { return sim_.world(); }
  InProcessSimulator& simulator() { return sim_; }
  // Plugs a board and returns its adapter number (-1 on failure).
  int Plug(int product, std::optional<std::string> description = std::nullopt) {
    std::string error;
    PlugOptions o;
    o.product = product;
    o.description = std::move(description);
    return world().Plug(o, &error).value_or(-1);
  }
  // How often the board was parked on the disconnect SSID (32 bytes of 0x1F), as the chip's
  // Disconnect does.
  int Disconnects(int number) {
    int n = 0;
    world().WithBoard(number, [&](Board& b) {
      for (const auto& e : b.Log()) {
        if (e.direction != adapter::kDirSet || e.oid != adapter::OID_802_11_SSID) continue;
        const auto ssid = adapter::Ssid::Decode(e.data);
        if (ssid && *ssid == adapter::Ssid::Filled(0x1F)) ++n;
      }
    });
    return n;
  }
  // The OIDs of the board's request log, in order.
  std::vector<uint32_t> LoggedOids(int number) {
    std::vector<uint32_t> oids;
    world().WithBoard(number, [&](Board& b) {
      for (const auto& e : b.Log()) oids.push_back(e.oid);
    });
    return oids;
  }

 private:
  platform::testing::TempMachine machine_;
  InProcessSimulator sim_;
};

// Stands in for `inner` as the process's driver library while it lives, forwarding every call,
// counting opens and letting a test act just before a request reaches the board, on the thread
// that sends it.
class HookedLibrary final : public adapter::DriverLibrary {
 public:
  using RequestHook =
      std::function<void(uint32_t direction, uint32_t oid, std::span<const uint8_t> data)>;
  explicit HookedLibrary(adapter::DriverLibrary& inner, RequestHook onRequest = {})
      : inner_(inner), onRequest_(std::move(onRequest)) {
    adapter::InstallDriverLibrary(this);
  }
  ~HookedLibrary() override { adapter::InstallDriverLibrary(&inner_); }
  HookedLibrary(const HookedLibrary&) = delete;
  HookedLibrary& operator=(const HookedLibrary&) = delete;

  uint64_t Open(const std::string& deviceName) override {
    ++opens;
    return inner_.Open(deviceName);
  }
  void Close(uint64_t handle) override { inner_.Close(handle); }
  uint32_t Request(uint64_t handle, adapter::RequestBlock* block, adapter::Overlapped* ov,
                   uint32_t one) override {
    if (onRequest_) {
      const auto* data =
          reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(block->BufferAddress()));
      onRequest_(block->Direction(), block->Oid(), std::span(data, block->BufferLength()));
    }
    return inner_.Request(handle, block, ov, one);
  }
  bool PlatformTest() override { return inner_.PlatformTest(); }
  const char* ClassKeyPath() override { return inner_.ClassKeyPath(); }
  uint32_t AdapterNamesByNumber(adapter::NamesBlock* names, int number) override {
    return inner_.AdapterNamesByNumber(names, number);
  }
  uint32_t AdapterNamesByKey(adapter::NamesBlock* names, const char* key) override {
    return inner_.AdapterNamesByKey(names, key);
  }

  std::atomic<int> opens{0};

 private:
  adapter::DriverLibrary& inner_;
  RequestHook onRequest_;
};

}  // namespace sim::testing
