// hubwell: the access-point utility. A single-instance tray program: its main frame takes the
// wireless board into the access-point (or gateway) role and back, and its administration
// server serves the web site that configures the access point. With no system tray it prints
// its tray changes, message boxes and dialogs as lines.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include "adapter/platform_code.h"
#include "ap/controller/hand_over.h"
#include "ap/controller/main_frame.h"
#include "ap/web/form_handlers.h"
#include "ap/web/hit_doc.h"
#include "ap/web/tag_scanner.h"
#include "ap/web/web_settings.h"
#include "apps/hubwell/qr_window.h"
#include "apps/hubwell/sharing_prompt.h"
#include "common/install_dir.h"
#include "common/language_file.h"
#include "platform/cli_text.h"
#include "platform/command.h"
#include "platform/kernel_objects.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "platform/qt/qt_sockets.h"
#include "platform/qt/qt_window_system.h"
#include "platform/registry.h"
#include "platform/window_channel.h"
#include "sim/client.h"

namespace {

using ap::controller::kWindowTitle;

constexpr const char* kUsage =
    "usage: hubwell [--port N] [--command ID | --repair | --help | --version]\n"
    "The access-point utility of the Tarsel wireless adapters: switches the adapter from its\n"
    "station driver to its access-point driver and runs it as a software access point (bridged\n"
    "with the other network adapters) or a software gateway (sharing one connection), shows its\n"
    "progress in the notification area and serves the administration site, a password-protected\n"
    "web site on this machine that configures the access point. Exit, or \"Switch to STA mode\"\n"
    "(which starts linkwell), gives the adapter back to the station driver.\n"
    "With no system tray (e.g. QT_QPA_PLATFORM=offscreen) it runs headless and prints each\n"
    "change as a line on standard output: \"tray: icon=... tip=... balloon=... title=...\",\n"
    "\"tray: removed\", \"menu: ...\", \"msgbox: TITLE: TEXT\", \"dialog: TITLE: CHOICE\", \"url: "
    "...\",\n"
    "\"qr: WIFI:...\" (the Wi-Fi QR code's text, the key shown as ***, or why there is no code);\n"
    "message boxes and dialogs take their default answer.\n"
    "  --port N        serve the administration site on port N (1..65535) instead of [web] port\n"
    "                  of machine.ini (default 8080)\n"
    "  --command ID    post menu command ID (3000..3025) to the running hubwell (3001 the\n"
    "                  stations page, 3002 the Wi-Fi QR code, 3021 gateway mode or its setting,\n"
    "                  3022 AP mode, 3023 the administration site, 3024 switch to STA mode,\n"
    "                  3025 exit)\n"
    "  --repair        after a hand-over that was cut short (hubwell or linkwell killed midway),\n"
    "                  give the station side back as the stop sequence would (the board's\n"
    "                  station driver, the bridge, sharing, the wireless service) unless the\n"
    "                  access point was running, and exit; linkwell runs it when it starts\n"
    "  --help, -h      print this text and exit\n"
    "  --version       print the version and exit\n"
    "A second start while hubwell runs ends at once.\n"
    "The machine root is $TARSEL_MACHINE (default $XDG_DATA_HOME/tarsel-wlan).\n";

constexpr const char* kNoSockets = "Failed to load WinSock services!";

// The system gives this process a TCP socket: the sockets layer the administration server
// needs is there (where Winsock's start-up would have failed, this does).
bool SocketsAvailable() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A message of the framework before any window exists: a message box with an exclamation icon,
// or its "msgbox:" line when there is no desktop.
void FrameworkMessage(int argc, char** argv, const char* text) {
  platform::qt::PrepareQtEnvironment();
  QApplication app(argc, argv);
  if (platform::qt::HeadlessDesktop()) {
    std::printf("msgbox: %s: %s\n", ap::web::kMessageTitle, text);
    std::fflush(stdout);
    return;
  }
  QMessageBox::warning(nullptr, QString::fromUtf8(ap::web::kMessageTitle), QString::fromUtf8(text));
}

// A machine root named by $TARSEL_MACHINE that is not there is said, not made anew.
bool MachineRootUsable() {
  std::string error;
  if (platform::CheckEnvironmentMachineRoot(&error)) return true;
  std::fprintf(stderr, "hubwell: %s\n", error.c_str());
  return false;
}

// --repair: with the single-instance mutex held, so no other hubwell takes the board meanwhile.
int Repair() {
  platform::NamedMutex instance;
  const platform::KernelResult made =
      platform::CreateMutex(false, ap::controller::kInstanceMutex, &instance);
  if (made == platform::KernelResult::AlreadyExists) {
    std::printf("hubwell: hubwell is running; nothing to repair\n");
    return 0;
  }
  if (made != platform::KernelResult::Ok) {
    std::fprintf(stderr, "hubwell: cannot create the mutex %s\n", ap::controller::kInstanceMutex);
    return 1;
  }
  const ap::controller::RepairOutcome outcome = ap::controller::RepairCutShortHandOver();
  std::printf("hubwell: %s\n", ap::controller::RepairOutcomeText(outcome));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<uint16_t> port;
  bool repair = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!std::strcmp(argv[i], "--version")) {
      std::printf("hubwell %s\n", TARSEL_VERSION);
      return 0;
    }
    if (!std::strcmp(argv[i], "--command")) {
      if (i + 1 >= argc || argc != 3) {
        std::fprintf(stderr, "hubwell: --command takes one ID and nothing else (see --help)\n");
        return 2;
      }
      if (!MachineRootUsable()) return 2;
      // The id is echoed when it is wrong; a printable one reads as the same number.
      const std::string id = platform::PrintableArgument(argv[i + 1]);
      return platform::PostCommandLine("hubwell", kWindowTitle, id.c_str(),
                                       ap::controller::kCmdFirst, ap::controller::kCmdLast);
    }
    if (!std::strcmp(argv[i], "--repair")) {
      if (argc != 2) {
        std::fprintf(stderr, "hubwell: --repair takes nothing else (see --help)\n");
        return 2;
      }
      repair = true;
      continue;
    }
    if (!std::strcmp(argv[i], "--port")) {
      const std::optional<uint16_t> value =
          i + 1 < argc ? ap::web::ParsePort(argv[i + 1]) : std::nullopt;
      if (!value) {
        std::fprintf(stderr, "hubwell: --port needs a port number from 1 to 65535%s%s\n",
                     i + 1 < argc ? ", not " : "",
                     i + 1 < argc ? platform::PrintableArgument(argv[i + 1]).c_str() : "");
        return 2;
      }
      port = value;
      ++i;
      continue;
    }
    std::fprintf(stderr, "hubwell: unknown argument %s (see --help)\n",
                 platform::PrintableArgument(argv[i]).c_str());
    return 2;
  }
  // A closed pipe (the simulator gone, a browser gone mid-answer) is an error where it happens,
  // not the end of the program.
  std::signal(SIGPIPE, SIG_IGN);
  // The administration server keeps up to 512 connections, each a descriptor, besides the
  // scratch files of pages being built.
  platform::RaiseOpenFileLimit(4096);
  if (!MachineRootUsable()) return 2;
  // Settings, the access-point profile and the adapters' driver keys all live in the registry
  // store: without it nothing here can work, so say which file and why instead of running empty.
  {
    platform::RegKey settings;
    if (platform::RegCreateKey(platform::RegRoot::CurrentUser, ap::controller::kSettingsKey,
                               &settings) == platform::RegResult::StoreError) {
      std::fprintf(stderr, "hubwell: cannot use the registry store: %s\n",
                   platform::RegLastStoreError().c_str());
      return 1;
    }
  }
  sim::UseSimulatorDaemon();
  // The simulated machine must open: a damaged stored machine is said here, in one line, not
  // met later as a machine without adapters.
  if (std::string why; !sim::StartDaemon(&why)) {
    std::fprintf(stderr, "hubwell: %s\n", why.c_str());
    return 1;
  }
  adapter::ResetPlatformCode();
  common::RecordPackagedInstall();
  if (repair) return Repair();

  // Application start: the sockets, the language setting, the single instance, the window.
  if (!SocketsAvailable()) {
    FrameworkMessage(argc, argv, kNoSockets);
    return 1;
  }
  common::SeedLanguageSetting(ap::controller::kSettingsKey);
  platform::NamedMutex instance;
  switch (platform::CreateMutex(false, ap::controller::kInstanceMutex, &instance)) {
    case platform::KernelResult::Ok:
      break;
    case platform::KernelResult::AlreadyExists:
      // A second hubwell ends at once, without a word.
      return 0;
    case platform::KernelResult::NotFound:
    case platform::KernelResult::InvalidArgument:
    case platform::KernelResult::SystemError:
      std::fprintf(stderr, "hubwell: cannot create the mutex %s\n", ap::controller::kInstanceMutex);
      return 1;
  }

  // Without a display the tray runs headless and prints its changes.
  platform::qt::PrepareQtEnvironment();
  QApplication app(argc, argv);
  // Desktops match the program to its entry and theme icon by these.
  QGuiApplication::setDesktopFileName(QStringLiteral("hubwell"));
  QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("hubwell")));
  platform::qt::QtSocketSystem sockets;
  std::unique_ptr<platform::qt::QtWindowSystem> window;
  switch (platform::qt::QtWindowSystem::Create(kWindowTitle, &window)) {
    case platform::qt::CreateResult::Ok:
      break;
    case platform::qt::CreateResult::TitleInUse:
      // Another hubwell's window (its mutex just went away): end as a second instance does.
      return 0;
    case platform::qt::CreateResult::InvalidTitle:
    case platform::qt::CreateResult::NoApplication:
    case platform::qt::CreateResult::SystemError:
      std::fprintf(stderr, "hubwell: cannot create the main window\n");
      return 1;
  }
  int result = 0;
  {
    // The administration server comes before the start sequence, on this thread. A port it
    // cannot listen on is its own message box; the access point runs without the site.
    ap::web::CHitDoc server(sockets, *window);
    const ap::web::WebSettings web = ap::web::LoadWebSettings();
    ap::web::ServerOptions options;
    options.root = ap::web::WebRootFolder();
    options.address = web.address;
    options.port = port.value_or(web.port);
    // The pages' tags read the running access point; the forms change it.
    ap::web::TagScanner tags({.gatewayMode = [&server] { return server.GatewayMode(); },
                              .serverPort = [&server] { return server.Port(); },
                              .snapshot = {}});
    ap::web::FormPageHandler forms(
        {.ownAuthority =
             [&server] { return server.Address() + ":" + std::to_string(server.Port()); },
         .runCommand = platform::RunCommand});
    server.SetScanner(&tags);
    server.SetPageHandler(&forms);
    server.Start(options);

    hubwell::QtSharingPrompt prompt(window->Headless());
    hubwell::QtQrPrompt qr(window->Headless());
    ap::controller::CMainFrame frame(*window, prompt, &server, &qr);
    window->SetHandler(&frame);
    if (frame.OnCreate() != 0) {
      window->SetHandler(nullptr);
      std::fprintf(stderr, "hubwell: no supported wireless board found; ended\n");
      return 1;
    }
    if (server.Listening()) {
      std::printf("hubwell: running (%s); administration site on http://%s:%u/\n",
                  window->Headless() ? "headless" : "in the tray", options.address.c_str(),
                  static_cast<unsigned>(server.Port()));
    } else {
      std::printf("hubwell: running (%s); the administration site is not served\n",
                  window->Headless() ? "headless" : "in the tray");
    }
    std::fflush(stdout);
    result = window->Run();
    // No event may reach the frame once it is gone; the server (which posts to the window)
    // closes before the window does.
    window->SetHandler(nullptr);
  }
  window.reset();
  if (!platform::MachineRootPresent()) {
    std::fprintf(stderr, "hubwell: the machine root %s was removed; ended\n",
                 platform::MachineRoot().c_str());
  }
  return result;
}
