// What the parts of World share: World's methods live in world.cpp (state, handles, requests,
// environment), world_devices.cpp (device installation and the device calls), world_network.cpp
// (the network side) and network_auth.cpp (the network's side of authentication).
#pragma once

#include <string>
#include <vector>

#include "sim/board.h"

namespace sim::detail {

// The driver a board runs follows the file its service loaded when the device last started.
DriverLoad LoadAtStart(const BoardIdentity& id);

// Writes a REG_MULTI_SZ value under HKEY_LOCAL_MACHINE, creating the key.
void PutMultiSz(const std::string& path, const char* name, const std::vector<std::string>& items);

}  // namespace sim::detail
