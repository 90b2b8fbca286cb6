// scripts/install and ./run as a user meets them: two installs at once into one fresh machine
// root, an install that cannot complete, and ./run without any place for a machine root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "platform/registry.h"
#include "tests/e2e/process_fixture.h"

namespace e2e {
namespace {

const std::filesystem::path kSource = TARSEL_SOURCE_DIR;

// Everything ./run relies on in an installed machine root, and nothing half-written beside it.
void ExpectInstalled(const std::filesystem::path& root) {
  // The administration pages are installed as the source tree has them.
  std::set<std::string> pages;
  for (const auto& entry : std::filesystem::directory_iterator(kSource / "res" / "html")) {
    pages.insert(entry.path().filename().string());
  }
  EXPECT_TRUE(pages.count("index.asp") && pages.count("indexG.asp"));
  const std::map<std::string, std::set<std::string>> folders = {
      {"programs/linkwell",
       {"linkwell", "linkwell.vinfo", "liblinkwell.so", "Linkwell_Auth", "Linkwell_Auth.vinfo"}},
      {"programs/hubwell", {"hubwell", "hubwell.vinfo", "html"}},
      {"programs/hubwell/html", pages},
      {"programs/bin",
       {"wlansimd", "wlansimd.vinfo", "wlansim", "wlansim.vinfo", "wlreg", "wlreg.vinfo"}},
  };
  for (const auto& [folder, expected] : folders) {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
      found.insert(entry.path().filename().string());
    }
    EXPECT_EQ(found, expected) << folder;
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(root / "system" / "Wlan.ini"));
  // The install folders end in a separator: readers append program names to them.
  for (const char* program : {"Linkwell", "Hubwell"}) {
    auto dir = platform::RegGetString(platform::RegRoot::LocalMachine,
                                      std::string("Software\\Brevant\\") + program, "InstallDir");
    ASSERT_TRUE(dir) << program;
    EXPECT_TRUE(dir->ends_with("/")) << *dir;
  }
}

TEST(InstallScenario, TwoInstallsAtOnceIntoAFreshMachineBothSucceed) {
  Scenario s;
  Result a, b;
  std::thread other([&] { b = s.Install(); });
  a = s.Install();
  other.join();
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(b.status, 0) << b.err;
  ExpectInstalled(s.Root());
}

TEST(InstallScenario, AnInstallThatCannotCompleteFailsLoudly) {
  Scenario s;
  const auto partial = s.Root() / "temp" / "partial-build";
  std::filesystem::create_directories(partial);
  std::filesystem::copy_file(platform::testing::BinDir() / "linkwell", partial / "linkwell");
  struct Case {
    std::string bin;
    std::string message;
  };
  const Case cases[] = {
      {partial.string(), "liblinkwell.so is missing (build first)"},
      {(s.Root() / "temp" / "no-such-build").string(), "no build folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bin);
    Result r = s.RunAt(kSource / "scripts" / "install",
                       ShellQuote(c.bin) + " " + ShellQuote(s.Root().string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("install: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(InstallScenario, RunWithoutAPlaceForTheMachineRootSaysSo) {
  std::string out;
  const int status = platform::testing::RunCommand(
      "env -u HOME -u XDG_DATA_HOME -u TARSEL_MACHINE " + ShellQuote((kSource / "run").string()) +
          " wlansim boards 2>&1",
      &out);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("no place for the machine root"), std::string::npos) << out;
}

}  // namespace
}  // namespace e2e
