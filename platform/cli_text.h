// Command-line programs echo what a person typed in their one-line messages: an argument there
// is made safe for a terminal and short enough for a line.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace platform {

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
inline bool IsUtf8Text(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t more = 0;
    unsigned lo = 0x80, hi = 0xBF;  // the allowed range of the first continuation byte
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      more = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (text.size() - i <= more) return false;
    for (size_t k = 1; k <= more; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return false;
    }
    i += more + 1;
  }
  return true;
}

// `arg` fit for one line of a message: control bytes, and every byte above 0x7F of an argument
// that is not UTF-8, as \xHH; past `limit` bytes cut, with the length told.
inline std::string PrintableArgument(std::string_view arg, size_t limit = 200) {
  const bool utf8 = IsUtf8Text(arg);
  std::string out;
  size_t i = 0;
  for (; i < arg.size() && out.size() < limit; ++i) {
    const auto b = static_cast<unsigned char>(arg[i]);
    if (b < 0x20 || b == 0x7F || (b >= 0x80 && !utf8)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += static_cast<char>(b);
    }
  }
  if (i < arg.size()) {
    // Not in the middle of a character.
    while (utf8 && !out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) {
      out.pop_back();
    }
    if (utf8 && !out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    out += "... (" + std::to_string(arg.size()) + " bytes)";
  }
  return out;
}

// A machine root named by $TARSEL_MACHINE must be an existing folder: a mistyped or removed one
// is not made anew (the default root, with no $TARSEL_MACHINE, is made on first use). False with
// *error naming the folder and the reason.
inline bool CheckEnvironmentMachineRoot(std::string* error) {
  const char* root = std::getenv("TARSEL_MACHINE");
  if (!root || !*root) return true;
  if (UseExistingMachineRoot(root, error)) return true;
  *error = PrintableArgument(*error, 4096) + " ($TARSEL_MACHINE)";
  return false;
}

}  // namespace platform
