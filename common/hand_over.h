// The hand-over journal between linkwell and hubwell: one registry value that says the station
// side's state (the wireless service, the board's driver, its bridge and sharing) has been
// taken for the access point and not yet given back.
//
// linkwell sets it before it stops the wireless service to start hubwell; hubwell sets it when
// its frame takes the board and clears it at the end of its stop sequence, once everything is
// given back. Set while no hubwell runs, it means a hand-over was cut short (a program killed
// or the machine stopped), and the next start of either program repairs what was left.
#pragma once

#include <cstdint>

namespace common {

// HKEY_LOCAL_MACHINE "Software\Brevant\Hubwell", REG_DWORD "HandOverPending": a HandOverStage.
inline constexpr char kHandOverKey[] = "Software\\Brevant\\Hubwell";
inline constexpr char kHandOverValue[] = "HandOverPending";

// Who set the journal. linkwell's hand-over, cut short, leaves at most the wireless service and
// the sharing choice's mode word taken; only a controller switches drivers, and so only its
// journal may stand for a board left disabled by a switch cut short (any other disabled board
// is the person's choice, and stays so).
enum class HandOverStage : uint32_t { Linkwell = 1, Controller = 2 };

// The access-point controller's named mutexes: single instance, and "the controller runs".
inline constexpr char kHubwellInstanceMutex[] = "TARSEL_HUBWELL";
inline constexpr char kHubwellUtilityMutex[] = "TARSEL_AP_MAIN_UTILITY";

// True when the journal was written. linkwell's mark never replaces a controller's.
bool MarkHandOver(HandOverStage stage);
void ClearHandOver();
bool HandOverMarked();
// The journal was set by a controller that took the board.
bool ControllerHandOverMarked();
// True while a hubwell process holds either of its mutexes.
bool AccessPointControllerRuns();

}  // namespace common
