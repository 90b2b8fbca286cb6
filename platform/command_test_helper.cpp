// Test helper for command_test.cpp: does what its options say, in order, writing each line with
// one write(2) so the two output streams interleave as written.
//
//   tarsel_command_helper [--out TEXT] [--err TEXT] [--args] [--report] [--bytes N]
//                         [--grandchild] [--sleep MS] [--signal N] [--exit CODE] [ARGS...]
//
//   --out/--err  TEXT and a newline to standard output / error
//   --args       "argN=<argument>" for every non-option argument (all of them, up front)
//   --report     "pid=", "fds=" (the open descriptors), "stdin=" and "stdout=" (their targets),
//                "leader=" (1 when it leads its own process group)
//   --bytes N    N bytes of 'x' to standard output
//   --grandchild starts a child that sleeps (at most 10 s) and prints "grandchild=<pid>"
//   --sleep MS   sleeps (real time)
//   --signal N   kills itself with signal N
//   --exit CODE  the exit status (default 0)
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/open_descriptors.h"

namespace {

void Put(int fd, const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t n = write(fd, rest.data(), rest.size());
    if (n <= 0) return;
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

void SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> plain;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const bool takesValue = a == "--out" || a == "--err" || a == "--bytes" || a == "--sleep" ||
                            a == "--signal" || a == "--exit";
    if (takesValue) {
      ++i;
    } else if (!a.starts_with("--")) {
      plain.push_back(a);
    }
  }
  int exitCode = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const std::string value = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--out") {
      Put(1, value + "\n");
      ++i;
    } else if (a == "--err") {
      Put(2, value + "\n");
      ++i;
    } else if (a == "--args") {
      for (size_t k = 0; k < plain.size(); ++k) {
        Put(1, "arg" + std::to_string(k + 1) + "=" + plain[k] + "\n");
      }
    } else if (a == "--report") {
      Put(1, "pid=" + std::to_string(getpid()) + "\nfds=" + platform::testing::OpenDescriptors() +
                 "\nstdin=" + platform::testing::DescriptorTarget(0) +
                 "\nstdout=" + platform::testing::DescriptorTarget(1) +
                 "\nleader=" + (getpgid(0) == getpid() ? "1" : "0") + "\n");
    } else if (a == "--bytes") {
      Put(1, std::string(static_cast<size_t>(std::atol(value.c_str())), 'x'));
      ++i;
    } else if (a == "--grandchild") {
      pid_t pid = fork();
      if (pid == 0) {
        SleepMs(10000);  // bounded, so a broken test never leaves it behind for long
        _exit(0);
      }
      Put(1, "grandchild=" + std::to_string(pid) + "\n");
    } else if (a == "--sleep") {
      SleepMs(std::atoi(value.c_str()));
      ++i;
    } else if (a == "--signal") {
      kill(getpid(), std::atoi(value.c_str()));
      ++i;
    } else if (a == "--exit") {
      exitCode = std::atoi(value.c_str());
      ++i;
    }
  }
  return exitCode;
}
