/*
 * Turns the environment's key texts into the bytes a station uses, and maps Cipher and Security
 * values to the numbers of the adapter layer and of WPA and RSN elements. WepKeyBytes and
 * PreSharedKey choose their reading by text length alone, and PreSharedKey calls ValidPassphrase
 * first, so a 64-character text that is not all hex is refused rather than hashed. The mapping
 * functions are switches with a fallback after them for values outside the enumerators.
 */
#include "sim/security.h"

#include <openssl/evp.h>

#include <algorithm>

#include "adapter/ndis.h"
#include "common/bytes.h"
#include "common/secret.h"

namespace sim {
namespace {

// Key text lengths: WEP-40 and WEP-104 as characters or as hex digits, a PSK as hex digits.
constexpr size_t kWep40Text = 5, kWep104Text = 13;
constexpr size_t kWep40Hex = 10, kWep104Hex = 26;
constexpr size_t kPskHex = 64;
constexpr size_t kPassphraseMin = 8, kPassphraseMax = 63;
// The PBKDF2 iteration count used for pass phrases.
constexpr int kPbkdf2Rounds = 4096;

// WPA and RSN cipher suite types.
constexpr uint8_t kSuiteNone = 0, kSuiteWep40 = 1, kSuiteTkip = 2, kSuiteCcmp = 4, kSuiteWep104 = 5;

}  // namespace

// Length decides: 5 or 13 characters are used byte for byte even if they happen to be hex digits;
// 10 or 26 go through HexDecode, which gives nullopt for a non-hex digit; any other length gives
// nullopt. For example, "abcde" yields 5 bytes.
std::optional<std::vector<uint8_t>> WepKeyBytes(std::string_view text) {
  if (text.size() == kWep40Text || text.size() == kWep104Text) {
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  if (text.size() == kWep40Hex || text.size() == kWep104Hex) return common::HexDecode(text);
  return std::nullopt;
}

bool ValidPassphrase(std::string_view passphrase) {
  // Sixty-four characters are a raw key only when every one is a hex digit; sixty-four non-hex
  // characters fail, because the 8..63 range below excludes 64.
  if (passphrase.size() == kPskHex) {
    return std::all_of(passphrase.begin(), passphrase.end(),
                       [](char c) { return common::HexDigitValue(c) >= 0; });
  }
  return passphrase.size() >= kPassphraseMin && passphrase.size() <= kPassphraseMax;
}

std::optional<Psk> PreSharedKey(std::string_view passphrase, std::string_view ssid) {
  if (!ValidPassphrase(passphrase)) return std::nullopt;
  std::optional<Psk> psk(std::in_place);
  if (passphrase.size() == kPskHex) {
    // ValidPassphrase has already checked all 64 digits as hex, so HexDecode yields 32 bytes,
    // exactly Psk's size, and the dereferences meet a value.
    auto bytes = common::HexDecode(passphrase);
    std::copy(bytes->begin(), bytes->end(), psk->begin());
    // The decoded copy is wiped once the key sits in the returned array.
    common::Wipe(&*bytes);
    return psk;
  }
  // The pass phrase is the PBKDF2 password and the SSID its salt, with 32 bytes of output written
  // straight into the array; the call returns 1 on success.
  if (PKCS5_PBKDF2_HMAC_SHA1(passphrase.data(), static_cast<int>(passphrase.size()),
                             reinterpret_cast<const unsigned char*>(ssid.data()),
                             static_cast<int>(ssid.size()), kPbkdf2Rounds,
                             static_cast<int>(psk->size()), psk->data()) != 1) {
    // Any partial output is wiped before the optional is dropped.
    common::Wipe(&*psk);
    return std::nullopt;
  }
  return psk;
}

uint8_t CipherSuiteType(Cipher c) {
  switch (c) {
    case Cipher::None:
      return kSuiteNone;
    case Cipher::Wep40:
      return kSuiteWep40;
    case Cipher::Tkip:
      return kSuiteTkip;
    case Cipher::Ccmp:
      return kSuiteCcmp;
    case Cipher::Wep104:
      return kSuiteWep104;
  }
  // Reached only for a value outside the enumerators.
  return kSuiteNone;
}
uint32_t EncryptionStatusFor(Cipher c) {
  switch (c) {
    case Cipher::None:
      return adapter::kEncDisabled;
    case Cipher::Wep40:
    case Cipher::Wep104:
      return adapter::kEncWepEnabled;
    case Cipher::Tkip:
      return adapter::kEncTkipEnabled;
    case Cipher::Ccmp:
      return adapter::kEncAesEnabled;
  }
  return adapter::kEncNotSupported;
}

bool NeedsPortAuthorization(Security s) {
  switch (s) {
    case Security::WpaPsk:
    case Security::Wpa2Psk:
    case Security::Wpa:
    case Security::Wpa2:
      return true;
    case Security::Open:
    case Security::Wep:
    case Security::WpaNone:
      return false;
  }
  return false;
}

// Open networks and WEP without shared auth accept open or auto; shared-key WEP accepts shared or
// auto; each WPA kind accepts its single mode only.
bool AuthenticationFits(const Network& n, uint32_t mode) {
  using namespace adapter;
  switch (n.security) {
    case Security::Open:
      return mode == kAuthOpen || mode == kAuthAuto;
    case Security::Wep:
      return n.wepShared ? (mode == kAuthShared || mode == kAuthAuto)
                         : (mode == kAuthOpen || mode == kAuthAuto);
    case Security::WpaNone:
      return mode == kAuthWpaNone;
    case Security::WpaPsk:
    case Security::Wpa2Psk:
      return mode == kAuthWpaPsk;
    case Security::Wpa:
      return mode == kAuthWpa;
    case Security::Wpa2:
      return mode == kAuthWpa2;
  }
  return false;
}

}  // namespace sim
