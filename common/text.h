// Small text helpers shared by the platform layer and above.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace common {

// ASCII letters lowered, every other byte kept (HTTP header names, file extensions).
constexpr char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

// ASCII letters compared without case, every other byte exactly (names of keys, values,
// sections, devices and programs, which Windows compares this way).
constexpr bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// A language-file text with values put in ("%s joined", "%d stations left"): each "%s" or "%d"
// is replaced by the next of `args`, in one pass (an argument that holds "%s" stays as it is).
// A placeholder with no argument left, and every other '%', stay. The file is edited by people,
// so its texts are never used as printf formats.
inline std::string FillText(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    const bool placeholder =
        format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd');
    if (placeholder && next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace common
