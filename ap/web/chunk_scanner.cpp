/*
 * Runs one whole text through the scanner with a fresh state, one Scan and a Finish that flushes
 * whatever the state holds.
 */
#include "ap/web/chunk_scanner.h"

namespace ap::web {

std::vector<uint8_t> ExpandWhole(ChunkScanner& scanner, std::span<const uint8_t> text,
                                 bool restricted) {
  ScanState state;
  state.restricted = restricted;
  std::vector<uint8_t> out;
  out.reserve(text.size());
  scanner.Scan(state, text, &out);
  scanner.Finish(state, &out);
  return out;
}

}  // namespace ap::web
