// The administration forms' input: the args split into fields, their values percent-decoded, the
// numbers and file names they carry checked, and the origin a request names (Origin / Referer).
// Pure functions over bytes; every output is bounded whatever the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/secret.h"

namespace ap::web {

// The most bytes a decoded value keeps. The longest value a form takes is a 259-byte password;
// the room above it lets a longer one be told apart (and refused) rather than cut to fit.
inline constexpr size_t kMaxFieldValue = 1024;
// The most fields one form yields; the args' earliest pairs beyond it are dropped. The largest
// form (the address form) has 13.
inline constexpr size_t kMaxFormFields = 64;
// The longest answer page name a form may pick.
inline constexpr size_t kMaxPageName = 128;

// One name=value pair as it stands in the args.
struct RawField {
  std::string_view name;   // the text before the pair's first '=', compared exactly
  std::string_view value;  // the text after it, still encoded
};

// The pairs of `args` in handling order: the text after the last '&' first, the text before the
// first '&' last. A pair without '=' is skipped; at most kMaxFormFields pairs are returned.
std::vector<RawField> SplitFormFields(std::string_view args);

// Decodes a form value into `out` (replacing its content): '+' is a space, '%' and two hex
// digits (either case) are that byte, any other byte (a '%' not followed by two hex digits too)
// stays. Decoding stops at a NUL, sent raw or as "%00". At most `maxBytes` bytes are kept; false
// when more would have followed (the value was cut). `out` is reserved before it is filled, so a
// secret leaves no copy in a freed buffer.
bool DecodeFormValue(std::string_view raw, std::string* out, size_t maxBytes = kMaxFieldValue);

// The encoding a browser gives a form value: letters, digits and "-._~" stay, a space is '+',
// every other byte "%XX" (upper case). Decoding it gives `value` back up to its first NUL.
std::string EncodeFormValue(std::string_view value);

// A decoded field. The value is wiped when the field goes (keys and passwords pass through).
struct FormField {
  std::string name;
  common::SecretString value;
  bool cut = false;  // the value was longer than kMaxFieldValue bytes and was cut there
};

// Every field of `args`, decoded, in handling order (SplitFormFields).
std::vector<FormField> DecodeFormFields(std::string_view args);

// A whole decimal number: one to nine digits, with a leading '-' when `allowNegative`; nothing
// else (no blanks, '+', fractions or text). nullopt otherwise, so that "abc" is refused rather
// than read as 0.
std::optional<int32_t> ParseWholeNumber(std::string_view text, bool allowNegative = false);

// A plain file name a form may name as its answer page: 1 to kMaxPageName bytes, no '/', '\\',
// "..", control bytes or NUL, not starting with '.'.
bool IsPlainPageName(std::string_view name);

// The scheme, host and port of an origin, lower-cased, the port always given.
struct WebOrigin {
  std::string scheme;
  std::string host;
  uint16_t port = 0;
  bool operator==(const WebOrigin&) const = default;
};

// A "host[:port]" authority (a Host header) with the scheme's default port (80 for http, 443
// for https) when none is given. nullopt for an empty host, user information ('@'), a port that
// is not 1 to 65535, or a byte other than letters, digits, '.', '-', ':' and the brackets of an
// IPv6 literal.
std::optional<WebOrigin> ParseAuthority(std::string_view authority, std::string_view scheme);
// The origin of an Origin header ("http://host:port") or of a Referer URL (its scheme and
// authority; path, query and fragment dropped). Only http and https are origins; "null" and
// anything unparseable give nullopt.
std::optional<WebOrigin> ParseOriginOf(std::string_view url);

}  // namespace ap::web
