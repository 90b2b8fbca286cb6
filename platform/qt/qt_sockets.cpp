#include "platform/qt/qt_sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <map>
#include <optional>
#include <utility>

#include "common/ipv4.h"

namespace platform::qt {
namespace {

// How long a listener rests after accept found no descriptor free.
constexpr int kAcceptPauseMs = 100;

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

bool OutOfDescriptors(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace

struct QtSocketSystem::State {
  struct Sock {
    int fd = -1;
    bool listening = false;
    SocketHandler* handler = nullptr;
    uint32_t selected = 0;
    QSocketNotifier* readable = nullptr;
    QSocketNotifier* writable = nullptr;  // connections only
    // Winsock's re-enabling: an event is reported again only after the call that answers it.
    bool acceptArmed = true;
    bool readArmed = true;
    bool writeArmed = false;
    // Bytes wait but no Read may be reported: the read notifier rests until Select or Receive.
    bool readPaused = false;
    bool acceptPaused = false;  // no descriptor was free; a timer lifts it
    bool ended = false;         // the peer's end (or our Shutdown(Receive)) was seen
    bool failed = false;        // the connection failed
    bool sendShut = false;
    bool closeReported = false;
    bool closeQueued = false;
  };

  // Parent of the notifiers and timers, and receiver of queued deliveries: deleting it drops
  // whatever is still pending.
  std::unique_ptr<QObject> context = std::make_unique<QObject>();
  std::map<SocketId, Sock> sockets;
  SocketId next = 1;

  Sock* Find(SocketId id) {
    auto it = sockets.find(id);
    return it == sockets.end() ? nullptr : &it->second;
  }
  Sock* Connection(SocketId id) {
    Sock* s = Find(id);
    return s && !s->listening ? s : nullptr;
  }

  static bool WantRead(const Sock& s) { return (s.selected & kSocketRead) && s.readArmed; }
  static bool WantClose(const Sock& s) { return (s.selected & kSocketClose) && !s.closeReported; }

  // Enables each notifier exactly while it can lead to an event.
  void Update(Sock& s) {
    if (s.listening) {
      s.readable->setEnabled(s.handler && (s.selected & kSocketAccept) && s.acceptArmed &&
                             !s.acceptPaused);
      return;
    }
    const bool open = s.handler && !s.ended && !s.failed;
    s.readable->setEnabled(open && !s.readPaused && (WantRead(s) || WantClose(s)));
    s.writable->setEnabled(s.handler && !s.failed && !s.sendShut && (s.selected & kSocketWrite) &&
                           s.writeArmed);
  }

  SocketId Add(int fd, bool listening, SocketHandler* handler, uint32_t selected) {
    const SocketId id = next++;
    Sock& s = sockets[id];
    s.fd = fd;
    s.listening = listening;
    s.handler = handler;
    s.selected = selected;
    s.readable = new QSocketNotifier(fd, QSocketNotifier::Read, context.get());
    QObject::connect(s.readable, &QSocketNotifier::activated, context.get(),
                     [this, id] { OnReadable(id); });
    if (!listening) {
      s.writable = new QSocketNotifier(fd, QSocketNotifier::Write, context.get());
      QObject::connect(s.writable, &QSocketNotifier::activated, context.get(),
                       [this, id] { OnWritable(id); });
    }
    Update(s);
    return id;
  }

  // Called last in every path that reports: the handler may close the socket (or anything).
  static void Report(Sock& s, SocketId id, SocketEvent event) {
    s.handler->OnSocketEvent(id, event);
  }

  void OnReadable(SocketId id) {
    Sock* s = Find(id);
    if (!s || !s->handler) return;
    if (s->listening) {
      if (!(s->selected & kSocketAccept) || !s->acceptArmed) return;
      s->acceptArmed = false;
      Update(*s);
      Report(*s, id, SocketEvent::Accept);
      return;
    }
    // What made it readable: bytes, the peer's end, or an error.
    uint8_t byte = 0;
    ssize_t n;
    do {
      n = ::recv(s->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
      if (!WantRead(*s)) {
        s->readPaused = true;
        Update(*s);
        return;
      }
      s->readArmed = false;
      Update(*s);
      Report(*s, id, SocketEvent::Read);
      return;
    }
    if (n < 0 && WouldBlock(errno)) return;
    if (n == 0) {
      s->ended = true;
    } else {
      s->failed = true;
    }
    Update(*s);
    if (!WantClose(*s)) return;
    s->closeReported = true;
    Report(*s, id, SocketEvent::Close);
  }

  void OnWritable(SocketId id) {
    Sock* s = Find(id);
    if (!s || !s->handler || !s->writeArmed || !(s->selected & kSocketWrite)) return;
    s->writeArmed = false;
    Update(*s);
    Report(*s, id, SocketEvent::Write);
  }

  // The peer's end or a failure was seen outside the read notifier (Receive, Send, Select):
  // Close goes through the loop, never nested in the caller's call.
  void QueueCloseIfDue(SocketId id, Sock& s) {
    if (!(s.ended || s.failed) || !WantClose(s) || s.closeQueued) return;
    s.closeQueued = true;
    QMetaObject::invokeMethod(
        context.get(), [this, id] { DeliverQueuedClose(id); }, Qt::QueuedConnection);
  }

  void DeliverQueuedClose(SocketId id) {
    Sock* s = Find(id);  // gone: Close(socket) dropped it
    if (!s) return;
    s->closeQueued = false;
    if (!s->handler || !WantClose(*s)) return;
    s->closeReported = true;
    Report(*s, id, SocketEvent::Close);
  }

  void Resume(SocketId listener) {
    Sock* s = Find(listener);
    if (!s) return;
    s->acceptPaused = false;
    Update(*s);
  }

  void Release(Sock& s) {
    // Off before the descriptor closes (its number may come back at once); deleted later, as
    // this may run inside the notifier's own signal.
    for (QSocketNotifier* n : {s.readable, s.writable}) {
      if (!n) continue;
      n->setEnabled(false);
      QObject::disconnect(n, nullptr, nullptr, nullptr);
      n->deleteLater();
    }
    ::close(s.fd);
  }
};

QtSocketSystem::QtSocketSystem() : s_(std::make_unique<State>()) {}

QtSocketSystem::~QtSocketSystem() {
  for (auto& entry : s_->sockets) s_->Release(entry.second);
  s_->sockets.clear();
}

size_t QtSocketSystem::OpenSockets() const {
  return s_->sockets.size();
}

ListenResult QtSocketSystem::Listen(const std::string& address, uint16_t port, int backlog,
                                    SocketHandler* handler, SocketId* out) {
  if (out) *out = kNoSocket;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  const std::optional<uint32_t> ip = common::ParseDottedQuad(address);
  if (!ip) return ListenResult::BadAddress;
  addr.sin_addr.s_addr = htonl(*ip);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return ListenResult::NoSocket;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  ListenResult result = ListenResult::Ok;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, backlog) != 0) {
    result = errno == EADDRINUSE      ? ListenResult::AddressInUse
             : errno == EADDRNOTAVAIL ? ListenResult::BadAddress
                                      : ListenResult::Failed;
  }
  if (result != ListenResult::Ok) {
    ::close(fd);
    return result;
  }
  const SocketId id = s_->Add(fd, true, handler, kSocketAccept);
  if (out) *out = id;
  return ListenResult::Ok;
}

uint16_t QtSocketSystem::LocalPort(SocketId socket) {
  State::Sock* s = s_->Find(socket);
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (!s || ::getsockname(s->fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

IoStatus QtSocketSystem::Accept(SocketId listener, SocketHandler* handler, SocketId* out,
                                std::string* peerAddress) {
  if (out) *out = kNoSocket;
  State::Sock* l = s_->Find(listener);
  if (!l || !l->listening) return IoStatus::Error;
  l->acceptArmed = true;
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  int fd;
  do {
    len = sizeof peer;
    fd = ::accept4(l->fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // ECONNABORTED: that client gave up while queued; the next one may be there.
  } while (fd < 0 && (errno == EINTR || errno == ECONNABORTED));
  if (fd < 0) {
    const int error = errno;
    if (OutOfDescriptors(error) && !l->acceptPaused) {
      // The client stays in the backlog and keeps the listener readable: rest a while.
      l->acceptPaused = true;
      QTimer::singleShot(kAcceptPauseMs, s_->context.get(),
                         [this, listener] { s_->Resume(listener); });
    }
    s_->Update(*l);
    return WouldBlock(error) ? IoStatus::WouldBlock : IoStatus::Error;
  }
  s_->Update(*l);
  if (peerAddress) {
    char text[INET_ADDRSTRLEN] = {};
    *peerAddress = ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text) ? text : "";
  }
  const SocketId id = s_->Add(fd, false, handler, 0);  // `l` may dangle from here
  if (out) *out = id;
  return IoStatus::Ok;
}

void QtSocketSystem::Select(SocketId socket, uint32_t events) {
  State::Sock* s = s_->Find(socket);
  if (!s) return;
  s->selected = events;
  if (events & kSocketAccept) s->acceptArmed = true;
  if (events & kSocketRead) s->readArmed = true;
  if (events & kSocketWrite) s->writeArmed = true;
  s->readPaused = false;
  s_->Update(*s);
  if (!s->listening) s_->QueueCloseIfDue(socket, *s);
}

IoResult QtSocketSystem::Receive(SocketId socket, std::span<uint8_t> buffer) {
  State::Sock* s = s_->Connection(socket);
  if (!s) return {IoStatus::Error, 0};
  s->readArmed = true;
  s->readPaused = false;
  if (buffer.empty()) {
    s_->Update(*s);
    return {IoStatus::Error, 0};
  }
  ssize_t n;
  do {
    n = ::recv(s->fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  IoResult result{IoStatus::Ok, n > 0 ? static_cast<size_t>(n) : 0};
  if (n == 0) {
    s->ended = true;
    result.status = IoStatus::Closed;
  } else if (n < 0 && WouldBlock(errno)) {
    result.status = IoStatus::WouldBlock;
  } else if (n < 0) {
    s->failed = true;
    result.status = IoStatus::Error;
  }
  s_->Update(*s);
  s_->QueueCloseIfDue(socket, *s);
  return result;
}

IoResult QtSocketSystem::Send(SocketId socket, std::span<const uint8_t> data) {
  State::Sock* s = s_->Connection(socket);
  if (!s || s->sendShut) return {IoStatus::Error, 0};
  if (data.empty()) return {IoStatus::Ok, 0};
  ssize_t n;
  do {
    n = ::send(s->fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n >= 0) return {IoStatus::Ok, static_cast<size_t>(n)};
  if (WouldBlock(errno)) {
    // Write comes once room is back (while Write is selected).
    s->writeArmed = true;
    s_->Update(*s);
    return {IoStatus::WouldBlock, 0};
  }
  s->failed = true;
  s_->Update(*s);
  s_->QueueCloseIfDue(socket, *s);
  return {IoStatus::Error, 0};
}

void QtSocketSystem::Shutdown(SocketId socket, ShutdownHow how) {
  State::Sock* s = s_->Connection(socket);
  if (!s) return;
  int flag = SHUT_RDWR;
  switch (how) {
    case ShutdownHow::Receive:
      flag = SHUT_RD;
      break;
    case ShutdownHow::Send:
      flag = SHUT_WR;
      break;
    case ShutdownHow::Both:
      flag = SHUT_RDWR;
      break;
  }
  ::shutdown(s->fd, flag);
  if (how != ShutdownHow::Receive) s->sendShut = true;
  s_->Update(*s);
}

void QtSocketSystem::Close(SocketId socket) {
  auto it = s_->sockets.find(socket);
  if (it == s_->sockets.end()) return;
  s_->Release(it->second);
  s_->sockets.erase(it);
}

}  // namespace platform::qt
