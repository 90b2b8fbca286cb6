// The Qt socket system on real loopback sockets (127.0.0.1, ports the system picks), with plain
// POSIX sockets playing the clients. Every wait runs the event loop until what it waits for was
// seen, bounded by a few seconds.
#include "platform/qt/qt_sockets.h"
#include "platform/qt/testing/offscreen.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace platform::qt {
namespace {

struct Event {
  SocketId socket = kNoSocket;
  SocketEvent event = SocketEvent::Accept;
  bool operator==(const Event&) const = default;
};

// Logs events, checks they come on the UI thread and never nested, and runs the test's code.
class Recorder : public SocketHandler {
 public:
  std::function<void(SocketId, SocketEvent)> onEvent;
  std::vector<Event> events;
  bool nested = false;
  bool otherThread = false;

  void OnSocketEvent(SocketId socket, SocketEvent event) override {
    nested |= depth_ > 0;
    otherThread |= std::this_thread::get_id() != uiThread_;
    events.push_back({socket, event});
    ++depth_;
    if (onEvent) onEvent(socket, event);
    --depth_;
  }
  size_t Count(SocketEvent event, SocketId socket = kNoSocket) const {
    size_t n = 0;
    for (const Event& e : events) {
      n += e.event == event && (socket == kNoSocket || e.socket == socket) ? 1 : 0;
    }
    return n;
  }
  std::vector<Event> Of(SocketId socket) const {
    std::vector<Event> of;
    for (const Event& e : events) {
      if (e.socket == socket) of.push_back(e);
    }
    return of;
  }

 private:
  int depth_ = 0;
  std::thread::id uiThread_ = std::this_thread::get_id();
};

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A client socket, closed at the end of its scope.
class Client {
 public:
  // Connects (blocking; loopback completes at once) to 127.0.0.1:port.
  explicit Client(uint16_t port, int receiveBuffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) {
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~Client() { CloseNow(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Connected() const { return connected_; }
  bool Write(std::string_view text) {
    return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // Reads what is there now into received; true once the server's end was read.
  bool Drain() {
    char buf[65536];
    for (;;) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n > 0) {
        received.append(buf, static_cast<size_t>(n));
        continue;
      }
      // The end, or a reset (ECONNRESET): nothing more will come either way.
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ended_ = true;
      return ended_;
    }
  }
  void EndSending() { ::shutdown(fd_, SHUT_WR); }
  // Closes with a reset (SO_LINGER 0) instead of an orderly end.
  void Reset() {
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    CloseNow();
  }
  void CloseNow() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  std::string received;

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool ended_ = false;
};

// A system with a listener on 127.0.0.1 (a free port) whose handler accepts every waiting
// client, selects `events` on it and keeps its id.
class QtSocketsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureOffscreenApplication();
    ASSERT_EQ(net_.Listen("127.0.0.1", 0, 64, &listenerHandler_, &listener_), ListenResult::Ok);
    port_ = net_.LocalPort(listener_);
    ASSERT_NE(port_, 0);
    listenerHandler_.onEvent = [this](SocketId l, SocketEvent) {
      for (;;) {
        SocketId id = kNoSocket;
        std::string peer;
        const IoStatus st = net_.Accept(l, &handler_, &id, &peer);
        if (st != IoStatus::Ok) break;
        accepted_.push_back(id);
        peers_.push_back(peer);
        net_.Select(id, select_);
      }
    };
  }

  // Runs the loop until `n` connections were accepted.
  bool AcceptedCount(size_t n) {
    return testing::PumpUntil([&] { return accepted_.size() >= n; });
  }

  void ExpectOrderlyEvents() {
    EXPECT_FALSE(handler_.nested || listenerHandler_.nested);
    EXPECT_FALSE(handler_.otherThread || listenerHandler_.otherThread);
  }

