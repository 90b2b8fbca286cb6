// INF files, the part of their syntax SetupAPI readers need (SetupOpenInfFile, SetupFindFirstLine,
// SetupGetStringField): the bridge install reads a component id from one, and the simulator reads
// what an INF declares before it installs a component.
//
// Sections are "[name]" lines, names compared without case; a section given twice continues.
// ';' outside double quotes starts a comment; a line ending in '\' continues on the next one;
// empty lines do not count. A line is "key = field, field, ..." or, without an '=' outside
// quotes, just "field, field, ...". Fields are trimmed; a "..." pair groups text (commas and ';'
// inside stay) and "" inside it is one quote. A field that is a whole "%name%" takes the value of
// name in [Strings] when it is there. A UTF-16 file (little-endian mark) is read narrowed to bytes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// INF files are small; a larger file is not read.
inline constexpr size_t kMaxInfFileSize = 1024 * 1024;

// One line of a section: its key ("" without an '='), and its fields.
struct InfLine {
  std::string key;
  std::vector<std::string> fields;

  bool operator==(const InfLine&) const = default;
};

class InfFile {
 public:
  // nullopt when the file is not a regular file that can be read, or is larger than
  // kMaxInfFileSize (platform::ReadFileBounded).
  static std::optional<InfFile> Load(const std::filesystem::path& file);
  static InfFile Parse(std::string_view text);

  // Every line of `section` in order, fields with strings substituted (keys as written); empty
  // when the section is missing.
  std::vector<InfLine> Lines(std::string_view section) const;
  // The fields of the first line of `section` (a line's key is not a field), with strings
  // substituted; nullopt when the section is missing or has no line.
  std::optional<std::vector<std::string>> FirstLineFields(std::string_view section) const;
  // The first field of the first line of `section` whose key is `key` (compared without case),
  // with strings substituted ("ClassGUID" of [Version]); nullopt when no line has that key or it
  // has no field.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;

 private:
  struct Section {
    std::string name;
    std::vector<InfLine> lines;
  };
  Section* Find(std::string_view name);
  const Section* Find(std::string_view name) const;
  std::string Substitute(const std::string& field) const;
  std::vector<std::string> Substituted(const std::vector<std::string>& fields) const;

  std::vector<Section> sections_;
};

// The component id an INF declares: the first field of the first line of [Manufacturer] names
// the models section, and the second field of that section's first line is the id. Empty when
// the INF names none.
std::string InfComponentId(const InfFile& inf);
// The same from a file; empty when it cannot be read.
std::string ReadInfComponentId(const std::filesystem::path& file);

}  // namespace platform
