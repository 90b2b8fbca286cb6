// What every byte of an answer passes through on its way to the client: the tag scanner of the
// administration pages replaces "<%NAME%>" tags with live values. The server only knows this
// seam; until the tag catalogue is installed, PassThroughScanner sends the bytes unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ap::web {

// The bytes the output area may grow to for one chunk before the server stops scanning further
// input into it (it is sent and the rest scanned afterwards).
inline constexpr size_t kOutputArea = 64000;

// Scanner state kept per connection between chunks: a tag may span two receives or file reads.
struct ScanState {
  bool inTag = false;
  std::array<char, 260> tag{};  // gathered tag text
  size_t tagLength = 0;
};

class ChunkScanner {
 public:
  virtual ~ChunkScanner() = default;
  // Appends the expansion of `in` to *out. Called once per chunk, in order; never called again
  // for the same bytes (a partial send keeps the expanded remainder instead).
  virtual void Scan(ScanState& state, std::span<const uint8_t> in, std::vector<uint8_t>* out) = 0;
};

class PassThroughScanner final : public ChunkScanner {
 public:
  void Scan(ScanState&, std::span<const uint8_t> in, std::vector<uint8_t>* out) override {
    out->insert(out->end(), in.begin(), in.end());
  }
};

}  // namespace ap::web
