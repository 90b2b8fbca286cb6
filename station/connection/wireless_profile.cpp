/*
 * Gives the profile its 472-byte stored form and its text and key helpers. WalkRecord lists the
 * fields once and is run with RecordWriter for Encode and with RecordReader for Decode, so both
 * directions share one layout, and the static_asserts tie the field sizes to kSize. Text and
 * SetText read and write the NUL-terminated SSID, authentication profile name and pass phrase
 * within fixed limits. ApplyPskEntry checks an entry, derives or decodes the 32-byte PSK into
 * `psk` and stores the entry as pass phrase text, while WipeKeys zeroes the key fields.
 */
#include "station/connection/wireless_profile.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "common/secret.h"
#include "station/connection/wpa_crypto.h"

namespace station {
namespace {

// The record's fields in stored order, for both directions: `io` is called with each u32 field
// and each byte array in turn, so the writer and the reader cannot disagree about the layout.
template <class Profile, class Io>
void WalkRecord(Profile& p, Io& io) {
  // Moving a line here moves that field within the record, so records written before would read
  // back into the wrong fields; the test's offset table has to change with it.
  io(p.ssid);
  io(p.privacy);
  io(p.keyFlag1);
  io(p.keyFlag2);
  for (auto& k : p.wepKeys) {
    io(k.asciiFlag);
    io(k.keyLength);
    io(k.key);
    io(k.textLength);
    io(k.text);
  }
  io(p.defaultKeyIndex);
  io(p.adhoc);
  io(p.bssid);
  io(p.bssidPad);
  io(p.stored);
  io(p.seen);
  io(p.authMode);
  io(p.cipher);
  io(p.psk);
  io(p.pskZero);
  io(p.keyValid);
  io(p.passphraseLength);
  io(p.passphrase);
  io(p.dot1x);
  io(p.reserved);
  io(p.authProfileName);
}

struct RecordWriter {
  common::FixedWriter out;
  void operator()(uint32_t v) { out.U32(v); }
  template <size_t N>
  void operator()(const std::array<uint8_t, N>& a) {
    out.Bytes(a);
  }
};

struct RecordReader {
  common::ByteReader in;
  bool ok = true;
  // The read comes before `&& ok`, so after one failed read the walk still reads every later
  // field; Decode looks at `ok` only once the walk has ended.
  void operator()(uint32_t& v) { ok = in.U32(&v) && ok; }
  template <size_t N>
  void operator()(std::array<uint8_t, N>& a) {
    ok = in.Array(&a) && ok;
  }
};

// Text up to the first NUL within the first `max` bytes of a field.
template <size_t N>
std::string_view Text(const std::array<uint8_t, N>& a, size_t max) {
  const char* s = reinterpret_cast<const char*>(a.data());
  // A field with no NUL yields min(N, max) characters: a full 36-byte ssid gives 32.
  return std::string_view(s, strnlen(s, std::min(N, max)));
}

// `text` may be a view into `a` itself (PassphraseText), so the bytes move before the rest of
// the field is zeroed.
template <size_t N>
void SetText(std::array<uint8_t, N>& a, std::string_view text, size_t max) {
  // The N - 1 cap keeps the last byte zero, so the field stays NUL-terminated; a 40-character SSID
  // keeps 32 characters and bytes 32 to 35 become zero.
  const size_t n = std::min({text.size(), max, N - 1});
  std::memmove(a.data(), text.data(), n);
  std::fill(a.begin() + n, a.end(), uint8_t{0});
}

}  // namespace

static_assert(WepKeySlot::kSize == 4 + 4 + 16 + 4 + 28);
static_assert(WirelessProfile::kSize == 36 + 3 * 4 + 4 * WepKeySlot::kSize + 2 * 4 + 6 + 2 + 4 * 4 +
                                            32 + 32 + 2 * 4 + 68 + 2 * 4 + 20);

std::string WirelessProfile::SsidText() const {
  return std::string(Text(ssid, 32));
}
void WirelessProfile::SetSsid(std::string_view text) {
  SetText(ssid, text, 32);
}
std::string WirelessProfile::AuthProfileNameText() const {
  return std::string(Text(authProfileName, 19));
}
void WirelessProfile::SetAuthProfileName(std::string_view name) {
  SetText(authProfileName, name, 19);
}
std::string_view WirelessProfile::PassphraseText() const {
  return Text(passphrase, 67);
}

void WirelessProfile::WipeKeys() {
  for (WepKeySlot& k : wepKeys) {
    common::Wipe(&k.key);
    common::Wipe(&k.text);
    k.asciiFlag = k.keyLength = k.textLength = 0;
  }
  common::Wipe(&psk);
  common::Wipe(&pskZero);
  common::Wipe(&passphrase);
  keyValid = passphraseLength = 0;
}

void WirelessProfile::Encode(uint8_t* out) const {
  RecordWriter w{common::FixedWriter(std::span(out, kSize))};
  WalkRecord(*this, w);
}

std::optional<WirelessProfile> WirelessProfile::Decode(std::span<const uint8_t> in) {
  if (in.size() != kSize) return std::nullopt;
  WirelessProfile p;
  RecordReader r{common::ByteReader(in)};
  WalkRecord(p, r);
  if (!r.ok || !r.in.AtEnd()) return std::nullopt;
  return p;
}

bool ValidPskEntry(std::string_view text) {
  // Any 8 to 63 characters pass as a pass phrase; 64 pass only when all are hex digits, and every
  // other length fails.
  if (text.size() >= crypto::kPassPhraseMin && text.size() <= crypto::kPassPhraseMax) return true;
  return text.size() == 2 * crypto::kPskSize && std::all_of(text.begin(), text.end(), [](char c) {
           return common::HexDigitValue(c) >= 0;
         });
}

bool ApplyPskEntry(WirelessProfile& profile, std::string_view text) {
  if (!ValidPskEntry(text)) return false;
  if (text.size() == 2 * crypto::kPskSize) {
    std::optional<std::vector<uint8_t>> key = common::HexDecode(text);
    if (!key) return false;
    profile.psk.fill(0);
    profile.pskZero.fill(0);
    std::copy(key->begin(), key->end(), profile.psk.begin());
    common::Wipe(&*key);
  } else {
    // The SSID is the salt, so SetSsid has to come before ApplyPskEntry; changing the SSID
    // afterwards leaves a PSK made for the old one.
    const std::string ssidText = profile.SsidText();
    std::optional<crypto::PasswordHashOutput> out =
        crypto::PasswordHash(text, common::AsBytes(ssidText));
    if (!out) return false;
    std::copy_n(out->begin(), crypto::kPskSize, profile.psk.begin());
    common::Wipe(&*out);
  }
  // Stored last because `text` may be a view of this very field, and both paths above still read
  // it.
  SetText(profile.passphrase, text, 67);
  profile.passphraseLength = static_cast<uint32_t>(text.size());
  profile.keyValid = 1;
  return true;
}

}  // namespace station
