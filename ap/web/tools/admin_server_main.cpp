// tarsel_admin_server: the administration server (CHitDoc) alone on a Qt event loop, serving a
// web root given on the command line. It stands in for hubwell where only the HTTP core matters:
// the load benchmark (bench/admin_server_bench.sh) and the loopback scenario. Not installed.
#include <QApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

#include "ap/web/hit_doc.h"
#include "common/secret.h"
#include "platform/machine.h"
#include "platform/qt/qt_sockets.h"
#include "platform/qt/qt_window_system.h"

namespace {

// Printed and the program ends with 0 when --help or -h appears anywhere among the arguments,
// since main looks for them before ParseArguments sees any other argument.
constexpr const char* kUsage =
    "usage: tarsel_admin_server --root DIR [--address A] [--port N] [--password P] [--gateway]\n"
    "                           [--request-deadline-ms N] [--send-deadline-ms N]\n"
    "Serves DIR as the administration site (HTTP/1.0, Basic authentication as user ruvok) until\n"
    "SIGTERM or SIGINT, and prints \"listening on ADDRESS:PORT\" once it listens.\n"
    "  --root DIR                the web root folder\n"
    "  --address A               dotted IPv4 address to listen on (default 127.0.0.1)\n"
    "  --port N                  port, 0 for a free one (default 8080)\n"
    "  --password P              the administrator password (default ruvok; empty: no check)\n"
    "  --gateway                 gateway mode (the realm of 401 answers)\n"
    "  --request-deadline-ms N   a request must arrive whole within N ms of the accept\n"
    "  --send-deadline-ms N      an answer must be taken by the client within N ms\n"
    "Exits 1 when it cannot listen, 2 on bad arguments. The machine root is $TARSEL_MACHINE.\n";

// Filled by ParseArguments from its defaults; main turns it into ServerOptions and the server's
// password and gateway settings.
struct Arguments {
  std::filesystem::path root;
  std::string address = "127.0.0.1";
  long port = ap::web::kDefaultPort;
  // Kept apart from password so that an empty --password still replaces the server's password,
  // while no --password leaves it unchanged.
  bool passwordGiven = false;
  std::string password;
  bool gateway = false;
  long requestDeadlineMs = -1;  // -1: the server's default
  long sendDeadlineMs = -1;
};

// Accepts a whole decimal number from 0 to high: text that is empty, has characters after the
// number, overflows long (errno set) or is out of range gives false and leaves out untouched; for
// example "8080x" stops at 'x' and fails, "70000" with high 65535 fails.
bool ParseNumber(const char* text, long high, long* out) {
  char* end = nullptr;
  // strtol sets errno only on failure, so a value left over from earlier calls would otherwise
  // reject a good number.
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || errno || v < 0 || v > high) return false;
  *out = v;
  return true;
}

// False (with a message on stderr) on an unknown or incomplete argument.
bool ParseArguments(int argc, char** argv, Arguments* a) {
  // Options may come in any order; a repeated option keeps its last value.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--gateway") {
      a->gateway = true;
      continue;
    }
    const bool takesValue = arg == "--root" || arg == "--address" || arg == "--port" ||
                            arg == "--password" || arg == "--request-deadline-ms" ||
                            arg == "--send-deadline-ms";
    if (!takesValue) {
      std::fprintf(stderr, "tarsel_admin_server: unknown argument %s (see --help)\n", argv[i]);
      return false;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "tarsel_admin_server: %s needs a value\n", argv[i]);
      return false;
    }
    // The pre-increment consumes the value so the loop does not read it as an option, which is why
    // the error message below names the option as argv[i - 1].
    const char* value = argv[++i];
    bool ok = true;
    if (arg == "--root") {
      a->root = value;
    } else if (arg == "--address") {
      a->address = value;
    } else if (arg == "--port") {
      ok = ParseNumber(value, 65535, &a->port);
    } else if (arg == "--password") {
      a->password = value;
      a->passwordGiven = true;
    } else if (arg == "--request-deadline-ms") {
      // The bound keeps the later cast to uint32_t exact; -1 in the field, its default, is never
      // produced here since negatives are rejected.
      ok = ParseNumber(value, UINT32_MAX, &a->requestDeadlineMs);
    } else {
      ok = ParseNumber(value, UINT32_MAX, &a->sendDeadlineMs);
    }
    if (!ok) {
      std::fprintf(stderr, "tarsel_admin_server: bad value for %s: %s\n", argv[i - 1], value);
      return false;
    }
  }
  // The root is the one argument without a default.
  if (a->root.empty()) {
    std::fprintf(stderr, "tarsel_admin_server: --root is required (see --help)\n");
    return false;
  }
  return true;
}

