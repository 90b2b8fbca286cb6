/*
 * Keeps the hand-over journal as one DWORD under a local-machine key, where 0 or a missing value
 * means no hand-over is pending. It detects a running access-point controller by trying to open
 * its named mutexes.
 */
#include "common/hand_over.h"

#include "platform/kernel_objects.h"
#include "platform/registry.h"

namespace common {

namespace {

uint32_t JournalValue() {
  // A missing value or failed read counts as 0, the same as no hand-over.
  return platform::RegGetDword(platform::RegRoot::LocalMachine, kHandOverKey, kHandOverValue)
      .value_or(0);
}

}  // namespace

bool MarkHandOver(HandOverStage stage) {
  // Any existing mark, including a controller's, is left in place and reported as written.
  if (stage == HandOverStage::Linkwell && HandOverMarked()) return true;
  return platform::RegPutDword(platform::RegRoot::LocalMachine, kHandOverKey, kHandOverValue,
                               static_cast<uint32_t>(stage));
}

void ClearHandOver() {
  platform::RegKey key;
  // When the key cannot be opened there is nothing to clear, and the call returns quietly.
  if (platform::RegOpenKey(platform::RegRoot::LocalMachine, kHandOverKey, &key) ==
      platform::RegResult::Ok) {
    platform::RegDeleteValue(key, kHandOverValue);
  }
}

bool HandOverMarked() {
  return JournalValue() != 0;
}

bool ControllerHandOverMarked() {
  return JournalValue() == static_cast<uint32_t>(HandOverStage::Controller);
}

bool AccessPointControllerRuns() {
  for (const char* name : {kHubwellInstanceMutex, kHubwellUtilityMutex}) {
    platform::NamedMutex mutex;
    // Only the mutex's existence is tested; either name is enough.
    if (platform::OpenMutex(name, &mutex) == platform::KernelResult::Ok) return true;
  }
  return false;
}

}  // namespace common
