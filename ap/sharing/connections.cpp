/*
 * Reads the sharing manager's connections and derives from them the connection list, sharing
 * resets and enables, display names and the bridge connection, and decodes two texts from resource
 * bytes. Every public function enumerates afresh through ReadableConnections, so nothing is
 * cached, and a connection with an empty GUID never reaches any of them. The bridge connection is
 * found by the bridge description held in Sharing(), which FindBridgeAdapter may replace.
 * ReadOsTexts stores the folder name that the bridge commands need.
 */
#include "ap/sharing/connections.h"

#include "ap/sharing/sharing_state.h"
#include "common/bytes.h"
#include "platform/trace.h"

namespace ap {
namespace {

using platform::NetConnection;
using platform::SharingType;

// The connections whose properties could be read.
std::vector<NetConnection> ReadableConnections() {
  std::vector<NetConnection> out;
  for (NetConnection& c : platform::EnumEveryConnection()) {
    if (c.guid.empty()) {
      platform::Trace("failed to get NetConnectionProps!\r\n");
      continue;
    }
    out.push_back(std::move(c));
  }
  return out;
}

bool ResetSharing(SharingType type) {
  bool ok = true;
  for (const NetConnection& c : ReadableConnections()) {
    // A connection that is not shared is skipped whatever its type says. A refused disable clears
    // ok, but the loop goes on, so every matching connection is tried; when none matches, the
    // answer is true.
    if (!c.sharingEnabled || c.sharingType != type) continue;
    if (!platform::DisableConnectionSharing(c.guid)) ok = false;
  }
  return ok;
}

std::optional<NetConnection> BridgeConnection() {
  const std::string description = Sharing().BridgeDescription();
  // An empty description would match every connection.
  if (description.empty()) return std::nullopt;
  for (NetConnection& c : ReadableConnections()) {
    // The match is a case-sensitive substring test, so a device name with extra text before or
    // after the description still counts; the first such connection wins.
    if (c.deviceName.find(description) != std::string::npos) return std::move(c);
  }
  return std::nullopt;
}

}  // namespace

std::vector<ConnectionEntry> ListConnections() {
  std::vector<ConnectionEntry> out;
  for (NetConnection& c : ReadableConnections()) {
    // Filtered before the size check, so incoming-only connections take no place in the list.
    if (c.characteristics & platform::kNccfIncomingOnly) continue;
    // Checked before each push, so the list never exceeds the cap and the trace appears once.
    if (out.size() == kMaxListedConnections) {
      platform::Trace("more connections than the list holds\n");
      break;
    }
    out.push_back({std::move(c.guid), std::move(c.deviceName), std::move(c.name)});
  }
  return out;
}

bool ResetPublicSharing() {
  return ResetSharing(SharingType::Public);
}

bool ResetPrivateSharing() {
  return ResetSharing(SharingType::Private);
}

bool EnableSharing(const std::string& text, SharingType type, MatchBy match) {
  for (const NetConnection& c : ReadableConnections()) {
    const std::string& key = match == MatchBy::Guid ? c.guid : c.deviceName;
    // Only the first match is tried, and its answer is returned even when the change is refused.
    if (key == text) return platform::EnableConnectionSharing(c.guid, type);
  }
  return false;
}

std::optional<std::string> ConnectionNameOf(const std::string& guid) {
  for (NetConnection& c : ReadableConnections()) {
    if (c.guid == guid) return std::move(c.name);
  }
  return std::nullopt;
}

std::optional<std::string> ConnectionNameOfBridge() {
  std::optional<NetConnection> c = BridgeConnection();
  if (!c) return std::nullopt;
  return std::move(c->name);
}

std::optional<std::string> BridgeConnectionGuid() {
  std::optional<NetConnection> c = BridgeConnection();
  if (!c) return std::nullopt;
  return std::move(c->guid);
}

std::string ResourceText(std::span<const uint8_t> bytes, size_t firstUnit) {
  std::string out;
  // Unit 0 would make (firstUnit - 1) wrap around.
  if (firstUnit == 0) return out;
  common::ByteReader r(bytes);
  // firstUnit 3 skips 4 bytes; data shorter than the skip gives an empty text.
  if (!r.Skip((firstUnit - 1) * 2)) return out;
  uint16_t unit = 0;
  while (out.size() < kMaxResourceText && r.U16(&unit) && unit != 0) {
    // Keeps only the low byte: the bytes 'A', 0x01 form unit 0x0141 and give 'A'.
    out.push_back(static_cast<char>(unit & 0xFF));
  }
  return out;
}

OsTexts ReadOsTexts() {
  auto text = [](const char* module, const char* name, size_t firstUnit) {
    const auto bytes = platform::LoadModuleResource(module, name);
    return bytes ? ResourceText(*bytes, firstUnit) : std::string();
  };
  OsTexts t;
  t.sharingConfirmTitle = text("hnetcfg.dll", "22500", 16);
  t.connectionsFolder = text("ncpa.cpl", "126", 3);
  Sharing().SetOsTexts(t.sharingConfirmTitle, t.connectionsFolder);
  return t;
}

}  // namespace ap
