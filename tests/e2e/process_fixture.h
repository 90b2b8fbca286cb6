// Scenario support: a fresh machine root, the built programs run against it, and wlansimd
// stopped when the scenario ends.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/temp_machine.h"

namespace e2e {

struct Result {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

class Scenario {
 public:
  Scenario();
  ~Scenario();

  const std::filesystem::path& Root() const { return machine_.Root(); }
  // Runs a built program (by name) with arguments (shell words, already quoted as needed), on
  // this machine root.
  Result Run(const std::string& program, const std::string& args = "");
  // Runs the program at `path` the same way (an installed one: Root() / "programs/bin/wlansim").
  Result RunAt(const std::filesystem::path& path, const std::string& args = "");
  // Installs the built programs into this machine root as ./run does (scripts/install), so a
  // scenario runs what ships with nothing set up by hand.
  Result Install();
  // The pid wlansimd wrote to its log, or 0.
  int DaemonPid();

 private:
  platform::testing::TempMachine machine_;
};

// A file's bytes; "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

using platform::testing::ShellQuote;
bool ProcessAlive(int pid);
// The live processes running the program file `program` (links in its path resolved, as
// /proc/<pid>/exe names it).
std::vector<int> PidsOf(const std::filesystem::path& program);
// Waits (real time, polling every 100 ms, at most `seconds`) until `done` holds; its last answer.
bool Await(const std::function<bool()>& done, int seconds = 30);

// Reading the tools' output: the first line of `text` that contains `needle` ("" when none);
// whether it contains it; the value of `name` in `wlansim state` output ("  name:   value").
std::string LineWith(const std::string& text, const std::string& needle);
bool Contains(const std::string& text, const std::string& needle);
std::string StateValue(const std::string& text, const std::string& name);

}  // namespace e2e
