// Enumeration of the supported adapters present on the machine, the shell's adapter list with
// its list-refresh flag, and AdapterLock, which guards the shell's current adapter reference.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "adapter/zadapter.h"

namespace adapter {

struct AdapterEntry {
  int32_t signal = 0;
  uint32_t product = 0;
  std::unique_ptr<ZAdapterRef> ref;
  std::unique_ptr<ZAdapterRegistryInfo> info;
};

class AdapterList {
 public:
  static constexpr size_t kMaxEntries = 10;

  size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  AdapterEntry& operator[](size_t i) { return entries_[i]; }
  const AdapterEntry& operator[](size_t i) const { return entries_[i]; }
  // Appends when there is room; an entry beyond the tenth is dropped (false).
  bool Append(AdapterEntry entry);
  // Destroys the entries one at a time, each under AdapterLock.
  void Clear();

 private:
  std::vector<AdapterEntry> entries_;
};

// Walks adapter numbers 0, 1, ... until the first number whose record is not valid, and lists
// every adapter whose display description equals a supported product's and whose driver opens.
AdapterList EnumerateSupportedAdapters();

// Replaces the shell's list with `fresh`. While the list-refresh flag is set the entries are
// copied in (opening each adapter again) with signal -100 and the flag is cleared; otherwise
// `fresh` is taken as built.
void ReplaceAdapterList(AdapterList& shellList, AdapterList fresh);

// Set when the machine resumes from a power-saving state; cleared by the next list replacement.
// While set, surveys and the IP-address and DHCP operations are refused.
bool ListRefreshFlag();
void SetListRefreshFlag(bool on);

// AdapterLock: process-wide, owned per thread and re-entrant. A taker polls in 100 ms sleeps
// while another thread holds it (for at most `limitMs`), then waits at most `limitMs` more.
inline constexpr uint32_t kAdapterLockLimitMs = 3000;
bool LockAdapter(uint32_t limitMs = kAdapterLockLimitMs);
void UnlockAdapter();

class AdapterLockGuard {
 public:
  explicit AdapterLockGuard(uint32_t limitMs = kAdapterLockLimitMs) : held_(LockAdapter(limitMs)) {}
  ~AdapterLockGuard() {
    if (held_) UnlockAdapter();
  }
  AdapterLockGuard(const AdapterLockGuard&) = delete;
  AdapterLockGuard& operator=(const AdapterLockGuard&) = delete;
  bool Held() const { return held_; }

 private:
  bool held_;
};

}  // namespace adapter
