// Loading and saving the authentication profiles: the per-user registry key for the records and
// DATA0003.DAT in the data folder for their trusted-root lists.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "station/auth/auth_profile.h"

namespace station::auth {

// Under HKEY_CURRENT_USER; holds "nProfNum" and the subkeys "AuthenProf0" ...
inline constexpr char kAuthProfilesKey[] = "Software\\BREVANT WLAN\\Linkwell\\AuthenProfiles";

// Reads the stored profiles: the registry part (skipped whole when "nProfNum" is above 10;
// malformed subkeys left out), the default record when nothing was read, then the trusted-root
// lists of DATA0003.DAT. Never empty; never fails.
std::vector<AuthProfile> ReadAuthProfiles();

// Stores `profiles` (1 to 10 records): "nProfNum", the old subkeys removed, then one subkey per
// record with "SaveFlag" last, all in one registry write group; DATA0003.DAT is rewritten with
// them (skipped silently when the data folder or file cannot be had). A save cut short at any
// point leaves the old records and file or the new ones, never a mix: the next read finishes or
// undoes it. False when the key cannot be opened, the old count cannot be read, the list is
// empty or too long, an earlier save cut short cannot be finished, or a subkey or one of its
// values cannot be written (nothing is stored).
bool WriteAuthProfiles(std::span<const AuthProfile> profiles);

// Fills TheAuthProfileList() from the stores. Always true.
bool LoadAuthProfiles();
// Stores TheAuthProfileList(); true when the registry was written.
bool SaveAuthProfiles();
// A copy of the list's record named exactly `name` (case-sensitive), or nothing.
std::optional<AuthProfile> FindAuthProfile(std::string_view name);

}  // namespace station::auth
