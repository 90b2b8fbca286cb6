// The simulator inside the calling process (unit tests): installs itself as the driver library,
// the device backend and the IP helper backend, and its world as the sharing backend (the write
// lock without an owner), for its lifetime.
#pragma once

#include <memory>

#include "adapter/driver_library.h"
#include "platform/devices.h"
#include "platform/iphelper.h"
#include "sim/world.h"

namespace sim {

class InProcessSimulator final : public adapter::DriverLibrary,
                                 public platform::DeviceBackend,
                                 public platform::IpHelperBackend {
 public:
  // Takes the world (default: an empty one on the current machine root).
  explicit InProcessSimulator(std::unique_ptr<World> world = World::CreateEmpty());
  ~InProcessSimulator() override;
  InProcessSimulator(const InProcessSimulator&) = delete;
  InProcessSimulator& operator=(const InProcessSimulator&) = delete;

  World& world() { return *world_; }
  // Ordinal 2's answer (true: NT family).
  void SetPlatformTest(bool nt) { nt_ = nt; }

  // DriverLibrary
  uint64_t Open(const std::string& deviceName) override;
  void Close(uint64_t handle) override;
  uint32_t Request(uint64_t handle, adapter::RequestBlock* block, adapter::Overlapped* ov,
                   uint32_t one) override;
  bool PlatformTest() override { return nt_; }
  const char* ClassKeyPath() override { return kNetClassKeyPath; }
  uint32_t AdapterNamesByNumber(adapter::NamesBlock* names, int number) override;
  uint32_t AdapterNamesByKey(adapter::NamesBlock* names, const char* key) override;

  // DeviceBackend
  std::vector<platform::DeviceRecord> ListDevices() override { return world_->Devices(); }
  bool OpenDevicePath(const std::string& path) override { return world_->OpenDevicePath(path); }
  platform::DeviceChangeResult ChangeState(const std::string& driverKeyName,
                                           platform::DeviceStateChange change) override {
    return world_->ChangeState(driverKeyName, change);
  }
  bool DeviceIoControl(const std::string& path, uint32_t code, std::span<const uint8_t> in,
                       std::span<uint8_t> out, uint32_t* returned) override {
    return world_->DeviceIoControl(path, code, in, out, returned);
  }
  uint64_t ChangeCount() override { return world_->DeviceChanges(); }

  // IpHelperBackend
  std::vector<platform::IpAdapterInfo> Adapters() override { return world_->IpAdapters(); }
  bool ReleaseAddress(uint32_t index) override { return world_->ReleaseAddress(index); }
  bool RenewAddress(uint32_t index) override { return world_->RenewAddress(index); }
  std::vector<platform::IpNetEntry> NetTable() override { return world_->IpNetTable(); }

 private:
  std::unique_ptr<World> world_;
  bool nt_ = true;
};

// Carries one request block against a world: what both the in-process library and the daemon do
// with a request. Reads buffer address and length from the block and writes bytes returned.
uint32_t CarryRequest(World& world, uint64_t handle, adapter::RequestBlock* block);

}  // namespace sim
