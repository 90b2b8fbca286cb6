// linkwell as ./run installs it (scripts/install into the scenario's machine root, then
// programs/linkwell/linkwell, headless), with wlansimd and the Linkwell_Auth it starts itself:
// it joins the demo machine's WPA2-PSK network, follows a network leaving range, lives through
// the simulator going away, an authentication service that died, an unplugged board, a switch to
// a hubwell that cannot start and the removal of its machine root. Nothing the installer writes
// is written here. Waits are for real processes (poll ticks of one second).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "platform/machine.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "station/connection/wireless_profile.h"
#include "tests/e2e/process_fixture.h"

namespace e2e {
namespace {

constexpr const char* kDriverKey =
    "System\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\0001";
constexpr const char* kHomeNetJoined =
    "tip=\"Connected to: HomeNet|Why: first preferred network in range|Signal Strength: "
    "Excellent\"";

class TrayScenario : public InstalledScenario {
 protected:
  void TearDown() override {
    // By its pid too: a linkwell whose program file went with the machine root is not found by
    // its path.
    if (pid_ > 0 && platform::IsProcessRunning(pid_)) {
      kill(pid_, SIGKILL);
      platform::WaitForProcessExit(pid_, 2000);
    }
    InstalledScenario::TearDown();
  }
  void StartLinkwell() {
    pid_ = StartHidden(Linkwell());
    ASSERT_GT(pid_, 0);
  }
  std::string Output() { return ReadFile(platform::RunDirectory() / "linkwell.log"); }
  // Waits (real time, up to `seconds`) for `text` to appear in linkwell's output after `from`.
  bool AwaitOutput(const std::string& text, size_t from = 0, int seconds = 30) {
    return AwaitText([this] { return Output(); }, text, from, seconds);
  }

  int pid_ = 0;
};

TEST_F(TrayScenario, JoinsFollowsTheNetworkOutlivesTheSimulatorSavesAndStaysSingle) {
  StartLinkwell();
  // The installer's InstallDir leads linkwell to its authentication service: WPA2-PSK first.
  ASSERT_TRUE(AwaitOutput(kHomeNetJoined)) << Output();
  EXPECT_EQ(ReadFile(platform::RunDirectory() / "Linkwell_Auth.log").find("already running"),
            std::string::npos);
  const std::vector<int> service = PidsOf(AuthService());
  ASSERT_EQ(service.size(), 1u);
  // Qt gets a runtime folder of the machine root when the session has none: no warning.
  EXPECT_EQ(Output().find("XDG_RUNTIME_DIR"), std::string::npos) << Output();

  // The simulator goes away: linkwell starts it again and joins anew (the board's driver state
  // went with the daemon); the same authentication service does the handshake.
  size_t mark = Output().size();
  ASSERT_EQ(Wlansim("shutdown").status, 0);
  ASSERT_TRUE(AwaitOutput("icon=not-connected", mark)) << Output();
  ASSERT_TRUE(AwaitOutput(kHomeNetJoined, mark)) << Output();
  EXPECT_TRUE(platform::IsProcessRunning(pid_));
  EXPECT_EQ(PidsOf(AuthService()), service);

  // HomeNet leaves: the disconnected tip, then the next preferred network in range.
  mark = Output().size();
  ASSERT_EQ(Wlansim("net range HomeNet out").status, 0);
  ASSERT_TRUE(AwaitOutput("icon=not-connected", mark)) << Output();
  ASSERT_TRUE(AwaitOutput("tip=\"Connected to: OfficeWEP|", mark)) << Output();

  // HomeNet comes back: no roaming by list order while connected.
  ASSERT_EQ(Wlansim("net range HomeNet in").status, 0);
  mark = Output().size();
  // Two whole poll ticks seen on the board: each asks the media state once (three queries
  // span at least two ticks).
  ASSERT_EQ(Wlansim("log --board 1 --clear").status, 0);
  auto mediaQueries = [&] {
    const std::string log = Wlansim("log --board 1").out;
    size_t n = 0;
    for (size_t at = log.find("OID_GEN_MEDIA_CONNECT_STATUS"); at != std::string::npos;
         at = log.find("OID_GEN_MEDIA_CONNECT_STATUS", at + 1)) {
      ++n;
    }
    return n;
  };
  ASSERT_TRUE(Await([&] { return mediaQueries() >= 3; })) << Wlansim("log --board 1").out;
  EXPECT_EQ(Output().find("Connected to: HomeNet", mark), std::string::npos) << Output();
  EXPECT_NE(Wlansim("state 1").out.find("\"OfficeWEP\""), std::string::npos);

  // A second start says so and ends at once; the first one is asked for its networks.
  Result second = s_.RunAt(Linkwell());
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, "linkwell is already running; it shows its available networks.\n");
  EXPECT_TRUE(Await(
      [&] { return ReadFile(s_.Root() / "trace.log").find("command 2003") != std::string::npos; }));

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
  // The service was told to end with it.
  EXPECT_TRUE(Await([&] { return PidsOf(AuthService()).empty(); }, 5));
}

TEST_F(TrayScenario, AnAuthenticationServiceThatDiedIsStartedAgain) {
  StartLinkwell();
  ASSERT_TRUE(AwaitOutput(kHomeNetJoined)) << Output();
  const std::vector<int> first = PidsOf(AuthService());
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(Wlansim("net range OfficeWEP out").status, 0);  // HomeNet is the only way back

  ASSERT_EQ(kill(first[0], SIGKILL), 0);
  ASSERT_TRUE(Await([&] { return PidsOf(AuthService()).empty(); }, 5));
  size_t mark = Output().size();
  ASSERT_EQ(Wlansim("net range HomeNet out").status, 0);
  ASSERT_TRUE(AwaitOutput("icon=not-connected", mark)) << Output();
  ASSERT_EQ(Wlansim("net range HomeNet in").status, 0);
  ASSERT_TRUE(AwaitOutput(kHomeNetJoined, mark)) << Output();
  const std::vector<int> second = PidsOf(AuthService());
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second, first);
  EXPECT_NE(ReadFile(s_.Root() / "trace.log").find("authentication service started"),
            std::string::npos);
}

