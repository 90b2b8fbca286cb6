// The tag scanner of the administration pages: "<%NAME%>" in a text answer is replaced by a value
// of the running access point (the catalogue in tag_scanner.cpp), read from one AdminSnapshot per
// answer. An unknown tag, or one whose value cannot be read, disappears.
//
// Rules beyond the catalogue:
//   - names are at most 63 bytes; a "<%" whose name runs longer without "%>" is sent as written,
//     and so is an unfinished tag at the end of the text;
//   - the SSID tag replaces the byte before its "<%" by a single quote and ends in one (pages
//     write value="<%SSID%> ...), whatever the chunking of the text;
//   - the tags with a digit (WL_KEY_VALUE2, IPAddr3 ...) take 1 to 4; any other digit makes the
//     tag disappear;
//   - SSID and key texts are HTML-escaped; PASSWORD expands to nothing;
//   - two tags are the site's own: ASSC_DETAILS (the station page's rows: MAC, address, signal,
//     time connected, and the Disconnect and Block forms) and SSID_TEXT (the SSID, escaped,
//     without the SSID tag's quotes).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ap/web/admin_snapshot.h"
#include "ap/web/chunk_scanner.h"

namespace ap::web {

// What the tags read beside the access point: the controller's mode and the server's port.
struct TagEnvironment {
  std::function<bool()> gatewayMode;
  std::function<uint16_t()> serverPort;
  // The snapshot of one answer (TakeAdminSnapshot by default; tests give their own).
  std::function<AdminSnapshot(bool gatewayMode)> snapshot;
};

// The expansion of one tag name against `snapshot`; nullopt when the tag disappears.
std::optional<std::string> ExpandTag(std::string_view name, const AdminSnapshot& snapshot,
                                     bool gatewayMode, uint16_t serverPort);
// Whether a tag reveals no setting (it may be expanded in an answer given without a password).
bool IsPublicTag(std::string_view name);

class TagScanner final : public ChunkScanner {
 public:
  explicit TagScanner(TagEnvironment env);
  void Scan(ScanState& state, std::span<const uint8_t> in, std::vector<uint8_t>* out) override;
  void Finish(ScanState& state, std::vector<uint8_t>* out) override;

 private:
  TagEnvironment env_;
};

}  // namespace ap::web
