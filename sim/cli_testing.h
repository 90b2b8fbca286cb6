// Test support: the built command-line programs run on a test's machine root.
#pragma once

#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/files.h"
#include "platform/testing/temp_machine.h"

namespace sim::testing {

// The most of a program's standard error a test reads.
inline constexpr size_t kMaxCliErrorBytes = 1 << 20;

struct CliResult {
  int status = -1;
  std::string out, err;
};

// Runs `program` (a built one by name, wlansim or netsh, or a path) with `args` (shell words) on
// the machine root `root`, its standard error kept in a file of the root. `env`, when given, goes
// before it instead of TARSEL_MACHINE=root.
inline CliResult RunCli(const std::filesystem::path& root, const std::filesystem::path& program,
                        const std::string& args, const std::string& env = "") {
  CliResult r;
  const auto errFile = root / "cli-stderr.txt";
  using platform::testing::ShellQuote;
  const std::string cmd = (env.empty() ? "TARSEL_MACHINE=" + ShellQuote(root.string()) : env) +
                          " " + ShellQuote((platform::testing::BinDir() / program).string()) + " " +
                          args + " 2>" + ShellQuote(errFile.string());
  r.status = platform::testing::RunCommand(cmd, &r.out);
  r.err = platform::ReadFileBounded(errFile, kMaxCliErrorBytes).value_or("");
  return r;
}

// The first line of `text` that starts with `start` ("" when none).
inline std::string LineStarting(const std::string& text, const std::string& start) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(start, 0) == 0) return line;
  }
  return "";
}

}  // namespace sim::testing
