/*
 * Computes RFC 2104 HMACs over SHA-1 and MD5 with keys of at most 64 bytes, zero-padded to one
 * block and never hashed first. For SHA-1 the two padded-key blocks are compressed once into an
 * HmacSha1Key that each message then starts from; the key-taking overload prepares and uses it in
 * one call. HMAC-MD5 hashes both padded blocks on every call. Scratch blocks, contexts and inner
 * digests are wiped on every return path.
 */
#include "station/connection/hmac.h"

#include "common/secret.h"

namespace station::crypto {
namespace {

using Block = std::array<uint8_t, kSha1BlockSize>;

// key ^ pad over a whole block; the key's bytes past its length count as zeros.
void Pad(Bytes key, uint8_t pad, Block* block) {
  block->fill(pad);
  for (size_t i = 0; i < key.size(); ++i) (*block)[i] ^= key[i];
}

}  // namespace

HmacSha1Key::~HmacSha1Key() {
  common::Wipe(inner.data(), sizeof inner);
  common::Wipe(outer.data(), sizeof outer);
}

std::optional<HmacSha1Key> PrepareHmacSha1(Bytes key) {
  if (key.size() > kHmacMaxKey) return std::nullopt;
  // Fetched once, so both key blocks go through the same compression path.
  const Sha1CompressFn compress = Sha1Compress();
  std::optional<HmacSha1Key> prepared = HmacSha1Key{kSha1Initial, kSha1Initial};
  Block block;
  common::WipeOnExit wipeBlock(block.data(), block.size());
  Pad(key, 0x36, &block);
  compress(prepared->inner.data(), block.data(), 1);
  // Pad refills the whole block, so reusing it leaves nothing of the ipad block.
  Pad(key, 0x5c, &block);
  compress(prepared->outer.data(), block.data(), 1);
  return prepared;
}

Sha1Digest HmacSha1(const HmacSha1Key& key, Bytes text) {
  Sha1 inner(key.inner, kSha1BlockSize);
  inner.Update(text);
  Sha1Digest innerDigest = inner.Final();
  common::WipeOnExit wipeInner(innerDigest.data(), innerDigest.size());
  Sha1 outer(key.outer, kSha1BlockSize);
  outer.Update(innerDigest);
  return outer.Final();
}

std::optional<Sha1Digest> HmacSha1(Bytes key, Bytes text) {
  std::optional<HmacSha1Key> prepared = PrepareHmacSha1(key);
  if (!prepared) return std::nullopt;
  return HmacSha1(*prepared, text);
}

std::optional<Md5Digest> HmacMd5(Bytes key, Bytes text) {
  if (key.size() > kHmacMaxKey) return std::nullopt;
  Block pad;
  Md5Context context;
  Md5Digest innerDigest;
  common::WipeOnExit wipePad(pad.data(), pad.size());
  common::WipeOnExit wipeContext(&context, sizeof context);
  common::WipeOnExit wipeInner(innerDigest.data(), innerDigest.size());
  Pad(key, 0x36, &pad);
  Md5Reset(context);
  Md5Update(context, pad);
  Md5Update(context, text);
  Md5Finish(context);
  innerDigest = Md5DigestOf(context);
  Pad(key, 0x5c, &pad);
  // Reset so the outer hash starts fresh in the same wiped-on-exit context.
  Md5Reset(context);
  Md5Update(context, pad);
  Md5Update(context, innerDigest);
  Md5Finish(context);
  return Md5DigestOf(context);
}

}  // namespace station::crypto
