// Version resources of files (GetFileVersionInfo / VerQueryValue stand-in).
//
// A file carries its version information in our own text form:
//
//   TARSEL-VERSIONINFO 1
//   FileVersion=3.1.0.12
//   ProductVersion=3.1.0.12
//   FileDescription=...        (any further Key=Value lines are string entries)
//
// The simulated driver files in <machine root>/system/drivers are such files whole (the
// simulator adds its own keys, e.g. "Role=station"). Files that cannot hold text (the installed
// programs) carry the same text in a sidecar file named <file>.vinfo. A file with neither has
// no version resource.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct FileVersion {
  uint16_t major = 0, minor = 0, build = 0, revision = 0;
  std::string ToString() const;                                    // "%d.%d.%d.%d"
  static std::optional<FileVersion> Parse(std::string_view text);  // "a.b.c.d", each 0..65535
  bool operator==(const FileVersion&) const = default;
};

struct VersionInfo {
  FileVersion fileVersion;
  FileVersion productVersion;
  std::map<std::string, std::string> strings;  // every other Key=Value
};

// nullopt when the file is missing or it (or its sidecar) has no well-formed version resource.
// A missing ProductVersion equals FileVersion; texts over 64 KiB are refused.
std::optional<VersionInfo> GetFileVersionInfo(const std::filesystem::path& file);
// Parses the text form above; nullopt when malformed.
std::optional<VersionInfo> ParseVersionText(std::string_view text);
std::string FormatVersionText(const VersionInfo& info);
// <file>.vinfo
std::filesystem::path VersionSidecar(const std::filesystem::path& file);
// Writes `file` whole in the form above (temporary file, then rename).
bool WriteVersionFile(const std::filesystem::path& file, const VersionInfo& info);

}  // namespace platform