  QtSocketSystem net_;
  Recorder listenerHandler_, handler_;
  SocketId listener_ = kNoSocket;
  uint16_t port_ = 0;
  uint32_t select_ = kSocketRead | kSocketClose;
  std::vector<SocketId> accepted_;
  std::vector<std::string> peers_;
};

TEST_F(QtSocketsTest, AcceptsReadsAndWrites) {
  select_ = kSocketRead | kSocketWrite | kSocketClose;
  // An echo: each Read answers what it received.
  handler_.onEvent = [&](SocketId s, SocketEvent e) {
    if (e != SocketEvent::Read) return;
    uint8_t buf[1024];
    const IoResult r = net_.Receive(s, buf);
    ASSERT_EQ(r.status, IoStatus::Ok);
    EXPECT_EQ(net_.Send(s, {buf, r.bytes}).bytes, r.bytes);
  };
  Client c(port_);
  ASSERT_TRUE(c.Connected());
  ASSERT_TRUE(AcceptedCount(1));
  EXPECT_EQ(peers_[0], "127.0.0.1");
  EXPECT_EQ(net_.LocalPort(accepted_[0]), port_);
  ASSERT_TRUE(c.Write("hello"));
  ASSERT_TRUE(testing::PumpUntil([&] { return c.Drain(), c.received == "hello"; }));
  ASSERT_TRUE(c.Write(" again"));
  ASSERT_TRUE(testing::PumpUntil([&] { return c.Drain(), c.received == "hello again"; }));
  // Write came once, for the Select on a connection with room: not again and again.
  EXPECT_EQ(handler_.Count(SocketEvent::Write), 1u);
  EXPECT_EQ(handler_.Count(SocketEvent::Read), 2u);
  EXPECT_EQ(listenerHandler_.Count(SocketEvent::Accept), 1u);
  ExpectOrderlyEvents();
}

TEST_F(QtSocketsTest, ALargeSendHitsWouldBlockAndResumesOnWrite) {
  select_ = kSocketWrite | kSocketClose;
  std::string data(8 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7) % 251);
  size_t sent = 0, wouldBlocks = 0;
  handler_.onEvent = [&](SocketId s, SocketEvent e) {
    if (e != SocketEvent::Write) return;
    while (sent < data.size()) {
      const IoResult r = net_.Send(s, Bytes(data).subspan(sent));
      if (r.status == IoStatus::WouldBlock) {
        ++wouldBlocks;
        return;
      }
      ASSERT_EQ(r.status, IoStatus::Ok);
      ASSERT_GT(r.bytes, 0u);
      sent += r.bytes;
    }
    net_.Shutdown(s, ShutdownHow::Send);
  };
  Client c(port_, 256 << 10);
  ASSERT_TRUE(c.Connected());
  // The client reads only once the server was told to wait.
  ASSERT_TRUE(testing::PumpUntil(
      [&] { return (wouldBlocks > 0 || sent == data.size()) && c.Drain(); }, 10000));
  EXPECT_GE(wouldBlocks, 1u);
  EXPECT_TRUE(c.received == data) << c.received.size() << " of " << data.size() << " bytes";
  // One Write for the Select, then one for each time room came back.
  EXPECT_EQ(handler_.Count(SocketEvent::Write), wouldBlocks + 1);
  ExpectOrderlyEvents();
}

TEST_F(QtSocketsTest, ThePeersEndIsReportedOnceAfterItsBytes) {
  std::string got;
  std::vector<IoStatus> afterClose;
  handler_.onEvent = [&](SocketId s, SocketEvent e) {
    uint8_t buf[4];  // small reads: Read must come back for the rest
    if (e == SocketEvent::Read) {
      const IoResult r = net_.Receive(s, buf);
      if (r.status == IoStatus::Ok) got.append(buf, buf + r.bytes);
    }
    if (e == SocketEvent::Close) afterClose.push_back(net_.Receive(s, buf).status);
  };
  Client c(port_);
  ASSERT_TRUE(c.Write("0123456789"));
  c.CloseNow();
  ASSERT_TRUE(testing::PumpUntil([&] { return handler_.Count(SocketEvent::Close) > 0; }));
  const SocketId first = accepted_.at(0);
  EXPECT_EQ(got, "0123456789");
  EXPECT_EQ(handler_.Of(first).back().event, SocketEvent::Close);
  EXPECT_EQ(afterClose, (std::vector<IoStatus>{IoStatus::Closed}));

  // Later traffic on another connection: the first still had one Close only.
  Client tick(port_);
  ASSERT_TRUE(tick.Write("t"));
  ASSERT_TRUE(testing::PumpUntil([&] { return got.size() == 11; }));
  EXPECT_EQ(handler_.Count(SocketEvent::Close, first), 1u);
  EXPECT_EQ(handler_.Count(SocketEvent::Read, first), 3u);  // 4 + 4 + 2 bytes
  ExpectOrderlyEvents();
}

TEST_F(QtSocketsTest, ListenFailures) {
  struct Case {
    const char* address;
    bool samePort;
    ListenResult want;
  } cases[] = {
      {"127.0.0.1", true, ListenResult::AddressInUse},
      {"0.0.0.0", true, ListenResult::AddressInUse},
      {"localhost", false, ListenResult::BadAddress},
      {"127.0.0", false, ListenResult::BadAddress},
      {"127.000.0.1", false, ListenResult::BadAddress},  // leading zeros: octal to some readers
      {"", false, ListenResult::BadAddress},
      {"192.0.2.1", false, ListenResult::BadAddress},  // not an address of this machine
  };
  Recorder h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    SocketId s = 99;
    EXPECT_EQ(net_.Listen(c.address, c.samePort ? port_ : 0, 5, &h, &s), c.want);
    EXPECT_EQ(s, kNoSocket);
  }
  EXPECT_EQ(net_.OpenSockets(), 1u);
  EXPECT_STREQ(ListenResultText(ListenResult::AddressInUse), "address in use");
}

