// linkwell: the station utility. A single-instance tray program: the main frame's monitor joins
// and watches the adapter's networks; with no system tray it prints its tray changes as lines.
#include <QApplication>
#include <QIcon>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "adapter/adapter_list.h"
#include "adapter/platform_code.h"
#include "adapter/supported_products.h"
#include "common/install_dir.h"
#include "common/language_file.h"
#include "platform/cli_text.h"
#include "platform/machine.h"
#include "platform/qt/qt_window_system.h"
#include "platform/registry.h"
#include "platform/window_channel.h"
#include "sim/client.h"
#include "station/auth/auth_link.h"
#include "station/shell/hand_over_repair.h"
#include "station/shell/main_frame.h"
#include "station/ui/qt/dialogs_host.h"

namespace {

constexpr const char* kUsage =
    "usage: linkwell [--list-adapters | --command ID | --version]\n"
    "The station utility of the Tarsel wireless adapters: joins the preferred networks of the\n"
    "adapter and shows link, signal and traffic in the notification area (printed as lines on\n"
    "standard output when there is no system tray, e.g. QT_QPA_PLATFORM=offscreen).\n"
    "  --list-adapters   print the supported adapters found (adapter number, product index,\n"
    "                    model, description) and exit\n"
    "  --command ID      post menu command ID to the running linkwell (2003 its available\n"
    "                    networks, 2017 switch to AP mode, 2022 exit, 2024 exit after asking)\n"
    "  --version         print the version and exit\n"
    "A second start while linkwell runs asks the running one to show its available networks.\n"
    "The machine root is $TARSEL_MACHINE (default $XDG_DATA_HOME/tarsel-wlan).\n";

constexpr const char* kSettingsKey = "Software\\BREVANT WLAN\\Linkwell\\Settings";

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

// A machine root named by $TARSEL_MACHINE that is not there is said, not made anew.
bool MachineRootUsable() {
  std::string error;
  if (platform::CheckEnvironmentMachineRoot(&error)) return true;
  std::fprintf(stderr, "linkwell: %s\n", error.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!std::strcmp(argv[i], "--version")) {
      std::printf("linkwell %s\n", TARSEL_VERSION);
      return 0;
    }
    if (!std::strcmp(argv[i], "--command")) {
      if (i + 1 >= argc || argc != 3) {
        std::fprintf(stderr, "linkwell: --command takes one ID and nothing else (see --help)\n");
        return 2;
      }
      if (!MachineRootUsable()) return 2;
      // The id is echoed when it is wrong; a printable one reads as the same number.
      const std::string id = platform::PrintableArgument(argv[i + 1]);
      return platform::PostCommandLine("linkwell", station::shell::kWindowTitle, id.c_str(),
                                       station::shell::kCmdFirst, station::auth::kAuthCommandLast);
    }
    if (!std::strcmp(argv[i], "--list-adapters")) {
      list = true;
    } else {
      std::fprintf(stderr, "linkwell: unknown argument %s (see --help)\n",
                   platform::PrintableArgument(argv[i]).c_str());
      return 2;
    }
  }
  // A closed pipe (the simulator gone, a reader of our output gone) is an error where it
  // happens, not the end of the program.
  std::signal(SIGPIPE, SIG_IGN);
  if (!MachineRootUsable()) return 2;
  // Settings, profiles and the adapters' driver keys all live in the registry store: without
  // it nothing here can work, so say which file and why instead of running empty.
  {
    platform::RegKey settings;
    if (platform::RegCreateKey(platform::RegRoot::CurrentUser, kSettingsKey, &settings) ==
        platform::RegResult::StoreError) {
      std::fprintf(stderr, "linkwell: cannot use the registry store: %s\n",
                   platform::RegLastStoreError().c_str());
      return 1;
    }
  }
  sim::UseSimulatorDaemon();
  // The simulated machine must open: a damaged stored machine is said here, in one line, not
  // met later as a machine without adapters.
  if (std::string why; !sim::StartDaemon(&why)) {
    std::fprintf(stderr, "linkwell: %s\n", why.c_str());
    return 1;
  }
  adapter::ResetPlatformCode();
  if (list) return ListAdapters();

  common::RecordPackagedInstall();
  // The language setting is seeded from the system's language on a first start.
  common::SeedLanguageSetting();
  // Without a display the tray runs headless and prints its changes.
  platform::qt::PrepareQtEnvironment();
  QApplication app(argc, argv);
  // Desktops match the program to its entry and theme icon by these.
  QGuiApplication::setDesktopFileName(QStringLiteral("linkwell"));
  QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("linkwell")));
  std::unique_ptr<platform::qt::QtWindowSystem> window;
  switch (platform::qt::QtWindowSystem::Create(station::shell::kWindowTitle, &window)) {
    case platform::qt::CreateResult::Ok:
      break;
    case platform::qt::CreateResult::TitleInUse:
      // Already running: it shows its available networks instead.
      std::printf("linkwell is already running; it shows its available networks.\n");
      std::fflush(stdout);
      if (!platform::qt::HeadlessDesktop()) platform::qt::BeepWithoutWindow();
      platform::PostCommand(station::shell::kWindowTitle, station::shell::kCmdAvailableNetworks);
      return 0;
    default:
      std::fprintf(stderr, "linkwell: cannot create the main window\n");
      return 1;
  }
  // The only linkwell from here on (its window title is taken): a hand-over to hubwell that was
  // cut short is repaired before the adapter is looked for.
  if (const std::string repaired = station::shell::RepairInterruptedHandOver(); !repaired.empty()) {
    std::printf("linkwell: %s\n", repaired.c_str());
  }
  int result = 0;
  {
    station::shell::CMainFrame frame(*window);
    // The dialogs take the frame as their services and the frame opens them: the host comes
    // second and goes first, so its windows are gone before the frame ends.
    station::ui::qt::DialogsHost dialogs(frame);
    frame.SetDialogs(&dialogs);
    window->SetHandler(&frame);
    if (frame.OnCreate() != 0) {
      window->SetHandler(nullptr);
      frame.SetDialogs(nullptr);
      return 1;
    }
    frame.ClearCapabilityCache();
    std::printf("linkwell: running (%s)\n", window->Headless() ? "headless" : "in the tray");
    if (frame.Adapters().Empty()) {
      std::printf("linkwell: no supported wireless adapter found; waiting for one\n");
    }
    std::fflush(stdout);
    result = window->Run();
    window->SetHandler(nullptr);
    frame.SetDialogs(nullptr);
  }
  window.reset();
  if (!platform::MachineRootPresent()) {
    std::fprintf(stderr, "linkwell: the machine root %s was removed; ended\n",
                 platform::MachineRoot().c_str());
  }
  return result;
}
