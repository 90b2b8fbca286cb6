// Inside the platform layer: the one way a program is started (StartProcess and RunCommand) and
// the one reading of a wait status. Not for callers above the platform layer.
#pragma once

#include <string_view>

#include "platform/process.h"

namespace platform::internal {

// A process killed by a signal reports this plus the signal number, as a shell does.
inline constexpr int kSignalStatusBase = 128;

// The exit status of a waitpid() status: the exit code, kSignalStatusBase + the signal number
// when a signal ended it, -1 otherwise.
int DecodeWaitStatus(int status);

// Starts `cmd` (ResolveCommandLine's result) with argv as resolved, never through a shell. The
// child gets our environment with TARSEL_MACHINE (this process's machine root) and TARSEL_SHOW
// (0 hidden, 1 shown), default signal handling and an empty signal mask, and inherits no
// descriptor but 0, 1 and 2. Hidden: it reads /dev/null, writes standard output and error to
// `outputFd` (open; 0..2 will do) and leads a session (and so a process group) of its own.
// Shown: it keeps our standard streams and session; `outputFd` is not used.
// The child's pid, or 0 when it could not be started (traced as "cannot start PROGRAM: why").
int SpawnProgram(const ResolvedCommand& cmd, ShowWindow show, int outputFd);

// Traces a command line that starts nothing ("cannot start "LINE": why"), cut to a bounded length.
void TraceCannotStart(std::string_view commandLine, const char* why);

}  // namespace platform::internal
