#include "platform/sharing.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <system_error>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/inf_file.h"
#include "platform/machine.h"

namespace platform {
namespace {

std::atomic<SharingBackend*> g_backend{nullptr};

// The store numbers its copies oem0.inf, oem1.inf, ...; a store this full is broken.
constexpr unsigned kMaxOemInfNumber = 100000;

// N of a store name "oemN.inf" (any case), or nullopt for other names.
std::optional<unsigned> OemInfNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "oem";
  constexpr std::string_view kSuffix = ".inf";
  if (name.size() <= kPrefix.size() + kSuffix.size()) return std::nullopt;
  if (!common::EqualNoCase(name.substr(0, kPrefix.size()), kPrefix) ||
      !common::EqualNoCase(name.substr(name.size() - kSuffix.size()), kSuffix)) {
    return std::nullopt;
  }
  std::string_view digits =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  // Digits only, no leading zero ("oem01.inf" is not a store name), below kMaxOemInfNumber.
  if (digits.size() > 5 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  unsigned n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

std::filesystem::path OemInfPath(const std::filesystem::path& store, unsigned n) {
  return store / ("oem" + std::to_string(n) + ".inf");
}

// A plain file name: no folder part, nothing that climbs out of the folder.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace

void SetSharingBackend(SharingBackend* backend) {
  g_backend.store(backend);
}

SharingBackend* GetSharingBackend() {
  return g_backend.load();
}

std::vector<NetConnection> EnumEveryConnection() {
  SharingBackend* backend = GetSharingBackend();
  return backend ? backend->Connections() : std::vector<NetConnection>{};
}

bool EnableConnectionSharing(const std::string& guid, SharingType type) {
  SharingBackend* backend = GetSharingBackend();
  return backend && backend->EnableSharing(guid, type);
}

bool DisableConnectionSharing(const std::string& guid) {
  SharingBackend* backend = GetSharingBackend();
  return backend && backend->DisableSharing(guid);
}

bool AcquireNetCfgWriteLock(const std::string& client, uint32_t timeoutMs, std::string* holder) {
  if (holder) holder->clear();
  SharingBackend* backend = GetSharingBackend();
  if (!backend) return false;
  const uint64_t start = NowMs();
  for (;;) {
    std::string current;
    if (backend->TryLockNetCfg(client, &current)) return true;
    const uint64_t waited = NowMs() - start;
    if (waited >= timeoutMs) {
      if (holder) *holder = std::move(current);
      return false;
    }
    // The last step is shortened so a refusal comes exactly at the time-out.
    Sleep(static_cast<uint32_t>(std::min<uint64_t>(kNetCfgLockPollMs, timeoutMs - waited)));
  }
}

void ReleaseNetCfgWriteLock(const std::string& client) {
  if (SharingBackend* backend = GetSharingBackend()) backend->UnlockNetCfg(client);
}

uint32_t InstallNetComponent(const std::string& client, const std::string& classGuid,
                             const std::string& componentId, const std::filesystem::path& oemInf) {
  SharingBackend* backend = GetSharingBackend();
  return backend ? backend->InstallComponent(client, classGuid, componentId, oemInf) : kHresultFail;
}

bool InvokeConnectionCommand(const std::string& folderName, const std::string& connectionName,
                             int command) {
  SharingBackend* backend = GetSharingBackend();
  return backend && backend->InvokeConnectionCommand(folderName, connectionName, command);
}

std::optional<std::filesystem::path> SetupCopyOEMInf(const std::filesystem::path& inf) {
  const std::optional<std::string> data = ReadFileBounded(inf, kMaxInfFileSize);
  if (!data) return std::nullopt;
  const std::filesystem::path store = WindowsDirectory() / "inf";
  std::error_code ec;
  std::filesystem::create_directories(store, ec);
  if (ec) return std::nullopt;

  // A copy already in the store is used again (the lowest number among equal ones). Names are
  // matched without case, as Windows does, so "OEM3.INF" takes number 3 too.
  std::map<unsigned, std::filesystem::path> stored;
  for (std::filesystem::directory_iterator it(store, ec), end; !ec && it != end; it.increment(ec)) {
    if (auto n = OemInfNumber(it->path().filename().string())) stored.emplace(*n, it->path());
  }
  if (ec) return std::nullopt;
  for (const auto& [n, copy] : stored) {
    if (ReadFileBounded(copy, kMaxInfFileSize) == data) return copy;
  }

  // The first free number. The name is taken with O_EXCL before the content is written whole,
  // so two installers at once never write the same oemN.inf.
  for (unsigned n = 0; n < kMaxOemInfNumber; ++n) {
    if (stored.contains(n)) continue;
    const std::filesystem::path copy = OemInfPath(store, n);
    int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    ::close(fd);
    if (WriteFileWhole(copy, *data)) return copy;
    std::filesystem::remove(copy, ec);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> LoadModuleResource(std::string_view module,
                                                       std::string_view name) {
  if (!IsPlainName(module) || !IsPlainName(name)) return std::nullopt;
  const std::filesystem::path file =
      SystemDirectory() / (std::string(module) + ".rsrc") / std::string(name);
  std::optional<std::string> data = ReadFileBounded(file, kMaxResourceSize);
  if (!data) return std::nullopt;
  return std::vector<uint8_t>(data->begin(), data->end());
}

}  // namespace platform
