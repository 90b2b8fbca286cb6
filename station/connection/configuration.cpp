/*
 * Holds the station's ordered profile list and two policy words, loads and saves them through a
 * registry key, and edits the list in place. Entries live in a std::list so their addresses
 * survive inserts, erases and splices. current_ points at one entry, and each editing method keeps
 * it valid by moving nodes rather than values, or by clearing or redirecting it. Load inserts each
 * decoded value at the head while Save numbers stored entries from the tail, so a save followed by
 * a load returns the same order.
 */
#include "station/connection/configuration.h"

#include <algorithm>
#include <cstdio>

#include "common/bytes.h"
#include "common/secret.h"
#include "platform/registry.h"
#include "platform/sync.h"

namespace station {
namespace {

platform::TimedMutex g_profileLock;

// Value name of the k-th saved profile, counted from 1: k = 3 gives Prof3.
std::string ProfValueName(size_t k) {
  return "Prof" + std::to_string(k);
}

// False, with *out untouched, when the value is missing or is not exactly 4 bytes, so callers keep
// their prior value as the default.
bool ReadDword(const platform::RegKey& key, const char* name, uint32_t* out) {
  uint8_t buf[4];
  uint32_t size = sizeof(buf), type = 0;
  if (platform::RegQueryValue(key, name, &type, buf, &size) != platform::RegResult::Ok ||
      size != sizeof(buf)) {
    return false;
  }
  *out = common::LoadU32(buf);
  return true;
}

bool WriteDword(const platform::RegKey& key, const char* name, uint32_t v) {
  uint8_t buf[4];
  common::StoreU32(buf, v);
  return platform::RegSetValue(key, name, platform::REG_DWORD, buf, sizeof(buf)) ==
         platform::RegResult::Ok;
}

}  // namespace

Configuration::Configuration(const Configuration& other) {
  *this = other;
}

// After the list copy both lists match in length and order, so walking them in step maps other's
// current node to the node at the same place here.
Configuration& Configuration::operator=(const Configuration& other) {
  if (this == &other) return *this;
  netToAcc = other.netToAcc;
  autoCon = other.autoCon;
  registryPath_ = other.registryPath_;
  profiles_ = other.profiles_;
  current_ = nullptr;
  auto mine = profiles_.begin();
  for (auto theirs = other.profiles_.begin(); theirs != other.profiles_.end(); ++theirs, ++mine) {
    if (&*theirs == other.current_) current_ = &*mine;
  }
  return *this;
}

std::list<WirelessProfile>::iterator Configuration::FindNetwork(const WirelessProfile& record) {
  return std::find_if(profiles_.begin(), profiles_.end(),
                      [&](const WirelessProfile& p) { return p.SameNetwork(record); });
}

// The path is remembered even when the key cannot be opened. Missing policy values keep their old
// settings, but a missing ProfNum counts as 0 and empties the list.
bool Configuration::Load(const std::string& keyPath) {
  registryPath_ = keyPath;
  platform::RegKey key;
  if (platform::RegOpenKey(platform::RegRoot::LocalMachine, keyPath, &key) !=
      platform::RegResult::Ok) {
    return false;
  }
  ReadDword(key, "NetToAcc", &netToAcc);
  ReadDword(key, "AutoCon", &autoCon);
  uint32_t count = 0;
  ReadDword(key, "ProfNum", &count);
  Clear();
  // Save wrote Prof1 from the tail and each value here goes to the head, so Prof1 = Z, Prof2 = Y,
  // Prof3 = X loads as X, Y, Z. Missing, wrongly sized or undecodable values are skipped without
  // ending the loop.
  for (uint32_t k = 1; k <= count; ++k) {
    uint8_t buf[WirelessProfile::kSize];
    common::WipeOnExit wipeBuf(buf, sizeof(buf));
    uint32_t size = sizeof(buf);
    if (platform::RegQueryValue(key, ProfValueName(k), nullptr, buf, &size) !=
            platform::RegResult::Ok ||
        size != sizeof(buf)) {
      continue;
    }
    if (auto record = WirelessProfile::Decode(buf)) AddOrReplaceStored(*record);
  }
  current_ = nullptr;
  return true;
}

bool Configuration::Save(const std::string& keyPath) const {
  // One group: a save cut short (the process killed) leaves the old list whole.
  platform::RegWriteGroup group;
  platform::RegKey key;
  if (!group.Open() || platform::RegOpenKey(platform::RegRoot::LocalMachine, keyPath, &key) !=
                           platform::RegResult::Ok) {
    return false;
  }
  WriteDword(key, "NetToAcc", netToAcc);
  WriteDword(key, "AutoCon", autoCon);
  WriteDword(key, "ProfNum", static_cast<uint32_t>(CountStored()));
  size_t k = 0;
  // Only stored entries advance k, and the walk runs from the tail, so Prof1 is the last stored
  // entry and ProfN the first, with N equal to the ProfNum written above.
  for (auto it = profiles_.rbegin(); it != profiles_.rend(); ++it) {
    if (!it->stored) continue;
    uint8_t buf[WirelessProfile::kSize];
    common::WipeOnExit wipeBuf(buf, sizeof(buf));
    it->Encode(buf);
    platform::RegSetValue(key, ProfValueName(++k), platform::REG_BINARY, buf, sizeof(buf));
  }
  return group.Commit();
}

// Only stored entries are searched, so a temporary entry of the same network stays beside the new
// stored copy. A replacement reuses the node, so a current pointer to it sees the new contents.
void Configuration::AddOrReplaceStored(const WirelessProfile& record) {
  WirelessProfile copy = record;
  copy.stored = 1;
  auto it = std::find_if(profiles_.begin(), profiles_.end(),
                         [&](const WirelessProfile& p) { return p.stored && p.SameNetwork(copy); });
  if (it != profiles_.end()) {
    *it = copy;
  } else {
    profiles_.push_front(copy);
  }
}

// Duplicates are judged by SSID text alone, across both modes and both kinds of entry; temporary
// entries go to the tail, while AddOrReplaceStored inserts at the head.
bool Configuration::AddTemporary(const WirelessProfile& record) {
  const std::string ssid = record.SsidText();
  if (FindBySsid(ssid)) return false;
  WirelessProfile copy = record;
  copy.stored = 0;
  profiles_.push_back(copy);
  return true;
}

// The first entry of the network goes, stored or temporary; current_ is cleared first so it never
// points at a freed node.
bool Configuration::Remove(const WirelessProfile& record) {
  auto it = FindNetwork(record);
  if (it == profiles_.end()) return false;
  if (&*it == current_) current_ = nullptr;
  profiles_.erase(it);
  return true;
}

void Configuration::RemoveTempProfiles() {
  // Compared by address, so only the very node current_ points to survives, not other entries of
  // its network.
  profiles_.remove_if([this](const WirelessProfile& p) { return !p.stored && &p != current_; });
}

size_t Configuration::CountTemporary() const {
  return static_cast<size_t>(
      std::count_if(profiles_.begin(), profiles_.end(), [](const auto& p) { return !p.stored; }));
}

bool Configuration::FindStored(std::string_view ssid, bool adhoc, WirelessProfile* out) const {
  // SsidText never exceeds 32 characters, so a 40-character query whose first 32 bytes match still
  // finds its entry.
  ssid = ssid.substr(0, 32);
  for (const WirelessProfile& p : profiles_) {
    if (p.stored && (p.adhoc != 0) == adhoc && p.SsidText() == ssid) {
      if (out) *out = p;
      return true;
    }
  }
  return false;
}

bool Configuration::MarkSeen(const WirelessProfile& record, uint32_t value) {
  auto it = FindNetwork(record);
  if (it == profiles_.end()) return false;
  it->seen = value;
  return true;
}

void Configuration::ClearSeen() {
  for (WirelessProfile& p : profiles_) p.seen = 0;
}

WirelessProfile* Configuration::FindBySsid(std::string_view ssid) {
  for (WirelessProfile& p : profiles_) {
    if (p.SsidText() == ssid) return &p;
  }
  return nullptr;
}

WirelessProfile* Configuration::FindSameNetwork(const WirelessProfile& record) {
  auto it = FindNetwork(record);
  return it == profiles_.end() ? nullptr : &*it;
}

bool Configuration::FirstStored(WirelessProfile* out) const {
  for (const WirelessProfile& p : profiles_) {
    if (p.stored) {
      *out = p;
      return true;
    }
  }
  return false;
}

bool Configuration::LastStored(WirelessProfile* out) const {
  for (auto it = profiles_.rbegin(); it != profiles_.rend(); ++it) {
    if (it->stored) {
      *out = *it;
      return true;
    }
  }
  return false;
}

bool Configuration::MoveUp(const WirelessProfile& record) {
  auto it = FindNetwork(record);
  if (it == profiles_.end() || it == profiles_.begin()) return false;
  // Splicing moves the node, not its value, so current_ stays on its network: A, B, C, D with B
  // moved up becomes B, A, C, D.
  profiles_.splice(std::prev(it), profiles_, it);
  return true;
}

bool Configuration::MoveDown(const WirelessProfile& record) {
  auto it = FindNetwork(record);
  if (it == profiles_.end() || std::next(it) == profiles_.end()) return false;
  profiles_.splice(it, profiles_, std::next(it));
  return true;
}

bool Configuration::Swap(std::string_view ssidA, std::string_view ssidB) {
  auto a = std::find_if(profiles_.begin(), profiles_.end(),
                        [&](const WirelessProfile& p) { return p.SsidText() == ssidA; });
  auto b = std::find_if(profiles_.begin(), profiles_.end(),
                        [&](const WirelessProfile& p) { return p.SsidText() == ssidB; });
  if (a == profiles_.end() || b == profiles_.end()) return false;
  // iter_swap exchanges values, not nodes, so each node now holds the other network and current_
  // has to be redirected.
  std::iter_swap(a, b);
  // The current profile follows its network to its new place.
  if (current_ == &*a) {
    current_ = &*b;
  } else if (current_ == &*b) {
    current_ = &*a;
  }
  return true;
}

bool Configuration::SwapWithFirstStored(const WirelessProfile& record) {
  const auto first = std::find_if(profiles_.begin(), profiles_.end(),
                                  [](const WirelessProfile& p) { return p.stored != 0; });
  const auto same = std::find_if(profiles_.begin(), profiles_.end(), [&](const WirelessProfile& p) {
    return p.stored != 0 && p.SameNetwork(record);
  });
  if (first == profiles_.end() || same == profiles_.end()) return false;
  if (first == same) return true;
  // `first` comes before `same`: move `same` in front of `first`, then `first` to where `same`
  // stood (in front of the node that followed it).
  const auto afterSame = std::next(same);
  // Example: with A, Twin, Twin(adhoc), B and the ad hoc Twin chosen, this splice gives
  // Twin(adhoc), A, Twin, B and the next one Twin(adhoc), Twin, A, B. afterSame may be end(),
  // which sends first to the tail.
  profiles_.splice(first, profiles_, same);
  profiles_.splice(afterSame, profiles_, first);
  return true;
}

// Copies go to the tail, so without replace the own entries stay in front. current_ moves to the
// last copy of other's current network; if none is copied it keeps its old value, which is null
// after replace.
void Configuration::CopyFrom(const Configuration& other, bool replace, bool includeTemporary) {
  netToAcc = other.netToAcc;
  autoCon = other.autoCon;
  if (replace) Clear();
  for (const WirelessProfile& p : other.profiles_) {
    if (!p.stored && !includeTemporary) continue;
    profiles_.push_back(p);
    if (other.current_ && other.current_->SameNetwork(p)) current_ = &profiles_.back();
  }
}

void Configuration::Clear() {
  profiles_.clear();
  current_ = nullptr;
}

// False when the mutex is not obtained within limitMs milliseconds.
bool LockProfileList(uint32_t limitMs) {
  return g_profileLock.TryLockFor(limitMs);
}
void UnlockProfileList() {
  g_profileLock.Unlock();
}

}  // namespace station