TEST_F(QtSocketsTest, TheSamePortListensAgainDespiteTimeWait) {
  // The server closes first, which leaves its side in TIME_WAIT: without SO_REUSEADDR the port
  // could not be listened on again for a minute.
  Client c(port_);
  ASSERT_TRUE(AcceptedCount(1));
  net_.Close(accepted_[0]);
  ASSERT_TRUE(testing::PumpUntil([&] { return c.Drain(); }));
  c.CloseNow();
  net_.Close(listener_);
  SocketId again = kNoSocket;
  EXPECT_EQ(net_.Listen("127.0.0.1", port_, 5, &listenerHandler_, &again), ListenResult::Ok);
  EXPECT_NE(again, listener_);
}

TEST_F(QtSocketsTest, CloseInsideAnEventStopsEverythingForThatSocket) {
  // Read and Close are both due; the handler closes on the first event.
  handler_.onEvent = [&](SocketId s, SocketEvent) { net_.Close(s); };
  Client c(port_);
  ASSERT_TRUE(c.Write("x"));
  c.EndSending();
  ASSERT_TRUE(AcceptedCount(1));
  ASSERT_TRUE(testing::PumpUntil([&] { return !handler_.events.empty(); }));
  const SocketId first = accepted_[0];

  // Whatever was due for it never comes: wait for another connection's event.
  handler_.onEvent = nullptr;
  Client tick(port_);
  ASSERT_TRUE(tick.Write("t"));
  ASSERT_TRUE(testing::PumpUntil([&] { return handler_.events.size() >= 2; }));
  EXPECT_EQ(handler_.Of(first), (std::vector<Event>{{first, SocketEvent::Read}}));
  EXPECT_EQ(net_.OpenSockets(), 2u);
  uint8_t buf[8];
  EXPECT_EQ(net_.Receive(first, buf).status, IoStatus::Error);
  EXPECT_EQ(net_.Send(first, Bytes("x")).status, IoStatus::Error);
  ExpectOrderlyEvents();
}

TEST_F(QtSocketsTest, CloseDropsAQueuedEvent) {
  select_ = 0;
  Client a(port_), b(port_);
  ASSERT_TRUE(AcceptedCount(2));
  a.CloseNow();
  b.CloseNow();
  // Both ends seen by Receive; selecting Close then queues a Close for the loop.
  uint8_t buf[8];
  ASSERT_TRUE(testing::PumpUntil([&] {
    return net_.Receive(accepted_[0], buf).status == IoStatus::Closed &&
           net_.Receive(accepted_[1], buf).status == IoStatus::Closed;
  }));
  net_.Select(accepted_[0], kSocketClose);
  net_.Select(accepted_[1], kSocketClose);
  EXPECT_TRUE(handler_.events.empty());  // not inside Select
  net_.Close(accepted_[0]);
  ASSERT_TRUE(testing::PumpUntil([&] { return handler_.Count(SocketEvent::Close) > 0; }));
  EXPECT_EQ(handler_.events, (std::vector<Event>{{accepted_[1], SocketEvent::Close}}));
}

TEST_F(QtSocketsTest, ASendToAResetPeerFailsWithoutSigpipe) {
  struct sigaction dfl {
  }, old{};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &dfl, &old);  // a SIGPIPE would end this test binary
  select_ = kSocketClose;
  Client c(port_);
  ASSERT_TRUE(AcceptedCount(1));
  c.Reset();
  ASSERT_TRUE(testing::PumpUntil([&] { return handler_.Count(SocketEvent::Close) > 0; }));
  const std::string chunk(4096, 'z');
  IoStatus last = IoStatus::Ok;
  for (int i = 0; i < 4 && last == IoStatus::Ok; ++i) {
    last = net_.Send(accepted_[0], Bytes(chunk)).status;
  }
  EXPECT_EQ(last, IoStatus::Error);
  uint8_t buf[8];
  const IoStatus r = net_.Receive(accepted_[0], buf).status;
  EXPECT_TRUE(r == IoStatus::Error || r == IoStatus::Closed) << IoStatusText(r);
  EXPECT_EQ(handler_.Count(SocketEvent::Close), 1u);
  ::sigaction(SIGPIPE, &old, nullptr);
}

