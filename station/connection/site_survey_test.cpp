/*
 * Tests the site survey against a simulated machine with one plugged adapter, which is set as
 * current, and a virtual clock. SetUp installs the scan record builder so each chip survey refills
 * the record table. TearDown clears the current adapter, the builder, the capability record and
 * the table, since all of them are process-wide and would otherwise leak into the next test. The
 * cases cover a missing adapter, the plain and extended forms, the current profile surviving,
 * duplicate names, driver failure and a held profile lock.
 */
#include "station/connection/site_survey.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "adapter/capability.h"
#include "adapter/current_adapter.h"
#include "adapter/oids.h"
#include "platform/clock.h"
#include "sim/testing.h"
#include "station/connection/scan_record.h"
#include "station/connection/testing.h"

namespace station {
namespace {

class SiteSurvey : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallScanRecordBuilder();
    number_ = machine_.Plug(0);
    adapter::SetCurrentAdapter(
        std::make_unique<adapter::ZAdapterRef>(0, adapter::AdapterNumberText(number_)));
  }
  void TearDown() override {
    adapter::SetCurrentAdapter(nullptr);
    adapter::SetScanRecordBuilder(nullptr);
    adapter::ClearCapabilityRecord();
    ClearScanRecords();
  }
  const WirelessProfile* Find(const std::string& ssid) { return config_.FindBySsid(ssid); }

  platform::ScopedVirtualClock clock_;
  sim::testing::SimMachine machine_;
  int number_ = -1;
  Configuration config_;
  std::vector<uint8_t> list_ = std::vector<uint8_t>(adapter::kBssidListSize);
};

TEST_F(SiteSurvey, WithoutAnAdapterNothingRuns) {
  adapter::SetCurrentAdapter(nullptr);
  list_[0] = 9;
  // The survey returns false before any survey, yet the caller's buffer is still cleared.
  EXPECT_FALSE(DoSiteSurvey(config_, true, 1000, list_, true));
  EXPECT_EQ(list_[0], 0);  // the caller's buffer is zeroed first
}

TEST_F(SiteSurvey, PlainSurveyAddsEveryNetworkInRangeAsTemporary) {
  WirelessProfile home;
  home.SetSsid("HomeNet");
  config_.AddOrReplaceStored(home);
  ASSERT_TRUE(DoSiteSurvey(config_, true, 1000, list_, true));
  const auto env = machine_.world().Environment();
  // HomeNet is in range and already stored, so MarkSeen updates it instead of adding a copy, which
  // leaves one fewer temporary profile than networks.
  EXPECT_EQ(config_.Count(), env.networks.size());
  EXPECT_EQ(config_.CountTemporary(), env.networks.size() - 1);
  EXPECT_EQ(Find("HomeNet")->seen, 1u);
  EXPECT_EQ(Find("HomeNet")->stored, 1u);
  const WirelessProfile* wep = Find("OfficeWEP");
  ASSERT_NE(wep, nullptr);
  EXPECT_EQ(wep->privacy, 1u);
  EXPECT_EQ(wep->keyFlag1, 1u);
  EXPECT_EQ(wep->cipher, 1u);  // privacy is all the plain form knows: WEP
  EXPECT_EQ(wep->bssid[0], 0x02);
  const WirelessProfile* peer = Find("PeerOpen");
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(peer->adhoc, 1u);
  EXPECT_EQ(peer->bssid, (std::array<uint8_t, 6>{}));  // no BSSID for ad hoc networks
  EXPECT_EQ(adapter::DecodeBssidList(list_).size(), env.networks.size());
  EXPECT_EQ(ScanRecords().size(), env.networks.size());
}

TEST_F(SiteSurvey, ExtendedSurveyTakesModeAndCipherFromTheElements) {
  // With this capability record the survey supplies elements, so mode and cipher come from them.
  // In the header's codes, cipher 2 is TKIP, 4 CCMP, 1 WEP-40 and 0 none.
  adapter::SetCapabilityRecord({0, 1, 0, 0, 6});
  ASSERT_TRUE(DoSiteSurvey(config_, true, 1000, list_, true));
  struct Case {
    const char* ssid;
    uint32_t mode, cipher;
  };
  for (const Case& c : {Case{"LabWPA", 4, 2}, Case{"CorpWPA2", 6, 4}, Case{"CorpTLS", 3, 2},
                        Case{"PeerNone", 5, 2}, Case{"OfficeWEP", 0, 1}, Case{"CafeOpen", 0, 0}}) {
    const WirelessProfile* p = Find(c.ssid);
    ASSERT_NE(p, nullptr) << c.ssid;
    EXPECT_EQ(p->authMode, c.mode) << c.ssid;
    EXPECT_EQ(p->cipher, c.cipher) << c.ssid;
    EXPECT_EQ(p->stored, 0u);
  }
}

