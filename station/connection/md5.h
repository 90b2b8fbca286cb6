// MD5 (RFC 1321) over the 88-byte context that the exported md5* functions exchange.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "station/connection/crypto_exports.h"

namespace station::crypto {

using Md5Digest = std::array<uint8_t, 16>;

void Md5Reset(Md5Context& context);
// Absorbs data, compressing each block as it fills.
void Md5Update(Md5Context& context, std::span<const uint8_t> data);
// Compresses `block` into `state`; touches nothing else.
void Md5Process(Md5Context& context);
// Appends 0x80, zeros and the bit length, and compresses what is left; `fill` ends at 0.
void Md5Finish(Md5Context& context);
// The state words, little-endian.
Md5Digest Md5DigestOf(const Md5Context& context);

Md5Digest Md5Hash(std::span<const uint8_t> data);

}  // namespace station::crypto
