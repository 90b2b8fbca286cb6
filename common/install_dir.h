// Where the programs are installed: the "InstallDir" value of "Software\Brevant\<Program>" under
// HKEY_LOCAL_MACHINE, which each program reads to start the other (and linkwell to start its
// authentication service). Callers append program names directly, so the folder always comes
// back ending in a separator, whether or not the stored text has one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// The longest stored folder accepted, in bytes (the readers' buffer is 260 bytes with its NUL).
inline constexpr size_t kMaxInstallDir = 259;

// "Linkwell" or "Hubwell": the install folder with a trailing separator; nullopt when the value
// is missing, empty, not text or longer than kMaxInstallDir.
std::optional<std::string> InstallDir(std::string_view program);

// The HKEY_LOCAL_MACHINE key that holds a program's "InstallDir": "Software\Brevant\<Program>".
std::string InstallKey(std::string_view program);

// The data folder a packaged install ships beside the folder of its programs (cmake --install:
// the programs in bin/, the language file and the web pages in share/tarsel-wlan/).
std::filesystem::path PackagedDataFolder(const std::filesystem::path& programFolder);
// A packaged program starting on a machine root no installer has set up records what
// scripts/install would: the "InstallDir" of each program found in its own folder (linkwell,
// hubwell), and the shipped language file in the system directory. Nothing is changed where a
// value or file is already there.
void RecordPackagedInstall();

}  // namespace common
