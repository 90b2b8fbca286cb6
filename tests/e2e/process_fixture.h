// Scenario support: a fresh machine root, the built programs run against it, and wlansimd
// stopped when the scenario ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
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

// A scenario on the programs as ./run installs them (scripts/install into the machine root),
// headless (Qt offscreen), tracing to <root>/trace.log. TearDown ends the processes that run the
// installed linkwell, its authentication service and hubwell.
class InstalledScenario : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path Programs() const { return s_.Root() / "programs"; }
  std::filesystem::path Linkwell() const { return Programs() / "linkwell" / "linkwell"; }
  std::filesystem::path AuthService() const { return Programs() / "linkwell" / "Linkwell_Auth"; }
  std::filesystem::path Hubwell() const { return Programs() / "hubwell" / "hubwell"; }
  Result Wlansim(const std::string& args) { return s_.RunAt(Programs() / "bin" / "wlansim", args); }
  // Starts the installed `program` hidden (its output goes to <root>/run/<name>.log) with `args`
  // (shell words); its pid, 0 (and a failure) when it did not start.
  int StartHidden(const std::filesystem::path& program, const std::string& args = "");
  // Waits (real time, up to `seconds`) for `text` in `output()` after byte `from`.
  static bool AwaitText(const std::function<std::string()>& output, const std::string& text,
                        size_t from, int seconds);

  Scenario s_;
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
// A port of 127.0.0.1 that nobody listens on now (0 when none could be had).
uint16_t FreePort();

}  // namespace e2e
