#include "platform/command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/machine.h"
#include "platform/process.h"
#include "platform/spawn.h"

namespace platform {
namespace {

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

}  // namespace

CommandResult RunCommand(std::string_view commandLine, uint32_t waitMs) {
  CommandResult result;
  ResolvedCommand cmd;
  if (!ResolveCommandLine(commandLine, &cmd)) {
    internal::TraceCannotStart(commandLine, "no program in the command line");
    return result;
  }
  // The output file lives only as long as the descriptors on it: its name goes at once, so
  // nothing is left behind whatever happens to this process or the command.
  std::string name = (TempDirectory() / "wlXXXXXX").string();
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    internal::TraceCannotStart(commandLine, "no temporary file");
    return result;
  }
  ::unlink(name.c_str());

  // Hidden: in a session (and so a process group) of its own, reading /dev/null, both output
  // streams to the file.
  const pid_t pid = internal::SpawnProgram(cmd, ShowWindow::Hidden, fd);
  if (pid <= 0) {
    ::close(fd);
    return result;
  }
  result.started = true;
  int code = -1;
  result.finished = WaitForProcessExit(pid, waitMs, &code);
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
