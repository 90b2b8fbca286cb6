// The access-point driver's private station requests: the associated stations in detail, and
// dropping one, which holds it off for a while on the platform clock before it may join again.
#include <gtest/gtest.h>

#include <algorithm>

#include "adapter/station_oids.h"
#include "sim/ap_test_support.h"

namespace sim {
namespace {

using namespace adapter;
using testing::AclBytes;
using testing::ApTest;
using testing::Bytes;
using testing::MakeStation;

// One entry of the details answer, read back field by field.
struct Detail {
  Mac mac{};
  uint16_t padding = 0;
  int32_t rssi = 0;
  uint32_t seconds = 0;
  bool operator==(const Detail&) const = default;
};

Bytes DropBytes(const Mac& mac, uint16_t padding = 0) {
  Bytes b;
  common::ByteWriter w(&b);
  w.Bytes(mac);
  w.U16(padding);
  return b;
}

Mac StationMac(uint8_t last) {
  return MakeStation(last, "").mac;
}

class StationRequests : public ApTest {
 protected:
  void SetUp() override { ASSERT_EQ(PlugAccessPoint(1), 0); }

  // Adds open stations looking for "TARSEL" with the given signals, one a second.
  void JoinOneASecond(const std::vector<std::pair<uint8_t, int>>& stations) {
    for (const auto& [last, rssi] : stations) {
      ClientStation s = MakeStation(last, "TARSEL");
      s.rssi = rssi;
      AddStations({s});
      clock_->Advance(1000);
    }
  }

