/*
 * End-to-end checks of adapter discovery and of the simulator daemon's lifetime. linkwell
 * --list-adapters is checked against the default boards as they are unplugged and plugged,
 * including the one-time registry writes each board's first open makes and an injected open
 * failure that hides a board once. The daemon must stop on SIGTERM or when its machine root is
 * removed, run only once per root, and refuse bad environment files. Results are read back through
 * wlreg export and wlansim's log, boards and env commands.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/e2e/process_fixture.h"

namespace e2e {
namespace {

// Each search restarts one character past the last match, so overlapping occurrences are counted
// too.
int CountLines(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Polls up to 150 times at 20 ms, about 3 s, and reports whether the process has gone.
bool WaitGone(int pid) {
  for (int i = 0; i < 150 && ProcessAlive(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return !ProcessAlive(pid);
}

TEST(DiscoveryScenario, ListsTheDefaultBoardsAndFollowsUnplugging) {
  Scenario s;
  Result first = s.Run("linkwell", "--list-adapters");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out,
            "0001  0  MQ41N    802.11g MiniPCI Wireless Network Adapter\n"
            "0002  3  NX5201   Wireless 11g USB 2.0 Stick\n");

  // First open: "Setup" and "CountryRegion" in each driver key, one region request per board.
  Result exported = s.Run("wlreg",
                          "export 'HKLM\\System\\CurrentControlSet\\Control\\Class\\"
                          "{4D36E972-E325-11CE-BFC1-08002BE10318}'");
  ASSERT_EQ(exported.status, 0) << exported.err;
  // Two matches each, one per board, since the export covers the whole class key holding both
  // driver keys.
  EXPECT_EQ(CountLines(exported.out, "\"Setup\"=hex(2):31,00\n"), 2);
  EXPECT_EQ(CountLines(exported.out, "\"CountryRegion\"=\"2\"\n"), 2);

  // A second process finds "Setup" already 1 and sends no region again.
  ASSERT_EQ(s.Run("linkwell", "--list-adapters").status, 0);
  for (const char* board : {"1", "2"}) {
    Result log = s.Run("wlansim", std::string("log --board ") + board);
    ASSERT_EQ(log.status, 0) << log.err;
    EXPECT_EQ(CountLines(log.out, "QV_OID_802_11_SET_COUNTRY_REGION 02000000 -> ok"), 1) << log.out;
  }

  ASSERT_EQ(s.Run("wlansim", "unplug 1").status, 0);
  Result after = s.Run("linkwell", "--list-adapters");
  EXPECT_EQ(after.out, "0002  3  NX5201   Wireless 11g USB 2.0 Stick\n");
  ASSERT_EQ(s.Run("wlansim", "unplug 2").status, 0);
  Result none = s.Run("linkwell", "--list-adapters");
  EXPECT_EQ(none.status, 0);
  // With no board left, linkwell still exits 0 and prints a message instead of an empty list.
  EXPECT_EQ(none.out, "No supported wireless adapter found.\n");

  ASSERT_EQ(s.Run("wlansim", "plug 5").status, 0);
  // The plugged board gets the new key 0003, so the keys of the unplugged boards are not reused.
  EXPECT_EQ(s.Run("linkwell", "--list-adapters").out,
            "0003  5  NX5101B  802.11g MiniPCI Wireless Adapter\n");
}

TEST(DiscoveryScenario, InjectedOpenFailureHidesABoardOnce) {
  Scenario s;
  // Board 1's next open fails once, so only the first listing drops it and the second shows both
  // boards again.
  ASSERT_EQ(s.Run("wlansim", "fail open 1 --board 1").status, 0);
  EXPECT_EQ(s.Run("linkwell", "--list-adapters").out,
            "0002  3  NX5201   Wireless 11g USB 2.0 Stick\n");
  EXPECT_EQ(s.Run("linkwell", "--list-adapters").out,
            "0001  0  MQ41N    802.11g MiniPCI Wireless Network Adapter\n"
            "0002  3  NX5201   Wireless 11g USB 2.0 Stick\n");
}

TEST(DaemonScenario, StopsOnSigtermAndLeavesNoSocket) {
  Scenario s;
  ASSERT_EQ(s.Run("wlansim", "boards").status, 0);
  int pid = s.DaemonPid();
  ASSERT_TRUE(ProcessAlive(pid));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_TRUE(WaitGone(pid));
  // After SIGTERM the daemon must have removed its socket file before exiting.
  EXPECT_FALSE(std::filesystem::exists(s.Root() / "run" / "wlansimd.sock"));
  // The boards survive the daemon: the next one loads them.
  ASSERT_EQ(s.Run("wlansim", "unplug 2").status, 0);
  Result boards = s.Run("wlansim", "boards");
  // The unplug ran against a freshly started daemon, and its board list still shows 0002 as
  // unplugged.
  EXPECT_NE(boards.out.find("0002  product 3"), std::string::npos) << boards.out;
  EXPECT_NE(boards.out.find("unplugged"), std::string::npos) << boards.out;
}

TEST(DaemonScenario, ExitsWhenItsMachineRootIsRemoved) {
  int pid = 0;
  {
    Scenario s;
    ASSERT_EQ(s.Run("wlansim", "boards").status, 0);
    pid = s.DaemonPid();
    ASSERT_TRUE(ProcessAlive(pid));
    // The inner scope ends before the wait, so the Scenario's own clean-up has also run while the
    // daemon is expected to exit.
    std::filesystem::remove_all(s.Root());
  }
  EXPECT_TRUE(WaitGone(pid));
}

TEST(DaemonScenario, OneDaemonPerMachineRoot) {
  Scenario s;
  ASSERT_EQ(s.Run("wlansim", "boards").status, 0);
  Result second = s.Run("wlansimd", "--idle 5");
  EXPECT_EQ(second.status, 0);
  // A second daemon for the same root reports "already running" on stderr but exits with status 0,
  // not as an error.
  EXPECT_NE(second.err.find("already running"), std::string::npos) << second.err;
}

TEST(DaemonScenario, EnvironmentLoadsFromAFileAndBadFilesAreRefused) {
  Scenario s;
  auto good = s.Root() / "temp" / "env.json";
  std::ofstream(good) << R"({"networks":[{"ssid":"Only","bssid":"02:00:00:00:00:09"}]})";
  ASSERT_EQ(s.Run("wlansim", "env load " + ShellQuote(good.string())).status, 0);
  EXPECT_NE(s.Run("wlansim", "env").out.find("\"Only\""), std::string::npos);

  auto bad = s.Root() / "temp" / "bad.json";
  std::ofstream(bad) << R"({"networks":[{"ssid":"X","bssid":"nope"}]})";
  Result r = s.Run("wlansim", "env load " + ShellQuote(bad.string()));
  // A malformed bssid is refused with status 2, and the error names the field.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("bssid"), std::string::npos);
  // A refused load leaves the previously loaded environment in place.
  EXPECT_NE(s.Run("wlansim", "env").out.find("\"Only\""), std::string::npos);
}

}  // namespace
}  // namespace e2e