TEST_F(QtSocketsTest, ManyClientsAreAcceptedInOneEvent) {
  constexpr size_t kClients = 20;
  std::vector<std::unique_ptr<Client>> clients;
  for (size_t i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<Client>(port_));
    ASSERT_TRUE(clients.back()->Connected());
  }
  ASSERT_TRUE(AcceptedCount(kClients));
  // All were queued before the loop ran: one event, accepted until WouldBlock.
  EXPECT_EQ(listenerHandler_.Count(SocketEvent::Accept), 1u);
  EXPECT_EQ(peers_, std::vector<std::string>(kClients, "127.0.0.1"));
  EXPECT_EQ(net_.OpenSockets(), kClients + 1);
  for (SocketId id : accepted_) net_.Close(id);
  EXPECT_EQ(net_.OpenSockets(), 1u);
  for (auto& c : clients) EXPECT_TRUE(testing::PumpUntil([&] { return c->Drain(); }));
}

TEST_F(QtSocketsTest, NoDescriptorForAcceptRestsTheListener) {
  // The first Accept event finds every descriptor taken (a lowered limit); the client stays in
  // the backlog, and the listener must not be reported again at once.
  std::vector<IoStatus> answers;
  QElapsedTimer clock;
  std::vector<qint64> at;
  listenerHandler_.onEvent = [&](SocketId l, SocketEvent) {
    at.push_back(clock.elapsed());
    SocketId id = kNoSocket;
    if (answers.empty()) {
      const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // the lowest free number
      ::close(lowest);
      rlimit old{}, low{};
      ::getrlimit(RLIMIT_NOFILE, &old);
      low = old;
      low.rlim_cur = static_cast<rlim_t>(lowest);
      ::setrlimit(RLIMIT_NOFILE, &low);
      answers.push_back(net_.Accept(l, &handler_, &id, nullptr));
      ::setrlimit(RLIMIT_NOFILE, &old);
      return;
    }
    answers.push_back(net_.Accept(l, &handler_, &id, nullptr));
    if (id != kNoSocket) accepted_.push_back(id);
  };
  clock.start();
  Client c(port_);
  ASSERT_TRUE(AcceptedCount(1));
  ASSERT_GE(answers.size(), 2u);
  EXPECT_EQ(answers[0], IoStatus::Error);
  EXPECT_EQ(answers[1], IoStatus::Ok);
  EXPECT_EQ(answers.size(), 2u);
  EXPECT_GE(at[1] - at[0], 80);
}

TEST_F(QtSocketsTest, StaleIdsAnswerErrorAndIdsAreNotReused) {
  uint8_t buf[8];
  EXPECT_EQ(net_.Receive(12345, buf).status, IoStatus::Error);
  EXPECT_EQ(net_.Send(12345, Bytes("x")).status, IoStatus::Error);
  EXPECT_EQ(net_.Receive(listener_, buf).status, IoStatus::Error);
  EXPECT_EQ(net_.LocalPort(12345), 0);
  SocketId id = kNoSocket;
  EXPECT_EQ(net_.Accept(12345, &handler_, &id, nullptr), IoStatus::Error);
  Client a(port_);
  ASSERT_TRUE(AcceptedCount(1));
  EXPECT_EQ(net_.Receive(accepted_[0], {}).status, IoStatus::Error);  // an empty buffer
  EXPECT_EQ(net_.Send(accepted_[0], {}).status, IoStatus::Ok);
  net_.Close(accepted_[0]);
  Client b(port_);
  ASSERT_TRUE(AcceptedCount(2));
  EXPECT_NE(accepted_[1], accepted_[0]);
  EXPECT_EQ(net_.Receive(accepted_[0], buf).status, IoStatus::Error);
  EXPECT_EQ(net_.Accept(listener_, &handler_, &id, nullptr), IoStatus::WouldBlock);
}

TEST(QtSocketsLifetimeTest, DestroyingTheSystemClosesItsSockets) {
  testing::EnsureOffscreenApplication();
  Recorder h;
  auto net = std::make_unique<QtSocketSystem>();
  SocketId l = kNoSocket, id = kNoSocket;
  ASSERT_EQ(net->Listen("127.0.0.1", 0, 5, &h, &l), ListenResult::Ok);
  Client c(net->LocalPort(l));
  ASSERT_TRUE(testing::PumpUntil([&] { return net->Accept(l, &h, &id, nullptr) == IoStatus::Ok; }));
  ASSERT_TRUE(c.Write("pending"));
  c.EndSending();
  net->Select(id, kSocketRead | kSocketClose);  // Read and Close are due
  const size_t before = h.events.size();
  net.reset();
  EXPECT_TRUE(testing::PumpUntil([&] { return c.Drain(); }));  // the connection is gone
  EXPECT_EQ(h.events.size(), before);                          // and nothing was reported after
}

}  // namespace
}  // namespace platform::qt
