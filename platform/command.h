// Running a command line hidden and collecting what it prints (CreateProcess with standard output
// and error redirected to a temporary file, WaitForSingleObject with a limit, the file read back).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct CommandResult {
  bool started = false;   // the program was found and executed
  bool finished = false;  // it ended within the wait (false: it was killed and reaped)
  int exitCode = -1;      // its exit status when finished (128 + signal when a signal ended it)
  std::string output;     // standard output and error, interleaved as written, at most kMaxOutput
};

inline constexpr size_t kMaxCommandOutput = 1024 * 1024;

// Runs `commandLine` hidden: the program is found as StartProcess finds it (process.h; a bare
// name is looked up in the system directory first, then on PATH) and gets the arguments as argv,
// never through a shell. Its standard output and error go to a temporary file in the temporary
// folder (prefix "wl"), removed afterwards. Waits at most `waitMs` real milliseconds; a program
// still running then is killed with everything it started and reaped, and what it printed so far
// is returned. Success of the command is `finished && exitCode == 0`.
CommandResult RunCommand(std::string_view commandLine, uint32_t waitMs);

}  // namespace platform
