// The adapter operations against an in-process simulated board: request sequences from the
// board's log, and the driver-key values of the set-then-store settings.
#include <gtest/gtest.h>

#include <functional>

#include "adapter/capability.h"
#include "adapter/driver_params.h"
#include "adapter/oids.h"
#include "adapter/region.h"
#include "adapter/zadapter.h"
#include "common/bytes.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "sim/testing.h"

namespace adapter {
namespace {

using platform::RegRoot;
using sim::testing::SimMachine;

// Encodes bytes as lowercase hex, the form the expected request lines below are written in.
std::string Hex(const std::vector<uint8_t>& bytes) {
  return common::HexEncode(bytes);
}

// Each test plugs one simulated board of product_ into machine_ and opens a ZAdapterRef on it. It
// then empties the board's log, so Requests() holds only what the test body sent. Board, registry
// and adapter all belong to the one fixture instance.
class Operations : public ::testing::Test {
 protected:
  void SetUp() override {
    // Plug takes product_, so a subclass must set product_ in its constructor, which runs before
    // SetUp.
    number_ = machine_.Plug(product_);
    ref_ = std::make_unique<ZAdapterRef>(product_, AdapterNumberText(number_));
    // Whatever the board logged while the reference was being built is dropped here, so every
    // expected sequence starts with the test's own first request.
    ClearLog();
  }
  void TearDown() override {
    // The adapter reference goes first. The capability record is then cleared because it is
    // process-wide: ExtendedSurveysKeepEachNetworksElements sets one, and it would otherwise carry
    // into later tests.
    ref_.reset();
    ClearCapabilityRecord();
  }

  ZChipAdapter& chip() { return ref_->Adapter(); }
  // The driver key under LocalMachine holds the settings that the chip stores and answers queries
  // from.
  std::string Key() const { return ref_->Adapter().DriverKeyPath(); }

  void ClearLog() {
    machine_.world().WithBoard(number_, [](sim::Board& b) { b.ClearLog(); });
  }
  // The log as "Q NAME" / "S NAME hexbytes" lines.
  std::vector<std::string> Requests(bool withBytes = false) {
    std::vector<std::string> out;
    machine_.world().WithBoard(number_, [&](sim::Board& b) {
      for (const auto& e : b.Log()) {
        const char* name = OidName(e.oid);
        // A nonzero direction is a set ("S"). An OID missing from the catalogue shows as "?"
        // rather than failing the lookup.
        std::string line = std::string(e.direction ? "S " : "Q ") + (name ? name : "?");
        // Only sets carry bytes, and only when asked for, so a query line is always just "Q NAME".
        if (withBytes && e.direction) line += " " + Hex(e.data);
        out.push_back(line);
      }
    });
    return out;
  }
  // Empty optional when the value is absent, which lets tests tell "never stored" from a stored
  // empty string.
  std::optional<std::string> Stored(const char* name) {
    return platform::RegGetString(RegRoot::LocalMachine, Key(), name);
  }
  // Injects a failure for one request of that OID only. The next call using it fails, and a retry
  // right after reaches the board normally.
  void FailNext(uint32_t oid) {
    machine_.world().WithBoard(number_, [&](sim::Board& b) { b.InjectFailure(oid, 1); });
  }

