// Facts about the board's driver that an ApConfig reads when it is built: the driver version,
// the antennas the driver selected, the operating system's wireless service (stopped when it
// runs, so it leaves the board alone), and on request the service driver file's version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ap/config/device_channel.h"

namespace ap {

// OID_GEN_DRIVER_VERSION: 2 bytes.
std::optional<uint16_t> QueryDriverVersion(const DeviceChannel& channel);
// OID_802_11_TX_ANTENNA_SELECTED and OID_802_11_RX_ANTENNA_SELECTED, 32-bit each. A value the
// driver does not give leaves its output as it was; true when both came.
bool QueryAntennas(const DeviceChannel& channel, uint32_t* tx, uint32_t* rx);

// True when "WZCSVC" runs (or is starting).
bool WirelessServiceRunning();
// Stops "WZCSVC": sends the stop control; when that fails, waits 1000 ms, looks again and sends
// it once more if the service still is not stopped. True when it is stopped at the end.
bool StopWirelessService();

// The version of the file the board's driver service loads, "%d.%d.%d.%d" from its version
// resource; nothing for an unknown board or a file without version information.
std::optional<std::string> ServiceDriverFileVersion(int product);

}  // namespace ap
