/*
 * Maps the OS version record to a platform code and caches it for the whole process. PlatformCode
 * computes the code on first use, and ResetPlatformCode overwrites the cache from the current
 * record.
 */
#include "adapter/platform_code.h"

#include <atomic>

namespace adapter {
namespace {
// -1 marks the code as not yet computed, since every computed code is 0 or more.
std::atomic<int> g_code{-1};
}

int ClassifyPlatform(const platform::OsVersionInfo& v) {
  if (v.platformId == kOlderPlatformFamily) {
    if (v.major == 4 && v.minor == 0) return 2;
    // Only the low 16 bits of build are compared, so a build of 0x40A0000 | 2222 still gives 4.
    if (v.major == 4 && v.minor == 10) return (v.build & 0xFFFF) == 2222 ? 4 : 3;
    if (v.major == 4 && v.minor == 90) return 5;
    return 0;
  }
  if (v.platformId == kNtPlatformFamily) {
    if (v.major <= 4) return 6;
    if (v.major == 5 && v.minor == 0) return 7;
    if (v.major == 5 && v.minor == 1) return 8;
    if (v.major == 5 && v.minor == 2) return v.productType == kWorkstationProduct ? 10 : 9;
    return 11;
  }
  return 0;
}

int ComputePlatformCode() {
  platform::OsVersionInfo info;
  if (!platform::GetVersionEx(&info, true) && !platform::GetVersionEx(&info, false)) return 0;
  return ClassifyPlatform(info);
}

int PlatformCode() {
  int code = g_code.load();
  if (code < 0) {
    code = ComputePlatformCode();
    g_code.store(code);
  }
  return code;
}

void ResetPlatformCode() {
  g_code.store(ComputePlatformCode());
}

}  // namespace adapter
