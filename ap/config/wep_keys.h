// WEP key texts of the access-point profile.
//
// A key is entered as ASCII text (5 or 13 printable characters) or as hex digits (10 or 26); it
// is stored as hex ("WEPKey1".."WEPKey4") with its entry kind ("WEPKey1_TYPE"...: "AS", "AL",
// "HS", "HL": A ASCII or H hex, S short 64-bit or L long 128-bit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ap {

inline constexpr int kWepSlots = 4;
inline constexpr size_t kShortKeyBytes = 5;
inline constexpr size_t kLongKeyBytes = 13;

enum class KeyKind { AsciiShort, AsciiLong, HexShort, HexLong };
inline constexpr int kKeyKinds = 4;

const char* KindCode(KeyKind kind);  // "AS", "AL", "HS", "HL"
// The kind of a stored code; nothing for an empty or unknown code.
std::optional<KeyKind> KindFromCode(std::string_view code);
bool IsAscii(KeyKind kind);
bool IsLong(KeyKind kind);
// Key bytes of a kind: 5 or 13.
size_t KeyBytes(KeyKind kind);

// The kind an entered text has: 5 or 13 printable ASCII characters, or 10 or 26 hex digits
// (either case). Nothing for any other text.
std::optional<KeyKind> KindOfKeyText(std::string_view text);

// Each character as two lower-case hex digits.
std::string AsciiToHex(std::string_view text);
// Each pair of hex digits (either case) as one character; nothing for an odd length or a
// character that is not a hex digit.
std::optional<std::string> HexToAscii(std::string_view hex);
// The first 2 x `count` characters of `hex` as key bytes for the driver; a character that is not
// a hex digit counts as 15 in its nibble, and missing characters as well.
std::vector<uint8_t> HexToKeyBytes(std::string_view hex, size_t count);

// Key bytes of a stored hex key by its own length: 10 digits give 5 bytes, 26 give 13. Nothing
// for any other length.
std::optional<size_t> StoredKeyBytes(std::string_view hex);

}  // namespace ap