  uint32_t product_ = 0;
  SimMachine machine_;
  // Stays -1 until SetUp has plugged the board.
  int number_ = -1;
  std::unique_ptr<ZAdapterRef> ref_;
};

// Hex of a full Ssid::kSize encoding whose bytes are all one value. It matches the parking SSID
// (0x1F) and the ad hoc SSID ('A') that Disconnect sends.
std::string SsidBytes(uint8_t fill) {
  Ssid s = Ssid::Filled(fill);
  std::vector<uint8_t> b(Ssid::kSize);
  s.Encode(b.data());
  return Hex(b);
}

// With AdhocOfdm stored as 1, SetSsid reads the STA config and writes it back with the setting in
// it before it sends the SSID. That makes three requests in that order.
TEST_F(Operations, ChipSsidCarriesTheAdhocOfdmSettingFirst) {
  ASSERT_TRUE(WriteDriverValue(Key(), "AdhocOfdm", "1"));
  ASSERT_TRUE(chip().SetSsid(Ssid::FromText("HomeNet")));
  auto log = Requests(true);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "Q QV_OID_802_11_QUERY_STA_CONFIG");
  // Field 4 (bytes 16-19) carries the setting.
  EXPECT_EQ(log[1].substr(0, 31), "S QV_OID_802_11_SET_STA_CONFIG ");
  // The prefix "S " + the 28-character name + a space is 31 characters. Skipping 32 more hex
  // characters skips 16 bytes, so the next 8 characters are bytes 16-19: little-endian 1.
  EXPECT_EQ(log[1].substr(31 + 32, 8), "01000000");
  // SSID layout: a 4-byte little-endian length (7), then the 7 text bytes, then 25 zero bytes (50
  // hex zeros), which fill the 32-byte SSID field.
  EXPECT_EQ(log[2], "S OID_802_11_SSID 07000000" + Hex({'H', 'o', 'm', 'e', 'N', 'e', 't'}) +
                        std::string(50, '0'));
}

// With AdhocOfdm deleted from the driver key, SetSsid fails before sending even the STA config
// query.
TEST_F(Operations, ChipSsidFailsWithoutTouchingTheDriverWhenAdhocOfdmIsUnreadable) {
  platform::RegKey key;
  ASSERT_EQ(platform::RegOpenKey(RegRoot::LocalMachine, Key(), &key), platform::RegResult::Ok);
  ASSERT_EQ(platform::RegDeleteValue(key, "AdhocOfdm"), platform::RegResult::Ok);
  EXPECT_FALSE(chip().SetSsid(Ssid::FromText("HomeNet")));
  EXPECT_TRUE(Requests().empty());
  // A value too long for its 2-byte buffer cannot be read either.
  ASSERT_TRUE(WriteDriverValue(Key(), "AdhocOfdm", "10"));
  EXPECT_FALSE(chip().SetSsid(Ssid::FromText("HomeNet")));
  EXPECT_TRUE(Requests().empty());
}

// In infrastructure mode, Disconnect queries the mode and sets 1 again. It then does the STA
// config query and set, and finally sends the 0x1F-filled SSID. That is five requests.
TEST_F(Operations, DisconnectParksInfrastructureOnAnSsidNoNetworkUses) {
  ASSERT_TRUE(chip().SetInfrastructureMode(1));
  ClearLog();
  ASSERT_TRUE(chip().Disconnect());
  auto log = Requests(true);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "Q OID_802_11_INFRASTRUCTURE_MODE");
  EXPECT_EQ(log[1], "S OID_802_11_INFRASTRUCTURE_MODE 01000000");
  EXPECT_EQ(log[2], "Q QV_OID_802_11_QUERY_STA_CONFIG");
  EXPECT_EQ(log[3].substr(0, 30), "S QV_OID_802_11_SET_STA_CONFIG");
  EXPECT_EQ(log[4], "S OID_802_11_SSID " + SsidBytes(0x1F));
}

// In ad hoc mode, Disconnect first joins an 'A'-filled SSID, switches to infrastructure and then
// parks on the 0x1F SSID. Eight requests go out, and only the ones that fix the order are checked.
TEST_F(Operations, DisconnectInAdhocFirstLeavesTheCellThenParks) {
  platform::ScopedVirtualClock clock;
  ASSERT_TRUE(chip().SetInfrastructureMode(0));
  ClearLog();
  uint64_t slept = clock->TotalSleptMs();
  ASSERT_TRUE(chip().Disconnect());
  auto log = Requests(true);
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[0], "Q OID_802_11_INFRASTRUCTURE_MODE");
  EXPECT_EQ(log[1], "Q QV_OID_802_11_QUERY_STA_CONFIG");
  EXPECT_EQ(log[3], "S OID_802_11_SSID " + SsidBytes('A'));
  EXPECT_EQ(log[4], "S OID_802_11_INFRASTRUCTURE_MODE 01000000");
  EXPECT_EQ(log[7], "S OID_802_11_SSID " + SsidBytes(0x1F));
  // The virtual clock counts sleeps instead of waiting. Exactly 100 ms is slept somewhere during
  // this ad hoc disconnect.
  EXPECT_EQ(clock->TotalSleptMs() - slept, 100u);
}

// The channel index is 0-based. DS config is 2412000 + 5000 × index, in kHz, and the stored
// channel is index + 1. Index 12, for example, gives 2412000 + 60000 = 2472000 and stores "13".
TEST_F(Operations, SetChannelWritesDsConfigStoresTheChannelAndDisconnects) {
  struct Case {
    uint32_t index;
    uint32_t dsConfig;
    const char* stored;
  };
  for (const Case& c : {Case{0, 2412000, "1"}, Case{5, 2437000, "6"}, Case{12, 2472000, "13"}}) {
    ClearLog();
    ASSERT_TRUE(chip().SetChannel(c.index));
    auto log = Requests(true);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "Q OID_802_11_CONFIGURATION");
    ASSERT_EQ(log[1].substr(0, 27), "S OID_802_11_CONFIGURATION ");
    std::vector<uint8_t> ds(4);
    common::StoreU32(ds.data(), c.dsConfig);
    // "S " + the 24-character name + a space is 27 characters. The following 24 hex characters
    // skip 12 bytes, so bytes 12-15 of the configuration hold the DS config.
    EXPECT_EQ(log[1].substr(27 + 24, 8), Hex(ds)) << c.index;
    EXPECT_EQ(log[2], "Q OID_802_11_INFRASTRUCTURE_MODE");  // the disconnect follows
    EXPECT_EQ(Stored("Channel"), c.stored);
    Configuration config;
    // The read-back comes from the board, proving the new DS config reached it and was not only
    // logged.
    ASSERT_TRUE(chip().QueryConfiguration(&config));
    EXPECT_EQ(config.dsConfig, c.dsConfig);
  }
}

