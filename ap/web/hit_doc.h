// The administration server: CHitDoc holds its settings, the listening socket (CListenSocket)
// and the connections (CRequestSocket, request_socket.h), and runs on the user-interface thread
// of the program that hosts it (hubwell). It listens on one address and port, answers HTTP/1.0
// requests from a web root folder behind Basic authentication, and hands page requests to a
// PageHandler through the host window (kPageHandOffCommand). A URL the PageHandler claims (a
// form URL without a page file, a resource it generates) goes to it whatever the root holds.
//
// The host wires it up:
//   CHitDoc server(sockets, window);
//   server.Start(options);                     // shows the listen-failure messages itself
//   ... in the window handler:
//   OnCommand(kPageHandOffCommand, p)  -> server.OnPageCommand(p)
//   OnTimer(kWebTimer)                 -> server.OnTimer(kWebTimer)
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "ap/config/admin_password.h"
#include "ap/web/chunk_scanner.h"
#include "ap/web/page_handler.h"
#include "platform/sockets.h"
#include "platform/window_system.h"

namespace ap::web {

// WM_USER+2: a page hand-off's worker posts it to the host window with the hand-off's number.
inline constexpr uint32_t kPageHandOffCommand = 0x0402;
// The server's housekeeping timer on the host window (deadlines of slow clients, draining).
inline constexpr uint32_t kWebTimer = 0x5701;
inline constexpr uint16_t kDefaultPort = 8080;
// The title of the server's message boxes: the host program's (hubwell's) application title.
inline constexpr const char* kMessageTitle = "Hubwell";

struct ServerOptions {
  std::filesystem::path root;         // the web root folder (WebRootFolder() in the programs)
  std::string address = "127.0.0.1";  // listen address ([web] address)
  uint16_t port = kDefaultPort;       // 0: a free port (tests); see Port()
  int backlog = 128;                  // queued clients before the system refuses more
  bool allowListing = true;           // answer a folder without default document by a listing
  // Open connections: room for hundreds of idle ones (each holds a descriptor and a few KB; a
  // page being made holds one more descriptor for its output). At the cap a new client takes the
  // place of the connection that has waited longest for its request to be whole (or drained
  // longest after its answer); when every connection is being answered, new clients wait in the
  // backlog.
  size_t maxConnections = 512;
  uint32_t requestDeadlineMs = 15000;  // a request must arrive whole within this of the accept
  uint32_t sendDeadlineMs = 60000;     // an answer must be taken by the client within this
  uint32_t drainMs = 2000;             // reading leftover input before closing, at most
};

// One record per served document.
struct HitRecord {
  std::string name;    // file name
  std::string folder;  // its URL folder
  uint64_t count = 0;
  int64_t lastHitUnixMs = 0;
  std::string lastReferrer;
  std::string lastUrl;
};
inline constexpr size_t kMaxHitRecords = 256;  // the least recently hit record makes room

class CRequestSocket;

class CHitDoc final : public platform::SocketHandler, public ap::AdminPasswordSink {
 public:
  CHitDoc(platform::SocketSystem& sockets, platform::WindowSystem& window);
  // Closes the listening socket and every connection (waiting for hand-off workers), and
  // removes itself as the administrator password's sink.
  ~CHitDoc() override;
  CHitDoc(const CHitDoc&) = delete;
  CHitDoc& operator=(const CHitDoc&) = delete;

  // Starts listening and installs itself as the administrator password's sink. On failure it
  // shows "Can't start server!", "Port %d is already in use!..." or "Can't listen on port
  // %d!..." with a stop icon and stays silent (false); the rest of the program runs on.
  bool Start(const ServerOptions& options);
  // Closes the listening socket and every connection.
  void Stop();
  bool Listening() const;
  // The port listened on (the actual one when options.port was 0); 0 when not listening.
  uint16_t Port() const;
  // The address asked for at the last Start ("0.0.0.0": every address of the machine).
  std::string Address() const;

  // The realm of 401 answers: "Wireless Gateway" in gateway mode, else "Wireless Access Point".
  void SetGatewayMode(bool gateway);
  bool GatewayMode() const;
  // Not owned; nullptr restores the defaults (FilePageHandler; no scanner: text is sent as it
  // is). With a scanner, text answers are expanded whole and binary files never scanned.
  void SetPageHandler(PageHandler* handler);
  void SetScanner(ChunkScanner* scanner);

  // AdminPasswordSink: the password Basic authentication checks (initially "ruvok"; empty lets
  // every request through). Any thread may call it.
  void ReplaceCurrentPassword(std::string_view password) override;

  // From the host window.
  void OnPageCommand(uint32_t param);
  void OnTimer(uint32_t id);

  // platform::SocketHandler (the listening socket and every connection report here).
  void OnSocketEvent(platform::SocketId socket, platform::SocketEvent event) override;

  const std::deque<HitRecord>& Hits() const;
  size_t OpenConnections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ap::web
