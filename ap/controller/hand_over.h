// What hubwell takes from the station side and gives back (the operating system's wireless
// service, the bridge and sharing, the board's driver), and the repair after a hand-over that
// was cut short: the journal (common/hand_over.h) set while no hubwell runs.
#pragma once

#include <cstdint>
#include <string>

#include "ap/config/boards.h"

namespace ap::controller {

// The wireless service leaves the board alone while the controller runs: started on demand
// only, and stopped.
void TakeWirelessService();
// Back to automatic start, and started unless it runs or is starting.
void GiveWirelessServiceBack();

// The connection name of an adapter's card (empty when it has none).
std::string ConnectionName(const AdapterRecord& record);
// OID_GEN_CURRENT_PACKET_FILTER through the driver library: `filter`, else `fallback`.
bool SetAdapterPacketFilter(const AdapterRecord& record, uint32_t filter, uint32_t fallback);

// Enables every present device of a supported board that does not open: a driver switch cut
// short between its disable and its enable leaves the board disabled, and a disabled board is
// found by nobody. The number of devices enabled.
int EnableBoardsLeftDisabled();

enum class RepairOutcome {
  NothingToRepair,     // no journal
  AccessPointResumes,  // a board still says "APMode" TRUE: the access point is meant to run, and
                       // linkwell's hand-over (or hubwell's own start) brings it back
  StationRestored,     // everything given back; the journal cleared
};

// The repair at the start of linkwell (through `hubwell --repair`), without tray or balloons,
// by a process that holds hubwell's single-instance mutex (so no controller runs): with the
// journal set, boards left disabled are enabled (when a controller set it); unless a
// board says "APMode" TRUE, sharing is reset, every board and other adapter leaves the bridge,
// "APMode" becomes "FALSE", the sharing choice loses its gateway word, each board gets its
// station driver back (restarted) and the wireless service is given back, as the stop
// sequence would have done; then the journal is cleared.
RepairOutcome RepairCutShortHandOver();
const char* RepairOutcomeText(RepairOutcome outcome);

}  // namespace ap::controller
