// Small text helpers shared by the platform layer and above.
#pragma once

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

}  // namespace common
