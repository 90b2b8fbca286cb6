// Switching a board between its station driver and the access-point driver.
//
// Boards 0 to 4 load the file their driver service names; the switch disables the board, clears
// that file's attributes, copies the wanted build over it and enables the board again. Board 5
// runs one driver in both roles: the AP-mode OID turns it into an access point, a restart
// brings it back to the station role. After either switch the new role is confirmed by asking
// the driver for its associated stations, which only the access-point driver answers.
#pragma once

#include <string>

namespace ap {

class ApConfig;

// Attempts (500 ms apart) to see the access-point driver answer after the switch.
inline constexpr int kConfirmAttempts = 5;
inline constexpr uint32_t kConfirmRetryMs = 500;

// Every step is checked; the first failure ends the switch with false (a board that was
// disabled is enabled again on the way out). A missing source file is never copied. On success
// the ApConfig's force flag is set and the process is no longer "not yet switched".
bool SwitchToAccessPoint(ApConfig& config);
// The same towards the station driver; board 5 gets the AP-mode OID with 0 and a restart. On
// success the driver refuses the station-list query.
bool SwitchToStation(ApConfig& config);

// Puts the station build back as the file the board's driver service loads, without touching
// the device: for a board that cannot be restarted when the controller stops (unplugged), so
// that it loads the station driver when it comes back. Board 5 has one file for both roles and
// its driver always starts in the station role: nothing to do (true). False for an unknown
// product, a missing station file or a failed copy.
bool RestoreStationDriverFile(int product);

// "APMode" in the driver key: "TRUE" (5 bytes with its NUL) or "FALSE" (6 bytes). The
// controller writes it after a switch succeeded; the switch itself does not.
bool SetAPMode(const std::string& driverKeyPath, bool on);

}  // namespace ap
