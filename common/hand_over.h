// The hand-over journal between linkwell and hubwell: one registry value that says the station
// side's state (the wireless service, the board's driver, its bridge and sharing) has been
// taken for the access point and not yet given back.
//
// linkwell sets it before it stops the wireless service to start hubwell; hubwell sets it when
// its frame takes the board and clears it at the end of its stop sequence, once everything is
// given back. Set while no hubwell runs, it means a hand-over was cut short (a program killed
// or the machine stopped), and the next start of either program repairs what was left.
#pragma once

namespace common {

// HKEY_LOCAL_MACHINE "Software\Brevant\Hubwell", REG_DWORD "HandOverPending" = 1.
inline constexpr char kHandOverKey[] = "Software\\Brevant\\Hubwell";
inline constexpr char kHandOverValue[] = "HandOverPending";

// The access-point controller's named mutexes: single instance, and "the controller runs".
inline constexpr char kHubwellInstanceMutex[] = "TARSEL_HUBWELL";
inline constexpr char kHubwellUtilityMutex[] = "TARSEL_AP_MAIN_UTILITY";

// True when the journal was written.
bool MarkHandOver();
void ClearHandOver();
bool HandOverMarked();
// True while a hubwell process holds either of its mutexes.
bool AccessPointControllerRuns();

}  // namespace common
