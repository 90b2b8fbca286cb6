// Crash safety across real processes: programs killed with SIGKILL at random moments, then what
// the next start finds.
//
// Saves: save_loop_driver saves one store over and over (the preferred-network list, the
// access-point profile through a setter, the 802.1X profiles with DATA0003.DAT), alternating
// between two states; it is killed after a random delay, and a fresh process reads the store
// with the programs' own loaders: one state whole, and nothing of a save left pending.
//
// Hand-over: hubwell (as ./run installs it, headless) killed during its start sequence, while it
// runs and during its stop sequence, and linkwell killed during its switch to AP mode; then the
// next linkwell start repairs: the station side is given back whole (the wireless service running
// and automatic, no bridge members, no sharing, the board in its station role, "APMode" FALSE,
// the journal cleared), or, when the access point was meant to run, hubwell comes back with its
// cell.
//
// Rounds: TARSEL_CRASH_ROUNDS (default 20 kills per store; the hand-over moments once each, and
// that many random ones more when set). TARSEL_CRASH_SEED repeats a run's delays.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "common/ics_config.h"
#include "platform/process.h"
#include "tests/e2e/process_fixture.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

constexpr const char* kCard = "0001";
constexpr const char* kDriverKey =
    "HKLM\\System\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\0001";
constexpr const char* kJournal = "HKLM\\Software\\Brevant\\Hubwell";

constexpr const char* kApStarting = "balloon=\"Starting Software AP...\" title=\"Software AP\"";
constexpr const char* kApFinished =
    "balloon=\"Finished, clicked here to start AP controller.\" title=\"Software AP\"";
// How linkwell's start reports `hubwell --repair`'s outcome (the beginnings of the lines).
constexpr const char* kRepaired = "linkwell: hubwell: an interrupted hand-over was repaired";
constexpr const char* kResumes = "linkwell: hubwell: the access point was running";

// Bounds of the waits for real processes (the sanitizer build starts Qt slowly).
constexpr int kStartSeconds = 60;
constexpr int kLinkwellSeconds = 60;

int Rounds(int fallback) {
  const char* text = std::getenv("TARSEL_CRASH_ROUNDS");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : fallback;
}

bool LongRun() {
  return std::getenv("TARSEL_CRASH_ROUNDS") != nullptr;
}

// The run's random source; its seed is printed so a failing run can be repeated.
std::mt19937& Random() {
  static std::mt19937 random = [] {
    const char* text = std::getenv("TARSEL_CRASH_SEED");
    const unsigned seed =
        text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : std::random_device{}();
    std::printf("crash seed: %u (TARSEL_CRASH_SEED repeats it)\n", seed);
    return std::mt19937(seed);
  }();
  return random;
}

int Between(int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(Random());
}

// Ends a process this test started (or one the programs started) and reaps it when it is ours.
void Kill(int pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  platform::WaitForProcessExit(pid, 5000);
}

