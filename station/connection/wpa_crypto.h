// The keyed functions of IEEE 802.11i for the station: pass phrase to PSK, the PRF, and AES key
// unwrap. The in-tree face of what liblinkwell.so exports (crypto_exports.h).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "station/connection/hmac.h"

namespace station::crypto {

inline constexpr size_t kPasswordHashSize = 40;  // two PBKDF2 blocks; the PSK is bytes 0-31
inline constexpr size_t kPskSize = 32;
inline constexpr size_t kPassPhraseMin = 8;
inline constexpr size_t kPassPhraseMax = 63;  // 64 characters are a hexadecimal key instead
inline constexpr size_t kSsidMax = 32;
inline constexpr int kPasswordHashIterations = 4096;
// The PRF's input block: label, a zero byte, data and the counter byte must fit.
inline constexpr size_t kPrfInputMax = 1096;

using PasswordHashOutput = std::array<uint8_t, kPasswordHashSize>;

// PBKDF2-HMAC-SHA1(pass phrase, SSID, 4096): block 1 is bytes 0-19, block 2 bytes 20-39.
// nullopt for a pass phrase outside 8..63 characters or an SSID over 32 bytes.
std::optional<PasswordHashOutput> PasswordHash(std::string_view passPhrase, Bytes ssid);

// Fills all of `out` with HMAC-SHA1(key, label | 0 | data | counter) for counter 0, 1, ...;
// the last block is cut to fit. False, writing nothing, when the input does not fit 1096 bytes
// or the key is over 64 bytes.
bool Prf(Bytes key, Bytes label, Bytes data, std::span<uint8_t> out);

// RFC 3394 unwrap of two 64-bit blocks with a 128-bit key-encryption key (j = 5 down to 0,
// t = 2j + i). The integrity value is not checked. False only when OpenSSL fails.
bool AesUnwrap128(std::span<const uint8_t, 24> wrapped, std::span<const uint8_t, 16> kek,
                  std::span<uint8_t, 16> out);

}  // namespace station::crypto