// Rates are in 500 kbit/s units. Index 12 sends the full list headed by 0x6c (54 Mbit/s) and
// stores "0". Index 3 sends only 0x0c (12 × 0.5 = 6 Mbit/s) padded to 8 bytes and stores "4".
TEST_F(Operations, TransmitRatesSendDesiredRatesAndStoreTheIndex) {
  ASSERT_TRUE(chip().SetTransmitRate(12));
  EXPECT_EQ(Requests(true),
            std::vector<std::string>{"S OID_802_11_DESIRED_RATES 6c604830160b0402"});
  EXPECT_EQ(Stored("TransRate"), "0");
  ClearLog();
  ASSERT_TRUE(chip().SetTransmitRate(3));  // 6 Mbit/s
  EXPECT_EQ(Requests(true),
            std::vector<std::string>{"S OID_802_11_DESIRED_RATES 0c00000000000000"});
  EXPECT_EQ(Stored("TransRate"), "4");
  ClearLog();
  // Index 13 is out of range: the call fails before any request, and TransRate keeps "4".
  EXPECT_FALSE(chip().SetTransmitRate(13));
  EXPECT_TRUE(Requests().empty());
}

// SetRateSets sends the desired rates, then the transmit rate sets, and last a desired-rates list
// holding only the fastest rate (0x6c). It stores "12" as TransRate.
TEST_F(Operations, RateSetsGoOutInOrderEndingWithTheFastestRate) {
  DesiredRates desired;
  TxRateSets tx;
  chip().DefaultRateSets(&desired, &tx);
  EXPECT_EQ(desired, (DesiredRates{108, 96, 72, 48, 22, 11, 4, 2}));
  ASSERT_TRUE(chip().SetRateSets(desired, tx));
  EXPECT_EQ(Requests(true),
            (std::vector<std::string>{
                "S OID_802_11_DESIRED_RATES 6c604830160b0402",
                "S QV_OID_802_11_SET_TX_RATES 0882848b961224486c00000000048c98b0600000000000000000",
                "S OID_802_11_DESIRED_RATES 6c00000000000000"}));
  EXPECT_EQ(Stored("TransRate"), "12");
}

// Each key request carries a 4-byte little-endian total length first. WEP key index 1 goes out as
// 0x80000001. The remove request names the broadcast BSSID with index 0.
TEST_F(Operations, KeysGoOutInTheirLayouts) {
  ASSERT_TRUE(chip().AddWepKey(WepKey{1, {'a', 'b', 'c', 'd', 'e'}}));
  ASSERT_TRUE(chip().RemoveKey());
  AddKey add;
  add.keyIndex = kTransmitKey | 2;
  add.bssid = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  add.keyRsc = 0x0807060504030201u;
  for (uint8_t i = 0; i < 32; ++i) add.key.push_back(static_cast<uint8_t>(0xA0 + i));
  auto bytes = add.Encode();
  // The ADD_KEY length is 4+4+4+8+8+32+4 = 64 (0x40): length, index, key length, BSSID padded to
  // 8, RSC, key and a zero tail. The 8 extra 0xEE bytes past it must not appear in the log.
  bytes.resize(bytes.size() + 8, 0xEE);  // trailing bytes beyond Length are not sent
  ASSERT_TRUE(chip().AddKey(bytes));
  auto log = Requests(true);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "S OID_802_11_ADD_WEP 1100000001000080050000006162636465");
  EXPECT_EQ(log[1], "S OID_802_11_REMOVE_KEY 1000000000000000ffffffffffff0000");
  EXPECT_EQ(log[2],
            "S OID_802_11_ADD_KEY 40000000"
            "02000080"
            "20000000"
            "0211223344550000"
            "0102030405060708"
            "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf"
            "00000000");
}

