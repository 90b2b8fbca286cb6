/*
 * Computes SHA-1 with either a portable compression or the x86 SHA-extension one, and picks one
 * for the whole process through an atomic function pointer. The pointer starts at the best path
 * the CPU supports, and SelectSha1Path can override it. Sha1 buffers input into 64-byte blocks and
 * passes whole blocks to the compression it captured when constructed. Final pads the message and
 * writes the digest big-endian.
 */
#include "station/connection/sha1.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "common/secret.h"

namespace station::crypto {
namespace {

// The four FIPS 180-1 round constants, one per group of twenty rounds.
constexpr uint32_t kK[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

template <int Group>
inline uint32_t F(uint32_t b, uint32_t c, uint32_t d) {
  // Group 0 is the choice function, written with one fewer operation. Group 2 is majority, and
  // groups 1 and 3 fall through to parity.
  if constexpr (Group == 0) return d ^ (b & (c ^ d));
  if constexpr (Group == 2) return (b & c) | (d & (b | c));
  return b ^ c ^ d;
}

// Word t of the message schedule kept in 16 words (FIPS 180-1, method 2). The 80-word
// expansion is what g++ auto-vectorises into a much slower loop.
inline uint32_t Schedule(uint32_t* w, int t) {
  // With a 16-word window, w[t-3], w[t-8], w[t-14] and w[t-16] sit at (t+13), (t+8), (t+2) and t
  // masked by 15. At t=16 that is 13, 8, 2 and 0. The new word overwrites w[t-16], which no later
  // round needs.
  if (t < 16) return w[t];
  const uint32_t v = std::rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
  w[t & 15] = v;
  return v;
}

// One round without moving the five words: the caller rotates their roles instead.
template <int Group>
inline void Round(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e, uint32_t* w,
                  int t) {
  e += std::rotl(a, 5) + F<Group>(b, c, d) + kK[Group] + Schedule(w, t);
  b = std::rotl(b, 30);
}

template <int Group>
inline void TwentyRounds(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e,
                         uint32_t* w) {
#pragma GCC unroll 4
  // Each call shifts the five names one place, so after five rounds they are back in place.
  // Because twenty is a multiple of five, each group ends with a through e in their usual roles.
  for (int t = Group * 20; t < Group * 20 + 20; t += 5) {
    Round<Group>(a, b, c, d, e, w, t);
    Round<Group>(e, a, b, c, d, w, t + 1);
    Round<Group>(d, e, a, b, c, w, t + 2);
    Round<Group>(c, d, e, a, b, w, t + 3);
    Round<Group>(b, c, d, e, a, w, t + 4);
  }
}

// The function-local static is initialised once, thread-safely, on first use. Relaxed ordering
// suffices because the pointer is the only value exchanged.
std::atomic<Sha1CompressFn>& Selected() {
  static std::atomic<Sha1CompressFn> fn{ShaExtensionsAvailable() ? Sha1CompressShaExt
                                                                 : Sha1CompressPortable};
  return fn;
}

}  // namespace

void Sha1CompressPortable(uint32_t* state, const uint8_t* blocks, size_t count) {
  for (; count > 0; --count, blocks += kSha1BlockSize) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = LoadU32Be(blocks + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    TwentyRounds<0>(a, b, c, d, e, w);
    TwentyRounds<1>(a, b, c, d, e, w);
    TwentyRounds<2>(a, b, c, d, e, w);
    TwentyRounds<3>(a, b, c, d, e, w);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
}

bool ShaExtensionsAvailable() {
#if defined(__x86_64__) || defined(__i386__)
  // CPUID rather than __builtin_cpu_supports("sha"), which not every compiler knows.
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Leaf 1 reports SSE4.1 in ECX and leaf 7, subleaf 0, reports SHA in EBX. The result is false if
  // either leaf is unavailable.
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1)) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & bit_SHA) != 0;
#else
  return false;
#endif
}

Sha1CompressFn Sha1Compress() {
  return Selected().load(std::memory_order_relaxed);
}

Sha1Path CurrentSha1Path() {
  return Sha1Compress() == Sha1CompressShaExt ? Sha1Path::kShaExtensions : Sha1Path::kPortable;
}

bool SelectSha1Path(Sha1Path path) {
  switch (path) {
    case Sha1Path::kPortable:
      Selected().store(Sha1CompressPortable, std::memory_order_relaxed);
      return true;
    case Sha1Path::kShaExtensions:
      if (!ShaExtensionsAvailable()) return false;
      Selected().store(Sha1CompressShaExt, std::memory_order_relaxed);
      return true;
  }
  // Reached only for a value outside the two enumerators.
  return false;
}

void StoreDigest(uint8_t* out, const Sha1State& state) {
  for (size_t i = 0; i < state.size(); ++i) StoreU32Be(out + 4 * i, state[i]);
}

Sha1::~Sha1() {
  // The block may hold key material (HMAC pads, pass phrases), and after an HMAC key the state
  // stands for the key.
  common::Wipe(&block_);
  common::Wipe(state_.data(), sizeof state_);
}

void Sha1::Update(Bytes data) {
  if (data.empty()) return;
  total_ += data.size();
  const uint8_t* p = data.data();
  size_t n = data.size();
  // Example: fill_ 60 and 70 new bytes. Four bytes complete the block, which is compressed. One
  // more whole block goes straight from the input, and the last 2 bytes leave fill_ at 2.
  if (fill_ > 0) {
    const size_t take = std::min(n, kSha1BlockSize - fill_);
    std::memcpy(block_.data() + fill_, p, take);
    fill_ += take;
    p += take;
    n -= take;
    if (fill_ < kSha1BlockSize) return;
    compress_(state_.data(), block_.data(), 1);
    fill_ = 0;
  }
  if (n >= kSha1BlockSize) {
    compress_(state_.data(), p, n / kSha1BlockSize);
    p += n / kSha1BlockSize * kSha1BlockSize;
    n %= kSha1BlockSize;
  }
  if (n > 0) std::memcpy(block_.data(), p, n);
  fill_ = n;
}

Sha1Digest Sha1::Final() {
  const uint64_t bits = total_ * 8;
  block_[fill_++] = 0x80;
  // The 0x80 byte needs one slot and the length eight. If fill_ was 56 or more, it is over 56
  // after the 0x80, so that block is zero-filled and compressed, and the length goes into a fresh
  // block.
  if (fill_ > kSha1BlockSize - 8) {
    std::memset(block_.data() + fill_, 0, kSha1BlockSize - fill_);
    compress_(state_.data(), block_.data(), 1);
    fill_ = 0;
  }
  std::memset(block_.data() + fill_, 0, kSha1BlockSize - 8 - fill_);
  StoreU32Be(block_.data() + 56, static_cast<uint32_t>(bits >> 32));
  StoreU32Be(block_.data() + 60, static_cast<uint32_t>(bits));
  compress_(state_.data(), block_.data(), 1);
  fill_ = 0;
  Sha1Digest out;
  StoreDigest(out.data(), state_);
  return out;
}

Sha1Digest Sha1Hash(Bytes data) {
  Sha1 h;
  h.Update(data);
  return h.Final();
}

}  // namespace station::crypto
