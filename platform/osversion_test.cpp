/*
 * Checks the version record, its overrides and the shell major version against machine.ini text
 * each test writes itself. The fixture holds a testing::TempMachine for the whole test and writes
 * the file straight under MachineRoot. The cases cover reading with no file, the short and
 * extended forms, overrides, fields rejected one by one, and round trips through SetOsVersion.
 */
#include "platform/osversion.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/ini.h"
#include "platform/machine.h"
#include "platform/testing/temp_machine.h"

namespace platform {
namespace {

class OsVersionTest : public ::testing::Test {
 protected:
  void WriteMachineIni(const std::string& text) {
    // Binary mode and a fresh ofstream replace the file's whole content each call, so loop cases
    // do not pile up.
    std::ofstream(MachineRoot() / "machine.ini", std::ios::binary) << text;
  }

  testing::TempMachine machine_;
};

TEST_F(OsVersionTest, DefaultsToWindowsXpServicePack2) {
  OsVersionInfo info;
  // Set to 0 first, so reading 5 afterwards proves the call filled the record.
  info.major = 0;
  ASSERT_TRUE(GetVersionEx(&info, true));
  EXPECT_EQ(info.major, 5u);
  EXPECT_EQ(info.minor, 1u);
  EXPECT_EQ(info.build, 2600u);
  EXPECT_EQ(info.platformId, 2u);
  EXPECT_EQ(info.productType, 1);
  EXPECT_EQ(info.csdVersion, "Service Pack 2");
  EXPECT_TRUE(info.extendedAvailable);
}

TEST_F(OsVersionTest, ShortFormLeavesProductTypeZero) {
  OsVersionInfo info;
  ASSERT_TRUE(GetVersionEx(&info, false));
  EXPECT_EQ(info.major, 5u);
  EXPECT_EQ(info.productType, 0);
  // A null record is refused even in the short form.
  EXPECT_FALSE(GetVersionEx(nullptr, false));
}

TEST_F(OsVersionTest, MachineIniOverridesTheRecord) {
  WriteMachineIni(
      "[other]\nMajor=9\n"
      "[OS]\n"
      "Major=4\n"
      "Minor=10\n"
      "Build=2222\n"
      "PlatformId=1        ; 1 = the older family (95/98/Me), 2 = NT\n"
      "CSDVersion= A \n"
      "Extended=0\n");
  OsVersionInfo info;
  info.major = 77;
  // Extended=0 makes the extended form fail, and the next check confirms nothing was written.
  EXPECT_FALSE(GetVersionEx(&info, true));
  EXPECT_EQ(info.major, 77u);  // untouched when refused

  ASSERT_TRUE(GetVersionEx(&info, false));
  EXPECT_EQ(info.major, 4u);
  EXPECT_EQ(info.minor, 10u);
  EXPECT_EQ(info.build, 2222u);
  EXPECT_EQ(info.platformId, 1u);
  EXPECT_EQ(info.productType, 0);
  EXPECT_EQ(info.csdVersion, "A");
  EXPECT_FALSE(info.extendedAvailable);
}

TEST_F(OsVersionTest, UnusableFieldsKeepTheirDefaults) {
  // Each field is judged alone: a negative Major, an empty Minor and ProductType 300 keep their
  // defaults, while Build=3790 still applies.
  WriteMachineIni("[os]\nMajor=-6\nMinor=\nProductType=300\nBuild=3790\n");
  OsVersionInfo info;
  ASSERT_TRUE(GetVersionEx(&info, true));
  EXPECT_EQ(info.major, 5u);
  EXPECT_EQ(info.minor, 1u);
  EXPECT_EQ(info.productType, 1);
  EXPECT_EQ(info.build, 3790u);
  EXPECT_EQ(info.csdVersion, "Service Pack 2");
}

TEST_F(OsVersionTest, SetOsVersionWritesTheSectionAndKeepsTheRest) {
  // This section must survive SetOsVersion, which the GetPrivateProfileInt check below confirms.
  WriteMachineIni("; machine\n[sim]\nBoards=3\n");
  OsVersionInfo server;
  server.major = 5;
  server.minor = 2;
  server.build = 3790;
  server.productType = 3;
  server.csdVersion = "Service Pack 1";
  ASSERT_TRUE(SetOsVersion(server));

  OsVersionInfo read;
  ASSERT_TRUE(GetVersionEx(&read, true));
  EXPECT_EQ(read.minor, 2u);
  EXPECT_EQ(read.build, 3790u);
  EXPECT_EQ(read.productType, 3);
  EXPECT_EQ(read.csdVersion, "Service Pack 1");
  EXPECT_EQ(GetPrivateProfileInt("sim", "Boards", 0, MachineRoot() / "machine.ini"), 3);

  OsVersionInfo old;
  old.extendedAvailable = false;
  // A default record with the extended form turned off overwrites every key written before.
  ASSERT_TRUE(SetOsVersion(old));
  EXPECT_FALSE(GetVersionEx(&read, true));
  EXPECT_TRUE(GetVersionEx(&read, false));
}

TEST_F(OsVersionTest, ShellMajorVersionComesFromMachineIni) {
  EXPECT_EQ(ShellMajorVersion(), kDefaultShellMajor);  // no machine.ini
  const std::pair<const char*, uint32_t> cases[] = {
      {"[os]\nShellMajor=4\n", 4},
      {"[OS]\nshellmajor=0\n", 0},  // no version from the shell
      {"[os]\nShellMajor=-1\n", kDefaultShellMajor},
      {"[os]\nShellMajor=\n", kDefaultShellMajor},
      {"[os]\nMajor=4\n", kDefaultShellMajor},
  };
  for (const auto& [ini, expected] : cases) {
    WriteMachineIni(ini);
    EXPECT_EQ(ShellMajorVersion(), expected) << ini;
  }
}

}  // namespace
}  // namespace platform
