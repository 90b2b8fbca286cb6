// The stations of the soft access point in detail and acting on one, against the in-process
// simulator's access-point driver, its stations and its network side, on the virtual clock. What
// the driver and the store hold is read from the board and the registry themselves.
#include "ap/config/station_control.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "adapter/station_oids.h"
#include "ap/config/access_control.h"
#include "ap/config/ap_adapter.h"
#include "ap/config/ap_config.h"
#include "ap/config/driver_switch.h"
#include "ap/config/process_state.h"
#include "ap/config/testing/sim_stations.h"
#include "common/bytes.h"
#include "platform/clock.h"
#include "platform/sharing.h"
#include "platform/testing/temp_machine.h"
#include "sim/inproc.h"

namespace ap {
namespace {

using Strings = std::vector<std::string>;

constexpr const char* kOne = "02:5A:00:00:00:01";
constexpr const char* kTwo = "02:5A:00:00:00:02";

sim::ClientStation Station(uint8_t last, int rssi = -50) {
  sim::ClientStation s;
  s.mac = sim::Mac{0x02, 0x5A, 0x00, 0x00, 0x00, last};
  s.ssid = "TARSEL";
  s.rssi = rssi;
  return s;
}

// Entries of another vendor, `count` of them, to fill the list with.
Strings Others(int count) {
  Strings out;
  for (int i = 0; i < count; ++i) {
    out.push_back(common::FormatMac({0x02, 0x5B, 0x00, 0x00, 0x00, static_cast<uint8_t>(i)}));
  }
  return out;
}

// A fresh machine with one board switched to the access-point driver and the default profile
// loaded: the cell "TARSEL" runs, open.
class Bench {
 public:
  Bench() {
    State().Reset();
    std::string error;
    auto number = World().Plug({1, std::nullopt, std::nullopt}, &error);
    EXPECT_TRUE(number) << error;
    number_ = number.value_or(-1);
    char card[8];
    std::snprintf(card, sizeof(card), "%04d", number_);
    config = std::make_unique<ApConfig>(1, card);
    ready = config->Located() && SwitchToAccessPoint(*config) && config->LoadConfiguration();
    EXPECT_TRUE(ready);
  }
  ~Bench() {
    config.reset();
    ClearCurrentHolder();
    State().Reset();
  }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  sim::World& World() { return sim_.world(); }
  void Advance(uint64_t ms) { clock_->Advance(ms); }
  void AddStations(const std::vector<sim::ClientStation>& stations) {
    EXPECT_TRUE(ap::testing::AddStations(World(), stations));
  }
  std::string Status(uint8_t last) { return ap::testing::StationStatus(World(), last); }
  // The board's connection becomes the private side of connection sharing (192.168.0.1).
  bool ShareBoard() {
    for (const auto& c : World().Connections()) {
      if (c.name == "Wireless Network Connection") {
        return World().EnableSharing(c.guid, platform::SharingType::Private);
      }
    }
    return false;
  }
  // The driver's access control: policy and entries as "AA:BB:..." texts.
  std::pair<uint32_t, Strings> DriverAcl() {
    std::pair<uint32_t, Strings> acl{0xFFFFFFFF, {}};
    World().WithBoard(number_, [&](sim::Board& b) {
      acl.first = b.AccessPoint().AclPolicy();
      for (const auto& mac : b.AccessPoint().AclEntries()) {
        acl.second.push_back(common::FormatMac(mac));
      }
    });
    return acl;
  }
  // The stored policy and list, through the access-control functions.
  std::pair<uint32_t, Strings> StoredAcl() {
    std::pair<uint32_t, Strings> acl{0xFFFFFFFF, {}};
    AccessControl control = config->Acl();
    EXPECT_TRUE(control.GetPolicy(&acl.first));
    EXPECT_TRUE(control.GetList(&acl.second));
    return acl;
  }
  // How many requests of `oid` reached the driver.
  int Requests(uint32_t oid) {
    int count = 0;
    World().WithBoard(number_, [&](sim::Board& b) {
      for (const auto& e : b.Log()) count += e.oid == oid;
    });
    return count;
  }
  void InjectFailure(uint32_t oid) {
    World().WithBoard(number_, [oid](sim::Board& b) { b.InjectFailure(oid, -1); });
  }

