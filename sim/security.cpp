#include "sim/security.h"

#include <openssl/evp.h>

#include "adapter/ndis.h"

namespace sim {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::vector<uint8_t>> DecodeHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> WepKeyBytes(std::string_view text) {
  if (text.size() == 5 || text.size() == 13) return std::vector<uint8_t>(text.begin(), text.end());
  if (text.size() == 10 || text.size() == 26) return DecodeHex(text);
  return std::nullopt;
}

bool ValidPassphrase(std::string_view passphrase) {
  if (passphrase.size() == 64) return DecodeHex(passphrase).has_value();
  return passphrase.size() >= 8 && passphrase.size() <= 63;
}

std::optional<Psk> PreSharedKey(std::string_view passphrase, std::string_view ssid) {
  if (!ValidPassphrase(passphrase)) return std::nullopt;
  Psk psk{};
  if (passphrase.size() == 64) {
    auto bytes = DecodeHex(passphrase);
    std::copy(bytes->begin(), bytes->end(), psk.begin());
    return psk;
  }
  if (PKCS5_PBKDF2_HMAC_SHA1(passphrase.data(), static_cast<int>(passphrase.size()),
                             reinterpret_cast<const unsigned char*>(ssid.data()),
                             static_cast<int>(ssid.size()), 4096, static_cast<int>(psk.size()),
                             psk.data()) != 1) {
    return std::nullopt;
  }
  return psk;
}

uint8_t CipherSuiteType(Cipher c) {
  switch (c) {
    case Cipher::None:
      return 0;
    case Cipher::Wep40:
      return 1;
    case Cipher::Tkip:
      return 2;
    case Cipher::Ccmp:
      return 4;
    case Cipher::Wep104:
      return 5;
  }
  return 0;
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
