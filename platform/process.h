// Starting programs from a Windows-style command line (CreateProcess), and watching them.
//
// The program file of a command line is found as CreateProcess finds it: a quoted first token is
// the path as written; an unquoted one that contains spaces is tried at each space from the left
// until a prefix names an existing program ("/opt/My Apps/x.exe -v"). A trailing ".exe" (any
// case) maps to the installed Linux executable of that name without it
// ("/path/Linkwell_Auth.exe" -> "/path/Linkwell_Auth"); when only the ".exe" file exists, that
// file is used. When neither exists as written, a file of the folder with the same name but for
// case is taken ("/path/Hubwell.exe" -> "/path/hubwell"), as Windows names ignore case. A program
// without a folder (no slash or backslash) is looked up in the system directory first
// (SystemDirectory(), with the same ".exe" and case mapping: "NETSH.EXE" -> "<root>/system/netsh"),
// as Windows searches system32 before PATH; a file there counts only when it is executable.
// Otherwise it stays a bare name and is looked up on PATH. The arguments after the program follow
// the Windows quoting rules (CommandLineToArgvW).
//
// The child gets the machine root of this process (TARSEL_MACHINE) and TARSEL_SHOW=0 (hidden) or
// 1 (shown), so a headless program can honour the show flag. It inherits no descriptor but 0, 1
// and 2; a hidden child also starts a new session, reads /dev/null and appends its standard output
// and error to <machine root>/run/<program file name>.log ("Linkwell_Auth.log"). The child runs
// on when this process exits; nothing here throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ShowWindow { Hidden, Shown };  // SW_HIDE, SW_SHOW

struct ResolvedCommand {
  std::filesystem::path program;  // the Linux executable to run (a bare name is for PATH)
  std::vector<std::string> args;  // the arguments after the program, unquoted
};

// Splits arguments by CommandLineToArgvW's rules: blanks separate, "..." groups, 2n backslashes
// before a quote give n backslashes and the quote toggles grouping, 2n+1 give n and a literal
// quote, "" inside a group is a literal quote, other backslashes are literal.
std::vector<std::string> SplitCommandLine(std::string_view text);

// The Linux executable for a Windows program path: strips a trailing ".exe" unless only the file
// with ".exe" exists, and matches the name without regard to case when it does not exist as
// written. Only the name changes; the folder is kept as written.
std::filesystem::path ProgramFileFor(std::string_view windowsPath);

// Finds the program and the arguments of a command line (see the top). False for an empty line
// or an unterminated quoted program.
bool ResolveCommandLine(std::string_view commandLine, ResolvedCommand* out);

// The log file of a hidden program: <machine root>/run/<file name of program>.log.
std::filesystem::path ProcessLogFile(const std::filesystem::path& program);

struct ProcessStart {
  bool started = false;  // false when the line names no program or it cannot be executed
  int pid = 0;           // the child's process id when started
};

// CreateProcess(nullptr, commandLine, ...) with the show-window flag. The process handle is not
// kept; use the pid with the calls below.
ProcessStart StartProcess(std::string_view commandLine, ShowWindow show);

// GetModuleFileName(nullptr, ...): this process's program file (/proc/self/exe, links resolved),
// whose version resource and date are the program's own. Empty when it cannot be read.
std::filesystem::path OwnProgramFile();
// The folder of OwnProgramFile(), where a program finds what was installed beside it. Empty when
// it cannot be read.
std::filesystem::path OwnProgramDirectory();

// True while the process exists and has not exited (a zombie counts as exited). A child of this
// process that has exited is reaped here; its exit code stays for WaitForProcessExit.
bool IsProcessRunning(int pid);

// Raises this process's soft limit of open descriptors towards `wanted` (never above the hard
// limit, never lowering it): a server that keeps hundreds of connections needs more than the
// usual 1024. The limit now in force.
uint64_t RaiseOpenFileLimit(uint64_t wanted);

// Waits up to `ms` real milliseconds (kInfinite: no limit) for the process to exit (real time
// because it is a real process; RunCommand and tests). True when it has exited; *exitCode
// (optional) receives its exit status, 128 + the signal number when a signal ended it, or -1 when
// it was not a child of this process.
bool WaitForProcessExit(int pid, uint32_t ms, int* exitCode = nullptr);

}  // namespace platform
