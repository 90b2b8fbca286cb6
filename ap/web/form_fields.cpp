/*
 * Parses administration-form input: it splits the args into name=value pairs from the end and
 * percent-decodes the values within a byte limit. It also encodes values the way a browser does
 * and checks whole numbers, page names and Origin or Referer authorities. DecodeFormFields runs
 * SplitFormFields and then DecodeFormValue on each pair. ParseOriginOf cuts a URL down to its
 * authority and hands it to ParseAuthority. No state is kept between calls.
 */
#include "ap/web/form_fields.h"

#include <algorithm>

#include "ap/web/web_settings.h"
#include "common/bytes.h"
#include "common/text.h"

namespace ap::web {
namespace {

constexpr size_t kMaxNumberDigits = 9;  // below 2^31, so the value never overflows
constexpr size_t kMaxHostLength = 255;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The bytes allowed in a host without brackets. '@', ':' and spaces fall outside this set, so user
// information and extra colons are refused.
bool IsHostByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '.' || c == '-';
}

// The scheme arrives lower-cased. Any scheme other than http and https has no default port, which
// makes ParseAuthority refuse it.
std::optional<uint16_t> DefaultPort(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

}  // namespace

std::vector<RawField> SplitFormFields(std::string_view args) {
  std::vector<RawField> fields;
  // Walk back from the end: each step takes the text after the last '&' still unread.
  size_t end = args.size();
  for (;;) {
    // At end 0 nothing is left before the position, so npos is taken directly instead of calling
    // rfind with end - 1, which would wrap around. For "x=1&", the first step reads the empty text
    // after the '&' and skips it, and the next step reads "x=1".
    const size_t amp = end == 0 ? std::string_view::npos : args.rfind('&', end - 1);
    const size_t start = amp == std::string_view::npos ? 0 : amp + 1;
    const std::string_view pair = args.substr(start, end - start);
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos) {
      // The cap is checked only for a pair that would be kept. Because handling runs backwards,
      // the pairs dropped are the earliest ones in the args.
      if (fields.size() == kMaxFormFields) break;
      fields.push_back({pair.substr(0, eq), pair.substr(eq + 1)});
    }
    if (amp == std::string_view::npos) break;
    end = amp;
  }
  return fields;
}

bool DecodeFormValue(std::string_view raw, std::string* out, size_t maxBytes) {
  common::Wipe(out);
  // Decoding never yields more bytes than the raw text has, so this reservation holds the whole
  // result and push_back never reallocates.
  out->reserve(std::min(raw.size(), maxBytes));
  size_t i = 0;
  while (i < raw.size()) {
    char c = raw[i];
    size_t used = 1;
    if (c == '+') {
      c = ' ';
    } else if (c == '%' && raw.size() - i >= 3) {
      const int hi = common::HexDigitValue(raw[i + 1]);
      const int lo = common::HexDigitValue(raw[i + 2]);
      if (hi >= 0 && lo >= 0) {
        c = static_cast<char>(hi * 16 + lo);
        used = 3;
      }
    }
    // The NUL test comes before the room test, so "abcd%00" with room 4 still returns true.
    if (c == '\0') return true;  // the value ends at a NUL
    if (out->size() == maxBytes) return false;
    out->push_back(c);
    i += used;
  }
  return true;
}

std::string EncodeFormValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : value) {
    // A NUL ends the encoding, matching DecodeFormValue, which stops at the first NUL.
    if (c == '\0') break;
    const auto u = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      // The high and low nibbles index the hex digits: '&' (0x26) becomes "%26".
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 0x0F]);
    }
  }
  return out;
}

std::vector<FormField> DecodeFormFields(std::string_view args) {
  std::vector<FormField> fields;
  const std::vector<RawField> raw = SplitFormFields(args);
  fields.reserve(raw.size());
  // One buffer is reused for every value and is wiped once the last field has been built.
  std::string decoded;
  for (const RawField& r : raw) {
    FormField f;
    f.name = std::string(r.name);
    // cut records that DecodeFormValue ran out of room at kMaxFieldValue bytes.
    f.cut = !DecodeFormValue(r.value, &decoded);
    f.value = common::SecretString(decoded);
    fields.push_back(std::move(f));
  }
  common::Wipe(&decoded);
  return fields;
}

std::optional<int32_t> ParseWholeNumber(std::string_view text, bool allowNegative) {
  bool negative = false;
  if (allowNegative && !text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  // The length is counted after the '-' is removed, so "-999999999" passes. At most nine digits
  // keep value * 10 below 2^31 and make the negation exact.
  if (text.empty() || text.size() > kMaxNumberDigits) return std::nullopt;
  int32_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

bool IsPlainPageName(std::string_view name) {
  // The length and a leading '.' are checked first. Bytes 0x80 and above pass, while NUL counts
  // among the control bytes below 0x20.
  if (name.empty() || name.size() > kMaxPageName || name.front() == '.') return false;
  if (name.find("..") != std::string_view::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || u < 0x20 || u == 0x7F;
  });
}

std::optional<WebOrigin> ParseAuthority(std::string_view authority, std::string_view scheme) {
  WebOrigin origin;
  origin.scheme = common::LowerAscii(scheme);
  const std::optional<uint16_t> defaultPort = DefaultPort(origin.scheme);
  // The 255-byte limit applies to the whole authority, port included.
  if (!defaultPort || authority.empty() || authority.size() > kMaxHostLength) return std::nullopt;

  std::string_view host = authority;
  std::string_view port;
  if (authority.front() == '[') {
    // An IPv6 literal: hex digits, ':' and '.' inside the brackets, then an optional port.
    const size_t close = authority.find(']');
    // close < 2 refuses "[]", and npos covers a missing ']'. The host keeps its brackets, as in
    // "[::1]".
    if (close == std::string_view::npos || close < 2) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view inner = authority.substr(1, close - 1);
    const bool literal = std::all_of(inner.begin(), inner.end(), [](char c) {
      return common::HexDigitValue(c) >= 0 || c == ':' || c == '.';
    });
    if (!literal) return std::nullopt;
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      if (port.empty()) return std::nullopt;
    }
  } else {
    // Only the first ':' separates host from port, so "a:b:c" leaves "b:c" for ParsePort.
    const size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
      if (port.empty()) return std::nullopt;
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostByte)) return std::nullopt;
  }
  // Lower-casing the host makes "LocalHost" and "localhost" compare equal through WebOrigin's
  // operator==.
  origin.host = common::LowerAscii(host);
  if (port.empty()) {
    origin.port = *defaultPort;
  } else {
    const std::optional<uint16_t> p = ParsePort(port);
    if (!p) return std::nullopt;
    origin.port = *p;
  }
  return origin;
}

std::optional<WebOrigin> ParseOriginOf(std::string_view url) {
  const size_t sep = url.find("://");
  // sep == 0 refuses "://host". "null" has no "://", so it gives nullopt here.
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  const std::string_view scheme = url.substr(0, sep);
  const std::string_view rest = url.substr(sep + 3);
  const size_t end = rest.find_first_of("/?#");
  return ParseAuthority(rest.substr(0, end == std::string_view::npos ? rest.size() : end), scheme);
}

}  // namespace ap::web
