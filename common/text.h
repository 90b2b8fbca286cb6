// Small text helpers shared by the platform layer and above.
#pragma once

#include <string_view>

namespace common {

// ASCII letters compared without case, every other byte exactly (names of keys, values,
// sections, devices and programs, which Windows compares this way).
constexpr bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace common
