// AdminSnapshot: the values the administration pages show, read once per answer from the current
// access-point holder without changing anything: the profile's registry values, the driver's
// answers through the board, and the address settings of the sharing side. Taken under the
// holder mutex (at most 3000 ms); nothing is constructed, written or stopped.
//
// Every field is optional: a value that cannot be read (no holder, a missing registry value, a
// driver request failing) is empty, and the tags that need it disappear.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ap/config/station_control.h"
#include "common/secret.h"

namespace ap::web {

struct AdminSnapshot {
  bool haveAdapter = false;  // a current holder existed and its mutex was taken

  std::optional<std::string> ssid;  // up to 32 bytes, as stored
  std::optional<int> channel;
  std::optional<std::string> driverVersion;  // "%d.%d.%d.%d" of the driver file
  std::optional<std::string> ipAddress;      // dotted
  std::optional<std::string> netMask;        // dotted
  std::optional<std::string> gateway;        // dotted; "" when there is none
  std::optional<bool> dhcp;
  std::optional<std::array<uint8_t, 6>> macAddress;
  std::optional<uint32_t> authMode;                  // 0 open, 1 shared, other automatic
  std::optional<uint32_t> wepStatus;                 // 0 enabled, 1 disabled
  std::optional<int32_t> rateIndex;                  // -1 automatic, 0 to 9
  std::optional<std::vector<std::string>> stations;  // MAC texts of the associated stations
  // The associated stations with signal, time connected and address where known.
  std::optional<std::vector<ap::StationDetail>> stationDetails;
  std::optional<uint32_t> preamble;  // 0 long, 1 automatic
  std::optional<uint32_t> rtsThreshold;
  std::optional<uint32_t> fragThreshold;
  std::optional<uint32_t> rateSet;
  std::optional<int> keyInUse;                                 // 0 to 3
  std::array<std::optional<common::SecretString>, 4> wepKeys;  // texts as entered
  std::optional<std::vector<std::string>> macList;             // "AA:BB:CC:DD:EE:FF"
  std::optional<uint32_t> macMode;                             // 0 disabled, 1 deny, 2 allow
  std::optional<std::string> applicationVersion;  // "%d.%d.%d.%d" of the running program
};

// Reads the snapshot for the controller's mode (the address settings are the bridge's in
// access-point mode and the board's in gateway mode).
AdminSnapshot TakeAdminSnapshot(bool gatewayMode);

// The profile's values alone (SSID, channel, security, keys, radio settings), read the same way
// with no driver request and no address or file lookup: what the site's QR code needs.
AdminSnapshot TakeProfileSnapshot();

}  // namespace ap::web
