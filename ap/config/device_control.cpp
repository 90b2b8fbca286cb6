/*
 * Finds a board's network device node and changes its state. MatchingDevices walks the present
 * devices of the "Net" class. It keeps those whose first hardware id starts with the product's
 * prefix, whose driver key gives an instance id, and whose device file opens. LocateDevice narrows
 * that list to the card's own board through the driver library's service name and records the
 * chosen GUID in the process state. ChangeDeviceState searches present devices of every class
 * instead.
 */
#include "ap/config/device_control.h"

#include <algorithm>
#include <cctype>

#include "adapter/driver_library.h"
#include "ap/config/boards.h"
#include "ap/config/process_state.h"
#include "ap/config/profile_registry.h"
#include "common/text.h"
#include "platform/machine.h"
#include "platform/osversion.h"

namespace ap {
namespace {

constexpr uint32_t kInstanceIdSize = 128;

// The cast to unsigned char keeps bytes above 0x7F from reaching toupper as negative values.
std::string Upper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// The service name of a card number ("0003"), through the driver library.
std::optional<std::string> CardServiceName(const std::string& cardNumber) {
  // An empty card number gives no service name, so LocateDevice falls back to the first matching
  // device.
  if (cardNumber.empty()) return std::nullopt;
  adapter::NamesBlock names;
  if (adapter::D64A55().AdapterNamesByKey(&names, cardNumber.c_str()) !=
      adapter::kDriverStatusSuccess) {
    return std::nullopt;
  }
  return names.ServiceName();
}

}  // namespace

std::vector<LocatedDevice> MatchingDevices(int product) {
  std::vector<LocatedDevice> out;
  // Only the first GUID for the class name is used; with none, nothing can match.
  const auto guids = platform::SetupDiClassGuidsFromName("Net", 3);
  if (guids.empty()) return out;
  const std::string prefix = HardwareIdPrefix(product);
  for (const platform::DeviceRecord& device : platform::SetupDiGetClassDevs(guids[0], true)) {
    if (device.hardwareIds.empty()) continue;
    // The prefix is compared against the upper-cased id, so the test is case-insensitive only if
    // the prefix itself is upper-case.
    if (Upper(device.hardwareIds.front()).compare(0, prefix.size(), prefix) != 0) continue;
    LocatedDevice found;
    found.driverKeyName = device.driverKeyName;
    found.driverKeyPath = platform::DeviceDriverKeyPath(device);
    found.hardwareId = device.hardwareIds.front();
    if (ReadText(found.driverKeyPath, "NetCfgInstanceId", kInstanceIdSize, &found.instanceId) !=
            ReadResult::Ok ||
        found.instanceId.empty()) {
      continue;
    }
    // For an instance id "{X}" the path becomes \\.\{X}; the literal escapes each backslash.
    found.devicePath = "\\\\.\\" + found.instanceId;
    if (!platform::OpenDeviceFile(found.devicePath)) continue;
    out.push_back(std::move(found));
  }
  return out;
}

bool LocateDevice(int product, const std::string& cardNumber, LocatedDevice* out,
                  std::vector<LocatedDevice>* matches) {
  std::vector<LocatedDevice> found = MatchingDevices(product);
  // The caller's list gets every match, even when the card's own board turns out not to be among
  // them.
  if (matches) *matches = found;
  if (found.empty()) return false;
  const std::optional<std::string> service = CardServiceName(cardNumber);
  const LocatedDevice* own = &found.front();
  if (service) {
    auto it = std::find_if(found.begin(), found.end(), [&](const LocatedDevice& d) {
      return common::EqualNoCase(d.instanceId, *service);
    });
    // A known service name that matches no device is a failure, not a fallback to the first
    // device.
    if (it == found.end()) return false;
    own = &*it;
  }
  if (own->driverKeyName.empty()) return false;
  *out = *own;
  State().SetAdapterGuid(out->instanceId);
  return true;
}

bool ChangeDeviceState(std::string_view hardwareId, platform::DeviceStateChange change,
                       std::string_view driverKeyName) {
  const std::string wanted = Upper(hardwareId);
  for (const platform::DeviceRecord& device : platform::SetupDiGetClassDevs("", true)) {
    if (device.hardwareIds.empty()) continue;  // no hardware id: not a candidate
    // This is a substring match, not a prefix test as in MatchingDevices. The first device that
    // passes ends the search, whether or not its change succeeds.
    if (Upper(device.hardwareIds.front()).find(wanted) == std::string::npos) continue;
    if (!driverKeyName.empty() && !common::EqualNoCase(device.driverKeyName, driverKeyName)) {
      continue;
    }
    return platform::ChangeDeviceState(device, change) == platform::DeviceChangeResult::Done;
  }
  return false;
}

std::filesystem::path DriverDirectory() {
  platform::OsVersionInfo os;
  if (!platform::GetVersionEx(&os, true)) platform::GetVersionEx(&os, false);
  // A major version of 5 or more uses the drivers folder; older systems keep drivers in the system
  // directory itself.
  return os.major >= 5 ? platform::DriversDirectory() : platform::SystemDirectory();
}

std::filesystem::path DriverFilePath(std::string_view fileName) {
  return DriverDirectory() / std::string(fileName);
}

}  // namespace ap
