/*
 * Serves the platform sharing interface from in-memory state that tests script. Every field sits
 * behind one mutex, and each backend call appends a log line before it checks anything, so refused
 * calls show in Log() too. The write lock is a single holder name: TryLockNetCfg sets it, and
 * UnlockNetCfg clears it only for that holder. InstallComponent needs that lock, and
 * InvokeConnectionCommand needs it free. Bridge commands add or remove names in members_ once the
 * folder name and the connection name have been checked.
 */
#include "ap/sharing/testing/fake_sharing_backend.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace ap::testing {

using platform::NetConnection;
using platform::SharingType;

// Registration lasts only as long as the object, so the fake must outlive every platform call
// routed to it.
FakeSharingBackend::FakeSharingBackend() {
  platform::SetSharingBackend(this);
}

FakeSharingBackend::~FakeSharingBackend() {
  platform::SetSharingBackend(nullptr);
}

void FakeSharingBackend::AddConnection(const NetConnection& c) {
  std::lock_guard lock(mutex_);
  connections_.push_back(c);
}

void FakeSharingBackend::SetConnections(std::vector<NetConnection> connections) {
  std::lock_guard lock(mutex_);
  connections_ = std::move(connections);
}

std::vector<NetConnection> FakeSharingBackend::ConnectionsNow() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

void FakeSharingBackend::SetLockHolder(const std::string& holder) {
  std::lock_guard lock(mutex_);
  lockHolder_ = holder;
}

std::string FakeSharingBackend::LockHolder() const {
  std::lock_guard lock(mutex_);
  return lockHolder_;
}

void FakeSharingBackend::SetInstallResult(const std::string& classGuid, uint32_t hresult) {
  std::lock_guard lock(mutex_);
  installResults_[classGuid] = hresult;
}

void FakeSharingBackend::SetFolderName(const std::string& name) {
  std::lock_guard lock(mutex_);
  folderName_ = name;
}

void FakeSharingBackend::FailSharingChanges(bool fail) {
  std::lock_guard lock(mutex_);
  failSharing_ = fail;
}

std::vector<std::string> FakeSharingBackend::Log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void FakeSharingBackend::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

std::vector<std::string> FakeSharingBackend::BridgeMembers() const {
  std::lock_guard lock(mutex_);
  return members_;
}

std::vector<std::string> FakeSharingBackend::InstalledInfTexts() const {
  std::lock_guard lock(mutex_);
  return infTexts_;
}

std::vector<NetConnection> FakeSharingBackend::Connections() {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool FakeSharingBackend::EnableSharing(const std::string& guid, SharingType type) {
  std::lock_guard lock(mutex_);
  // The log line is written even when failSharing_ makes the call fail.
  log_.push_back("enable " + guid + (type == SharingType::Public ? " public" : " private"));
  if (failSharing_) return false;
  // Only the first connection with that guid is changed, and an unknown guid returns false.
  for (NetConnection& c : connections_) {
    if (c.guid != guid) continue;
    c.sharingEnabled = true;
    c.sharingType = type;
    return true;
  }
  return false;
}

bool FakeSharingBackend::DisableSharing(const std::string& guid) {
  std::lock_guard lock(mutex_);
  log_.push_back("disable " + guid);
  if (failSharing_) return false;
  for (NetConnection& c : connections_) {
    if (c.guid != guid) continue;
    // The sharing type is left as it was, so re-enabling with a new type overwrites it.
    c.sharingEnabled = false;
    return true;
  }
  return false;
}

bool FakeSharingBackend::TryLockNetCfg(const std::string& client, std::string* holder) {
  std::lock_guard lock(mutex_);
  // Repeated polls of one wait are logged once.
  if (log_.empty() || log_.back() != "trylock " + client) log_.push_back("trylock " + client);
  // With lockHolder_ "A", a call with client "B" copies "A" into holder and fails. Client "A"
  // again succeeds and logs "locked A" once more.
  if (!lockHolder_.empty() && lockHolder_ != client) {
    if (holder) *holder = lockHolder_;
    return false;
  }
  lockHolder_ = client;
  log_.push_back("locked " + client);
  return true;
}

void FakeSharingBackend::UnlockNetCfg(const std::string& client) {
  std::lock_guard lock(mutex_);
  log_.push_back("unlock " + client);
  // An unlock by a client that does not hold the lock is logged but changes nothing.
  if (lockHolder_ == client) lockHolder_.clear();
}

uint32_t FakeSharingBackend::InstallComponent(const std::string& client,
                                              const std::string& classGuid,
                                              const std::string& componentId,
                                              const std::filesystem::path& oemInf) {
  std::lock_guard lock(mutex_);
  log_.push_back("install " + client + " " + classGuid + " " + componentId + " " +
                 oemInf.filename().string());
  // The file is read before the lock check, so a refused install still records its text. A file
  // that cannot be opened records an empty string.
  std::ifstream in(oemInf, std::ios::binary);
  infTexts_.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The caller must hold the write lock.
  if (lockHolder_ != client) return platform::kNetcfgNoWriteLock;
  auto it = installResults_.find(classGuid);
  // Unscripted classes succeed.
  return it == installResults_.end() ? platform::kHresultOk : it->second;
}

bool FakeSharingBackend::InvokeConnectionCommand(const std::string& folderName,
                                                 const std::string& connectionName, int command) {
  std::lock_guard lock(mutex_);
  log_.push_back("invoke " + folderName + "/" + connectionName + " " + std::to_string(command));
  // The folder name must match the one scripted by SetFolderName.
  if (folderName != folderName_) return false;
  // Any holder of the write lock, the caller included, makes every command fail.
  if (!lockHolder_.empty()) return false;
  const bool known = std::any_of(connections_.begin(), connections_.end(),
                                 [&](const NetConnection& c) { return c.name == connectionName; });
  if (!known) return false;
  auto member = std::find(members_.begin(), members_.end(), connectionName);
  // Adding a name that is already a member fails, and so does removing one that is not. Any other
  // command number fails too.
  if (command == platform::kBridgeAddCommand) {
    if (member != members_.end()) return false;
    members_.push_back(connectionName);
    return true;
  }
  if (command == platform::kBridgeRemoveCommand) {
    if (member == members_.end()) return false;
    members_.erase(member);
    return true;
  }
  return false;
}

}  // namespace ap::testing
