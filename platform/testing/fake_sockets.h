// Test support: a scripted SocketSystem (no real sockets, no real time, one thread).
//
// The test plays the clients and the network. It connects clients to a listening socket, writes
// bytes as a client (in any split), ends or resets a client's side, reads what the server sent,
// limits how much the server's sends take, and makes calls fail. Events reach the handlers only
// when the test calls Deliver or RunUntilIdle, on the test's thread.
//
//   FakeSocketSystem net;
//   server.Start(net);                                   // Listen(...) on port 8080
//   ClientId c = net.ConnectToPort(8080, "192.168.0.7");
//   net.ClientWrite(c, "GET / HTTP/1.0\r\n\r\n");
//   net.ClientEnd(c);                                    // optional half-close
//   ASSERT_TRUE(net.RunUntilIdle());
//   EXPECT_EQ(net.ClientRead(c), "HTTP/1.0 401 ...");
//   EXPECT_TRUE(net.ServerClosed(c));
//   EXPECT_EQ(net.OpenSockets(), 1u);                    // only the listener is left
//
// When events are due (the rules of platform/sockets.h, in Winsock's manner):
// - Accept: Accept is selected on the listener, a client waits, and the listener has been
//   "armed": by Listen, by Select with kSocketAccept, or by any Accept call since the last Accept
//   event. So a handler that accepts one client per event gets one event per waiting client, and
//   a handler that accepts until WouldBlock gets no extra events.
// - Read: Read is selected, unread bytes wait, and the socket is armed: on Accept, by Select
//   with kSocketRead, or by any Receive call since the last Read event. A handler that takes
//   some bytes and leaves others gets Read again; one that ignores a Read event gets no other
//   until it calls Receive or Select (as with WSAAsyncSelect).
// - Write: Write is selected, the connection has room (see LimitSend) and the socket is armed:
//   by each Select call that includes kSocketWrite, and when room comes back after a Send that
//   answered WouldBlock. Each arming gives one Write event.
// - Close: Close is selected, it was not reported yet, and either the connection failed (the
//   client reset it) or the client ended its side and every byte was received or Read is not
//   selected. Reported once.
// - Nothing for a socket after Close(socket), a socket with a null handler, or a listener with no
//   handler. Events are worked out afresh before each one is delivered, so whatever a handler
//   does inside an event (Close, Select, Accept, Receive, Send ...) counts for the next.
// Delivery goes round the open sockets in id order, one event per socket per round (Accept;
// then Read, Write, Close in that order), so no socket starves another.
//
// What the calls answer:
// - Listen: the next scripted result when one is queued (ScriptListenResult); else BadAddress
//   for a text that is not a dotted IPv4 address, AddressInUse when an open listener of this
//   fake has the port (on the same address, or either is "0.0.0.0"), else Ok. Port 0 picks a
//   free port from 40000 up. Every call is recorded (ListenCalls). The backlog is recorded, not
//   enforced.
// - Accept: Error for an id that is not an open listener or when a failure is scripted (the
//   client stays waiting); WouldBlock when nobody waits; else Ok with the oldest waiting client.
// - Receive: Error for an id that is not an open connection, an empty buffer, a scripted
//   failure or a reset connection; Closed after Shutdown(Receive|Both) or once the client ended
//   and every byte was received; Ok with at most buffer.size() bytes; else WouldBlock.
// - Send: Error for an id that is not an open connection, a scripted failure, a reset
//   connection or after Shutdown(Send|Both); Ok with 0 bytes for empty data; WouldBlock when the
//   room is 0; else Ok with as many bytes as the room takes (all when unlimited).
// - Close of a connection with unread received bytes resets it (ServerReset); otherwise the
//   client sees the end of the stream after what was sent. Close of a listener resets the
//   clients still waiting on it.
// - Scripted failures (FailNext*) answer Error once per count and change nothing else: the
//   connection goes on as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sockets.h"

namespace platform::testing {

// A client as the test holds it (its own numbering, not a SocketId).
using ClientId = uint64_t;
inline constexpr ClientId kNoClient = 0;

const char* SocketEventName(SocketEvent event);  // "accept", "read", "write", "close"

class FakeSocketSystem final : public SocketSystem {
 public:
  struct ListenCall {
    std::string address;
    uint16_t port = 0;  // as asked (0: any)
    int backlog = 0;
    ListenResult result = ListenResult::Ok;
    SocketId socket = kNoSocket;  // the new listener when Ok
  };
  struct Event {
    SocketId socket = kNoSocket;
    SocketEvent event = SocketEvent::Accept;
    bool operator==(const Event&) const = default;
  };

  FakeSocketSystem() = default;
  FakeSocketSystem(const FakeSocketSystem&) = delete;
  FakeSocketSystem& operator=(const FakeSocketSystem&) = delete;

  // ---- SocketSystem ----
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

  // ---- Listening ----
  // The results of the next Listen calls, in order (Ok: decide as usual).
  void ScriptListenResult(ListenResult result) { listenScript_.push_back(result); }
  const std::vector<ListenCall>& ListenCalls() const { return listenCalls_; }
  // The open listener on `port` (the first by id); kNoSocket when none.
  SocketId ListenerOnPort(uint16_t port) const;
  // Clients connected to `listener` and not accepted yet.
  size_t WaitingClients(SocketId listener) const;

