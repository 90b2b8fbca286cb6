/*
 * Exercises WindowChannel, FindWindow and PostCommand against a temporary machine root made afresh
 * for each test by the fixture. Each test registers a title, then posts from this process, from
 * forked children (Child) or from a raw datagram socket, and reads back through ReceiveAtLeast,
 * which polls the channel's descriptor as a UI loop would. The cases cover lookup, order across
 * processes, a poster blocking on a full kernel queue, refusal of a live title, the stale socket
 * of a killed window, close and move, dropping of wrongly sized datagrams, and socket paths longer
 * than sun_path.
 */
#include "platform/window_channel.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/process_test_child.h"
#include "platform/testing/temp_machine.h"

namespace platform {
namespace {

using testing::Child;
using testing::Signal;

// The title has spaces, so its socket file name is escaped; SocketFile spells that name out.
constexpr const char* kTitle = "Wireless LAN Monitor Utility";

// Receives until `count` commands arrived or 5 s passed, waiting on the descriptor as a UI loop
// would.
std::vector<WindowCommand> ReceiveAtLeast(WindowChannel& w, size_t count) {
  std::vector<WindowCommand> got;
  // The deadline keeps a lost command from hanging the test; it is checked at least every 100 ms
  // because poll times out at 100.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (got.size() < count && std::chrono::steady_clock::now() < until) {
    pollfd p{w.Fd(), POLLIN, 0};
    // A timeout or an interrupted poll just loops back to the deadline check.
    if (::poll(&p, 1, 100) != 1) continue;
    // Receive drains everything queued, so the result can hold more than `count` commands.
    for (const auto& c : w.Receive()) got.push_back(c);
  }
  return got;
}

// Builds the expected file name apart from the channel code, so tests can check the file itself.
// Only kTitle gets the escaped spelling; any other title used here is taken as it stands.
std::filesystem::path SocketFile(std::string_view title) {
  return RunDirectory() / "windows" /
         (std::string(title) == kTitle ? "Wireless%20LAN%20Monitor%20Utility.sock"
                                       : std::string(title) + ".sock");
}

class WindowChannelTest : public ::testing::Test {
 protected:
  // A root per test keeps titles registered by one test from being found by another.
  testing::TempMachine machine_;
};

TEST_F(WindowChannelTest, ARegisteredTitleIsFoundAndOthersAreNot) {
  WindowChannel w;
  ASSERT_EQ(WindowChannel::Register(kTitle, &w), WindowResult::Ok);
  EXPECT_TRUE(w.IsOpen());
  EXPECT_EQ(w.Title(), kTitle);
  EXPECT_GE(w.Fd(), 0);
  EXPECT_TRUE(std::filesystem::exists(SocketFile(kTitle)));
  EXPECT_TRUE(FindWindow(kTitle));
  // Lookup is by the whole title, so a prefix of a live title is not found.
  EXPECT_FALSE(FindWindow("Wireless LAN Monitor"));
  EXPECT_FALSE(FindWindow(""));
  // Posting to a title nobody registered fails at once instead of waiting.
  EXPECT_FALSE(PostCommand("Other", 2003));
  EXPECT_TRUE(w.Receive().empty());
  WindowChannel empty;
  EXPECT_EQ(WindowChannel::Register("", &empty), WindowResult::InvalidArgument);
  // Receive on a channel that never opened gives an empty list rather than failing.
  EXPECT_TRUE(empty.Receive().empty());
}

TEST_F(WindowChannelTest, CommandsFromAnotherProcessArriveInOrder) {
  WindowChannel w;
  ASSERT_EQ(WindowChannel::Register(kTitle, &w), WindowResult::Ok);
  // Id 0 and a parameter of 0xFFFFFFFF check both ends of each 32-bit field.
  const std::vector<WindowCommand> sent = {{3010, 0}, {3011, 0},           {3021, 0}, {3020, 0},
                                           {2003, 0}, {3100, 0xFFFFFFFFu}, {0, 7}};
  Child poster([&] {
    for (const auto& c : sent) {
      // Commands with parameter 0 go through the default argument, so both call forms are covered.
      bool ok = c.param == 0 ? PostCommand(kTitle, c.id) : PostCommand(kTitle, c.id, c.param);
      if (!ok) return 1;
    }
    return 0;
  });
  // Comparing the whole vector proves order is kept and nothing is duplicated; the later empty
  // Receive proves nothing extra arrived.
  EXPECT_EQ(ReceiveAtLeast(w, sent.size()), sent);
  EXPECT_EQ(poster.Wait(), 0);
  EXPECT_TRUE(w.Receive().empty());
}

// The kernel's limit of unread datagrams per socket (net.unix.max_dgram_qlen).
size_t DatagramQueueLimit() {
  std::ifstream limit("/proc/sys/net/unix/max_dgram_qlen");
  // 10 is the kernel's default, kept when the file cannot be opened.
  size_t n = 10;
  limit >> n;
  return n;
}

TEST_F(WindowChannelTest, APosterWaitsForRoomWhenTheQueueIsFull) {
  WindowChannel w;
  ASSERT_EQ(WindowChannel::Register(kTitle, &w), WindowResult::Ok);
  const size_t limit = DatagramQueueLimit();
  // Four times the queue limit guarantees the poster fills the queue and must block before it is
  // done.
  const auto kCount = static_cast<uint32_t>(limit * 4);
  // The parent counts these to learn how many posts got through before the poster blocked.
  Signal posted;  // one byte per command posted
  Child poster([&] {
    for (uint32_t i = 1; i <= kCount; ++i) {
      if (!PostCommand(kTitle, 3000 + i, i)) return 1;
      posted.Notify();
    }
    return 0;
  });
  // Nothing is read until the poster is blocked on a full queue.
  size_t done = 0;
  ASSERT_TRUE(testing::Eventually([&] {
    while (posted.Wait(0)) ++done;
    // Done once at least a full queue's worth is posted and the child is asleep, that is, waiting
    // for room.
    return done >= limit && poster.Sleeping();
  }));
  // Fewer than kCount posted proves the poster really blocked instead of finishing.
  EXPECT_LT(done, kCount);
  std::vector<WindowCommand> got = ReceiveAtLeast(w, kCount);
  ASSERT_EQ(got.size(), kCount);
  // Zero-based i here against the one-based loop in the child: got[0] must be {3001, 1}.
  for (uint32_t i = 0; i < kCount; ++i) EXPECT_EQ(got[i], (WindowCommand{3001 + i, i + 1}));
  EXPECT_EQ(poster.Wait(), 0);
}

TEST_F(WindowChannelTest, ATitleIsRefusedWhileItsWindowLives) {
  WindowChannel w;
  ASSERT_EQ(WindowChannel::Register(kTitle, &w), WindowResult::Ok);
  WindowChannel second;
  // A second registration, even from the same process, is refused and leaves `second` closed.
  EXPECT_EQ(WindowChannel::Register(kTitle, &second), WindowResult::Exists);
  EXPECT_FALSE(second.IsOpen());
  // Acts as a second start: on Exists it posts 2003 and exits 0; 1 means it wrongly got the title,
  // 3 any other result.
  Child other([] {
    WindowChannel c;
    switch (WindowChannel::Register(kTitle, &c)) {
      case WindowResult::Exists:
        return PostCommand(kTitle, 2003) ? 0 : 2;  // what a second start does
      case WindowResult::Ok:
        return 1;
      case WindowResult::InvalidArgument:
      case WindowResult::SystemError:
        break;
    }
    return 3;
  });
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_EQ(ReceiveAtLeast(w, 1), (std::vector<WindowCommand>{{2003, 0}}));
  // The refused attempts left the live window alone.
  EXPECT_TRUE(FindWindow(kTitle));
}

TEST_F(WindowChannelTest, TheSocketOfAKilledWindowDoesNotCount) {
  Signal registered;
  Child window([&] {
    WindowChannel c;
    if (WindowChannel::Register(kTitle, &c) != WindowResult::Ok) return 1;
    // The child stays registered, blocked in pause, until the parent kills it.
    registered.Notify();
    ::pause();
    return 0;
  });
  ASSERT_TRUE(registered.Wait(5000));
  EXPECT_TRUE(FindWindow(kTitle));
  window.Kill();
  // The killed child never ran Close, so its socket file remains but nothing is bound to it.
  EXPECT_TRUE(std::filesystem::exists(SocketFile(kTitle)));  // left behind
  EXPECT_FALSE(FindWindow(kTitle));
  EXPECT_FALSE(PostCommand(kTitle, 3010));
  WindowChannel w;
  // Registration succeeds over the stale file.
  ASSERT_EQ(WindowChannel::Register(kTitle, &w), WindowResult::Ok);
  EXPECT_TRUE(PostCommand(kTitle, 3010));
  EXPECT_EQ(ReceiveAtLeast(w, 1), (std::vector<WindowCommand>{{3010, 0}}));
}

TEST_F(WindowChannelTest, ClosingRemovesTheTitleAndMovingKeepsIt) {
  WindowChannel w;
  ASSERT_EQ(WindowChannel::Register(kTitle, &w), WindowResult::Ok);
  WindowChannel moved = std::move(w);
  // The moved-from channel reports closed, so its destructor does not remove the title the new
  // owner still holds.
  EXPECT_FALSE(w.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_TRUE(FindWindow(kTitle));
  moved.Close();
  EXPECT_FALSE(FindWindow(kTitle));
  EXPECT_FALSE(std::filesystem::exists(SocketFile(kTitle)));
  // The moved-from object can register again once the title is free.
  EXPECT_EQ(WindowChannel::Register(kTitle, &w), WindowResult::Ok);
}

TEST_F(WindowChannelTest, DatagramsOfAnotherSizeAreDropped) {
  WindowChannel w;
  ASSERT_EQ(WindowChannel::Register("Plain", &w), WindowResult::Ok);
  int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = SocketFile("Plain").string();
  // The path plus its terminating NUL must fit in sun_path.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // 3, 12 and 0 bytes are all wrong sizes; Receive must drop every one of them.
  for (size_t size : {3u, 12u, 0u}) {
    const uint8_t junk[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(::sendto(fd, junk, size, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr),
              static_cast<ssize_t>(size));
  }
  // A command on the wire: id, then parameter, each u32 little-endian.
  const uint8_t command[kWindowCommandSize] = {0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A};
  EXPECT_EQ(
      ::sendto(fd, command, sizeof command, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr),
      static_cast<ssize_t>(sizeof command));
  ::close(fd);
  ASSERT_TRUE(PostCommand("Plain", 0x11121314, 0x1A1B1C1D));
  // Only the two 8-byte datagrams come back, in the order sent.
  EXPECT_EQ(ReceiveAtLeast(w, 2),
            (std::vector<WindowCommand>{{0x01020304, 0x0A0B0C0D}, {0x11121314, 0x1A1B1C1D}}));
}

TEST_F(WindowChannelTest, WorksUnderAMachineRootTooDeepForASocketPath) {
  // Two 60-character folders push the windows folder past sun_path's length, so the channel must
  // reach its socket without a plain path.
  const auto deep = machine_.Root() / std::string(60, 'a') / std::string(60, 'b');
  SetMachineRoot(deep);
  ASSERT_GT((RunDirectory() / "windows" / "x.sock").string().size(), sizeof(sockaddr_un::sun_path));
  WindowChannel w;
  ASSERT_EQ(WindowChannel::Register(kTitle, &w), WindowResult::Ok);
  EXPECT_TRUE(std::filesystem::exists(SocketFile(kTitle)));
  Child poster([] { return PostCommand(kTitle, 3020) && FindWindow(kTitle) ? 0 : 1; });
  EXPECT_EQ(poster.Wait(), 0);
  EXPECT_EQ(ReceiveAtLeast(w, 1), (std::vector<WindowCommand>{{3020, 0}}));
  WindowChannel second;
  EXPECT_EQ(WindowChannel::Register(kTitle, &second), WindowResult::Exists);
  w.Close();
  EXPECT_FALSE(std::filesystem::exists(SocketFile(kTitle)));
  // Restores the fixture's root so later tests in this process do not use the deep one.
  SetMachineRoot(machine_.Root());
}

}  // namespace
}  // namespace platform
