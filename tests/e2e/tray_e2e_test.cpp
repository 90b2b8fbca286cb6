// linkwell itself, headless, with wlansimd and Linkwell_Auth: it joins the demo machine's
// WPA2-PSK network by itself, follows a network leaving range, saves its profiles on SIGTERM,
// and stays a single instance. Waits are for real processes (poll ticks of one second).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/machine.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "station/connection/wireless_profile.h"
#include "tests/e2e/process_fixture.h"

namespace e2e {
namespace {

constexpr const char* kDriverKey =
    "System\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\0001";

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TrayScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TARSEL_TRACE", (s_.Root() / "trace.log").c_str(), 1);
    ASSERT_EQ(s_.Run("wlansim", "boards").status, 0);  // the demo machine
    ASSERT_TRUE(platform::RegPutString(platform::RegRoot::LocalMachine,
                                       "Software\\Brevant\\Linkwell", "InstallDir",
                                       platform::testing::BinDir().string() + "/"));
  }
  void TearDown() override {
    if (pid_ > 0 && platform::IsProcessRunning(pid_)) {
      kill(pid_, SIGKILL);
      platform::WaitForProcessExit(pid_, 2000);
    }
    unsetenv("TARSEL_TRACE");
  }
  void StartLinkwell() {
    auto started =
        platform::StartProcess("\"" + (platform::testing::BinDir() / "linkwell").string() + "\"",
                               platform::ShowWindow::Hidden);
    ASSERT_TRUE(started.started);
    pid_ = started.pid;
  }
  std::string Output() { return ReadFile(platform::RunDirectory() / "linkwell.log"); }
  // Waits (real time, up to `seconds`) for `text` to appear in linkwell's output after `from`.
  bool AwaitOutput(const std::string& text, size_t from = 0, int seconds = 30) {
    for (int i = 0; i < seconds * 10; ++i) {
      std::string out = Output();
      if (out.size() > from && out.find(text, from) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  Scenario s_;
  int pid_ = 0;
};

TEST_F(TrayScenario, JoinsFollowsTheNetworkSavesAndStaysSingle) {
  StartLinkwell();
  ASSERT_TRUE(AwaitOutput("tip=\"Connected to: HomeNet|Signal Strength: Excellent\"")) << Output();

  // HomeNet leaves: the disconnected tip, then the next preferred network in range.
  size_t mark = Output().size();
  ASSERT_EQ(s_.Run("wlansim", "net range HomeNet out").status, 0);
  ASSERT_TRUE(AwaitOutput("icon=not-connected", mark)) << Output();
  ASSERT_TRUE(AwaitOutput("tip=\"Connected to: OfficeWEP|", mark)) << Output();

  // HomeNet comes back: no roaming by list order while connected.
  ASSERT_EQ(s_.Run("wlansim", "net range HomeNet in").status, 0);
  mark = Output().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // two poll ticks
  EXPECT_EQ(Output().find("Connected to: HomeNet", mark), std::string::npos) << Output();
  EXPECT_NE(s_.Run("wlansim", "state 1").out.find("\"OfficeWEP\""), std::string::npos);

  // A second start ends at once; the first one is asked for its available networks.
  Result second = s_.Run("linkwell");
  EXPECT_EQ(second.status, 0);
  for (int i = 0;
       i < 50 && ReadFile(s_.Root() / "trace.log").find("command 2003") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(ReadFile(s_.Root() / "trace.log").find("command 2003"), std::string::npos);

  // SIGTERM closes it: the icon goes and the profiles are saved (the policies come back).
  platform::RegKey key;
  ASSERT_EQ(platform::RegOpenKey(platform::RegRoot::LocalMachine, kDriverKey, &key),
            platform::RegResult::Ok);
  ASSERT_EQ(platform::RegDeleteValue(key, "NetToAcc"), platform::RegResult::Ok);
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  int code = -1;
  ASSERT_TRUE(platform::WaitForProcessExit(pid_, 15000, &code));
  EXPECT_EQ(code, 0);
  EXPECT_NE(Output().find("tray: removed"), std::string::npos);
  auto stored = platform::RegGetValue(platform::RegRoot::LocalMachine, kDriverKey, "Prof1");
  ASSERT_TRUE(stored);
  auto profile = station::WirelessProfile::Decode(stored->data);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->SsidText(), "OfficeWEP");  // k = 1 is the list's last stored profile
  EXPECT_EQ(platform::RegGetDword(platform::RegRoot::LocalMachine, kDriverKey, "NetToAcc"), 0u);
  EXPECT_EQ(platform::RegGetDword(platform::RegRoot::LocalMachine, kDriverKey, "ProfNum"), 2u);
}

}  // namespace
}  // namespace e2e