size_t Count(const std::string& text, const std::string& needle, size_t from = 0) {
  size_t n = 0;
  for (size_t at = text.find(needle, from); at != std::string::npos;
       at = text.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

// ---- saves killed midway ----

class SaveKillTest : public ::testing::TestWithParam<const char*> {
 protected:
  std::filesystem::path Driver() const { return platform::testing::BinDir() / "save_loop_driver"; }
  std::string Log() const { return ReadFile(platform::ProcessLogFile(Driver())); }

  Scenario s_;
};

TEST_P(SaveKillTest, EveryKillLeavesOneSaveWhole) {
  const std::string store = GetParam();
  ASSERT_EQ(s_.Run("wlansim", "boards").status, 0);
  if (store == "ap") {
    // The profile is applied to the running access-point driver, as hubwell's setters do.
    const Result toAp = s_.Run("ap_profile_driver", std::string(kCard) + " to-ap");
    ASSERT_EQ(toAp.status, 0) << toAp.out << toAp.err;
  }
  const Result first = s_.Run("save_loop_driver", "save " + store + " " + kCard + " 1");
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  ASSERT_TRUE(Contains(first.out, "saved A")) << first.out;

  const int rounds = Rounds(20);
  int failures = 0, kills = 0, midway = 0;
  size_t saves = 0;
  std::map<std::string, int> verdicts;
  for (int round = 0; round < rounds; ++round) {
    const size_t from = Log().size();
    const platform::ProcessStart started = platform::StartProcess(
        "\"" + Driver().string() + "\" save " + store + " " + kCard, platform::ShowWindow::Hidden);
    ASSERT_TRUE(started.started);
    // Killed after its set-up, at a random moment of the loop.
    bool ready = false;
    for (int i = 0; i < 3000 && !ready; ++i) {
      ready = Log().find("ready\n", from) != std::string::npos;
      if (!ready) std::this_thread::sleep_for(milliseconds(5));
    }
    const int delay = Between(2, 150);
    std::this_thread::sleep_for(milliseconds(delay));
    Kill(started.pid);
    ++kills;
    ASSERT_TRUE(ready) << Log().substr(from);
    const std::string out = Log().substr(from);
    const size_t done = Count(out, "saved ");
    saves += done;
    if (done > 0) ++midway;

    const Result check = s_.Run("save_loop_driver", "check " + store + " " + kCard);
    const std::string verdict = check.out.substr(0, check.out.find('\n'));
    ++verdicts[verdict];
    if (check.status != 0 && ++failures <= 5) {
      ADD_FAILURE() << store << " round " << round << ": killed " << delay << " ms into the loop, "
                    << done << " saves done; the next start found:\n"
                    << check.out << check.err;
    }
  }
  std::printf(
      "%s: %d kills, %d after at least one completed save, %zu saves in all, %d failed "
      "checks; found",
      store.c_str(), kills, midway, saves, failures);
  for (const auto& [verdict, n] : verdicts) std::printf(" %s x%d", verdict.c_str(), n);
  std::printf("\n");
  EXPECT_GT(midway, 0) << "no kill landed inside the loop";
}

INSTANTIATE_TEST_SUITE_P(Stores, SaveKillTest, ::testing::Values("station", "ap", "auth"),
                         [](const auto& param) { return std::string(param.param); });

// ---- the hand-over killed midway ----

enum class Moment {
  StartWait,  // during the start sequence's first wait: the wireless service taken
  Bridging,   // at the start balloon: the bridge being made
  Switched,   // as soon as the board runs the access-point driver
  Running,    // the access point up
  Exiting,    // during the stop sequence of "Exit"
  ToStation,  // during the stop sequence of "Switch to STA mode"
};

const char* MomentName(Moment m) {
  switch (m) {
    case Moment::StartWait:
      return "during the start wait";
    case Moment::Bridging:
      return "at the start balloon";
    case Moment::Switched:
      return "right after the driver switch";
    case Moment::Running:
      return "while running";
    case Moment::Exiting:
      return "during the stop sequence of Exit";
    case Moment::ToStation:
      return "during the stop sequence of Switch to STA mode";
  }
  return "";
}

class HandOverCrashScenario : public InstalledScenario {
 protected:
  void SetUp() override {
    InstalledScenario::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Wlansim("boards").status, 0);
    stationFile_ = ReadFile(DriverFile("nq5ksta.sys"));
    ASSERT_FALSE(stationFile_.empty());
    ASSERT_TRUE(Contains(ReadFile(DriverFile("qv50.sys")), "Role=station\n"));
    // Every hubwell of the scenario, the ones linkwell starts too, serves its site on a free
    // port.
    port_ = FreePort();
    ASSERT_NE(port_, 0);
    std::ofstream(s_.Root() / "machine.ini") << "[web]\nport=" << port_ << "\n";
  }
  void TearDown() override {
    for (int pid : {hubwell_, linkwell_}) Kill(pid);
    InstalledScenario::TearDown();
  }

  std::filesystem::path DriverFile(const char* name) const {
    return s_.Root() / "system" / "drivers" / name;
  }
  Result Wlreg(const std::string& args) { return s_.RunAt(Programs() / "bin" / "wlreg", args); }
  std::string HubwellOutput() const { return ReadFile(platform::ProcessLogFile(Hubwell())); }
  std::string LinkwellOutput() const { return ReadFile(platform::ProcessLogFile(Linkwell())); }
  std::string BoardLine() { return LineWith(Wlansim("boards").out, std::string(kCard) + "  "); }
  std::string APMode() { return Wlreg("query '" + std::string(kDriverKey) + "' APMode").out; }
  std::string Journal() {
    return Wlreg("query '" + std::string(kJournal) + "' HandOverPending").out;
  }

  // hubwell started hidden, killed at `moment` (plus `extraMs`); false when the moment never
  // came (the failure says why).
  bool KillHubwellAt(Moment moment, int extraMs) {
    const size_t from = HubwellOutput().size();
    hubwell_ = StartHidden(Hubwell());
    if (hubwell_ <= 0) return false;
    auto output = [this] { return HubwellOutput(); };
    bool reached = true;
    switch (moment) {
      case Moment::StartWait:
        std::this_thread::sleep_for(milliseconds(1500));
        break;
      case Moment::Bridging:
        reached = AwaitText(output, kApStarting, from, kStartSeconds);
        break;
      case Moment::Switched:
        reached = Await([this] { return Contains(BoardLine(), " ap "); }, kStartSeconds);
        break;
      case Moment::Running:
        reached = AwaitText(output, kApFinished, from, kStartSeconds);
        break;
      case Moment::Exiting:
      case Moment::ToStation:
        reached =
            AwaitText(output, kApFinished, from, kStartSeconds) &&
            s_.RunAt(Hubwell(), moment == Moment::Exiting ? "--command 3025" : "--command 3024")
                    .status == 0;
        break;
    }
    std::this_thread::sleep_for(milliseconds(extraMs));
    Kill(hubwell_);
    hubwell_ = 0;
    EXPECT_TRUE(reached) << MomentName(moment) << " never came:\n" << HubwellOutput().substr(from);
    // "Switch to STA mode" may have started linkwell before the kill: it runs on, and takes
    // part in what follows as the next start would.
    return reached;
  }

  // Starts linkwell and waits until it has passed its repair (its first tray line); what it said
  // about the repair ("" when there was nothing to repair).
  std::string StartLinkwellAfterCrash(size_t* from) {
    // A linkwell that "Switch to STA mode" started before the kill ends too: the next start is
    // what is watched.
    for (int pid : PidsOf(Linkwell())) Kill(pid);
    *from = LinkwellOutput().size();
    linkwell_ = StartHidden(Linkwell());
    EXPECT_TRUE(AwaitText([this] { return LinkwellOutput(); }, "tray: ", *from, kLinkwellSeconds))
        << LinkwellOutput().substr(*from);
    return LineWith(LinkwellOutput().substr(*from), "linkwell: hubwell: ");
  }

  // The station side given back whole, and nothing of the hand-over left.
  void ExpectStationSide(const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(PidsOf(Hubwell()).empty());
    EXPECT_FALSE(Contains(Journal(), "HandOverPending")) << Journal();
    EXPECT_EQ(Wlansim("wzc status").out, "WZCSVC: running (start automatic)\n");
    EXPECT_EQ(StateValue(Wlansim("bridge").out, "members"), "none") << Wlansim("bridge").out;
    const std::string share = Wlansim("share").out;
    EXPECT_EQ(StateValue(share, "public"), "none") << share;
    EXPECT_EQ(StateValue(share, "private"), "none") << share;
    EXPECT_TRUE(Contains(BoardLine(), " present ") && Contains(BoardLine(), " station "))
        << BoardLine();
    EXPECT_EQ(StateValue(Wlansim(std::string("state ") + kCard).out, "driver"), "station");
    EXPECT_TRUE(ReadFile(DriverFile("qv50.sys")) == stationFile_)
        << "the board's service file is not the station driver";
    EXPECT_TRUE(Contains(APMode(), "FALSE")) << APMode();
    const std::optional<common::IcsConfig> ics = common::ReadIcsConfig();
    EXPECT_EQ(ics ? ics->gateway : 0u, common::kIcsModeAccessPoint);
  }

  // hubwell back (started by linkwell's hand-over) with its cell, the journal set.
  void ExpectAccessPointBack(size_t linkwellFrom, const std::string& what) {
    SCOPED_TRACE(what);
    // linkwell starts hubwell shown: its lines land in linkwell's output.
    ASSERT_TRUE(
        AwaitText([this] { return LinkwellOutput(); }, kApFinished, linkwellFrom, kStartSeconds))
        << LinkwellOutput().substr(linkwellFrom);
    EXPECT_EQ(PidsOf(Hubwell()).size(), 1u);
    EXPECT_TRUE(Contains(Journal(), "0x00000002")) << Journal();  // a controller's
    EXPECT_EQ(Wlansim("wzc status").out, "WZCSVC: stopped (start manual)\n");
    EXPECT_TRUE(Contains(APMode(), "TRUE")) << APMode();
    const std::string state = Wlansim(std::string("state ") + kCard).out;
    EXPECT_EQ(StateValue(state, "driver"), "access point") << state;
    EXPECT_FALSE(StateValue(state, "cell").empty()) << state;
    EXPECT_TRUE(Contains(Wlansim("bridge").out, "Wireless Network Connection"))
        << Wlansim("bridge").out;
  }

  // After a kill: linkwell's next start, then one of the two consistent ends. `expectAp`:
  // nullopt when either may come (the kill raced the step that decides it).
  void RecoverAndCheck(const std::string& what, std::optional<bool> expectAp) {
    size_t from = 0;
    const std::string said = StartLinkwellAfterCrash(&from);
    const bool apBack = Contains(said, kResumes);
    if (expectAp) {
      EXPECT_EQ(apBack, *expectAp) << what << ": linkwell said \"" << said << "\"";
    }
    if (apBack) {
      ExpectAccessPointBack(from, what);
    } else {
      EXPECT_TRUE(said.empty() || Contains(said, kRepaired)) << what << ": " << said;
      ExpectStationSide(what);
    }
  }

  uint16_t port_ = 0;
  int hubwell_ = 0;
  int linkwell_ = 0;
  std::string stationFile_;
};

TEST_F(HandOverCrashScenario, HubwellKilledDuringItsStartWaitIsRepairedByLinkwell) {
  ASSERT_TRUE(KillHubwellAt(Moment::StartWait, 0));
  EXPECT_TRUE(Contains(Journal(), "0x00000002")) << Journal();  // a controller's
  EXPECT_EQ(Wlansim("wzc status").out, "WZCSVC: stopped (start manual)\n");
  RecoverAndCheck(MomentName(Moment::StartWait), false);
}

TEST_F(HandOverCrashScenario, HubwellKilledWhileRunningComesBackThroughLinkwell) {
  ASSERT_TRUE(KillHubwellAt(Moment::Running, 0));
  RecoverAndCheck(MomentName(Moment::Running), true);
}

TEST_F(HandOverCrashScenario, HubwellKilledDuringItsStopSequenceEndsConsistent) {
  const int delay = Between(0, 1500);
  ASSERT_TRUE(KillHubwellAt(Moment::Exiting, delay));
  RecoverAndCheck(std::string(MomentName(Moment::Exiting)) + " +" + std::to_string(delay) + " ms",
                  std::nullopt);
}

// linkwell killed while it hands the board over: before hubwell starts the next linkwell gives the
// station side back; after, hubwell carries on and brings its access point up.
TEST_F(HandOverCrashScenario, LinkwellKilledDuringItsSwitchToApModeEndsConsistent) {
  const int rounds = LongRun() ? Rounds(1) : 1;
  for (int round = 0; round < rounds; ++round) {
    const int delay = Between(0, 4500);
    const std::string what = "linkwell killed " + std::to_string(delay) + " ms into its switch";
    SCOPED_TRACE(what);
    size_t from = LinkwellOutput().size();
    linkwell_ = StartHidden(Linkwell());
    ASSERT_TRUE(AwaitText([this] { return LinkwellOutput(); }, "tray: ", from, kLinkwellSeconds))
        << LinkwellOutput().substr(from);
    const Result posted = s_.RunAt(Linkwell(), "--command 2017");
    ASSERT_EQ(posted.status, 0) << posted.err;
    std::this_thread::sleep_for(milliseconds(delay));
    Kill(linkwell_);
    linkwell_ = 0;
    const std::vector<int> hubwells = PidsOf(Hubwell());
    if (!hubwells.empty()) {
      // hubwell was started before the kill and carries on.
      ASSERT_TRUE(AwaitText([this] { return LinkwellOutput(); }, kApFinished, from, kStartSeconds))
          << LinkwellOutput().substr(from);
      EXPECT_EQ(StateValue(Wlansim(std::string("state ") + kCard).out, "driver"), "access point");
      EXPECT_TRUE(Contains(Journal(), "0x00000002")) << Journal();  // a controller's
      // Its exit gives everything back.
      ASSERT_EQ(s_.RunAt(Hubwell(), "--command 3025").status, 0);
      for (int pid : hubwells) {
        EXPECT_TRUE(Await([pid] { return !ProcessAlive(pid); }, 30));
      }
      ExpectStationSide(what + ", then hubwell's exit");
    } else {
      RecoverAndCheck(what, false);
      Kill(linkwell_);
      linkwell_ = 0;
    }
  }
}

// The long run: random moments with random extra delays, each followed by linkwell's start.
TEST_F(HandOverCrashScenario, RandomKillsOfHubwellEndConsistent) {
  if (!LongRun()) GTEST_SKIP() << "set TARSEL_CRASH_ROUNDS for the randomised run";
  const int rounds = Rounds(1);
  std::map<std::string, int> ends;
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    const auto moment = static_cast<Moment>(Between(0, 5));
    const int delay = Between(0, moment == Moment::StartWait ? 4000 : 1500);
    const std::string what = "round " + std::to_string(round) + ": " + MomentName(moment) + " +" +
                             std::to_string(delay) + " ms";
    std::printf("%s\n", what.c_str());
    if (!KillHubwellAt(moment, delay)) break;
    RecoverAndCheck(
        what, moment == Moment::Running && delay == 0 ? std::optional<bool>(true) : std::nullopt);
    ++ends[std::string(MomentName(moment)) +
           (PidsOf(Hubwell()).empty() ? " -> station" : " -> access point")];
    // Back to the station side for the next round: hubwell's exit, then linkwell's.
    for (int pid : PidsOf(Hubwell())) {
      s_.RunAt(Hubwell(), "--command 3025");
      Await([pid] { return !ProcessAlive(pid); }, 30);
    }
    for (int pid : PidsOf(Linkwell())) Kill(pid);
    linkwell_ = 0;
  }
  for (const auto& [end, n] : ends) std::printf("%s: %d\n", end.c_str(), n);
}

}  // namespace
}  // namespace e2e
