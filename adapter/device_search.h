// Locating the adapter's device node by hardware id (SetupAPI), to reach the driver key that the
// device installation made and the device path "\\.\<instance id>".
#pragma once

#include <string>

namespace adapter {

// The prefix the station program accepts.
inline constexpr const char* kStationHardwareIdPrefix = "PCI\\VEN_1F3A&DEV_0A11";

struct DeviceLocation {
  std::string devicePath;     // "\\.\{instance id}" (or "\\.\QV50" / "\\.\QV5U98" on old systems)
  std::string instanceId;     // "NetCfgInstanceId"
  std::string driverKeyPath;  // under HKEY_LOCAL_MACHINE
};

// Searches the present "Net" devices for the first whose first hardware id, upper-cased, starts
// with `prefix` and whose device path opens. On success fills *out, records path and instance id
// process-wide and returns true; otherwise nothing is stored.
bool LocateDeviceByHardwareId(const std::string& prefix, DeviceLocation* out);

// The path and instance id recorded by the last successful search (empty before).
DeviceLocation LastLocatedDevice();

}  // namespace adapter