TEST_F(TrayScenario, WithoutAnAdapterItSaysSoAndShowsNoIcon) {
  ASSERT_EQ(Wlansim("unplug 1").status, 0);
  ASSERT_EQ(Wlansim("unplug 2").status, 0);
  StartLinkwell();
  ASSERT_TRUE(
      AwaitOutput("linkwell: no supported wireless adapter found; waiting for one\n", 0, 10))
      << Output();
  EXPECT_EQ(Output().find("tray: icon="), std::string::npos);
  // Plugged back in, it is found on the next tick after the device change.
  ASSERT_EQ(Wlansim("replug 1").status, 0);
  EXPECT_TRUE(AwaitOutput("tray: icon=", 0, 10)) << Output();
}

TEST_F(TrayScenario, UnplugFailedSwitchAndARemovedMachineRoot) {
  StartLinkwell();
  ASSERT_TRUE(AwaitOutput(kHomeNetJoined)) << Output();

  // Unplugging the board in use is noticed: the other board is taken, with no traffic icon.
  size_t mark = Output().size();
  ASSERT_EQ(Wlansim("log --board 2 --clear").status, 0);
  ASSERT_EQ(Wlansim("unplug 1").status, 0);
  ASSERT_TRUE(AwaitOutput("tray: icon=not-connected", mark, 10)) << Output();
  EXPECT_TRUE(Await(
      [&] {
        return Wlansim("log --board 2").out.find("OID_GEN_MEDIA_CONNECT_STATUS") !=
               std::string::npos;
      },
      10));
  ASSERT_EQ(Wlansim("replug 1").status, 0);

  // "Switch to AP Mode" while hubwell's program file is missing from its install folder (a
  // damaged installation): the switch is undone, said, and linkwell goes on with the operating
  // system's service as it was.
  const auto hubwell = Programs() / "hubwell" / "hubwell";
  std::filesystem::rename(hubwell, hubwell.string() + ".moved");
  const std::string wzcBefore = Wlansim("wzc status").out;
  mark = Output().size();
  Result posted = s_.RunAt(Linkwell(), "--command 2017");
  ASSERT_EQ(posted.status, 0) << posted.err;
  ASSERT_TRUE(
      AwaitOutput("msgbox: Switch to AP Mode: The access-point utility could not be "
                  "started. The adapter stays in station mode.",
                  mark, 20))
      << Output();
  EXPECT_TRUE(platform::IsProcessRunning(pid_));
  EXPECT_EQ(Wlansim("wzc status").out, wzcBefore);
  // Back in station mode: the poll ticks run again and see the parked adapter disconnected
  // (the USB stick in use now has no preferred network to join).
  EXPECT_TRUE(AwaitOutput("tray: icon=not-connected", mark)) << Output();

  // The machine root goes: linkwell, its service and the simulator end, and nothing makes the
  // root again.
  const std::vector<int> service = PidsOf(AuthService());
  const int daemon = s_.DaemonPid();
  std::error_code ec;
  std::filesystem::remove_all(s_.Root(), ec);
  int code = -1;
  EXPECT_TRUE(platform::WaitForProcessExit(pid_, 10000, &code));
  EXPECT_EQ(code, 0);
  for (int pid : service) EXPECT_TRUE(Await([&] { return !ProcessAlive(pid); }, 10)) << pid;
  EXPECT_TRUE(Await([&] { return !ProcessAlive(daemon); }, 10));
  EXPECT_FALSE(std::filesystem::exists(s_.Root()));
}

// linkwell's command line as installed: each argument's status and what it says.
TEST(LinkwellCli, ArgumentsGiveTheirStatusAndOutput) {
  Scenario s;
  ASSERT_EQ(s.Install().status, 0);
  const auto linkwell = s.Root() / "programs" / "linkwell" / "linkwell";
  struct Case {
    std::string args;
    int status;
    std::string out;  // the start of standard output
    std::string err;  // a part of standard error
  };
  const Case cases[] = {
      {"--version", 0, std::string("linkwell ") + TARSEL_VERSION + "\n", ""},
      {"--help", 0, "usage: linkwell", ""},
      {"--bogus", 2, "", "linkwell: unknown argument --bogus (see --help)"},
      {"--command 2003", 1, "", "linkwell is not running"},
      {"--command x", 2, "", "--command needs a command id from 2000 to 3100"},
      {"--command 9", 2, "", "--command needs a command id from 2000 to 3100"},
      {"--command", 2, "", "--command takes one ID"},
      {"--list-adapters", 0, "0001  0  MQ41N", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = s.RunAt(linkwell, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

// A registry store that cannot be used is named with the reason, and linkwell does not run empty.
TEST(LinkwellCli, AStoreThatCannotBeUsedIsNamed) {
  Scenario s;
  ASSERT_EQ(s.Install().status, 0);
  const auto store = s.Root() / "registry.db";
  for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(store.string() + suffix);
  std::ofstream(store, std::ios::trunc) << std::string(8192, 'x');
  for (const char* args : {"", "--list-adapters"}) {
    SCOPED_TRACE(args);
    Result r = s.RunAt(s.Root() / "programs" / "linkwell" / "linkwell", args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("linkwell: cannot use the registry store: " + store.string()),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("not a database"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace e2e
