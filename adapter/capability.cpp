/*
 * Keeps one process-wide CapabilityRecord behind a mutex. Getters return a copy, so a reader never
 * sees a record half written.
 */
#include "adapter/capability.h"

#include <mutex>

namespace adapter {
namespace {
std::mutex g_mutex;
CapabilityRecord g_record;
}  // namespace

CapabilityRecord GetCapabilityRecord() {
  std::lock_guard lock(g_mutex);
  return g_record;
}

void SetCapabilityRecord(const CapabilityRecord& record) {
  std::lock_guard lock(g_mutex);
  g_record = record;
}

void ClearCapabilityRecord() {
  // Resets every field to zero.
  SetCapabilityRecord(CapabilityRecord{});
}

}  // namespace adapter
