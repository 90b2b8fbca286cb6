// Country region and channel range: the region sent to the driver, the channel kept inside the
// region's range (in the driver key and in the profile) and the channel list rebuilt.
#include "ap/config/channel_range.h"
#include "ap/config/testing/registry_values.h"

#include <gtest/gtest.h>

#include "ap/config/testing/ap_fixture.h"

namespace ap {
namespace {

using platform::RegRoot;
using testing::U32Hex;

class ChannelRangeTest : public testing::ApFixture {
 protected:
  // Applies the region to one fake card's driver key, sending through a channel on that card's
  // device path, and expects success.
  RegionState Run(int card, int product) {
    RegionState s;
    EXPECT_TRUE(ApplyCountryRegion(fake_.DriverKeyPath(card), product,
                                   DeviceChannel(fake_.DevicePath(card)), &s));
    return s;
  }
  // The "enum" subkey as "name=data" lines in enumeration order.
  std::vector<std::string> ChannelEnum(int card) {
    std::vector<std::string> out;
    // Collects name and data pairs of the enum subkey in the order the registry helper lists them.
    for (const auto& [name, data] :
         testing::ValueTexts(fake_.DriverKeyPath(card) + "\\NDI\\params\\Channel\\enum")) {
      out.push_back(name + "=" + data);
    }
    return out;
  }
};

// Region 3 allows 10..11 with default 10, so channel 6 is out of range. It becomes 10 in the
// driver key, the profile, the Default subkey and the parameter definition's default.
TEST_F(ChannelRangeTest, RegionThreeMovesChannelSixToTen) {
  const int card = AddBoard(1);
  ASSERT_TRUE(PutDriverValue(card, "CountryRegion", "3"));
  ASSERT_TRUE(PutDriverValue(card, "Channel", "6"));
  ASSERT_TRUE(PutProfileValue(card, "Channel", "6"));
  platform::RegPutString(RegRoot::LocalMachine, fake_.DriverKeyPath(card) + "\\Default", "Channel",
                         "6");

  const RegionState s = Run(card, 1);
  EXPECT_EQ(s.region, 3u);
  EXPECT_EQ(s.channel, 10);
  EXPECT_EQ(DriverValue(card, "Channel"), "10");
  EXPECT_EQ(ProfileValue(card, "Channel"), "10");  // or the next activation would bring 6 back
  EXPECT_EQ(platform::RegGetString(RegRoot::LocalMachine, fake_.DriverKeyPath(card) + "\\Default",
                                   "Channel"),
            "10");
  EXPECT_EQ(platform::RegGetString(RegRoot::LocalMachine,
                                   fake_.DriverKeyPath(card) + "\\NDI\\params\\Channel", "default"),
            "10");
  // Only channels 10 and 11 of region 3's range are listed.
  EXPECT_EQ(ChannelEnum(card), (std::vector<std::string>{"10=10", "11=11"}));
  // Exactly one set reaches the driver: the country region with the stored number 3.
  EXPECT_EQ(Sets(), std::vector<std::string>{"S QV_OID_802_11_SET_COUNTRY_REGION " + U32Hex(3)});
}

// Region 2 allows 1..13, so driver channel 13 is kept. Profile channel 12 is also in range and
// left untouched.
TEST_F(ChannelRangeTest, ChannelInsideTheRangeStays) {
  const int card = AddBoard(1);
  ASSERT_TRUE(PutDriverValue(card, "CountryRegion", "2"));
  ASSERT_TRUE(PutDriverValue(card, "Channel", "13"));
  ASSERT_TRUE(PutProfileValue(card, "Channel", "12"));
  const RegionState s = Run(card, 1);
  EXPECT_EQ(s.channel, 13);
  EXPECT_EQ(DriverValue(card, "Channel"), "13");
  EXPECT_EQ(ProfileValue(card, "Channel"), "12");
  const std::vector<std::string> list = ChannelEnum(card);
  ASSERT_EQ(list.size(), 13u);
  // Names are plain decimal while data is zero-padded to two digits, so channel 1 is listed as
  // "1=01".
  EXPECT_EQ(list.front(), "1=01");
  EXPECT_EQ(list.back(), "13=13");
}

// With no CountryRegion the state keeps region 0, whose range 1..11 has default 1. The missing
// Channel takes that default and the list gets 11 entries.
TEST_F(ChannelRangeTest, MissingRegionIsZeroAndWrittenBack) {
  const int card = AddBoard(1);
  const RegionState s = Run(card, 1);
  EXPECT_EQ(s.region, 0u);
  EXPECT_EQ(DriverValue(card, "CountryRegion"), "0");
  EXPECT_EQ(DriverValue(card, "Channel"), "1");  // missing: the region's default
  EXPECT_EQ(ChannelEnum(card).size(), 11u);
}

TEST_F(ChannelRangeTest, RangeOfEveryRegion) {
  struct Case {
    uint32_t region;
    int def, first, last;
  };
  // Regions 8 and 99 are not in the table, so they fall back to ChannelRange's member defaults:
  // channel 1, range 1..11.
  const Case cases[] = {{0, 1, 1, 11},   {1, 1, 1, 11},   {2, 1, 1, 13}, {3, 10, 10, 11},
                        {4, 10, 10, 13}, {5, 14, 14, 14}, {6, 1, 1, 14}, {7, 3, 3, 9},
                        {8, 1, 1, 11},   {99, 1, 1, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.region);
    const ChannelRange r = RangeOfRegion(c.region);
    EXPECT_EQ(r.defaultChannel, c.def);
    EXPECT_EQ(r.first, c.first);
    EXPECT_EQ(r.last, c.last);
  }
}

// Only product 5 is translated through the page codes. Products 1 and 3 pass their number through
// unchanged, as does product 5's unknown number 9.
TEST_F(ChannelRangeTest, BoardFiveNumbersAreTranslatedBeforeTheTable) {
  struct Case {
    int product;
    uint32_t stored;
    uint32_t table;
  };
  const Case cases[] = {
      {5, 0, 0},  // USA
      {5, 1, 2},  // Worldwide
      {5, 2, 3},  // SPAIN
      {5, 3, 4},  // FRANCE
      {5, 4, 5},  // Japan 1
      {5, 5, 6},  // Japan
      {5, 6, 7},  // Israel
      {5, 9, 9},  // no such number: kept (the table gives its default range)
      {1, 1, 1}, {3, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.product) + "/" + std::to_string(c.stored));
    EXPECT_EQ(TableRegion(c.product, c.stored), c.table);
  }
}

// The same stored number 2 selects different ranges depending on the product, because of the
// translation.
TEST_F(ChannelRangeTest, BoardFiveSpainUsesTheSpanishRange) {
  const int board5 = AddBoard(5);
  const int board1 = AddBoard(1);
  for (int card : {board5, board1}) {
    ASSERT_TRUE(PutDriverValue(card, "CountryRegion", "2"));
    ASSERT_TRUE(PutDriverValue(card, "Channel", "6"));
  }
  // Board 5's 2 is Spain (10..11); board 1's 2 is Worldwide (1..13).
  EXPECT_EQ(Run(board5, 5).channel, 10);
  // Board 1's region 2 allows 1..13, so channel 6 stays.
  EXPECT_EQ(Run(board1, 1).channel, 6);
  // The driver gets its own number either way.
  EXPECT_EQ(fake_.Value(board5, adapter::QV_OID_802_11_SET_COUNTRY_REGION),
            common::HexDecode(U32Hex(2)).value());
}

// A board added with the last flag false has no NDI\params\Channel key. The rebuild treats the
// missing key as success and must not create it.
TEST_F(ChannelRangeTest, WithoutAChannelDefinitionNoneIsCreated) {
  const testing::BoardFacts& b = testing::kBoardFacts[1];
  const int card = fake_.AddBoard({1, b.hardwareId, b.description, b.serviceFile, false});
  Run(card, 1);
  platform::RegKey key;
  EXPECT_EQ(platform::RegOpenKey(RegRoot::LocalMachine,
                                 fake_.DriverKeyPath(card) + "\\NDI\\params\\Channel", &key),
            platform::RegResult::NotFound);
}

// Every read of a value named "Channel" fails. Because all reads precede any set or write, the
// registry export is unchanged and the device log stays empty.
TEST_F(ChannelRangeTest, StoreFailureWritesNothing) {
  const int card = AddBoard(1);
  ASSERT_TRUE(PutDriverValue(card, "CountryRegion", "3"));
  ASSERT_TRUE(PutDriverValue(card, "Channel", "6"));
  const std::string before = platform::RegExportAll();
  SetStoreFaultForTesting([](std::string_view name) { return name == "Channel"; });
  RegionState s;
  EXPECT_FALSE(
      ApplyCountryRegion(fake_.DriverKeyPath(card), 1, DeviceChannel(fake_.DevicePath(card)), &s));
  // Removes the fault hook so later tests see a working store.
  SetStoreFaultForTesting(nullptr);
  EXPECT_EQ(platform::RegExportAll(), before);
  EXPECT_TRUE(fake_.Log().empty());
}

}  // namespace
}  // namespace ap
