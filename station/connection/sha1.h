// SHA-1 (FIPS 180-1): a portable compression, one using the x86 SHA extensions, the choice
// between them for the process, and a streaming hash over either.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/bytes.h"

namespace station::crypto {

using Bytes = std::span<const uint8_t>;
using Sha1State = std::array<uint32_t, 5>;
using Sha1Digest = std::array<uint8_t, 20>;

inline constexpr size_t kSha1BlockSize = 64;
inline constexpr Sha1State kSha1Initial = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                           0xC3D2E1F0};

// Absorbs `count` whole 64-byte blocks into `state`.
using Sha1CompressFn = void (*)(uint32_t* state, const uint8_t* blocks, size_t count);

void Sha1CompressPortable(uint32_t* state, const uint8_t* blocks, size_t count);
// Only on a CPU with the SHA extensions and SSE4.1 (ShaExtensionsAvailable()).
void Sha1CompressShaExt(uint32_t* state, const uint8_t* blocks, size_t count);
bool ShaExtensionsAvailable();

enum class Sha1Path { kPortable, kShaExtensions };

// The compression every hash of the process uses: the SHA extensions when the CPU has them.
Sha1CompressFn Sha1Compress();
Sha1Path CurrentSha1Path();
// Tests and benchmarks force a path. Asking for the SHA extensions on a CPU without them
// returns false and changes nothing.
bool SelectSha1Path(Sha1Path path);

// Big-endian words <-> bytes, as SHA-1 reads and writes them.
using common::LoadU32Be;
using common::StoreU32Be;
void StoreDigest(uint8_t* out, const Sha1State& state);  // 20 bytes

class Sha1 {
 public:
  Sha1() = default;
  // Continues from a state that has already absorbed `absorbed` bytes (a multiple of 64), as
  // HMAC does after its padded key.
  Sha1(const Sha1State& state, uint64_t absorbed) : state_(state), total_(absorbed) {}
  ~Sha1();

  void Update(Bytes data);
  Sha1Digest Final();

 private:
  Sha1State state_ = kSha1Initial;
  std::array<uint8_t, kSha1BlockSize> block_{};
  size_t fill_ = 0;
  uint64_t total_ = 0;
  Sha1CompressFn compress_ = Sha1Compress();
};

Sha1Digest Sha1Hash(Bytes data);

}  // namespace station::crypto
