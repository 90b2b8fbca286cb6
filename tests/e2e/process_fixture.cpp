/*
 * Supports end-to-end tests that run the built programs against a temporary machine root. Scenario
 * runs each program through the shell with TARSEL_MACHINE set to that root, collects its status,
 * standard output and standard error, and asks wlansim to shut down when destroyed.
 * InstalledScenario installs the programs in SetUp, and in TearDown kills the live processes it
 * finds by scanning /proc for the installed hubwell, linkwell and authentication service. Free
 * helpers poll for a condition, search tool output and pick a loopback port.
 */
#include "tests/e2e/process_fixture.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/process.h"

namespace e2e {

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// kill with signal 0 only probes whether the process exists. A stat line reads like "123 (name) Z
// ...", so the state letter sits two bytes past the last ')', searched from the end because the
// name may itself hold ')'. A missing or short line counts as alive.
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
  // Each match overwrites `pid`, so the last one logged wins: "(pid 12)" followed later by "(pid
  // 40)" gives 40. With no log or no match the result is 0.
  const std::regex pidPattern("\\(pid (\\d+)\\)");
  int pid = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pidPattern);
       it != std::sregex_iterator(); ++it) {
    pid = std::stoi((*it)[1]);
  }
  return pid;
}

std::vector<int> PidsOf(const std::filesystem::path& program) {
  std::vector<int> pids;
  std::error_code ec;
  // Links are resolved so the path compares equal to what /proc/<pid>/exe points at.
  const std::filesystem::path file = std::filesystem::weakly_canonical(program, ec);
  if (ec) return pids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Entries that are not all digits, such as "self", are not processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto exe = std::filesystem::read_symlink(entry.path() / "exe", ec);
    if (!ec && exe == file && ProcessAlive(std::stoi(name))) pids.push_back(std::stoi(name));
  }
  return pids;
}

bool Await(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // One more check after the deadline, so a condition that became true during the last sleep still
  // counts. With `seconds` 0, `done` runs exactly once.
  return done();
}

void InstalledScenario::SetUp() {
  // These are set in this process's environment, so the install and every program run later
  // inherit them.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("TARSEL_TRACE", (s_.Root() / "trace.log").c_str(), 1);
  Result installed = s_.Install();
  ASSERT_EQ(installed.status, 0) << installed.err;
}

void InstalledScenario::TearDown() {
  // Everything the scenario started, directly or through the programs themselves.
  for (const auto& program : {Hubwell(), Linkwell(), AuthService()}) {
    for (int pid : PidsOf(program)) {
      ::kill(pid, SIGKILL);
      platform::WaitForProcessExit(pid, 2000);
    }
  }
  unsetenv("TARSEL_TRACE");
}

int InstalledScenario::StartHidden(const std::filesystem::path& program, const std::string& args) {
  // The program path is double-quoted so a root containing spaces stays one shell word.
  const std::string line = "\"" + program.string() + "\"" + (args.empty() ? "" : " " + args);
  const platform::ProcessStart started = platform::StartProcess(line, platform::ShowWindow::Hidden);
  EXPECT_TRUE(started.started) << line;
  return started.started ? started.pid : 0;
}

bool InstalledScenario::AwaitText(const std::function<std::string()>& output,
                                  const std::string& text, size_t from, int seconds) {
  return Await(
      [&] {
        const std::string out = output();
        // Only bytes after `from` count: with `from` 10 and a 10-byte output, the result is false
        // without searching.
        return out.size() > from && out.find(text, from) != std::string::npos;
      },
      seconds);
}

std::string LineWith(const std::string& text, const std::string& needle) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(needle) != std::string::npos) return line;
  }
  return "";
}

bool Contains(const std::string& text, const std::string& needle) {
  return text.find(needle) != std::string::npos;
}

std::string StateValue(const std::string& text, const std::string& name) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t start = line.find_first_not_of(' ');
    // The name must be followed directly by ':'. With `name` "ssid", the line "  ssid:   Attic"
    // yields "Attic", while "  ssidx: y" is skipped. An empty value returns "", the same as a
    // missing name.
    if (start == std::string::npos || line.compare(start, name.size() + 1, name + ":") != 0) {
      continue;
    }
    const size_t value = line.find_first_not_of(' ', start + name.size() + 1);
    return value == std::string::npos ? "" : line.substr(value);
  }
  return "";
}

uint16_t FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  uint16_t port = 0;
  // The port in `addr` is zero, so bind lets the kernel choose one, and getsockname reads it back.
  // The socket is closed before returning, so another process may take the port before the caller
  // binds it.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

}  // namespace e2e
