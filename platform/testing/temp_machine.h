// Test support: a fresh machine root in a temporary folder for the life of the object.
#pragma once

#include <filesystem>
#include <string>

namespace platform::testing {

class TempMachine {
 public:
  TempMachine();
  ~TempMachine();
  TempMachine(const TempMachine&) = delete;
  TempMachine& operator=(const TempMachine&) = delete;

  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// Folder of the built programs (wlreg, wlansimd, linkwell ...): $TARSEL_BIN_DIR, else the folder
// of the running test binary.
std::filesystem::path BinDir();

// Runs a shell command line; returns its exit status and (optionally) its standard output.
int RunCommand(const std::string& commandLine, std::string* out = nullptr);

// One argument quoted for the shell ('...', with ' written as '\'').
std::string ShellQuote(const std::string& s);

}  // namespace platform::testing
