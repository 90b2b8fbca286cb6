// What text answers pass through on their way to the client: the tag scanner of the
// administration pages replaces "<%NAME%>" tags with live values (tag_scanner.h). The server only
// knows this seam. It expands each text answer whole (a page, a style sheet, a script) before
// it announces the answer's length, and never scans binary files; without a scanner installed
// text is sent unchanged.
//
// The scanner itself works on chunks so that any split of a text gives the same expansion:
// Scan each chunk in order with one ScanState, then Finish.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ap::web {

// The most bytes a text answer may have to be expanded whole; a larger text file is sent as it
// is. Pages stay far below it.
inline constexpr size_t kMaxExpandedText = 1024 * 1024;

// What a scanner keeps for one answer beyond the scan state (the values its tags read, taken
// once per answer).
struct ScanContext {
  virtual ~ScanContext() = default;
};

// Scanner state for one answer, kept between chunks: a tag or a delimiter may span two chunks.
struct ScanState {
  // Set by the server for answers given without a password check (the logout pages, style
  // sheets, scripts): only tags that reveal no setting are expanded, every other one disappears.
  bool restricted = false;

  bool inTag = false;          // after a "<%", before its "%>"
  std::array<char, 63> tag{};  // the name gathered so far (a longer one is no tag)
  size_t tagLength = 0;
  bool pendingOpen = false;     // a '<' outside a tag waits for the next byte
  bool pendingClose = false;    // a '%' inside a tag waits for the next byte
  std::optional<uint8_t> held;  // the last output byte, held back for the SSID's quote rule
  std::unique_ptr<ScanContext> context;  // the answer's snapshot, taken at its first tag
};

class ChunkScanner {
 public:
  virtual ~ChunkScanner() = default;
  // Appends the expansion of `in`, the next chunk of one answer's text, to *out. Bytes that may
  // still change with the next chunk are kept in `state`.
  virtual void Scan(ScanState& state, std::span<const uint8_t> in, std::vector<uint8_t>* out) = 0;
  // The text ended: appends what `state` still holds (an unfinished tag is sent as written).
  virtual void Finish(ScanState& state, std::vector<uint8_t>* out) = 0;
};

// One whole text through `scanner`: a fresh state, one Scan, Finish.
std::vector<uint8_t> ExpandWhole(ChunkScanner& scanner, std::span<const uint8_t> text,
                                 bool restricted);

}  // namespace ap::web
