// Requests through the whole administration server (reader, authentication, resolving, answers,
// page hand-off, sending) on the scripted sockets, over a small fixed web root in a temporary
// machine made once. The input's first byte sets the scene; the rest is cut at 0xFE bytes into
// the chunks the client(s) send:
//   bit 0 gateway mode          bit 1 empty password         bit 2 listing off
//   bits 3-4 the sends' room: unlimited, 1 byte, 100 bytes, nothing until the end
//   bit 5 chunks alternate between two clients               bit 6 time passes between chunks
//   bit 7 the site's tag scanner (over a fixed snapshot) and form handler (no access point)
// Every answer must start with "HTTP/1.0 " and a status line of the table, no byte from outside
// the root may ever reach a client, and no socket may stay open once the clients have ended.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ap/web/form_handlers.h"
#include "ap/web/hit_doc.h"
#include "ap/web/http_text.h"
#include "ap/web/tag_scanner.h"
#include "ap/web/testing/server_host.h"
#include "platform/clock.h"
#include "platform/testing/fake_sockets.h"
#include "platform/testing/fake_window_system.h"
#include "platform/testing/temp_machine.h"

using namespace ap::web;
namespace fs = std::filesystem;
using platform::testing::ClientId;
using platform::testing::FakeSocketSystem;
using platform::testing::FakeWindowSystem;

namespace {

constexpr std::string_view kOutsideMarker = "OUTSIDE-THE-ROOT-5e1f9c";
constexpr uint8_t kChunkSeparator = 0xFE;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "dispatch fuzzer: %s\n", what);
    std::abort();
  }
}

void WriteFile(const fs::path& file, std::string_view content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(content.data(), std::streamsize(content.size()));
}

struct Scene {
  platform::testing::TempMachine machine;
  platform::VirtualClock clock;
  fs::path root;