// For the older products, the eight page codes 0, 12, 7, 2, 3, 15, 16 and 9 become driver numbers
// 0 to 7 by position. A page code outside that list, such as 1, 4, 17 or 30, is sent unchanged.
TEST_F(Operations, CountryRegionTranslatesBothWaysForTheOlderProducts) {
  struct Case {
    uint32_t page, driver;
  };
  const Case cases[] = {{0, 0},  {12, 1}, {7, 2}, {2, 3}, {3, 4},   {15, 5},
                        {16, 6}, {9, 7},  {1, 1}, {4, 4}, {17, 17}, {30, 30}};
  for (const Case& c : cases) {
    ClearLog();
    ASSERT_TRUE(chip().SetCountryRegion(c.page)) << c.page;
    std::vector<uint8_t> sent(4);
    common::StoreU32(sent.data(), c.driver);
    EXPECT_EQ(Requests(true),
              std::vector<std::string>{"S QV_OID_802_11_SET_COUNTRY_REGION " + Hex(sent)});
    EXPECT_EQ(Stored("CountryRegion"), std::to_string(c.driver));
    // The driver number is also written as the default value of the installation's CountryRegion
    // parameter definition, not only as the CountryRegion value.
    EXPECT_EQ(
        platform::RegGetString(RegRoot::LocalMachine, Key() + "\\Ndi\\params\\CountryRegion", ""),
        std::to_string(c.driver));
  }
  // Reading maps the stored driver number back; 8 or more leaves the caller's value alone.
  for (const Case& c : {Case{0, 0}, Case{12, 1}, Case{7, 2}, Case{9, 7}}) {
    ASSERT_TRUE(WriteDriverValue(Key(), "CountryRegion", std::to_string(c.driver)));
    uint32_t page = 99;
    ASSERT_TRUE(chip().QueryCountryRegion(&page));
    EXPECT_EQ(page, c.page);
  }
  // Driver number 8 is past the eight-entry table, so the query still succeeds but leaves page at
  // 42.
  ASSERT_TRUE(WriteDriverValue(Key(), "CountryRegion", "8"));
  uint32_t page = 42;
  ASSERT_TRUE(chip().QueryCountryRegion(&page));
  EXPECT_EQ(page, 42u);
  std::vector<uint32_t> choices;
  ASSERT_TRUE(chip().CountryRegionChoices(&choices));
  EXPECT_EQ(choices, (std::vector<uint32_t>{0, 12, 7, 2, 3, 15, 16, 9}));
}

class NewerChipOperations : public Operations {
 protected:
  // Set here rather than in SetUp because the base SetUp plugs product_ straight away.
  NewerChipOperations() { product_ = 5; }
};

// Product 5 has a seven-entry table: 0, 7, 2, 3, 15, 16 and 9 map to driver numbers 0 to 6. Page
// 12 is not in it, so it passes through as 12.
TEST_F(NewerChipOperations, CountryRegionTranslatesBothWaysForProductFive) {
  struct Case {
    uint32_t page, driver;
  };
  for (const Case& c : {Case{0, 0}, Case{7, 1}, Case{2, 2}, Case{3, 3}, Case{15, 4}, Case{16, 5},
                        Case{9, 6}, Case{12, 12}}) {
    ClearLog();
    ASSERT_TRUE(chip().SetCountryRegion(c.page));
    std::vector<uint8_t> sent(4);
    common::StoreU32(sent.data(), c.driver);
    EXPECT_EQ(Requests(true),
              std::vector<std::string>{"S QV_OID_802_11_SET_COUNTRY_REGION " + Hex(sent)})
        << c.page;
  }
  // Reading back, both driver numbers 6 and 7 give page 9.
  for (const Case& c : {Case{7, 1}, Case{9, 6}, Case{9, 7}, Case{16, 5}}) {
    ASSERT_TRUE(WriteDriverValue(Key(), "CountryRegion", std::to_string(c.driver)));
    uint32_t page = 99;
    ASSERT_TRUE(chip().QueryCountryRegion(&page));
    EXPECT_EQ(page, c.page) << c.driver;
  }
  std::vector<uint32_t> choices;
  ASSERT_TRUE(chip().CountryRegionChoices(&choices));
  EXPECT_EQ(choices, (std::vector<uint32_t>{0, 7, 2, 3, 15, 16, 9}));
}

