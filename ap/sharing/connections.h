// Internet Connection Sharing over the operating system's sharing manager (platform/sharing.h):
// the connection list of the IP Sharing dialog, resetting and enabling sharing, connection names,
// and the two texts read from operating-system resources.
//
// Failures end an operation quietly (false, nothing, or an empty list); nothing is shown to the
// user. A connection whose properties cannot be read (the sharing manager reports it with an
// empty GUID) is skipped by every operation, with the trace "failed to get
// NetConnectionProps!\r\n".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/sharing.h"

namespace ap {

// One row of the connection list.
struct ConnectionEntry {
  std::string guid;        // "{...}", the adapter's NetCfgInstanceId
  std::string deviceName;  // the adapter's description ("... #2" for a second one)
  std::string name;        // the connection's display name ("Local Area Connection")

  bool operator==(const ConnectionEntry&) const = default;
};

// The list holds at most this many connections; the ones the sharing manager reports after
// them are left out.
inline constexpr size_t kMaxListedConnections = 30;

// Every connection but those that only accept incoming calls (NCCF_INCOMING_ONLY), in the sharing
// manager's order, at most kMaxListedConnections.
std::vector<ConnectionEntry> ListConnections();

// Disables sharing on every connection shared as the public (or private) side. True when each of
// those changes succeeded (also when there was none).
bool ResetPublicSharing();
bool ResetPrivateSharing();

enum class MatchBy { Guid, DeviceName };
// Enables sharing of `type` on the first connection whose GUID (or device name) equals `text`
// exactly (case-sensitive). False when none matches or the change is refused.
bool EnableSharing(const std::string& text, platform::SharingType type, MatchBy match);

// The display name of the connection whose GUID equals `guid`; nullopt when there is none.
std::optional<std::string> ConnectionNameOf(const std::string& guid);
// The display name of the first connection whose device name contains the bridge description
// (SharingState); nullopt when no bridge connection exists.
std::optional<std::string> ConnectionNameOfBridge();
// The GUID of that connection; nullopt when there is none.
std::optional<std::string> BridgeConnectionGuid();

// ---- texts from operating-system resources ----

struct OsTexts {
  std::string sharingConfirmTitle;  // "hnetcfg.dll" resource "22500"
  std::string connectionsFolder;    // "ncpa.cpl" resource "126"
};
// A text is cut to this many bytes.
inline constexpr size_t kMaxResourceText = 255;
// The 16-bit units of a resource's bytes from unit number `firstUnit` (1-based) up to the first
// zero unit or the end of the bytes (an odd last byte is no unit), each narrowed to its low byte,
// at most kMaxResourceText of them. Empty when the resource is shorter than that.
std::string ResourceText(std::span<const uint8_t> bytes, size_t firstUnit);
// Reads both texts (the title from the 16th unit, the folder name from the 3rd; a missing
// resource gives ""), stores them in SharingState and returns them.
OsTexts ReadOsTexts();

}  // namespace ap
