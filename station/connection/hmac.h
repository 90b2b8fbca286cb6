// HMAC-SHA1 and HMAC-MD5 (RFC 2104) with keys of at most one block (64 bytes), used as they
// are; longer keys are refused rather than hashed, as the exported functions define them.
#pragma once

#include <optional>

#include "station/connection/md5.h"
#include "station/connection/sha1.h"

namespace station::crypto {

inline constexpr size_t kHmacMaxKey = 64;

// The SHA-1 states after the padded key (key ^ ipad, key ^ opad): computed once, then every
// message costs only its own blocks. They stand for the key, so they are wiped when dropped.
struct HmacSha1Key {
  Sha1State inner;
  Sha1State outer;
  ~HmacSha1Key();
};

std::optional<HmacSha1Key> PrepareHmacSha1(Bytes key);  // nullopt for keys over 64 bytes
Sha1Digest HmacSha1(const HmacSha1Key& key, Bytes text);
std::optional<Sha1Digest> HmacSha1(Bytes key, Bytes text);

std::optional<Md5Digest> HmacMd5(Bytes key, Bytes text);

}  // namespace station::crypto