  // ---- The clients ----
  // A client connects from `peerAddress` (what Accept reports). kNoClient when `listener` is not
  // an open listener. Accept becomes due on the listener.
  ClientId Connect(SocketId listener, const std::string& peerAddress = "127.0.0.1");
  ClientId ConnectToPort(uint16_t port, const std::string& peerAddress = "127.0.0.1");
  // The client sends bytes (they wait for the server's Receive). False, and nothing sent, when
  // the client ended or reset its side, or the connection is gone (reset, or closed by the server).
  bool ClientWrite(ClientId client, std::string_view bytes);
  bool ClientWrite(ClientId client, std::span<const uint8_t> bytes);
  // The client ends its side (shutdown SHUT_WR): once the server has received everything, its
  // Receive answers Closed and Close is reported.
  void ClientEnd(ClientId client);
  // The client resets the connection (or it failed): unread bytes are dropped, Receive and Send
  // answer Error, Close is reported. A waiting client is simply withdrawn.
  void ClientReset(ClientId client);
  // Takes the bytes the server sent that this client has not read yet.
  std::string ClientRead(ClientId client);
  // Every byte the server sent to this client, read or not.
  const std::string& ClientReceivedAll(ClientId client) const;
  // The server ended its sending side (Shutdown Send/Both, or Close without reset): the client
  // would read the end of the stream after the bytes sent.
  bool ClientSawEnd(ClientId client) const;
  // The server called Close on the connection (reset or not).
  bool ServerClosed(ClientId client) const;
  // The server reset the connection: Close with unread received bytes, or the listener was
  // closed before it accepted the client. The client may lose bytes sent to it.
  bool ServerReset(ClientId client) const;
  // The server's id of this connection; kNoSocket until it is accepted.
  SocketId ServerSocket(ClientId client) const;
  // The client of a connection the server accepted; kNoClient for other ids.
  ClientId ClientOf(SocketId socket) const;
  // Bytes the client wrote that the server has not received yet.
  size_t UnreceivedBytes(ClientId client) const;

  // ---- The network ----
  // From now on the connection's sends take at most `bytes` more in all, then answer WouldBlock
  // (0: WouldBlock at once). After a WouldBlock, room that comes back (a limit above 0 or
  // UnlimitSend) arms one Write event.
  void LimitSend(ClientId client, size_t bytes);
  // Sends take everything again (the default).
  void UnlimitSend(ClientId client);
  // The next `times` calls answer Error (Accept: the client stays waiting).
  void FailNextAccept(SocketId listener, int times = 1);
  void FailNextReceive(ClientId client, int times = 1);
  void FailNextSend(ClientId client, int times = 1);

  // ---- Events ----
  // Delivers due events one at a time (see the rules above) until none is due or `limit` were
  // delivered, so a handler that never settles cannot hang a test. Returns how many.
  size_t Deliver(size_t limit = 10000);
  // Deliver, and true when nothing is due afterwards (false: the limit was reached).
  bool RunUntilIdle(size_t limit = 10000);
  // The events the next round would deliver, in order, without delivering them.
  std::vector<Event> DueEvents() const;
  // Every event delivered so far, in order; ClearEvents empties the log.
  const std::vector<Event>& Events() const { return events_; }
  void ClearEvents() { events_.clear(); }

  // ---- Sockets, for leak checks ----
  size_t OpenSockets() const { return sockets_.size(); }
  size_t OpenListeners() const;
  size_t OpenConnections() const;
  bool IsOpen(SocketId socket) const { return sockets_.count(socket) != 0; }
  // The events selected on an open socket (0 when it is not open).
  uint32_t Selected(SocketId socket) const;

 private:
  struct Client {
    SocketId listener = kNoSocket;
    SocketId socket = kNoSocket;  // once accepted
    std::string peerAddress;
    std::string toServer;      // written by the client, not yet received
    std::string fromServer;    // everything the server sent
    size_t clientRead = 0;     // how much of fromServer ClientRead took
    bool clientEnded = false;  // the client's side ended (SHUT_WR)
    bool reset = false;        // reset by either side, or the connection failed
    bool serverEnded = false;  // the server ended its sending side
    bool serverReceiveShut = false;
    bool serverClosed = false;
    bool serverReset = false;
    std::optional<size_t> room;  // nullopt: unlimited
    bool sendBlocked = false;    // a Send answered WouldBlock; room not back yet
    int failReceive = 0;
    int failSend = 0;
  };
  struct Socket {
    bool listening = false;
    SocketHandler* handler = nullptr;
    uint32_t selected = 0;
    uint16_t port = 0;  // a connection's: its listener's
    // Listener:
    std::string address;
    std::deque<ClientId> waiting;
    int failAccept = 0;
    // Connection:
    ClientId client = kNoClient;
    // Arming, as described above.
    bool acceptArmed = true;
    bool readArmed = true;
    bool writeArmed = false;
    bool closeReported = false;
  };

  Socket* Find(SocketId socket);
  const Socket* Find(SocketId socket) const;
  Client* FindClient(ClientId client);
  const Client* FindClient(ClientId client) const;
  // The connection's client, when `socket` is an open connection.
  Client* ConnectionClient(SocketId socket);
  std::optional<SocketEvent> DueEvent(const Socket& s) const;
  bool HasRoom(const Client& c) const { return !c.room || *c.room > 0; }
  void RoomBack(Client& c);
  bool PortInUse(const std::string& address, uint16_t port) const;

  std::map<SocketId, Socket> sockets_;
  std::map<ClientId, Client> clients_;
  SocketId nextSocket_ = 1;
  ClientId nextClient_ = 1;
  uint16_t nextPort_ = 40000;
  std::deque<ListenResult> listenScript_;
  std::vector<ListenCall> listenCalls_;
  std::vector<Event> events_;
};

}  // namespace platform::testing
