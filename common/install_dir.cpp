/*
 * Reads and records the install folders of two programs, stored as "InstallDir" values under
 * HKEY_LOCAL_MACHINE. Both directions build their key with InstallKey, so reader and writer agree
 * on the path. InstallDir checks the stored text's length and returns it ending in a separator.
 * RecordPackagedInstall fills in a missing value when that program's file sits beside the running
 * program. It also copies the shipped language file into the system directory when no copy is
 * there yet.
 */
#include "common/install_dir.h"

#include "platform/machine.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace common {
namespace {

// `folder` with a separator at its end ('/' unless it already ends in '/' or '\').
std::string WithTrailingSeparator(std::string folder) {
  // "/opt/x" becomes "/opt/x/", while "C:\Dir\" and "/" stay as they are. An empty folder would
  // become "/".
  if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
  return folder;
}

}  // namespace

std::string InstallKey(std::string_view program) {
  return "Software\\Brevant\\" + std::string(program);
}

std::optional<std::string> InstallDir(std::string_view program) {
  auto dir =
      platform::RegGetString(platform::RegRoot::LocalMachine, InstallKey(program), "InstallDir");
  // The length is checked before the separator is added. A stored value of 259 bytes therefore
  // comes back as 260.
  if (!dir || dir->empty() || dir->size() > kMaxInstallDir) return std::nullopt;
  return WithTrailingSeparator(std::move(*dir));
}

std::filesystem::path PackagedDataFolder(const std::filesystem::path& programFolder) {
  return (programFolder / ".." / "share" / "tarsel-wlan").lexically_normal();
}

void RecordPackagedInstall() {
  // One error_code serves every filesystem call. Failures count as "no file" and a failed copy is
  // ignored, so no call throws.
  std::error_code ec;
  const std::filesystem::path folder = platform::OwnProgramDirectory();
  if (folder.empty()) return;
  for (const auto& [program, file] : {std::pair{"Linkwell", "linkwell"}, {"Hubwell", "hubwell"}}) {
    const std::string key = InstallKey(program);
    // Written only when no value is stored and the program's own file is a regular file in this
    // folder. Any value that is already stored stays.
    if (!platform::RegGetString(platform::RegRoot::LocalMachine, key, "InstallDir") &&
        std::filesystem::is_regular_file(folder / file, ec)) {
      platform::RegPutString(platform::RegRoot::LocalMachine, key, "InstallDir",
                             folder.string() + "/");
    }
  }
  const std::filesystem::path languages = platform::SystemDirectory() / "Wlan.ini";
  const std::filesystem::path shipped = PackagedDataFolder(folder) / "Wlan.ini";
  // Copies only when the system directory lacks Wlan.ini and the shipped copy is a regular file.
  if (!std::filesystem::exists(languages, ec) && std::filesystem::is_regular_file(shipped, ec)) {
    std::filesystem::copy_file(shipped, languages, ec);
  }
}

}  // namespace common
