#include "station/connection/wireless_profile.h"

#include <algorithm>
#include <cstring>

#include "station/connection/wpa_crypto.h"

namespace station {
namespace {

// Field-by-field little-endian writer and reader over a fixed record.
class Writer {
 public:
  explicit Writer(uint8_t* out) : p_(out) {}
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) *p_++ = static_cast<uint8_t>(v >> (8 * i));
  }
  template <size_t N>
  void Bytes(const std::array<uint8_t, N>& a) {
    std::memcpy(p_, a.data(), N);
    p_ += N;
  }

 private:
  uint8_t* p_;
};

class Reader {
 public:
  explicit Reader(const uint8_t* in) : p_(in) {}
  uint32_t U32() {
    uint32_t v = p_[0] | p_[1] << 8 | p_[2] << 16 | static_cast<uint32_t>(p_[3]) << 24;
    p_ += 4;
    return v;
  }
  template <size_t N>
  void Bytes(std::array<uint8_t, N>& a) {
    std::memcpy(a.data(), p_, N);
    p_ += N;
  }

 private:
  const uint8_t* p_;
};

template <size_t N>
std::string Text(const std::array<uint8_t, N>& a, size_t max) {
  const char* s = reinterpret_cast<const char*>(a.data());
  return std::string(s, strnlen(s, std::min(N, max)));
}

template <size_t N>
void SetText(std::array<uint8_t, N>& a, std::string_view text, size_t max) {
  a.fill(0);
  std::memcpy(a.data(), text.data(), std::min({text.size(), max, N - 1}));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string WirelessProfile::SsidText() const {
  return Text(ssid, 32);
}
void WirelessProfile::SetSsid(std::string_view text) {
  SetText(ssid, text, 32);
}
std::string WirelessProfile::AuthProfileNameText() const {
  return Text(authProfileName, 19);
}
void WirelessProfile::SetAuthProfileName(std::string_view name) {
  SetText(authProfileName, name, 19);
}
std::string WirelessProfile::PassphraseText() const {
  return Text(passphrase, 67);
}

void WirelessProfile::Encode(uint8_t* out) const {
  Writer w(out);
  w.Bytes(ssid);
  w.U32(privacy);
  w.U32(keyFlag1);
  w.U32(keyFlag2);
  for (const WepKeySlot& k : wepKeys) {
    w.U32(k.asciiFlag);
    w.U32(k.keyLength);
    w.Bytes(k.key);
    w.U32(k.textLength);
    w.Bytes(k.text);
  }
  w.U32(defaultKeyIndex);
  w.U32(adhoc);
  w.Bytes(bssid);
  w.Bytes(bssidPad);
  w.U32(stored);
  w.U32(seen);
  w.U32(authMode);
  w.U32(cipher);
  w.Bytes(psk);
  w.Bytes(pskZero);
  w.U32(keyValid);
  w.U32(passphraseLength);
  w.Bytes(passphrase);
  w.U32(dot1x);
  w.U32(reserved);
  w.Bytes(authProfileName);
}

std::optional<WirelessProfile> WirelessProfile::Decode(std::span<const uint8_t> in) {
  if (in.size() != kSize) return std::nullopt;
  WirelessProfile p;
  Reader r(in.data());
  r.Bytes(p.ssid);
  p.privacy = r.U32();
  p.keyFlag1 = r.U32();
  p.keyFlag2 = r.U32();
  for (WepKeySlot& k : p.wepKeys) {
    k.asciiFlag = r.U32();
    k.keyLength = r.U32();
    r.Bytes(k.key);
    k.textLength = r.U32();
    r.Bytes(k.text);
  }
  p.defaultKeyIndex = r.U32();
  p.adhoc = r.U32();
  r.Bytes(p.bssid);
  r.Bytes(p.bssidPad);
  p.stored = r.U32();
  p.seen = r.U32();
  p.authMode = r.U32();
  p.cipher = r.U32();
  r.Bytes(p.psk);
  r.Bytes(p.pskZero);
  p.keyValid = r.U32();
  p.passphraseLength = r.U32();
  r.Bytes(p.passphrase);
  p.dot1x = r.U32();
  p.reserved = r.U32();
  r.Bytes(p.authProfileName);
  return p;
}

bool ValidPskEntry(std::string_view text) {
  if (text.size() >= 8 && text.size() <= 63) return true;
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return HexDigit(c) >= 0; });
}

bool ApplyPskEntry(WirelessProfile& profile, std::string_view text) {
  if (!ValidPskEntry(text)) return false;
  if (text.size() == 64) {
    profile.psk.fill(0);
    profile.pskZero.fill(0);
    for (size_t i = 0; i < 32; ++i) {
      profile.psk[i] = static_cast<uint8_t>(HexDigit(text[2 * i]) << 4 | HexDigit(text[2 * i + 1]));
    }
  } else {
    const std::string ssidText = profile.SsidText();
    auto out = crypto::PasswordHash(
        text, std::span(reinterpret_cast<const uint8_t*>(ssidText.data()), ssidText.size()));
    if (!out) return false;
    std::memcpy(profile.psk.data(), out->data(), 32);
    out->fill(0);
  }
  SetText(profile.passphrase, text, 67);
  profile.passphraseLength = static_cast<uint32_t>(text.size());
  profile.keyValid = 1;
  return true;
}

}  // namespace station
