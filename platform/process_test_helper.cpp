// Test helper for process_test.cpp: reports how it was started, then waits and exits as told.
//
//   tarsel_process_helper [--report FILE] [--wait-file FILE] [--exit CODE] [ARGS...]
//
// The report (to FILE, else standard output) has one "key=value" line each: show (TARSEL_SHOW),
// machine (TARSEL_MACHINE), argc and arg1.. (the arguments after the program), fds (the open
// descriptors), stdin (what descriptor 0 is) and leader (1 when it leads its own session).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/open_descriptors.h"

int main(int argc, char** argv) {
  std::string report;
  std::string waitFile;
  int exitCode = 0;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--report" && i + 1 < argc) {
      report = argv[++i];
    } else if (a == "--wait-file" && i + 1 < argc) {
      waitFile = argv[++i];
    } else if (a == "--exit" && i + 1 < argc) {
      exitCode = std::atoi(argv[++i]);
    } else {
      args.push_back(a);
    }
  }
  const char* show = std::getenv("TARSEL_SHOW");
  const char* machine = std::getenv("TARSEL_MACHINE");
  std::string text;
  text += std::string("show=") + (show ? show : "unset") + "\n";
  text += std::string("machine=") + (machine ? machine : "") + "\n";
  text += "argc=" + std::to_string(args.size()) + "\n";
  for (size_t i = 0; i < args.size(); ++i)
    text += "arg" + std::to_string(i + 1) + "=" + args[i] + "\n";
  text += "fds=" + platform::testing::OpenDescriptors() + "\n";
  text += "stdin=" + platform::testing::DescriptorTarget(0) + "\n";
  text += std::string("leader=") + (getsid(0) == getpid() ? "1" : "0") + "\n";
  if (FILE* out = report.empty() ? stdout : std::fopen(report.c_str(), "w")) {
    std::fputs(text.c_str(), out);
    std::fflush(out);
    if (out != stdout) std::fclose(out);
  }
  // Bounded, so a broken test never leaves it behind for long.
  for (int i = 0; !waitFile.empty() && i < 2000 && access(waitFile.c_str(), F_OK) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return exitCode;
}
