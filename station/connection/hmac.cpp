#include "station/connection/hmac.h"

#include <cstring>

namespace station::crypto {
namespace {

using Block = std::array<uint8_t, kSha1BlockSize>;

// key ^ pad over a whole block; the key's bytes past its length count as zeros.
Block Padded(Bytes key, uint8_t pad) {
  Block block;
  block.fill(pad);
  for (size_t i = 0; i < key.size(); ++i) block[i] ^= key[i];
  return block;
}

}  // namespace

std::optional<HmacSha1Key> PrepareHmacSha1(Bytes key) {
  if (key.size() > kHmacMaxKey) return std::nullopt;
  const Sha1CompressFn compress = Sha1Compress();
  HmacSha1Key prepared{kSha1Initial, kSha1Initial};
  Block block = Padded(key, 0x36);
  compress(prepared.inner.data(), block.data(), 1);
  block = Padded(key, 0x5c);
  compress(prepared.outer.data(), block.data(), 1);
  explicit_bzero(block.data(), block.size());
  return prepared;
}

Sha1Digest HmacSha1(const HmacSha1Key& key, Bytes text) {
  Sha1 inner(key.inner, kSha1BlockSize);
  inner.Update(text);
  const Sha1Digest innerDigest = inner.Final();
  Sha1 outer(key.outer, kSha1BlockSize);
  outer.Update(innerDigest);
  return outer.Final();
}

std::optional<Sha1Digest> HmacSha1(Bytes key, Bytes text) {
  std::optional<HmacSha1Key> prepared = PrepareHmacSha1(key);
  if (!prepared) return std::nullopt;
  const Sha1Digest mac = HmacSha1(*prepared, text);
  explicit_bzero(&*prepared, sizeof *prepared);
  return mac;
}

std::optional<Md5Digest> HmacMd5(Bytes key, Bytes text) {
  if (key.size() > kHmacMaxKey) return std::nullopt;
  Block pad = Padded(key, 0x36);
  Md5Context context;
  Md5Reset(context);
  Md5Update(context, pad);
  Md5Update(context, text);
  Md5Finish(context);
  const Md5Digest innerDigest = Md5DigestOf(context);
  pad = Padded(key, 0x5c);
  Md5Reset(context);
  Md5Update(context, pad);
  Md5Update(context, innerDigest);
  Md5Finish(context);
  const Md5Digest mac = Md5DigestOf(context);
  explicit_bzero(pad.data(), pad.size());
  explicit_bzero(&context, sizeof context);
  return mac;
}

}  // namespace station::crypto
