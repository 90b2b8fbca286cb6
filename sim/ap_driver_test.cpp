// The access-point driver's requests: each setting's range checks, the blocks, and the cell that
// starts at the SSID set.
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "sim/ap_test_support.h"

namespace sim {
namespace {

using namespace adapter;
using testing::AclBytes;
using testing::ApKey;
using testing::ApTest;
using testing::Bytes;
using testing::ConfigurationBytes;
using testing::SsidBytes;
using testing::U32Bytes;

// Each test of this fixture starts with one access point of product 1 plugged in; the 0 it must
// return is that board's index, as the newer-board test shows by plugging a second board and
// getting 1.
class ApDriver : public ApTest {
 protected:
  // An ASSERT here stops the test before its body, so no case runs against a board that failed to
  // plug in.
  void SetUp() override { ASSERT_EQ(PlugAccessPoint(1), 0); }
};

TEST_F(ApDriver, U32SettingsReadBackAndRefuseWhatIsOutOfRange) {
  // The set and query OIDs are the same except for the preamble, whose value is set and read
  // through two different OIDs.
  struct Case {
    uint32_t setOid, queryOid;
    uint32_t powerOn;
    std::vector<uint32_t> good, bad;
  };
  // The cases mark each setting's edges with accepted and refused values. For example, the RTS
  // threshold takes 0 through its power-on 2347 and refuses 2348, and the fragmentation threshold
  // takes 256 through 2346 and refuses 255 and 2347.
  const Case cases[] = {
      {OID_802_11_AUTHENTICATION_MODE, OID_802_11_AUTHENTICATION_MODE, 0, {1, 8, 2}, {3, 4, 7, 9}},
      {OID_802_11_WEP_STATUS, OID_802_11_WEP_STATUS, 1, {0}, {2, 4, 6}},
      {OID_802_11_RTS_THRESHOLD, OID_802_11_RTS_THRESHOLD, 2347, {0, 500}, {2348}},
      {OID_802_11_FRAGMENTATION_THRESHOLD,
       OID_802_11_FRAGMENTATION_THRESHOLD,
       2346,
       {256, 1000},
       {255, 2347}},
      {OID_802_11_TX_ANTENNA_SELECTED, OID_802_11_TX_ANTENNA_SELECTED, 0, {0xFFFFFFFF, 1}, {2, 7}},
      {OID_802_11_RX_ANTENNA_SELECTED, OID_802_11_RX_ANTENNA_SELECTED, 0, {1, 0xFFFFFFFF}, {2}},
      {QV_OID_802_11_SET_PREAMBLE, QV_OID_802_11_QUERY_PREAMBLE, 0, {2, 1}, {3}},
      {OID_GEN_CURRENT_PACKET_FILTER,
       OID_GEN_CURRENT_PACKET_FILTER,
       0,
       {0x80, 0x2000, 0x2001, 0x21},
       {0x100, 0x20000}},
  };
  // The order matters. The power-on value is read first, the bad values are tried, and the
  // power-on value is read again to show that a refused set changes nothing. Only then is each
  // good value set and read back.
  for (const Case& c : cases) {
    SCOPED_TRACE(OidName(c.setOid));
    EXPECT_EQ(QueryU32(c.queryOid), c.powerOn);
    Bytes out;
    // Three bytes cannot hold a u32 answer, so the query is refused as too short before anything
    // is written.
    EXPECT_EQ(Query(c.queryOid, 3, &out), NDIS_STATUS_BUFFER_TOO_SHORT);
    // A set shorter than four bytes is a length error whatever its bytes hold, so the value's
    // range is never checked.
    EXPECT_EQ(Set(c.setOid, {1, 0, 0}), NDIS_STATUS_INVALID_LENGTH);
    for (uint32_t v : c.bad) EXPECT_EQ(SetU32(c.setOid, v), NDIS_STATUS_INVALID_DATA) << v;
    EXPECT_EQ(QueryU32(c.queryOid), c.powerOn);
    for (uint32_t v : c.good) {
      EXPECT_EQ(SetU32(c.setOid, v), NDIS_STATUS_SUCCESS) << v;
      EXPECT_EQ(QueryU32(c.queryOid), v);
    }
  }
  // Queries and sets of the other direction are not the driver's.
  EXPECT_EQ(SetU32(QV_OID_802_11_QUERY_PREAMBLE, 1), NDIS_STATUS_NOT_SUPPORTED);
  EXPECT_FALSE(QueryU32(QV_OID_802_11_SET_PREAMBLE));
}

// Answers that never change, and OIDs the access-point driver refuses whatever buffer comes with
// them.
TEST_F(ApDriver, FixedAnswersAndRequestsItDoesNotKnow) {
  Bytes out;
  ASSERT_EQ(Query(OID_GEN_DRIVER_VERSION, 2, &out), NDIS_STATUS_SUCCESS);
  // The version answer is exactly two bytes, so one byte is too short.
  EXPECT_EQ(out, (Bytes{0x01, 0x05}));
  EXPECT_EQ(Query(OID_GEN_DRIVER_VERSION, 1, &out), NDIS_STATUS_BUFFER_TOO_SHORT);
  // Both address OIDs answer the MAC of board 0's identity, and need all six bytes.
  const Mac mac = Identity(0).mac;
  for (uint32_t oid : {OID_802_3_CURRENT_ADDRESS, OID_802_3_PERMANENT_ADDRESS}) {
    ASSERT_EQ(Query(oid, 6, &out), NDIS_STATUS_SUCCESS) << OidName(oid);
    EXPECT_EQ(out, Bytes(mac.begin(), mac.end()));
    EXPECT_EQ(Query(oid, 5, &out), NDIS_STATUS_BUFFER_TOO_SHORT);
  }
  // These OIDs refuse a 4-byte set as not supported, not with a length error, whether they are
  // queries only or belong to the station role.
  for (uint32_t oid :
       {OID_GEN_DRIVER_VERSION, OID_802_3_CURRENT_ADDRESS, QV_OID_802_11_QUERY_STA_LIST,
        OID_802_11_INFRASTRUCTURE_MODE, OID_802_11_BSSID_LIST_SCAN, QV_OID_802_11_SET_AP_MODE}) {
    EXPECT_EQ(SetU32(oid, 1), NDIS_STATUS_NOT_SUPPORTED) << OidName(oid);
  }
  // The buffer of 8000 bytes is large enough for any answer, so the refusal does not come from
  // length.
  for (uint32_t oid : {OID_802_11_BSSID_LIST, OID_802_11_RSSI, OID_802_11_BSSID}) {
    EXPECT_EQ(Query(oid, 8000, &out), NDIS_STATUS_NOT_SUPPORTED) << OidName(oid);
  }
  // Before any cell runs, no station is associated, so the full station-list block comes back as
  // zeros; one byte less is too short.
  ASSERT_EQ(Query(QV_OID_802_11_QUERY_STA_LIST, StationListBlock::kSize, &out),
            NDIS_STATUS_SUCCESS);
  EXPECT_EQ(out, Bytes(StationListBlock::kSize, 0));
  EXPECT_EQ(Query(QV_OID_802_11_QUERY_STA_LIST, StationListBlock::kSize - 1, &out),
            NDIS_STATUS_BUFFER_TOO_SHORT);
}

TEST_F(ApDriver, SsidSetsAreCheckedAndReadBack) {
  Bytes out;
  ASSERT_EQ(Query(OID_802_11_SSID, Ssid::kSize, &out), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(out, Bytes(Ssid::kSize, 0));  // none before the first set
  // The text is valid, but its length field is rewritten to 33, one past the 32 an SSID can hold,
  // so the set is refused as data; a length of 0 is refused the same way.
  Bytes tooLong = SsidBytes(Ssid::FromText("TARSEL"));
  common::StoreU32(tooLong.data(), 33);
  Bytes empty = SsidBytes(Ssid{});
  EXPECT_EQ(Set(OID_802_11_SSID, tooLong), NDIS_STATUS_INVALID_DATA);
  EXPECT_EQ(Set(OID_802_11_SSID, empty), NDIS_STATUS_INVALID_DATA);
  EXPECT_EQ(Set(OID_802_11_SSID, Bytes(Ssid::kSize - 1, 0)), NDIS_STATUS_INVALID_LENGTH);
  // None of the refused SSID sets started a cell.
  EXPECT_EQ(StateLine("cell"), "none");

  ASSERT_EQ(SetSsid("Soft AP"), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(Query(OID_802_11_SSID, Ssid::kSize, &out), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(out, SsidBytes(Ssid::FromText("Soft AP")));
  EXPECT_EQ(Query(OID_802_11_SSID, Ssid::kSize - 1, &out), NDIS_STATUS_BUFFER_TOO_SHORT);
}

TEST_F(ApDriver, ChannelsMustBeInTheBandAndInTheRegionsRange) {
  struct Case {
    uint32_t region;
    uint32_t dsConfig;
    uint32_t status;
  };
  // DSConfig is in kHz: channel n of 1 to 13 is 2412000 + 5000 × (n − 1), so 2457000 is (2457000 −
  // 2412000) / 5000 + 1 = 10, while 14 sits alone at 2484000.
  const Case cases[] = {
      {0, 2412000, NDIS_STATUS_SUCCESS},       // channel 1
      {0, 2462000, NDIS_STATUS_SUCCESS},       // 11
      {0, 2467000, NDIS_STATUS_INVALID_DATA},  // 12: past region 0's last
      {0, 2413000, NDIS_STATUS_INVALID_DATA},  // between channels
      {0, 0, NDIS_STATUS_INVALID_DATA},
      {2, 2472000, NDIS_STATUS_SUCCESS},  // 13
      {2, 2484000, NDIS_STATUS_INVALID_DATA},
      {6, 2484000, NDIS_STATUS_SUCCESS},       // 14 has its own frequency ...
      {6, 2477000, NDIS_STATUS_INVALID_DATA},  // ... not the step of the others
      {3, 2457000, NDIS_STATUS_SUCCESS},       // 10
      {3, 2437000, NDIS_STATUS_INVALID_DATA},  // 6
      {5, 2484000, NDIS_STATUS_SUCCESS},
      {5, 2412000, NDIS_STATUS_INVALID_DATA},
      {7, 2422000, NDIS_STATUS_SUCCESS},       // 3
      {7, 2457000, NDIS_STATUS_INVALID_DATA},  // 10
      {20, 2462000, NDIS_STATUS_SUCCESS},      // a region of no row: 1 to 11
      {20, 2472000, NDIS_STATUS_INVALID_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "region " << c.region << ", DSConfig " << c.dsConfig);
    // The region is set before `before` is read, because a new region may move the channel to its
    // first one, and the comparison must start from that moved value.
    ASSERT_EQ(SetU32(QV_OID_802_11_SET_COUNTRY_REGION, c.region), NDIS_STATUS_SUCCESS);
    Bytes before;
    ASSERT_EQ(Query(OID_802_11_CONFIGURATION, Configuration::kSize, &before), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(Set(OID_802_11_CONFIGURATION, ConfigurationBytes(c.dsConfig)), c.status);
    Bytes after;
    ASSERT_EQ(Query(OID_802_11_CONFIGURATION, Configuration::kSize, &after), NDIS_STATUS_SUCCESS);
    // A refused configuration leaves the whole block as it was, not only the channel.
    if (c.status == NDIS_STATUS_SUCCESS) {
      EXPECT_EQ(after, ConfigurationBytes(c.dsConfig));
    } else {
      EXPECT_EQ(after, before);
    }
  }
  // Region 20 was accepted above as a region with no row, but 32 is refused.
  EXPECT_EQ(SetU32(QV_OID_802_11_SET_COUNTRY_REGION, 32), NDIS_STATUS_INVALID_DATA);
  EXPECT_EQ(Set(OID_802_11_CONFIGURATION, Bytes(Configuration::kSize - 1, 0)),
            NDIS_STATUS_INVALID_LENGTH);
  Bytes out;
  EXPECT_EQ(Query(OID_802_11_CONFIGURATION, Configuration::kSize - 1, &out),
            NDIS_STATUS_BUFFER_TOO_SHORT);
}

TEST_F(ApDriver, ANewRegionMovesAChannelItLacksToItsFirst) {
  ASSERT_EQ(Set(OID_802_11_CONFIGURATION, ConfigurationBytes(2437000)), NDIS_STATUS_SUCCESS);
  // Region 3 covers channels 10 to 11 and lacks 6, so the channel moves to 10.
  ASSERT_EQ(SetU32(QV_OID_802_11_SET_COUNTRY_REGION, 3), NDIS_STATUS_SUCCESS);  // 10 to 11
  EXPECT_EQ(StateLine("channel"), "10 (DSConfig 2457000 kHz)");
  // Region 2 covers 1 to 13 and already holds channel 10, so the channel stays at 10 and does not
  // go back to the 6 set earlier.
  ASSERT_EQ(SetU32(QV_OID_802_11_SET_COUNTRY_REGION, 2), NDIS_STATUS_SUCCESS);  // 1 to 13
  EXPECT_EQ(StateLine("channel"), "10 (DSConfig 2457000 kHz)");
  EXPECT_EQ(StateLine("country region"), "2 (channels 1 to 13)");
}

// Product 5 numbers the regions otherwise: its 1 is Worldwide (1 to 13), the older boards' 2.
TEST_F(ApTest, TheNewerBoardsRegionGoesThroughThePageCode) {
  // The product 5 board is plugged in first and so becomes board 0; the product 1 board becomes
  // board 1.
  ASSERT_EQ(PlugAccessPoint(5), 0);
  ASSERT_EQ(PlugAccessPoint(1), 1);
  for (int board : {0, 1}) {
    ASSERT_EQ(SetU32(QV_OID_802_11_SET_COUNTRY_REGION, 1, board), NDIS_STATUS_SUCCESS);
  }
  // 2472000 is channel 13. It lies inside product 5's region 1 (1 to 13) but outside the older
  // board's region 1, so the same set gives two results.
  EXPECT_EQ(Set(OID_802_11_CONFIGURATION, ConfigurationBytes(2472000), 0), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(Set(OID_802_11_CONFIGURATION, ConfigurationBytes(2472000), 1),
            NDIS_STATUS_INVALID_DATA);
  // Its 6 is Israel (3 to 9), the older boards' 7.
  ASSERT_EQ(SetU32(QV_OID_802_11_SET_COUNTRY_REGION, 6, 0), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(StateLine("country region", 0), "6 (channels 3 to 9)");
}

// The driver reads the region from its key at start, and begins on that region's first channel.
TEST_F(ApDriver, StartTakesTheRegionOfTheDriverKey) {
  // The registry value is written while the driver runs.
  ASSERT_TRUE(platform::RegPutString(platform::RegRoot::LocalMachine, DriverKeyPath(0),
                                     "CountryRegion", "4"));
  // The running driver still shows region 0, because it reads the key only at Start.
  EXPECT_EQ(StateLine("country region"), "0 (channels 1 to 11)");
  Restart(0);
  EXPECT_EQ(StateLine("country region"), "4 (channels 10 to 13)");
  Bytes out;
  ASSERT_EQ(Query(OID_802_11_CONFIGURATION, Configuration::kSize, &out), NDIS_STATUS_SUCCESS);
  // After the restart, the channel is region 4's first, 10, which is 2457000 kHz.
  EXPECT_EQ(out, ConfigurationBytes(2457000));
}

TEST_F(ApDriver, WepKeysInEitherLayoutAndTheirRemoval) {
  struct Case {
    const char* what;
    Bytes buffer;
    uint32_t status;
  };
  auto withLength = [](Bytes b, uint32_t length) {
    common::StoreU32(b.data(), length);
    return b;
  };
  auto withWord = [](Bytes b, size_t at, uint32_t v) {
    common::StoreU32(b.data() + at, v);
    return b;
  };
  // Slot 2, 13 bytes, marked as the transmit key; the malformed cases below are edits of this
  // buffer.
  const Bytes key13 = ApKey(2, "ABCDEFGHIJKLM", true);
  const Case cases[] = {
      {"access-point form, 13 bytes", key13, NDIS_STATUS_SUCCESS},
      {"access-point form, 5 bytes", ApKey(0, "abcde"), NDIS_STATUS_SUCCESS},
      {"station form", adapter::WepKey{1, Bytes{1, 2, 3, 4, 5}}.Encode(), NDIS_STATUS_SUCCESS},
      {"10-byte key", ApKey(1, "0123456789"), NDIS_STATUS_INVALID_DATA},
      {"slot 4", ApKey(4, "abcde"), NDIS_STATUS_INVALID_DATA},
      {"bit 30", ApKey(0x40000000, "abcde"), NDIS_STATUS_INVALID_DATA},
      {"Length past the buffer", withLength(key13, 29), NDIS_STATUS_INVALID_LENGTH},
      {"Length short of the key", withLength(key13, 24), NDIS_STATUS_INVALID_DATA},
      {"KeyLength past Length", withWord(key13, 8, 17), NDIS_STATUS_INVALID_DATA},
      {"header cut", Bytes(key13.begin(), key13.begin() + 11), NDIS_STATUS_INVALID_LENGTH},
  };
  // All cases run against one driver, so the slots checked afterwards hold what the accepted cases
  // stored: slots 0 and 1 each have a 5-byte key, slot 2 has the 13-byte transmit key, and slot 3
  // was never filled.
  for (const Case& c : cases) {
    EXPECT_EQ(Set(OID_802_11_ADD_WEP, c.buffer), c.status) << c.what;
  }
  EXPECT_EQ(StateLine("WEP key 0"), "5 bytes");
  EXPECT_EQ(StateLine("WEP key 1"), "5 bytes");
  EXPECT_EQ(StateLine("WEP key 2"), "13 bytes (transmit)");
  EXPECT_EQ(StateLine("WEP key 3"), "empty");

  // A removal needs a full u32 index, and slot 4 lies past the four slots.
  EXPECT_EQ(Set(OID_802_11_REMOVE_WEP, {2, 0, 0}), NDIS_STATUS_INVALID_LENGTH);
  EXPECT_EQ(SetU32(OID_802_11_REMOVE_WEP, 4), NDIS_STATUS_INVALID_DATA);
  // The transmit flag may come with the index (the key marked in use); the key goes all the same.
  EXPECT_EQ(SetU32(OID_802_11_REMOVE_WEP, 2 | kTransmitKey), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(SetU32(OID_802_11_REMOVE_WEP, 0), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(StateLine("WEP key 0"), "empty");
  // Removing other slots leaves slot 1's key in place.
  EXPECT_EQ(StateLine("WEP key 1"), "5 bytes");
  EXPECT_EQ(StateLine("WEP key 2"), "empty");
  // Key bytes never reach the state view.
  world_->WithBoard(0, [](Board& b) {
    for (const auto& [name, value] : b.DescribeState()) {
      EXPECT_EQ(value.find("ABCDEFG"), std::string::npos) << name;
    }
  });
}

TEST_F(ApDriver, AccessControlBlocksAreChecked) {
  const Mac a{0x02, 0x5A, 0, 0, 0, 1}, b{0x02, 0x5A, 0, 0, 0, 2};
  Bytes claimsMore = AclBytes(kAclAllowListed, {a});
  // The entry count is rewritten to 33 while only one MAC follows; this is refused as data, not as
  // a length error.
  common::StoreU32(claimsMore.data() + 4, 33);
  EXPECT_EQ(Set(QV_OID_802_11_SET_ACL, AclBytes(3, {a})), NDIS_STATUS_INVALID_DATA);
  EXPECT_EQ(Set(QV_OID_802_11_SET_ACL, claimsMore), NDIS_STATUS_INVALID_DATA);
  Bytes cut = AclBytes(kAclDenyListed, {a});
  cut.pop_back();
  EXPECT_EQ(Set(QV_OID_802_11_SET_ACL, cut), NDIS_STATUS_INVALID_LENGTH);
  // The refused sets left access control disabled and its list empty.
  EXPECT_EQ(StateLine("access control"), "0 (disabled)");
  EXPECT_EQ(StateLine("access-control list"), "empty");

  ASSERT_EQ(Set(QV_OID_802_11_SET_ACL, AclBytes(kAclDenyListed, {a, b})), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(StateLine("access control"), "2 (listed stations refused)");
  EXPECT_EQ(StateLine("access-control list"), "02:5A:00:00:00:01, 02:5A:00:00:00:02");
  // A list of kMaxAclEntries copies of one MAC is accepted, so repeated entries are not refused.
  std::vector<Mac> full(kMaxAclEntries, a);
  EXPECT_EQ(Set(QV_OID_802_11_SET_ACL, AclBytes(kAclAllowListed, full)), NDIS_STATUS_SUCCESS);
  // Disabling access control with no entries also empties the stored list.
  EXPECT_EQ(Set(QV_OID_802_11_SET_ACL, AclBytes(kAclDisabled, {})), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(StateLine("access-control list"), "empty");
}

// The cell starts at the SSID set with what was sent before it; a channel sent later waits for
// the next start (security settings apply at once), and a 32-byte SSID of 0x1F bytes ends it.
TEST_F(ApDriver, TheCellStartsAtTheSsidWithTheSettingsSentBeforeIt) {
  EXPECT_EQ(QueryU32(OID_GEN_MEDIA_CONNECT_STATUS), kMediaDisconnected);
  // Shared authentication, WEP, a transmit key in slot 1 and channel 11 are all sent before any
  // SSID, so no cell exists yet to take them.
  ASSERT_EQ(SetU32(OID_802_11_AUTHENTICATION_MODE, kAuthShared), 0u);
  ASSERT_EQ(SetU32(OID_802_11_WEP_STATUS, kEncWepEnabled), 0u);
  ASSERT_EQ(Set(OID_802_11_ADD_WEP, ApKey(1, "ABCDEFGHIJKLM", true)), 0u);
  ASSERT_EQ(Set(OID_802_11_CONFIGURATION, ConfigurationBytes(2462000)), 0u);
  EXPECT_EQ(StateLine("cell"), "none");

  // The SSID set starts the cell, and it takes every setting sent before it.
  ASSERT_EQ(SetSsid("Attic"), 0u);
  EXPECT_EQ(QueryU32(OID_GEN_MEDIA_CONNECT_STATUS), kMediaConnected);
  EXPECT_EQ(StateLine("cell"), "\"Attic\" channel 11");
  EXPECT_EQ(StateLine("cell authentication"), "1 (shared)");
  EXPECT_EQ(StateLine("cell WEP"), "on");
  EXPECT_EQ(StateLine("cell transmit key"), "1");
  EXPECT_EQ(StateLine("cell WEP key 1"), "13 bytes (transmit)");
  EXPECT_EQ(StateLine("cell WEP key 0"), "empty");

  // Sent while the cell runs: security at once, the channel at the next start.
  ASSERT_EQ(SetU32(OID_802_11_WEP_STATUS, kEncDisabled), 0u);
  ASSERT_EQ(SetU32(OID_802_11_AUTHENTICATION_MODE, kAuthOpen), 0u);
  // Channel 1 is stored but not applied, so the running cell keeps channel 11 until it next
  // starts.
  ASSERT_EQ(Set(OID_802_11_CONFIGURATION, ConfigurationBytes(2412000)), 0u);
  EXPECT_EQ(StateLine("WEP status"), "1 (disabled)");
  EXPECT_EQ(StateLine("cell"), "\"Attic\" channel 11");
  EXPECT_EQ(StateLine("cell WEP"), "off");
  EXPECT_EQ(StateLine("cell authentication"), "0 (open)");

  // The restart takes the channel 1 that was sent while the cell ran.
  ASSERT_EQ(SetSsid("Attic"), 0u);  // the same SSID restarts it
  EXPECT_EQ(StateLine("cell"), "\"Attic\" channel 1");
  EXPECT_EQ(StateLine("cell authentication"), "0 (open)");
  EXPECT_EQ(StateLine("cell WEP"), "off");
  EXPECT_EQ(StateLine("cell transmit key"), "");  // no keys are shown with WEP off

  // Ending the cell disconnects the medium.
  ASSERT_EQ(EndCell(), 0u);
  EXPECT_EQ(StateLine("cell"), "none");
  EXPECT_EQ(QueryU32(OID_GEN_MEDIA_CONNECT_STATUS), kMediaDisconnected);
  Bytes out;
  ASSERT_EQ(Query(OID_802_11_SSID, Ssid::kSize, &out), 0u);
  // The ending SSID is kept as the SSID last set and is read back in full.
  EXPECT_EQ(out, SsidBytes(Ssid::Filled(0x1F)));
  // A fill of any other byte is an SSID like any other.
  ASSERT_EQ(Set(OID_802_11_SSID, SsidBytes(Ssid::Filled('A'))), 0u);
  EXPECT_EQ(StateLine("cell"), "\"" + std::string(32, 'A') + "\" channel 1");
}

// A device restart brings every setting back to its power-on value and ends the cell.
TEST_F(ApDriver, ARestartEndsTheCellAndForgetsTheSettings) {
  ASSERT_EQ(SetU32(OID_802_11_RTS_THRESHOLD, 100), 0u);
  ASSERT_EQ(Set(OID_802_11_ADD_WEP, ApKey(0, "abcde", true)), 0u);
  ASSERT_EQ(SetSsid("Attic"), 0u);
  Restart(0);
  // A restart keeps the board in the access-point role; only its settings return to their power-on
  // values.
  EXPECT_EQ(Role(0), DriverRole::AccessPoint);  // the file it loads is still the access point's
  EXPECT_EQ(StateLine("cell"), "none");
  EXPECT_EQ(StateLine("WEP key 0"), "empty");
  // 2347 is the RTS threshold's power-on value, replacing the 100 set before the restart.
  EXPECT_EQ(QueryU32(OID_802_11_RTS_THRESHOLD), 2347u);
}

}  // namespace
}  // namespace sim
