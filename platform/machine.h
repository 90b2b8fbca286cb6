// The machine root: one directory standing in for everything Windows spreads over a machine.
//
//   <root>/registry.db        the registry store (registry.h)
//   <root>/machine.ini        machine settings: [os] version record (osversion.h), [web] address
//                             and port of the administration server
//   <root>/system/            the system directory; system/drivers/ holds the driver files
//   <root>/windows/           the Windows directory
//   <root>/appdata/           the current user's (local) application-data folder
//   <root>/certs/MY|ROOT|CA/  the current user's certificate stores
//   <root>/temp/              the temporary folder
//   <root>/programs/          install folders of the programs (linkwell/, hubwell/, bin/)
//   <root>/run/               the simulator's socket, lock and log
//
// The root is chosen on first use: $TARSEL_MACHINE, else $XDG_DATA_HOME/tarsel-wlan, else
// $HOME/.local/share/tarsel-wlan. It and its folders are created when missing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The current machine root (created with its folders on first use).
const std::filesystem::path& MachineRoot();

// Switches the process to another machine root (tests, tools given --machine). Creates it with
// its folders, and makes the registry and other per-machine state follow.
void SetMachineRoot(const std::filesystem::path& root);

// For tools given a root explicitly (--machine): switches to `root` only when it is an existing
// directory, so a mistyped path never grows a whole new machine. False, with *error naming the
// path and the reason, otherwise (nothing changes then).
bool UseExistingMachineRoot(const std::filesystem::path& root, std::string* error);

// True while the current machine root is still the directory this process started on: false
// once it was removed (or removed and made again), so long-running programs can end with it.
bool MachineRootPresent();

// Increments whenever SetMachineRoot switches; per-machine caches compare against it.
unsigned MachineGeneration();

std::filesystem::path SystemDirectory();
std::filesystem::path DriversDirectory();
std::filesystem::path WindowsDirectory();
std::filesystem::path AppDataDirectory();
std::filesystem::path TempDirectory();
std::filesystem::path ProgramsDirectory();
std::filesystem::path RunDirectory();
// store is "MY", "ROOT" or "CA".
std::filesystem::path CertStoreDirectory(std::string_view store);

}  // namespace platform
