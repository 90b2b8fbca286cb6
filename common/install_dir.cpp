#include "common/install_dir.h"

#include "platform/registry.h"

namespace common {
namespace {

// `folder` with a separator at its end ('/' unless it already ends in '/' or '\').
std::string WithTrailingSeparator(std::string folder) {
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
  if (!dir || dir->empty() || dir->size() > kMaxInstallDir) return std::nullopt;
  return WithTrailingSeparator(std::move(*dir));
}

}  // namespace common
