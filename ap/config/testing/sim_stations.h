// The stations of a simulated machine's radio environment for the tests of ap/config over the
// simulator: adding them, and what became of one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/ap_driver.h"
#include "sim/world.h"

namespace ap::testing {

inline bool AddStations(sim::World& world, const std::vector<sim::ClientStation>& stations) {
  return world.EditEnvironment([&](sim::RadioEnvironment& env) {
    for (const auto& s : stations) env.stations.push_back(s);
    return true;
  });
}

// "associated" or the refusal of the station whose MAC ends in `last`; "absent" without one.
inline std::string StationStatus(sim::World& world, uint8_t last) {
  for (const auto& s : world.StationStatuses()) {
    if (s.mac[5] == last) return sim::StationRefusalName(s.refusal);
  }
  return "absent";
}

}  // namespace ap::testing
