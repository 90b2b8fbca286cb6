// DoSiteSurvey: asks the current adapter for the networks in range and rebuilds the temporary
// profiles of the configuration from them.
#pragma once

#include <cstdint>
#include <span>

#include "station/connection/configuration.h"

namespace station {

// Scans (when doScan, waiting waitMs) on a private copy of the shell's current adapter, then
// replaces the temporary profiles by the networks seen (the current profile survives) and marks
// the seen ones. `callerList` (optional, 6660 bytes) receives the BSSID list. True when a survey
// ran (also when the driver failed it: the lists are then empty); false without an adapter or
// while the adapter list is being replaced. `extended` is passed through and has no effect.
bool DoSiteSurvey(Configuration& config, bool doScan, uint32_t waitMs,
                  std::span<uint8_t> callerList, bool extended);

// Step 4 and 5 of a survey on its own: rebuilds the temporary profiles from a BSSID list and
// its scan records. Takes the profile-list lock; false (nothing changed) when it cannot.
bool RebuildTemporaryProfiles(Configuration& config, std::span<const uint8_t> list);

}  // namespace station
