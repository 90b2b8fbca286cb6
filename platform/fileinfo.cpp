/*
 * Reads, parses, formats and writes the text version resources described in fileinfo.h.
 * GetFileVersionInfo parses a bounded head of the file when it starts with the marker, and
 * otherwise the sidecar named by VersionSidecar; both paths go through ParseBounded and
 * ParseVersionText. WriteVersionFile checks each string entry with ValidEntry before
 * FormatVersionText builds the text, so what is written parses back to the same VersionInfo.
 */
#include "platform/fileinfo.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "platform/files.h"

namespace platform {
namespace {

constexpr std::string_view kMagic = "TARSEL-VERSIONINFO";
constexpr std::string_view kHeader = "TARSEL-VERSIONINFO 1";
// Version texts are a few lines; anything bigger is not one of ours.
constexpr size_t kMaxVersionText = 64 * 1024;

// Strips spaces, tabs and carriage returns but not newlines; stripping the carriage return is what
// lets CRLF lines parse.
std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Up to `limit` + 1 bytes, so the caller can tell an oversized file; nullopt when unreadable.
std::optional<std::string> ReadPrefix(const std::filesystem::path& file, size_t limit) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data(limit + 1, '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  if (in.bad()) return std::nullopt;
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

// ReadPrefix may return kMaxVersionText + 1 bytes, and that one extra byte makes an oversized text
// fail here rather than parse cut short.
std::optional<VersionInfo> ParseBounded(const std::string& text) {
  if (text.size() > kMaxVersionText) return std::nullopt;
  return ParseVersionText(text);
}

// Refuses what would not read back as written: an '=' in a key would split the line early, blanks
// at the ends would be trimmed, a line break would start a new line, and the reserved keys would
// be parsed as versions. An '=' in the value is fine because the parser splits at the first one.
bool ValidEntry(std::string_view key, std::string_view value) {
  if (key.empty() || Trim(key) != key || Trim(value) != value) return false;
  if (key == "FileVersion" || key == "ProductVersion") return false;
  return key.find_first_of("=\r\n") == std::string_view::npos &&
         value.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

std::string FileVersion::ToString() const {
  char text[32];
  // The longest possible text, "65535.65535.65535.65535", is 23 characters, so 32 bytes always
  // fit.
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", major, minor, build, revision);
  return text;
}

std::optional<FileVersion> FileVersion::Parse(std::string_view text) {
  uint16_t parts[4];
  for (size_t i = 0; i < 4; ++i) {
    size_t dot = text.find('.');
    std::string_view field = i < 3 ? text.substr(0, dot) : text;
    // Each of the first three fields needs a dot after it, so "1.2.3" fails at its third field.
    // The length check turns away long digit runs such as "4294967297" before any conversion.
    if ((i < 3 && dot == std::string_view::npos) || field.empty() || field.size() > 5) {
      return std::nullopt;
    }
    unsigned value = 0;
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field must convert, so "1.2.3.4.5" fails on its last field "4.5". Signs fail
    // because unsigned from_chars takes none, while leading zeros pass ("01" gives 1).
    if (ec != std::errc() || end != field.data() + field.size() || value > 65535) {
      return std::nullopt;
    }
    parts[i] = static_cast<uint16_t>(value);
    if (i < 3) text.remove_prefix(dot + 1);
  }
  return FileVersion{parts[0], parts[1], parts[2], parts[3]};
}

std::optional<VersionInfo> ParseVersionText(std::string_view text) {
  VersionInfo info;
  bool first = true, haveFile = false, haveProduct = false;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = Trim(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (first) {
      if (line != kHeader) return std::nullopt;
      first = false;
      continue;
    }
    if (line.empty()) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view key = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    if (key.empty()) return std::nullopt;
    if (key == "FileVersion" || key == "ProductVersion") {
      std::optional<FileVersion> v = FileVersion::Parse(value);
      if (!v) return std::nullopt;
      // For a repeated version line only the first value is kept, yet every repetition must still
      // parse; string keys likewise keep their first value through emplace.
      bool& have = key == "FileVersion" ? haveFile : haveProduct;
      if (!have) (key == "FileVersion" ? info.fileVersion : info.productVersion) = *v;
      have = true;
    } else {
      info.strings.emplace(std::string(key), std::string(value));
    }
  }
  // An empty input leaves first set. A text that has only ProductVersion lacks FileVersion and is
  // refused.
  if (first || !haveFile) return std::nullopt;
  if (!haveProduct) info.productVersion = info.fileVersion;
  return info;
}

std::string FormatVersionText(const VersionInfo& info) {
  std::string text = std::string(kHeader) + "\n";
  text += "FileVersion=" + info.fileVersion.ToString() + "\n";
  text += "ProductVersion=" + info.productVersion.ToString() + "\n";
  // std::map iterates in key order, so the entries come out sorted, for example FileDescription
  // before Role.
  for (const auto& [key, value] : info.strings) text += key + "=" + value + "\n";
  return text;
}

std::filesystem::path VersionSidecar(const std::filesystem::path& file) {
  std::filesystem::path sidecar = file;
  sidecar += ".vinfo";
  return sidecar;
}

std::optional<VersionInfo> GetFileVersionInfo(const std::filesystem::path& file) {
  // A missing or non-regular file returns here, so a sidecar alone never gives a file a resource.
  std::optional<std::string> head = ReadPrefix(file, kMaxVersionText);
  if (!head) return std::nullopt;
  // A file that starts with the marker is its own resource, right or wrong; others may have a
  // sidecar.
  if (head->starts_with(kMagic)) return ParseBounded(*head);
  std::optional<std::string> sidecar = ReadPrefix(VersionSidecar(file), kMaxVersionText);
  if (!sidecar) return std::nullopt;
  return ParseBounded(*sidecar);
}

bool WriteVersionFile(const std::filesystem::path& file, const VersionInfo& info) {
  for (const auto& [key, value] : info.strings) {
    if (!ValidEntry(key, value)) return false;
  }
  // A refused entry returns before anything is written, so an existing file stays as it was.
  return WriteFileWhole(file, FormatVersionText(info));
}

}  // namespace platform
