#include "tests/e2e/process_fixture.h"

#include <signal.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>

namespace e2e {

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool ProcessAlive(int pid) {
  if (pid <= 0 || ::kill(pid, 0) != 0) return false;
  // A daemon that exited stays a zombie until init reaps it; that is gone for our purposes.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

Scenario::Scenario() = default;

Scenario::~Scenario() {
  // Stop the daemon while its machine root still exists (it also goes by itself once the root
  // is removed; running a program then would create the root again).
  if (std::filesystem::exists(Root())) Run("wlansim", "shutdown");
}

Result Scenario::Run(const std::string& program, const std::string& args) {
  return RunAt(platform::testing::BinDir() / program, args);
}

Result Scenario::Install() {
  return RunAt(
      std::filesystem::path(TARSEL_SOURCE_DIR) / "scripts" / "install",
      ShellQuote(platform::testing::BinDir().string()) + " " + ShellQuote(Root().string()));
}

Result Scenario::RunAt(const std::filesystem::path& path, const std::string& args) {
  Result r;
  // One file per run: runs may go on at once from several threads.
  static std::atomic<unsigned> runs{0};
  auto errFile = Root() / "temp" / ("stderr-" + std::to_string(++runs) + ".txt");
  std::string cmd = "TARSEL_MACHINE=" + ShellQuote(Root().string()) + " " +
                    ShellQuote(path.string()) + " " + args + " 2>" + ShellQuote(errFile.string());
  r.status = platform::testing::RunCommand(cmd, &r.out);
  {
    std::ifstream in(errFile);
    std::stringstream s;
    s << in.rdbuf();
    r.err = s.str();
  }
  std::error_code ec;
  std::filesystem::remove(errFile, ec);
  return r;
}

int Scenario::DaemonPid() {
  std::ifstream in(Root() / "run" / "wlansimd.log");
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  const std::regex pidPattern("\\(pid (\\d+)\\)");
  int pid = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pidPattern);
       it != std::sregex_iterator(); ++it) {
    pid = std::stoi((*it)[1]);
  }
  return pid;
}

}  // namespace e2e
