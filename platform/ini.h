// INI files with GetPrivateProfileString semantics.
//
// Sections and keys are case-insensitive; surrounding blanks of keys and values are dropped, and
// one pair of matching quotes ('...' or "...") around a value is removed. Lines starting with ';'
// are comments. The first occurrence of a section or key wins. Text is bytes; no conversion.
// Lines with no '=' inside a section carry no key and are skipped.
//
// As on Windows, a bare file name (no folder) names a file in the Windows directory of the
// machine root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class IniFile {
 public:
  // nullopt when the file cannot be read.
  static std::optional<IniFile> Load(const std::filesystem::path& file);
  static IniFile Parse(std::string_view text);

  // nullopt when the section or key is missing; an empty value is "".
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // The value's leading decimal number (sign allowed, clamped to int); `def` when the key is
  // missing or empty, 0 when the value does not start with a number.
  int GetInt(std::string_view section, std::string_view key, int def) const;
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  std::vector<Section> sections_;
};

// GetPrivateProfileString:
// - section null: every section name, each NUL-terminated, then one more NUL.
// - key null: every key of the section, the same way.
// - otherwise the value, or `def` (null means "", trailing blanks removed) when the key or the
//   file is missing.
// The result is cut to fit `size` bytes with its NUL(s). Returns the number of bytes copied, not
// counting the final NUL; when cut, size - 1 for a value and size - 2 for a list.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf,
                                 uint32_t size, const std::filesystem::path& file);
// GetPrivateProfileInt: the leading decimal number of the value, `def` when missing.
int GetPrivateProfileInt(const char* section, const char* key, int def,
                         const std::filesystem::path& file);
// WritePrivateProfileString: sets (or with value null deletes) a key; key null deletes the section.
// The file is written whole through a temporary file and a rename.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::filesystem::path& file);

}  // namespace platform
