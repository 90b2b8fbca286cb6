/*
 * Builds the list of supported adapters by walking adapter numbers, and moves it into the shell's
 * list, which holds at most ten entries. Clearing destroys the entries one by one under
 * AdapterLock. The list-refresh flag decides whether a replacement takes the fresh list whole or
 * copies its entries in. AdapterLock is a timed mutex taken by 100 ms polling, then by one timed
 * wait.
 */
#include "adapter/adapter_list.h"

#include <atomic>

#include "adapter/supported_products.h"
#include "platform/clock.h"
#include "platform/sync.h"

namespace adapter {
namespace {

// Set from outside through SetListRefreshFlag and cleared only by the copying branch of
// ReplaceAdapterList.
std::atomic<bool> g_listRefresh{false};
platform::TimedMutex g_adapterLock;

}  // namespace

bool AdapterList::Append(AdapterEntry entry) {
  // With ten entries held, an eleventh is refused; EnumerateSupportedAdapters ignores the false,
  // so extra adapters simply go unlisted.
  if (entries_.size() >= kMaxEntries) return false;
  entries_.push_back(std::move(entry));
  return true;
}

void AdapterList::Clear() {
  while (!entries_.empty()) {
    // The lock may be held past its limit by a stuck pass; the entry goes either way.
    AdapterLockGuard guard;
    entries_.pop_back();
  }
}

AdapterList EnumerateSupportedAdapters() {
  AdapterList list;
  for (int n = 0;; ++n) {
    auto info = std::make_unique<ZAdapterRegistryInfo>(n);
    if (!info->Valid()) break;
    const std::string& description = info->DisplayDescription();
    for (auto product = FindProductByDescription(description); product;
         product = FindProductByDescription(description, *product + 1)) {
      // The driver is only probed here. A failed open moves on to the next product with the same
      // description, which probes the same device again.
      uint64_t handle = D64A55().Open(info->DeviceName());
      if (handle == kInvalidDriverHandle || handle == 0) continue;
      D64A55().Close(handle);
      AdapterEntry entry;
      entry.product = static_cast<uint32_t>(*product);
      entry.ref = std::make_unique<ZAdapterRef>(entry.product, info->NumberText());
      // info is moved into the entry, so the loop must break before info is used again.
      entry.info = std::move(info);
      list.Append(std::move(entry));
      break;
    }
  }
  return list;
}

void ReplaceAdapterList(AdapterList& shellList, AdapterList fresh) {
  // The old entries are destroyed before either branch runs.
  shellList.Clear();
  if (!g_listRefresh.load()) {
    shellList = std::move(fresh);
    return;
  }
  // Each copied reference opens its adapter again. `fresh` is destroyed on return, which gives its
  // own handles back.
  for (size_t i = 0; i < fresh.Count(); ++i) {
    AdapterEntry copy;
    copy.signal = -100;
    copy.product = fresh[i].product;
    copy.ref = std::make_unique<ZAdapterRef>(*fresh[i].ref);
    copy.info = std::make_unique<ZAdapterRegistryInfo>(*fresh[i].info);
    shellList.Append(std::move(copy));
  }
  g_listRefresh.store(false);
}

bool ListRefreshFlag() {
  return g_listRefresh.load();
}
void SetListRefreshFlag(bool on) {
  g_listRefresh.store(on);
}

bool LockAdapter(uint32_t limitMs) {
  // Poll while another thread holds it. The polling is bounded too, so a lock that is never
  // released cannot hang the taker.
  for (uint32_t waited = 0; waited < limitMs; waited += 100) {
    if (g_adapterLock.TryLockFor(0)) return true;
    platform::Sleep(100);
  }
  // With the 3000 ms default, a thread blocked throughout makes 30 polls of 100 ms, then waits up
  // to 3000 ms more: about 6000 ms in all.
  return g_adapterLock.TryLockFor(limitMs);
}

void UnlockAdapter() {
  g_adapterLock.Unlock();
}

}  // namespace adapter
