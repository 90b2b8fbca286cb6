#include "sim/protocol.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim::wire {
namespace {

std::string Frame(const std::string& payload) {
  std::string f;
  auto n = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>(n >> (8 * i)));
  return f + payload;
}

TEST(Protocol, FrameReaderHandsOutWholeFramesFromPieces) {
  std::string stream = Frame("{\"op\":\"ping\"}") + Frame("") + Frame("abc");
  FrameReader reader;
  std::vector<std::string> got;
  bool bad = false;
  for (char c : stream) {  // one byte at a time: every split point
    reader.Feed(&c, 1);
    while (auto f = reader.Next(&bad)) got.push_back(*f);
    ASSERT_FALSE(bad);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"{\"op\":\"ping\"}", "", "abc"}));
}

TEST(Protocol, OversizedFramesAreRefused) {
  FrameReader reader;
  const char head[4] = {0x01, 0x00, 0x40, 0x00};  // 4 MiB + 1
  reader.Feed(head, 4);
  bool bad = false;
  EXPECT_FALSE(reader.Next(&bad));
  EXPECT_TRUE(bad);

  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ASSERT_EQ(write(fds[0], head, 4), 4);
  std::string payload;
  EXPECT_FALSE(ReadFrame(fds[1], &payload));
  close(fds[0]);
  close(fds[1]);
}

TEST(Protocol, BlockingFramesCrossASocketAndEndOfStreamFails) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ASSERT_TRUE(WriteFrame(fds[0], "hello"));
  std::string payload;
  ASSERT_TRUE(ReadFrame(fds[1], &payload));
  EXPECT_EQ(payload, "hello");
  close(fds[0]);
  EXPECT_FALSE(ReadFrame(fds[1], &payload));
  close(fds[1]);
}

TEST(Protocol, HexBothWaysAndMalformedHex) {
  const std::vector<uint8_t> bytes = {0x00, 0x7f, 0x80, 0xff};
  EXPECT_EQ(Hex(bytes), "007f80ff");
  std::vector<uint8_t> back;
  ASSERT_TRUE(Unhex("007F80ff", &back));
  EXPECT_EQ(back, bytes);
  for (const char* bad : {"0", "0g", "zz", "00 "}) EXPECT_FALSE(Unhex(bad, &back)) << bad;
}

}  // namespace
}  // namespace sim::wire
