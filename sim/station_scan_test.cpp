/*
 * Checks the scan list a station returns for OID_802_11_BSSID_LIST after a scan request, using
 * StationTest's byte-vector Set and Query against the default radio environment. Query buffers of
 * kBssidListSize bytes are decoded with DecodeBssidList, and buffers of kExtendedListSize bytes
 * with DecodeExtendedBssidList, whose entries also carry element bytes. Element picks one element
 * out of those bytes. The tests cover which networks appear and with what fields, how the list is
 * cut to fit a small buffer, the empty list with the radio off, and the cap of 64 entries.
 */
#include <gtest/gtest.h>

#include "sim/station_test_support.h"

namespace sim {
namespace {

using namespace adapter;
using testing::Bytes;
using testing::StationTest;

using StationScan = StationTest;

// The element with `id` among the IEs after the 12 fixed bytes, header included.
Bytes Element(const std::vector<uint8_t>& ies, uint8_t id) {
  // Skips 12 fixed bytes (8 timestamp, 2 interval, 2 capability, as the expected bytes and the
  // capability read below show), then walks elements of id byte, length byte and body; at + 2 <=
  // size keeps the header readable before the length is used to step.
  for (size_t at = 12; at + 2 <= ies.size(); at += 2 + ies[at + 1]) {
    // A matching id counts only if its whole body lies inside the buffer. For example, at 12 with
    // length 5 in a 14-byte buffer needs 19 bytes, so it is passed over and the loop then ends.
    if (ies[at] == id && at + 2 + ies[at + 1] <= ies.size()) {
      return Bytes(ies.begin() + static_cast<long>(at),
                   ies.begin() + static_cast<long>(at + 2 + ies[at + 1]));
    }
  }
  // An empty result means no complete element with that id; the tests compare against an empty
  // expectation.
  return {};
}

TEST_F(StationScan, PlainListHoldsTheNetworksInRangeAsManyAsFit) {
  // Taking HomeNet out of range leaves 7 of the 8 default networks listed.
  EditNetwork("HomeNet", [](Network& n) { n.inRange = false; });
  // Set sends a null buffer for an empty payload.
  EXPECT_EQ(Set(OID_802_11_BSSID_LIST_SCAN, {}), NDIS_STATUS_SUCCESS);
  Bytes out;
  ASSERT_EQ(Query(OID_802_11_BSSID_LIST, kBssidListSize, &out), NDIS_STATUS_SUCCESS);
  auto entries = DecodeBssidList(out);
  ASSERT_EQ(entries.size(), 7u);
  // A 4-byte count followed by fixed-size entries, with nothing after the last.
  EXPECT_EQ(out.size(), 4 + 7 * BssidEntry::kSize);
  const BssidEntry& cafe = entries[0];
  EXPECT_EQ(cafe.ssid.Text(), "CafeOpen");
  // Each entry's length field equals the 104 bytes the entry takes up.
  EXPECT_EQ(cafe.length, 104u);
  EXPECT_EQ(cafe.mac, NetworkBssid("CafeOpen"));
  EXPECT_EQ(cafe.privacy, 0u);
  EXPECT_EQ(cafe.rssi, -67);
  EXPECT_EQ(cafe.networkType, 3u);
  // The frequency in kHz: 2412000 is channel 1.
  EXPECT_EQ(cafe.config.dsConfig, 2412000u);
  EXPECT_EQ(cafe.config.beaconPeriod, 100u);
  EXPECT_EQ(cafe.infrastructureMode, 1u);
  EXPECT_EQ(cafe.rates, (std::array<uint8_t, 8>{0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24}));
  EXPECT_EQ(entries[1].ssid.Text(), "OfficeWEP");
  EXPECT_EQ(entries[1].privacy, 1u);
  EXPECT_EQ(entries[5].ssid.Text(), "PeerNone");
  // PeerNone is ad hoc (mode 0), matching its IBSS capability 0x0012 below.
  EXPECT_EQ(entries[5].infrastructureMode, 0u);
  EXPECT_EQ(entries[5].privacy, 1u);

  // A smaller buffer holds the entries that fit, and the count says so.
  ASSERT_EQ(Query(OID_802_11_BSSID_LIST, 4 + 2 * 104 + 50, &out), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(out.size(), 4 + 2 * 104u);
  EXPECT_EQ(common::LoadU32(out.data()), 2u);
  ASSERT_EQ(Query(OID_802_11_BSSID_LIST, 4, &out), NDIS_STATUS_SUCCESS);
  // A 4-byte buffer fits no entry, so only a zero count comes back.
  EXPECT_EQ(out, Bytes(4, 0));
}

TEST_F(StationScan, ExtendedListCarriesTheElementsOfEachNetwork) {
  Bytes out;
  ASSERT_EQ(Query(OID_802_11_BSSID_LIST, kExtendedListSize, &out), NDIS_STATUS_SUCCESS);
  auto entries = DecodeExtendedBssidList(out);
  // With nothing edited, all 8 default networks are in range.
  ASSERT_EQ(entries.size(), 8u);
  const ExtendedBssidEntry* lab = nullptr;
  for (const auto& e : entries) {
    if (e.base.ssid.Text() == "LabWPA") lab = &e;
  }
  ASSERT_TRUE(lab);
  EXPECT_EQ(lab->base.privacy, 1u);
  // 2422000 kHz is channel 3, which the channel element 03 01 03 below also says.
  EXPECT_EQ(lab->base.config.dsConfig, 2422000u);
  EXPECT_EQ(lab->rates, (std::array<uint8_t, 16>{0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24}));
  // Everything after the timestamp, byte for byte.
  const Bytes expected = {
      0x64, 0x00, 0x11, 0x00,                                      // interval, ESS+privacy
      0x00, 0x06, 'L',  'a',  'b',  'W',  'P',  'A',               // SSID
      0x01, 0x08, 0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24,  // rates
      0x03, 0x01, 0x03,                                            // channel 3
      0xDD, 0x16, 0x00, 0x50, 0xF2, 0x01, 0x01, 0x00,              // WPA, version 1
      0x00, 0x50, 0xF2, 0x02,                                      // group TKIP
      0x01, 0x00, 0x00, 0x50, 0xF2, 0x02,                          // pairwise TKIP
      0x01, 0x00, 0x00, 0x50, 0xF2, 0x02,                          // AKM PSK
  };
  // The element bytes start with the 8-byte timestamp, which is not compared.
  ASSERT_EQ(lab->ies.size(), 8 + expected.size());
  EXPECT_EQ(Bytes(lab->ies.begin() + 8, lab->ies.end()), expected);

  // Expected capability field per network, and its whole security element (id, length, body), or
  // empty for a network with neither an RSN nor a WPA element.
  struct Case {
    const char* ssid;
    uint16_t capability;
    Bytes security;
  };
  const Case cases[] = {
      {"HomeNet", 0x0011, {0x30, 0x14, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04, 0x01, 0x00, 0x00,
                           0x0F, 0xAC, 0x04, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x02, 0x00, 0x00}},
      {"CorpWPA2", 0x0011, {0x30, 0x14, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04, 0x01, 0x00, 0x00,
                            0x0F, 0xAC, 0x04, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x01, 0x00, 0x00}},
      {"CorpTLS", 0x0011, {0xDD, 0x16, 0x00, 0x50, 0xF2, 0x01, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02,
                           0x01, 0x00, 0x00, 0x50, 0xF2, 0x02, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x01}},
      {"PeerNone", 0x0012, {0xDD, 0x16, 0x00, 0x50, 0xF2, 0x01, 0x01, 0x00,
                            0x00, 0x50, 0xF2, 0x02, 0x01, 0x00, 0x00, 0x50,
                            0xF2, 0x00, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x00}},
      {"OfficeWEP", 0x0011, {}},
      {"CafeOpen", 0x0001, {}},
      {"PeerOpen", 0x0002, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ssid);
    const ExtendedBssidEntry* e = nullptr;
    for (const auto& entry : entries) {
      if (entry.base.ssid.Text() == c.ssid) e = &entry;
    }
    ASSERT_TRUE(e);
    ASSERT_GE(e->ies.size(), 12u);
    EXPECT_EQ(common::LoadU16(e->ies.data() + 10), c.capability);
    // Looks the element up by the expected id (48 or 221); for networks expected to have none, 221
    // is looked up and must be absent.
    Bytes security = Element(e->ies, c.security.empty() ? 221 : c.security[0]);
    EXPECT_EQ(security, c.security);
    // A network has no element 48 and no element 221 exactly when its case expects no security
    // element.
    EXPECT_EQ(Element(e->ies, 48).empty() && Element(e->ies, 221).empty(), c.security.empty());
  }
}

TEST_F(StationScan, RadioOffEmptiesTheListInBothForms) {
  SetU32(QV_OID_802_11_SET_RADIO, 0);
  Bytes out;
  // Both buffer sizes yield just a zero count.
  for (size_t size : {kBssidListSize, kExtendedListSize}) {
    ASSERT_EQ(Query(OID_802_11_BSSID_LIST, size, &out), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(out, Bytes(4, 0)) << size;
  }
}

TEST_F(StationScan, AtMost64NetworksAreListed) {
  world_->EditEnvironment([](RadioEnvironment& env) {
    // 70 added networks plus the in-range defaults, well over 64.
    for (int i = 0; i < 70; ++i) {
      Network n;
      n.ssid = "Many" + std::to_string(i);
      n.bssid = Mac{0x02, 0x44, 0, 0, 0, static_cast<uint8_t>(i)};
      env.networks.push_back(n);
    }
    return true;
  });
  Bytes out;
  // Even with 500 bytes beyond kBssidListSize, the list stops at 64 entries.
  ASSERT_EQ(Query(OID_802_11_BSSID_LIST, kBssidListSize + 500, &out), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(DecodeBssidList(out).size(), 64u);
  // The count header agrees with the number of decoded entries.
  EXPECT_EQ(common::LoadU32(out.data()), 64u);
  ASSERT_EQ(Query(OID_802_11_BSSID_LIST, kExtendedListSize, &out), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(common::LoadU32(out.data()), 64u);
  EXPECT_EQ(DecodeExtendedBssidList(out).size(), 64u);
}

}  // namespace
}  // namespace sim
