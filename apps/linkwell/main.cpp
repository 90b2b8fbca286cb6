// linkwell: the station utility.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "adapter/adapter_list.h"
#include "adapter/platform_code.h"
#include "adapter/supported_products.h"
#include "sim/client.h"

namespace {

constexpr const char* kUsage =
    "usage: linkwell [--list-adapters]\n"
    "The station utility of the Tarsel wireless adapters.\n"
    "  --list-adapters   print the supported adapters found (adapter number, product index,\n"
    "                    model, description) and exit\n"
    "The machine root is $TARSEL_MACHINE (default $XDG_DATA_HOME/tarsel-wlan).\n";

int ListAdapters() {
  adapter::AdapterList list = adapter::EnumerateSupportedAdapters();
  if (list.Empty()) {
    std::printf("No supported wireless adapter found.\n");
    return 0;
  }
  for (size_t i = 0; i < list.Count(); ++i) {
    const adapter::AdapterEntry& e = list[i];
    std::printf("%s  %u  %-7s  %s\n", e.info->NumberText().c_str(), e.product,
                adapter::SupportedProducts(static_cast<int>(e.product))->model,
                e.info->DisplayDescription().c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!std::strcmp(argv[i], "--list-adapters")) {
      list = true;
    } else {
      std::fprintf(stderr, "linkwell: unknown argument %s (see --help)\n", argv[i]);
      return 2;
    }
  }
  sim::UseSimulatorDaemon();
  adapter::ResetPlatformCode();
  if (list) return ListAdapters();

  ListAdapters();
  std::printf("linkwell: the tray monitor is not available in this build; idling (Ctrl-C quits)\n");
  std::fflush(stdout);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  int sig = 0;
  sigwait(&set, &sig);
  return 0;
}
