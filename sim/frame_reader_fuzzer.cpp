// The daemon reads frames from any process that connects; the programs read the daemon's
// replies. The input's first byte sets how many bytes each read hands the daemon's reader, the
// rest is the stream. The frames read must re-encode to the stream's first bytes, the reader
// must stop only where no whole frame is left (or at an oversized one), and the blocking reader
// the programs use must read the same frames from the same stream.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "sim/protocol.h"

using namespace sim::wire;

namespace {

// Larger streams would fill the pipe before the blocking reader drains it.
constexpr size_t kPipeLimit = 60000;

std::vector<std::string> BlockingFrames(std::span<const uint8_t> stream) {
  std::vector<std::string> frames;
  int fds[2];
  if (stream.size() > kPipeLimit || ::pipe(fds) != 0) __builtin_trap();
  for (size_t at = 0; at < stream.size();) {
    const ssize_t n = ::write(fds[1], stream.data() + at, stream.size() - at);
    if (n <= 0) __builtin_trap();
    at += static_cast<size_t>(n);
  }
  ::close(fds[1]);
  std::string payload;
  while (ReadFrame(fds[0], &payload)) frames.push_back(payload);
  ::close(fds[0]);
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size - 1 > kPipeLimit) return 0;
  const size_t piece = data[0] % 64 + 1;
  const std::span<const uint8_t> stream(data + 1, size - 1);

  FrameReader reader;
  std::vector<std::string> frames;
  bool bad = false;
  for (size_t at = 0; at < stream.size() && !bad; at += piece) {
    const size_t n = std::min(piece, stream.size() - at);
    reader.Feed(reinterpret_cast<const char*>(stream.data() + at), n);
    while (auto frame = reader.Next(&bad)) frames.push_back(std::move(*frame));
  }

  std::vector<uint8_t> again;
  for (const std::string& frame : frames) {
    if (frame.size() > kMaxFrame) __builtin_trap();
    const std::vector<uint8_t> bytes = EncodeFrame(frame);
    again.insert(again.end(), bytes.begin(), bytes.end());
  }
  if (again.size() > stream.size() || !std::equal(again.begin(), again.end(), stream.begin())) {
    __builtin_trap();
  }
  // What is left is an oversized frame (and only then `bad`), or less than a whole frame.
  const std::optional<uint32_t> next = common::U32At(stream, again.size());
  const bool oversized = next && *next > kMaxFrame;
  if (bad != oversized) __builtin_trap();
  if (next && !oversized && again.size() + kFramePrefixSize + *next <= stream.size()) {
    __builtin_trap();
  }

  if (BlockingFrames(stream) != frames) __builtin_trap();
  return 0;
}
