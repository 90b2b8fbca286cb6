// The scripted socket system: the event rules of platform/sockets.h as the fake keeps them, and
// how a test plays the clients and the network with it.
#include "platform/testing/fake_sockets.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace platform::testing {
namespace {

using Event = FakeSocketSystem::Event;

// A handler that logs its events and runs what the test gives it for each.
class Recorder : public SocketHandler {
 public:
  // Optional hook run after each event has been logged; left null, the handler only records.
  // Several tests replace or clear it partway through to change how the server side reacts.
  std::function<void(SocketId, SocketEvent)> onEvent;
  // Every event delivered to this handler, in delivery order; tests compare it whole or count
  // kinds with Count.
  std::vector<Event> events;

  void OnSocketEvent(SocketId socket, SocketEvent event) override {
    // Logging comes before the hook, so an event stays recorded even when the hook closes sockets
    // or fails an assertion.
    events.push_back({socket, event});
    if (onEvent) onEvent(socket, event);
  }
  // Linear scan of events; for example a log of Read, Write, Read gives Count(Read) == 2 and
  // Count(Close) == 0.
  size_t Count(SocketEvent event) const {
    size_t n = 0;
    for (const Event& e : events) n += e.event == event ? 1 : 0;
    return n;
  }
};

std::span<const uint8_t> Bytes(std::string_view text) {
  // Views the characters as bytes without copying, so the span is only valid while the string's
  // storage lives; callers pass literals or strings that outlive the call.
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Receive into a buffer of `size` bytes; the bytes land in *got.
IoResult ReceiveText(FakeSocketSystem& net, SocketId s, size_t size, std::string* got) {
  // The buffer is exactly `size` bytes, which caps what one Receive can take; size 0 makes an
  // empty buffer, which ReceiveAnswers expects to fail with Error.
  std::vector<uint8_t> buffer(size);
  IoResult r = net.Receive(s, buffer);
  // Only the first r.bytes are appended, and nothing on any non-Ok status, so *got grows only by
  // bytes actually received.
  if (r.status == IoStatus::Ok) got->append(buffer.begin(), buffer.begin() + r.bytes);
  return r;
}

// A listener on a chosen port and one accepted connection from `peer`, with `events` selected.
struct Connected {
  // Shared scaffolding: the fake, one handler for the listener and one for the accepted
  // connection, and the ids and peer address those calls fill in.
  FakeSocketSystem net;
  Recorder listenerHandler, handler;
  SocketId listener = kNoSocket, socket = kNoSocket;
  ClientId client = kNoClient;
  std::string peer;

  explicit Connected(uint32_t events, const std::string& from = "10.0.0.9") {
    EXPECT_EQ(net.Listen("127.0.0.1", 8080, 5, &listenerHandler, &listener), ListenResult::Ok);
    client = net.ConnectToPort(8080, from);
    // Accept writes the client's address (the `from` argument) into peer.
    EXPECT_EQ(net.Accept(listener, &handler, &socket, &peer), IoStatus::Ok);
    net.Select(socket, events);
  }
};

// ---- Listen ----

TEST(FakeSocketsTest, ListenRecordsTheCallAndPicksAPortForZero) {
  FakeSocketSystem net;
  Recorder h;
  SocketId a = kNoSocket, b = kNoSocket;
  // Port 0 asks the fake to choose; the two listeners must get distinct, nonzero ports.
  ASSERT_EQ(net.Listen("127.0.0.1", 0, 7, &h, &a), ListenResult::Ok);
  ASSERT_EQ(net.Listen("127.0.0.1", 0, 9, &h, &b), ListenResult::Ok);
  EXPECT_NE(a, b);
  EXPECT_NE(net.LocalPort(a), 0);
  EXPECT_NE(net.LocalPort(a), net.LocalPort(b));
  // The call log keeps what was asked: port 0 and backlog 7, not the chosen port.
  ASSERT_EQ(net.ListenCalls().size(), 2u);
  EXPECT_EQ(net.ListenCalls()[0].address, "127.0.0.1");
  EXPECT_EQ(net.ListenCalls()[0].port, 0);
  EXPECT_EQ(net.ListenCalls()[0].backlog, 7);
  EXPECT_EQ(net.ListenCalls()[0].socket, a);
  // A listener starts with Accept already selected, unlike an accepted connection.
  EXPECT_EQ(net.Selected(a), kSocketAccept);
  EXPECT_EQ(net.ListenerOnPort(net.LocalPort(b)), b);
  EXPECT_EQ(net.OpenListeners(), 2u);
}

TEST(FakeSocketsTest, ListenAnswersAsTheAddressAndPortAllow) {
  struct Case {
    const char* held;  // an open listener on port 8080 at this address, or null
    const char* asked;
    ListenResult want;
  } cases[] = {
      {nullptr, "127.0.0.1", ListenResult::Ok},
      {nullptr, "0.0.0.0", ListenResult::Ok},
      {nullptr, "localhost", ListenResult::BadAddress},
      {nullptr, "127.0.0.256", ListenResult::BadAddress},
      {nullptr, "127.000.0.1", ListenResult::BadAddress},
      {nullptr, "", ListenResult::BadAddress},
      {"127.0.0.1", "127.0.0.1", ListenResult::AddressInUse},
      {"127.0.0.1", "0.0.0.0", ListenResult::AddressInUse},
      {"0.0.0.0", "192.168.0.1", ListenResult::AddressInUse},
      {"127.0.0.1", "192.168.0.1", ListenResult::Ok},
  };
  for (const Case& c : cases) {
    // Labels any failure with the held and asked addresses, "-" when nothing was held.
    SCOPED_TRACE(std::string(c.held ? c.held : "-") + " / " + c.asked);
    // A fresh fake per case, so listeners from one case never affect the next.
    FakeSocketSystem net;
    Recorder h;
    SocketId held = kNoSocket, s = kNoSocket;
    if (c.held) {
      ASSERT_EQ(net.Listen(c.held, 8080, 5, &h, &held), ListenResult::Ok);
    }
    EXPECT_EQ(net.Listen(c.asked, 8080, 5, &h, &s), c.want);
    // The out id is filled in only when the result is Ok.
    EXPECT_EQ(s != kNoSocket, c.want == ListenResult::Ok);
    EXPECT_EQ(net.OpenListeners(), (c.held ? 1u : 0u) + (c.want == ListenResult::Ok ? 1u : 0u));
  }
}

TEST(FakeSocketsTest, ScriptedListenResultsComeInOrder) {
  FakeSocketSystem net;
  Recorder h;
  // Scripted results queue up and are used one per Listen call, first in first out.
  net.ScriptListenResult(ListenResult::NoSocket);
  net.ScriptListenResult(ListenResult::Ok);
  // Preset to a nonzero value to show that a failed Listen writes kNoSocket.
  SocketId s = 99;
  EXPECT_EQ(net.Listen("127.0.0.1", 80, 5, &h, &s), ListenResult::NoSocket);
  EXPECT_EQ(s, kNoSocket);
  EXPECT_EQ(net.OpenSockets(), 0u);
  EXPECT_EQ(net.Listen("127.0.0.1", 80, 5, &h, &s), ListenResult::Ok);
  // The call log records the scripted result as well as the arguments.
  EXPECT_EQ(net.ListenCalls()[0].result, ListenResult::NoSocket);
  EXPECT_EQ(net.ListenCalls()[0].port, 80);
}

// ---- Accept ----

TEST(FakeSocketsTest, AcceptingUntilWouldBlockTakesEveryClientInOneEvent) {
  FakeSocketSystem net;
  Recorder listenerHandler, conn;
  SocketId l = kNoSocket;
  ASSERT_EQ(net.Listen("0.0.0.0", 8080, 5, &listenerHandler, &l), ListenResult::Ok);
  // With no client waiting, a listener reports nothing even though Accept is selected.
  EXPECT_TRUE(net.RunUntilIdle());
  EXPECT_TRUE(listenerHandler.events.empty());  // nobody waits

  // Connect by listener id and ConnectToPort by port queue clients on the same listener, and
  // Accept returns them in connection order.
  const ClientId c1 = net.Connect(l, "10.0.0.1");
  const ClientId c2 = net.ConnectToPort(8080, "10.0.0.2");
  const ClientId c3 = net.ConnectToPort(8080, "10.0.0.3");
  EXPECT_EQ(net.WaitingClients(l), 3u);
  std::vector<std::string> peers;
  std::vector<IoStatus> answers;
  // Accepts in a loop until a non-Ok answer, draining the whole queue inside a single event; the
  // last answer is expected to be WouldBlock.
  listenerHandler.onEvent = [&](SocketId s, SocketEvent) {
    for (;;) {
      SocketId id = kNoSocket;
      std::string peer;
      answers.push_back(net.Accept(s, &conn, &id, &peer));
      if (answers.back() != IoStatus::Ok) break;
      peers.push_back(peer);
    }
  };
  EXPECT_TRUE(net.RunUntilIdle());
  // Because the queue was emptied in that one call, Accept is reported only once.
  EXPECT_EQ(listenerHandler.events, (std::vector<Event>{{l, SocketEvent::Accept}}));
  EXPECT_EQ(peers, (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
  EXPECT_EQ(answers.back(), IoStatus::WouldBlock);
  EXPECT_EQ(net.OpenConnections(), 3u);
  for (ClientId c : {c1, c2, c3}) {
    EXPECT_NE(net.ServerSocket(c), kNoSocket);
    EXPECT_EQ(net.ClientOf(net.ServerSocket(c)), c);
    EXPECT_EQ(net.Selected(net.ServerSocket(c)), 0u);  // nothing selected on a new connection
    EXPECT_EQ(net.LocalPort(net.ServerSocket(c)), 8080);
  }
}

TEST(FakeSocketsTest, AcceptIsReportedAgainWhileClientsWait) {
  FakeSocketSystem net;
  Recorder listenerHandler, conn;
  SocketId l = kNoSocket;
  ASSERT_EQ(net.Listen("127.0.0.1", 8080, 5, &listenerHandler, &l), ListenResult::Ok);
  // Connect without a peer address.
  for (int i = 0; i < 3; ++i) net.Connect(l);
  // One client per event: one event per client.
  listenerHandler.onEvent = [&](SocketId s, SocketEvent) {
    SocketId id = kNoSocket;
    EXPECT_EQ(net.Accept(s, &conn, &id, nullptr), IoStatus::Ok);
  };
  EXPECT_TRUE(net.RunUntilIdle());
  EXPECT_EQ(listenerHandler.Count(SocketEvent::Accept), 3u);

  // A handler that ignores the event is not told again until it calls Accept or Select.
  listenerHandler.onEvent = nullptr;
  listenerHandler.events.clear();
  net.Connect(l);
  EXPECT_TRUE(net.RunUntilIdle());
  EXPECT_EQ(listenerHandler.events.size(), 1u);
  // Select re-arms the event: with a client still waiting, Accept is due again. DueEvents lists
  // what is due without delivering it.
  net.Select(l, kSocketAccept);
  EXPECT_EQ(net.DueEvents(), (std::vector<Event>{{l, SocketEvent::Accept}}));
  // Selecting 0 clears the interest, so nothing is due even though a client waits.
  net.Select(l, 0);
  EXPECT_TRUE(net.DueEvents().empty());
}

TEST(FakeSocketsTest, AcceptAnswersErrorAndWouldBlockAsScripted) {
  FakeSocketSystem net;
  Recorder h, conn;
  // id starts at 77 to show that WouldBlock resets the out id to kNoSocket.
  SocketId l = kNoSocket, id = 77;
  ASSERT_EQ(net.Listen("127.0.0.1", 8080, 5, &h, &l), ListenResult::Ok);
  EXPECT_EQ(net.Accept(l, &conn, &id, nullptr), IoStatus::WouldBlock);
  EXPECT_EQ(id, kNoSocket);
  // An id that names no socket gives Error.
  EXPECT_EQ(net.Accept(l + 100, &conn, &id, nullptr), IoStatus::Error);

  const ClientId c = net.Connect(l);
  // Fails exactly one Accept; the client stays queued and the next Accept succeeds.
  net.FailNextAccept(l);
  EXPECT_EQ(net.Accept(l, &conn, &id, nullptr), IoStatus::Error);
  EXPECT_EQ(net.WaitingClients(l), 1u);  // still queued
  EXPECT_EQ(net.Accept(l, &conn, &id, nullptr), IoStatus::Ok);
  // ServerSocket maps the client back to the socket Accept created for it.
  EXPECT_EQ(net.ServerSocket(c), id);
  // Not a listener.
  EXPECT_EQ(net.Accept(id, &conn, &id, nullptr), IoStatus::Error);
}

TEST(FakeSocketsTest, ClosingAListenerResetsTheClientsStillWaiting) {
  FakeSocketSystem net;
  Recorder h;
  SocketId l = kNoSocket;
  ASSERT_EQ(net.Listen("127.0.0.1", 8080, 5, &h, &l), ListenResult::Ok);
  const ClientId c = net.Connect(l);
  // Closing the listener resets the waiting client, frees port 8080 so ConnectToPort returns
  // kNoClient, leaves no socket open and reports no events.
  net.Close(l);
  EXPECT_TRUE(net.ServerReset(c));
  EXPECT_FALSE(net.ClientWrite(c, "x"));
  EXPECT_EQ(net.ConnectToPort(8080), kNoClient);
  EXPECT_EQ(net.OpenSockets(), 0u);
  EXPECT_TRUE(net.RunUntilIdle());
  EXPECT_TRUE(h.events.empty());
}

TEST(FakeSocketsTest, AClientThatResetsBeforeItIsAcceptedIsWithdrawn) {
  FakeSocketSystem net;
  Recorder h, conn;
  SocketId l = kNoSocket, id = kNoSocket;
  ASSERT_EQ(net.Listen("127.0.0.1", 8080, 5, &h, &l), ListenResult::Ok);
  const ClientId c = net.Connect(l);
  // A reset before Accept takes the client off the queue, so Accept then answers WouldBlock.
  net.ClientReset(c);
  EXPECT_EQ(net.WaitingClients(l), 0u);
  EXPECT_EQ(net.Accept(l, &conn, &id, nullptr), IoStatus::WouldBlock);
}

// ---- Read ----

TEST(FakeSocketsTest, ReceiveNeverTakesMoreThanAskedAndReadComesBackForTheRest) {
  Connected t(kSocketRead | kSocketClose);
  std::string got;
  std::vector<size_t> sizes;
  t.handler.onEvent = [&](SocketId s, SocketEvent e) {
    if (e != SocketEvent::Read) return;
    // A 4-byte buffer takes at most 4 bytes per Read event.
    const IoResult r = ReceiveText(t.net, s, 4, &got);  // one small read per event
    ASSERT_EQ(r.status, IoStatus::Ok);
    sizes.push_back(r.bytes);
  };
  // The client's bytes in any split.
  ASSERT_TRUE(t.net.ClientWrite(t.client, "GET "));
  ASSERT_TRUE(t.net.ClientWrite(t.client, "/ HT"));
  ASSERT_TRUE(t.net.ClientWrite(t.client, Bytes("TP/1.0")));
  EXPECT_TRUE(t.net.RunUntilIdle());
  EXPECT_EQ(got, "GET / HTTP/1.0");
  EXPECT_EQ(sizes, (std::vector<size_t>{4, 4, 4, 2}));
  EXPECT_EQ(t.handler.Count(SocketEvent::Read), 4u);
  EXPECT_EQ(t.net.UnreceivedBytes(t.client), 0u);
}

TEST(FakeSocketsTest, AnIgnoredReadIsNotRepeatedUntilReceiveOrSelect) {
  Connected t(kSocketRead);
  ASSERT_TRUE(t.net.ClientWrite(t.client, "abc"));
  EXPECT_TRUE(t.net.RunUntilIdle());
  ASSERT_TRUE(t.net.ClientWrite(t.client, "def"));  // more bytes do not re-arm it
  EXPECT_TRUE(t.net.RunUntilIdle());
  // One event for both writes: Read stays unreported until the handler acts.
  EXPECT_EQ(t.handler.Count(SocketEvent::Read), 1u);

  std::string got;
  // Receiving 2 of the 6 waiting bytes re-arms Read, which shows up as due.
  EXPECT_EQ(ReceiveText(t.net, t.socket, 2, &got).status, IoStatus::Ok);
  EXPECT_EQ(t.net.DueEvents(), (std::vector<Event>{{t.socket, SocketEvent::Read}}));
  // Deliver hands due events to handlers and returns how many it delivered.
  EXPECT_EQ(t.net.Deliver(), 1u);
  // Selecting again also re-arms Read while 4 bytes remain, giving a third event.
  t.net.Select(t.socket, kSocketRead | kSocketClose);
  EXPECT_EQ(t.net.Deliver(), 1u);
  EXPECT_EQ(t.handler.Count(SocketEvent::Read), 3u);
}

TEST(FakeSocketsTest, ReceiveAnswers) {
  Connected t(0);
  std::string got;
  // No bytes have arrived yet, so Receive answers WouldBlock.
  EXPECT_EQ(ReceiveText(t.net, t.socket, 8, &got).status, IoStatus::WouldBlock);
  EXPECT_EQ(ReceiveText(t.net, t.socket, 0, &got).status, IoStatus::Error);  // empty buffer
  // The listener and an unknown id both give Error.
  EXPECT_EQ(ReceiveText(t.net, t.listener, 8, &got).status, IoStatus::Error);
  EXPECT_EQ(ReceiveText(t.net, 12345, 8, &got).status, IoStatus::Error);
  ASSERT_TRUE(t.net.ClientWrite(t.client, "hello"));
  // Fails one Receive without losing data: the next call gets all 5 bytes.
  t.net.FailNextReceive(t.client);
  EXPECT_EQ(ReceiveText(t.net, t.socket, 8, &got).status, IoStatus::Error);  // once
  const IoResult r = ReceiveText(t.net, t.socket, 8, &got);
  EXPECT_EQ(r.status, IoStatus::Ok);
  EXPECT_EQ(r.bytes, 5u);
  EXPECT_EQ(got, "hello");
  // After the client ends its side, its writes are refused, and once the stream is drained every
  // Receive answers Closed.
  t.net.ClientEnd(t.client);
  EXPECT_FALSE(t.net.ClientWrite(t.client, "late"));
  EXPECT_EQ(ReceiveText(t.net, t.socket, 8, &got).status, IoStatus::Closed);
  EXPECT_EQ(ReceiveText(t.net, t.socket, 8, &got).status, IoStatus::Closed);
}

// ---- Write ----

TEST(FakeSocketsTest, WriteComesOncePerSelectWhileThereIsRoom) {
  Connected t(kSocketRead | kSocketClose);
  // Write is not selected, so none comes even though there is room.
  EXPECT_TRUE(t.net.RunUntilIdle());
  EXPECT_EQ(t.handler.Count(SocketEvent::Write), 0u);  // not selected
  // Each Select with room yields exactly one Write event; selecting again yields one more.
  t.net.Select(t.socket, kSocketRead | kSocketWrite | kSocketClose);
  EXPECT_TRUE(t.net.RunUntilIdle());
  EXPECT_EQ(t.handler.Count(SocketEvent::Write), 1u);
  t.net.Select(t.socket, kSocketRead | kSocketWrite | kSocketClose);
  EXPECT_TRUE(t.net.RunUntilIdle());
  EXPECT_EQ(t.handler.Count(SocketEvent::Write), 2u);
  // No room: selecting Write reports nothing.
  t.net.LimitSend(t.client, 0);
  t.net.Select(t.socket, kSocketWrite);
  EXPECT_TRUE(t.net.RunUntilIdle());
  EXPECT_EQ(t.handler.Count(SocketEvent::Write), 2u);
}

TEST(FakeSocketsTest, PartialSendsAndWouldBlockResumeOnWrite) {
  Connected t(kSocketRead | kSocketWrite | kSocketClose);
  // 1000 bytes, more than the limits below allow in one go.
  const std::string page(1000, 'x');
  size_t sent = 0;
  std::vector<IoResult> results;
  // Sends until a non-Ok answer and returns there; only when all 1000 bytes have gone does it shut
  // down the send side.
  t.handler.onEvent = [&](SocketId s, SocketEvent e) {
    if (e != SocketEvent::Write) return;
    while (sent < page.size()) {
      const IoResult r = t.net.Send(s, Bytes(page).subspan(sent));
      results.push_back(r);
      if (r.status != IoStatus::Ok) return;
      sent += r.bytes;
    }
    t.net.Shutdown(s, ShutdownHow::Send);
  };
  // With room for 300, the first Send takes 300 and the second answers WouldBlock with 0 bytes.
  t.net.LimitSend(t.client, 300);
  EXPECT_TRUE(t.net.RunUntilIdle());
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].status, IoStatus::Ok);
  EXPECT_EQ(results[0].bytes, 300u);
  EXPECT_EQ(results[1].status, IoStatus::WouldBlock);
  EXPECT_EQ(results[1].bytes, 0u);
  // ClientRead returns what the client has not yet read, here the first 300 bytes.
  EXPECT_EQ(t.net.ClientRead(t.client), std::string(300, 'x'));

  // Nothing until room comes back; then one Write.
  EXPECT_TRUE(t.net.RunUntilIdle());
  EXPECT_EQ(t.handler.Count(SocketEvent::Write), 1u);
  // Room for 500 brings one Write; the handler sends 500 more before blocking, making 300 + 500 =
  // 800.
  t.net.LimitSend(t.client, 500);
  EXPECT_TRUE(t.net.RunUntilIdle());
  EXPECT_EQ(t.handler.Count(SocketEvent::Write), 2u);
  EXPECT_EQ(sent, 800u);
  // Without a limit the last 200 bytes go and the handler shuts down sending.
  t.net.UnlimitSend(t.client);
  EXPECT_TRUE(t.net.RunUntilIdle());
  EXPECT_EQ(t.handler.Count(SocketEvent::Write), 3u);
  // ClientReceivedAll has all 1000 bytes, while ClientRead returns only the 700 the client had not
  // read yet.
  EXPECT_EQ(t.net.ClientReceivedAll(t.client), page);
  EXPECT_EQ(t.net.ClientRead(t.client), std::string(700, 'x'));
  // Shutting down the send side shows the client an end of stream, but the socket itself is not
  // closed.
  EXPECT_TRUE(t.net.ClientSawEnd(t.client));
  EXPECT_FALSE(t.net.ServerClosed(t.client));
  // The server ended its side: sends fail, and Write is no longer reported.
  EXPECT_EQ(t.net.Send(t.socket, Bytes("more")).status, IoStatus::Error);
  t.net.Select(t.socket, kSocketWrite);
  EXPECT_TRUE(t.net.DueEvents().empty());
}

TEST(FakeSocketsTest, SendAnswers) {
  Connected t(0);
  // An empty Send succeeds.
  EXPECT_EQ(t.net.Send(t.socket, {}).status, IoStatus::Ok);
  // The listener and an unknown id both give Error.
  EXPECT_EQ(t.net.Send(t.listener, Bytes("x")).status, IoStatus::Error);
  EXPECT_EQ(t.net.Send(9999, Bytes("x")).status, IoStatus::Error);
  // The next two sends fail; the third goes through whole.
  t.net.FailNextSend(t.client, 2);
  EXPECT_EQ(t.net.Send(t.socket, Bytes("a")).status, IoStatus::Error);
  EXPECT_EQ(t.net.Send(t.socket, Bytes("b")).status, IoStatus::Error);
  const IoResult r = t.net.Send(t.socket, Bytes("cd"));
  EXPECT_EQ(r.status, IoStatus::Ok);
  EXPECT_EQ(r.bytes, 2u);
  EXPECT_EQ(t.net.ClientRead(t.client), "cd");
  // ClientRead consumes what it returns, so a second call is empty.
  EXPECT_EQ(t.net.ClientRead(t.client), "");
  // A half-closed client still takes bytes.
  t.net.ClientEnd(t.client);
  EXPECT_EQ(t.net.Send(t.socket, Bytes("e")).status, IoStatus::Ok);
}

// ---- Close ----

TEST(FakeSocketsTest, CloseWaitsForTheUnreadBytesAndComesOnce) {
  Connected t(kSocketRead | kSocketClose);
  // Ten bytes followed by the client's end of stream.
  ASSERT_TRUE(t.net.ClientWrite(t.client, "last words"));
  t.net.ClientEnd(t.client);
  std::string got;
  std::vector<IoStatus> afterClose;
  // Reading 3 bytes per Read event takes 3, 3, 3 and 1. Close is held back until every byte is
  // received, and a Receive inside the Close event answers Closed.
  t.handler.onEvent = [&](SocketId s, SocketEvent e) {
    if (e == SocketEvent::Read) ReceiveText(t.net, s, 3, &got);
    if (e == SocketEvent::Close) afterClose.push_back(ReceiveText(t.net, s, 3, &got).status);
  };
  EXPECT_TRUE(t.net.RunUntilIdle());
  EXPECT_EQ(got, "last words");
  ASSERT_FALSE(t.handler.events.empty());
  EXPECT_EQ(t.handler.events.back().event, SocketEvent::Close);
  EXPECT_EQ(t.handler.Count(SocketEvent::Close), 1u);
  EXPECT_EQ(afterClose, (std::vector<IoStatus>{IoStatus::Closed}));
  // Selecting again does not bring Close a second time.
  t.net.Select(t.socket, kSocketRead | kSocketClose);
  EXPECT_TRUE(t.net.RunUntilIdle());
  EXPECT_EQ(t.handler.Count(SocketEvent::Close), 1u);
}

TEST(FakeSocketsTest, CloseComesAtOnceWhenReadIsNotSelected) {
  Connected t(kSocketClose);
  ASSERT_TRUE(t.net.ClientWrite(t.client, "unread"));
  t.net.ClientEnd(t.client);
  // Without Read selected, Close is due at once even with 6 bytes still unread.
  EXPECT_EQ(t.net.DueEvents(), (std::vector<Event>{{t.socket, SocketEvent::Close}}));
  EXPECT_TRUE(t.net.RunUntilIdle());
  EXPECT_EQ(t.handler.events, (std::vector<Event>{{t.socket, SocketEvent::Close}}));
}

TEST(FakeSocketsTest, AResetIsReportedAsCloseAndFailsEveryCall) {
  Connected t(kSocketRead | kSocketWrite | kSocketClose);
  EXPECT_TRUE(t.net.RunUntilIdle());  // the first Write
  ASSERT_TRUE(t.net.ClientWrite(t.client, "dropped"));
  // A reset with "dropped" still unread reports Close at once and never Read.
  t.net.ClientReset(t.client);
  EXPECT_EQ(t.net.DueEvents(), (std::vector<Event>{{t.socket, SocketEvent::Close}}));
  EXPECT_TRUE(t.net.RunUntilIdle());
  EXPECT_EQ(t.handler.Count(SocketEvent::Read), 0u);
  EXPECT_EQ(t.handler.Count(SocketEvent::Close), 1u);
  std::string got;
  // After a reset, Receive and Send answer Error rather than Closed.
  EXPECT_EQ(ReceiveText(t.net, t.socket, 8, &got).status, IoStatus::Error);
  EXPECT_EQ(t.net.Send(t.socket, Bytes("x")).status, IoStatus::Error);
  EXPECT_FALSE(t.net.ClientWrite(t.client, "x"));
  t.net.Close(t.socket);
  EXPECT_FALSE(t.net.ServerReset(t.client));  // the client reset it, not the server
}

TEST(FakeSocketsTest, ServerCloseEndsTheStreamOrResetsWithUnreadInput) {
  // The server sends "answer" and closes. If any client bytes are still unreceived the close
  // becomes a reset, and the client sees no clean end; otherwise it sees the end. Either way the
  // client can read "answer".
  struct Case {
    const char* name;
    const char* clientSends;
    size_t serverReads;
    bool reset;
  } cases[] = {
      {"nothing sent", "", 0, false},
      {"all read", "req", 3, false},
      {"one byte unread", "req", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connected t(0);
    ASSERT_TRUE(t.net.ClientWrite(t.client, c.clientSends));
    std::string got;
    // Reading is skipped for 0, since a zero-size buffer would be an Error.
    if (c.serverReads) ReceiveText(t.net, t.socket, c.serverReads, &got);
    ASSERT_EQ(t.net.Send(t.socket, Bytes("answer")).status, IoStatus::Ok);
    t.net.Close(t.socket);
    EXPECT_TRUE(t.net.ServerClosed(t.client));
    EXPECT_EQ(t.net.ServerReset(t.client), c.reset);
    EXPECT_EQ(t.net.ClientSawEnd(t.client), !c.reset);
    EXPECT_EQ(t.net.ClientRead(t.client), "answer");
    EXPECT_FALSE(t.net.IsOpen(t.socket));
    EXPECT_EQ(t.net.OpenConnections(), 0u);
  }
}

TEST(FakeSocketsTest, ShutdownReceiveAnswersClosedAndDropsInput) {
  Connected t(kSocketRead | kSocketClose);
  ASSERT_TRUE(t.net.ClientWrite(t.client, "abc"));
  // Shutting down receiving makes Receive answer Closed with "abc" still waiting, and no Read is
  // reported.
  t.net.Shutdown(t.socket, ShutdownHow::Receive);
  std::string got;
  EXPECT_EQ(ReceiveText(t.net, t.socket, 8, &got).status, IoStatus::Closed);
  EXPECT_TRUE(t.net.RunUntilIdle());
  EXPECT_EQ(t.handler.Count(SocketEvent::Read), 0u);
  // The send side still works after a receive shutdown.
  EXPECT_EQ(t.net.Send(t.socket, Bytes("still")).status, IoStatus::Ok);
  t.net.Close(t.socket);
  // Input dropped by the shutdown does not count as unread, so closing is not a reset.
  EXPECT_FALSE(t.net.ServerReset(t.client));
}

// ---- Close from inside events, stale ids ----

TEST(FakeSocketsTest, NothingIsReportedAfterCloseEvenWhenItWasDue) {
  Connected t(kSocketRead | kSocketWrite | kSocketClose);
  ASSERT_TRUE(t.net.ClientWrite(t.client, "x"));
  t.net.ClientEnd(t.client);
  // Read, Write and Close are all due; the handler closes on the first.
  t.handler.onEvent = [&](SocketId s, SocketEvent) { t.net.Close(s); };
  EXPECT_TRUE(t.net.RunUntilIdle());
  // Only Read is delivered: the Write and Close events still due for the closed socket are
  // dropped.
  EXPECT_EQ(t.handler.events, (std::vector<Event>{{t.socket, SocketEvent::Read}}));
  EXPECT_EQ(t.net.OpenConnections(), 0u);
  // The byte "x" was never received, so the close counts as a reset.
  EXPECT_TRUE(t.net.ServerReset(t.client));  // "x" was never received
}

TEST(FakeSocketsTest, AHandlerMayCloseAnotherSocketDueInTheSameRound) {
  FakeSocketSystem net;
  Recorder lh, h;
  SocketId l = kNoSocket, a = kNoSocket, b = kNoSocket;
  ASSERT_EQ(net.Listen("127.0.0.1", 8080, 5, &lh, &l), ListenResult::Ok);
  const ClientId ca = net.Connect(l), cb = net.Connect(l);
  ASSERT_EQ(net.Accept(l, &h, &a, nullptr), IoStatus::Ok);
  ASSERT_EQ(net.Accept(l, &h, &b, nullptr), IoStatus::Ok);
  net.Select(a, kSocketRead);
  net.Select(b, kSocketRead);
  ASSERT_TRUE(net.ClientWrite(ca, "1"));
  ASSERT_TRUE(net.ClientWrite(cb, "2"));
  // Each delivery closes the other connection, and the expected log shows a's Read delivered
  // first. b's Read, due in the same round, is then never delivered.
  h.onEvent = [&](SocketId s, SocketEvent) { net.Close(s == a ? b : a); };
  EXPECT_TRUE(net.RunUntilIdle());
  EXPECT_EQ(h.events, (std::vector<Event>{{a, SocketEvent::Read}}));
}

TEST(FakeSocketsTest, IdsAreNeverReused) {
  Connected t(kSocketRead);
  const SocketId old = t.socket;
  t.net.Close(old);
  // A new client is queued and accepted after the old connection is closed.
  const ClientId c = t.net.Connect(t.listener);
  SocketId fresh = kNoSocket;
  ASSERT_EQ(t.net.Accept(t.listener, &t.handler, &fresh, nullptr), IoStatus::Ok);
  EXPECT_NE(fresh, old);
  ASSERT_TRUE(t.net.ClientWrite(c, "new"));
  std::string got;
  // A closed id answers Error, LocalPort 0 and Selected 0; Select, Shutdown and Close on it change
  // nothing.
  EXPECT_EQ(ReceiveText(t.net, old, 8, &got).status, IoStatus::Error);
  EXPECT_EQ(t.net.LocalPort(old), 0);
  EXPECT_EQ(t.net.Selected(old), 0u);
  t.net.Select(old, kSocketRead);  // no effect, no crash
  t.net.Shutdown(old, ShutdownHow::Both);
  t.net.Close(old);
  // Only the listener and the new connection remain open.
  EXPECT_EQ(t.net.OpenSockets(), 2u);
}

TEST(FakeSocketsTest, TheLimitStopsAHandlerThatNeverSettles) {
  Connected t(kSocketWrite);
  // Selecting Write again from each Write event keeps one due for ever.
  t.handler.onEvent = [&](SocketId s, SocketEvent) { t.net.Select(s, kSocketWrite); };
  // Deliver stops after 50 deliveries and returns that count.
  EXPECT_EQ(t.net.Deliver(50), 50u);
  // RunUntilIdle returns false when it reaches its limit of 10 without going idle.
  EXPECT_FALSE(t.net.RunUntilIdle(10));
  // The fake's log holds every delivery from both calls, 50 + 10; ClearEvents empties it.
  EXPECT_EQ(t.net.Events().size(), 60u);
  t.net.ClearEvents();
  EXPECT_TRUE(t.net.Events().empty());
}

TEST(FakeSocketsTest, SocketsWithoutAHandlerReportNothing) {
  FakeSocketSystem net;
  SocketId l = kNoSocket;
  // A null handler: the listener has a client waiting, but nothing is due and Deliver returns 0.
  ASSERT_EQ(net.Listen("127.0.0.1", 8080, 5, nullptr, &l), ListenResult::Ok);
  net.Connect(l);
  EXPECT_TRUE(net.DueEvents().empty());
  EXPECT_EQ(net.Deliver(), 0u);
}

TEST(FakeSocketsTest, Names) {
  // The name and text functions give lowercase strings, with spaces between words.
  EXPECT_STREQ(SocketEventName(SocketEvent::Close), "close");
  EXPECT_STREQ(ListenResultText(ListenResult::AddressInUse), "address in use");
  EXPECT_STREQ(IoStatusText(IoStatus::WouldBlock), "would block");
}

}  // namespace
}  // namespace platform::testing
