// The operating-system version record (GetVersionExA stand-in).
//
// The simulated machine reports Windows XP (5.1.2600, NT family, workstation) unless
// <machine root>/machine.ini says otherwise:
//
//   [os]
//   Major=5
//   Minor=1
//   Build=2600
//   PlatformId=2        ; 1 = the older family (95/98/Me), 2 = NT
//   ProductType=1       ; 1 workstation, 2 domain controller, 3 server
//   CSDVersion=Service Pack 2
//   Extended=1          ; 0: the 156-byte extended record is refused (oldest systems)
//   LangId=1033         ; the system default language identifier (1033 English (US))
//   ShellMajor=6        ; the shell's major version (DllGetVersion of shell32.dll); 0: none
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct OsVersionInfo {
  uint32_t major = 5;
  uint32_t minor = 1;
  uint32_t build = 2600;
  uint32_t platformId = 2;
  uint8_t productType = 1;  // only filled by the extended form
  std::string csdVersion = "Service Pack 2";
  bool extendedAvailable = true;
};

// GetVersionExA. `extended` asks for the 156-byte form; false when the machine refuses it. The
// 148-byte form always succeeds and leaves productType 0.
bool GetVersionEx(OsVersionInfo* out, bool extended);
// Writes the [os] section of machine.ini (tests and the simulator's set-up).
bool SetOsVersion(const OsVersionInfo& info);

// GetSystemDefaultLangID.
inline constexpr uint32_t kDefaultLangId = 1033;
uint32_t SystemDefaultLangId();
bool SetSystemDefaultLangId(uint32_t langId);

// DllGetVersion of "shell32.dll": its major version, 0 when the shell gives none. Below 5 the
// notification area takes no balloons.
inline constexpr uint32_t kDefaultShellMajor = 6;
uint32_t ShellMajorVersion();

}  // namespace platform
