// Sockets as the programs' logic sees them: Winsock's asynchronous model (WSAAsyncSelect) over
// TCP/IPv4. A listening socket reports Accept; a connection reports Read, Write and Close, each
// only while selected; all events reach the socket's handler on the user-interface thread.
// Receives and sends never block: they report would-block, a partial send, the peer's close or
// an error as values. The Qt implementation (platform/qt/qt_sockets.h) uses non-blocking POSIX
// sockets with QSocketNotifier; tests use the scripted fake (platform/testing/fake_sockets.h).
//
// Event rules, the same in every implementation:
// - Accept: reported while at least one client waits on a listening socket; the handler accepts
//   until Accept answers WouldBlock.
// - Read: reported while received bytes wait unread (again after a Receive that left some).
// - Write: reported while the connection can take more bytes (at once after selecting it on a
//   connection with room; after a WouldBlock, once room came back).
// - Close: reported once, when the peer ended its side and all its bytes have been read, or the
//   connection failed. While unread bytes wait and Read is not selected, the peer's end may go
//   unreported (a socket cannot see past unread bytes; the fake does): a later Send failure or
//   the caller's own deadline ends such a connection. After our own Shutdown(Receive or Both) a
//   Close may be reported too. After it, Receive answers Closed or Error.
// - Nothing is reported for a socket after Close(socket), not even an event already queued.
// - A handler may call anything here from inside an event, including Close of that socket.
//
// SocketId values are never reused within a process, so a stale id reports Error, never another
// connection's bytes. Every call is made on the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

using SocketId = uint64_t;
inline constexpr SocketId kNoSocket = 0;

// Event bits for Select (FD_ACCEPT, FD_READ, FD_WRITE, FD_CLOSE).
inline constexpr uint32_t kSocketAccept = 1u << 0;
inline constexpr uint32_t kSocketRead = 1u << 1;
inline constexpr uint32_t kSocketWrite = 1u << 2;
inline constexpr uint32_t kSocketClose = 1u << 3;

enum class SocketEvent { Accept, Read, Write, Close };

class SocketHandler {
 public:
  virtual ~SocketHandler() = default;
  virtual void OnSocketEvent(SocketId socket, SocketEvent event) = 0;
};

enum class ListenResult {
  Ok,
  AddressInUse,  // another socket holds address:port (WSAEADDRINUSE, 10048)
  BadAddress,    // the address is not a dotted IPv4 address of this machine
  NoSocket,      // the socket could not be made (descriptors exhausted, no TCP/IP)
  Failed,        // bind or listen failed otherwise
};
const char* ListenResultText(ListenResult r);

enum class IoStatus {
  Ok,          // bytes moved (Receive: 1 or more; Send: 1 or more, possibly fewer than asked)
  WouldBlock,  // nothing moved now; wait for the next Read / Write event (WSAEWOULDBLOCK, 10035)
  Closed,      // Receive: the peer ended its side and every byte has been read
  Error,       // the connection failed or the id is not an open socket
};
const char* IoStatusText(IoStatus s);

struct IoResult {
  IoStatus status = IoStatus::Error;
  size_t bytes = 0;  // bytes moved when status is Ok, else 0
};

enum class ShutdownHow { Receive, Send, Both };

class SocketSystem {
 public:
  virtual ~SocketSystem() = default;

  // A listening TCP socket on `address` (dotted IPv4, "0.0.0.0" for every interface) and
  // `port` (0: a free port the system picks, see LocalPort), with SO_REUSEADDR and the given
  // backlog; Accept events go to `handler` (not owned; it must outlive the socket). On success
  // *out is the new socket, with Accept selected.
  virtual ListenResult Listen(const std::string& address, uint16_t port, int backlog,
                              SocketHandler* handler, SocketId* out) = 0;
  // The local port of a socket (a listening socket's actual port); 0 when the id is not open.
  virtual uint16_t LocalPort(SocketId socket) = 0;

  // Takes one waiting client of `listener`: Ok with *out (a connection with no events selected,
  // reporting to `handler`) and *peerAddress (the client's dotted IPv4 address); WouldBlock when
  // nobody waits; Error when the listener is not open or the accept failed (for example no
  // descriptor is free: the client stays queued and Accept is reported again later).
  virtual IoStatus Accept(SocketId listener, SocketHandler* handler, SocketId* out,
                          std::string* peerAddress) = 0;

  // WSAAsyncSelect: the events (kSocket* bits) this socket reports from now on; 0 for none.
  virtual void Select(SocketId socket, uint32_t events) = 0;

  // Reads at most buffer.size() bytes (the rules of IoStatus).
  virtual IoResult Receive(SocketId socket, std::span<uint8_t> buffer) = 0;
  // Queues as many of `data`'s bytes as the connection takes now; never raises SIGPIPE.
  virtual IoResult Send(SocketId socket, std::span<const uint8_t> data) = 0;

  // shutdown(): ends one or both directions; the socket stays open until Close.
  virtual void Shutdown(SocketId socket, ShutdownHow how) = 0;
  // closesocket(): releases the socket; no events are reported for it afterwards. Closing a
  // connection with unread received bytes resets it (the peer may lose what was sent), so
  // callers that answer and close drain the input first (Shutdown(Send), read until Closed).
  virtual void Close(SocketId socket) = 0;
};

}  // namespace platform
