/*
 * Checks ClassifyPlatform against a table that covers each version rule, including records that
 * fit no rule. It then checks that PlatformCode follows the simulated machine's record, including
 * the fallback to the basic form.
 */
#include "adapter/platform_code.h"

#include <gtest/gtest.h>

#include "platform/osversion.h"
#include "platform/testing/temp_machine.h"

namespace adapter {
namespace {

struct Case {
  uint32_t platformId, major, minor, build;
  uint8_t productType;
  int code;
};

// Besides one case per rule, the table covers a build with high bits set, product types 0 and 3 at
// 5.2, and an unknown platform id that gives 0.
TEST(PlatformCode, ClassifiesEveryVersionRule) {
  const Case cases[] = {
      {1, 4, 0, 950, 0, 2},   {1, 4, 10, 2222, 0, 4}, {1, 4, 10, 0x40A0000 | 2222, 0, 4},
      {1, 4, 10, 1998, 0, 3}, {1, 4, 90, 3000, 0, 5}, {1, 5, 0, 0, 0, 0},
      {2, 3, 51, 1057, 1, 6}, {2, 4, 0, 1381, 1, 6},  {2, 5, 0, 2195, 1, 7},
      {2, 5, 1, 2600, 1, 8},  {2, 5, 2, 3790, 1, 10}, {2, 5, 2, 3790, 3, 9},
      {2, 5, 2, 3790, 0, 9},  {2, 6, 0, 6000, 1, 11}, {2, 10, 0, 19045, 1, 11},
      {0, 5, 1, 2600, 1, 0},
  };
  for (const Case& c : cases) {
    platform::OsVersionInfo v;
    v.platformId = c.platformId;
    v.major = c.major;
    v.minor = c.minor;
    v.build = c.build;
    v.productType = c.productType;
    EXPECT_EQ(ClassifyPlatform(v), c.code)
        << c.platformId << " " << c.major << "." << c.minor << "." << c.build;
  }
}

TEST(PlatformCode, ComesFromTheMachineRecordAndFallsBackToTheBasicForm) {
  platform::testing::TempMachine machine;
  // PlatformCode caches its answer, so each change to the record needs ResetPlatformCode before
  // the check.
  ResetPlatformCode();
  EXPECT_EQ(PlatformCode(), 8);  // the simulated machine is XP by default

  // A 5.2 server that refuses the extended record reads as product type 0: code 9.
  platform::OsVersionInfo v;
  v.major = 5;
  v.minor = 2;
  v.build = 3790;
  v.productType = 1;
  v.extendedAvailable = false;
  ASSERT_TRUE(platform::SetOsVersion(v));
  ResetPlatformCode();
  EXPECT_EQ(PlatformCode(), 9);

  v.extendedAvailable = true;
  ASSERT_TRUE(platform::SetOsVersion(v));
  ResetPlatformCode();
  EXPECT_EQ(PlatformCode(), 10);
  // Clears the simulated record and recomputes, so the cached 5.2 code does not carry into later
  // tests.
  platform::SetOsVersion(platform::OsVersionInfo{});
  ResetPlatformCode();
}

}  // namespace
}  // namespace adapter