 private:
  platform::testing::TempMachine machine_;
  platform::ScopedVirtualClock clock_;
  sim::InProcessSimulator sim_;
  int number_ = -1;

 public:
  std::unique_ptr<ApConfig> config;
  bool ready = false;
};

TEST(StationControl, DetailsGiveSignalTimeAndTheAddressTheNetworkSideKnows) {
  Bench bench;
  ASSERT_TRUE(bench.ready);
  bench.AddStations({Station(1, -45)});
  bench.Advance(4000);
  bench.AddStations({Station(2, -71)});
  bench.Advance(1500);
  // Without sharing or a bridge no address is known.
  std::vector<StationDetail> expected = {{kOne, -45, 5, ""}, {kTwo, -71, 1, ""}};
  EXPECT_EQ(QueryStationDetails(*bench.config), expected);
  EXPECT_EQ(StationAddress(kOne), "");

  ASSERT_TRUE(bench.ShareBoard());
  expected = {{kOne, -45, 5, "192.168.0.101"}, {kTwo, -71, 1, "192.168.0.102"}};
  EXPECT_EQ(QueryStationDetails(*bench.config), expected);
  for (const char* form : {"02:5A:00:00:00:02", "02-5a-00-00-00-02", "025a00000002"}) {
    EXPECT_EQ(StationAddress(form), "192.168.0.102") << form;
  }
  for (const char* none : {"02:5A:00:00:00:03", "", "02:5A:00:00:00", "nonsense"}) {
    EXPECT_EQ(StationAddress(none), "") << none;
  }
}

// A driver that refuses the details request still lists its stations: the same stations, the
// addresses, and neither signal nor time.
TEST(StationControl, DetailsFallBackToTheStationList) {
  Bench bench;
  ASSERT_TRUE(bench.ready);
  ASSERT_TRUE(bench.ShareBoard());
  bench.AddStations({Station(1, -45), Station(2, -71)});
  bench.InjectFailure(adapter::QV_OID_802_11_QUERY_STA_DETAILS);
  const std::vector<StationDetail> expected = {{kOne, std::nullopt, std::nullopt, "192.168.0.101"},
                                               {kTwo, std::nullopt, std::nullopt, "192.168.0.102"}};
  EXPECT_EQ(QueryStationDetails(*bench.config), expected);
  bench.InjectFailure(adapter::QV_OID_802_11_QUERY_STA_LIST);
  EXPECT_EQ(QueryStationDetails(*bench.config), std::nullopt);
}

TEST(StationControl, ADroppedStationComesBackAfterTheHoldOff) {
  Bench bench;
  ASSERT_TRUE(bench.ready);
  bench.AddStations({Station(1), Station(2)});
  ASSERT_EQ(DropStation(*bench.config, "02-5a-00-00-00-01"), StationAction::Done);
  EXPECT_EQ(bench.Status(1), "dropped");
  auto details = QueryStationDetails(*bench.config);
  ASSERT_TRUE(details);
  ASSERT_EQ(details->size(), 1u);
  EXPECT_EQ(details->front().mac, kTwo);
  // Gone: a second drop finds nobody and sends nothing.
  EXPECT_EQ(DropStation(*bench.config, kOne), StationAction::NotThere);
  EXPECT_EQ(bench.Requests(adapter::QV_OID_802_11_DROP_STA), 1);

  bench.Advance(adapter::kDroppedStationHoldOffMs);
  EXPECT_EQ(bench.Status(1), "associated");
  details = QueryStationDetails(*bench.config);
  ASSERT_TRUE(details);
  EXPECT_EQ(details->size(), 2u);
}

TEST(StationControl, MalformedAddressesAreRefusedBeforeAnythingIsSent) {
  Bench bench;
  ASSERT_TRUE(bench.ready);
  bench.AddStations({Station(1)});
  // Group and all-zero addresses name no station the driver could drop.
  for (const char* bad :
       {"", "02:5A:00:00:00", "02:5A:00:00:00:01:", "02:5A:00:00:00:0G", "025A0000000",
        "02_5A_00_00_00_01", "FF:FF:FF:FF:FF:FF", "01:00:5E:00:00:01", "00:00:00:00:00:00"}) {
    EXPECT_EQ(DropStation(*bench.config, bad), StationAction::Malformed) << bad;
    EXPECT_EQ(BlockStation(*bench.config, bad), StationAction::Malformed) << bad;
  }
  EXPECT_EQ(bench.Requests(adapter::QV_OID_802_11_DROP_STA), 0);
  EXPECT_EQ(bench.StoredAcl(), std::make_pair(kPolicyDisabled, Strings{}));
  EXPECT_EQ(bench.Status(1), "associated");
}

TEST(StationControl, ADriverThatRefusesTheDropFails) {
  Bench bench;
  ASSERT_TRUE(bench.ready);
  bench.AddStations({Station(1)});
  bench.InjectFailure(adapter::QV_OID_802_11_DROP_STA);
  EXPECT_EQ(DropStation(*bench.config, kOne), StationAction::Failed);
  EXPECT_EQ(bench.Status(1), "associated");
}

// Block keeps the station out through the access-control functions in every mode, and drops it;
// the simulator then refuses it for access control, also after the hold-off.
TEST(StationControl, BlockKeepsTheStationOutInEachMode) {
  struct Case {
    const char* what;
    uint32_t policy;
    Strings list;
    uint32_t policyAfter;
    Strings listAfter;
    uint32_t driverPolicy;  // what the driver holds afterwards
  };
  const std::string other = "02:5B:00:00:00:09";
  const Case cases[] = {
      {"disabled, empty list", kPolicyDisabled, {}, kPolicyDeny, {kOne}, adapter::kAclDenyListed},
      {"disabled, another listed",
       kPolicyDisabled,
       {other},
       kPolicyDeny,
       {other, kOne},
       adapter::kAclDenyListed},
      {"deny", kPolicyDeny, {other}, kPolicyDeny, {other, kOne}, adapter::kAclDenyListed},
      {"deny, listed already", kPolicyDeny, {kOne}, kPolicyDeny, {kOne}, adapter::kAclDenyListed},
      {"allow, listed", kPolicyAllow, {kTwo, kOne}, kPolicyAllow, {kTwo}, adapter::kAclAllowListed},
      {"allow, not listed", kPolicyAllow, {kTwo}, kPolicyAllow, {kTwo}, adapter::kAclAllowListed},
      // An empty list refuses nobody (the driver is told "disabled"): the station is denied.
      {"allow, empty list", kPolicyAllow, {}, kPolicyDeny, {kOne}, adapter::kAclDenyListed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench bench;
    ASSERT_TRUE(bench.ready);
    AccessControl acl = bench.config->Acl();
    for (const std::string& e : c.list) ASSERT_TRUE(acl.Add(e));
    ASSERT_TRUE(acl.SetPolicy(c.policy));
    bench.AddStations({Station(1), Station(2)});
    ASSERT_EQ(bench.Status(2), "associated");

    EXPECT_EQ(BlockStation(*bench.config, "02:5a:00:00:00:01"), StationAction::Done);
    EXPECT_EQ(bench.StoredAcl(), std::make_pair(c.policyAfter, c.listAfter));
    EXPECT_EQ(bench.DriverAcl(), std::make_pair(c.driverPolicy, c.listAfter));
    EXPECT_EQ(bench.Status(1), "access control");
    EXPECT_EQ(bench.Status(2), "associated");
    bench.Advance(adapter::kDroppedStationHoldOffMs);
    EXPECT_EQ(bench.Status(1), "access control");
    auto details = QueryStationDetails(*bench.config);
    ASSERT_TRUE(details);
    ASSERT_EQ(details->size(), 1u);
    EXPECT_EQ(details->front().mac, kTwo);
    // Blocking again changes nothing.
    EXPECT_EQ(BlockStation(*bench.config, kOne), StationAction::Done);
    EXPECT_EQ(bench.StoredAcl(), std::make_pair(c.policyAfter, c.listAfter));
  }
}

// Leaving the list would empty it, and an empty list refuses nobody: the station stays listed and
// the mode becomes deny, so it does not come back after the hold-off.
TEST(StationControl, BlockingTheOnlyAdmittedStationDeniesIt) {
  Bench bench;
  ASSERT_TRUE(bench.ready);
  AccessControl acl = bench.config->Acl();
  ASSERT_TRUE(acl.Add(kOne));
  ASSERT_TRUE(acl.SetPolicy(kPolicyAllow));
  bench.AddStations({Station(1), Station(2)});
  ASSERT_EQ(bench.Status(1), "associated");
  ASSERT_EQ(bench.Status(2), "access control");

  EXPECT_EQ(BlockStation(*bench.config, kOne), StationAction::Done);
  EXPECT_EQ(bench.StoredAcl(), std::make_pair(kPolicyDeny, Strings{kOne}));
  EXPECT_EQ(bench.DriverAcl(), std::make_pair(adapter::kAclDenyListed, Strings{kOne}));
  bench.Advance(adapter::kDroppedStationHoldOffMs);
  EXPECT_EQ(bench.Status(1), "access control");
}

// With no room left on the list the station stays, and the list and mode as they were.
TEST(StationControl, AFullListRefusesTheBlock) {
  for (uint32_t policy : {kPolicyDisabled, kPolicyDeny}) {
    SCOPED_TRACE(policy);
    Bench bench;
    ASSERT_TRUE(bench.ready);
    AccessControl acl = bench.config->Acl();
    const Strings full = Others(static_cast<int>(kMaxAccessEntries));
    for (const std::string& e : full) ASSERT_TRUE(acl.Add(e));
    ASSERT_TRUE(acl.SetPolicy(policy));
    bench.AddStations({Station(1)});
    EXPECT_EQ(BlockStation(*bench.config, kOne), StationAction::ListFull);
    EXPECT_EQ(bench.StoredAcl(), std::make_pair(policy, full));
    EXPECT_EQ(bench.Status(1), "associated");
  }
}

// A station that is not associated is blocked all the same; there is nobody to drop.
TEST(StationControl, AStationNotThereIsBlockedWithoutADrop) {
  Bench bench;
  ASSERT_TRUE(bench.ready);
  EXPECT_EQ(BlockStation(*bench.config, kTwo), StationAction::Done);
  EXPECT_EQ(bench.StoredAcl(), std::make_pair(kPolicyDeny, Strings{kTwo}));
  EXPECT_EQ(bench.Requests(adapter::QV_OID_802_11_DROP_STA), 0);
  bench.AddStations({Station(2)});
  EXPECT_EQ(bench.Status(2), "access control");
}

// The details answer as the driver may write it: the count bounded by the block and the bytes.
TEST(StationDetailsDecoding, TheCountIsBoundedByTheBlockAndTheBytes) {
  auto entry = [](common::ByteWriter& w, uint8_t last, int32_t rssi, uint32_t seconds) {
    w.Bytes(std::vector<uint8_t>{0x02, 0x5A, 0, 0, 0, last});
    w.Zeros(2);
    w.U32(static_cast<uint32_t>(rssi));
    w.U32(seconds);
  };
  std::vector<uint8_t> two;
  common::ByteWriter w(&two);
  w.U32(2);
  entry(w, 1, -45, 5);
  entry(w, 2, -100, 0xFFFFFFFF);
  const std::vector<StationDetail> both = {{kOne, -45, 5, ""}, {kTwo, -100, 0xFFFFFFFF, ""}};
  EXPECT_EQ(DecodeStationDetails(two), both);

  std::vector<uint8_t> claimsMore = two;
  common::StoreU32(claimsMore.data(), 3);
  EXPECT_EQ(DecodeStationDetails(claimsMore), both);
  std::vector<uint8_t> cutShort(two.begin(), two.end() - 1);
  EXPECT_EQ(DecodeStationDetails(cutShort),
            std::vector<StationDetail>(both.begin(), both.end() - 1));
  std::vector<uint8_t> claimsFewer = two;
  common::StoreU32(claimsFewer.data(), 1);
  EXPECT_EQ(DecodeStationDetails(claimsFewer),
            std::vector<StationDetail>(both.begin(), both.begin() + 1));
  EXPECT_EQ(DecodeStationDetails(std::vector<uint8_t>{0, 0, 0}), std::nullopt);
  EXPECT_EQ(DecodeStationDetails(std::vector<uint8_t>{0, 0, 0, 0}), std::vector<StationDetail>{});

  // At most the block's 32 entries, whatever the count and the bytes.
  std::vector<uint8_t> many;
  common::ByteWriter m(&many);
  m.U32(0xFFFFFFFF);
  for (int i = 0; i < 40; ++i) entry(m, static_cast<uint8_t>(i), -50, 1);
  auto decoded = DecodeStationDetails(many);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->size(), adapter::kStaDetailsMaxEntries);
}

}  // namespace
}  // namespace ap
