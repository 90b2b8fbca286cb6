/*
 * Maps key kinds to and from their two-letter codes, classifies entered key text by length and
 * character set, and converts between ASCII text, hex text and driver key bytes. KindOfKeyText
 * decides the kind of an entry, and AsciiToHex gives the stored form. StoredKeyBytes sizes a
 * stored hex key, and HexToKeyBytes turns it into driver bytes.
 */
#include "ap/config/wep_keys.h"

#include "common/bytes.h"
#include "common/secret.h"

namespace ap {

const char* KindCode(KeyKind kind) {
  switch (kind) {
    case KeyKind::AsciiShort:
      return "AS";
    case KeyKind::AsciiLong:
      return "AL";
    case KeyKind::HexShort:
      return "HS";
    case KeyKind::HexLong:
      return "HL";
  }
  return "";
}

// Compares exactly against each kind's code, so case matters: "as" gives nothing.
std::optional<KeyKind> KindFromCode(std::string_view code) {
  for (KeyKind k : {KeyKind::AsciiShort, KeyKind::AsciiLong, KeyKind::HexShort, KeyKind::HexLong}) {
    if (code == KindCode(k)) return k;
  }
  return std::nullopt;
}

bool IsAscii(KeyKind kind) {
  return kind == KeyKind::AsciiShort || kind == KeyKind::AsciiLong;
}

bool IsLong(KeyKind kind) {
  return kind == KeyKind::AsciiLong || kind == KeyKind::HexLong;
}

size_t KeyBytes(KeyKind kind) {
  return IsLong(kind) ? kLongKeyBytes : kShortKeyBytes;
}

std::optional<KeyKind> KindOfKeyText(std::string_view text) {
  auto printable = [&] {
    for (char c : text) {
      if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
  };
  auto hex = [&] {
    for (char c : text) {
      if (common::HexDigitValue(c) < 0) return false;
    }
    return true;
  };
  // Length picks the kind before content is checked. A 10-character text is always judged as hex,
  // so printable text that is not all hex digits gives nothing rather than ASCII. Printable means
  // space through tilde.
  switch (text.size()) {
    case kShortKeyBytes:
      return printable() ? std::optional(KeyKind::AsciiShort) : std::nullopt;
    case kLongKeyBytes:
      return printable() ? std::optional(KeyKind::AsciiLong) : std::nullopt;
    case 2 * kShortKeyBytes:
      return hex() ? std::optional(KeyKind::HexShort) : std::nullopt;
    case 2 * kLongKeyBytes:
      return hex() ? std::optional(KeyKind::HexLong) : std::nullopt;
    default:
      return std::nullopt;
  }
}

std::string AsciiToHex(std::string_view text) {
  return common::HexEncode(common::AsBytes(text));
}

std::optional<std::string> HexToAscii(std::string_view hex) {
  auto bytes = common::HexDecode(hex);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  // Only the decoded byte buffer is wiped; the returned string still holds the text.
  common::Wipe(&*bytes);
  return text;
}

// Example: hex "1A2" with count 2 gives 0x1A, then 0x2F, because the missing fourth digit counts
// as 15.
std::vector<uint8_t> HexToKeyBytes(std::string_view hex, size_t count) {
  auto nibble = [&](size_t i) {
    const int v = i < hex.size() ? common::HexDigitValue(hex[i]) : -1;
    return v < 0 ? 15 : v;
  };
  std::vector<uint8_t> key(count);
  for (size_t i = 0; i < count; ++i) {
    key[i] = static_cast<uint8_t>(nibble(2 * i) << 4 | nibble(2 * i + 1));
  }
  return key;
}

// Judges by length only and does not check the digits; bad characters are left to HexToKeyBytes'
// rule of 15.
std::optional<size_t> StoredKeyBytes(std::string_view hex) {
  if (hex.size() == 2 * kShortKeyBytes) return kShortKeyBytes;
  if (hex.size() == 2 * kLongKeyBytes) return kLongKeyBytes;
  return std::nullopt;
}

}  // namespace ap
