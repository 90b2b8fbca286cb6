// Network devices of the machine: the part of SetupAPI the system uses (device lists, hardware
// ids, driver keys, opening a device path, enable/disable) and DefineDosDevice.
//
// The answers come from a DeviceBackend that the program installs at start (the simulator's
// client, or an in-process simulator in tests). With no backend there are no devices.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Registry path (HKEY_LOCAL_MACHINE) of the device class keys; a device's driver key is this,
// a backslash and its SPDRP_DRIVER name ("{4D36E972-...}\0001").
inline constexpr const char* kControlClassPath = "System\\CurrentControlSet\\Control\\Class";
// The class GUID of network adapters.
inline constexpr const char* kNetClassGuid = "{4D36E972-E325-11CE-BFC1-08002BE10318}";

struct DeviceRecord {
  std::vector<std::string> hardwareIds;  // SPDRP_HARDWAREID, most specific first
  std::string driverKeyName;             // SPDRP_DRIVER
  std::string classGuid;                 // SPDRP_CLASSGUID
  std::string description;               // SPDRP_DEVICEDESC
  bool present = true;
};

// IOCTL_NDIS_QUERY_GLOBAL_STATS: input the 4-byte OID (little-endian), output the OID's buffer.
// An OID with bit 23 set (kIoctlSetBit) asks the simulated drivers for a set, the data coming in
// the output buffer.
inline constexpr uint32_t kIoctlNdisQueryGlobalStats = 0x00170002;
inline constexpr uint32_t kIoctlSetBit = 0x00800000;

enum class DeviceStateChange { Enable, Disable };
enum class DeviceChangeResult { Done, NoSuchDevice, Failed, NeedRestart };

class DeviceBackend {
 public:
  virtual ~DeviceBackend() = default;
  // Every device known to the machine, in a stable order.
  virtual std::vector<DeviceRecord> ListDevices() = 0;
  // CreateFileA on "\\.\NAME" with no access rights: true when a present, enabled device answers
  // to NAME (its NetCfgInstanceId or its service name).
  virtual bool OpenDevicePath(const std::string& path) = 0;
  // DIF_PROPERTYCHANGE on the device whose driver key name is given.
  virtual DeviceChangeResult ChangeState(const std::string& driverKeyName,
                                         DeviceStateChange change) = 0;
  // DeviceIoControl on a handle opened on `path` ("\\.\NAME", as OpenDevicePath). For a set the
  // driver reads `out`; for a query it fills at most out.size() bytes. *returned gets the bytes
  // written or read. False when no present, enabled device answers to NAME, the code is unknown
  // or the driver refuses the request.
  virtual bool DeviceIoControl(const std::string& path, uint32_t code, std::span<const uint8_t> in,
                               std::span<uint8_t> out, uint32_t* returned) {
    (void)path, (void)code, (void)in, (void)out;
    *returned = 0;
    return false;
  }
  // A number that changes whenever a device is added, removed, plugged or unplugged; the
  // window system polls it to send device-change events. 0 when the backend does not count.
  virtual uint64_t ChangeCount() { return 0; }
};

// Installs the backend (not owned; nullptr removes it).
void SetDeviceBackend(DeviceBackend* backend);
DeviceBackend* GetDeviceBackend();
// The installed backend's ChangeCount(); 0 with no backend.
uint64_t DeviceChangeCount();

// SetupDiClassGuidsFromNameA: the GUIDs of a class name ("Net"), at most `max`.
std::vector<std::string> SetupDiClassGuidsFromName(const std::string& className, size_t max);
// SetupDiGetClassDevsA: devices of one class (empty guid: all classes); presentOnly for
// DIGCF_PRESENT.
std::vector<DeviceRecord> SetupDiGetClassDevs(const std::string& classGuid, bool presentOnly);
// SetupDiOpenDevRegKey(DIREG_DRV): the registry path (HKEY_LOCAL_MACHINE) of the device's driver
// key; empty when the device has none.
std::string DeviceDriverKeyPath(const DeviceRecord& device);
// CreateFileA on a device path ("\\.\NAME"); the handle is not kept.
bool OpenDeviceFile(const std::string& path);
DeviceChangeResult ChangeDeviceState(const DeviceRecord& device, DeviceStateChange change);

// A handle from CreateFileA on a device path, closed when it goes. Opening asks the backend
// whether the path names a present, enabled device; requests go to the same path.
class DeviceFile {
 public:
  // nullopt when the device cannot be opened.
  static std::optional<DeviceFile> Open(const std::string& path);
  // DeviceIoControl: see DeviceBackend::DeviceIoControl. False (and *returned 0) when the
  // backend went away.
  bool IoControl(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out,
                 uint32_t* returned) const;
  const std::string& Path() const { return path_; }

 private:
  explicit DeviceFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// DefineDosDeviceA(DDD_RAW_TARGET_PATH): records NAME -> target for this process. Always true.
bool DefineDosDevice(const std::string& dosName, const std::string& target);
// The target recorded for a DOS device name; empty when none.
std::string QueryDosDevice(const std::string& dosName);

}  // namespace platform
