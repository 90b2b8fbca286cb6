// What the tests of hubwell's prompts share: the text a prompt wrote to its stream, and a
// language lookup that answers every key with its built-in English text.
#pragma once

#include <cstdio>
#include <string>

namespace hubwell::testing {

// What `out` holds, from its start.
inline std::string Contents(std::FILE* out) {
  std::rewind(out);
  std::string text;
  for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) text += static_cast<char>(c);
  return text;
}

inline std::string BuiltInText(const std::string&, const std::string& def) {
  return def;
}

}  // namespace hubwell::testing
