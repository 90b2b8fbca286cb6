// wlansimd's side of the wire: one request object in, one reply object out.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>

#include "sim/world.h"

namespace sim {

// A new session's id: unique in the process, never kNoLockOwner.
uint64_t NextSessionId();

// What one client connection holds: the driver handles it opened and, when taken over it, the
// network configuration write lock (both let go when it goes).
struct Session {
  uint64_t id = NextSessionId();
  std::set<uint64_t> handles;
};

// Largest driver buffer a client may pass through the wire.
inline constexpr uint32_t kMaxWireBuffer = 65536;

nlohmann::json Serve(World& world, const nlohmann::json& request, Session& session, bool* shutdown);
void EndSession(World& world, Session& session);

// Resolves "open", "restart", a catalogue name or a number (decimal or 0x hex) to an OID,
// kOpenFailureKey or kRestartFailureKey.
bool ParseOidArgument(const std::string& text, uint32_t* oid);

}  // namespace sim
