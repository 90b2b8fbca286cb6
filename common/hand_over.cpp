#include "common/hand_over.h"

#include "platform/kernel_objects.h"
#include "platform/registry.h"

namespace common {

bool MarkHandOver() {
  return platform::RegPutDword(platform::RegRoot::LocalMachine, kHandOverKey, kHandOverValue, 1);
}

void ClearHandOver() {
  platform::RegKey key;
  if (platform::RegOpenKey(platform::RegRoot::LocalMachine, kHandOverKey, &key) ==
      platform::RegResult::Ok) {
    platform::RegDeleteValue(key, kHandOverValue);
  }
}

bool HandOverMarked() {
  return platform::RegGetDword(platform::RegRoot::LocalMachine, kHandOverKey, kHandOverValue)
             .value_or(0) != 0;
}

bool AccessPointControllerRuns() {
  for (const char* name : {kHubwellInstanceMutex, kHubwellUtilityMutex}) {
    platform::NamedMutex mutex;
    if (platform::OpenMutex(name, &mutex) == platform::KernelResult::Ok) return true;
  }
  return false;
}

}  // namespace common
