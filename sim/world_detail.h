// What the parts of World share: World's methods live in world.cpp (state, handles, requests,
// environment), world_devices.cpp (device installation and the device calls) and network_auth.cpp
// (the network's side of authentication).
#pragma once

#include <string>

#include "sim/board.h"

namespace sim::detail {

// The driver a board runs follows the file its service loaded when the device last started.
DriverLoad LoadAtStart(const BoardIdentity& id);

}  // namespace sim::detail
