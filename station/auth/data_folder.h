// The per-user data folder of the authentication files (DATA0001.DAT, DATA0003.DAT).
#pragma once

#include <filesystem>
#include <optional>

namespace station::auth {

inline constexpr char kDataSubFolder[] = "TARSEL_WLAN";
// HKEY_LOCAL_MACHINE key whose "InstallDir" is the base on the older platform.
inline constexpr char kLinkwellInstallKey[] = "Software\\Brevant\\Linkwell";

// The base folder is the user's local application-data folder when the driver library reports
// the newer platform (ordinal 2 true); otherwise linkwell's "InstallDir", and failing that the
// current directory. Gives base + "TARSEL_WLAN", creating the folders when missing. Nothing when
// the base path is not 2 to 200 characters long or the folder cannot be created: callers then
// skip their file step.
std::optional<std::filesystem::path> DataFolder();

}  // namespace station::auth
