/*
 * Starts and tracks child programs given Windows-style command lines. ResolveCommandLine picks the
 * program, either quoted or as the shortest unquoted prefix naming an executable. Bare names are
 * tried in the system directory first, and .exe is dropped or matched without case.
 * SplitCommandLine turns the rest into arguments. StartProcess spawns the program through
 * posix_spawn with an environment carrying the machine root and the show flag. A hidden program's
 * output goes to a log per program in the run directory. IsProcessRunning and WaitForProcessExit
 * poll with waitpid, and because reaping consumes a child's status, codes wait in g_reaped until
 * WaitForProcessExit reports them.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/spawn.h"
#include "platform/trace.h"

// Read by ChildEnvironment to copy this process's environment.
extern char** environ;

namespace platform {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Requiring a parent path rejects bare names, which are left to the PATH search instead.
bool IsProgramFile(const std::filesystem::path& p) {
  struct stat st {};
  return p.has_parent_path() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(p.c_str(), X_OK) == 0;
}

bool IsFile(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The ending of a Windows program file, in any case.
constexpr std::string_view kExeSuffix = ".exe";
// How much of a command line that cannot start goes into the trace.
constexpr size_t kMaxTracedCommandLine = 512;

using common::EqualNoCase;

// Strictly longer, so a name that is just ".exe" is not split into an empty name.
bool EndsWithExe(std::string_view s) {
  return s.size() > kExeSuffix.size() &&
         EqualNoCase(s.substr(s.size() - kExeSuffix.size()), kExeSuffix);
}

// Exit codes of children reaped by IsProcessRunning, until WaitForProcessExit reports them.
std::mutex g_reapedMutex;
// Maps pid to decoded exit code.
std::map<int, int> g_reaped;

enum class ChildState { Running, Exited, NotChild };

// Retries on EINTR. If waitpid returns the pid the child was reaped just now, and 0 means it still
// runs. Any other result means it is not our child or was reaped before, so only g_reaped can
// still supply a code.
ChildState PollChild(int pid, int* exitCode) {
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid) {
    *exitCode = internal::DecodeWaitStatus(status);
    return ChildState::Exited;
  }
  if (r == 0) return ChildState::Running;
  std::lock_guard lock(g_reapedMutex);
  if (auto it = g_reaped.find(pid); it != g_reaped.end()) {
    *exitCode = it->second;
    return ChildState::Exited;
  }
  return ChildState::NotChild;
}

// A process that is not our child: alive unless gone or a zombie.
bool OtherProcessAlive(int pid) {
  // Signal 0 only probes; EPERM still means the process exists.
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The state follows the command name in parentheses, which may itself hold ')', so the last ')'
  // is used; e.g. "7 (a) b) Z ..." yields 'Z'. An unreadable file counts as alive.
  auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return true;
  char state = text[close + 2];
  return state != 'Z' && state != 'X';
}

// A file of `folder` whose name equals `name` but for case (the first in name order), as the
// Windows file system the program names come from ignores case.
std::optional<std::string> FileNamedNoCase(const std::filesystem::path& folder,
                                           std::string_view name) {
  std::error_code ec;
  std::optional<std::string> found;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    // The least name in byte order wins, so the result does not depend on directory order.
    if (EqualNoCase(entry, name) && IsFile(it->path().string()) && (!found || entry < *found)) {
      found = entry;
    }
  }
  return found;
}

// The program file of a written program name. A name without a folder is first looked for in
// the system directory, as Windows searches system32 before PATH; when no program is there it
// stays a bare name for PATH.
std::filesystem::path ProgramPathFor(std::string_view written) {
  // Either slash counts as naming a folder.
  if (written.find_first_of("/\\") == std::string_view::npos) {
    std::filesystem::path inSystem = ProgramFileFor((SystemDirectory() / written).string());
    if (IsProgramFile(inSystem)) return inSystem;
  }
  return ProgramFileFor(written);
}

}  // namespace

// Blanks split arguments outside quotes. A run of k backslashes before a quote gives k/2
// backslashes plus a literal quote when k is odd; elsewhere backslashes stay literal. Inside
// quotes, a doubled quote gives one literal quote. E.g. a\\\"b gives a\"b, and "x y" z gives [x y,
// z].
std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = text.size();
  while (true) {
    while (i < n && IsBlank(text[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !IsBlank(text[i]))) {
      char c = text[i];
      if (c == '\\') {
        size_t k = 0;
        while (i < n && text[i] == '\\') ++k, ++i;
        if (i < n && text[i] == '"') {
          arg.append(k / 2, '\\');
          if (k % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(k, '\\');
        }
      } else if (c == '"') {
        // Outside quotes, a pair "" just toggles twice and adds nothing.
        if (quoted && i + 1 < n && text[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += c;
        ++i;
      }
    }
    // Pushed even when empty, so "" on its own yields an empty argument.
    args.push_back(std::move(arg));
  }
  return args;
}

// E.g. /opt/p/Tool.EXE tries /opt/p/Tool, then /opt/p/Tool.EXE, then a file named tool in any
// case, then tool.exe in any case.
std::filesystem::path ProgramFileFor(std::string_view windowsPath) {
  std::string path(windowsPath);
  const bool exe = EndsWithExe(path);
  const std::string stripped = exe ? path.substr(0, path.size() - kExeSuffix.size()) : path;
  if (IsFile(stripped)) return stripped;
  if (exe && IsFile(path)) return path;
  // Neither spelling exists as written: the same names in the folder, whatever their case.
  const std::filesystem::path written(stripped);
  if (written.has_parent_path() && written.has_filename()) {
    const std::filesystem::path folder = written.parent_path();
    if (auto f = FileNamedNoCase(folder, written.filename().string())) return folder / *f;
    if (exe) {
      if (auto f = FileNamedNoCase(folder, written.filename().string() + ".exe")) {
        return folder / *f;
      }
    }
  }
  // May name no file; a bare name is later searched on PATH by posix_spawnp.
  return stripped;
}

bool ResolveCommandLine(std::string_view commandLine, ResolvedCommand* out) {
  size_t start = 0;
  while (start < commandLine.size() && IsBlank(commandLine[start])) ++start;
  std::string_view text = commandLine.substr(start);
  if (text.empty()) return false;
  std::string_view program;
  std::string_view rest;
  if (text[0] == '"') {
    size_t end = text.find('"', 1);
    // Fails on an unclosed quote or an empty quoted name.
    if (end == std::string_view::npos || end == 1) return false;
    program = text.substr(1, end - 1);
    // The rest starts right after the closing quote, with no blank needed.
    rest = text.substr(end + 1);
  } else {
    size_t firstBlank = 0;
    while (firstBlank < text.size() && !IsBlank(text[firstBlank])) ++firstBlank;
    size_t chosen = firstBlank;
    // An unquoted path with spaces: the shortest prefix that names a program wins.
    for (size_t p = firstBlank; p <= text.size(); ++p) {
      if (p < text.size() && !IsBlank(text[p])) continue;
      if (IsProgramFile(ProgramPathFor(text.substr(0, p)))) {
        chosen = p;
        break;
      }
    }
    program = text.substr(0, chosen);
    rest = text.substr(chosen);
  }
  out->program = ProgramPathFor(program);
  out->args = SplitCommandLine(rest);
  return true;
}

std::filesystem::path ProcessLogFile(const std::filesystem::path& program) {
  // Named by file name only, so programs sharing a file name share a log.
  return RunDirectory() / (program.filename().string() + ".log");
}

namespace internal {

int DecodeWaitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Death by signal maps to kSignalStatusBase plus the signal number; any other status gives -1.
  if (WIFSIGNALED(status)) return kSignalStatusBase + WTERMSIG(status);
  return -1;
}

namespace {

// The pointers point into `strings`, which must outlive them and stay unchanged.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Ours, with the machine root and the show flag set for the child.
std::vector<std::string> ChildEnvironment(ShowWindow show) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view v(*e);
    // Inherited copies are dropped so the child sees exactly one of each, holding the current root
    // even after SetMachineRoot.
    if (v.starts_with("TARSEL_SHOW=") || v.starts_with("TARSEL_MACHINE=")) continue;
    env.emplace_back(v);
  }
  env.push_back(std::string("TARSEL_SHOW=") + (show == ShowWindow::Hidden ? "0" : "1"));
  env.push_back("TARSEL_MACHINE=" + MachineRoot().string());
  return env;
}

// Sets up the child's descriptors, session and signals for `show` and spawns it; the error
// number (0: started).
int Spawn(const std::string& program, char* const* argv, char* const* envp, ShowWindow show,
          int outputFd, pid_t* pid) {
  const bool hidden = show == ShowWindow::Hidden;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return EINVAL;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return EINVAL;
  }
  bool ok = true;
  if (hidden) {
    // Output first: a caller started without standard streams may hand in descriptor 0, which
    // /dev/null then replaces only after it was copied. (A descriptor copied onto itself loses
    // its close-on-exec flag.)
    ok = posix_spawn_file_actions_adddup2(&actions, outputFd, 1) == 0 &&
         posix_spawn_file_actions_adddup2(&actions, outputFd, 2) == 0 &&
         posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0;
  }
  // Closes every descriptor from 3 up in the child, so the parent's other descriptors, the log
  // included once copied, do not leak.
  ok = ok && posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  // Unblocks all signals and resets every one to its default action, so the child inherits no
  // blocked or ignored signals.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  // A hidden child gets its own session, away from the caller's terminal.
  if (hidden) flags |= POSIX_SPAWN_SETSID;
  ok = ok && posix_spawnattr_setsigmask(&attr, &none) == 0 &&
       posix_spawnattr_setsigdefault(&attr, &all) == 0 &&
       posix_spawnattr_setflags(&attr, flags) == 0;
  int rc = EINVAL;
  if (ok) {
    // A name with a slash is run as a path; a bare name is searched on PATH.
    rc = program.find('/') != std::string::npos
             ? posix_spawn(pid, program.c_str(), &actions, &attr, argv, envp)
             : posix_spawnp(pid, program.c_str(), &actions, &attr, argv, envp);
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

}  // namespace

int SpawnProgram(const ResolvedCommand& cmd, ShowWindow show, int outputFd) {
  const std::string program = cmd.program.string();
  std::vector<std::string> argStore;
  // argv[0] is the resolved program path.
  argStore.push_back(program);
  argStore.insert(argStore.end(), cmd.args.begin(), cmd.args.end());
  std::vector<char*> argv = Pointers(argStore);
  std::vector<std::string> envStore = ChildEnvironment(show);
  std::vector<char*> envp = Pointers(envStore);

  pid_t pid = 0;
  const int rc = Spawn(program, argv.data(), envp.data(), show, outputFd, &pid);
  if (rc != 0) {
    TraceF("cannot start %s: %s\n", program.c_str(), std::strerror(rc));
    // 0 signals failure to StartProcess.
    return 0;
  }
  return pid;
}

void TraceCannotStart(std::string_view commandLine, const char* why) {
  TraceF("cannot start \"%.*s\": %s\n",
         static_cast<int>(std::min(commandLine.size(), kMaxTracedCommandLine)), commandLine.data(),
         why);
}

}  // namespace internal

ProcessStart StartProcess(std::string_view commandLine, ShowWindow show) {
  ResolvedCommand cmd;
  if (!ResolveCommandLine(commandLine, &cmd)) {
    internal::TraceCannotStart(commandLine, "no program in the command line");
    return {};
  }
  // A hidden program appends both output streams to its log.
  const bool hidden = show == ShowWindow::Hidden;
  const std::string log = hidden ? ProcessLogFile(cmd.program).string() : std::string();
  std::error_code ec;
  // Remembered so a log that existed before is never removed on failure.
  const bool logExisted = hidden && std::filesystem::exists(log, ec);
  int logFd = -1;
  if (hidden) {
    // Appending keeps earlier runs' output. Close-on-exec keeps this descriptor out of other
    // children, while the copies on 1 and 2 lose the flag.
    logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (logFd < 0) {
      TraceF("cannot start %s: %s: %s\n", cmd.program.c_str(), log.c_str(), std::strerror(errno));
      return {};
    }
  }
  const int pid = internal::SpawnProgram(cmd, show, logFd);
  // The child holds its own copies; the parent's is no longer needed.
  if (logFd >= 0) ::close(logFd);
  if (pid <= 0) {
    // An empty log of a program that never ran only misleads.
    if (hidden && !logExisted && std::filesystem::is_empty(log, ec)) {
      std::filesystem::remove(log, ec);
    }
    return {};
  }
  std::lock_guard lock(g_reapedMutex);
  g_reaped.erase(pid);  // a reused pid of an earlier child
  return {true, pid};
}

bool IsProcessRunning(int pid) {
  if (pid <= 0) return false;
  int code = 0;
  switch (PollChild(pid, &code)) {
    case ChildState::Running:
      return true;
    // The code is parked for WaitForProcessExit, since this waitpid consumed it.
    case ChildState::Exited: {
      std::lock_guard lock(g_reapedMutex);
      g_reaped[pid] = code;
      return false;
    }
    case ChildState::NotChild:
      return OtherProcessAlive(pid);
  }
  return false;
}

// Polls every 2 ms until exit or timeout; kInfinite waits without limit. For a process that is not
// our child, the reported code stays -1.
bool WaitForProcessExit(int pid, uint32_t ms, int* exitCode) {
  if (pid <= 0) return false;
  const auto start = std::chrono::steady_clock::now();
  while (true) {
    int code = -1;
    ChildState s = PollChild(pid, &code);
    if (s == ChildState::Exited || (s == ChildState::NotChild && !OtherProcessAlive(pid))) {
      if (exitCode) *exitCode = code;
      std::lock_guard lock(g_reapedMutex);
      g_reaped.erase(pid);
      return true;
    }
    auto waited = std::chrono::steady_clock::now() - start;
    // Checked after the poll, so ms 0 still polls once.
    if (ms != kInfinite && waited >= std::chrono::milliseconds(ms)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::filesystem::path OwnProgramFile() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An empty path on failure, which also leaves OwnProgramDirectory empty.
  return ec ? std::filesystem::path() : self;
}

std::filesystem::path OwnProgramDirectory() {
  return OwnProgramFile().parent_path();
}

// Raises the soft limit toward `wanted`, capped at the hard limit and never lowered; e.g. soft
// 1024, hard 4096, wanted 65536 gives 4096. Returns the resulting soft limit, the old one when
// setrlimit fails, or 0 when getrlimit fails.
uint64_t RaiseOpenFileLimit(uint64_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  const rlim_t target = std::min<rlim_t>(static_cast<rlim_t>(wanted), limit.rlim_max);
  if (target > limit.rlim_cur) {
    rlimit raised = limit;
    raised.rlim_cur = target;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return static_cast<uint64_t>(limit.rlim_cur);
}

}  // namespace platform
