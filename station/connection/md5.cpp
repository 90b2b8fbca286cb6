/*
 * Implements MD5 directly on the 88-byte context shared with outside callers: Reset loads the
 * initial state, Update copies input into block and compresses each block as it fills, Finish
 * appends padding and the bit length, and Md5DigestOf writes the state words out little-endian.
 * count (bytes, modulo 2^32) and fill are the only bookkeeping. Because callers may hand in any
 * fill, Update and Finish first take a fill of 64 or more as a full block and compress it.
 */
#include "station/connection/md5.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/bytes.h"

namespace station::crypto {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the MD5 context carries native words that callers read as little-endian");

// floor(|sin(i + 1)| * 2^32)
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void Compress(uint32_t* state, const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = common::LoadU32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // Each 16-step round picks its boolean function and message-word order; step 17, for example,
    // uses word (5 * 17 + 1) & 15 = 6.
    switch (i / 16) {
      case 0:
        f = d ^ (b & (c ^ d));
        g = i;
        break;
      case 1:
        f = c ^ (d & (b ^ c));
        g = (5 * i + 1) & 15;
        break;
      case 2:
        f = b ^ c ^ d;
        g = (3 * i + 5) & 15;
        break;
      default:
        f = c ^ (b | ~d);
        g = (7 * i) & 15;
        break;
    }
    const uint32_t rotated = std::rotl(a + f + kT[i] + x[g], kShift[i / 16][i % 4]);
    // The registers shift one place per step, the new b being the old b plus the rotated sum.
    a = d;
    d = c;
    c = b;
    b += rotated;
  }
  // Adds the block's result into the chaining state.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// Outside callers hand in the context, so a fill past the block is taken as a full block
// rather than trusted as an offset.
size_t PendingAfterFlush(Md5Context& context) {
  // Fill 1000, say, compresses the 64 bytes in block as they stand and returns 0.
  if (context.fill < sizeof context.block) return context.fill;
  Md5Process(context);
  context.fill = 0;
  return 0;
}

}  // namespace

void Md5Reset(Md5Context& context) {
  context.state[0] = 0x67452301;
  context.state[1] = 0xefcdab89;
  context.state[2] = 0x98badcfe;
  context.state[3] = 0x10325476;
  std::memset(context.block, 0, sizeof context.block);
  context.count = 0;
  context.fill = 0;
}

void Md5Process(Md5Context& context) {
  Compress(context.state, context.block);
}

void Md5Update(Md5Context& context, std::span<const uint8_t> data) {
  // An empty update returns before the flush, leaving count and fill exactly as given.
  if (data.empty()) return;
  context.count += static_cast<uint32_t>(data.size());
  size_t fill = PendingAfterFlush(context);
  const uint8_t* p = data.data();
  size_t n = data.size();
  while (n > 0) {
    // From fill 60 with 10 bytes: 4 complete the block, it is compressed, and 6 start the next.
    const size_t take = std::min(n, sizeof context.block - fill);
    std::memcpy(context.block + fill, p, take);
    fill += take;
    p += take;
    n -= take;
    if (fill == sizeof context.block) {
      Md5Process(context);
      fill = 0;
    }
  }
  context.fill = static_cast<uint32_t>(fill);
}

void Md5Finish(Md5Context& context) {
  size_t fill = PendingAfterFlush(context);
  context.block[fill++] = 0x80;
  // Past 56 the 8-byte length no longer fits: fill 60 becomes 61 after 0x80, so this block is
  // zero-filled and compressed and the length goes into a block of zeros.
  if (fill > 56) {
    std::memset(context.block + fill, 0, sizeof context.block - fill);
    Md5Process(context);
    fill = 0;
  }
  std::memset(context.block + fill, 0, 56 - fill);
  // The bit length count * 8 as two words: count << 3 is the low word and count >> 29 its top
  // three bits, so 100 bytes give 0x320 and 0.
  common::StoreU32(context.block + 56, context.count << 3);
  common::StoreU32(context.block + 60, context.count >> 29);
  Md5Process(context);
  context.fill = 0;
}

Md5Digest Md5DigestOf(const Md5Context& context) {
  Md5Digest out;
  for (int i = 0; i < 4; ++i) common::StoreU32(out.data() + 4 * i, context.state[i]);
  return out;
}

Md5Digest Md5Hash(std::span<const uint8_t> data) {
  Md5Context context;
  Md5Reset(context);
  Md5Update(context, data);
  Md5Finish(context);
  return Md5DigestOf(context);
}

}  // namespace station::crypto