  Scene() {
    platform::SetClock(&clock);
    root = machine.Root() / "web";
    WriteFile(root / "index.html", "<html>home</html>\n");
    WriteFile(root / "page.htm", "<html>page</html>\n");
    WriteFile(root / "style.css", "body {}\n");
    WriteFile(root / "logo.gif", "GIF89a");
    WriteFile(root / "menu.js", "var m;\n");
    WriteFile(root / "form.asp", "Status: 201 Created\r\nX-Form: 1\r\n\r\n<html>form</html>\n");
    WriteFile(root / "index.asp", "<html>index</html>\n");
    WriteFile(root / "w_ss.asp",
              "Cache-Control: no-store\r\n\r\n<input value=\"<%SSID%>>"
              "<%CHANNEL_SELECT%><%GW_AP_HOME%><!--form-message-->\n");
    WriteFile(root / "tags.css", "a{}/*<%MAC_ADDRESS%><%GW_AP_LOGOUT%><%IPAddr4%>*/\n");
    WriteFile(root / "logout.asp", "<html>bye</html>\n");
    WriteFile(root / "tool.dll", "MZ");
    WriteFile(root / ".hidden", "hidden");
    WriteFile(root / "docs" / "a b.txt", std::string(3000, 'd'));
    WriteFile(root / "docs" / "sub" / "index.htm", "<html>sub</html>\n");
    WriteFile(root / "SvrAdmin" / "Blank.gif", "GIF89a");
    WriteFile(machine.Root() / "outside" / "secret.txt", kOutsideMarker);
    WriteFile(machine.Root() / "outside" / "page.asp", kOutsideMarker);
    fs::create_symlink("../outside/secret.txt", root / "link.txt");
    fs::create_symlink("../outside", root / "dirlink");
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

using Host = ap::web::testing::ServerHost;

// No answer carries a file outside the root. The server repeats parts of the request (a plain
// Host header in redirections, the path in listing titles), so the marker counts only when the
// request did not carry it itself. An answer cut short (a deadline ended a slow client) must
// still begin as a whole one would.
void CheckAnswer(const std::string& answer, std::string_view request) {
  Check(request.find(kOutsideMarker) != std::string_view::npos ||
            answer.find(kOutsideMarker) == std::string::npos,
        "served a file outside the root");
  const std::string_view start = "HTTP/1.0 ";
  Check(answer.compare(0, start.size(), start, 0, std::min(answer.size(), start.size())) == 0,
        "answer without the status line");
  if (answer.size() < start.size() + 3) return;
  const int status = std::atoi(answer.substr(start.size(), 3).c_str());
  const char* text = StatusText(status);
  Check(text != nullptr, "status not in the table");
  const std::string line = std::string(start) + text + "\r\n";
  Check(answer.compare(0, line.size(), line, 0, std::min(answer.size(), line.size())) == 0,
        "status line not as in the table");
}

std::vector<std::string_view> Chunks(std::string_view bytes) {
  std::vector<std::string_view> chunks;
  size_t start = 0;
  for (;;) {
    const size_t end = bytes.find(static_cast<char>(kChunkSeparator), start);
    chunks.push_back(bytes.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return chunks;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Scene& scene = TheScene();
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  FakeSocketSystem net;
  Host host;
  FakeWindowSystem window(&host);
  {
    CHitDoc server(net, window);
    host.server = &server;
    ServerOptions options;
    options.root = scene.root;
    options.allowListing = (flags & 4) == 0;
    Check(server.Start(options), "the server did not start");
    server.SetGatewayMode(flags & 1);
    server.ReplaceCurrentPassword((flags & 2) ? "" : "ruvok");
    AdminSnapshot snapshot;
    snapshot.haveAdapter = true;
    snapshot.ssid = "Fuzz<Net>";
    snapshot.channel = 6;
    snapshot.macAddress = std::array<uint8_t, 6>{2, 0x5a, 0, 0, 0, 1};
    snapshot.ipAddress = "192.168.0.1";
    TagScanner tags({.gatewayMode = [&server] { return server.GatewayMode(); },
                     .serverPort = [&server] { return server.Port(); },
                     .snapshot = [snapshot](bool) { return snapshot; }});
    FormPageHandler forms(
        {.ownAuthority = [] { return std::string("127.0.0.1:8080"); },
         .runCommand = [](std::string_view, uint32_t) { return platform::CommandResult{}; }});
    if (flags & 128) {
      server.SetScanner(&tags);
      server.SetPageHandler(&forms);
    }

    const size_t room[] = {0, 1, 100, 0};
    const int sendMode = (flags >> 3) & 3;
    std::vector<ClientId> clients = {net.ConnectToPort(kDefaultPort)};
    if (flags & 32) clients.push_back(net.ConnectToPort(kDefaultPort));
    for (ClientId c : clients)
      if (sendMode != 0) net.LimitSend(c, room[sendMode]);

    size_t turn = 0;
    for (std::string_view chunk : Chunks(bytes)) {
      const ClientId c = clients[turn++ % clients.size()];
      net.ClientWrite(c, chunk);
      Check(net.RunUntilIdle(), "events never settled");
      window.DeliverCommands();
      if (flags & 64) {
        scene.clock.Advance(7000);
        window.FireTimer(kWebTimer);
      }
      if (sendMode == 1 || sendMode == 2)
        for (ClientId k : clients) net.LimitSend(k, room[sendMode]);
    }

    // The clients end; everything must close. A page hand-off's worker posts from its own thread,
    // so its command may still be on the way.
    for (ClientId c : clients) {
      net.UnlimitSend(c);
      net.ClientEnd(c);
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      Check(net.RunUntilIdle(), "events never settled");
      if (window.DeliverCommands() > 0) continue;
      bool allClosed = true;
      for (ClientId c : clients) allClosed = allClosed && net.ServerClosed(c);
      if (allClosed) break;
      Check(std::chrono::steady_clock::now() < giveUp, "a connection never closed");
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    for (ClientId c : clients) CheckAnswer(net.ClientReceivedAll(c), bytes);
    Check(net.OpenSockets() == 1, "a connection socket left open");
    Check(server.OpenConnections() == 0, "a connection object left");
    Check(!window.TimerArmed(kWebTimer), "the timer runs with no connection");
  }
  Check(net.OpenSockets() == 0, "the listening socket left open");
  return 0;
}
