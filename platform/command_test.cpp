#include "platform/command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "platform/process_test_child.h"
#include "platform/testing/temp_machine.h"

namespace platform {
namespace {

// The "key=value" lines of a helper's output.
std::map<std::string, std::string> Lines(const std::string& output) {
  std::map<std::string, std::string> r;
  std::stringstream in(output);
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos) r[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return r;
}

// True when `pid` was a child of this process and has been reaped (no zombie left).
bool Reaped(int pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD;
}

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    helper_ = testing::BinDir() / "tarsel_command_helper";
    ASSERT_TRUE(std::filesystem::exists(helper_)) << helper_;
  }
  // Every run leaves the temporary folder as it found it.
  void TearDown() override {
    for (const auto& e : std::filesystem::directory_iterator(TempDirectory())) {
      EXPECT_FALSE(e.path().filename().string().starts_with("wl")) << e.path();
    }
  }

  std::string Helper(const std::string& options) const {
    return "\"" + helper_.string() + "\" " + options;
  }

  testing::TempMachine machine_;
  std::filesystem::path helper_;
};

TEST_F(CommandTest, ReportsTheExitStatusNotMerelyTheStart) {
  struct Case {
    std::string options;
    uint32_t waitMs;
    int exitCode;
  };
  for (const Case& c : std::vector<Case>{
           {"--exit 0", 5000, 0},
           {"--exit 1", 5000, 1},
           {"--exit 87", kInfinite, 87},
           {"--signal 15", 5000, 128 + 15},
       }) {
    CommandResult r = RunCommand(Helper(c.options), c.waitMs);
    EXPECT_TRUE(r.started) << c.options;
    EXPECT_TRUE(r.finished) << c.options;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.options;
  }
}

TEST_F(CommandTest, CollectsBothOutputStreamsAsWritten) {
  CommandResult r = RunCommand(Helper("--out one --err two --out three --err four"), 5000);
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.output, "one\ntwo\nthree\nfour\n");
}

TEST_F(CommandTest, OutputIsCutAtTheLimit) {
  CommandResult r = RunCommand(Helper("--bytes " + std::to_string(kMaxCommandOutput + 4096)), 5000);
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output.size(), kMaxCommandOutput);
  EXPECT_EQ(r.output.find_first_not_of('x'), std::string::npos);
}

// No shell sees the line: separators, substitutions and redirections arrive as plain text.
TEST_F(CommandTest, ArgumentsArriveAsArgvWithoutAShell) {
  const std::string marker = (TempDirectory() / "ran").string();
  CommandResult r = RunCommand(
      Helper("--args \"two words\" \"say \\\"hi\\\"\" ; \"$(touch " + marker + ")\" \"a;touch " +
             marker + "\" `touch " + marker + "` \">" + marker + "\" \"|\" && 'single' %PATH%"),
      5000);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output,
            "arg1=two words\n"
            "arg2=say \"hi\"\n"
            "arg3=;\n"
            "arg4=$(touch " +
                marker +
                ")\n"
                "arg5=a;touch " +
                marker +
                "\n"
                "arg6=`touch\n"
                "arg7=" +
                marker +
                "`\n"
                "arg8=>" +
                marker +
                "\n"
                "arg9=|\n"
                "arg10=&&\n"
                "arg11='single'\n"
                "arg12=%PATH%\n");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(CommandTest, TheProgramGetsOnlyDevNullAndTheUnnamedOutputFile) {
  int leaked = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
  ASSERT_GE(leaked, 3);
  CommandResult r = RunCommand(Helper("--report"), 5000);
  ::close(leaked);
  ASSERT_TRUE(r.finished);
  auto lines = Lines(r.output);
  EXPECT_EQ(lines["fds"], "0,1,2");
  EXPECT_EQ(lines["stdin"], "/dev/null");
  // A "wl" file of the temporary folder whose name is already gone.
  const std::string prefix = (TempDirectory() / "wl").string();
  EXPECT_TRUE(lines["stdout"].starts_with(prefix)) << lines["stdout"];
  EXPECT_TRUE(lines["stdout"].ends_with(" (deleted)")) << lines["stdout"];
  EXPECT_EQ(lines["leader"], "1");  // its own process group
  EXPECT_TRUE(Reaped(std::stoi(lines["pid"])));
}

// A caller started with standard streams closed gets the output file as one of descriptors 0..2:
// the program still writes to it, not to the /dev/null put in place of its input or to nothing.
TEST_F(CommandTest, OutputIsCollectedWhenTheCallerHasNoStandardStreams) {
  for (const std::vector<int>& closed : {std::vector<int>{0, 1, 2}, std::vector<int>{1, 2}}) {
    testing::Child child([&] {
      for (int fd : closed) ::close(fd);
      CommandResult r = RunCommand(Helper("--out hello --err there"), 5000);
      return r.finished && r.exitCode == 0 && r.output == "hello\nthere\n" ? 0 : 1;
    });
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.Wait(), 0) << "closed " << closed.size();
  }
}

TEST_F(CommandTest, ProgramsThatCannotRunAreNotStarted) {
  const auto plain = SystemDirectory() / "plain";
  std::ofstream(plain) << "not a program";
  for (const std::string& line :
       {std::string("/nowhere/tool.exe --out x"), std::string("no-such-program-xyz.exe"),
        std::string(""), std::string("   "), "\"" + plain.string() + "\"", std::string("plain"),
        "\"" + helper_.string()}) {
    CommandResult r = RunCommand(line, 5000);
    EXPECT_FALSE(r.started) << line;
    EXPECT_FALSE(r.finished) << line;
    EXPECT_EQ(r.exitCode, -1) << line;
    EXPECT_EQ(r.output, "") << line;
  }
}

// A bare program name is found in the system directory before PATH, with Windows spelling.
TEST_F(CommandTest, BareNamesAreFoundInTheSystemDirectory) {
  std::filesystem::create_symlink(helper_, SystemDirectory() / "netsh");
  CommandResult r = RunCommand("NETSH.EXE --out Ok. --exit 1", 5000);
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "Ok.\n");
  // Ahead of a program of the same name on PATH.
  std::filesystem::create_symlink(helper_, SystemDirectory() / "true");
  r = RunCommand("true --out system --exit 4", 5000);
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.output, "system\n");
}

TEST_F(CommandTest, AnOverrunningCommandIsKilledWithWhatItStartedAndReaped) {
  constexpr uint32_t kWaitMs = 200;
  const auto start = std::chrono::steady_clock::now();
  CommandResult r =
      RunCommand(Helper("--out before --grandchild --report --sleep 10000 --out after"), kWaitMs);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.finished);
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_GE(took, std::chrono::milliseconds(kWaitMs));
  EXPECT_LT(took, std::chrono::milliseconds(kWaitMs + 1500));
  // What it printed before the wait ran out is kept.
  EXPECT_TRUE(r.output.starts_with("before\n")) << r.output;
  EXPECT_EQ(r.output.find("after"), std::string::npos);
  auto lines = Lines(r.output);
  ASSERT_TRUE(lines.contains("pid") && lines.contains("grandchild")) << r.output;
  EXPECT_TRUE(Reaped(std::stoi(lines["pid"])));
  // The grandchild was in the command's group and went with it (its new parent reaps it).
  const int grandchild = std::stoi(lines["grandchild"]);
  EXPECT_TRUE(testing::Eventually([&] { return !IsProcessRunning(grandchild); }, 2000));
}

}  // namespace
}  // namespace platform
