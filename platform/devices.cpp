/*
 * Forwards the SetupAPI-style device calls to whichever DeviceBackend is installed, and keeps a
 * process-local table of DOS device names. Every call loads the backend pointer once and works
 * only with that copy, so a backend swapped mid-call is not mixed with another. With no backend,
 * lists come back empty, opens and requests fail, and state changes report NoSuchDevice. The DOS
 * table does not use the backend and has its own mutex.
 */
#include "platform/devices.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "common/text.h"

namespace platform {
namespace {

// Atomic so installing and reading the backend from different threads does not race; the pointer
// is not owned.
std::atomic<DeviceBackend*> g_backend{nullptr};
std::mutex g_dosMutex;
// Names are matched exactly here, case included, unlike class names and GUIDs.
std::map<std::string, std::string> g_dosDevices;

using common::EqualNoCase;

}  // namespace

void SetDeviceBackend(DeviceBackend* backend) {
  g_backend.store(backend);
}

DeviceBackend* GetDeviceBackend() {
  return g_backend.load();
}

uint64_t DeviceChangeCount() {
  DeviceBackend* backend = GetDeviceBackend();
  return backend ? backend->ChangeCount() : 0;
}

std::vector<std::string> SetupDiClassGuidsFromName(const std::string& className, size_t max) {
  std::vector<std::string> guids;
  // Only "Net", in any letter case, has a GUID; max 0 gives an empty list.
  if (EqualNoCase(className, "Net") && max > 0) guids.emplace_back(kNetClassGuid);
  return guids;
}

std::vector<DeviceRecord> SetupDiGetClassDevs(const std::string& classGuid, bool presentOnly) {
  DeviceBackend* backend = GetDeviceBackend();
  if (!backend) return {};
  std::vector<DeviceRecord> all = backend->ListDevices();
  // Drops absent devices when presentOnly is set, and devices of another class unless classGuid is
  // empty; GUIDs compare without regard to case.
  std::erase_if(all, [&](const DeviceRecord& d) {
    return (presentOnly && !d.present) ||
           (!classGuid.empty() && !EqualNoCase(d.classGuid, classGuid));
  });
  return all;
}

std::string DeviceDriverKeyPath(const DeviceRecord& device) {
  if (device.driverKeyName.empty()) return {};
  return std::string(kControlClassPath) + "\\" + device.driverKeyName;
}

bool OpenDeviceFile(const std::string& path) {
  DeviceBackend* backend = GetDeviceBackend();
  return backend && backend->OpenDevicePath(path);
}

DeviceChangeResult ChangeDeviceState(const DeviceRecord& device, DeviceStateChange change) {
  DeviceBackend* backend = GetDeviceBackend();
  if (!backend) return DeviceChangeResult::NoSuchDevice;
  return backend->ChangeState(device.driverKeyName, change);
}

std::optional<DeviceFile> DeviceFile::Open(const std::string& path) {
  if (!OpenDeviceFile(path)) return std::nullopt;
  return DeviceFile(path);
}

bool DeviceFile::IoControl(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out,
                           uint32_t* returned) const {
  *returned = 0;
  DeviceBackend* backend = GetDeviceBackend();
  if (!backend) return false;
  if (!backend->DeviceIoControl(path_, code, in, out, returned)) {
    *returned = 0;
    return false;
  }
  // A driver never reports more than the buffer holds.
  *returned = std::min(*returned, static_cast<uint32_t>(out.size()));
  return true;
}

bool DefineDosDevice(const std::string& dosName, const std::string& target) {
  std::lock_guard lock(g_dosMutex);
  // Defining a name again replaces its earlier target.
  g_dosDevices[dosName] = target;
  return true;
}

std::string QueryDosDevice(const std::string& dosName) {
  std::lock_guard lock(g_dosMutex);
  auto it = g_dosDevices.find(dosName);
  return it == g_dosDevices.end() ? std::string() : it->second;
}

}  // namespace platform
