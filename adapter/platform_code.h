// PlatformCode: the Windows platform classification, set once at start from the OS version
// record. Older family: 4.0 -> 2; 4.10 -> 4 for build 2222 (low 16 bits), else 3; 4.90 -> 5.
// NT family: major 4 or less -> 6; 5.0 -> 7; 5.1 -> 8; 5.2 -> 10 for a workstation, else 9;
// newer -> 11. Code 7 or more takes the NT-family paths.
#pragma once

#include <cstdint>

#include "platform/osversion.h"

namespace adapter {

// platformId of the version record.
inline constexpr uint32_t kOlderPlatformFamily = 1;
inline constexpr uint32_t kNtPlatformFamily = 2;
// productType of the extended record: a workstation.
inline constexpr uint8_t kWorkstationProduct = 1;
// The first code (NT 5.0) whose devices are found through their instance ids.
inline constexpr int kFirstNt5PlatformCode = 7;

// The code of one version record (0 when it fits no rule).
int ClassifyPlatform(const platform::OsVersionInfo& info);
// Reads the version record (extended form first, then the basic one) and classifies it.
int ComputePlatformCode();

// The process-wide code, computed on first use.
int PlatformCode();
// Recomputes it from the current machine (start-up, and tests that change the OS record).
void ResetPlatformCode();

}  // namespace adapter
