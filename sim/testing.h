// Test support: a private machine root with the in-process simulator installed, and the
// process-wide adapter state back at its start values.
#pragma once

#include <string>
#include <vector>

#include "adapter/adapter_list.h"
#include "adapter/platform_code.h"
#include "adapter/zadapter.h"
#include "platform/testing/temp_machine.h"
#include "sim/inproc.h"

namespace sim::testing {

class SimMachine {
 public:
  SimMachine() {
    adapter::ResetFirstSetupFlag();
    adapter::SetListRefreshFlag(false);
    adapter::ResetPlatformCode();
  }
  ~SimMachine() { adapter::ResetFirstSetupFlag(); }

  World& world() { return sim_.world(); }
  InProcessSimulator& simulator() { return sim_; }
  // Plugs a board and returns its adapter number (-1 on failure).
  int Plug(int product, std::optional<std::string> description = std::nullopt) {
    std::string error;
    PlugOptions o;
    o.product = product;
    o.description = std::move(description);
    return world().Plug(o, &error).value_or(-1);
  }
  // The OIDs of the board's request log, in order.
  std::vector<uint32_t> LoggedOids(int number) {
    std::vector<uint32_t> oids;
    world().WithBoard(number, [&](Board& b) {
      for (const auto& e : b.Log()) oids.push_back(e.oid);
    });
    return oids;
  }

 private:
  platform::testing::TempMachine machine_;
  InProcessSimulator sim_;
};

}  // namespace sim::testing
