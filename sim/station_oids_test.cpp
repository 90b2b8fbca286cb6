/*
 * Tests the simulated station adapter by sending OID query and set requests through the
 * StationTest fixture's helpers and then checking the returned status, the bytes read back and the
 * adapter's state text. The tests cover range checks on 32-bit settings, the adapter's own private
 * OIDs, block layouts at fixed offsets, malformed sets that must leave State() unchanged, and
 * query buffers that are too short. They also cover OIDs sent in the wrong direction, queries that
 * need a link, how encryption status follows the installed keys, and registry values read at
 * device start. Within each test, later checks depend on the sets made earlier in it.
 */
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "sim/station_test_support.h"

namespace sim {
namespace {

using namespace adapter;
using testing::Bytes;
using testing::StationTest;
using testing::U32Bytes;

using StationOids = StationTest;

// Each OID goes through the same order of steps: read its power-on value, have every bad value and
// a 3-byte buffer refused, confirm the value did not move, then set the good value. The checks
// after the loop confirm that each good value was kept.
TEST_F(StationOids, U32SettingsReadBackAndRefuseWhatIsOutOfRange) {
  struct Case {
    uint32_t oid;
    uint32_t start, good;
    std::vector<uint32_t> bad;
  };
  // Fields are OID, power-on value, an accepted value, then refused values; for the fragmentation
  // threshold, the refused 255 and 2347 sit just past the accepted 256 and the start value 2346.
  const Case cases[] = {
      {OID_802_11_FRAGMENTATION_THRESHOLD, 2346, 256, {255, 2347}},
      {OID_802_11_RTS_THRESHOLD, 2347, 0, {2348}},
      {OID_802_11_POWER_MODE, 0, 2, {3}},
      {OID_802_11_INFRASTRUCTURE_MODE, 1, 0, {3}},
      {OID_802_11_AUTHENTICATION_MODE, 0, 6, {7, 0xFFFFFFFF}},
      {OID_802_11_WEP_STATUS, 1, 0 /* reads 2: no key */, {2, 3, 5, 7, 8}},
      {OID_GEN_CURRENT_PACKET_FILTER, 0, 0x21, {0x100, 0x20000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(OidName(c.oid));
    EXPECT_EQ(QueryU32(c.oid), c.start);
    for (uint32_t v : c.bad) EXPECT_EQ(SetU32(c.oid, v), NDIS_STATUS_INVALID_DATA) << v;
    // Three bytes is one short of a u32, so this is refused for length before any value is
    // checked.
    EXPECT_EQ(Set(c.oid, {1, 0, 0}), NDIS_STATUS_INVALID_LENGTH);
    EXPECT_EQ(QueryU32(c.oid), c.start);
    EXPECT_EQ(SetU32(c.oid, c.good), NDIS_STATUS_SUCCESS);
  }
  EXPECT_EQ(QueryU32(OID_802_11_FRAGMENTATION_THRESHOLD), 256u);
  EXPECT_EQ(QueryU32(OID_802_11_RTS_THRESHOLD), 0u);
  EXPECT_EQ(QueryU32(OID_802_11_POWER_MODE), 2u);
  EXPECT_EQ(QueryU32(OID_802_11_INFRASTRUCTURE_MODE), 0u);
  EXPECT_EQ(QueryU32(OID_802_11_AUTHENTICATION_MODE), 6u);
  // The 0 set above reads back as key-absent because no WEP key has been added; see the WEP status
  // test below.
  EXPECT_EQ(QueryU32(OID_802_11_WEP_STATUS), kEncWepKeyAbsent);
  EXPECT_EQ(QueryU32(OID_GEN_CURRENT_PACKET_FILTER), 0x21u);
  // Hardware status is never set here and reads 0.
  EXPECT_EQ(QueryU32(OID_GEN_HARDWARE_STATUS), 0u);
}

TEST_F(StationOids, PrivateSetsChangeWhatTheStateShows) {
  struct Case {
    uint32_t oid;
    uint32_t good;
    uint32_t bad;
    const char* line;
    const char* shown;
  };
  // Each entry gives the private OID, a value it takes, a value it refuses, the state line to look
  // up, and the text that line must show after the good set.
  const Case cases[] = {
      {QV_OID_802_11_SET_PREAMBLE, 1, 3, "preamble", "1"},
      {QV_OID_802_11_SET_COUNTRY_REGION, 7, 32, "country region", "7"},
      {QV_OID_802_11_SET_PHY_MODE, 1, 2, "PHY mode", "1 (802.11b)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SetU32(c.oid, c.bad), NDIS_STATUS_INVALID_DATA);
    EXPECT_EQ(Set(c.oid, {1}), NDIS_STATUS_INVALID_LENGTH);
    EXPECT_EQ(SetU32(c.oid, c.good), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(StateLine(c.line), c.shown);
  }
  // Radio: any non-zero value is on.
  EXPECT_EQ(QueryU32(QV_OID_802_11_QUERY_RADIO), 1u);
  EXPECT_EQ(SetU32(QV_OID_802_11_SET_RADIO, 0), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(QueryU32(QV_OID_802_11_QUERY_RADIO), 0u);
  // 5 reads back as 1, so the radio value is kept as on or off, not as sent.
  EXPECT_EQ(SetU32(QV_OID_802_11_SET_RADIO, 5), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(QueryU32(QV_OID_802_11_QUERY_RADIO), 1u);
}

TEST_F(StationOids, BlocksReadBackAtTheirOffsets) {
  Bytes out;
  // Configuration: Length 32, BeaconPeriod 100, ATIM 0, DSConfig of the "Channel" value 6.
  ASSERT_EQ(Query(OID_802_11_CONFIGURATION, 32, &out), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(out.size(), 32u);
  EXPECT_EQ(common::LoadU32(out.data()), 32u);
  EXPECT_EQ(common::LoadU32(out.data() + 4), 100u);
  // 2437000 is the DSConfig frequency in kHz for channel 6; the next line moves it to channel 1's
  // 2412000 and writes the whole block back.
  EXPECT_EQ(common::LoadU32(out.data() + 12), 2437000u);
  common::StoreU32(out.data() + 12, 2412000);
  EXPECT_EQ(Set(OID_802_11_CONFIGURATION, out), NDIS_STATUS_SUCCESS);
  Bytes back;
  // The 40-byte buffer still gets back exactly the 32-byte block as set, so the block's size, not
  // the buffer's, decides what is returned.
  ASSERT_EQ(Query(OID_802_11_CONFIGURATION, 40, &back), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(back, out);

  // Station configuration: eight u32 fields, all kept.
  Bytes sta(32);
  // Field 4, at offset 16, is set to 1 because 2 is refused there (see the ad hoc OFDM case); the
  // other fields get distinct patterns so that a swapped or dropped field would show.
  for (uint32_t i = 0; i < 8; ++i)
    common::StoreU32(sta.data() + 4 * i, i == 4 ? 1 : 0x01020300 + i);
  EXPECT_EQ(Set(QV_OID_802_11_SET_STA_CONFIG, sta), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(Query(QV_OID_802_11_QUERY_STA_CONFIG, 32, &back), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(back, sta);

  // Desired rates: as sent, trailing zeros included.
  const Bytes rates = {2, 4, 11, 22, 0, 0, 0, 0};
  EXPECT_EQ(Set(OID_802_11_DESIRED_RATES, rates), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(Query(OID_802_11_DESIRED_RATES, 8, &back), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(back, rates);

  // Transmit rate sets: kept as the state shows them.
  Bytes tx(26, 0);
  // The 26 bytes hold two sets of a count byte plus 12 rates; this one has 2 rates, and the second
  // set at offset 13 has 1, shown in decimal as 130 132 / 150.
  tx[0] = 2;
  tx[1] = 0x82;
  tx[2] = 0x84;
  tx[13] = 1;
  tx[14] = 0x96;
  EXPECT_EQ(Set(QV_OID_802_11_SET_TX_RATES, tx), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(StateLine("tx rate sets"), "130 132 / 150");

  // Supported rates follow the PHY mode: 802.11b keeps the first four.
  ASSERT_EQ(Query(OID_802_11_SUPPORTED_RATES, 8, &back), NDIS_STATUS_SUCCESS);
  // These are the default supported rates; after the PHY mode is set to 1 (802.11b) only the first
  // four remain and the rest read as zero.
  EXPECT_EQ(back, (Bytes{0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24}));
  SetU32(QV_OID_802_11_SET_PHY_MODE, 1);
  ASSERT_EQ(Query(OID_802_11_SUPPORTED_RATES, 8, &back), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(back, (Bytes{0x82, 0x84, 0x8B, 0x96, 0, 0, 0, 0}));

  // The permanent address reads back as a fixed six bytes.
  ASSERT_EQ(Query(OID_802_3_PERMANENT_ADDRESS, 6, &back), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(back, (Bytes{0x00, 0x0E, 0x2E, 0x5A, 0x00, 0x01}));
}

// Builds a 32-byte Configuration block with only dsConfig chosen; the other fields are as
// Configuration leaves them.
Bytes ConfigWith(uint32_t ds) {
  Configuration c;
  c.dsConfig = ds;
  Bytes b(32);
  c.Encode(b.data());
  return b;
}

// The key bytes are all 'k'; the index carries flags as well as the slot, and 0x80000002 later
// shows as key 2 marked transmit.
Bytes WepBuffer(uint32_t index, size_t keyLength) {
  WepKey k;
  k.keyIndex = index;
  k.key.assign(keyLength, 'k');
  return k.Encode();
}

Bytes AddKeyBuffer(size_t keyLength, uint32_t index = 0x80000000u) {
  AddKey k;
  k.keyIndex = index;
  k.key.assign(keyLength, 0x42);
  auto b = k.Encode();
  // Rewrites the KeyLength field at offset 8 with the requested length, so the test does not rely
  // on what Encode put there.
  common::StoreU32(b.data() + 8, static_cast<uint32_t>(keyLength));
  return b;
}

TEST_F(StationOids, ShortOrMalformedSetsAreRefusedAndChangeNothing) {
  Bytes tooManyRates(26, 0);
  tooManyRates[0] = 13;
  Bytes staOfdm2(32, 0);
  staOfdm2[16] = 2;
  Bytes wepLongerThanSent = WepBuffer(0x80000000u, 13);
  // Writes 40 into the Length field at offset 0, more than the buffer's real size, which must be
  // refused for length.
  common::StoreU32(wepLongerThanSent.data(), 40);
  Bytes wepShortLength = WepBuffer(0, 5);
  common::StoreU32(wepShortLength.data() + 8, 13);  // KeyLength past the Length field
  Bytes ssid33 = testing::SsidBytes(adapter::Ssid::FromText("x"));
  // 33 is one more than the 32 bytes an SSID may hold.
  common::StoreU32(ssid33.data(), 33);
  struct Case {
    const char* what;
    uint32_t oid;
    Bytes bytes;
    uint32_t status;
  };
  // DSConfig 2400000 lies below channel 1, and 2413000 falls between channel 1 (2412000) and
  // channel 2 (2417000). In desired rates, a zero ends the list, so a rate after a zero is
  // refused, and so is 7.
  const Case cases[] = {
      {"SSID of 35 bytes", OID_802_11_SSID, Bytes(35, 0), NDIS_STATUS_INVALID_LENGTH},
      {"SSID length 0", OID_802_11_SSID, Bytes(36, 0), NDIS_STATUS_INVALID_DATA},
      {"SSID length 33", OID_802_11_SSID, ssid33, NDIS_STATUS_INVALID_DATA},
      {"BSSID of 5 bytes", OID_802_11_BSSID, Bytes(5, 2), NDIS_STATUS_INVALID_LENGTH},
      {"configuration of 31 bytes", OID_802_11_CONFIGURATION, Bytes(31, 0),
       NDIS_STATUS_INVALID_LENGTH},
      {"DSConfig off the band", OID_802_11_CONFIGURATION, ConfigWith(2400000),
       NDIS_STATUS_INVALID_DATA},
      {"DSConfig between channels", OID_802_11_CONFIGURATION, ConfigWith(2413000),
       NDIS_STATUS_INVALID_DATA},
      {"station configuration of 31 bytes", QV_OID_802_11_SET_STA_CONFIG, Bytes(31, 0),
       NDIS_STATUS_INVALID_LENGTH},
      {"ad hoc OFDM 2", QV_OID_802_11_SET_STA_CONFIG, staOfdm2, NDIS_STATUS_INVALID_DATA},
      {"rate sets of 25 bytes", QV_OID_802_11_SET_TX_RATES, Bytes(25, 0),
       NDIS_STATUS_INVALID_LENGTH},
      {"13 rates in a set", QV_OID_802_11_SET_TX_RATES, tooManyRates, NDIS_STATUS_INVALID_DATA},
      {"desired rates of 7 bytes", OID_802_11_DESIRED_RATES, Bytes(7, 2),
       NDIS_STATUS_INVALID_LENGTH},
      {"no desired rate", OID_802_11_DESIRED_RATES, Bytes(8, 0), NDIS_STATUS_INVALID_DATA},
      {"a rate that is none",
       OID_802_11_DESIRED_RATES,
       {2, 7, 0, 0, 0, 0, 0, 0},
       NDIS_STATUS_INVALID_DATA},
      {"a rate after a zero",
       OID_802_11_DESIRED_RATES,
       {2, 0, 4, 0, 0, 0, 0, 0},
       NDIS_STATUS_INVALID_DATA},
      {"WEP key of 11 bytes", OID_802_11_ADD_WEP, Bytes(11, 0), NDIS_STATUS_INVALID_LENGTH},
      {"WEP Length past the buffer", OID_802_11_ADD_WEP, wepLongerThanSent,
       NDIS_STATUS_INVALID_LENGTH},
      {"WEP KeyLength past Length", OID_802_11_ADD_WEP, wepShortLength, NDIS_STATUS_INVALID_DATA},
      {"WEP key of 6 bytes", OID_802_11_ADD_WEP, WepBuffer(0x80000000u, 6),
       NDIS_STATUS_INVALID_DATA},
      {"WEP key index 4", OID_802_11_ADD_WEP, WepBuffer(0x80000004u, 5), NDIS_STATUS_INVALID_DATA},
      {"per-client WEP key", OID_802_11_ADD_WEP, WepBuffer(0x40000000u, 5),
       NDIS_STATUS_INVALID_DATA},
      {"ADD_KEY of 27 bytes", OID_802_11_ADD_KEY, Bytes(27, 0), NDIS_STATUS_INVALID_LENGTH},
      {"ADD_KEY of 20 key bytes", OID_802_11_ADD_KEY, AddKeyBuffer(20), NDIS_STATUS_INVALID_DATA},
      {"ADD_KEY index 4", OID_802_11_ADD_KEY, AddKeyBuffer(32, 0x80000004u),
       NDIS_STATUS_INVALID_DATA},
      {"REMOVE_KEY of 15 bytes", OID_802_11_REMOVE_KEY, Bytes(15, 0), NDIS_STATUS_INVALID_LENGTH},
  };
  // Ad hoc mode and a link are set up first, so a refused set that touched link state would change
  // the snapshot.
  SetU32(OID_802_11_INFRASTRUCTURE_MODE, 0);
  SetSsid("PeerOpen");
  ASSERT_TRUE(Connected());
  const auto before = State();
  for (const Case& c : cases) {
    EXPECT_EQ(Set(c.oid, c.bytes), c.status) << c.what;
    // Every refused set must leave the whole state text exactly as it was before the loop.
    EXPECT_EQ(State(), before) << c.what;
  }
}

TEST_F(StationOids, QueriesIntoShortBuffersFailAndWriteNothing) {
  SetSsid("CafeOpen");
  ASSERT_TRUE(Connected());
  struct Case {
    uint32_t oid;
    size_t size;
  };
  const Case cases[] = {
      {OID_GEN_LINK_SPEED, 4},
      {OID_GEN_XMIT_OK, 4},
      {OID_802_11_RSSI, 4},
      {OID_802_11_WEP_STATUS, 4},
      {OID_802_11_SSID, 36},
      {OID_802_11_BSSID, 6},
      {OID_802_3_PERMANENT_ADDRESS, 6},
      {OID_802_11_SUPPORTED_RATES, 8},
      {OID_802_11_CONFIGURATION, 32},
      {QV_OID_802_11_QUERY_STA_CONFIG, 32},
      {OID_802_11_BSSID_LIST, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(OidName(c.oid));
    // Four extra 0xEE bytes past the size catch writes beyond the requested length as well as
    // inside it.
    Bytes buffer(c.size + 4, 0xEE);
    // 99 starts as a marker, so reading 0 afterwards shows the failed request wrote the count.
    uint32_t got = 99;
    EXPECT_EQ(
        world_->Request(handle_, 0, c.oid, buffer.data(), static_cast<uint32_t>(c.size - 1), &got),
        NDIS_STATUS_BUFFER_TOO_SHORT);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(buffer, Bytes(c.size + 4, 0xEE));
  }
}

TEST_F(StationOids, UnknownOidsAndWrongDirectionsAreNotSupported) {
  Bytes out;
  // 0x0D0102FF is an OID the adapter does not know; the rest can only be set, so querying them is
  // refused and out stays empty.
  for (uint32_t oid : {0x0D0102FFu, OID_802_11_ADD_WEP, OID_802_11_ADD_KEY, QV_OID_802_11_SET_RADIO,
                       QV_OID_802_11_SET_PREAMBLE}) {
    EXPECT_EQ(Query(oid, 64, &out), NDIS_STATUS_NOT_SUPPORTED) << std::hex << oid;
    EXPECT_TRUE(out.empty());
  }
  // These can only be queried, so setting them is refused.
  for (uint32_t oid : {0x0D0102FFu, OID_GEN_LINK_SPEED, OID_802_11_RSSI, OID_802_11_BSSID_LIST,
                       QV_OID_802_11_QUERY_RADIO, OID_802_3_PERMANENT_ADDRESS}) {
    EXPECT_EQ(Set(oid, Bytes(64, 0)), NDIS_STATUS_NOT_SUPPORTED) << std::hex << oid;
  }
}

// Without a link, BSSID, RSSI and association information fail, while SSID returns 36 zero bytes,
// link speed reads 0 and the media reads disconnected.
TEST_F(StationOids, QueriesThatNeedALinkFailWithoutOne) {
  Bytes out;
  EXPECT_EQ(Query(OID_802_11_BSSID, 6, &out), NDIS_STATUS_ADAPTER_NOT_READY);
  EXPECT_EQ(Query(OID_802_11_RSSI, 4, &out), NDIS_STATUS_ADAPTER_NOT_READY);
  EXPECT_EQ(Query(OID_802_11_ASSOCIATION_INFORMATION, 512, &out), NDIS_STATUS_ADAPTER_NOT_READY);
  ASSERT_EQ(Query(OID_802_11_SSID, 36, &out), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(out, Bytes(36, 0));
  EXPECT_EQ(QueryU32(OID_GEN_LINK_SPEED), 0u);
  EXPECT_EQ(QueryU32(OID_GEN_MEDIA_CONNECT_STATUS), kMediaDisconnected);
}

TEST_F(StationOids, WepStatusReadsKeyAbsentUntilATransmitKeyIsThere) {
  ASSERT_EQ(SetU32(OID_802_11_WEP_STATUS, kEncWepEnabled), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(QueryU32(OID_802_11_WEP_STATUS), kEncWepKeyAbsent);
  // Key 1 has no transmit flag, so the status stays key-absent until the 0x80000002 key arrives.
  EXPECT_EQ(Set(OID_802_11_ADD_WEP, WepBuffer(1, 13)), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(QueryU32(OID_802_11_WEP_STATUS), kEncWepKeyAbsent);  // not the transmit key
  EXPECT_EQ(Set(OID_802_11_ADD_WEP, WepBuffer(0x80000002u, 5)), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(QueryU32(OID_802_11_WEP_STATUS), kEncWepEnabled);
  EXPECT_EQ(StateLine("WEP key 1"), "13 bytes");
  EXPECT_EQ(StateLine("WEP key 2"), "5 bytes (transmit)");
  EXPECT_EQ(StateLine("WEP key 0"), "empty");
}

TEST_F(StationOids, TkipAndAesReadKeyAbsentUntilAKeyIsAdded) {
  for (uint32_t status : {kEncTkipEnabled, kEncAesEnabled}) {
    ASSERT_EQ(SetU32(OID_802_11_WEP_STATUS, status), NDIS_STATUS_SUCCESS);
    // For TKIP and AES, the key-absent status is the enabled value plus one; the loop leaves AES
    // selected.
    EXPECT_EQ(QueryU32(OID_802_11_WEP_STATUS), status + 1);
  }
  // The default index 0x80000000 is what lets this key switch the status to AES enabled.
  EXPECT_EQ(Set(OID_802_11_ADD_KEY, AddKeyBuffer(16)), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(QueryU32(OID_802_11_WEP_STATUS), kEncAesEnabled);
  EXPECT_EQ(StateLine("ADD_KEY key"), "16 bytes, index 0x80000000");
  RemoveKey remove;
  Bytes b(16);
  // A default RemoveKey, 16 bytes, removes the key added above, and the status falls back to
  // key-absent.
  remove.Encode(b.data());
  EXPECT_EQ(Set(OID_802_11_REMOVE_KEY, b), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(QueryU32(OID_802_11_WEP_STATUS), kEncAesKeyAbsent);
  EXPECT_EQ(StateLine("ADD_KEY key"), "none");
}

TEST_F(StationOids, TheDriverReadsItsRegistryParametersWhenItStarts) {
  const std::string key = DriverKeyPath(0);
  const std::pair<const char*, const char*> values[] = {
      {"CountryRegion", "5"}, {"PreambleType", "1"},  {"PSMode", "1"},      {"WirelessMode", "1"},
      {"AdhocOfdm", "1"},     {"FragThresh", "1000"}, {"RTSThresh", "500"}, {"Channel", "11"},
  };
  // The registry values are written under driver key 0 while the device runs, and the
  // authentication mode is changed away from its power-on value.
  for (const auto& [name, text] : values) {
    ASSERT_TRUE(platform::RegPutString(platform::RegRoot::LocalMachine, key, name, text));
  }
  SetU32(OID_802_11_AUTHENTICATION_MODE, kAuthAuto);
  // Nothing is read until the device starts again.
  EXPECT_EQ(QueryU32(OID_802_11_FRAGMENTATION_THRESHOLD), 2346u);

  const std::string device = std::string(platform::kNetClassGuid) + "\\0000";
  // Disabling and enabling the device restarts it, and the handle is opened again before further
  // requests.
  world_->ChangeState(device, platform::DeviceStateChange::Disable);
  world_->ChangeState(device, platform::DeviceStateChange::Enable);
  handle_ = world_->OpenHandle("\\Device\\" + world_->Boards()[0].serviceName);

  EXPECT_EQ(QueryU32(OID_802_11_FRAGMENTATION_THRESHOLD), 1000u);
  EXPECT_EQ(QueryU32(OID_802_11_RTS_THRESHOLD), 500u);
  EXPECT_EQ(QueryU32(OID_802_11_POWER_MODE), 1u);
  // Authentication mode is not kept across the restart and returns to open.
  EXPECT_EQ(QueryU32(OID_802_11_AUTHENTICATION_MODE), kAuthOpen);  // back to power-on
  Bytes out;
  ASSERT_EQ(Query(OID_802_11_CONFIGURATION, 32, &out), NDIS_STATUS_SUCCESS);
  // Channel 11 from the registry reads back as 2462000.
  EXPECT_EQ(common::LoadU32(out.data() + 12), 2462000u);
  ASSERT_EQ(Query(QV_OID_802_11_QUERY_STA_CONFIG, 32, &out), NDIS_STATUS_SUCCESS);
  // AdhocOfdm 1 appears at offset 16 of the station configuration.
  EXPECT_EQ(common::LoadU32(out.data() + 16), 1u);
  EXPECT_EQ(StateLine("PHY mode"), "1 (802.11b)");
  EXPECT_EQ(StateLine("preamble"), "1");
  world_->WithBoard(0, [](Board& b) { EXPECT_EQ(b.CountryRegion(), 5u); });

  // A value out of its range leaves the power-on value.
  platform::RegPutString(platform::RegRoot::LocalMachine, key, "FragThresh", "100");
  platform::RegPutString(platform::RegRoot::LocalMachine, key, "Channel", "x");
  std::string error;
  world_->Unplug(0, &error);
  world_->Replug(0, &error);
  handle_ = world_->OpenHandle("\\Device\\" + world_->Boards()[0].serviceName);
  EXPECT_EQ(QueryU32(OID_802_11_FRAGMENTATION_THRESHOLD), 2346u);
  ASSERT_EQ(Query(OID_802_11_CONFIGURATION, 32, &out), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(common::LoadU32(out.data() + 12), 2437000u);
}

}  // namespace
}  // namespace sim
