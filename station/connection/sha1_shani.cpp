// SHA-1 compression with the x86 SHA extensions. Built without -msha: only these functions are
// compiled for the extensions, and Sha1Compress() calls them only when CPUID says they exist.
#include "station/connection/sha1.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <utility>

#define TARSEL_SHA_TARGET __attribute__((target("sha,sse4.1")))

namespace station::crypto {
namespace {

struct Lanes {
  __m128i abcd;  // A in the highest lane, as sha1rnds4 wants it
  __m128i prev;  // ABCD before the last four rounds: sha1nexte derives E from it
};

// Message words 4g..4g+3 from the four groups before them.
TARSEL_SHA_TARGET inline __m128i Expand(__m128i w0, __m128i w1, __m128i w2, __m128i w3) {
  return _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w0, w1), w2), w3);
}

// Rounds 4g..4g+3 for g >= 1.
template <int G>
TARSEL_SHA_TARGET inline void Rounds(Lanes& s, __m128i (&w)[4]) {
  if constexpr (G >= 4) {
    w[G % 4] = Expand(w[G % 4], w[(G + 1) % 4], w[(G + 2) % 4], w[(G + 3) % 4]);
  }
  const __m128i e = _mm_sha1nexte_epu32(s.prev, w[G % 4]);
  s.prev = s.abcd;
  s.abcd = _mm_sha1rnds4_epu32(s.abcd, e, G / 5);
}

template <size_t... G>
TARSEL_SHA_TARGET inline void RoundsFrom1(Lanes& s, __m128i (&w)[4], std::index_sequence<G...>) {
  (Rounds<G + 1>(s, w), ...);
}

}  // namespace

TARSEL_SHA_TARGET void Sha1CompressShaExt(uint32_t* state, const uint8_t* blocks, size_t count) {
  // Reverses all 16 bytes: big-endian words, and word 0 into the highest lane.
  const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; count > 0; --count, blocks += kSha1BlockSize) {
    __m128i w[4];
    for (int i = 0; i < 4; ++i) {
      w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)),
                              reverse);
    }
    Lanes s{abcd, abcd};
    s.abcd = _mm_sha1rnds4_epu32(s.abcd, _mm_add_epi32(e, w[0]), 0);
    RoundsFrom1(s, w, std::make_index_sequence<19>());
    e = _mm_sha1nexte_epu32(s.prev, e);
    abcd = _mm_add_epi32(s.abcd, abcd);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

}  // namespace station::crypto

#else

#include <cstdlib>

namespace station::crypto {
void Sha1CompressShaExt(uint32_t*, const uint8_t*, size_t) {
  std::abort();
}
}  // namespace station::crypto

#endif
