// Sockets on the Qt event loop: non-blocking POSIX TCP/IPv4 sockets watched by QSocketNotifier.
//
//   QApplication app(argc, argv);
//   platform::qt::QtSocketSystem sockets;        // on the UI thread, before the loop runs
//   WebServer server(sockets, ...);              // Listen(...) and the handlers
//   return window->Run();                        // events arrive from this loop
//
// What stands in for what (the event rules are those of platform/sockets.h):
// - Sockets are made with SOCK_NONBLOCK | SOCK_CLOEXEC; listeners have SO_REUSEADDR. accept4
//   gives non-blocking connections. Sends use MSG_NOSIGNAL, so a reset peer gives Error, never
//   SIGPIPE. EINTR is retried.
// - Events reach the handler from the event loop of the thread that made the system, never
//   nested inside a call the handler made (an event that a call makes due, such as Close after
//   a failed send, is queued for the loop).
// - Winsock's re-enabling: after an Accept or Read event the socket's read notifier stays off
//   until the handler calls Accept / Receive (or Select), so an ignored event does not spin the
//   loop; Write comes once per Select that includes it, and once when room returns after a
//   WouldBlock (the write notifier is enabled only while Write is selected and armed).
// - Close detection: when the read notifier fires, recv(MSG_PEEK) tells the cases apart: bytes
//   give Read (when selected and armed), 0 gives Close (when selected), an error gives Close for
//   a failed connection. With only Close selected and bytes waiting, the peer's end cannot be
//   seen without reading them: the read notifier is disabled until the next Select or Receive,
//   and Close is not reported meanwhile (a failed Send still gives Error and Close).
//   Shutdown(Receive) makes the socket read as ended, which is then reported as Close.
// - Close(socket) may come from inside that socket's event: its notifiers are disabled at once
//   and deleted later, and queued events for the id are dropped. Ids are never reused.
// - accept failing for want of descriptors (EMFILE, ENFILE, ENOBUFS, ENOMEM) answers Error and
//   pauses the listener's notifier for 100 ms, so the loop does not spin while the client waits
//   in the backlog.
// - Listen: a text that is not a dotted IPv4 address, or an address not of this machine
//   (EADDRNOTAVAIL), gives BadAddress; EADDRINUSE gives AddressInUse; socket() failing gives
//   NoSocket; other bind/listen failures give Failed. The backlog is passed to listen() as
//   given (the kernel caps it at net.core.somaxconn).
// - Destroying the system closes every socket still open; no event reaches a handler after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/sockets.h"

namespace platform::qt {

class QtSocketSystem final : public SocketSystem {
 public:
  // Made on the thread whose Qt event loop delivers the events (a QCoreApplication exists).
  QtSocketSystem();
  ~QtSocketSystem() override;
  QtSocketSystem(const QtSocketSystem&) = delete;
  QtSocketSystem& operator=(const QtSocketSystem&) = delete;

  ListenResult Listen(const std::string& address, uint16_t port, int backlog,
                      SocketHandler* handler, SocketId* out) override;
  uint16_t LocalPort(SocketId socket) override;
  IoStatus Accept(SocketId listener, SocketHandler* handler, SocketId* out,
                  std::string* peerAddress) override;
  void Select(SocketId socket, uint32_t events) override;
  IoResult Receive(SocketId socket, std::span<uint8_t> buffer) override;
  IoResult Send(SocketId socket, std::span<const uint8_t> data) override;
  void Shutdown(SocketId socket, ShutdownHow how) override;
  void Close(SocketId socket) override;

  // Sockets open (listeners and connections), for leak checks.
  size_t OpenSockets() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace platform::qt