// For each set-then-store setting, one failed OID must leave the whole driver key export
// unchanged. The immediate retry must then succeed and change it. The "ad hoc OFDM query" case
// fails the read that comes before the set.
TEST_F(Operations, AFailingOidLeavesTheRegistryUntouched) {
  struct Case {
    const char* what;
    uint32_t failing;
    std::function<bool(ZChipAdapter&)> set;
    const char* value;
  };
  const Case cases[] = {
      {"fragmentation", OID_802_11_FRAGMENTATION_THRESHOLD,
       [](ZChipAdapter& a) { return a.SetFragmentationThreshold(1024); }, "FragThresh"},
      {"rts", OID_802_11_RTS_THRESHOLD, [](ZChipAdapter& a) { return a.SetRtsThreshold(512); },
       "RTSThresh"},
      {"preamble", QV_OID_802_11_SET_PREAMBLE,
       [](ZChipAdapter& a) { return a.SetPreamble(0xFFFFFFFF); }, "PreambleType"},
      {"region", QV_OID_802_11_SET_COUNTRY_REGION,
       [](ZChipAdapter& a) { return a.SetCountryRegion(15); }, "CountryRegion"},
      {"power", OID_802_11_POWER_MODE, [](ZChipAdapter& a) { return a.SetPowerMode(1); }, "PSMode"},
      {"phy", QV_OID_802_11_SET_PHY_MODE, [](ZChipAdapter& a) { return a.SetPhyMode(0); },
       "WirelessMode"},
      {"ad hoc OFDM set", QV_OID_802_11_SET_STA_CONFIG,
       [](ZChipAdapter& a) { return a.SetAdhocOfdm(1); }, "AdhocOfdm"},
      {"ad hoc OFDM query", QV_OID_802_11_QUERY_STA_CONFIG,
       [](ZChipAdapter& a) { return a.SetAdhocOfdm(0); }, "AdhocOfdm"},
      {"transmit rate", OID_802_11_DESIRED_RATES,
       [](ZChipAdapter& a) { return a.SetTransmitRate(4); }, "TransRate"},
      {"channel", OID_802_11_CONFIGURATION, [](ZChipAdapter& a) { return a.SetChannel(4); },
       "Channel"},
  };
  // Setting ad hoc OFDM first removes the installation's parameter definition, whatever the
  // driver then says; take it away beforehand so only the stored values are compared.
  platform::RegKey params;
  ASSERT_EQ(platform::RegOpenKey(RegRoot::LocalMachine, Key() + "\\Ndi\\params", &params),
            platform::RegResult::Ok);
  ASSERT_EQ(platform::RegDeleteTree(params, "AdhocOfdm"), platform::RegResult::Ok);
  for (const Case& c : cases) {
    // The snapshot is retaken on every pass because each earlier case's successful retry changed
    // the key.
    const std::string before = [&] {
      std::string text;
      platform::RegExport(RegRoot::LocalMachine, Key(), &text);
      return text;
    }();
    // Only one request fails, which is why the retry at the end of this loop reaches the driver.
    FailNext(c.failing);
    EXPECT_FALSE(c.set(chip())) << c.what;
    std::string after;
    platform::RegExport(RegRoot::LocalMachine, Key(), &after);
    EXPECT_EQ(after, before) << c.what;
    // And with the OID succeeding the value is stored.
    EXPECT_TRUE(c.set(chip())) << c.what;
    std::string stored;
    platform::RegExport(RegRoot::LocalMachine, Key(), &stored);
    EXPECT_NE(stored, before) << c.what;
  }
}

