/*
 * Drives one simulated board's station driver through OID requests and checks the link it settles
 * on against the radio environment, which SetUp extends with an open WEP network and a WPA-None
 * AES one. Each test programs the driver as the connect worker does, with the SSID last. It then
 * reads back the connection, BSSID, RSSI, link speed, frame counters and association information.
 * The driver settles against the environment and the virtual clock on every request, so
 * environment edits and clock advances show at the next query. StationHandshake adds the
 * supplicant's side of the 4-way handshake and EAP credential checks against the world's
 * authenticator.
 */
#include <gtest/gtest.h>

#include "sim/eapol.h"
#include "sim/security.h"
#include "sim/station_test_support.h"

namespace sim {
namespace {

using namespace adapter;
using testing::Bytes;
using testing::StationTest;

class StationLink : public StationTest {
 protected:
  // OpenWEP combines WEP with open authentication, and PeerAes is an ad hoc WPA-None network using
  // CCMP, so the join tables below can cover both combinations.
  void SetUp() override {
    StationTest::SetUp();
    // Networks the default environment lacks: open WEP, and WPA-None with AES.
    world_->EditEnvironment([](RadioEnvironment& env) {
      Network wep;
      wep.ssid = "OpenWEP";
      wep.bssid = Mac{0x02, 0x1A, 0x11, 0x00, 0x00, 0x20};
      wep.security = Security::Wep;
      wep.key = "0102030405";
      Network aes;
      aes.ssid = "PeerAes";
      aes.bssid = Mac{0x02, 0x1A, 0x11, 0x00, 0x00, 0x21};
      aes.adhoc = true;
      aes.security = Security::WpaNone;
      aes.cipher = Cipher::Ccmp;
      aes.passphrase = "aes-passphrase";
      env.networks.push_back(wep);
      env.networks.push_back(aes);
      return true;
    });
  }

  // The defaults describe an open infrastructure join (mode 1, open authentication, no
  // encryption), which is why a plain {} joins CafeOpen.
  struct Settings {
    uint32_t mode = 1;
    uint32_t auth = kAuthOpen;
    uint32_t encryption = kEncDisabled;
    std::string wepKey;  // transmit key text
    Bytes addKey;
  };

  // Programs the driver the way the connect worker does, then sets the SSID.
  void Join(const std::string& ssid, const Settings& s) {
    ASSERT_EQ(SetU32(OID_802_11_INFRASTRUCTURE_MODE, s.mode), 0u);
    ASSERT_EQ(SetU32(OID_802_11_AUTHENTICATION_MODE, s.auth), 0u);
    if (!s.wepKey.empty()) {
      WepKey k;
      // The high bit of the key index marks the key as the transmit key; the index itself is 0.
      k.keyIndex = 0x80000000u;
      k.key = *WepKeyBytes(s.wepKey);
      ASSERT_EQ(Set(OID_802_11_ADD_WEP, k.Encode()), 0u);
    }
    if (!s.addKey.empty()) {
      AddKey k;
      k.key = s.addKey;
      ASSERT_EQ(Set(OID_802_11_ADD_KEY, k.Encode()), 0u);
    }
    // Encryption follows the keys, and the SSID set after it is what makes the driver choose and
    // join a network.
    ASSERT_EQ(SetU32(OID_802_11_WEP_STATUS, s.encryption), 0u);
    ASSERT_EQ(SetSsid(ssid), 0u);
  }

  // Takes the first n bytes of the pass phrase's PBKDF2 key as ADD_KEY material: the tables use 32
  // bytes for a TKIP WPA-None network and 16 for an AES one.
  Bytes PskPrefix(const char* passphrase, const char* ssid, size_t n) {
    auto psk = PreSharedKey(passphrase, ssid);
    return Bytes(psk->begin(), psk->begin() + static_cast<long>(n));
  }

  bool JoinedTo(const std::string& ssid) {
    Bytes out;
    // Connected alone would also hold for an IBSS of the board's own, so the BSSID and the
    // reported SSID must name the network as well.
    return Connected() && Bssid() == NetworkBssid(ssid) && Query(OID_802_11_SSID, 36, &out) == 0 &&
           Ssid::Decode(out)->Text() == ssid;
  }

