// The board's device node: locating it among the present network devices, restarting it
// (disable, enable) and the folder of its driver files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices.h"

namespace ap {

struct LocatedDevice {
  std::string instanceId;     // "NetCfgInstanceId"
  std::string devicePath;     // "\\.\" + instanceId
  std::string driverKeyName;  // SPDRP_DRIVER
  std::string driverKeyPath;  // under HKEY_LOCAL_MACHINE
  std::string hardwareId;     // the first hardware id, as the device reports it
};

// Present "Net" devices whose first hardware id, upper-cased, starts with the product's prefix,
// whose driver key gives a "NetCfgInstanceId" (128-byte buffer) and whose device path opens.
std::vector<LocatedDevice> MatchingDevices(int product);

// Locates the board of a card number: among the matching devices, the one whose
// NetCfgInstanceId equals the card's service name (two boards of one family share the prefix).
// When the card's names cannot be read, the first matching device is taken. On success records
// the device path and GUID process-wide. *matches (optional) gets every matching device.
bool LocateDevice(int product, const std::string& cardNumber, LocatedDevice* out,
                  std::vector<LocatedDevice>* matches = nullptr);

// DIF_PROPERTYCHANGE on the first present device (any class) whose first hardware id,
// upper-cased, contains `hardwareId` (upper-cased); with `driverKeyName` given, only that
// device is considered. False when there is no such device, the change failed or the system
// asks for a restart.
bool ChangeDeviceState(std::string_view hardwareId, platform::DeviceStateChange change,
                       std::string_view driverKeyName = {});

// The driver directory: the system directory + "\drivers" when the operating system's major
// version is 5 or more, else the system directory itself.
std::filesystem::path DriverDirectory();
std::filesystem::path DriverFilePath(std::string_view fileName);

}  // namespace ap
