// The exported C functions: argument checks, then the C++ implementations.
#include "station/connection/crypto_exports.h"

#include <algorithm>
#include <cstring>

#include "common/secret.h"
#include "station/connection/wpa_crypto.h"

namespace {

using station::crypto::Bytes;

// Caller-supplied pointer and signed length as bytes; nullopt when they cannot be read.
std::optional<Bytes> Input(const uint8_t* p, int32_t length) {
  // A negative length is refused, and so is a null pointer with a positive length. A zero length
  // gives empty input even with a null pointer. Examples: (nullptr, 0) is empty, (nullptr, 5) is
  // nullopt, (p, -1) is nullopt.
  if (length < 0 || (length > 0 && p == nullptr)) return std::nullopt;
  if (length == 0) return Bytes{};
  return Bytes(p, static_cast<size_t>(length));
}

}  // namespace

extern "C" {

void hmac_sha1(const uint8_t* text, int32_t textLength, const uint8_t* key, int32_t keyLength,
               uint8_t* digest) {
  const std::optional<Bytes> t = Input(text, textLength), k = Input(key, keyLength);
  // On bad input, or when HmacSha1 fails, digest is left unwritten and the caller gets no signal.
  // The result copy is wiped after use.
  if (!t || !k || digest == nullptr) return;
  auto mac = station::crypto::HmacSha1(*k, *t);
  if (!mac) return;
  std::copy(mac->begin(), mac->end(), digest);
  common::Wipe(&*mac);
}

int32_t PasswordHash(const char* passPhrase, const uint8_t* ssid, int32_t ssidLength,
                     uint8_t* output) {
  const std::optional<Bytes> s = Input(ssid, ssidLength);
  if (passPhrase == nullptr || !s || output == nullptr) return 0;
  // One past the longest accepted pass phrase is enough to refuse it.
  const size_t length = strnlen(passPhrase, station::crypto::kPassPhraseMax + 1);
  auto hash = station::crypto::PasswordHash({passPhrase, length}, *s);
  if (!hash) return 0;
  std::copy(hash->begin(), hash->end(), output);
  common::Wipe(&*hash);
  return 1;
}

void PRF(const uint8_t* key, int32_t keyLength, const uint8_t* prefix, int32_t prefixLength,
         const uint8_t* data, int32_t dataLength, uint8_t* output, int32_t length) {
  const std::optional<Bytes> k = Input(key, keyLength), p = Input(prefix, prefixLength),
                             d = Input(data, dataLength);
  if (!k || !p || !d || output == nullptr || length <= 0) return;
  // Whole 20-byte blocks, as callers of this export size their buffers for.
  const size_t blocks = (static_cast<size_t>(length) + 19) / 20;
  station::crypto::Prf(*k, *p, *d, {output, blocks * 20});
}

void md5Reset(Md5Context* context) {
  // Each MD5 export does nothing for a null context. md5Updata also does nothing for an unreadable
  // buffer.
  if (context) station::crypto::Md5Reset(*context);
}

void md5Updata(const uint8_t* data, int32_t length, Md5Context* context) {
  const std::optional<Bytes> d = Input(data, length);
  if (d && context) station::crypto::Md5Update(*context, *d);
}

void md5Proc(Md5Context* context) {
  if (context) station::crypto::Md5Process(*context);
}

void md5Finish(Md5Context* context) {
  if (context) station::crypto::Md5Finish(*context);
}

void hmac_md5(const uint8_t* text, int32_t textLength, const uint8_t* key, int32_t keyLength,
              uint8_t* digest) {
  const std::optional<Bytes> t = Input(text, textLength), k = Input(key, keyLength);
  if (!t || !k || digest == nullptr) return;
  auto mac = station::crypto::HmacMd5(*k, *t);
  if (!mac) return;
  std::copy(mac->begin(), mac->end(), digest);
  common::Wipe(&*mac);
}

void aes_unwrap_128(const uint8_t* wrapped, const uint8_t* kek, uint8_t* output) {
  if (wrapped == nullptr || kek == nullptr || output == nullptr) return;
  // Fixed sizes: a 24-byte wrapped input, a 16-byte key-encryption key and 16 bytes of output.
  // Each pointer must reach its full size.
  station::crypto::AesUnwrap128(std::span<const uint8_t, 24>(wrapped, 24),
                                std::span<const uint8_t, 16>(kek, 16),
                                std::span<uint8_t, 16>(output, 16));
}

}  // extern "C"
