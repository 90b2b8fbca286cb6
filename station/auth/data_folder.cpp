/*
 * Finds the folder for the authentication data files. BaseFolder uses the application-data
 * directory when D64A55().PlatformTest() is true; otherwise it uses a non-empty registry
 * InstallDir, then the current directory, and gives an empty path if that lookup fails. DataFolder
 * rejects bases outside 2..200 native characters and creates the data subfolder.
 */
#include "station/auth/data_folder.h"

#include <string>
#include <system_error>

#include "adapter/driver_library.h"
#include "platform/machine.h"
#include "platform/registry.h"

namespace station::auth {
namespace {

std::filesystem::path BaseFolder() {
  if (adapter::D64A55().PlatformTest()) return platform::AppDataDirectory();
  std::optional<std::string> install =
      platform::RegGetString(platform::RegRoot::LocalMachine, kLinkwellInstallKey, "InstallDir");
  if (install && !install->empty()) return *install;
  std::error_code ec;
  std::filesystem::path current = std::filesystem::current_path(ec);
  // An empty path has length 0, so DataFolder turns this failure into nullopt.
  return ec ? std::filesystem::path() : current;
}

}  // namespace

std::optional<std::filesystem::path> DataFolder() {
  const std::filesystem::path base = BaseFolder();
  const size_t length = base.native().size();
  if (length < 2 || length > 200) return std::nullopt;
  std::filesystem::path folder = base / kDataSubFolder;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // An existing folder is not an error, so is_directory decides; a plain file in the way fails
  // here.
  if (ec || !std::filesystem::is_directory(folder, ec)) return std::nullopt;
  return folder;
}

}  // namespace station::auth