TEST_F(SiteSurvey, TheCurrentTemporaryProfileSurvivesASurveyThatNoLongerSeesIt) {
  ASSERT_TRUE(DoSiteSurvey(config_, false, 0, list_, true));
  config_.SetCurrent(config_.FindBySsid("CafeOpen"));
  ASSERT_TRUE(machine_.world().EditEnvironment([](sim::RadioEnvironment& env) {
    env.Find("CafeOpen")->inRange = false;
    env.Find("LabWPA")->inRange = false;
    return true;
  }));
  // CafeOpen is current, so removing the temporary profiles keeps it, now unseen. LabWPA is
  // neither current nor seen, and is gone.
  ASSERT_TRUE(DoSiteSurvey(config_, false, 0, list_, true));
  ASSERT_NE(Find("CafeOpen"), nullptr);
  EXPECT_EQ(Find("CafeOpen")->seen, 0u);
  EXPECT_EQ(config_.Current(), Find("CafeOpen"));
  EXPECT_EQ(Find("LabWPA"), nullptr);
}

TEST_F(SiteSurvey, AnAdhocAndAnInfrastructureNetworkOfOneNameGiveOneTemporaryProfile) {
  ASSERT_TRUE(machine_.world().EditEnvironment([](sim::RadioEnvironment& env) {
    sim::Network twin = *env.Find("CafeOpen");
    twin.adhoc = true;
    twin.bssid[5] = 0x42;
    env.networks.push_back(twin);
    return true;
  }));
  // Both entries share an SSID, so only one temporary profile is made, and it belongs to the
  // infrastructure network.
  ASSERT_TRUE(DoSiteSurvey(config_, false, 0, list_, true));
  int count = 0;
  for (const auto& p : config_.Profiles()) count += p.SsidText() == "CafeOpen";
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Find("CafeOpen")->adhoc, 0u);
}

TEST_F(SiteSurvey, AFailedDriverSurveyReportsEmptyResultsAndKeepsTheProfiles) {
  ASSERT_TRUE(DoSiteSurvey(config_, false, 0, list_, true));
  const size_t before = config_.Count();
  machine_.world().WithBoard(
      number_, [](sim::Board& b) { b.InjectFailure(adapter::OID_802_11_BSSID_LIST, 1); });
  // The driver fails the list query, so the rebuild never runs. The previous profiles stay and the
  // caller gets an empty list.
  ASSERT_TRUE(DoSiteSurvey(config_, false, 0, list_, true));
  EXPECT_TRUE(adapter::DecodeBssidList(list_).empty());
  EXPECT_EQ(config_.Count(), before);

  // While the adapter list is being replaced, the survey returns false. The flag is reset here
  // because TearDown does not clear it.
  adapter::SetListRefreshFlag(true);
  EXPECT_FALSE(DoSiteSurvey(config_, true, 0, list_, true));
  adapter::SetListRefreshFlag(false);
}

TEST_F(SiteSurvey, ABusyProfileListKeepsTheProfilesButTheSurveyStillReports) {
  WirelessProfile home;
  home.SetSsid("HomeNet");
  config_.AddOrReplaceStored(home);
  const size_t inRange = machine_.world().Environment().networks.size();
  testing::ProfileListHolder holder;
  holder.Hold();
  // The held lock makes RebuildTemporaryProfiles fail, but DoSiteSurvey still queries the driver,
  // copies the list and returns true.
  ASSERT_TRUE(DoSiteSurvey(config_, true, 1000, list_, true));
  holder.Release();
  // The driver was asked and the caller has the list; the profiles were not rebuilt.
  const auto oids = machine_.LoggedOids(number_);
  EXPECT_NE(std::find(oids.begin(), oids.end(), adapter::OID_802_11_BSSID_LIST), oids.end());
  EXPECT_EQ(adapter::DecodeBssidList(list_).size(), inRange);
  EXPECT_EQ(config_.Count(), 1u);
  EXPECT_EQ(Find("HomeNet")->seen, 0u);
  // With the lock free again, the same list rebuilds them.
  ASSERT_TRUE(RebuildTemporaryProfiles(config_, list_));
  EXPECT_EQ(config_.Count(), inRange);
  EXPECT_EQ(Find("HomeNet")->seen, 1u);
}

}  // namespace
}  // namespace station
