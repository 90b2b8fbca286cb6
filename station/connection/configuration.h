// Configuration: the station's ordered list of network profiles and its connection policies,
// persisted in the adapter's driver key:
//   "NetToAcc", "AutoCon", "ProfNum" (REG_DWORD) and "Prof1".."ProfN" (472-byte REG_BINARY),
//   Prof1 holding the last stored profile of the list. Temporary profiles are never written.
// The list is owned by the user-interface thread; the connect worker reads it under the
// profile-list lock. The methods take no lock themselves: while a worker may run, callers hold
// a ProfileListGuard around every read or write of the list, the current profile, `netToAcc`
// and `autoCon`.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "adapter/ndis.h"
#include "station/connection/wireless_profile.h"

namespace station {

inline constexpr uint32_t kNetToAccAny = 0;
inline constexpr uint32_t kNetToAccInfrastructure = 1;
inline constexpr uint32_t kNetToAccAdhoc = 2;

class Configuration {
 public:
  Configuration() = default;
  // A copy keeps the current profile pointing into its own list.
  Configuration(const Configuration& other);
  Configuration& operator=(const Configuration& other);

  uint32_t netToAcc = kNetToAccAny;
  // 1 lets connect passes use temporary profiles too. Off until the user turns it on, so the
  // station never joins a network the user did not choose.
  uint32_t autoCon = 0;
  // The BSSID list of the latest site survey.
  std::array<uint8_t, adapter::kBssidListSize> bssidList{};

  const std::list<WirelessProfile>& Profiles() const { return profiles_; }
  std::list<WirelessProfile>& MutableProfiles() { return profiles_; }
  size_t Count() const { return profiles_.size(); }
  WirelessProfile* Current() const { return current_; }
  // `profile` must be an element of this list, or nullptr.
  void SetCurrent(WirelessProfile* profile) { current_ = profile; }
  const std::string& RegistryPath() const { return registryPath_; }

  // Reads policies and stored profiles from the driver key; false (list untouched) when the key
  // cannot be opened.
  bool Load(const std::string& keyPath);
  // Writes policies and stored profiles, walking the list from its tail; false when the key
  // cannot be opened. Numbered values above the new count stay where they are.
  bool Save(const std::string& keyPath) const;

  // Marks the record stored; overwrites the stored profile of the same network or inserts a
  // copy at the head.
  void AddOrReplaceStored(const WirelessProfile& record);
  // Marks the record temporary and appends a copy unless any profile has the same SSID text.
  bool AddTemporary(const WirelessProfile& record);
  // Removes the first profile of the same network.
  bool Remove(const WirelessProfile& record);
  // Deletes every temporary profile except the current one.
  void RemoveTempProfiles();
  size_t CountTemporary() const;
  size_t CountStored() const { return Count() - CountTemporary(); }
  // The first stored profile whose SSID (first min(length, 32) bytes and the exact length) and
  // ad hoc flag match.
  bool FindStored(std::string_view ssid, bool adhoc, WirelessProfile* out) const;
  bool MarkSeen(const WirelessProfile& record, uint32_t value);
  void ClearSeen();
  WirelessProfile* FindBySsid(std::string_view ssid);
  // The live profile of the same network as `record`, or nullptr.
  WirelessProfile* FindSameNetwork(const WirelessProfile& record);
  bool FirstStored(WirelessProfile* out) const;
  bool LastStored(WirelessProfile* out) const;
  bool MoveUp(const WirelessProfile& record);
  bool MoveDown(const WirelessProfile& record);
  bool Swap(std::string_view ssidA, std::string_view ssidB);
  // Exchanges the places of the first stored profile and the stored profile of the same network
  // as `record` (SSID and ad hoc flag, unlike Swap's SSID alone). Entries move whole, so the
  // current profile keeps naming its network. False when either is missing.
  bool SwapWithFirstStored(const WirelessProfile& record);
  // Copies the policies and the stored profiles (every profile with includeTemporary) of
  // `other`, after deleting the own ones when `replace` is set.
  void CopyFrom(const Configuration& other, bool replace, bool includeTemporary);
  void Clear();

 private:
  std::list<WirelessProfile>::iterator FindNetwork(const WirelessProfile& record);

  std::list<WirelessProfile> profiles_;
  WirelessProfile* current_ = nullptr;
  std::string registryPath_;
};

// The process-wide profile-list lock (owner may take it again).
inline constexpr uint32_t kProfileLockMs = 1200;
inline constexpr uint32_t kProfileLockPageMs = 500;
inline constexpr uint32_t kProfileLockCloseMs = 4000;
// What the dialogs say when the lock stays taken beyond their wait.
inline constexpr const char* kProfileListBusyMessage = "Sorry, System is busy.";
bool LockProfileList(uint32_t limitMs);
void UnlockProfileList();

// Holds the profile-list lock for a scope. The only way to get one is Try, whose result must be
// tested: a guard that timed out holds nothing, and the step it protects is skipped.
//   if (auto guard = ProfileListGuard::Try(kProfileLockMs)) { ... }
class [[nodiscard]] ProfileListGuard {
 public:
  [[nodiscard]] static ProfileListGuard Try(uint32_t limitMs) {
    return ProfileListGuard(LockProfileList(limitMs));
  }
  ProfileListGuard(ProfileListGuard&& other) noexcept : held_(other.held_) { other.held_ = false; }
  ProfileListGuard(const ProfileListGuard&) = delete;
  ProfileListGuard& operator=(const ProfileListGuard&) = delete;
  ProfileListGuard& operator=(ProfileListGuard&&) = delete;
  ~ProfileListGuard() {
    if (held_) UnlockProfileList();
  }
  explicit operator bool() const { return held_; }

 private:
  explicit ProfileListGuard(bool held) : held_(held) {}
  bool held_;
};

}  // namespace station
