/*
 * Checks InstallDir over a table of stored values under one program's key. A separator is added
 * only when the text lacks one. A missing, empty or over-long value gives nullopt.
 */
#include "common/install_dir.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/testing/temp_machine.h"

namespace common {
namespace {

TEST(InstallDirTest, AlwaysEndsInASeparatorAndRefusesWhatNoReaderCanUse) {
  platform::testing::TempMachine machine;
  struct Case {
    std::optional<std::string> stored;  // nullopt: no value
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"/opt/tarsel/programs/hubwell", "/opt/tarsel/programs/hubwell/"},
      {"/opt/tarsel/programs/hubwell/", "/opt/tarsel/programs/hubwell/"},
      {"C:\\Program Files\\Hubwell\\", "C:\\Program Files\\Hubwell\\"},
      {"/", "/"},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
      {std::string(kMaxInstallDir, 'a'), std::string(kMaxInstallDir, 'a') + "/"},
      {std::string(kMaxInstallDir + 1, 'a'), std::nullopt},
  };
  for (const Case& c : cases) {
    platform::RegKey key;
    ASSERT_EQ(
        platform::RegCreateKey(platform::RegRoot::LocalMachine, "Software\\Brevant\\Hubwell", &key),
        platform::RegResult::Ok);
    // Deleting first keeps a case with no stored value from seeing the previous case's text. The
    // result is ignored because the value may already be absent.
    platform::RegDeleteValue(key, "InstallDir");
    if (c.stored) {
      ASSERT_TRUE(platform::RegPutString(platform::RegRoot::LocalMachine,
                                         "Software\\Brevant\\Hubwell", "InstallDir", *c.stored));
    }
    EXPECT_EQ(InstallDir("Hubwell"), c.expected) << c.stored.value_or("(none)");
  }
}

}  // namespace
}  // namespace common
