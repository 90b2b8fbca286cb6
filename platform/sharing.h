// The operating system's networking services hubwell uses: Internet Connection Sharing (the
// HNetCfg sharing manager), the network configuration objects (the write lock and installing a
// component), the network-connections folder (a connection's context-menu commands), the INF
// store and module resources.
//
// The stateful part is answered by a SharingBackend the program installs at start (the
// simulator's client, or an in-process simulator in tests), so every process of a machine sees
// one state; with no backend there are no connections and every change fails. Nothing here
// throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// NETCON_PROPERTIES dwCharacter: a connection that only accepts incoming calls.
inline constexpr uint32_t kNccfIncomingOnly = 0x20;
// GUID_DEVCLASS_NETTRANS (protocols); network adapters are kNetClassGuid (devices.h).
inline constexpr const char* kNetTransClassGuid = "{4D36E975-E325-11CE-BFC1-08002BE10318}";
// HRESULTs of the network configuration objects.
inline constexpr uint32_t kHresultOk = 0;
inline constexpr uint32_t kHresultFail = 0x80004005;        // E_FAIL
inline constexpr uint32_t kNetcfgNoWriteLock = 0x8004A024;  // NETCFG_E_NO_WRITE_LOCK
inline constexpr uint32_t kNetcfgReboot = 0x0004A020;       // NETCFG_S_REBOOT
// Context-menu commands of a connection in the network-connections folder.
inline constexpr int kBridgeAddCommand = 19;
inline constexpr int kBridgeRemoveCommand = 20;
// Lock waits try again at this step (platform clock).
inline constexpr uint32_t kNetCfgLockPollMs = 100;

enum class SharingType { Public = 0, Private = 1 };  // ICSSHARINGTYPE_PUBLIC, _PRIVATE

// One connection as the sharing manager reports it (NETCON_PROPERTIES and its sharing
// configuration).
struct NetConnection {
  std::string guid;              // the adapter's NetCfgInstanceId, "{...}"
  std::string deviceName;        // the adapter's description ("... #2" for a second one)
  std::string name;              // the folder's display name ("Local Area Connection")
  uint32_t characteristics = 0;  // NCCF_* bits
  bool sharingEnabled = false;
  SharingType sharingType = SharingType::Public;  // meaningful while sharingEnabled
};

class SharingBackend {
 public:
  virtual ~SharingBackend() = default;
  // Every connection (EnumEveryConnection), in a stable order.
  virtual std::vector<NetConnection> Connections() = 0;
  // EnableSharing(type) / DisableSharing on the connection with `guid`. False when there is no
  // such connection or the change is refused.
  virtual bool EnableSharing(const std::string& guid, SharingType type) = 0;
  virtual bool DisableSharing(const std::string& guid) = 0;
  // INetCfgLock::AcquireWriteLock without waiting: true when the lock was free (or is already
  // `client`'s) and is now `client`'s; otherwise false and *holder names the holder.
  virtual bool TryLockNetCfg(const std::string& client, std::string* holder) = 0;
  // ReleaseWriteLock: frees the lock when `client` holds it.
  virtual void UnlockNetCfg(const std::string& client) = 0;
  // INetCfgClassSetup::Install of `componentId` of class `classGuid` described by the INF copied
  // to `oemInf`, applied at once. An HRESULT: kHresultOk or kNetcfgReboot on success,
  // kNetcfgNoWriteLock when `client` does not hold the write lock, kHresultFail otherwise (unknown
  // component, INF missing).
  virtual uint32_t InstallComponent(const std::string& client, const std::string& classGuid,
                                    const std::string& componentId,
                                    const std::filesystem::path& oemInf) = 0;
  // The context-menu command `command` of the connection named `connectionName` in the folder
  // named `folderName` (the network-connections folder of the Control Panel). False when the
  // folder or connection is not found, the command is unknown, another client holds the network
  // configuration write lock, or the change is refused (a member added twice, ...).
  virtual bool InvokeConnectionCommand(const std::string& folderName,
                                       const std::string& connectionName, int command) = 0;
};

// Installs the backend (not owned; nullptr removes it).
void SetSharingBackend(SharingBackend* backend);
SharingBackend* GetSharingBackend();

// The backend's calls; with no backend: no connections, false, kHresultFail.
std::vector<NetConnection> EnumEveryConnection();
bool EnableConnectionSharing(const std::string& guid, SharingType type);
bool DisableConnectionSharing(const std::string& guid);
// Takes the write lock for `client`, trying every kNetCfgLockPollMs up to `timeoutMs` (platform
// clock). False when it stays held; *holder (optional) then names the holder.
bool AcquireNetCfgWriteLock(const std::string& client, uint32_t timeoutMs,
                            std::string* holder = nullptr);
void ReleaseNetCfgWriteLock(const std::string& client);
uint32_t InstallNetComponent(const std::string& client, const std::string& classGuid,
                             const std::string& componentId, const std::filesystem::path& oemInf);
bool InvokeConnectionCommand(const std::string& folderName, const std::string& connectionName,
                             int command);

// SetupCopyOEMInf: copies `inf` into the INF store (<Windows directory>/inf/oemN.inf, N the first
// free number; a stored copy with the same bytes is reused). The stored path, or nullopt when the
// INF cannot be read or stored.
std::optional<std::filesystem::path> SetupCopyOEMInf(const std::filesystem::path& inf);

// FindResource / LoadResource: the bytes of resource `name` of `module` ("hnetcfg.dll", "126"),
// kept as the file <system directory>/<module>.rsrc/<name>. nullopt when missing or over
// kMaxResourceSize bytes.
inline constexpr size_t kMaxResourceSize = 64 * 1024;
std::optional<std::vector<uint8_t>> LoadModuleResource(std::string_view module,
                                                       std::string_view name);

}  // namespace platform