  // The clock is virtual, and advancing it is the only thing that moves association delays and
  // traffic counters.
  void Advance(uint64_t ms) { clock_->Advance(ms); }
};

TEST_F(StationLink, EverySecurityKindJoinsWithFittingSettings) {
  struct Case {
    const char* ssid;
    Settings settings;
  };
  const Case cases[] = {
      {"CafeOpen", {1, kAuthOpen, kEncDisabled, "", {}}},
      {"CafeOpen", {1, kAuthAuto, kEncDisabled, "", {}}},
      {"OfficeWEP", {1, kAuthShared, kEncWepEnabled, "Tarsel-WEP-13", {}}},
      {"OfficeWEP", {1, kAuthAuto, kEncWepEnabled, "Tarsel-WEP-13", {}}},
      {"OpenWEP", {1, kAuthOpen, kEncWepEnabled, "0102030405", {}}},
      {"LabWPA", {1, kAuthWpaPsk, kEncTkipEnabled, "", {}}},
      {"HomeNet", {1, kAuthWpaPsk, kEncAesEnabled, "", {}}},
      {"CorpWPA2", {1, kAuthWpa2, kEncAesEnabled, "", {}}},
      {"CorpTLS", {1, kAuthWpa, kEncTkipEnabled, "", {}}},
      {"PeerNone",
       {0, kAuthWpaNone, kEncTkipEnabled, "", PskPrefix("adhoc-passphrase", "PeerNone", 32)}},
      {"PeerAes",
       {0, kAuthWpaNone, kEncAesEnabled, "", PskPrefix("aes-passphrase", "PeerAes", 16)}},
      {"PeerOpen", {0, kAuthOpen, kEncDisabled, "", {}}},
  };
  // All cases reuse one driver without a restart, so each Join has to replace every setting the
  // previous case left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ssid);
    Join(c.ssid, c.settings);
    EXPECT_TRUE(JoinedTo(c.ssid));
    // The RSSI query returns the environment's signed value for the joined network, seen as its
    // 32-bit pattern.
    EXPECT_EQ(QueryU32(OID_802_11_RSSI),
              static_cast<uint32_t>(world_->Environment().Find(c.ssid)->rssi));
    EXPECT_GT(*QueryU32(OID_GEN_LINK_SPEED), 0u);
  }
}

TEST_F(StationLink, SettingsThatDoNotFitDoNotJoin) {
  struct Case {
    const char* what;
    const char* ssid;
    Settings settings;
  };
  const Case cases[] = {
      {"WEP on an open network", "CafeOpen", {1, kAuthOpen, kEncWepEnabled, "abcde", {}}},
      {"shared key network, open authentication",
       "OfficeWEP",
       {1, kAuthOpen, kEncWepEnabled, "Tarsel-WEP-13", {}}},
      {"wrong WEP key", "OfficeWEP", {1, kAuthShared, kEncWepEnabled, "Tarsel-WEP-14", {}}},
      {"WEP network without encryption", "OfficeWEP", {1, kAuthShared, kEncDisabled, "", {}}},
      {"open WEP network, shared authentication",
       "OpenWEP",
       {1, kAuthShared, kEncWepEnabled, "0102030405", {}}},
      {"TKIP on a CCMP network", "HomeNet", {1, kAuthWpaPsk, kEncTkipEnabled, "", {}}},
      {"WPA on a WPA2-PSK network", "HomeNet", {1, kAuthWpa, kEncAesEnabled, "", {}}},
      {"WPA2 on a WPA network", "CorpTLS", {1, kAuthWpa2, kEncTkipEnabled, "", {}}},
      {"PSK on an 802.1X network", "CorpWPA2", {1, kAuthWpaPsk, kEncAesEnabled, "", {}}},
      {"ad hoc network in infrastructure mode", "PeerOpen", {1, kAuthOpen, kEncDisabled, "", {}}},
      {"SSID nobody has", "Nowhere", {1, kAuthOpen, kEncDisabled, "", {}}},
  };
  // A join that does not fit leaves no link at all: no BSSID, and link speed 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Join(c.ssid, c.settings);
    EXPECT_FALSE(Connected());
    EXPECT_FALSE(Bssid());
    EXPECT_EQ(QueryU32(OID_GEN_LINK_SPEED), 0u);
  }
}