  // The details answer decoded here, independently of the access-point side's decoder.
  std::vector<Detail> Details() {
    Bytes out;
    EXPECT_EQ(Query(QV_OID_802_11_QUERY_STA_DETAILS, kStaDetailsSize, &out), 0u);
    common::ByteReader r(out);
    uint32_t count = 0;
    EXPECT_TRUE(r.U32(&count));
    EXPECT_EQ(out.size(), 4 + count * kStaDetailsEntrySize);
    std::vector<Detail> details;
    for (uint32_t i = 0; i < count; ++i) {
      Detail d;
      uint32_t rssi = 0;
      if (!r.Array(&d.mac) || !r.U16(&d.padding) || !r.U32(&rssi) || !r.U32(&d.seconds)) break;
      d.rssi = static_cast<int32_t>(rssi);
      details.push_back(d);
    }
    return details;
  }
  uint32_t Drop(uint8_t last) { return Set(QV_OID_802_11_DROP_STA, DropBytes(StationMac(last))); }
};

TEST_F(StationRequests, DetailsGiveEachStationItsSignalAndTimeInTheOrderOfAssociation) {
  ASSERT_EQ(SetSsid("TARSEL"), 0u);
  JoinOneASecond({{3, -41}, {1, -67}, {2, -88}});
  clock_->Advance(500);
  const std::vector<Detail> expected = {
      {StationMac(3), 0, -41, 3}, {StationMac(1), 0, -67, 2}, {StationMac(2), 0, -88, 1}};
  EXPECT_EQ(Details(), expected);

  // The signal follows the station's; the time keeps running.
  EditStation(1, [](ClientStation& s) { s.rssi = -12; });
  clock_->Advance(60'000);
  const std::vector<Detail> later = {
      {StationMac(3), 0, -41, 63}, {StationMac(1), 0, -12, 62}, {StationMac(2), 0, -88, 61}};
  EXPECT_EQ(Details(), later);

  // No cell, no stations: the count alone.
  ASSERT_EQ(EndCell(), 0u);
  Bytes out;
  ASSERT_EQ(Query(QV_OID_802_11_QUERY_STA_DETAILS, kStaDetailsSize, &out), 0u);
  EXPECT_EQ(out, Bytes(4, 0));
}

// The answer is written whole into a buffer that holds it, and never past it.
TEST_F(StationRequests, DetailsAreBoundedByTheBuffer) {
  ASSERT_EQ(SetSsid("TARSEL"), 0u);
  std::vector<ClientStation> stations;
  for (uint8_t i = 1; i <= 33; ++i) stations.push_back(MakeStation(i, "TARSEL"));
  AddStations(stations);
  const size_t whole = 4 + kMaxAssociatedStations * kStaDetailsEntrySize;
  ASSERT_EQ(whole, kStaDetailsSize);
  struct Case {
    size_t length;
    uint32_t status;
    size_t returned;
  };
  const Case cases[] = {{0, NDIS_STATUS_BUFFER_TOO_SHORT, 0},
                        {4, NDIS_STATUS_BUFFER_TOO_SHORT, 0},
                        {whole - 1, NDIS_STATUS_BUFFER_TOO_SHORT, 0},
                        {whole, NDIS_STATUS_SUCCESS, whole},
                        {whole + 40, NDIS_STATUS_SUCCESS, whole}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Bytes buffer(c.length + 8, 0xEE);
    uint32_t got = 0xFFFF;
    EXPECT_EQ(world_->Request(handles_[0], kDirQuery, QV_OID_802_11_QUERY_STA_DETAILS,
                              buffer.data(), static_cast<uint32_t>(c.length), &got),
              c.status);
    EXPECT_EQ(got, c.returned);
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<long>(c.returned), buffer.end(),
                            [](uint8_t b) { return b == 0xEE; }));
    if (c.returned) {
      EXPECT_EQ(common::LoadU32(buffer.data()), kMaxAssociatedStations);
    }
  }
}

// Each request goes one way only, and neither belongs to the OID catalogue.
TEST_F(StationRequests, TheRequestsAreQueryAndSetOnlyAndNamedNowhere) {
  ASSERT_EQ(SetSsid("TARSEL"), 0u);
  AddStations({MakeStation(1, "TARSEL")});
  EXPECT_EQ(Set(QV_OID_802_11_QUERY_STA_DETAILS, Bytes(kStaDetailsSize)),
            NDIS_STATUS_NOT_SUPPORTED);
  Bytes out;
  EXPECT_EQ(Query(QV_OID_802_11_DROP_STA, kDropStaSize, &out), NDIS_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(Status(1), "associated");
  EXPECT_EQ(OidName(QV_OID_802_11_QUERY_STA_DETAILS), nullptr);
  EXPECT_EQ(OidName(QV_OID_802_11_DROP_STA), nullptr);
}

TEST_F(StationRequests, MalformedOrUnknownDropsAreRefusedAndDropNobody) {
  ASSERT_EQ(SetSsid("TARSEL"), 0u);
  AddStations({MakeStation(1, "TARSEL"), MakeStation(2, "TARSEL")});
  Bytes shortRequest = DropBytes(StationMac(1));
  shortRequest.pop_back();
  struct Case {
    const char* what;
    Bytes request;
    uint32_t status;
  };
  const Case cases[] = {
      {"no bytes", {}, NDIS_STATUS_INVALID_LENGTH},
      {"seven bytes", shortRequest, NDIS_STATUS_INVALID_LENGTH},
      {"padding not zero", DropBytes(StationMac(1), 0x0100), NDIS_STATUS_INVALID_DATA},
      {"broadcast", DropBytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), NDIS_STATUS_INVALID_DATA},
      {"multicast", DropBytes({0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}), NDIS_STATUS_INVALID_DATA},
      {"all zeros", DropBytes({}), NDIS_STATUS_INVALID_DATA},
      {"not associated", DropBytes(StationMac(3)), NDIS_STATUS_FAILURE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Set(QV_OID_802_11_DROP_STA, c.request), c.status) << c.what;
    EXPECT_EQ(StationList(), (std::vector<Mac>{StationMac(1), StationMac(2)})) << c.what;
  }
  EXPECT_EQ(StateLine("dropped stations"), "none");
}

TEST_F(StationRequests, ADroppedStationIsHeldOffThenJoinsAgain) {
  ASSERT_EQ(SetSsid("TARSEL"), 0u);
  JoinOneASecond({{1, -40}, {2, -50}, {3, -60}});
  ASSERT_EQ(Drop(1), 0u);
  EXPECT_EQ(StationList(), (std::vector<Mac>{StationMac(2), StationMac(3)}));
  EXPECT_EQ(Status(1), "dropped");
  EXPECT_EQ(StateLine("dropped stations"), "02:5A:00:00:00:01 (3000 ms left)");
  // Dropping it again finds nobody.
  EXPECT_EQ(Drop(1), NDIS_STATUS_FAILURE);

  clock_->Advance(kDroppedStationHoldOffMs - 1);
  EXPECT_EQ(Status(1), "dropped");
  clock_->Advance(1);
  EXPECT_EQ(Status(1), "associated");
  EXPECT_EQ(StateLine("dropped stations"), "none");
  // It joined anew: last in the order, its time counted from now.
  EXPECT_EQ(StationList(), (std::vector<Mac>{StationMac(2), StationMac(3), StationMac(1)}));
  clock_->Advance(2000);
  const std::vector<Detail> details = Details();
  ASSERT_EQ(details.size(), 3u);
  EXPECT_EQ(details[2], (Detail{StationMac(1), 0, -40, 2}));
  EXPECT_EQ(details[0].seconds, 7u);
}

// The hold-off holds a station back, it lets none in: a dropped station the cell refuses shows
// that cause, during the hold-off and after it.
TEST_F(StationRequests, ABlockedStationDoesNotRejoinAfterItsHoldOff) {
  ASSERT_EQ(SetSsid("TARSEL"), 0u);
  AddStations({MakeStation(1, "TARSEL"), MakeStation(2, "TARSEL")});
  ASSERT_EQ(Drop(1), 0u);
  ASSERT_EQ(Set(QV_OID_802_11_SET_ACL, AclBytes(kAclDenyListed, {StationMac(1)})), 0u);
  EXPECT_EQ(Status(1), "access control");
  clock_->Advance(kDroppedStationHoldOffMs);
  EXPECT_EQ(Status(1), "access control");
  EXPECT_EQ(StationList(), std::vector<Mac>{StationMac(2)});
  ASSERT_EQ(Set(QV_OID_802_11_SET_ACL, AclBytes(kAclDisabled, {})), 0u);
  EXPECT_EQ(StationList(), (std::vector<Mac>{StationMac(2), StationMac(1)}));

  // Out of range during its hold-off: that cause shows first, and it is still held off when it
  // comes back.
  ASSERT_EQ(Drop(2), 0u);
  EditStation(2, [](ClientStation& s) { s.inRange = false; });
  EXPECT_EQ(Status(2), "out of range");
  EditStation(2, [](ClientStation& s) { s.inRange = true; });
  EXPECT_EQ(Status(2), "dropped");
}

// A dropped station's place goes to a waiting one; the held-off station waits for room again.
TEST_F(StationRequests, ADropMakesRoomForAWaitingStation) {
  ASSERT_EQ(SetSsid("TARSEL"), 0u);
  std::vector<ClientStation> stations;
  for (uint8_t i = 1; i <= 33; ++i) stations.push_back(MakeStation(i, "TARSEL"));
  AddStations(stations);
  ASSERT_EQ(Status(33), "full");
  ASSERT_EQ(Drop(7), 0u);
  EXPECT_EQ(Status(33), "associated");
  clock_->Advance(kDroppedStationHoldOffMs);
  EXPECT_EQ(Status(7), "full");
}

// A driver restart forgets the hold-off with everything else.
TEST_F(StationRequests, ARestartEndsTheHoldOff) {
  ASSERT_EQ(SetSsid("TARSEL"), 0u);
  AddStations({MakeStation(1, "TARSEL")});
  ASSERT_EQ(Drop(1), 0u);
  Restart(0);
  ASSERT_EQ(SetSsid("TARSEL"), 0u);
  EXPECT_EQ(Status(1), "associated");
}

}  // namespace
}  // namespace sim
