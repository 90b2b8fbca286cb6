/*
 * Builds the operating-system version record, the default language identifier and the shell major
 * version from the [os] section of machine.ini under the machine root. Every call reloads the
 * file, so edits apply on the next call. A missing file or an unusable field falls back to the
 * OsVersionInfo defaults or the k-constants. Writes go key by key through
 * WritePrivateProfileString, which leaves other sections in place.
 */
#include "platform/osversion.h"

#include <optional>

#include "platform/ini.h"
#include "platform/machine.h"

namespace platform {
namespace {

constexpr const char* kSection = "os";
// szCSDVersion is 128 characters with its NUL.
constexpr size_t kMaxCsdVersion = 127;

std::filesystem::path MachineIni() {
  return MachineRoot() / "machine.ini";
}

// A negative or oversized number is not a version field; keep the default.
uint32_t Field(const IniFile& ini, const char* key, uint32_t def, uint32_t max = UINT32_MAX) {
  // The -1 default folds an absent or empty key into the negative case, so both keep def.
  int value = ini.GetInt(kSection, key, -1);
  // E.g. ProductType=300 against max 255 is rejected and keeps 1; the max also makes the narrowing
  // in ReadMachine lossless.
  if (value < 0 || static_cast<uint32_t>(value) > max) return def;
  return static_cast<uint32_t>(value);
}

OsVersionInfo ReadMachine() {
  OsVersionInfo info;
  std::optional<IniFile> ini = IniFile::Load(MachineIni());
  if (!ini) return info;
  info.major = Field(*ini, "Major", info.major);
  info.minor = Field(*ini, "Minor", info.minor);
  info.build = Field(*ini, "Build", info.build);
  info.platformId = Field(*ini, "PlatformId", info.platformId);
  info.productType = static_cast<uint8_t>(Field(*ini, "ProductType", info.productType, 255));
  if (std::optional<std::string> csd = ini->Get(kSection, "CSDVersion")) {
    // Longer text is cut to 127 characters, not rejected.
    info.csdVersion = csd->substr(0, kMaxCsdVersion);
  }
  // A missing key, like any nonzero value, allows the extended form.
  info.extendedAvailable = ini->GetInt(kSection, "Extended", 1) != 0;
  return info;
}

}  // namespace

bool GetVersionEx(OsVersionInfo* out, bool extended) {
  if (!out) return false;
  OsVersionInfo info = ReadMachine();
  // Returns before writing *out, so a refused caller's record stays as it was.
  if (extended && !info.extendedAvailable) return false;
  // The short form reports productType 0 whatever the file says.
  if (!extended) info.productType = 0;
  *out = info;
  return true;
}

uint32_t SystemDefaultLangId() {
  std::optional<IniFile> ini = IniFile::Load(MachineIni());
  // Capped at 0xFFFF; e.g. LangId=70000 gives 1033.
  return ini ? Field(*ini, "LangId", kDefaultLangId, 0xFFFF) : kDefaultLangId;
}

uint32_t ShellMajorVersion() {
  std::optional<IniFile> ini = IniFile::Load(MachineIni());
  return ini ? Field(*ini, "ShellMajor", kDefaultShellMajor) : kDefaultShellMajor;
}

bool SetSystemDefaultLangId(uint32_t langId) {
  return WritePrivateProfileString(kSection, "LangId", std::to_string(langId).c_str(),
                                   MachineIni());
}

bool SetOsVersion(const OsVersionInfo& info) {
  const std::filesystem::path file = MachineIni();
  const std::pair<const char*, std::string> fields[] = {
      {"Major", std::to_string(info.major)},
      {"Minor", std::to_string(info.minor)},
      {"Build", std::to_string(info.build)},
      {"PlatformId", std::to_string(info.platformId)},
      {"ProductType", std::to_string(info.productType)},
      {"CSDVersion", info.csdVersion},
      {"Extended", info.extendedAvailable ? "1" : "0"},
  };
  for (const auto& [key, value] : fields) {
    // Stops at the first failed key, leaving earlier keys already written; CSDVersion is written
    // in full and only cut when read.
    if (!WritePrivateProfileString(kSection, key, value.c_str(), file)) return false;
  }
  return true;
}

}  // namespace platform
