/*
 * End-to-end checks of the command-line programs run as real processes through a Scenario. Every
 * program answers --help, bad arguments end with status 2 and exactly one line on stderr, and
 * refusals name the wrong value or path. The daemon's lock failures name the lock file and the
 * reason, and a machine root too long for a socket address still serves clients. Run takes a
 * program name and a shell-parsed argument string and returns the status with the captured out and
 * err text, and Root() is the machine root the programs work against.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/e2e/process_fixture.h"

namespace e2e {
namespace {

TEST(Cli, EveryProgramAnswersHelp) {
  Scenario s;
  for (const char* program : {"linkwell", "hubwell", "wlansimd", "wlansim", "wlreg"}) {
    Result r = s.Run(program, "--help");
    EXPECT_EQ(r.status, 0) << program;
    // The search is case-sensitive, so each help text must contain a lowercase "usage".
    EXPECT_NE(r.out.find("usage"), std::string::npos) << program;
  }
}

TEST(Cli, BadArgumentsGetOneLineAndStatusTwo) {
  struct Case {
    const char* program;
    const char* args;
  };
  // Each case is one usage error: an unknown flag, a missing or malformed value, an unknown or
  // absent subcommand, too few or too many operands, or a file that cannot be read. The empty
  // string runs wlansim with no subcommand at all.
  const Case cases[] = {
      {"linkwell", "--bogus"},
      {"wlansimd", "--idle x"},
      {"wlansim", ""},
      {"wlansim", "frobnicate"},
      {"wlansim", "plug 6"},
      {"wlansim", "plug 0 --mac 00:11"},
      {"wlansim", "unplug"},
      {"wlansim", "unplug x"},
      {"wlansim", "fail NOT_AN_OID"},
      {"wlansim", "fail OID_802_11_SSID many"},
      {"wlansim", "log --board"},
      {"wlansim", "env load /nonexistent/file.json"},
      {"wlansim", "boards extra"},
  };
  Scenario s;
  for (const Case& c : cases) {
    Result r = s.Run(c.program, c.args);
    EXPECT_EQ(r.status, 2) << c.program << " " << c.args;
    // Counting newlines requires exactly one terminated line, so both an empty stderr and a
    // multi-line usage dump fail.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1)
        << c.program << " " << c.args << ": " << r.err;
  }
}

TEST(Cli, RefusalsSayWhatIsWrong) {
  Scenario s;
  // absent is never created, so any --machine pointing there must be refused. file is written as a
  // regular file before the cases run, so it exists but is not a folder.
  const std::string absent = (s.Root() / "absent").string();
  const std::string file = (s.Root() / "not-a-folder").string();
  struct Case {
    const char* program;
    std::string args;
    std::string says;
  };
  // Matches are substrings, so some cases check only the start of a message. 9999999999 and -1
  // must also be echoed back. The 20-digit value, past even unsigned 64-bit range, and ' 5' with a
  // leading space need only the range text.
  const Case cases[] = {
      {"wlansimd", "--idle 9999999999", "--idle must be 0 to 2592000 seconds, not 9999999999"},
      {"wlansimd", "--idle 2592001", "--idle must be 0 to 2592000 seconds"},
      {"wlansimd", "--idle 99999999999999999999", "--idle must be 0 to 2592000 seconds"},
      {"wlansimd", "--idle -1", "--idle must be 0 to 2592000 seconds, not -1"},
      {"wlansimd", "--idle ' 5'", "--idle must be 0 to 2592000 seconds"},
      {"wlansimd", "--idle", "--idle needs SECONDS"},
      {"wlansimd", "--machine", "--machine needs a folder"},
      {"wlansimd", "--machine ''", "--machine needs a folder"},
      {"wlansimd", "--machine " + ShellQuote(absent), "machine root " + absent + ": No such file"},
      {"wlansim", "--machine", "--machine needs a folder"},
      {"wlansim", "--machine=", "--machine needs a folder"},
      {"wlansim", "--machine " + ShellQuote(absent) + " boards",
       "machine root " + absent + ": No such"},
      {"wlansim", "--machine=" + ShellQuote(absent) + " wzc",
       "machine root " + absent + ": No such"},
      {"wlansim", "--machine " + ShellQuote(file) + " boards",
       "machine root " + file + " is not a folder"},
      {"wlreg", "--machine " + ShellQuote(absent) + " query HKLM",
       "machine root " + absent + ": No such"},
      {"wlreg", "--machine=" + ShellQuote(absent) + " export",
       "machine root " + absent + ": No such"},
  };
  std::ofstream(file) << "a file\n";
  for (const Case& c : cases) {
    Result r = s.Run(c.program, c.args);
    EXPECT_EQ(r.status, 2) << c.program << " " << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.program << " " << c.args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.program << " " << c.args;
  }
  // Nothing was made where a root was missing, and no daemon started.
  EXPECT_FALSE(std::filesystem::exists(absent));
  EXPECT_EQ(s.DaemonPid(), 0);
}

// The daemon's lock: only a lock another daemon holds is "already running"; any other failure
// names the lock file and the reason.
TEST(Cli, DaemonLockFailuresSayWhy) {
  struct Case {
    const char* name;
    std::function<bool(Scenario&)> setUp;  // false: not possible here
    int status;
    std::string says;  // after "<root>/run/wlansimd.lock"
  };
  const Case cases[] = {
      {"held by a running daemon",
       [](Scenario& s) { return s.Run("wlansim", "boards").status == 0; }, 0, ""},
      {"lock file is a folder",
       [](Scenario& s) {
         return std::filesystem::create_directory(s.Root() / "run" / "wlansimd.lock");
       },
       1, ": Is a directory"},
      // Root passes every permission check.
      {"run folder read-only",
       [](Scenario& s) { return geteuid() != 0 && chmod((s.Root() / "run").c_str(), 0555) == 0; },
       1, ": Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    if (!c.setUp(s)) {
      std::printf("skipped: %s\n", c.name);
      continue;
    }
    const std::string lock = (s.Root() / "run" / "wlansimd.lock").string();
    Result r = s.Run("wlansimd", "--idle 1");
    // Write permission is given back right after the run so the Scenario can clean up its root.
    chmod((s.Root() / "run").c_str(), 0755);
    EXPECT_EQ(r.status, c.status) << r.err;
    // An empty says selects the already-running line. Otherwise the expected line is the lock path
    // followed by the reason text.
    const std::string expected = c.says.empty()
                                     ? "wlansimd: already running for " + s.Root().string() + "\n"
                                     : "wlansimd: cannot open " + lock + c.says + "\n";
    EXPECT_EQ(r.err, expected);
  }
}

// A machine root too deep for a socket address still gets its daemon, and clients reach it.
TEST(Cli, DeepMachineRootServes) {
  Scenario s;
  // Two 100-character folder names push the socket path past the 108-byte sun_path field of a Unix
  // socket address.
  const std::filesystem::path deep = s.Root() / std::string(100, 'd') / std::string(100, 'e');
  ASSERT_GT((deep / "run" / "wlansimd.sock").string().size(), 108u);
  // The root itself must exist, since a missing root is refused with status 2. The run folder and
  // the socket inside it are left to the daemon.
  std::filesystem::create_directories(deep);
  const std::string machine = "--machine " + ShellQuote(deep.string()) + " ";
  Result r = s.Run("wlansim", machine + "boards");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("0001  product 0"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(deep / "run" / "wlansimd.sock"));
  r = s.Run("wlansim", machine + "state 2");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.Run("wlansim", machine + "shutdown").status, 0);
  // Polls up to 100 times at 20 ms, about 2 s, for the daemon to remove its socket after shutdown.
  for (int i = 0; i < 100 && std::filesystem::exists(deep / "run" / "wlansimd.sock"); ++i) {
    usleep(20000);
  }
  EXPECT_FALSE(std::filesystem::exists(deep / "run" / "wlansimd.sock"));
}

}  // namespace
}  // namespace e2e