TEST_F(StationLink, AdHocModeStartsItsOwnIbssWhenNothingFits) {
  Bytes out;
  ASSERT_EQ(Query(OID_802_11_CONFIGURATION, 32, &out), 0u);
  // Offset 12 of the configuration structure is the DS configuration; putting channel 3 there sets
  // the channel the driver's own IBSS uses, checked in each case below.
  common::StoreU32(out.data() + 12, ChannelToDsConfig(3));
  ASSERT_EQ(Set(OID_802_11_CONFIGURATION, out), 0u);
  struct Case {
    const char* what;
    const char* ssid;
    Settings settings;
  };
  const Case cases[] = {
      {"nobody there", "Lonely", {0, kAuthOpen, kEncDisabled, "", {}}},
      {"wrong WPA-None key",
       "PeerNone",
       {0, kAuthWpaNone, kEncTkipEnabled, "", PskPrefix("wrong-passphrase", "PeerNone", 32)}},
      {"AES key length on a TKIP network",
       "PeerNone",
       {0, kAuthWpaNone, kEncTkipEnabled, "", PskPrefix("adhoc-passphrase", "PeerNone", 16)}},
      {"infrastructure network", "CafeOpen", {0, kAuthOpen, kEncDisabled, "", {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Join(c.ssid, c.settings);
    // In ad hoc mode a network that does not fit leads to an IBSS of the board's own rather than
    // to no link, and its BSSID is the same whatever the SSID.
    EXPECT_TRUE(Connected());
    EXPECT_EQ(Bssid(), (Mac{0x02, 0x0E, 0x2E, 0x5A, 0x00, 0x01}));
    ASSERT_EQ(Query(OID_802_11_SSID, 36, &out), 0u);
    EXPECT_EQ(Ssid::Decode(out)->Text(), c.ssid);
    world_->WithBoard(0, [](Board& b) { EXPECT_EQ(b.Station().CurrentLink()->channel, 3); });
  }
  // Without OFDM rates (AdhocOfdm 0) an IBSS runs at 11 Mbit/s.
  EXPECT_EQ(QueryU32(OID_GEN_LINK_SPEED), 110000u);
}

TEST_F(StationLink, ParkingSsidsMatchNoNetworkAndStartNoIbss) {
  SetU32(OID_802_11_INFRASTRUCTURE_MODE, 0);
  // Filled SSIDs act as parking SSIDs: even in ad hoc mode they join nothing and start no IBSS,
  // and the state view marks them parked.
  EXPECT_EQ(Set(OID_802_11_SSID, testing::SsidBytes(Ssid::Filled('A'))), 0u);
  EXPECT_FALSE(Connected());
  SetU32(OID_802_11_INFRASTRUCTURE_MODE, 1);
  EXPECT_EQ(Set(OID_802_11_SSID, testing::SsidBytes(Ssid::Filled(0x1F))), 0u);
  EXPECT_FALSE(Connected());
  EXPECT_EQ(StateLine("desired SSID").find("(parked)") != std::string::npos, true);
}

TEST_F(StationLink, AssociationWaitsForTheNetworksDelay) {
  EditNetwork("CafeOpen", [](Network& n) { n.associationDelayMs = 2000; });
  Join("CafeOpen", {});
  EXPECT_FALSE(Connected());
  // The delay counts from the SSID set: after 1999 ms of a 2000 ms delay nothing is joined, and 1
  // ms later the join happens.
  Advance(1999);
  EXPECT_FALSE(Connected());
  Advance(1);
  EXPECT_TRUE(JoinedTo("CafeOpen"));
  // A new SSID set starts a new association, and the delay with it.
  SetSsid("CafeOpen");
  EXPECT_FALSE(Connected());
  Advance(2000);
  EXPECT_TRUE(Connected());
}

TEST_F(StationLink, LeavingRangeDropsTheLinkAndComingBackJoinsAgain) {
  Join("CafeOpen", {});
  ASSERT_TRUE(JoinedTo("CafeOpen"));
  // The SSID stays desired while the network is out of range, so its return rejoins at the next
  // request and reports the RSSI of the edited network.
  EditNetwork("CafeOpen", [](Network& n) { n.inRange = false; });
  EXPECT_FALSE(Connected());
  EXPECT_FALSE(Bssid());
  EditNetwork("CafeOpen", [](Network& n) {
    n.inRange = true;
    n.rssi = -81;
  });
  EXPECT_TRUE(JoinedTo("CafeOpen"));
  EXPECT_EQ(QueryU32(OID_802_11_RSSI), static_cast<uint32_t>(-81));

  world_->EditEnvironment([](RadioEnvironment& env) {
    // Removing the network from the environment drops the link just as leaving range does.
    std::erase_if(env.networks, [](const Network& n) { return n.ssid == "CafeOpen"; });
    return true;
  });
  EXPECT_FALSE(Connected());
}

TEST_F(StationLink, RadioOffDropsTheLinkAndRadioOnJoinsAgain) {
  Join("CafeOpen", {});
  ASSERT_TRUE(Connected());
  // Radio off drops the link but keeps the desired SSID, which is why radio on rejoins without
  // another SSID set.
  SetU32(QV_OID_802_11_SET_RADIO, 0);
  EXPECT_FALSE(Connected());
  SetU32(QV_OID_802_11_SET_RADIO, 1);
  EXPECT_TRUE(JoinedTo("CafeOpen"));
}

TEST_F(StationLink, DisassociateAndANewModeForgetTheSsid) {
  for (uint32_t oid : {OID_802_11_DISASSOCIATE, OID_802_11_INFRASTRUCTURE_MODE}) {
    Join("CafeOpen", {});
    ASSERT_TRUE(Connected());
    // Both requests clear the desired SSID, so nothing rejoins afterwards; a mode set does this
    // even when the mode is unchanged.
    EXPECT_EQ(oid == OID_802_11_DISASSOCIATE ? Set(oid, {}) : SetU32(oid, 1), 0u);
    EXPECT_FALSE(Connected());
    EXPECT_EQ(StateLine("desired SSID"), "none");
  }
}

TEST_F(StationLink, ChangedSettingsThatNoLongerFitDropTheLink) {
  Join("OfficeWEP", {1, kAuthShared, kEncWepEnabled, "Tarsel-WEP-13", {}});
  ASSERT_TRUE(Connected());
  WepKey k;
  k.keyIndex = 0x80000000u;
  k.key = *WepKeyBytes("other");
  // A transmit key the network does not use makes the joined BSS no longer fit the settings, so
  // the settle after this set drops it.
  Set(OID_802_11_ADD_WEP, k.Encode());
  EXPECT_FALSE(Connected());
}

TEST_F(StationLink, CountersAdvanceOnlyWhileConnected) {
  // Frames grow at 20 sent and 25 received per second of link time. The 10 s before the join add
  // nothing, 1 s joined gives 20/25, the 5 s out of range add nothing, and one more second gives
  // 40/50.
  EXPECT_EQ(QueryU32(OID_GEN_XMIT_OK), 0u);
  Advance(10000);
  EXPECT_EQ(QueryU32(OID_GEN_RCV_OK), 0u);
  Join("CafeOpen", {});
  Advance(1000);
  EXPECT_EQ(QueryU32(OID_GEN_XMIT_OK), 20u);
  EXPECT_EQ(QueryU32(OID_GEN_RCV_OK), 25u);
  EditNetwork("CafeOpen", [](Network& n) { n.inRange = false; });
  Advance(5000);
  EXPECT_EQ(QueryU32(OID_GEN_XMIT_OK), 20u);
  EditNetwork("CafeOpen", [](Network& n) { n.inRange = true; });
  Advance(1000);
  EXPECT_EQ(QueryU32(OID_GEN_XMIT_OK), 40u);
  EXPECT_EQ(QueryU32(OID_GEN_RCV_OK), 50u);
}

TEST_F(StationLink, CountersGrowOnlyTheWaysTheNetworksTrafficFlows) {
  struct Case {
    Traffic traffic;
    uint32_t xmit, rcv;  // growth over one second joined
  };
  const Case cases[] = {
      {Traffic::Both, 20, 25},
      {Traffic::Send, 20, 0},
      {Traffic::Receive, 0, 25},
      {Traffic::Idle, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TrafficName(c.traffic));
    // Traffic is edited before each join, and growth is measured from the current counters because
    // the cases share one driver.
    EditNetwork("CafeOpen", [&](Network& n) { n.traffic = c.traffic; });
    const uint32_t xmit = *QueryU32(OID_GEN_XMIT_OK), rcv = *QueryU32(OID_GEN_RCV_OK);
    Join("CafeOpen", {});
    ASSERT_TRUE(JoinedTo("CafeOpen"));
    EXPECT_EQ(StateLine("traffic"), TrafficName(c.traffic));
    Advance(1000);
    EXPECT_EQ(*QueryU32(OID_GEN_XMIT_OK) - xmit, c.xmit);
    EXPECT_EQ(*QueryU32(OID_GEN_RCV_OK) - rcv, c.rcv);
  }
}

TEST_F(StationLink, ATrafficChangeCountsFromWhenItIsMade) {
  Join("CafeOpen", {});
  struct Step {
    Traffic traffic;  // set, then the clock advances
    uint64_t ms;
    uint32_t xmit, rcv;  // the counters after it
  };
  // Each change counts from when it is made: Both for 1 s gives 20/25, Send for 1 s gives 40/25,
  // Receive for 2 s gives 40/75, Idle for 5 s changes nothing, and Both for 1 s gives 60/100.
  const Step steps[] = {
      {Traffic::Both, 1000, 20, 25},    {Traffic::Send, 1000, 40, 25},
      {Traffic::Receive, 2000, 40, 75}, {Traffic::Idle, 5000, 40, 75},
      {Traffic::Both, 1000, 60, 100},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(TrafficName(s.traffic));
    EditNetwork("CafeOpen", [&](Network& n) { n.traffic = s.traffic; });
    Advance(s.ms);
    EXPECT_EQ(QueryU32(OID_GEN_XMIT_OK), s.xmit);
    EXPECT_EQ(QueryU32(OID_GEN_RCV_OK), s.rcv);
  }
  // None of the traffic edits dropped the link.
  ASSERT_TRUE(JoinedTo("CafeOpen"));
}

TEST_F(StationLink, LinkSpeedFollowsThePhyModeAndTheDesiredRates) {
  Join("CafeOpen", {});
  struct Case {
    uint32_t phyMode;
    Bytes rates;
    uint32_t speed;
  };
  // Rates are in 500 kbit/s units and the speed is in 100 bit/s units, so the top rate 108 gives
  // 540000, 22 gives 110000 and 2 gives 10000. In PHY mode 1 the 108 list gives only 110000. 0x96
  // counts as 22 once the basic-rate bit 0x80 is masked off.
  const Case cases[] = {
      {0, {108, 96, 72, 48, 22, 11, 4, 2}, 540000}, {1, {108, 96, 72, 48, 22, 11, 4, 2}, 110000},
      {0, {22, 11, 4, 2, 0, 0, 0, 0}, 110000},      {0, {2, 0, 0, 0, 0, 0, 0, 0}, 10000},
      {0, {0x96, 0x8B, 0, 0, 0, 0, 0, 0}, 110000},  // basic-rate bit ignored
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetU32(QV_OID_802_11_SET_PHY_MODE, c.phyMode), 0u);
    ASSERT_EQ(Set(OID_802_11_DESIRED_RATES, c.rates), 0u);
    EXPECT_EQ(QueryU32(OID_GEN_LINK_SPEED), c.speed) << c.phyMode << " " << int(c.rates[0]);
  }
}

TEST_F(StationLink, AssociationInformationDescribesTheJoin) {
  Join("HomeNet", {1, kAuthWpaPsk, kEncAesEnabled, "", {}});
  ASSERT_TRUE(Connected());
  Bytes out;
  // The reply is a 40-byte fixed part, then the request elements at the offset stored at 20, then
  // the response elements at the offset stored at 36. Their lengths are at 16 and 32.
  ASSERT_EQ(Query(OID_802_11_ASSOCIATION_INFORMATION, 512, &out), 0u);
  const Bytes request = {0x00, 0x07, 'H',  'o',  'm',  'e',  'N',  'e',  't',  0x01, 0x08,
                         0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24, 0x30, 0x14, 0x01,
                         0x00, 0x00, 0x0F, 0xAC, 0x04, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04,
                         0x01, 0x00, 0x00, 0x0F, 0xAC, 0x02, 0x00, 0x00};
  const Bytes response = {0x01, 0x08, 0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24};
  ASSERT_EQ(out.size(), 40 + request.size() + response.size());
  const Mac bssid = NetworkBssid("HomeNet");
  EXPECT_EQ(common::LoadU32(out.data()), 40u);
  EXPECT_EQ(common::LoadU16(out.data() + 4), 7u);
  EXPECT_EQ(common::LoadU16(out.data() + 6), 0x0011u);
  EXPECT_EQ(common::LoadU16(out.data() + 8), 10u);
  EXPECT_EQ(Bytes(out.begin() + 10, out.begin() + 16), Bytes(bssid.begin(), bssid.end()));
  EXPECT_EQ(common::LoadU32(out.data() + 16), request.size());
  EXPECT_EQ(common::LoadU32(out.data() + 20), 40u);
  EXPECT_EQ(common::LoadU16(out.data() + 24), 7u);
  EXPECT_EQ(common::LoadU16(out.data() + 26), 0x0011u);
  EXPECT_EQ(common::LoadU16(out.data() + 28), 0u);
  EXPECT_EQ(common::LoadU16(out.data() + 30), 0xC001u);
  EXPECT_EQ(common::LoadU32(out.data() + 32), response.size());
  EXPECT_EQ(common::LoadU32(out.data() + 36), 40 + request.size());
  EXPECT_EQ(Bytes(out.begin() + 40, out.begin() + 40 + static_cast<long>(request.size())), request);
  EXPECT_EQ(Bytes(out.end() - static_cast<long>(response.size()), out.end()), response);

  const size_t whole = out.size();
  Bytes buffer(whole, 0xEE);
  uint32_t got = 7;
  // A buffer one byte short fails with BUFFER_TOO_SHORT, reports 0 bytes written and leaves the
  // 0xEE filler untouched.
  EXPECT_EQ(world_->Request(handle_, 0, OID_802_11_ASSOCIATION_INFORMATION, buffer.data(),
                            static_cast<uint32_t>(whole - 1), &got),
            NDIS_STATUS_BUFFER_TOO_SHORT);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(buffer, Bytes(whole, 0xEE));
}

// Without a link the association information tells what became of the request: the status code
// of a refusal (no association id, no response elements), no response fields while the network
// has not answered, and nothing at all when no network of the name is in range.
TEST_F(StationLink, AssociationInformationTellsWhyNothingJoined) {
  struct Case {
    const char* what;
    const char* ssid;
    Settings settings;
    std::function<void(Network&)> edit;
    uint32_t queryStatus;
    uint16_t responseFields, status;
  };
  const Case cases[] = {
      {"wrong WEP key",
       "OfficeWEP",
       {1, kAuthShared, kEncWepEnabled, "Wrong-WEP-key", {}},
       nullptr,
       0,
       0x0003,
       15},
      {"open system where shared is needed",
       "OfficeWEP",
       {1, kAuthOpen, kEncWepEnabled, "Tarsel-WEP-13", {}},
       nullptr,
       0,
       0x0003,
       13},
      {"privacy for an open network",
       "CafeOpen",
       {1, kAuthOpen, kEncWepEnabled, "0102030405", {}},
       nullptr,
       0,
       0x0003,
       10},
      {"WPA2 with TKIP",
       "HomeNet",
       {1, kAuthWpaPsk, kEncTkipEnabled, "", {}},
       nullptr,
       0,
       0x0003,
       42},
      {"refused by the network",
       "CafeOpen",
       {},
       [](Network& n) { n.refuseStatus = 17; },
       0,
       0x0003,
       17},
      {"not answered yet",
       "CafeOpen",
       {},
       [](Network& n) { n.associationDelayMs = 60000; },
       0,
       0x0000,
       0},
      {"out of range",
       "CafeOpen",
       {},
       [](Network& n) { n.inRange = false; },
       NDIS_STATUS_ADAPTER_NOT_READY,
       0,
       0},
  };
  // Each case restores the unedited environment, so one case's refusal or delay cannot carry into
  // the next.
  const RadioEnvironment before = world_->Environment();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world_->SetEnvironment(before);
    if (c.edit) EditNetwork(c.ssid, c.edit);
    Join(c.ssid, c.settings);
    ASSERT_FALSE(Connected());
    Bytes out;
    ASSERT_EQ(Query(OID_802_11_ASSOCIATION_INFORMATION, 512, &out), c.queryStatus);
    // Out of range there is no attempt to describe, so the query fails and the fields are not
    // checked.
    if (c.queryStatus != 0) continue;
    ASSERT_GE(out.size(), 40u);
    const Mac bssid = NetworkBssid(c.ssid);
    EXPECT_EQ(Bytes(out.begin() + 10, out.begin() + 16), Bytes(bssid.begin(), bssid.end()));
    EXPECT_EQ(common::LoadU16(out.data() + 24), c.responseFields);
    EXPECT_EQ(common::LoadU16(out.data() + 28), c.status);
    EXPECT_EQ(common::LoadU16(out.data() + 30), 0u);  // no association id
    EXPECT_EQ(common::LoadU32(out.data() + 32), 0u);  // no response elements
  }
  // A refusal ends with the link that follows: the information describes the join again.
  world_->SetEnvironment(before);
  Join("CafeOpen", {});
  ASSERT_TRUE(Connected());
  Bytes out;
  ASSERT_EQ(Query(OID_802_11_ASSOCIATION_INFORMATION, 512, &out), 0u);
  EXPECT_EQ(common::LoadU16(out.data() + 24), 7u);
}

TEST_F(StationLink, WpaProbeSettingsDecideWhatIsAccepted) {
  struct Case {
    WpaProbeMode mode;
    uint32_t best;
    uint32_t authStatus, authReads;  // after setting WPA (3) over open (0)
    uint32_t aes, tkip;              // status of setting 6 and 4
  };
  // Incapable refuses WPA authentication outright; Mismatch accepts the set but reads back open.
  // Best cipher 6 takes AES and TKIP, 4 only TKIP, and 0 neither.
  const Case cases[] = {
      {WpaProbeMode::Capable, 6, NDIS_STATUS_SUCCESS, kAuthWpa, 0, 0},
      {WpaProbeMode::Capable, 4, NDIS_STATUS_SUCCESS, kAuthWpa, NDIS_STATUS_INVALID_DATA, 0},
      {WpaProbeMode::Capable, 0, NDIS_STATUS_SUCCESS, kAuthWpa, NDIS_STATUS_INVALID_DATA,
       NDIS_STATUS_INVALID_DATA},
      {WpaProbeMode::Incapable, 6, NDIS_STATUS_INVALID_DATA, kAuthOpen, 0, 0},
      {WpaProbeMode::Mismatch, 6, NDIS_STATUS_SUCCESS, kAuthOpen, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(WpaProbeModeName(c.mode)) + " " + std::to_string(c.best));
    std::string error;
    ASSERT_TRUE(world_->SetProbe(0, {c.mode, c.best}, &error)) << error;
    // These unchecked sets give every case the same starting point.
    SetU32(OID_802_11_AUTHENTICATION_MODE, kAuthOpen);
    SetU32(OID_802_11_WEP_STATUS, kEncDisabled);
    EXPECT_EQ(SetU32(OID_802_11_AUTHENTICATION_MODE, kAuthWpa), c.authStatus);
    EXPECT_EQ(QueryU32(OID_802_11_AUTHENTICATION_MODE), c.authReads);
    EXPECT_EQ(SetU32(OID_802_11_WEP_STATUS, kEncAesEnabled), c.aes);
    EXPECT_EQ(SetU32(OID_802_11_WEP_STATUS, kEncTkipEnabled), c.tkip);
    // The query reports the key-absent form of the last WPA cipher set that succeeded, or Disabled
    // when both were refused; WEP is accepted in every case.
    EXPECT_EQ(QueryU32(OID_802_11_WEP_STATUS), c.tkip == 0  ? kEncTkipKeyAbsent
                                               : c.aes == 0 ? kEncAesKeyAbsent
                                                            : kEncDisabled);
    EXPECT_EQ(SetU32(OID_802_11_WEP_STATUS, kEncWepEnabled), 0u);
  }
  std::string error;
  // SetProbe refuses a best cipher outside the three accepted values and a board number the world
  // does not have.
  EXPECT_FALSE(world_->SetProbe(0, {WpaProbeMode::Capable, 5}, &error));
  EXPECT_FALSE(world_->SetProbe(7, {WpaProbeMode::Capable, 6}, &error));
}

TEST_F(StationLink, ThePortOpensOnTheServicesWordAndClosesWithANewAssociation) {
  std::string error;
  EXPECT_FALSE(world_->AuthorizePort(0, true, &error));  // no link yet
  Join("LabWPA", {1, kAuthWpaPsk, kEncTkipEnabled, "", {}});
  ASSERT_TRUE(Connected());
  EXPECT_EQ(StateLine("port authorised"), "no");
  // Encryption reads as key absent before authorisation and as enabled once the port opens.
  EXPECT_EQ(QueryU32(OID_802_11_WEP_STATUS), kEncTkipKeyAbsent);
  ASSERT_TRUE(world_->AuthorizePort(0, true, &error)) << error;
  EXPECT_EQ(StateLine("port authorised"), "yes");
  EXPECT_EQ(QueryU32(OID_802_11_WEP_STATUS), kEncTkipEnabled);
  // A new SSID set makes a new association, which starts unauthorised again even though the same
  // network is joined.
  SetSsid("LabWPA");
  EXPECT_TRUE(Connected());
  EXPECT_EQ(StateLine("port authorised"), "no");
  ASSERT_TRUE(world_->AuthorizePort(0, true, &error));
  // The service can close the port again with a false verdict.
  ASSERT_TRUE(world_->AuthorizePort(0, false, &error));
  EXPECT_EQ(StateLine("port authorised"), "no");
}

// The supplicant's side of the 4-way handshake, as the authentication service computes it.
class StationHandshake : public StationLink {
 protected:
  // The version comes from message 1's key info and selects the MIC: HMAC-SHA1 with version 2 for
  // CCMP, otherwise the TKIP MIC.
  struct Supplicant {
    eapol::Ptk ptk{};
    uint16_t version = 0;  // key descriptor version: 1 TKIP, 2 CCMP
    bool ccmp = false;
  };

  // Messages 1 and 2: the network's nonce in, ours out with a MIC from `passphrase`'s key.
  Supplicant SendMessage2(const std::string& passphrase, std::vector<uint8_t>* message3) {
    std::vector<uint8_t> message1;
    eapol::Addr aa{}, spa{};
    std::string error;
    Supplicant s;
    // HandshakeBegin yields message 1 and the two addresses the PTK derivation needs.
    EXPECT_TRUE(world_->HandshakeBegin(0, &message1, &aa, &spa, &error)) << error;
    auto m1 = eapol::Decode(message1);
    if (!m1) {
      ADD_FAILURE() << "message 1 does not decode";
      return s;
    }
    s.version = m1->keyInfo & eapol::kInfoVersionMask;
    s.ccmp = s.version == eapol::kKeyVersionHmacSha1;
    const eapol::Nonce snonce = eapol::authenticator::RandomNonce();
    auto pmk = PreSharedKey(passphrase, "LabWPA");
    // A wrong pass phrase gives a different PMK and so a different PTK, so the network rejects
    // message 2's MIC and sends no message 3.
    s.ptk = eapol::authenticator::DerivePtk(*pmk, aa, spa, m1->nonce, snonce);
    eapol::Frame f2;
    f2.rsn = m1->rsn;
    f2.keyInfo = static_cast<uint16_t>(s.version | eapol::kInfoPairwise | eapol::kInfoMic);
    f2.replay = m1->replay;
    f2.nonce = snonce;
    std::vector<uint8_t> message2 = eapol::Encode(f2);
    // Signing writes the MIC into the encoded frame, so every other field must be set before it.
    eapol::authenticator::Sign(s.ptk, s.ccmp, message2);
    EXPECT_TRUE(world_->HandshakeMessage2(0, message2, message3, &error)) << error;
    return s;
  }

  std::vector<uint8_t> Message4(const Supplicant& s) {
    eapol::Frame f4;
    f4.keyInfo = static_cast<uint16_t>(s.version | eapol::kInfoPairwise | eapol::kInfoMic);
    f4.replay = 2;
    std::vector<uint8_t> message4 = eapol::Encode(f4);
    eapol::authenticator::Sign(s.ptk, s.ccmp, message4);
    return message4;
  }
};

TEST_F(StationHandshake, TheNetworkChecksBothMicsBeforeItOpensThePort) {
  struct Case {
    const char* what;
    const char* passphrase;
    bool spoilMessage4;
    bool message3, opened;
  };
  const Case cases[] = {
      {"the network's pass phrase", "lab-passphrase", false, true, true},
      {"another pass phrase", "lab-passphrasf", false, false, false},
      {"message 4 with a spoilt MIC", "lab-passphrase", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Join("LabWPA", {1, kAuthWpaPsk, kEncTkipEnabled, "", {}});
    ASSERT_TRUE(JoinedTo("LabWPA"));
    std::vector<uint8_t> message3;
    const Supplicant s = SendMessage2(c.passphrase, &message3);
    // Message 3 comes back only when message 2's MIC checks, and its own MIC must verify under the
    // same PTK.
    EXPECT_EQ(!message3.empty(), c.message3);
    if (!message3.empty()) {
      EXPECT_EQ(eapol::authenticator::Mic(s.ptk, s.ccmp, message3), eapol::MicOf(message3));
    }
    std::vector<uint8_t> message4 = Message4(s);
    // Flipping a bit in the MIC's last byte spoils only message 4, so message 3 still arrives but
    // the port stays closed.
    if (c.spoilMessage4) message4[eapol::kMicAt + eapol::kMicSize - 1] ^= 1;
    std::string error;
    EXPECT_EQ(world_->HandshakeMessage4(0, message4, &error), c.opened) << error;
    EXPECT_EQ(StateLine("port authorised"), c.opened ? "yes" : "no");
  }
}

TEST_F(StationHandshake, TheAuthenticationServerJudgesTheOfferedCredentials) {
  // CorpTLS accepts the client certificate whose serial is given as 0A1B.
  EditNetwork("CorpTLS", [](Network& n) { n.eap.certSerial = "0A1B"; });
  struct Case {
    const char* what;
    const char* ssid;
    World::EapCredentialsOffered offered;
    bool accepted;
    const char* reason;  // the server's words on a rejection
  };
  // The offered serial bytes match the configured text in reverse order: {0x1B, 0x0A} is accepted
  // for 0A1B and {0x0A, 0x1B} is not. Methods 25, 21 and 13 are PEAP, TTLS and TLS.
  const Case cases[] = {
      {"PEAP, right password", "CorpWPA2", {25, "alice", "alice-secret", "", {}}, true, ""},
      {"PEAP, wrong password",
       "CorpWPA2",
       {25, "alice", "alice-secreT", "", {}},
       false,
       "wrong password"},
      {"PEAP, password cut short",
       "CorpWPA2",
       {25, "alice", "alice-secre", "", {}},
       false,
       "wrong password"},
      {"PEAP, password too long",
       "CorpWPA2",
       {25, "alice", "alice-secret!", "", {}},
       false,
       "wrong password"},
      {"PEAP, another identity",
       "CorpWPA2",
       {25, "bob", "alice-secret", "", {}},
       false,
       "unknown user"},
      {"another method",
       "CorpWPA2",
       {21, "alice", "alice-secret", "", {}},
       false,
       "EAP method ttls not allowed"},
      {"TLS, certificate and serial",
       "CorpTLS",
       {13, "", "", "Tarsel Test Client", {0x1B, 0x0A}},
       true,
       ""},
      {"TLS, serial bytes reversed",
       "CorpTLS",
       {13, "", "", "Tarsel Test Client", {0x0A, 0x1B}},
       false,
       "client certificate not accepted"},
      {"TLS, another certificate",
       "CorpTLS",
       {13, "", "", "Someone Else", {0x1B, 0x0A}},
       false,
       "client certificate not accepted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool wpa2 = std::string(c.ssid) == "CorpWPA2";
    Join(c.ssid, {1, wpa2 ? kAuthWpa2 : kAuthWpa, wpa2 ? kEncAesEnabled : kEncTkipEnabled, "", {}});
    ASSERT_TRUE(JoinedTo(c.ssid));
    // The flag starts opposite to the expectation, so the check shows that EapAuthenticate
    // actually wrote it.
    bool accepted = !c.accepted;
    std::string chain, reason, error;
    ASSERT_TRUE(world_->EapAuthenticate(0, c.offered, &accepted, &chain, &reason, &error)) << error;
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(reason, c.reason);
  }
  std::string chain, reason, error;
  bool accepted = false;
  Join("CafeOpen", {});
  // On a network without 802.1X the call fails outright and explains why in error, instead of
  // returning a rejection.
  EXPECT_FALSE(world_->EapAuthenticate(0, {25, "alice", "alice-secret", "", {}}, &accepted, &chain,
                                       &reason, &error));
  EXPECT_NE(error.find("not associated with an 802.1X network"), std::string::npos) << error;
}

}  // namespace
}  // namespace sim
