/*
 * Holds the shell's current adapter reference. Replacing it and copying it both happen under
 * AdapterLock, while an atomic flag gives a lock-free "is there one" hint.
 */
#include "adapter/current_adapter.h"

#include <atomic>

#include "adapter/adapter_list.h"

namespace adapter {
namespace {
std::unique_ptr<ZAdapterRef> g_current;
std::atomic<bool> g_has{false};
}  // namespace

void SetCurrentAdapter(std::unique_ptr<ZAdapterRef> ref) {
  AdapterLockGuard guard;
  g_current = std::move(ref);
  // The hint is updated after the swap, still under the lock.
  g_has.store(g_current != nullptr);
}

bool HasCurrentAdapter() {
  return g_has.load();
}

std::unique_ptr<ZAdapterRef> CopyCurrentAdapter() {
  AdapterLockGuard guard;
  // A failed lock returns no copy rather than reading the reference without the lock.
  if (!guard.Held() || !g_current) return nullptr;
  return std::make_unique<ZAdapterRef>(*g_current);
}

}  // namespace adapter
