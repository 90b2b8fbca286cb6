// The simulator inside the calling process (unit tests): installs itself as the driver library,
// the device backend, the IP helper backend and the sharing backend for its lifetime.
#pragma once

#include <memory>

#include "adapter/driver_library.h"
#include "platform/devices.h"
#include "platform/iphelper.h"
#include "platform/sharing.h"
#include "sim/world.h"

namespace sim {

class InProcessSimulator final : public adapter::DriverLibrary,
                                 public platform::DeviceBackend,
                                 public platform::IpHelperBackend,
                                 public platform::SharingBackend {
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

  // SharingBackend (the lock without an owner)
  std::vector<platform::NetConnection> Connections() override { return world_->Connections(); }
  bool EnableSharing(const std::string& guid, platform::SharingType type) override {
    return world_->EnableSharing(guid, type);
  }
  bool DisableSharing(const std::string& guid) override { return world_->DisableSharing(guid); }
  bool TryLockNetCfg(const std::string& client, std::string* holder) override {
    return world_->TryLockNetCfg(client, holder);
  }
  void UnlockNetCfg(const std::string& client) override { world_->UnlockNetCfg(client); }
  uint32_t InstallComponent(const std::string& client, const std::string& classGuid,
                            const std::string& componentId,
                            const std::filesystem::path& oemInf) override {
    return world_->InstallComponent(client, classGuid, componentId, oemInf);
  }
  bool InvokeConnectionCommand(const std::string& folderName, const std::string& connectionName,
                               int command) override {
    return world_->InvokeConnectionCommand(folderName, connectionName, command);
  }

 private:
  std::unique_ptr<World> world_;
  bool nt_ = true;
};

// Carries one request block against a world: what both the in-process library and the daemon do
// with a request. Reads buffer address and length from the block and writes bytes returned.
uint32_t CarryRequest(World& world, uint64_t handle, adapter::RequestBlock* block);

}  // namespace sim
