// linkwell: the station utility. A single-instance tray program: the main frame's monitor joins
// and watches the adapter's networks; with no system tray it prints its tray changes as lines.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adapter/adapter_list.h"
#include "adapter/platform_code.h"
#include "adapter/supported_products.h"
#include "common/language_file.h"
#include "platform/qt/qt_window_system.h"
#include "platform/window_channel.h"
#include "sim/client.h"
#include "station/shell/main_frame.h"

namespace {

constexpr const char* kUsage =
    "usage: linkwell [--list-adapters]\n"
    "The station utility of the Tarsel wireless adapters: joins the preferred networks of the\n"
    "adapter and shows link, signal and traffic in the notification area (printed as lines on\n"
    "standard output when there is no system tray, e.g. QT_QPA_PLATFORM=offscreen).\n"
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

  // The language setting is seeded from the system's language on a first start.
  common::SeedLanguageSetting();
  // Without a display the tray runs headless and prints its changes.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
      !std::getenv("QT_QPA_PLATFORM")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  QApplication app(argc, argv);
  std::unique_ptr<platform::qt::QtWindowSystem> window;
  switch (platform::qt::QtWindowSystem::Create(station::shell::kWindowTitle, &window)) {
    case platform::qt::CreateResult::Ok:
      break;
    case platform::qt::CreateResult::TitleInUse:
      // Already running: it shows its available networks instead.
      platform::qt::BeepWithoutWindow();
      platform::PostCommand(station::shell::kWindowTitle, station::shell::kCmdAvailableNetworks);
      return 0;
    default:
      std::fprintf(stderr, "linkwell: cannot create the main window\n");
      return 1;
  }
  int result = 0;
  {
    station::shell::CMainFrame frame(*window);
    window->SetHandler(&frame);
    if (frame.OnCreate() != 0) return 1;
    frame.ClearCapabilityCache();
    std::printf("linkwell: running (%s)\n", window->Headless() ? "headless" : "in the tray");
    std::fflush(stdout);
    result = window->Run();
    window->SetHandler(nullptr);
  }
  window.reset();
  return result;
}
