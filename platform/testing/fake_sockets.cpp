/*
 * Implements an in-memory SocketSystem for tests. Listeners and accepted sockets live in sockets_
 * (ordered by id), and each connection's byte streams and flags live in a Client in clients_;
 * Socket::client and Client::socket link the two. The server-side calls and the test's client and
 * network calls deliver nothing themselves: they only change buffers and flags. DueEvent
 * recomputes from those flags the one event a socket has due, and Deliver hands such events to the
 * handlers, round by round.
 */
#include "platform/testing/fake_sockets.h"

#include <algorithm>
#include <cstring>

#include "common/ipv4.h"

namespace platform::testing {

const char* SocketEventName(SocketEvent event) {
  switch (event) {
    case SocketEvent::Accept:
      return "accept";
    case SocketEvent::Read:
      return "read";
    case SocketEvent::Write:
      return "write";
    case SocketEvent::Close:
      return "close";
  }
  return "?";
}

// ---- Lookups ----

FakeSocketSystem::Socket* FakeSocketSystem::Find(SocketId socket) {
  auto it = sockets_.find(socket);
  return it == sockets_.end() ? nullptr : &it->second;
}

const FakeSocketSystem::Socket* FakeSocketSystem::Find(SocketId socket) const {
  auto it = sockets_.find(socket);
  return it == sockets_.end() ? nullptr : &it->second;
}

FakeSocketSystem::Client* FakeSocketSystem::FindClient(ClientId client) {
  auto it = clients_.find(client);
  return it == clients_.end() ? nullptr : &it->second;
}

const FakeSocketSystem::Client* FakeSocketSystem::FindClient(ClientId client) const {
  auto it = clients_.find(client);
  return it == clients_.end() ? nullptr : &it->second;
}

FakeSocketSystem::Client* FakeSocketSystem::ConnectionClient(SocketId socket) {
  Socket* s = Find(socket);
  // A listener has no client, so this gives null for listeners as well as unknown ids, and
  // Receive, Send and Shutdown reject both.
  return s && !s->listening ? FindClient(s->client) : nullptr;
}

bool FakeSocketSystem::PortInUse(const std::string& address, uint16_t port) const {
  return std::any_of(sockets_.begin(), sockets_.end(), [&](const auto& entry) {
    const Socket& s = entry.second;
    return s.listening && s.port == port &&
           (s.address == address || s.address == "0.0.0.0" || address == "0.0.0.0");
  });
}

// ---- SocketSystem ----

ListenResult FakeSocketSystem::Listen(const std::string& address, uint16_t port, int backlog,
                                      SocketHandler* handler, SocketId* out) {
  ListenCall call{address, port, backlog, ListenResult::Ok, kNoSocket};
  // Every Listen call consumes one queued scripted result if there is one. A scripted Ok still
  // goes through the address and port checks below.
  if (!listenScript_.empty()) {
    call.result = listenScript_.front();
    listenScript_.pop_front();
  }
  if (call.result == ListenResult::Ok) {
    // Port 0 skips the in-use check because a free port is picked below.
    if (!common::ParseDottedQuad(address)) {
      call.result = ListenResult::BadAddress;
    } else if (port != 0 && PortInUse(address, port)) {
      call.result = ListenResult::AddressInUse;
    }
  }
  if (call.result == ListenResult::Ok) {
    if (port == 0) {
      while (PortInUse("0.0.0.0", nextPort_)) ++nextPort_;
      // The probe uses the wildcard so the chosen port clashes with no listener on any address.
      // Example: with 40000 held, the loop stops at 40001, which is used, and nextPort_ becomes
      // 40002.
      port = nextPort_++;
    }
    Socket s;
    s.listening = true;
    s.handler = handler;
    // A new listener selects Accept only, and acceptArmed defaults true, so the first waiting
    // client makes Accept due at once.
    s.selected = kSocketAccept;
    s.address = address;
    s.port = port;
    call.socket = nextSocket_++;
    sockets_.emplace(call.socket, std::move(s));
  }
  // On failure *out gets kNoSocket and no socket id is consumed. Every call, whatever its result,
  // is logged with the final result.
  if (out) *out = call.socket;
  listenCalls_.push_back(call);
  return call.result;
}

uint16_t FakeSocketSystem::LocalPort(SocketId socket) {
  const Socket* s = Find(socket);
  return s ? s->port : 0;
}

IoStatus FakeSocketSystem::Accept(SocketId listener, SocketHandler* handler, SocketId* out,
                                  std::string* peerAddress) {
  // Cleared first so every non-Ok return leaves *out as kNoSocket.
  if (out) *out = kNoSocket;
  Socket* l = Find(listener);
  if (!l || !l->listening) return IoStatus::Error;
  // Any Accept call re-arms the listener, even one that then fails or finds nobody waiting.
  l->acceptArmed = true;
  if (l->failAccept > 0) {
    // The scripted failure is taken before the queue is touched, so the client stays waiting.
    --l->failAccept;
    return IoStatus::Error;
  }
  if (l->waiting.empty()) return IoStatus::WouldBlock;
  const ClientId id = l->waiting.front();
  l->waiting.pop_front();
  Client& c = clients_.at(id);
  Socket s;
  // The accepted socket starts with nothing selected, so no event is due until its handler calls
  // Select. Read is already armed; Write is not.
  s.handler = handler;
  s.port = l->port;
  s.client = id;
  // Setting c.socket marks the client as accepted; ClientReset uses it to tell a waiting client
  // from a connected one.
  c.socket = nextSocket_++;
  sockets_.emplace(c.socket, std::move(s));  // `l` may dangle from here
  if (out) *out = c.socket;
  if (peerAddress) *peerAddress = c.peerAddress;
  return IoStatus::Ok;
}

void FakeSocketSystem::Select(SocketId socket, uint32_t events) {
  Socket* s = Find(socket);
  if (!s) return;
  s->selected = events;
  // Select replaces the selection but only ever sets arming flags, never clears them, so each call
  // that names Write arms one more Write event.
  if (events & kSocketAccept) s->acceptArmed = true;
  if (events & kSocketRead) s->readArmed = true;
  if (events & kSocketWrite) s->writeArmed = true;
}

IoResult FakeSocketSystem::Receive(SocketId socket, std::span<uint8_t> buffer) {
  Client* c = ConnectionClient(socket);
  if (!c) return {IoStatus::Error, 0};
  // Any Receive on an open connection re-arms Read, even one that then errors or would block.
  Find(socket)->readArmed = true;
  // The order matters: a reset is answered before scripted failures, so no failure count is spent
  // on it; then comes a receive shutdown, then an empty queue (Closed once the client ended, else
  // WouldBlock).
  if (buffer.empty() || c->reset) return {IoStatus::Error, 0};
  if (c->failReceive > 0) {
    --c->failReceive;
    return {IoStatus::Error, 0};
  }
  if (c->serverReceiveShut) return {IoStatus::Closed, 0};
  if (c->toServer.empty()) {
    return {c->clientEnded ? IoStatus::Closed : IoStatus::WouldBlock, 0};
  }
  // The oldest bytes are taken first: 10 waiting into a 4-byte buffer returns 4 and leaves 6.
  const size_t n = std::min(buffer.size(), c->toServer.size());
  std::memcpy(buffer.data(), c->toServer.data(), n);
  c->toServer.erase(0, n);
  return {IoStatus::Ok, n};
}

IoResult FakeSocketSystem::Send(SocketId socket, std::span<const uint8_t> data) {
  Client* c = ConnectionClient(socket);
  // serverEnded is set by Shutdown(Send) and by a non-resetting Close, so a send after either is
  // an Error.
  if (!c || c->reset || c->serverEnded) return {IoStatus::Error, 0};
  if (c->failSend > 0) {
    --c->failSend;
    return {IoStatus::Error, 0};
  }
  // Empty data succeeds before the room check, so it never blocks and never sets sendBlocked.
  if (data.empty()) return {IoStatus::Ok, 0};
  if (!HasRoom(*c)) {
    // sendBlocked records that one Write event is owed once LimitSend or UnlimitSend gives room
    // back.
    c->sendBlocked = true;
    return {IoStatus::WouldBlock, 0};
  }
  // With room 5 and 8 bytes, 5 are taken and room drops to 0, so the next Send answers WouldBlock.
  const size_t n = c->room ? std::min(*c->room, data.size()) : data.size();
  if (c->room) *c->room -= n;
  c->fromServer.append(reinterpret_cast<const char*>(data.data()), n);
  return {IoStatus::Ok, n};
}

void FakeSocketSystem::Shutdown(SocketId socket, ShutdownHow how) {
  Client* c = ConnectionClient(socket);
  if (!c) return;
  if (how == ShutdownHow::Receive || how == ShutdownHow::Both) {
    c->serverReceiveShut = true;
    // Queued bytes are dropped, and ClientWrite stops queueing new ones, so nothing more reaches
    // the server.
    c->toServer.clear();
  }
  if (how == ShutdownHow::Send || how == ShutdownHow::Both) c->serverEnded = true;
}

void FakeSocketSystem::Close(SocketId socket) {
  auto it = sockets_.find(socket);
  if (it == sockets_.end()) return;
  // Closing a listener resets only the clients still waiting; accepted connections keep their own
  // sockets.
  if (it->second.listening) {
    for (ClientId id : it->second.waiting) {
      Client& c = clients_.at(id);
      c.reset = c.serverReset = true;
    }
  } else {
    Client& c = clients_.at(it->second.client);
    c.serverClosed = true;
    // Unread client bytes turn the close into a reset, as with TCP. Otherwise the server's side
    // simply ends after what it sent.
    if (!c.reset && !c.toServer.empty()) {
      c.reset = c.serverReset = true;
      c.toServer.clear();
    } else {
      c.serverEnded = true;
    }
  }
  // Only the socket is erased; the Client record stays, so the test can still inspect what
  // happened.
  sockets_.erase(it);
}

// ---- Listening ----

SocketId FakeSocketSystem::ListenerOnPort(uint16_t port) const {
  for (const auto& [id, s] : sockets_) {
    // sockets_ is ordered by id, so the lowest-numbered listener on the port is returned.
    if (s.listening && s.port == port) return id;
  }
  return kNoSocket;
}

size_t FakeSocketSystem::WaitingClients(SocketId listener) const {
  const Socket* s = Find(listener);
  return s && s->listening ? s->waiting.size() : 0;
}

// ---- The clients ----

ClientId FakeSocketSystem::Connect(SocketId listener, const std::string& peerAddress) {
  Socket* l = Find(listener);
  if (!l || !l->listening) return kNoClient;
  // Client ids start at 1, so none equals kNoClient.
  const ClientId id = nextClient_++;
  Client c;
  c.listener = listener;
  c.peerAddress = peerAddress;
  clients_.emplace(id, std::move(c));
  l->waiting.push_back(id);
  return id;
}

ClientId FakeSocketSystem::ConnectToPort(uint16_t port, const std::string& peerAddress) {
  const SocketId listener = ListenerOnPort(port);
  return listener == kNoSocket ? kNoClient : Connect(listener, peerAddress);
}

bool FakeSocketSystem::ClientWrite(ClientId client, std::string_view bytes) {
  Client* c = FindClient(client);
  if (!c || c->clientEnded || c->reset || c->serverClosed) return false;
  // After Shutdown(Receive) the write still reports success, but its bytes are discarded.
  if (!c->serverReceiveShut) c->toServer.append(bytes);
  return true;
}

bool FakeSocketSystem::ClientWrite(ClientId client, std::span<const uint8_t> bytes) {
  return ClientWrite(client,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void FakeSocketSystem::ClientEnd(ClientId client) {
  if (Client* c = FindClient(client)) c->clientEnded = true;
}

void FakeSocketSystem::ClientReset(ClientId client) {
  Client* c = FindClient(client);
  if (!c || c->reset) return;
  c->reset = true;
  c->toServer.clear();
  // A client not yet accepted is removed from its listener's queue, so Accept never hands out a
  // reset connection.
  if (c->socket == kNoSocket) {
    if (Socket* l = Find(c->listener)) {
      auto& w = l->waiting;
      w.erase(std::remove(w.begin(), w.end(), client), w.end());
    }
  }
}

std::string FakeSocketSystem::ClientRead(ClientId client) {
  Client* c = FindClient(client);
  if (!c) return {};
  // clientRead marks how much was already returned; the substring after it holds only newer bytes,
  // and the mark then moves to the end.
  std::string unread = c->fromServer.substr(c->clientRead);
  c->clientRead = c->fromServer.size();
  return unread;
}

const std::string& FakeSocketSystem::ClientReceivedAll(ClientId client) const {
  // The static empty string gives unknown clients a reference that outlives the call.
  static const std::string kNone;
  const Client* c = FindClient(client);
  return c ? c->fromServer : kNone;
}

bool FakeSocketSystem::ClientSawEnd(ClientId client) const {
  const Client* c = FindClient(client);
  // A server reset means no clean end, even when serverEnded is also set.
  return c && c->serverEnded && !c->serverReset;
}

bool FakeSocketSystem::ServerClosed(ClientId client) const {
  const Client* c = FindClient(client);
  return c && c->serverClosed;
}

bool FakeSocketSystem::ServerReset(ClientId client) const {
  const Client* c = FindClient(client);
  return c && c->serverReset;
}

SocketId FakeSocketSystem::ServerSocket(ClientId client) const {
  const Client* c = FindClient(client);
  return c ? c->socket : kNoSocket;
}

ClientId FakeSocketSystem::ClientOf(SocketId socket) const {
  const Socket* s = Find(socket);
  return s && !s->listening ? s->client : kNoClient;
}

size_t FakeSocketSystem::UnreceivedBytes(ClientId client) const {
  const Client* c = FindClient(client);
  return c ? c->toServer.size() : 0;
}

// ---- The network ----

void FakeSocketSystem::RoomBack(Client& c) {
  // Only a Send that was refused owes a Write event, so setting a limit before any refusal arms
  // nothing.
  if (!c.sendBlocked || !HasRoom(c)) return;
  c.sendBlocked = false;
  if (Socket* s = Find(c.socket)) s->writeArmed = true;
}

void FakeSocketSystem::LimitSend(ClientId client, size_t bytes) {
  Client* c = FindClient(client);
  if (!c) return;
  c->room = bytes;
  RoomBack(*c);
}

void FakeSocketSystem::UnlimitSend(ClientId client) {
  Client* c = FindClient(client);
  if (!c) return;
  c->room.reset();
  RoomBack(*c);
}

void FakeSocketSystem::FailNextAccept(SocketId listener, int times) {
  Socket* s = Find(listener);
  // Counts add up across calls; an id that is not an open listener is ignored.
  if (s && s->listening) s->failAccept += times;
}

void FakeSocketSystem::FailNextReceive(ClientId client, int times) {
  if (Client* c = FindClient(client)) c->failReceive += times;
}

void FakeSocketSystem::FailNextSend(ClientId client, int times) {
  if (Client* c = FindClient(client)) c->failSend += times;
}

// ---- Events ----

std::optional<SocketEvent> FakeSocketSystem::DueEvent(const Socket& s) const {
  // A socket without a handler never has an event due, however ready it is.
  if (!s.handler) return std::nullopt;
  if (s.listening) {
    if ((s.selected & kSocketAccept) && s.acceptArmed && !s.waiting.empty()) {
      return SocketEvent::Accept;
    }
    return std::nullopt;
  }
  const Client& c = clients_.at(s.client);
  const bool reading = (s.selected & kSocketRead) != 0;
  // Read comes before Write and Close. Each socket yields one event per call, so the others wait
  // for a later round.
  if (reading && s.readArmed && !c.reset && !c.toServer.empty()) return SocketEvent::Read;
  if ((s.selected & kSocketWrite) && s.writeArmed && !c.reset && !c.serverEnded && HasRoom(c)) {
    return SocketEvent::Write;
  }
  // The client's end counts once every byte has been received, or at once when Read is not
  // selected, since unselected bytes would otherwise hold Close back for ever.
  const bool ended = c.reset || (c.clientEnded && (c.toServer.empty() || !reading));
  // closeReported makes Close a once-only event.
  if ((s.selected & kSocketClose) && !s.closeReported && ended) return SocketEvent::Close;
  return std::nullopt;
}

std::vector<FakeSocketSystem::Event> FakeSocketSystem::DueEvents() const {
  std::vector<Event> due;
  for (const auto& [id, s] : sockets_) {
    if (auto e = DueEvent(s)) due.push_back({id, *e});
  }
  return due;
}

size_t FakeSocketSystem::Deliver(size_t limit) {
  size_t delivered = 0;
  bool any = true;
  while (any && delivered < limit) {
    any = false;
    // One round: the sockets open when it starts, each worked out again just before its turn
    // (an earlier handler may have closed it or changed what is due).
    std::vector<SocketId> ids;
    // The ids are copied first because handlers may add or erase sockets during the round; sockets
    // accepted during a round first get their turn in the next one.
    for (const auto& entry : sockets_) ids.push_back(entry.first);
    for (SocketId id : ids) {
      if (delivered >= limit) break;
      Socket* s = Find(id);
      if (!s) continue;
      const std::optional<SocketEvent> e = DueEvent(*s);
      if (!e) continue;
      switch (*e) {
        case SocketEvent::Accept:
          // The event's arming flag is cleared before the handler runs, so calls the handler makes
          // can re-arm it for a later round.
          s->acceptArmed = false;
          break;
        case SocketEvent::Read:
          s->readArmed = false;
          break;
        case SocketEvent::Write:
          s->writeArmed = false;
          break;
        case SocketEvent::Close:
          s->closeReported = true;
          break;
      }
      events_.push_back({id, *e});
      ++delivered;
      any = true;
      // `s` is not touched after this call.
      s->handler->OnSocketEvent(id, *e);  // may close `id` or others
    }
  }
  // The loop stops when a whole round delivers nothing, or once limit is reached, possibly
  // mid-round.
  return delivered;
}

bool FakeSocketSystem::RunUntilIdle(size_t limit) {
  Deliver(limit);
  // Idleness is judged after delivery, so false means events were still due when the limit ran
  // out.
  return DueEvents().empty();
}

// ---- Sockets ----

size_t FakeSocketSystem::OpenListeners() const {
  return static_cast<size_t>(std::count_if(sockets_.begin(), sockets_.end(),
                                           [](const auto& e) { return e.second.listening; }));
}

size_t FakeSocketSystem::OpenConnections() const {
  return sockets_.size() - OpenListeners();
}

uint32_t FakeSocketSystem::Selected(SocketId socket) const {
  const Socket* s = Find(socket);
  return s ? s->selected : 0;
}

}  // namespace platform::testing
