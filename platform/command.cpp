#include "platform/command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "platform/trace.h"

extern char** environ;

namespace platform {
namespace {

// A process killed by a signal reports this plus the signal number, as a shell does.
constexpr int kSignalStatusBase = 128;
// How often a running command is looked at (real time).
constexpr auto kPollStep = std::chrono::milliseconds(2);
// How much of a command line that cannot run goes into the trace.
constexpr size_t kMaxTracedCommandLine = 512;

int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return kSignalStatusBase + WTERMSIG(status);
  return -1;
}

// The environment of a hidden program: ours, with the machine root and the show flag set as
// StartProcess sets them.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view v(*e);
    if (v.starts_with("TARSEL_SHOW=") || v.starts_with("TARSEL_MACHINE=")) continue;
    env.emplace_back(v);
  }
  env.emplace_back("TARSEL_SHOW=0");
  env.push_back("TARSEL_MACHINE=" + MachineRoot().string());
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the program in a session (and so a process group) of its own, reading /dev/null and
// writing both output streams to `outputFd`; it inherits nothing else. 0 when it could not run,
// else its pid.
pid_t Spawn(const ResolvedCommand& cmd, int outputFd, int* error) {
  std::vector<std::string> argStore;
  argStore.push_back(cmd.program.string());
  argStore.insert(argStore.end(), cmd.args.begin(), cmd.args.end());
  std::vector<char*> argv = Pointers(argStore);
  std::vector<std::string> envStore = ChildEnvironment();
  std::vector<char*> envp = Pointers(envStore);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  *error = EINVAL;
  if (posix_spawn_file_actions_init(&actions) != 0) return 0;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return 0;
  }
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  bool ok = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
            posix_spawn_file_actions_adddup2(&actions, outputFd, 1) == 0 &&
            posix_spawn_file_actions_adddup2(&actions, outputFd, 2) == 0 &&
            posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
            posix_spawnattr_setsigmask(&attr, &none) == 0 &&
            posix_spawnattr_setsigdefault(&attr, &all) == 0 &&
            posix_spawnattr_setflags(
                &attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID) == 0;
  pid_t pid = 0;
  if (ok) {
    const std::string& program = argStore.front();
    *error = program.find('/') != std::string::npos
                 ? posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data())
                 : posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    if (*error != 0) pid = 0;
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for the child up to `waitMs` real milliseconds (kInfinite: no limit). True with its
// status once it ended; false while it still runs.
bool WaitChild(pid_t pid, uint32_t waitMs, int* exitCode) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      *exitCode = DecodeStatus(status);
      return true;
    }
    if (r < 0 && errno != EINTR) {
      // Reaped elsewhere (SIGCHLD ignored by the program): ended, its status unknown.
      *exitCode = -1;
      return true;
    }
    if (r == 0 && waitMs != kInfinite &&
        std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(waitMs)) {
      return false;
    }
    std::this_thread::sleep_for(kPollStep);
  }
}

// Kills the child's process group (the child and whatever it started that stayed in it) and
// reaps the child.
void KillAndReap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);  // in case it left its group
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// At most kMaxCommandOutput bytes from the start of the output file.
std::string ReadOutput(int fd) {
  std::string out;
  char buffer[8192];
  while (out.size() < kMaxCommandOutput) {
    const size_t want = std::min(sizeof buffer, kMaxCommandOutput - out.size());
    ssize_t n = ::pread(fd, buffer, want, static_cast<off_t>(out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

void TraceCannotRun(std::string_view commandLine, const char* why) {
  TraceF("cannot run \"%.*s\": %s\n",
         static_cast<int>(std::min(commandLine.size(), kMaxTracedCommandLine)), commandLine.data(),
         why);
}

}  // namespace

CommandResult RunCommand(std::string_view commandLine, uint32_t waitMs) {
  CommandResult result;
  ResolvedCommand cmd;
  if (!ResolveCommandLine(commandLine, &cmd)) {
    TraceCannotRun(commandLine, "no program in the command line");
    return result;
  }
  // The output file lives only as long as the descriptors on it: its name goes at once, so
  // nothing is left behind whatever happens to this process or the command.
  std::string name = (TempDirectory() / "wlXXXXXX").string();
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    TraceCannotRun(commandLine, "no temporary file");
    return result;
  }
  ::unlink(name.c_str());

  int error = 0;
  const pid_t pid = Spawn(cmd, fd, &error);
  if (pid <= 0) {
    TraceCannotRun(commandLine, std::strerror(error));
    ::close(fd);
    return result;
  }
  result.started = true;
  int code = -1;
  result.finished = WaitChild(pid, waitMs, &code);
  if (result.finished) {
    result.exitCode = code;
  } else {
    KillAndReap(pid);
  }
  result.output = ReadOutput(fd);
  ::close(fd);
  return result;
}

}  // namespace platform
