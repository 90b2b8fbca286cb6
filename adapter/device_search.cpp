/*
 * Finds the first present network device whose upper-cased first hardware id starts with a prefix
 * and whose device path opens, and builds its driver key path. The device path and class root
 * depend on the platform code. A hit is recorded under a mutex for LastLocatedDevice.
 */
#include "adapter/device_search.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "adapter/platform_code.h"
#include "platform/devices.h"
#include "platform/registry.h"

namespace adapter {
namespace {

std::mutex g_mutex;
DeviceLocation g_located;

// Bytes are passed through unsigned char because std::toupper needs non-negative values.
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

bool ReadInstanceId(const platform::DeviceRecord& device, std::string* id) {
  platform::RegKey key;
  if (platform::RegOpenKey(platform::RegRoot::LocalMachine, platform::DeviceDriverKeyPath(device),
                           &key) != platform::RegResult::Ok) {
    return false;
  }
  char buf[128] = {};
  uint32_t size = sizeof(buf);
  if (platform::RegQueryValue(key, "NetCfgInstanceId", nullptr, reinterpret_cast<uint8_t*>(buf),
                              &size) != platform::RegResult::Ok) {
    return false;
  }
  *id = std::string(buf, strnlen(buf, std::min<size_t>(size, sizeof(buf))));
  return true;
}

}  // namespace

bool LocateDeviceByHardwareId(const std::string& prefix, DeviceLocation* out) {
  auto guids = platform::SetupDiClassGuidsFromName("Net", 3);
  if (guids.empty()) return false;
  const int code = PlatformCode();
  for (const platform::DeviceRecord& device : platform::SetupDiGetClassDevs(guids[0], true)) {
    if (device.hardwareIds.empty()) continue;
    std::string hwid = Upper(device.hardwareIds.front());
    if (hwid.compare(0, prefix.size(), prefix) != 0) continue;

    DeviceLocation found;
    // NT5-family systems address the device by its instance id. Older ones use a fixed path chosen
    // by whether the hardware id starts with "PCI".
    if (code >= kFirstNt5PlatformCode) {
      // A device without a readable instance id is skipped, and the search goes on.
      if (!ReadInstanceId(device, &found.instanceId)) continue;
      found.devicePath = "\\\\.\\" + found.instanceId;
    } else {
      found.devicePath = hwid.rfind("PCI", 0) == 0 ? "\\\\.\\QV50" : "\\\\.\\QV5U98";
    }
    if (!platform::OpenDeviceFile(found.devicePath)) continue;
    // A matching device that opens but has no driver key name ends the search with false instead
    // of trying the next device.
    if (device.driverKeyName.empty()) return false;
    const char* classRoot = code < kFirstNt5PlatformCode
                                ? "System\\CurrentControlSet\\Services\\Class"
                                : "System\\CurrentControlSet\\Control\\Class";
    found.driverKeyPath = std::string(classRoot) + "\\" + device.driverKeyName;
    {
      std::lock_guard lock(g_mutex);
      g_located.devicePath = found.devicePath;
      g_located.instanceId = found.instanceId;
      g_located.driverKeyPath = found.driverKeyPath;
    }
    if (out) *out = found;
    return true;
  }
  return false;
}

DeviceLocation LastLocatedDevice() {
  std::lock_guard lock(g_mutex);
  return g_located;
}

}  // namespace adapter
