#include "station/connection/wpa_crypto.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "common/bytes.h"
#include "common/secret.h"

namespace station::crypto {
namespace {

// Every PBKDF2 message after the first is a 20-byte digest behind the 64-byte padded key, so
// its single block has the same padding every time: 0x80, zeros, and 84 bytes as a bit count.
struct DigestBlock {
  std::array<uint8_t, kSha1BlockSize> bytes{};
  DigestBlock() {
    bytes[20] = 0x80;
    StoreU32Be(bytes.data() + 60, (kSha1BlockSize + 20) * 8);
  }
  ~DigestBlock() { common::Wipe(&bytes); }
};

void PbkdfBlock(const HmacSha1Key& key, Bytes ssid, uint32_t index, uint8_t* out) {
  const Sha1CompressFn compress = Sha1Compress();
  std::array<uint8_t, 4> indexBytes;
  StoreU32Be(indexBytes.data(), index);
  Sha1 first(key.inner, kSha1BlockSize);
  first.Update(ssid);
  first.Update(indexBytes);

  // Every intermediate value here is derived from the pass phrase.
  DigestBlock block;
  Sha1Digest firstInner = first.Final();
  Sha1State u = key.outer;
  Sha1State inner;
  Sha1State sum;
  common::WipeOnExit wipeFirst(firstInner.data(), firstInner.size());
  common::WipeOnExit wipeU(u.data(), sizeof u);
  common::WipeOnExit wipeInner(inner.data(), sizeof inner);
  common::WipeOnExit wipeSum(sum.data(), sizeof sum);
  std::copy(firstInner.begin(), firstInner.end(), block.bytes.begin());
  compress(u.data(), block.bytes.data(), 1);
  sum = u;
  for (int k = 2; k <= kPasswordHashIterations; ++k) {
    inner = key.inner;
    StoreDigest(block.bytes.data(), u);
    compress(inner.data(), block.bytes.data(), 1);
    StoreDigest(block.bytes.data(), inner);
    u = key.outer;
    compress(u.data(), block.bytes.data(), 1);
    for (size_t i = 0; i < sum.size(); ++i) sum[i] ^= u[i];
  }
  StoreDigest(out, sum);
}

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

}  // namespace

std::optional<PasswordHashOutput> PasswordHash(std::string_view passPhrase, Bytes ssid) {
  if (passPhrase.size() < kPassPhraseMin || passPhrase.size() > kPassPhraseMax) return {};
  if (ssid.size() > kSsidMax) return {};
  std::optional<HmacSha1Key> key = PrepareHmacSha1(common::AsBytes(passPhrase));
  if (!key) return {};
  PasswordHashOutput out;
  PbkdfBlock(*key, ssid, 1, out.data());
  PbkdfBlock(*key, ssid, 2, out.data() + 20);
  return out;
}

bool Prf(Bytes key, Bytes label, Bytes data, std::span<uint8_t> out) {
  // Bounded here so that an over-long label or data leaves the output untouched instead of
  // running past the input block.
  if (label.size() > kPrfInputMax || data.size() > kPrfInputMax - label.size() ||
      label.size() + data.size() + 2 > kPrfInputMax) {
    return false;
  }
  std::optional<HmacSha1Key> prepared = PrepareHmacSha1(key);
  if (!prepared) return false;
  // The input and each block stay secret: the blocks are the derived keys (PTK, KCK, KEK).
  std::array<uint8_t, kPrfInputMax> input;
  Sha1Digest mac;
  common::WipeOnExit wipeInput(input.data(), input.size());
  common::WipeOnExit wipeMac(mac.data(), mac.size());
  uint8_t* p = std::copy(label.begin(), label.end(), input.begin());
  *p++ = 0;
  p = std::copy(data.begin(), data.end(), p);
  uint8_t& counter = *p++;
  const Bytes message(input.data(), p);
  counter = 0;
  for (size_t done = 0; done < out.size(); done += 20, ++counter) {
    mac = HmacSha1(*prepared, message);
    std::copy_n(mac.begin(), std::min<size_t>(20, out.size() - done), out.begin() + done);
  }
  return true;
}

bool AesUnwrap128(std::span<const uint8_t, 24> wrapped, std::span<const uint8_t, 16> kek,
                  std::span<uint8_t, 16> out) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, kek.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    return false;
  }
  // b is A | R[i] going into each step.
  std::array<uint8_t, 16> b;
  std::array<uint8_t, 16> plain;
  std::array<uint8_t, 16> r;
  common::WipeOnExit wipeB(b.data(), b.size());
  common::WipeOnExit wipePlain(plain.data(), plain.size());
  common::WipeOnExit wipeR(r.data(), r.size());
  std::copy_n(wrapped.begin(), 8, b.begin());
  std::copy_n(wrapped.begin() + 8, 16, r.begin());
  bool ok = true;
  for (int j = 5; j >= 0 && ok; --j) {
    for (int i = 2; i >= 1 && ok; --i) {
      const uint64_t t = 2 * static_cast<uint64_t>(j) + static_cast<uint64_t>(i);
      for (int k = 0; k < 8; ++k) b[7 - k] ^= static_cast<uint8_t>(t >> (8 * k));
      uint8_t* ri = r.data() + 8 * (i - 1);
      std::copy_n(ri, 8, b.begin() + 8);
      int length = 0;
      ok = EVP_DecryptUpdate(ctx.get(), plain.data(), &length, b.data(), 16) == 1 && length == 16;
      std::copy_n(plain.begin(), 8, b.begin());
      std::copy_n(plain.begin() + 8, 8, ri);
    }
  }
  if (ok) std::copy(r.begin(), r.end(), out.begin());
  return ok;
}

}  // namespace station::crypto
