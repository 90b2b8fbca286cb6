// The per-request device channel: the IOCTL's exact input and output, a fresh open per request,
// and the retry rule of sets on the virtual clock.
#include "ap/config/device_channel.h"

#include <gtest/gtest.h>

#include "ap/config/testing/ap_fixture.h"

namespace ap {
namespace {

using testing::U32Hex;

// A device that records each call as it reaches the backend.
class RecordingBackend : public platform::DeviceBackend {
 public:
  // Input and output are hex-encoded on arrival, so out shows the caller's data before any answer
  // is copied over it.
  struct Call {
    uint32_t code;
    std::string in;
    std::string out;
  };
  std::vector<platform::DeviceRecord> ListDevices() override { return {}; }
  // Every open attempt is counted. Only a present device at the exact board path opens.
  bool OpenDevicePath(const std::string& path) override {
    ++opens;
    return present && path == "\\\\.\\{BOARD}";
  }
  platform::DeviceChangeResult ChangeState(const std::string&,
                                           platform::DeviceStateChange) override {
    return platform::DeviceChangeResult::NoSuchDevice;
  }
  bool DeviceIoControl(const std::string&, uint32_t code, std::span<const uint8_t> in,
                       std::span<uint8_t> out, uint32_t* returned) override {
    calls.push_back({code, common::HexEncode(in), common::HexEncode(out)});
    *returned = 0;
    // Refusals count down. A refused call is still recorded and reports 0 bytes.
    if (refusals > 0) {
      --refusals;
      return false;
    }
    // The answer is copied only when the caller's buffer can hold it; otherwise the call succeeds
    // with 0 bytes returned.
    if (!answer.empty() && out.size() >= answer.size()) {
      std::copy(answer.begin(), answer.end(), out.begin());
      *returned = static_cast<uint32_t>(answer.size());
    }
    return true;
  }

  bool present = true;
  int refusals = 0;
  int opens = 0;
  std::vector<uint8_t> answer;
  std::vector<Call> calls;
};

class DeviceChannelTest : public ::testing::Test {
 protected:
  // The recording backend is installed for each test and removed again in the destructor.
  DeviceChannelTest() { platform::SetDeviceBackend(&backend_); }
  ~DeviceChannelTest() override { platform::SetDeviceBackend(nullptr); }

  // The virtual clock adds up sleeps without waiting, so the retry timing can be checked exactly.
  platform::ScopedVirtualClock clock_;
  RecordingBackend backend_;
  DeviceChannel channel_{"\\\\.\\{BOARD}"};
};

TEST_F(DeviceChannelTest, QuerySendsTheOidAndReadsIntoTheCallersBuffer) {
  // Little-endian bytes 2B 09 00 00 are 0x092B, which is 2347.
  backend_.answer = {0x2B, 0x09, 0x00, 0x00};
  uint32_t value = 0;
  ASSERT_TRUE(channel_.QueryU32(adapter::OID_802_11_RTS_THRESHOLD, &value));
  EXPECT_EQ(value, 2347u);
  ASSERT_EQ(backend_.calls.size(), 1u);
  // A query and a set use the same IOCTL code.
  EXPECT_EQ(backend_.calls[0].code, 0x00170002u);
  EXPECT_EQ(backend_.calls[0].in, U32Hex(adapter::OID_802_11_RTS_THRESHOLD));
}

TEST_F(DeviceChannelTest, SetCarriesBit23AndItsDataInTheOutputBuffer) {
  ASSERT_TRUE(channel_.SetU32(adapter::OID_802_11_RTS_THRESHOLD, 2000));
  ASSERT_EQ(backend_.calls.size(), 1u);
  EXPECT_EQ(backend_.calls[0].code, 0x00170002u);
  EXPECT_EQ(backend_.calls[0].in, "0a02810d");  // 0x0D01020A | 0x00800000
  // The set's data travels in the output buffer as a little-endian 32-bit value.
  EXPECT_EQ(backend_.calls[0].out, U32Hex(2000));
}

TEST_F(DeviceChannelTest, SetRetriesEvery500MsUpToFiveAttempts) {
  struct Case {
    int refusals;
    bool result;
    size_t attempts;
    uint64_t sleptMs;
  };
  // Each refusal before success adds one attempt and 500 ms. With 5 or more refusals all five
  // attempts fail, and the sleep after the last one makes 2500 ms.
  const Case cases[] = {
      {0, true, 1, 0},    {1, true, 2, 500},   {3, true, 4, 1500},
      {4, true, 5, 2000}, {5, false, 5, 2500}, {9, false, 5, 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusals);
    backend_.calls.clear();
    backend_.opens = 0;
    backend_.refusals = c.refusals;
    const uint64_t before = clock_->TotalSleptMs();
    EXPECT_EQ(channel_.SetU32(adapter::OID_802_11_SSID, 1), c.result);
    EXPECT_EQ(backend_.calls.size(), c.attempts);
    EXPECT_EQ(clock_->TotalSleptMs() - before, c.sleptMs);
    // Each attempt opens the device anew.
    EXPECT_EQ(backend_.opens, static_cast<int>(c.attempts));
  }
}

// With no open, no IOCTL is issued and no time is spent sleeping, for a set or a query.
TEST_F(DeviceChannelTest, ADeviceThatDoesNotOpenFailsAtOnce) {
  backend_.present = false;
  EXPECT_FALSE(channel_.SetU32(adapter::OID_802_11_SSID, 1));
  uint32_t value = 0;
  EXPECT_FALSE(channel_.QueryU32(adapter::OID_802_11_SSID, &value));
  EXPECT_TRUE(backend_.calls.empty());
  EXPECT_EQ(clock_->TotalSleptMs(), 0u);
}

// A single refusal fails the query after exactly one call and no sleep.
TEST_F(DeviceChannelTest, AQueryIsNotRetried) {
  backend_.refusals = 1;
  std::array<uint8_t, 4> out{};
  EXPECT_FALSE(channel_.Query(adapter::OID_802_11_SSID, out));
  EXPECT_EQ(backend_.calls.size(), 1u);
  EXPECT_EQ(clock_->TotalSleptMs(), 0u);
}

// Two returned bytes are fewer than four, so the query fails and value keeps its 7.
TEST_F(DeviceChannelTest, QueryU32NeedsFourBytes) {
  backend_.answer = {0x01, 0x02};
  uint32_t value = 7;
  EXPECT_FALSE(channel_.QueryU32(adapter::OID_802_11_RTS_THRESHOLD, &value));
  EXPECT_EQ(value, 7u);
}

// A default-constructed channel's path is not the backend's board path, so the open fails and no
// IOCTL is recorded.
TEST_F(DeviceChannelTest, AChannelWithoutAPathSendsNothing) {
  DeviceChannel none;
  EXPECT_FALSE(none.SetU32(adapter::OID_802_11_SSID, 1));
  EXPECT_TRUE(backend_.calls.empty());
}

}  // namespace
}  // namespace ap
