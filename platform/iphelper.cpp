/*
 * Forwards each IP Helper call to the most recently installed backend, kept in one atomic pointer
 * that every call loads once. With no backend, the lists are empty and release or renew returns
 * false.
 */
#include "platform/iphelper.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<IpHelperBackend*> g_backend{nullptr};
}

void SetIpHelperBackend(IpHelperBackend* backend) {
  g_backend.store(backend);
}

std::vector<IpAdapterInfo> GetAdaptersInfo() {
  IpHelperBackend* b = g_backend.load();
  return b ? b->Adapters() : std::vector<IpAdapterInfo>{};
}

bool IpReleaseAddress(uint32_t index) {
  IpHelperBackend* b = g_backend.load();
  return b && b->ReleaseAddress(index);
}

bool IpRenewAddress(uint32_t index) {
  IpHelperBackend* b = g_backend.load();
  return b && b->RenewAddress(index);
}

std::vector<IpNetEntry> GetIpNetTable() {
  IpHelperBackend* b = g_backend.load();
  return b ? b->NetTable() : std::vector<IpNetEntry>{};
}

}  // namespace platform
