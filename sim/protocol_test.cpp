#include "sim/protocol.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "common/bytes.h"

#include "platform/machine.h"
#include "platform/testing/temp_machine.h"

namespace sim::wire {
namespace {

std::string Frame(const std::string& payload) {
  const std::vector<uint8_t> f = EncodeFrame(payload);
  return std::string(f.begin(), f.end());
}

TEST(Protocol, FramesCarryALittleEndianLength) {
  EXPECT_EQ(Frame("abc"), std::string("\x03\0\0\0abc", 7));
  EXPECT_EQ(Frame(std::string(0x0201, 'x')).substr(0, 4), std::string("\x01\x02\0\0", 4));
  EXPECT_EQ(Frame(""), std::string(4, '\0'));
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
  struct Case {
    uint32_t length;
    bool bad;
  };
  for (const Case c : {Case{kMaxFrame, false}, Case{kMaxFrame + 1, true}, Case{~0u, true}}) {
    FrameReader reader;
    std::vector<uint8_t> head(4);
    common::StoreU32(head.data(), c.length);
    reader.Feed(reinterpret_cast<const char*>(head.data()), head.size());
    bool bad = !c.bad;
    EXPECT_FALSE(reader.Next(&bad));  // the largest frame allowed is still incomplete
    EXPECT_EQ(bad, c.bad) << c.length;
  }

  const char head[4] = {0x01, 0x00, 0x40, 0x00};  // 4 MiB + 1
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ASSERT_EQ(write(fds[0], head, 4), 4);
  std::string payload;
  EXPECT_FALSE(ReadFrame(fds[1], &payload));
  close(fds[0]);
  close(fds[1]);
}

// A daemon that went away is a failed write, never SIGPIPE: the programs would die of it.
TEST(Protocol, WritingToAPeerThatWentAwayFailsWithoutASignal) {
  struct sigaction none {
  }, old{};
  none.sa_handler = SIG_DFL;
  ASSERT_EQ(sigaction(SIGPIPE, &none, &old), 0);  // the default action ends the process
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  close(fds[1]);
  EXPECT_FALSE(WriteFrame(fds[0], "{\"op\":\"boards\"}"));
  close(fds[0]);
  sigaction(SIGPIPE, &old, nullptr);
}

// A frame that arrives in pieces (every byte its own write) reads whole, and so does one larger
// than the socket buffer; a frame cut short by the end of the stream fails.
TEST(Protocol, BlockingReadsCollectShortReads) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const std::string payload = "{\"op\":\"boards\",\"pad\":\"" + std::string(300, 'p') + "\"}";
  std::string big(300000, 'b');
  for (size_t i = 0; i < big.size(); i += 4099) big[i] = static_cast<char>('c' + i % 20);
  std::thread writer([&] {
    // EXPECT, not ASSERT: the writer always closes, so the reader never waits for ever.
    for (char c : Frame(payload)) EXPECT_EQ(write(fds[0], &c, 1), 1);
    EXPECT_TRUE(WriteFrame(fds[0], big));  // larger than the socket buffer and a read step
    const std::string cut = Frame("0123456789").substr(0, 9);
    EXPECT_EQ(write(fds[0], cut.data(), cut.size()), static_cast<ssize_t>(cut.size()));
    close(fds[0]);
  });
  std::string got;
  EXPECT_TRUE(ReadFrame(fds[1], &got));
  EXPECT_EQ(got, payload);
  EXPECT_TRUE(ReadFrame(fds[1], &got));
  EXPECT_EQ(got, big);
  EXPECT_FALSE(ReadFrame(fds[1], &got));
  writer.join();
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

// Byte strings in messages are lowercase hex; either case is read back.
TEST(Protocol, HexBothWaysAndMalformedHex) {
  const std::vector<uint8_t> bytes = {0x00, 0x7f, 0x80, 0xff};
  EXPECT_EQ(common::HexEncode(bytes), "007f80ff");
  EXPECT_EQ(common::HexDecode("007F80ff"), bytes);
  for (const char* bad : {"0", "0g", "zz", "00 "}) EXPECT_FALSE(common::HexDecode(bad)) << bad;
}

TEST(Protocol, Utf8IsWhatJsonAcceptsWhenItDumps) {
  struct Case {
    std::string text;
    bool utf8;
  };
  const Case cases[] = {
      {"", true},
      {"plain ASCII \x01\x7f", true},
      {"caf\xC3\xA9", true},       // U+00E9
      {"\xE2\x82\xAC", true},      // U+20AC
      {"\xF0\x9F\x93\xB6", true},  // U+1F4F6
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF, the last code point
      {"\xEF\xBF\xBD", true},      // U+FFFD itself
      {"\xFF", false},             // never a lead byte
      {"\xFE\xFF", false},
      {"\x80", false},  // continuation without a lead
      {"\xC3", false},  // cut short at the end
      {"\xE2\x82", false},
      {"\xC3(", false},                 // lead followed by no continuation
      {"\xC0\xAF", false},              // overlong '/'
      {"\xE0\x80\xAF", false},          // overlong, three bytes
      {"\xF0\x80\x80\xAF", false},      // overlong, four bytes
      {"\xED\xA0\x80", false},          // UTF-16 surrogate U+D800
      {"\xF4\x90\x80\x80", false},      // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", false},  // five-byte form
      {"ok then \xFF at the end", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(common::HexEncode(common::AsBytes(c.text)));
    EXPECT_EQ(IsUtf8(c.text), c.utf8);
    // nlohmann::json replaces exactly what it would refuse: the two dumps differ then.
    const nlohmann::json j = c.text;
    const bool jsonAccepts = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) ==
                             j.dump(-1, ' ', false, nlohmann::json::error_handler_t::ignore);
    EXPECT_EQ(jsonAccepts, c.utf8);
  }
}

TEST(Protocol, DumpOfAReplyWithRawBytesGivesValidJson) {
  using nlohmann::json;
  json reply = {{"ok", true}, {"nested", {{"k\xC0", {"\xED\xA0\x80", 1, nullptr}}}}};
  reply["lines"] = json::array({json::array({"desired SSID", "Home\xFF\xFENet"})});
  const std::string text = Dump(reply);
  auto back = json::parse(text, nullptr, false);
  ASSERT_FALSE(back.is_discarded()) << text;
  EXPECT_EQ(back["lines"][0][1], "Home\xEF\xBF\xBD\xEF\xBF\xBDNet");
  EXPECT_TRUE(back["ok"].get<bool>());
  EXPECT_TRUE(IsUtf8(text));
}

// The socket's address through every depth of machine root: sun_path holds 108 bytes, so deeper
// roots go through the run folder's descriptor.
TEST(Protocol, ListenAndConnectAtAnyRootDepth) {
  platform::testing::TempMachine machine;
  const size_t lengths[] = {0, 60, 90, 200, 700};
  for (size_t length : lengths) {
    std::filesystem::path root = machine.Root();
    for (size_t part = 0; root.string().size() < machine.Root().string().size() + length; ++part) {
      root /= std::string(std::min<size_t>(200, length), static_cast<char>('a' + part));
    }
    SCOPED_TRACE(root.string().size());
    std::filesystem::create_directories(root);
    platform::SetMachineRoot(root);
    std::string error;
    int listener = ListenSocket(&error);
    ASSERT_GE(listener, 0) << error;
    int client = ConnectSocket();
    ASSERT_GE(client, 0);
    int server = accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);
    EXPECT_TRUE(WriteFrame(client, "ping"));
    std::string payload;
    EXPECT_TRUE(ReadFrame(server, &payload));
    EXPECT_EQ(payload, "ping");
    // A second daemon replaces the stale socket file and clients reach the new one.
    close(server);
    close(client);
    close(listener);
    listener = ListenSocket(&error);
    ASSERT_GE(listener, 0) << error;
    client = ConnectSocket();
    EXPECT_GE(client, 0);
    close(client);
    close(listener);
  }
  platform::SetMachineRoot(machine.Root());
}

TEST(Protocol, ListenFailuresNameThePathAndTheReason) {
  platform::testing::TempMachine machine;
  for (size_t length : {20, 300}) {
    std::filesystem::path root = machine.Root() / std::string(std::min<size_t>(length, 200), 'r');
    if (length > 200) root /= std::string(length - 200, 's');
    std::filesystem::create_directories(root);
    platform::SetMachineRoot(root);
    std::filesystem::remove_all(root / "run");  // nowhere to put the socket
    std::string error;
    EXPECT_EQ(ListenSocket(&error), -1);
    EXPECT_NE(error.find((root / "run").string()), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_EQ(ConnectSocket(), -1);
  }
  platform::SetMachineRoot(machine.Root());
}

}  // namespace
}  // namespace sim::wire
