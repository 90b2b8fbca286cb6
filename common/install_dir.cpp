#include "common/install_dir.h"

#include "platform/registry.h"

namespace common {

std::string WithTrailingSeparator(std::string folder) {
  if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
  return folder;
}

std::optional<std::string> InstallDir(std::string_view program) {
  auto dir = platform::RegGetString(platform::RegRoot::LocalMachine,
                                    "Software\\Brevant\\" + std::string(program), "InstallDir");
  if (!dir || dir->empty() || dir->size() > kMaxInstallDir) return std::nullopt;
  return WithTrailingSeparator(std::move(*dir));
}

}  // namespace common
