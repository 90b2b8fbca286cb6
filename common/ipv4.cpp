/*
 * Converts between dotted-quad text and a 32-bit value, and checks subnet masks. ParseDottedQuad
 * shifts each octet in from the right, which leaves the first octet in the highest byte.
 * FormatDottedQuad undoes that by shifting back out.
 */
#include "common/ipv4.h"

namespace common {

std::optional<uint32_t> ParseDottedQuad(std::string_view text) {
  uint32_t value = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    size_t digits = 0;
    uint32_t octet = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
      // A fourth digit is refused before it is added, so the octet stays at most 999 and cannot
      // overflow.
      if (digits == 3) return std::nullopt;
      octet = octet * 10 + static_cast<uint32_t>(text[digits] - '0');
      ++digits;
    }
    // The prefix is not yet removed here, so text.front() is the octet's first digit. "0" passes,
    // but "00" and "07" fail.
    if (digits == 0 || octet > 255 || (digits > 1 && text.front() == '0')) return std::nullopt;
    text.remove_prefix(digits);
    value = value << 8 | octet;
  }
  if (!text.empty()) return std::nullopt;
  return value;
}

std::string FormatDottedQuad(uint32_t value) {
  return std::to_string(value >> 24) + "." + std::to_string(value >> 16 & 0xFF) + "." +
         std::to_string(value >> 8 & 0xFF) + "." + std::to_string(value & 0xFF);
}

bool IsContiguousMask(uint32_t mask) {
  // Ones then zeros: the inverted mask plus one is a power of two (or zero for all ones).
  const uint32_t hostBits = ~mask;
  // For 0xFFFFFF00, hostBits is 0xFF and 0xFF & 0x100 is 0, so the result is true. For 0xFFFFFF01,
  // 0xFE & 0xFF is 0xFE, so it is false. Zero is excluded because its hostBits + 1 wraps to 0.
  return mask != 0 && (hostBits & (hostBits + 1)) == 0;
}

}  // namespace common
