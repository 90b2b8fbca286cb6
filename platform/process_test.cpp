/*
 * Tests for starting and watching programs. They cover how Windows-style command lines resolve to
 * Linux executables, and how a started child sees its environment, descriptors and session. The
 * fixture installs the helper program as a symlink named Linkwell_Probe in a "My Apps" folder, and
 * tests start it through a quoted ".exe" line. Each test then reads back the helper's key=value
 * report, either from a chosen file or from the hidden program's log. StartedGuard is built right
 * after each start, so that a failed assertion still kills and reaps the child.
 */
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/process_test_child.h"
#include "platform/testing/temp_machine.h"
#include "platform/trace.h"

namespace platform {
namespace {

using Report = std::map<std::string, std::string>;

// Splits each line at its first '=', so a value may itself hold '='; lines without '=' are
// skipped. A missing file gives an empty map, whose lookups then compare as "".
Report ReadReport(const std::filesystem::path& file) {
  Report r;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) r[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return r;
}

// owner_all replaces the mode with rwx for the owner only. Without it the file keeps the umask's
// mode, which the resolution does not count as a program.
void Touch(const std::filesystem::path& file, bool executable = false) {
  std::ofstream(file) << "x";
  if (executable) std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

// Kills a started process the test left running.
struct StartedGuard {
  // Zero means nothing was started; the destructor acts only on a positive pid.
  int pid = 0;
  // Only a child still running is killed, and the bounded wait then reaps it, so no zombie
  // outlives the test.
  ~StartedGuard() {
    if (pid > 0 && IsProcessRunning(pid)) {
      ::kill(pid, SIGKILL);
      WaitForProcessExit(pid, 5000);
    }
  }
};

class ProcessTest : public ::testing::Test {
 protected:
  // The symlink's name lacks ".exe", so every ".exe" line below must map to it by stripping the
  // extension.
  void SetUp() override {
    helper_ = testing::BinDir() / "tarsel_process_helper";
    ASSERT_TRUE(std::filesystem::exists(helper_)) << helper_;
    apps_ = ProgramsDirectory() / "My Apps";
    std::filesystem::create_directories(apps_);
    // Installed under the name the Windows command line uses, without ".exe".
    std::filesystem::create_symlink(helper_, apps_ / "Linkwell_Probe");
  }

  std::filesystem::path Probe() const { return apps_ / "Linkwell_Probe"; }
  // The quotes are needed because "My Apps" holds a space, e.g. "\"<programs>/My
  // Apps/Linkwell_Probe.exe\"".
  std::string QuotedExe() const { return "\"" + Probe().string() + ".exe\""; }

  testing::TempMachine machine_;
  std::filesystem::path helper_;
  std::filesystem::path apps_;
};

TEST(SplitCommandLineTest, FollowsTheWindowsQuotingRules) {
  struct Case {
    std::string text;
    std::vector<std::string> args;
  };
  for (const Case& c : std::vector<Case>{
           {"", {}},
           {"  \t ", {}},
           {"a b\t c", {"a", "b", "c"}},
           {"\"a b\" c", {"a b", "c"}},
           {"x\"y z\"w", {"xy zw"}},
           {R"(a\\b)", {R"(a\\b)"}},       // backslashes before no quote stay
           {R"(a\"b)", {"a\"b"}},          // odd count: a literal quote
           {R"(a\\"b c")", {R"(a\b c)"}},  // even count: half of them, the quote groups
           {R"(a\\\"b)", {R"(a\"b)"}},     // three: one backslash and a quote
           {R"("a""b")", {"a\"b"}},        // "" inside a group
           {"\"\"", {""}},                 // an empty argument
           {"\"open end", {"open end"}},
       }) {
    // For "\"open end" an unterminated group simply runs to the end of the text.
    EXPECT_EQ(SplitCommandLine(c.text), c.args) << c.text;
  }
}

TEST_F(ProcessTest, ProgramFileDropsExeForTheInstalledExecutable) {
  // OnlyExe.exe has no twin without ".exe", hubwell differs only by case from Hubwell.exe, and
  // Setup.EXE shows that a case match keeps the spelling found on disk, extension included.
  Touch(apps_ / "OnlyExe.exe", true);
  Touch(apps_ / "hubwell", true);
  Touch(apps_ / "Setup.EXE", true);
  struct Case {
    std::string windows;
    std::filesystem::path linux;
  };
  for (const Case& c : std::vector<Case>{
           {Probe().string() + ".exe", Probe()},
           {Probe().string() + ".EXE", Probe()},
           {"/nowhere/Linkwell_Auth.exe", "/nowhere/Linkwell_Auth"},
           {(apps_ / "OnlyExe.exe").string(), apps_ / "OnlyExe.exe"},  // no Linux twin
           {"/nowhere/tool", "/nowhere/tool"},
           {".exe", ".exe"},
           // Windows spelling of an installed program: its name whatever the case.
           {(apps_ / "Hubwell.exe").string(), apps_ / "hubwell"},
           {(apps_ / "HUBWELL").string(), apps_ / "hubwell"},
           {(apps_ / "setup.exe").string(), apps_ / "Setup.EXE"},
           {(apps_ / "Nothing.exe").string(), apps_ / "Nothing"},
       }) {
    EXPECT_EQ(ProgramFileFor(c.windows), c.linux) << c.windows;
  }
}

TEST_F(ProcessTest, CommandLinesFindTheProgramLikeCreateProcess) {
  struct Case {
    std::string line;
    bool ok;
    std::filesystem::path program;
    std::vector<std::string> args;
  };
  // Unquoted, this path holds the space of "My Apps". The resolution must try each space from the
  // left until the full path names the probe.
  const std::string exe = Probe().string() + ".exe";
  for (const Case& c : std::vector<Case>{
           {QuotedExe() + " -x \"two words\"", true, Probe(), {"-x", "two words"}},
           {"  " + QuotedExe(), true, Probe(), {}},
           // Unquoted with spaces: the prefix that names a program wins.
           {exe + " -x", true, Probe(), {"-x"}},
           {"/nowhere/a b.exe c", true, "/nowhere/a", {"b.exe", "c"}},
           {"Linkwell_Auth.exe", true, "Linkwell_Auth", {}},
           {"", false, "", {}},
           {"\"" + exe, false, "", {}},
       }) {
    // For "/nowhere/a b.exe c" no prefix exists, so the program ends at the first blank:
    // "/nowhere/a", with "b.exe" and "c" as arguments.
    ResolvedCommand cmd;
    ASSERT_EQ(ResolveCommandLine(c.line, &cmd), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(cmd.program, c.program) << c.line;
    EXPECT_EQ(cmd.args, c.args) << c.line;
  }
}

// As Windows searches system32 before PATH, a program without a folder is looked for in the
// system directory first, spelled as Windows spells it.
TEST_F(ProcessTest, BareProgramNamesAreLookedUpInTheSystemDirectoryFirst) {
  // "true" also exists on PATH and exits 0 whatever its arguments. An exit code of 7 below
  // therefore proves that the system directory's helper ran.
  const auto system = SystemDirectory();
  std::filesystem::create_symlink(helper_, system / "netsh");
  std::filesystem::create_symlink(helper_, system / "true");  // also on PATH
  Touch(system / "Tool.EXE", true);
  // Not executable, so it does not count and "plain" stays a bare name for PATH.
  Touch(system / "plain", false);  // not a program
  struct Case {
    std::string line;
    std::filesystem::path program;
    std::vector<std::string> args;
  };
  for (const Case& c : std::vector<Case>{
           {"netsh interface ip", system / "netsh", {"interface", "ip"}},
           {"NETSH.EXE x", system / "netsh", {"x"}},
           {"\"netsh\" x", system / "netsh", {"x"}},
           {"tool.exe", system / "Tool.EXE", {}},
           {"true", system / "true", {}},
           {"plain", "plain", {}},
           {"no-such-tool.exe -v", "no-such-tool", {"-v"}},
           {"sub/netsh", "sub/netsh", {}},  // a folder is given: no lookup
           {"sub\\netsh", "sub\\netsh", {}},
       }) {
    ResolvedCommand cmd;
    ASSERT_TRUE(ResolveCommandLine(c.line, &cmd)) << c.line;
    EXPECT_EQ(cmd.program, c.program) << c.line;
    EXPECT_EQ(cmd.args, c.args) << c.line;
  }
  // The system directory's program is the one that runs, not PATH's.
  ProcessStart s = StartProcess("true --exit 7", ShowWindow::Hidden);
  // Built before the assertion so that a failed start check still cleans up.
  StartedGuard guard{s.pid};
  ASSERT_TRUE(s.started);
  int code = -1;
  ASSERT_TRUE(WaitForProcessExit(s.pid, 5000, &code));
  EXPECT_EQ(code, 7);
}

TEST_F(ProcessTest, HiddenStartLogsOutputAndPassesOnlyTheStandardDescriptors) {
  // Opened without O_CLOEXEC; being at least 3, it lies outside the standard descriptors, so
  // "fds=0,1,2" shows it was not passed on.
  int leaked = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
  ASSERT_GE(leaked, 3);
  ProcessStart s = StartProcess(QuotedExe() + " one \"two words\"", ShowWindow::Hidden);
  ::close(leaked);
  StartedGuard guard{s.pid};
  ASSERT_TRUE(s.started);
  EXPECT_GT(s.pid, 0);
  int code = -1;
  ASSERT_TRUE(WaitForProcessExit(s.pid, 5000, &code));
  EXPECT_EQ(code, 0);
  // The log is named after the resolved program (the symlink Linkwell_Probe), not after the helper
  // file it points to.
  const auto log = RunDirectory() / "Linkwell_Probe.log";
  EXPECT_EQ(ProcessLogFile(Probe()), log);
  Report r = ReadReport(log);
  EXPECT_EQ(r["show"], "0");
  EXPECT_EQ(r["machine"], MachineRoot().string());
  // Two, because the quoted "two words" becomes a single argument.
  EXPECT_EQ(r["argc"], "2");
  EXPECT_EQ(r["arg1"], "one");
  EXPECT_EQ(r["arg2"], "two words");
  EXPECT_EQ(r["fds"], "0,1,2");
  EXPECT_EQ(r["stdin"], "/dev/null");
  EXPECT_EQ(r["leader"], "1");  // its own session: detached from our terminal
}

TEST_F(ProcessTest, ShownStartKeepsOurSessionAndSaysSo) {
  const auto report = TempDirectory() / "report.txt";
  ProcessStart s =
      StartProcess(QuotedExe() + " --report \"" + report.string() + "\"", ShowWindow::Shown);
  StartedGuard guard{s.pid};
  ASSERT_TRUE(s.started);
  ASSERT_TRUE(WaitForProcessExit(s.pid, 5000));
  // A shown child writes no log, so the report goes to a file named on its command line.
  Report r = ReadReport(report);
  EXPECT_EQ(r["show"], "1");
  EXPECT_EQ(r["leader"], "0");
  // Zero, because the helper consumes --report and its value itself.
  EXPECT_EQ(r["argc"], "0");
  std::stringstream fds(r["fds"]);
  // Every listed descriptor must be a standard one.
  for (std::string fd; std::getline(fds, fd, ',');) EXPECT_LE(std::stoi(fd), 2) << r["fds"];
  EXPECT_FALSE(std::filesystem::exists(RunDirectory() / "Linkwell_Probe.log"));
}

TEST_F(ProcessTest, RunsUntilItExitsAndReportsTheExitCode) {
  const auto go = TempDirectory() / "go";
  const auto report = TempDirectory() / "report.txt";
  ProcessStart s = StartProcess(QuotedExe() + " --report \"" + report.string() +
                                    "\" --wait-file \"" + go.string() + "\" --exit 7",
                                ShowWindow::Hidden);
  StartedGuard guard{s.pid};
  ASSERT_TRUE(s.started);
  // The report's last line is written just before the helper starts waiting for the file.
  ASSERT_TRUE(testing::Eventually([&] { return ReadReport(report).contains("leader"); }));
  EXPECT_TRUE(IsProcessRunning(s.pid));
  // 30 ms expire while the helper waits; the call gives false and leaves the process running.
  EXPECT_FALSE(WaitForProcessExit(s.pid, 30));
  EXPECT_TRUE(IsProcessRunning(s.pid));
  Touch(go);
  int code = -1;
  ASSERT_TRUE(WaitForProcessExit(s.pid, 5000, &code));
  EXPECT_EQ(code, 7);
  EXPECT_FALSE(IsProcessRunning(s.pid));
}

TEST_F(ProcessTest, AnExitSeenByIsProcessRunningKeepsItsCode) {
  ProcessStart s = StartProcess(QuotedExe() + " --exit 3", ShowWindow::Hidden);
  StartedGuard guard{s.pid};
  ASSERT_TRUE(s.started);
  // IsProcessRunning reaps the exited child here. A zero-millisecond wait must then still return
  // the stored code 3.
  ASSERT_TRUE(testing::Eventually([&] { return !IsProcessRunning(s.pid); }));
  int code = -1;
  ASSERT_TRUE(WaitForProcessExit(s.pid, 0, &code));
  EXPECT_EQ(code, 3);
}

TEST_F(ProcessTest, AKilledProcessReportsItsSignal) {
  const auto go = TempDirectory() / "never";
  ProcessStart s =
      StartProcess(QuotedExe() + " --wait-file \"" + go.string() + "\"", ShowWindow::Hidden);
  StartedGuard guard{s.pid};
  ASSERT_TRUE(s.started);
  ::kill(s.pid, SIGKILL);
  int code = -1;
  ASSERT_TRUE(WaitForProcessExit(s.pid, 5000, &code));
  // A signal's code is 128 plus its number: 128 + 9 = 137 for SIGKILL.
  EXPECT_EQ(code, 128 + SIGKILL);
}

TEST_F(ProcessTest, ProcessesThatAreNotOurChildrenAreWatchedToo) {
  const auto go = TempDirectory() / "go";
  // A grandchild: started by a forked child that exits at once.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // The forked starter runs StartProcess and sends the pid through the pipe. It then exits,
  // orphaning the started process, which is therefore not a child of this test process.
  testing::Child starter([&] {
    ProcessStart s =
        StartProcess(QuotedExe() + " --wait-file \"" + go.string() + "\"", ShowWindow::Hidden);
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &s.pid, sizeof s.pid);
    return s.started ? 0 : 1;
  });
  int pid = 0;
  // Blocks until the starter has written the pid.
  ASSERT_EQ(::read(pipeFds[0], &pid, sizeof pid), static_cast<ssize_t>(sizeof pid));
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  ASSERT_EQ(starter.Wait(), 0);
  EXPECT_TRUE(IsProcessRunning(pid));
  Touch(go);
  // Starts at 0, so that the expected -1 must really have been written.
  int code = 0;
  // Once orphaned, it is reaped by whoever adopts it; until then it is a zombie, which counts
  // as exited.
  ASSERT_TRUE(WaitForProcessExit(pid, 5000, &code));
  EXPECT_EQ(code, -1);
  EXPECT_FALSE(IsProcessRunning(pid));
}

// A start that fails says why in the trace and leaves no empty log of a program that never ran.
TEST_F(ProcessTest, MissingOrUnrunnableProgramsAreNotStartedTracedAndLeaveNoLog) {
  // The lines tried are a missing ".exe" path, an empty line, only blanks, a quoted file that is
  // not executable, and a bare name found nowhere.
  Touch(apps_ / "plain", false);
  for (const std::string& line :
       {std::string("/nowhere/Linkwell_Auth.exe"), std::string(""), std::string("   "),
        "\"" + (apps_ / "plain").string() + "\"", std::string("no-such-program-on-path.exe")}) {
    TraceCapture trace;
    ProcessStart s = StartProcess(line, ShowWindow::Hidden);
    // Kills the process should one have started despite the expectation.
    StartedGuard guard{s.pid};
    EXPECT_FALSE(s.started) << line;
    const auto texts = trace.Texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
      return t.starts_with("cannot start ");
    })) << line;
  }
  // These are the log names each failed line would have used; none may exist.
  for (const char* name : {"Linkwell_Auth.log", "plain.log", "no-such-program-on-path.log"}) {
    EXPECT_FALSE(std::filesystem::exists(RunDirectory() / name)) << name;
  }
  // Pids 0 and -1 name no single process (for kill they mean the process group and every process),
  // so both must report not running.
  EXPECT_FALSE(IsProcessRunning(0));
  EXPECT_FALSE(IsProcessRunning(-1));
}

// program_invocation_name is the GNU name for argv[0].
TEST(OwnProgramDirectory, IsTheFolderOfTheProgramThatRuns) {
  const std::filesystem::path dir = OwnProgramDirectory();
  ASSERT_TRUE(dir.is_absolute()) << dir;
  EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
  // The program as it was started (argv[0]) is the file of that name in the folder.
  const std::filesystem::path started = program_invocation_name;
  // Only checked when argv[0] has a folder. A bare name was found on PATH and does not resolve
  // against the current folder.
  if (started.has_parent_path()) {
    EXPECT_TRUE(std::filesystem::equivalent(dir / started.filename(), started)) << started;
  }
}

}  // namespace
}  // namespace platform
