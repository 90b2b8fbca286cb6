/*
 * Keeps one process-wide machine root directory and derives every per-machine folder from it. The
 * root is chosen lazily from the environment on first use, or switched explicitly with
 * SetMachineRoot. One mutex guards all shared state. Each choice or switch recreates the folder
 * tree and records the root's device and inode. Each explicit switch also bumps a generation
 * counter, so callers can notice the change. Every folder helper goes through MachineRoot, so
 * calling any of them triggers the first-use choice.
 */
#include "platform/machine.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

namespace platform {
namespace {

// Guards g_root, g_generation and the recorded identity; CreateFolders runs only with it held.
std::mutex g_mutex;
// Empty means no root chosen yet, which MachineRoot checks.
std::filesystem::path g_root;
// Only SetMachineRoot bumps this; the lazy first choice leaves it at 0.
unsigned g_generation = 0;
// The root directory's identity when it was chosen (device, inode); 0/0 when unknown.
dev_t g_rootDev = 0;
ino_t g_rootIno = 0;

// A nonempty TARSEL_MACHINE is used as given. Next comes XDG_DATA_HOME with tarsel-wlan appended,
// then HOME, with /tmp when HOME is unset or empty; e.g. only HOME=/home/u gives
// /home/u/.local/share/tarsel-wlan.
std::filesystem::path DefaultRoot() {
  if (const char* m = std::getenv("TARSEL_MACHINE"); m && *m) return m;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
    return std::filesystem::path(x) / "tarsel-wlan";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / ".local/share/tarsel-wlan";
}

void CreateFolders(const std::filesystem::path& root) {
  std::error_code ec;
  for (const char* sub : {"system/drivers", "windows", "appdata", "certs/MY", "certs/ROOT",
                          "certs/CA", "temp", "programs", "run"}) {
    // Errors go into ec and are ignored, so an unwritable root is still chosen; nested entries
    // such as system/drivers create their parents too.
    std::filesystem::create_directories(root / sub, ec);
  }
  struct stat st {};
  // Taken after creation so the identity is that of the directory now present; on failure 0/0
  // marks it unknown for MachineRootPresent.
  if (::stat(root.c_str(), &st) == 0) {
    g_rootDev = st.st_dev;
    g_rootIno = st.st_ino;
  } else {
    g_rootDev = 0;
    g_rootIno = 0;
  }
}

}  // namespace

const std::filesystem::path& MachineRoot() {
  std::lock_guard lock(g_mutex);
  if (g_root.empty()) {
    std::error_code ec;
    auto root = DefaultRoot();
    // Made absolute now, so a later change of the working directory does not move the root; if
    // that fails the path is kept as given.
    auto abs = std::filesystem::absolute(root, ec);
    g_root = ec ? root : abs;
    CreateFolders(g_root);
  }
  return g_root;
}

void SetMachineRoot(const std::filesystem::path& root) {
  std::lock_guard lock(g_mutex);
  std::error_code ec;
  auto abs = std::filesystem::absolute(root, ec);
  g_root = ec ? root : abs;
  CreateFolders(g_root);
  ++g_generation;
}

// stat follows symbolic links, so a link to a directory is accepted.
bool UseExistingMachineRoot(const std::filesystem::path& root, std::string* error) {
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0) {
    if (error) *error = "machine root " + root.string() + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (error) *error = "machine root " + root.string() + " is not a folder";
    return false;
  }
  SetMachineRoot(root);
  return true;
}

bool MachineRootPresent() {
  // Taken before locking, because MachineRoot locks the same non-recursive mutex.
  const std::filesystem::path root = MachineRoot();
  std::lock_guard lock(g_mutex);
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // With inode 0 (unknown) any directory at the path counts; otherwise a directory removed and
  // made again has a new identity and fails.
  return g_rootIno == 0 || (st.st_dev == g_rootDev && st.st_ino == g_rootIno);
}

unsigned MachineGeneration() {
  // Forces the first-use choice before the counter is read.
  MachineRoot();
  std::lock_guard lock(g_mutex);
  return g_generation;
}

std::filesystem::path SystemDirectory() {
  return MachineRoot() / "system";
}
std::filesystem::path DriversDirectory() {
  return MachineRoot() / "system" / "drivers";
}
std::filesystem::path WindowsDirectory() {
  return MachineRoot() / "windows";
}
std::filesystem::path AppDataDirectory() {
  return MachineRoot() / "appdata";
}
std::filesystem::path TempDirectory() {
  return MachineRoot() / "temp";
}
std::filesystem::path ProgramsDirectory() {
  return MachineRoot() / "programs";
}
std::filesystem::path RunDirectory() {
  return MachineRoot() / "run";
}
std::filesystem::path CertStoreDirectory(std::string_view store) {
  return MachineRoot() / "certs" / std::string(store);
}

}  // namespace platform
