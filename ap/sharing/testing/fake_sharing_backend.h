// A scripted sharing manager for the tests of ap/sharing: connections with their sharing state,
// the network configuration's write lock, component installs and the connections folder's
// commands. Every call is logged as one line, so tests can check what ran and in which order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sharing.h"

namespace ap::testing {

class FakeSharingBackend : public platform::SharingBackend {
 public:
  // Installs itself as the sharing backend; the destructor removes it.
  FakeSharingBackend();
  ~FakeSharingBackend() override;
  FakeSharingBackend(const FakeSharingBackend&) = delete;
  FakeSharingBackend& operator=(const FakeSharingBackend&) = delete;

  // ---- script ----
  void AddConnection(const platform::NetConnection& c);
  void SetConnections(std::vector<platform::NetConnection> connections);
  std::vector<platform::NetConnection> ConnectionsNow() const;
  // Another client holds the write lock ("" frees it).
  void SetLockHolder(const std::string& holder);
  std::string LockHolder() const;
  // The HRESULT InstallComponent answers for a class (kHresultOk by default).
  void SetInstallResult(const std::string& classGuid, uint32_t hresult);
  // The folder's display name the shell knows ("Network Connections" by default).
  void SetFolderName(const std::string& name);
  // The next EnableSharing / DisableSharing calls fail.
  void FailSharingChanges(bool fail);

  std::vector<std::string> Log() const;
  void ClearLog();
  // The bridge members, by connection name, in the order they were added.
  std::vector<std::string> BridgeMembers() const;
  // For each install: the stored INF's content at the time of the call.
  std::vector<std::string> InstalledInfTexts() const;

  // ---- platform::SharingBackend ----
  std::vector<platform::NetConnection> Connections() override;
  bool EnableSharing(const std::string& guid, platform::SharingType type) override;
  bool DisableSharing(const std::string& guid) override;
  bool TryLockNetCfg(const std::string& client, std::string* holder) override;
  void UnlockNetCfg(const std::string& client) override;
  uint32_t InstallComponent(const std::string& client, const std::string& classGuid,
                            const std::string& componentId,
                            const std::filesystem::path& oemInf) override;
  bool InvokeConnectionCommand(const std::string& folderName, const std::string& connectionName,
                               int command) override;

 private:
  mutable std::mutex mutex_;
  std::vector<platform::NetConnection> connections_;
  std::string lockHolder_;
  std::map<std::string, uint32_t> installResults_;
  std::string folderName_ = "Network Connections";
  bool failSharing_ = false;
  std::vector<std::string> log_;
  std::vector<std::string> members_;
  std::vector<std::string> infTexts_;
};

}  // namespace ap::testing
