// The associated-station list: one text per station, the driver's count bounded.
#include "ap/config/station_list.h"

#include <gtest/gtest.h>

#include "ap/config/testing/ap_fixture.h"
#include "ap/config/testing/fake_ap_device.h"

namespace ap {
namespace {

class StationListTest : public testing::ApFixture {
 protected:
  StationListTest() : card_(AddBoard(5)), channel_(fake_.DevicePath(card_)) {
    // Board 5 takes the access-point role by OID.
    EXPECT_TRUE(channel_.SetU32(adapter::QV_OID_802_11_SET_AP_MODE, 1));
  }
  // A block with `count` in Num and `present` entries 00:0E:2E:00:00:NN.
  void Answer(uint32_t count, size_t present, size_t size = adapter::StationListBlock::kSize) {
    std::vector<uint8_t> b(size, 0);
    common::StoreU32(b.data(), count);
    for (size_t i = 0; i < present && 4 + i * 8 + 6 <= size; ++i) {
      const uint8_t mac[6] = {0x00, 0x0E, 0x2E, 0x00, 0x00, static_cast<uint8_t>(i)};
      std::copy(mac, mac + 6, b.begin() + 4 + static_cast<long>(i) * 8);
    }
    fake_.SetValue(card_, adapter::QV_OID_802_11_QUERY_STA_LIST, b);
  }

  int card_;
  DeviceChannel channel_;
};

TEST_F(StationListTest, OneRecordPerStation) {
  Answer(2, 2);
  std::vector<std::string> stations;
  ASSERT_TRUE(GetAssociatedStations(channel_, &stations));
  EXPECT_EQ(stations, (std::vector<std::string>{"00:0E:2E:00:00:00", "00:0E:2E:00:00:01"}));
}

TEST_F(StationListTest, TheDriversCountIsBounded) {
  struct Case {
    uint32_t count;
    size_t present;
    size_t size;
    size_t expected;
  };
  const Case cases[] = {
      {40, 32, 260, 32},          // more than the block holds
      {0xFFFFFFFF, 32, 260, 32},  // absurd
      {5, 2, 4 + 2 * 8, 2},       // a short answer holds two
      {0, 3, 260, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Answer(c.count, c.present, c.size);
    std::vector<std::string> stations{"left over"};
    ASSERT_TRUE(GetAssociatedStations(channel_, &stations));
    EXPECT_EQ(stations.size(), c.expected);
  }
}

TEST_F(StationListTest, TheStationDriverDoesNotAnswer) {
  ASSERT_TRUE(channel_.SetU32(adapter::QV_OID_802_11_SET_AP_MODE, 0));
  std::vector<std::string> stations;
  EXPECT_FALSE(GetAssociatedStations(channel_, &stations));
}

}  // namespace
}  // namespace ap