TEST_F(Operations, PreambleAndPhyModeTranslate) {
  uint32_t v = 0;
  // Stored preamble 1 reads back as 0xFFFFFFFF, and other values such as 2 as themselves. Setting
  // 0xFFFFFFFF stores and sends 1.
  ASSERT_TRUE(WriteDriverValue(Key(), "PreambleType", "1"));
  ASSERT_TRUE(chip().QueryPreamble(&v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  ASSERT_TRUE(WriteDriverValue(Key(), "PreambleType", "2"));
  ASSERT_TRUE(chip().QueryPreamble(&v));
  EXPECT_EQ(v, 2u);
  ASSERT_TRUE(chip().SetPreamble(0xFFFFFFFF));
  EXPECT_EQ(Stored("PreambleType"), "1");
  EXPECT_EQ(Requests(true).back(), "S QV_OID_802_11_SET_PREAMBLE 01000000");
  platform::RegKey key;
  ASSERT_EQ(platform::RegOpenKey(RegRoot::LocalMachine, Key(), &key), platform::RegResult::Ok);
  platform::RegDeleteValue(key, "PreambleType");
  // With PreambleType deleted, the query fails instead of reporting a default.
  EXPECT_FALSE(chip().QueryPreamble(&v));

  // Page mode 0 is 802.11b only: the driver's 1. Rates follow the mode.
  ASSERT_TRUE(chip().SetPhyMode(0));
  EXPECT_EQ(Stored("WirelessMode"), "1");
  EXPECT_EQ(Requests(true).back(), "S QV_OID_802_11_SET_PHY_MODE 01000000");
  ASSERT_TRUE(chip().QueryPhyMode(&v));
  EXPECT_EQ(v, 0u);
  AvailableRates rates;
  chip().QueryAvailableRates(&rates);
  // In the 802.11b-only mode, just indices 0, 1, 2, 5 and 12 of the 13 available-rate flags are
  // set. Mode 1 sets all of them.
  EXPECT_EQ(rates, (AvailableRates{true, true, true, false, false, true, false, false, false, false,
                                   false, false, true}));
  ASSERT_TRUE(chip().SetPhyMode(1));
  EXPECT_EQ(Stored("WirelessMode"), "0");
  ASSERT_TRUE(chip().QueryPhyMode(&v));
  EXPECT_EQ(v, 1u);
  chip().QueryAvailableRates(&rates);
  for (bool r : rates) EXPECT_TRUE(r);
  // Page modes are only 0 and 1, so 2 is refused.
  EXPECT_FALSE(chip().SetPhyMode(2));
}

// The installation's AdhocOfdm definition exists at first, with an enum value named "1".
// SetAdhocOfdm removes that definition even when the driver already runs with the requested value.
// In that case only the query goes out, yet 0 is still stored.
TEST_F(Operations, AdhocOfdmRemovesTheInstallationsDefinitionAndSkipsAnUnchangedSet) {
  const std::string params = Key() + "\\Ndi\\params\\AdhocOfdm";
  ASSERT_TRUE(platform::RegGetValue(RegRoot::LocalMachine, params + "\\enum", "1"));
  ASSERT_TRUE(chip().SetAdhocOfdm(0));  // the driver already runs with 0
  EXPECT_EQ(Requests(), std::vector<std::string>{"Q QV_OID_802_11_QUERY_STA_CONFIG"});
  EXPECT_EQ(Stored("AdhocOfdm"), "0");
  platform::RegKey gone;
  EXPECT_EQ(platform::RegOpenKey(RegRoot::LocalMachine, params, &gone),
            platform::RegResult::NotFound);
  ClearLog();
  ASSERT_TRUE(chip().SetAdhocOfdm(1));
  EXPECT_EQ(Requests(), (std::vector<std::string>{"Q QV_OID_802_11_QUERY_STA_CONFIG",
                                                  "S QV_OID_802_11_SET_STA_CONFIG"}));
  uint32_t on = 0;
  ASSERT_TRUE(chip().QueryAdhocOfdm(&on));
  EXPECT_EQ(on, 1u);
}

// Each value set is read back unchanged. Every logged line is a set, so the three queries were
// answered from the driver key.
TEST_F(Operations, ThresholdsAndPowerModeComeFromTheDriverKey) {
  uint32_t v = 0;
  ASSERT_TRUE(chip().SetFragmentationThreshold(1500));
  ASSERT_TRUE(chip().QueryFragmentationThreshold(&v));
  EXPECT_EQ(v, 1500u);
  ASSERT_TRUE(chip().SetRtsThreshold(2000));
  ASSERT_TRUE(chip().QueryRtsThreshold(&v));
  EXPECT_EQ(v, 2000u);
  ASSERT_TRUE(chip().SetPowerMode(1));
  ASSERT_TRUE(chip().QueryPowerMode(&v));
  EXPECT_EQ(v, 1u);
  // Queries never reach the driver: the chip answers them from the registry.
  for (const auto& line : Requests()) EXPECT_EQ(line[0], 'S') << line;
}

// All of these are constants of the chip class: not one of them sends a request.
TEST_F(Operations, FixedAnswersOfTheChip) {
  EXPECT_TRUE(chip().SupportsAdvancedSettings());
  EXPECT_TRUE(chip().HasAccessPointMode());
  EXPECT_TRUE(chip().PhyModeSupported());
  EXPECT_TRUE(chip().AdhocOfdmSupported());
  EXPECT_EQ(chip().ConnectDelayMs(), 500u);
  EXPECT_EQ(chip().DevicePollingIntervalMs(), 1000u);
  EXPECT_EQ(chip().ConnectRetryIntervalMs(), 3000u);
  EXPECT_EQ(chip().SurveyWaitIntervalMs(), 3000u);
  EXPECT_EQ(chip().ReconnectTimerIntervalMs(), 8000u);
  std::vector<uint32_t> modes;
  ASSERT_TRUE(chip().PhyModeChoices(&modes));
  EXPECT_EQ(modes, (std::vector<uint32_t>{0, 1}));
  std::string version;
  ASSERT_TRUE(chip().DriverFileVersion(&version));
  EXPECT_EQ(version, "3.2.0.118");
  EXPECT_TRUE(Requests().empty());
}

// With no APMode value the answer is false. Otherwise the stored text "TRUE" or "FALSE" decides.
TEST_F(Operations, AccessPointModeFollowsTheDriverValue) {
  EXPECT_FALSE(chip().AccessPointMode());
  ASSERT_TRUE(WriteDriverValue(Key(), "APMode", "TRUE"));
  EXPECT_TRUE(chip().AccessPointMode());
  ASSERT_TRUE(WriteDriverValue(Key(), "APMode", "FALSE"));
  EXPECT_FALSE(chip().AccessPointMode());
}

// Even with a wait of 0, the chip's survey sleeps 2000 ms between the scan and the list query.
// While the list refresh flag is set, the survey, IpAddress and DhcpEnabled all fail without a
// request.
TEST_F(Operations, SurveysSleepTheirWaitAndAreRefusedDuringAListRefresh) {
  platform::ScopedVirtualClock clock;
  uint64_t before = clock->TotalSleptMs();
  ASSERT_TRUE(chip().SiteSurvey(true, 0));
  EXPECT_EQ(clock->TotalSleptMs() - before, 2000u);
  EXPECT_EQ(Requests(),
            (std::vector<std::string>{"S OID_802_11_BSSID_LIST_SCAN", "Q OID_802_11_BSSID_LIST"}));
  EXPECT_FALSE(DecodeBssidList(chip().BssidList()).empty());
  EXPECT_FALSE(chip().LastSurveyElements().extended);

  ClearLog();
  SetListRefreshFlag(true);
  EXPECT_FALSE(chip().SiteSurvey(true, 0));
  std::string ip;
  EXPECT_FALSE(chip().IpAddress(&ip));
  EXPECT_FALSE(chip().DhcpEnabled());
  // The flag is process-wide, so it is reset before the test ends.
  SetListRefreshFlag(false);
  EXPECT_TRUE(Requests().empty());
}

// With an AES capability record, a non-quick survey skips the scan request and only reads the
// list. It calls the scan record builder once, with one IE block per decoded entry.
TEST_F(Operations, ExtendedSurveysKeepEachNetworksElements) {
  SetCapabilityRecord({0, 1, 0, 0, kEncAesEnabled});
  int built = 0;
  SetScanRecordBuilder([&](std::span<const uint8_t> list, const SurveyElements& elements) {
    ++built;
    EXPECT_EQ(DecodeBssidList(list).size(), elements.ies.size());
  });
  ASSERT_TRUE(chip().SiteSurvey(false, 0));
  SetScanRecordBuilder(nullptr);
  EXPECT_EQ(built, 1);
  auto entries = DecodeBssidList(chip().BssidList());
  const auto& elements = chip().LastSurveyElements();
  ASSERT_TRUE(elements.extended);
  ASSERT_EQ(entries.size(), machine_.world().Environment().networks.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // Every entry has the fixed BssidEntry::kSize length, and each network's elements are kept
    // separately at between 13 and 500 bytes.
    EXPECT_EQ(entries[i].length, BssidEntry::kSize);
    ASSERT_GT(elements.ies[i].size(), 12u);
    EXPECT_LE(elements.ies[i].size(), 500u);
  }
  auto log = Requests();
  EXPECT_EQ(log, std::vector<std::string>{"Q OID_802_11_BSSID_LIST"});
}

// Each case starts from shared authentication with encryption disabled, and the probe must put
// both back whatever it found. supported starts at the opposite of the expected value, and best at
// 99, to prove the probe writes them.
TEST_F(Operations, ProbeWpaFindsTheBestCipherAndRestoresTheDriver) {
  struct Case {
    const char* what;
    sim::WpaProbe probe;
    bool supported;
    uint32_t best;
    std::vector<std::string> requests;
  };
  // The full capable sequence: save the mode, set WPA and read it back, then save the status, try
  // a cipher and read it back. After that the old status and the old mode are restored.
  const std::vector<std::string> capable = {
      "Q OID_802_11_AUTHENTICATION_MODE", "S OID_802_11_AUTHENTICATION_MODE",
      "Q OID_802_11_AUTHENTICATION_MODE", "Q OID_802_11_WEP_STATUS",
      "S OID_802_11_WEP_STATUS",          "Q OID_802_11_WEP_STATUS",
      "S OID_802_11_WEP_STATUS",          "S OID_802_11_AUTHENTICATION_MODE"};
  const Case cases[] = {
      {"AES", {sim::WpaProbeMode::Capable, kEncAesEnabled}, true, kEncAesEnabled, capable},
      // TKIP only: AES is refused, TKIP reads back as "key absent", which is reported.
      {"TKIP", {sim::WpaProbeMode::Capable, kEncTkipEnabled}, true, kEncTkipKeyAbsent, {}},
      {"WEP only", {sim::WpaProbeMode::Capable, kEncWepEnabled}, true, kEncWepKeyAbsent, {}},
      {"refuses WPA",
       {sim::WpaProbeMode::Incapable, kEncAesEnabled},
       false,
       0,
       {"Q OID_802_11_AUTHENTICATION_MODE", "S OID_802_11_AUTHENTICATION_MODE"}},
      {"reads another mode back",
       {sim::WpaProbeMode::Mismatch, kEncAesEnabled},
       false,
       0,
       {"Q OID_802_11_AUTHENTICATION_MODE", "S OID_802_11_AUTHENTICATION_MODE",
        "Q OID_802_11_AUTHENTICATION_MODE", "S OID_802_11_AUTHENTICATION_MODE"}},
  };
  for (const Case& c : cases) {
    std::string error;
    ASSERT_TRUE(machine_.world().SetProbe(number_, c.probe, &error)) << error;
    ASSERT_TRUE(chip().SetAuthenticationMode(kAuthShared));
    ASSERT_TRUE(chip().SetEncryptionStatus(kEncDisabled));
    ClearLog();
    // Starts at the opposite of the expected answer, so a probe that never wrote it would fail.
    bool supported = !c.supported;
    uint32_t best = 99;
    EXPECT_EQ(chip().ProbeWpaCapability(&supported, &best), c.supported) << c.what;
    EXPECT_EQ(supported, c.supported) << c.what;
    EXPECT_EQ(chip().WpaCapable(), c.supported) << c.what;
    if (c.supported) {
      EXPECT_EQ(best, c.best) << c.what;
    }
    if (!c.requests.empty()) {
      EXPECT_EQ(Requests(), c.requests) << c.what;
    }
    uint32_t mode = 99, status = 99;
    ASSERT_TRUE(chip().QueryAuthenticationMode(&mode));
    EXPECT_EQ(mode, kAuthShared) << c.what;  // the mode it had before the probe
    ASSERT_TRUE(chip().QueryEncryptionStatus(&status));
    EXPECT_EQ(status, kEncDisabled) << c.what;
  }
}

TEST_F(Operations, IpOperationsFindTheAdapterByItsPermanentAddress) {
  std::string ip;
  ASSERT_TRUE(chip().IpAddress(&ip));
  EXPECT_EQ(ip, "0.0.0.0");  // no lease without a link
  EXPECT_TRUE(chip().DhcpEnabled());
  EXPECT_FALSE(chip().ReleaseIpAddress());  // no DHCP server known: nothing to release

  // Join the open network; the lease follows the association.
  ASSERT_TRUE(chip().SetInfrastructureMode(1));
  ASSERT_TRUE(chip().SetAuthenticationMode(kAuthOpen));
  ASSERT_TRUE(chip().SetEncryptionStatus(kEncDisabled));
  ASSERT_TRUE(chip().SetSsid(Ssid::FromText("CafeOpen")));
  uint32_t media = 1;
  ASSERT_TRUE(chip().QueryMediaConnectStatus(&media));
  ASSERT_EQ(media, kMediaConnected);
  ASSERT_TRUE(chip().IpAddress(&ip));
  EXPECT_NE(ip, "0.0.0.0");
  EXPECT_TRUE(chip().ReleaseIpAddress());
  ASSERT_TRUE(chip().IpAddress(&ip));
  EXPECT_EQ(ip, "0.0.0.0");
  EXPECT_FALSE(chip().RenewIpAddress());  // the twin needs a DHCP server too
  EXPECT_TRUE(chip().ReleaseRenewIpAddress());
  ASSERT_TRUE(chip().IpAddress(&ip));
  EXPECT_NE(ip, "0.0.0.0");
  EXPECT_TRUE(chip().RenewIpAddress());
}

// The generic NDIS behaviour, reached through an adapter class that adds nothing to it.
class GenericAdapter : public ZNdisAdapter {
 public:
  // Open() runs in the constructor, so each GenericAdapter is open before a test calls into it.
  GenericAdapter(uint32_t product, const std::string& number) : ZNdisAdapter(product, number) {
    Open();
  }
};

// The generic adapter ignores APMode and refuses the private settings without any request. It
// disconnects with DISASSOCIATE and queries fragmentation from the driver instead of the registry,
// and its survey sleeps nothing. None of its sets touch the driver key.
TEST_F(Operations, GenericBehaviourUsesStandardOidsOnly) {
  platform::ScopedVirtualClock clock;
  GenericAdapter generic(product_, AdapterNumberText(number_));
  ASSERT_TRUE(WriteDriverValue(Key(), "APMode", "TRUE"));
  EXPECT_FALSE(generic.AccessPointMode());
  EXPECT_FALSE(generic.SupportsAdvancedSettings());
  EXPECT_EQ(generic.ConnectDelayMs(), 0u);
  uint32_t v = 0;
  EXPECT_FALSE(generic.QueryPreamble(&v));
  EXPECT_FALSE(generic.QueryRadio(&v));
  std::vector<uint32_t> codes;
  EXPECT_FALSE(generic.CountryRegionChoices(&codes));
  EXPECT_TRUE(Requests().empty());

  ASSERT_TRUE(generic.Disconnect());
  ASSERT_TRUE(generic.SetChannel(0));
  ASSERT_TRUE(generic.SetFragmentationThreshold(800));
  ASSERT_TRUE(generic.QueryFragmentationThreshold(&v));
  EXPECT_EQ(v, 800u);
  uint64_t slept = clock->TotalSleptMs();
  ASSERT_TRUE(generic.SiteSurvey(true, 0));  // no wait given: none slept
  EXPECT_EQ(clock->TotalSleptMs(), slept);
  EXPECT_EQ(Requests(),
            (std::vector<std::string>{"S OID_802_11_DISASSOCIATE", "Q OID_802_11_CONFIGURATION",
                                      "S OID_802_11_CONFIGURATION", "S OID_802_11_DISASSOCIATE",
                                      "S OID_802_11_FRAGMENTATION_THRESHOLD",
                                      "Q OID_802_11_FRAGMENTATION_THRESHOLD",
                                      "S OID_802_11_BSSID_LIST_SCAN", "Q OID_802_11_BSSID_LIST"}));
  EXPECT_EQ(Stored("Channel"), "6");  // only the chip stores the channel
  // The 800 set above went to the driver only, so the stored 2346 is unchanged.
  EXPECT_EQ(Stored("FragThresh"), "2346");

  AvailableRates rates;
  generic.QueryAvailableRates(&rates);
  // Only the 802.11b rates and automatic selection are checked as available; other flags are left
  // unasserted.
  EXPECT_TRUE(rates[0] && rates[1] && rates[2] && rates[5] && rates[kRateAuto]);
}

}  // namespace
}  // namespace adapter
