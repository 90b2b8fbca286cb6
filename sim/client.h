// The client side of wlansimd: the driver library and the device backend the programs use, and
// the calls of `wlansim`. One connection per process; wlansimd is started when not running.
#pragma once

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "adapter/driver_library.h"
#include "platform/devices.h"
#include "platform/iphelper.h"
#include "platform/sharing.h"

namespace sim {

class SimClient {
 public:
  // The process's connection to the current machine's wlansimd.
  static SimClient& Instance();

  // Sends one request and waits for its reply. With autoStart, starts wlansimd when nobody
  // answers (a daemon that went away is started again and connected to). False (and *error)
  // when it cannot be reached, or when `connection` is not 0 and the request would have to go
  // over another connection than that one (the daemon's handles belong to one connection).
  // Never throws; a request holding text that is not UTF-8 is refused.
  bool Call(const nlohmann::json& request, nlohmann::json* reply, bool autoStart = true,
            std::string* error = nullptr, uint64_t connection = 0);
  void Disconnect();
  // Counts the connections made so far (1 after the first): it changes whenever the daemon was
  // lost and reached again, which voids every handle it gave out.
  uint64_t Connection();

 private:
  bool Connect(bool autoStart, std::string* error);
  static constexpr std::chrono::seconds kStartSpacing{5};
  std::mutex mutex_;
  int fd_ = -1;
  uint64_t connections_ = 0;
  std::optional<std::chrono::steady_clock::time_point> lastFailedStart_;
};

// Starts wlansimd detached for the current machine root and waits (up to a few seconds) until
// it answers. True when it answers (also when it was running already).
bool StartDaemon(std::string* error);
// The wlansimd executable: $TARSEL_WLANSIMD, beside the running program, in the machine root's
// programs/bin, or "wlansimd" on the PATH.
std::string DaemonExecutable();

// Handles carry the connection they were opened on in their top bits, so a handle of a daemon
// that went away is refused here instead of naming another adapter of its successor.
class DaemonDriverLibrary final : public adapter::DriverLibrary {
 public:
  uint64_t Open(const std::string& deviceName) override;
  void Close(uint64_t handle) override;
  uint32_t Request(uint64_t handle, adapter::RequestBlock* block, adapter::Overlapped* ov,
                   uint32_t one) override;
  bool PlatformTest() override { return true; }
  const char* ClassKeyPath() override;
  uint32_t AdapterNamesByNumber(adapter::NamesBlock* names, int number) override;
  uint32_t AdapterNamesByKey(adapter::NamesBlock* names, const char* key) override;
};

class DaemonDeviceBackend final : public platform::DeviceBackend {
 public:
  std::vector<platform::DeviceRecord> ListDevices() override;
  bool OpenDevicePath(const std::string& path) override;
  platform::DeviceChangeResult ChangeState(const std::string& driverKeyName,
                                           platform::DeviceStateChange change) override;
  // The "ioctl" call; buffers above kMaxWireBuffer bytes are refused here.
  bool DeviceIoControl(const std::string& path, uint32_t code, std::span<const uint8_t> in,
                       std::span<uint8_t> out, uint32_t* returned) override;
  // The daemon's count of plugs, unplugs and state changes, plus a step for every new
  // connection: a restarted daemon has new handles, so its users must enumerate again.
  uint64_t ChangeCount() override;
};

class DaemonIpHelperBackend final : public platform::IpHelperBackend {
 public:
  std::vector<platform::IpAdapterInfo> Adapters() override;
  bool ReleaseAddress(uint32_t index) override;
  bool RenewAddress(uint32_t index) override;
  // The "ipNetTable" call; entries that do not read as one are skipped.
  std::vector<platform::IpNetEntry> NetTable() override;
};

// The network side over the daemon. The write lock belongs to this process's connection: the
// daemon frees it when the connection ends (the process exits or crashes, or the daemon went away
// and was started again, which voids the lock like every handle).
class DaemonSharingBackend final : public platform::SharingBackend {
 public:
  std::vector<platform::NetConnection> Connections() override;
  bool EnableSharing(const std::string& guid, platform::SharingType type) override;
  bool DisableSharing(const std::string& guid) override;
  bool TryLockNetCfg(const std::string& client, std::string* holder) override;
  void UnlockNetCfg(const std::string& client) override;
  uint32_t InstallComponent(const std::string& client, const std::string& classGuid,
                            const std::string& componentId,
                            const std::filesystem::path& oemInf) override;
  bool InvokeConnectionCommand(const std::string& folderName, const std::string& connectionName,
                               int command) override;
};

// Installs the daemon's driver library, device backend, IP helper and sharing backend for the
// rest of the process.
void UseSimulatorDaemon();

}  // namespace sim
