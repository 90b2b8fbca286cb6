/*
 * Sets up a throwaway machine root for tests and offers shell helpers. The constructor makes a
 * unique temporary folder and points both SetMachineRoot and TARSEL_MACHINE at it; the destructor
 * removes the folder recursively, ignoring errors.
 */
#include "platform/testing/temp_machine.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/machine.h"
#include "platform/process.h"

namespace platform::testing {

TempMachine::TempMachine() {
  std::string templ = (std::filesystem::temp_directory_path() / "tarsel-test-XXXXXX").string();
  // mkdtemp fills in the X characters of the buffer in place; when it fails root_ stays empty.
  if (char* made = mkdtemp(templ.data())) root_ = made;
  SetMachineRoot(root_);
  setenv("TARSEL_MACHINE", root_.c_str(), 1);
}

TempMachine::~TempMachine() {
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

std::filesystem::path BinDir() {
  if (const char* d = std::getenv("TARSEL_BIN_DIR"); d && *d) return d;
  const std::filesystem::path own = OwnProgramDirectory();
  return own.empty() ? std::filesystem::current_path() : own;
}

int RunCommand(const std::string& commandLine, std::string* out) {
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) {
    if (out) out->append(buf.data(), n);
  }
  int status = pclose(pipe);
  // A command ended by a signal, like a failed popen, gives -1 instead of an exit status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  // Each quote closes the quoted run, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace platform::testing
