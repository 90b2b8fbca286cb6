// EAPOL-Key frames come from the other side of a handshake. Whatever decodes must encode to a
// frame that decodes to the same fields, keep the input's bytes of the fields it holds, and
// keep them when signed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/eapol.h"

using namespace sim::eapol;

namespace {

// The bytes [from, to) of both frames are equal.
bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b, size_t from, size_t to) {
  return std::equal(a.begin() + from, a.begin() + to, b.begin() + from);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> in(data, size);
  (void)MicOf(in);
  const std::optional<Frame> frame = Decode(in);
  if (!frame) return 0;
  const std::vector<uint8_t> out = Encode(*frame);
  if (out.size() != kFrameFixedSize + frame->keyData.size()) __builtin_trap();
  if (Decode(out) != frame) __builtin_trap();
  // Type, key info, replay counter, nonce, key data length and key data are the input's own.
  constexpr size_t kInfoAt = 5, kReplayAt = 9;
  if (out[1] != in[1] || !SameBytes(in, out, kInfoAt, kInfoAt + 2) ||
      !SameBytes(in, out, kReplayAt, kNonceAt + sizeof(Nonce)) ||
      !SameBytes(in, out, kMicAt + kMicSize, out.size())) {
    __builtin_trap();
  }

  const Ptk ptk{};
  std::vector<uint8_t> signedFrame = out;
  const bool ccmp = (frame->keyInfo & kInfoVersionMask) == kKeyVersionHmacSha1;
  authenticator::Sign(ptk, ccmp, signedFrame);
  if (authenticator::Mic(ptk, ccmp, signedFrame) != MicOf(signedFrame)) __builtin_trap();
  if (Decode(signedFrame) != frame) __builtin_trap();
  return 0;
}