// The host window's part: the server's hand-off command and timer go to it, a close signal
// ends the loop. Nothing else reaches this window.
class ServerWindow final : public platform::WindowHandler {
 public:
  // Holds references only: the window system and the server must outlive this handler, which main
  // ensures by creating it after both in the inner block.
  ServerWindow(platform::WindowSystem& window, ap::web::CHitDoc& server)
      : window_(window), server_(server) {}
  void OnTimer(uint32_t id) override {
    // Timers other than the web timer are dropped.
    if (id == ap::web::kWebTimer) server_.OnTimer(id);
  }
  void OnCommand(uint32_t id, uint32_t param) override {
    if (id == ap::web::kPageHandOffCommand) server_.OnPageCommand(param);
  }
  void OnTrayMouse(platform::TrayMouse) override {}
  void OnDeviceChange() override {}
  void OnPowerBroadcast(uint32_t) override {}
  // Quitting makes window->Run return in main, which then clears the handler and stops the server.
  void OnClose() override { window_.Quit(); }

 private:
  platform::WindowSystem& window_;
  ap::web::CHitDoc& server_;
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  Arguments args;
  if (!ParseArguments(argc, argv, &args)) return 2;
  // A client that closes its connection mid-answer then gives a write error to the server instead
  // of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  platform::qt::PrepareQtEnvironment();
  // The application object must exist before QtWindowSystem::Create below.
  QApplication app(argc, argv);
  // One per process: several servers (tests, the benchmark) may run on one machine root.
  const std::string title = "Tarsel admin server " + std::to_string(getpid());
  std::unique_ptr<platform::qt::QtWindowSystem> window;
  if (const auto created = platform::qt::QtWindowSystem::Create(title, &window);
      created != platform::qt::CreateResult::Ok) {
    std::fprintf(stderr, "tarsel_admin_server: cannot create the window: %s\n",
                 platform::qt::CreateResultText(created));
    return 1;
  }
  int result = 0;
  {
    // Sockets, server and handler live in this block so they are destroyed before window.reset, as
    // the server is built on *window.
    platform::qt::QtSocketSystem sockets;
    ap::web::CHitDoc server(sockets, *window);
    ServerWindow handler(*window, server);
    // Set before Start so the server's timer and hand-off command find a handler as soon as it
    // runs.
    window->SetHandler(&handler);
    server.SetGatewayMode(args.gateway);
    if (args.passwordGiven) {
      server.ReplaceCurrentPassword(args.password);
      // The password has been handed to the server; wiping the copy in args keeps it from staying
      // in memory until main returns.
      common::Wipe(&args.password);
    }
    ap::web::ServerOptions options;
    options.root = args.root;
    options.address = args.address;
    // Exact, since ParseNumber limited the port to 65535; with 0 the server picks a free port,
    // which is why the line below prints server.Port() and not args.port.
    options.port = static_cast<uint16_t>(args.port);
    // A negative value is the -1 of Arguments: the option was not given and ServerOptions keeps
    // its own default.
    if (args.requestDeadlineMs >= 0) {
      options.requestDeadlineMs = static_cast<uint32_t>(args.requestDeadlineMs);
    }
    if (args.sendDeadlineMs >= 0)
      options.sendDeadlineMs = static_cast<uint32_t>(args.sendDeadlineMs);
    if (!server.Start(options)) {
      // Start has shown (printed, headless) its message.
      std::fprintf(stderr, "tarsel_admin_server: cannot listen on %s:%ld\n", args.address.c_str(),
                   args.port);
      // The handler and server go out of scope while the window still exists, so the window must
      // no longer point at the handler.
      window->SetHandler(nullptr);
      return 1;
    }
    std::printf("listening on %s:%u\n", args.address.c_str(), static_cast<unsigned>(server.Port()));
    // Flushed at once because stdout read through a pipe is fully buffered, and the line must
    // appear before Run blocks.
    std::fflush(stdout);
    result = window->Run();
    // Cleared before Stop so no timer or command reaches the server while it stops.
    window->SetHandler(nullptr);
    server.Stop();
  }
  // The window goes last, after the server that was created on it.
  window.reset();
  return result;
}
