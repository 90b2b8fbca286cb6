// Connect passes against the in-process simulated board, on the virtual clock. The test process
// plays the authentication service's part of creating the shared objects.
#include "station/connection/connect_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "adapter/current_adapter.h"
#include "adapter/oids.h"
#include "common/bytes.h"
#include "platform/clock.h"
#include "platform/kernel_objects.h"
#include "sim/testing.h"
#include "station/auth/auth_link.h"
#include "station/auth/auth_store.h"
#include "station/connection/scan_record.h"
#include "station/connection/testing.h"
#include "station/connection/wpa_crypto.h"

namespace station {
namespace {

using adapter::ZAdapter;

// True for the request that sets the SSID to `ssid`.
bool SetsSsid(uint32_t direction, uint32_t oid, std::span<const uint8_t> data,
              std::string_view ssid) {
  // Only a set of OID_802_11_SSID can match. Queries and every other OID return false before the
  // payload is decoded.
  if (direction != adapter::kDirSet || oid != adapter::OID_802_11_SSID) return false;
  auto decoded = adapter::Ssid::Decode(data);
  // A payload that fails to decode counts as a non-match, so a hook that uses this never acts on a
  // malformed request.
  return decoded && decoded->Text() == ssid;
}

// Gives a profile with stored set to 1 and every other field at its default. Tests clear stored
// afterwards to make a temporary profile, which a pass considers only when autoCon is 1.
WirelessProfile Stored(std::string_view ssid, uint32_t authMode = 0, uint32_t cipher = 0,
                       bool adhoc = false) {
  WirelessProfile p;
  p.SetSsid(ssid);
  p.authMode = authMode;
  p.cipher = cipher;
  p.adhoc = adhoc;
  p.stored = 1;
  return p;
}

// The cipher follows the key length: a 13-character key gives 5 and any other length gives 1. The
// key goes into slot 2, and defaultKeyIndex points at that same slot. The text is copied without a
// terminator and keyLength holds its byte count, so the key must fit slot.key.
WirelessProfile Wep(std::string_view ssid, std::string_view key, uint32_t authMode) {
  WirelessProfile p = Stored(ssid, authMode, key.size() == 13 ? 5 : 1);
  p.privacy = 1;
  p.defaultKeyIndex = 2;
  WepKeySlot& slot = p.wepKeys[2];
  slot.asciiFlag = 1;
  slot.keyLength = static_cast<uint32_t>(key.size());
  std::memcpy(slot.key.data(), key.data(), key.size());
  return p;
}

// The 802.1X profile "Corp" (PEAP, alice) that CorpWPA2's network profile names.
void UseCorpAuthProfile() {
  auth::AuthProfile corp;
  corp.SetName("Corp");
  corp.nAuthenType = auth::kEapPeap;
  corp.pUserName = "alice";
  corp.pUserPW = "alice-secret";
  // Assign replaces the whole process-wide profile list with this single entry. Any test that
  // needs "Corp" must call this first.
  auth::TheAuthProfileList().Assign({corp});
}

// Each test gets a virtual clock, a simulated machine with one plugged board, a ZAdapterRef to
// that board and an empty Configuration. clock_ is declared first, so it is constructed before
// machine_ and destroyed after it.
class ConnectPass : public ::testing::Test {
 protected:
  void SetUp() override {
    // Plug returns the adapter number. ref_ then opens that adapter by its number text.
    number_ = machine_.Plug(0);
    ref_ = std::make_unique<adapter::ZAdapterRef>(0, adapter::AdapterNumberText(number_));
    // Clears the log so that it holds only requests made by the test body, not by plugging or
    // opening.
    ClearLog();
  }
  void TearDown() override {
    // Resets process-wide state that some tests change: the current adapter, installed by the
    // worker-thread tests, and AuthInProgress, which a pass or a test sets to 1.
    adapter::SetCurrentAdapter(nullptr);
    auth::AuthInProgress().store(0);
  }
  ZAdapter& chip() { return ref_->Adapter(); }
  void ClearLog() {
    machine_.world().WithBoard(number_, [](sim::Board& b) { b.ClearLog(); });
  }
  // Turns the board log into strings such as "S OID_802_11_SSID" for a set, or "Q
  // QV_OID_802_11_QUERY_RADIO" for a query; a nonzero direction means set. An OID with no name
  // shows as "?".
  std::vector<std::string> Requests() {
    std::vector<std::string> out;
    machine_.world().WithBoard(number_, [&](sim::Board& b) {
      for (const auto& e : b.Log()) {
        const char* name = adapter::OidName(e.oid);
        out.push_back(std::string(e.direction ? "S " : "Q ") + (name ? name : "?"));
      }
    });
    return out;
  }
  // The SSIDs the pass set, in order.
  std::vector<std::string> SsidsTried() {
    std::vector<std::string> out;
    machine_.world().WithBoard(number_, [&](sim::Board& b) {
      for (const auto& e : b.Log()) {
        if (e.direction == adapter::kDirSet && e.oid == adapter::OID_802_11_SSID) {
          out.push_back(adapter::Ssid::Decode(e.data)->Text());
        }
      }
    });
    return out;
  }
  // Connected means both queries succeed, the media status reads 0 and the SSID can be read. media
  // starts at 1, so only a reported 0 counts. Every other outcome gives "".
  std::string Associated() {
    uint32_t media = 1;
    adapter::Ssid ssid;
    if (!chip().QueryMediaConnectStatus(&media) || media != 0 || !chip().QuerySsid(&ssid)) {
      return "";
    }
    return ssid.Text();
  }
  // What the authentication service creates when it starts.
  void CreateServiceObjects() {
    // Because ASSERT_EQ is in a void helper, a failure returns only from this helper. Tests that
    // never call it have no service objects, so their WPA profiles fail with ServiceUnavailable.
    ASSERT_EQ(platform::CreateFileMapping(auth::kAuthMappingName, auth::kAuthBlockSize, &mapping_),
              platform::KernelResult::Ok);
    ASSERT_EQ(platform::CreateEvent(false, false, auth::kAuthStartEventName, &start_),
              platform::KernelResult::Ok);
    ASSERT_EQ(platform::CreateEvent(false, false, auth::kAuthStopEventName, &stop_),
              platform::KernelResult::Ok);
  }

  platform::ScopedVirtualClock clock_;
  sim::testing::SimMachine machine_;
  int number_ = -1;
  std::unique_ptr<adapter::ZAdapterRef> ref_;
  // The worker under test reads and writes this configuration. Each test clears or fills it before
  // building a worker.
  Configuration config_;
  // Handles kept open for the whole test. Closing start_ and stop_ makes the service look gone.
  platform::FileMapping mapping_;
  platform::NamedEvent start_, stop_;
};

// Creates the service objects and the "Corp" auth profile first, so that the WPA and 802.1X cases
// can hand over to the service.
TEST_F(ConnectPass, EachSecurityKindJoinsItsNetwork) {
  CreateServiceObjects();
  UseCorpAuthProfile();

  // Puts the pass phrase into a copy of the profile and returns it. A failed ApplyPskEntry is
  // recorded, and the test goes on.
  auto psk = [](std::string_view phrase, std::string_view ssid, WirelessProfile p) {
    EXPECT_TRUE(ApplyPskEntry(p, phrase));
    (void)ssid;
    return p;
  };
  WirelessProfile peerNone = Stored("PeerNone", 5, 2, true);
  peerNone = psk("adhoc-passphrase", "PeerNone", peerNone);
  // The network profile names "Corp", which must match the auth profile set up above.
  WirelessProfile corpNet = Stored("CorpWPA2", 6, 4);
  corpNet.dot1x = 1;
  corpNet.SetAuthProfileName("Corp");
  struct Case {
    const char* what;
    WirelessProfile profile;
  };
  const Case cases[] = {
      {"open", Stored("CafeOpen")},
      {"shared WEP", Wep("OfficeWEP", "Tarsel-WEP-13", 1)},
      {"WPA-None", peerNone},
      {"WPA-PSK", psk("lab-passphrase", "LabWPA", Stored("LabWPA", 4, 2))},
      {"WPA2-PSK", psk("linkwell-demo", "HomeNet", Stored("HomeNet", 4, 4))},
      {"WPA2 with 802.1X", corpNet},
      {"ad hoc start", Stored("NewCell", 0, 0, true)},
  };
  // Each case clears the list, so its profile is the only candidate, and gets a fresh worker.
  for (const Case& c : cases) {
    config_.Clear();
    config_.AddOrReplaceStored(c.profile);
    ConnectWorker worker(config_);
    EXPECT_TRUE(worker.RunPass(chip())) << c.what;
    EXPECT_EQ(Associated(), c.profile.SsidText()) << c.what;
    ASSERT_NE(config_.Current(), nullptr) << c.what;
    EXPECT_EQ(config_.Current()->SsidText(), c.profile.SsidText()) << c.what;
    // AuthInProgress is not reset between cases. So after a hand-over case, the next non-hand-over
    // pass must itself bring it back to 0.
    EXPECT_EQ(auth::AuthInProgress().load(), auth::NeedsHandOver(c.profile) ? 1u : 0u) << c.what;
  }
}

TEST_F(ConnectPass, AWrongKeyDoesNotJoinAndThePassDisconnects) {
  // No service objects are needed, because WEP does not hand over.
  config_.AddOrReplaceStored(Wep("OfficeWEP", "Wrong-WEP-key", 1));
  ConnectWorker worker(config_);
  EXPECT_FALSE(worker.RunPass(chip()));
  EXPECT_EQ(Associated(), "");
  EXPECT_EQ(config_.Current(), nullptr);
  // The last SSID set is the park value, not "OfficeWEP".
  EXPECT_EQ(SsidsTried().back(), std::string(32, '\x1F'));  // parked by the final disconnect
}

// Each try that does not end connected records why, as the driver reports its association
// request; nothing is guessed from the profile.
TEST_F(ConnectPass, EachFailedTryRecordsWhatTheDriverReported) {
  // Each case has one profile. The expected failure has a kind and, for some kinds, the status the
  // driver reported.
  struct Case {
    const char* what;
    WirelessProfile profile;
    std::function<void(sim::Network&)> edit;  // applied to the network of that name
    ConnectFailure expected;
  };
  // "Nowhere" is not in the radio environment at all. The other cases edit a network that is
  // there.
  const Case cases[] = {
      {"no such network", Stored("Nowhere"), nullptr, {FailureKind::NotInRange}},
      {"out of range",
       Stored("CafeOpen"),
       [](sim::Network& n) { n.inRange = false; },
       {FailureKind::NotInRange}},
      {"shared WEP, wrong key",
       Wep("OfficeWEP", "Wrong-WEP-key", 1),
       nullptr,
       {FailureKind::WrongKey, 15}},
      {"open-system WEP, wrong key",
       Wep("OfficeWEP", "Wrong-WEP-key", 0),
       [](sim::Network& n) { n.wepShared = false; },
       {FailureKind::WrongKey, 15}},
      {"shared key against an open-system network",
       Wep("OfficeWEP", "Tarsel-WEP-13", 1),
       [](sim::Network& n) { n.wepShared = false; },
       {FailureKind::AssociationRefused, 13}},
      {"a key for an open network",
       Wep("CafeOpen", "Tarsel-WEP-13", 0),
       nullptr,
       {FailureKind::AssociationRefused, 10}},
      {"the network refuses: too many stations",
       Stored("CafeOpen"),
       [](sim::Network& n) { n.refuseStatus = 17; },
       {FailureKind::AssociationRefused, 17}},
      {"no answer within the retry interval",
       Stored("CafeOpen"),
       [](sim::Network& n) { n.associationDelayMs = 60000; },
       {FailureKind::NoAnswer}},
      {"WPA without the authentication service",
       Stored("LabWPA", 4, 2),
       nullptr,
       {FailureKind::ServiceUnavailable}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A snapshot of the environment, put back at the end of the case, so that one case's edit does
    // not reach the next.
    sim::RadioEnvironment before = machine_.world().Environment();
    if (c.edit) {
      ASSERT_TRUE(machine_.world().EditEnvironment([&](sim::RadioEnvironment& env) {
        // Find is dereferenced without a check. A case with an edit must name a network that
        // exists in the environment.
        c.edit(*env.Find(c.profile.SsidText()));
        return true;
      }));
    }
    config_.Clear();
    config_.AddOrReplaceStored(c.profile);
    ConnectHistory history;
    // With a history attached, the worker records every attempt and its failure.
    ConnectWorker worker(config_, &history);
    EXPECT_FALSE(worker.RunPass(chip()));
    EXPECT_EQ(history.LastFailure(c.profile.SsidText(), false), c.expected);
    const std::vector<ConnectHistory::Attempt> pass = history.LastPass();
    // One candidate means exactly one attempt in the pass.
    ASSERT_EQ(pass.size(), 1u);
    EXPECT_EQ(pass[0].failure, c.expected);
    machine_.world().SetEnvironment(before);
  }
}

TEST_F(ConnectPass, AnAdapterThatWentIsToldFromOneThatIsBusy) {
  config_.AddOrReplaceStored(Stored("CafeOpen"));
  ConnectHistory history;
  ConnectWorker worker(config_, &history);
  // Every request of the board fails: the driver did not take them.
  machine_.world().WithBoard(number_, [](sim::Board& b) { b.SetFailureRate(100, 1); });
  // Every request fails while the board is still there, which the worker reports as AdapterBusy.
  EXPECT_FALSE(worker.RunPass(chip()));
  EXPECT_EQ(history.LastFailure("CafeOpen", false), ConnectFailure{FailureKind::AdapterBusy});

  // Failures are turned off first, so the next failure can only come from the unplug, which gives
  // AdapterGone.
  machine_.world().WithBoard(number_, [](sim::Board& b) { b.SetFailureRate(0, 1); });
  std::string error;
  ASSERT_TRUE(machine_.world().Unplug(number_, &error)) << error;
  EXPECT_FALSE(worker.RunPass(chip()));
  EXPECT_EQ(history.LastFailure("CafeOpen", false), ConnectFailure{FailureKind::AdapterGone});
}

// Why the pass chose the network it joined, and the failures before it in the same pass.
TEST_F(ConnectPass, TheJoinedNetworkSaysWhyItWasChosen) {
  struct Case {
    const char* what;
    std::vector<WirelessProfile> profiles;  // in list order
    uint32_t autoCon;
    std::string chosenByPerson;
    std::string joined;
    JoinReason why;
  };
  // Temporary copies of open networks. The worker considers them only because these cases set
  // autoCon to 1.
  WirelessProfile temporaryCafe = Stored("CafeOpen");
  temporaryCafe.stored = 0;
  WirelessProfile temporaryOther = Stored("OtherOpen");
  temporaryOther.stored = 0;
  const Case cases[] = {
      {"the first preferred network",
       {Stored("CafeOpen")},
       0,
       "",
       "CafeOpen",
       JoinReason::FirstPreferredInRange},
      {"preferred networks before it were out of range",
       {Stored("Nowhere"), Stored("CafeOpen")},
       0,
       "",
       "CafeOpen",
       JoinReason::FirstPreferredInRange},
      {"a preferred network before it refused the key",
       {Wep("OfficeWEP", "Wrong-WEP-key", 1), Stored("CafeOpen")},
       0,
       "",
       "CafeOpen",
       JoinReason::PreferredAfterFailures},
      {"chosen in the available-networks dialog",
       {Stored("CafeOpen")},
       0,
       "CafeOpen",
       "CafeOpen",
       JoinReason::ChosenByPerson},
      {"the only open network, temporary networks allowed",
       {temporaryCafe},
       1,
       "",
       "CafeOpen",
       JoinReason::OnlyOpenInRange},
      {"one of two open networks",
       {temporaryCafe, temporaryOther},
       1,
       "",
       "CafeOpen",
       JoinReason::OpenInRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config_.Clear();
    config_.autoCon = c.autoCon;
    // Stored profiles go in at the head, temporary ones at the end.
    for (auto p = c.profiles.rbegin(); p != c.profiles.rend(); ++p) {
      if (p->stored) config_.AddOrReplaceStored(*p);
    }
    for (const WirelessProfile& p : c.profiles) {
      // Temporary profiles are appended in case order.
      if (!p.stored) config_.AddTemporary(p);
    }
    ConnectHistory history;
    // Marks the network as chosen by a person before the pass starts. The pass then reports
    // ChosenByPerson and consumes the choice.
    if (!c.chosenByPerson.empty()) history.NoteChoice(c.chosenByPerson, false);
    ConnectWorker worker(config_, &history);
    ASSERT_TRUE(worker.RunPass(chip()));
    EXPECT_EQ(Associated(), c.joined);
    EXPECT_EQ(history.WhyJoined(c.joined), c.why);
    EXPECT_FALSE(history.IsChoice(c.joined, false));  // the choice is done with
    // A network that was joined keeps no failure record.
    EXPECT_EQ(history.LastFailure(c.joined, false), std::nullopt);
  }
}

TEST_F(ConnectPass, AWepPassSendsTheRequestsInOrder) {
  // SetUp cleared the log, so the list below is every request of this pass.
  config_.AddOrReplaceStored(Wep("OfficeWEP", "Tarsel-WEP-13", 1));
  ConnectWorker worker(config_);
  uint64_t before = clock_->TotalSleptMs();
  ASSERT_TRUE(worker.RunPass(chip()));
  // The order shown is the radio check, infrastructure mode, authentication mode, removing the old
  // key, adding the WEP key, the WEP status, a station-config query and set around the SSID, and
  // one media status query.
  EXPECT_EQ(Requests(), (std::vector<std::string>{
                            "Q QV_OID_802_11_QUERY_RADIO", "S OID_802_11_INFRASTRUCTURE_MODE",
                            "S OID_802_11_AUTHENTICATION_MODE", "S OID_802_11_REMOVE_KEY",
                            "S OID_802_11_ADD_WEP", "S OID_802_11_WEP_STATUS",
                            "Q QV_OID_802_11_QUERY_STA_CONFIG", "S QV_OID_802_11_SET_STA_CONFIG",
                            "S OID_802_11_SSID", "Q QV_OID_802_11_QUERY_STA_CONFIG",
                            "S QV_OID_802_11_SET_STA_CONFIG", "Q OID_GEN_MEDIA_CONNECT_STATUS"}));
  // A single 500 ms wait, with no retry sleep, because the first status query already sees the
  // association.
  EXPECT_EQ(clock_->TotalSleptMs() - before, 500u);  // the chip's connect delay only
  // The key went out as slot 2, marked as the transmit key.
  machine_.world().WithBoard(number_, [](sim::Board& b) {
    for (const auto& e : b.Log()) {
      if (e.oid == adapter::OID_802_11_ADD_WEP) {
        // Bytes 4 to 7 of the ADD_WEP payload hold the index word, and bytes 8 to 11 hold the key
        // length: 13, the character count of "Tarsel-WEP-13".
        EXPECT_EQ(common::U32At(e.data, 4), 0x80000002u);
        EXPECT_EQ(common::U32At(e.data, 8), 13u);
      }
    }
  });
}

TEST_F(ConnectPass, AnAssociationSeenOnlyAtTheSecondQueryCounts) {
  ASSERT_TRUE(machine_.world().EditEnvironment([](sim::RadioEnvironment& env) {
    // With a 2000 ms association delay, the first status query at 500 ms misses it. A second query
    // after another 3000 ms, at 3500 ms in all, sees it.
    env.Find("CafeOpen")->associationDelayMs = 2000;
    return true;
  }));
  config_.AddOrReplaceStored(Stored("CafeOpen"));
  ConnectWorker worker(config_);
  uint64_t before = clock_->TotalSleptMs();
  ASSERT_TRUE(worker.RunPass(chip()));
  EXPECT_EQ(clock_->TotalSleptMs() - before, 500u + 3000u);
  auto log = Requests();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Q OID_GEN_MEDIA_CONNECT_STATUS"), 2);

  // Slower than the second chance: the pass gives up.
  ASSERT_TRUE(machine_.world().EditEnvironment([](sim::RadioEnvironment& env) {
    // 5000 ms is later than the second query at 3500 ms, so both queries miss and the pass fails.
    env.Find("CafeOpen")->associationDelayMs = 5000;
    return true;
  }));
  EXPECT_FALSE(worker.RunPass(chip()));
}

// netToAcc picks infrastructure only (1), ad hoc only (2) or both (0). autoCon decides whether
// temporary profiles are tried.
TEST_F(ConnectPass, ListOrderAndPoliciesDecideWhatIsTried) {
  struct Case {
    const char* what;
    uint32_t netToAcc, autoCon;
    std::vector<WirelessProfile> profiles;
    bool joined;
    std::vector<std::string> tried;
  };
  WirelessProfile temp = Stored("CafeOpen");
  temp.stored = 0;
  const std::string park(32, '\x1F');
  // Each case lists the SSIDs it expects to be set. "Missing" is not in range, so the walk goes on
  // after it. In "list order", the walk stops at CafeOpen, so LabWPA is never set.
  const Case cases[] = {
      {"list order",
       0,
       0,
       {Stored("Missing"), Stored("CafeOpen"), Stored("LabWPA", 4, 2)},
       true,
       {"Missing", "CafeOpen"}},
      {"infrastructure only never tries ad hoc",
       1,
       0,
       {Stored("PeerOpen", 0, 0, true), Stored("Missing")},
       false,
       {"Missing", park}},
      {"ad hoc only",
       2,
       0,
       {Stored("CafeOpen"), Stored("PeerOpen", 0, 0, true)},
       true,
       {"PeerOpen"}},
      {"AutoCon 0 skips temporary profiles",
       0,
       0,
       {Stored("Missing"), temp},
       false,
       {"Missing", park}},
      {"AutoCon 1 uses them", 0, 1, {Stored("Missing"), temp}, true, {"Missing", "CafeOpen"}},
  };
  for (const Case& c : cases) {
    config_.Clear();
    config_.netToAcc = c.netToAcc;
    config_.autoCon = c.autoCon;
    for (const auto& p : c.profiles) {
      // Appended directly in case order. Unlike AddOrReplaceStored, this does not put the profile
      // at the head.
      config_.MutableProfiles().push_back(p);
    }
    // Cleared per case, so SsidsTried covers only this pass.
    ClearLog();
    ConnectWorker worker(config_);
    EXPECT_EQ(worker.RunPass(chip()), c.joined) << c.what;
    EXPECT_EQ(SsidsTried(), c.tried) << c.what;
  }
}

TEST_F(ConnectPass, OnlyTemporaryProfilesWithoutAutoConDisconnect) {
  WirelessProfile temp = Stored("CafeOpen");
  temp.stored = 0;
  config_.MutableProfiles().push_back(temp);
  config_.autoCon = 1;
  ConnectWorker worker(config_);
  // The first pass joins through the temporary profile because autoCon is 1.
  ASSERT_TRUE(worker.RunPass(chip()));
  ASSERT_NE(config_.Current(), nullptr);
  config_.autoCon = 0;
  ClearLog();
  // With autoCon 0, the only profile is no longer eligible. The pass still returns true, clears
  // Current and only sets the park SSID.
  EXPECT_TRUE(worker.RunPass(chip()));
  EXPECT_EQ(config_.Current(), nullptr);
  EXPECT_EQ(SsidsTried(), std::vector<std::string>{std::string(32, '\x1F')});
  EXPECT_EQ(Associated(), "");
}

TEST_F(ConnectPass, AFailedAuthenticationModeStillSetsTheSsidWithNoKeysChanged) {
  config_.AddOrReplaceStored(Wep("OfficeWEP", "Tarsel-WEP-13", 1));
  machine_.world().WithBoard(
      number_, [](sim::Board& b) { b.InjectFailure(adapter::OID_802_11_AUTHENTICATION_MODE, 1); });
  // Set beforehand so the test can show that the pass clears it to 0.
  auth::AuthInProgress().store(1);
  ConnectWorker worker(config_);
  // Whether the pass joins does not matter here; only the request order does.
  worker.RunPass(chip());
  auto log = Requests();
  auto ssid = std::find(log.begin(), log.end(), "S OID_802_11_SSID");
  ASSERT_NE(ssid, log.end());
  auto authSet = std::find(log.begin(), log.end(), "S OID_802_11_AUTHENTICATION_MODE");
  // Between the failed authentication-mode set and the SSID set, no key request may appear.
  for (auto it = authSet; it != ssid; ++it) {
    EXPECT_NE(*it, "S OID_802_11_REMOVE_KEY");
    EXPECT_NE(*it, "S OID_802_11_ADD_WEP");
    EXPECT_NE(*it, "S OID_802_11_WEP_STATUS");
  }
  EXPECT_EQ(auth::AuthInProgress().load(), 0u);
  EXPECT_EQ(SsidsTried().front(), "OfficeWEP");
}

TEST_F(ConnectPass, WpaWithoutTheServiceIsSkipped) {
  config_.AddOrReplaceStored(Stored("LabWPA", 4, 2));
  config_.AddOrReplaceStored(Stored("CafeOpen"));  // head of the list
  // After the move, LabWPA is ahead of CafeOpen. No service objects exist, so the pass must skip
  // LabWPA without setting its SSID.
  config_.MoveDown(Stored("CafeOpen"));
  ConnectWorker worker(config_);
  EXPECT_TRUE(worker.RunPass(chip()));
  EXPECT_EQ(SsidsTried(), std::vector<std::string>{"CafeOpen"});
}

TEST_F(ConnectPass, RadioOffEndsThePassAtOnce) {
  // The radio is turned off before ClearLog, so this set is not in the log.
  ASSERT_TRUE(chip().SetRadio(0));
  config_.AddOrReplaceStored(Stored("CafeOpen"));
  ClearLog();
  ConnectWorker worker(config_);
  EXPECT_FALSE(worker.RunPass(chip()));
  // After the radio query reports off, nothing else goes out.
  EXPECT_EQ(Requests(), std::vector<std::string>{"Q QV_OID_802_11_QUERY_RADIO"});
}

TEST_F(ConnectPass, TheWorkerThreadRunsAPassPerRequestOnACopyOfTheAdapter) {
  // The worker thread works on the current adapter, here a second reference to the same board.
  adapter::SetCurrentAdapter(
      std::make_unique<adapter::ZAdapterRef>(0, adapter::AdapterNumberText(number_)));
  config_.AddOrReplaceStored(Stored("CafeOpen"));
  ConnectWorker worker(config_);
  EXPECT_EQ(worker.GetState(), ConnectWorker::State::NotStarted);
  worker.RequestPass();
  // After one requested pass the thread waits again, in state Suspended.
  ASSERT_TRUE(worker.WaitForPasses(1, 5000));
  EXPECT_EQ(Associated(), "CafeOpen");
  EXPECT_EQ(worker.GetState(), ConnectWorker::State::Suspended);
  worker.RequestPass();
  ASSERT_TRUE(worker.WaitForPasses(2, 5000));
  // After the second pass the handle count is back to two, so the worker's adapter copy has been
  // released.
  EXPECT_EQ(machine_.world().OpenHandleCount(), 2u);  // ours and the shell's; the copy is gone
}

TEST(EncryptionStatus, FollowsTheProfileCipher) {
  struct Case {
    uint32_t cipher, status;
  };
  // Each known cipher maps to its encryption status. Any other value, whether
  // ScanRecord::kCipherOther or all ones, gives kEncNotSupported.
  for (const Case& c : {Case{kCipherNone, adapter::kEncDisabled},
                        {kCipherWep40, adapter::kEncWepEnabled},
                        {kCipherTkip, adapter::kEncTkipEnabled},
                        {kCipherWrap, adapter::kEncAesEnabled},
                        {kCipherCcmp, adapter::kEncAesEnabled},
                        {kCipherWep104, adapter::kEncWepEnabled},
                        {ScanRecord::kCipherOther, adapter::kEncNotSupported},
                        {0xFFFFFFFFu, adapter::kEncNotSupported}}) {
    EXPECT_EQ(EncryptionStatusForCipher(c.cipher), c.status) << c.cipher;
  }
}

// ProfileListHolder takes the profile list away from the pass. The hook runs on each request, so
// the hold can start at a chosen SSID set.
TEST_F(ConnectPass, ABusyProfileListSkipsTheStepsThatNeedIt) {
  const std::string park(32, '\x1F');
  struct Case {
    const char* what;
    std::vector<std::string> profiles;  // stored open networks, in list order
    const char* holdFrom;               // the SSID whose set starts the hold; null: before the pass
    bool joined;
    std::vector<std::string> tried;
    const char* current;  // the current profile after the pass; "" for none
  };
  const Case cases[] = {
      // Step 3: without the list there is nothing to walk, and nothing is disconnected.
      {"copying the list", {"CafeOpen"}, nullptr, false, {}, ""},
      // A candidate whose lookup times out is not tried: the policies that decide it are
      // unread. Nothing is written without the lock, so the current profile stays what the
      // last lookup made it.
      {"a candidate's lookup",
       {"Missing", "CafeOpen"},
       "Missing",
       false,
       {"Missing", park},
       "Missing"},
      // Recording the joined network times out: the pass still joined, and its own lookup
      // already made the network current.
      {"recording the joined network", {"CafeOpen"}, "CafeOpen", true, {"CafeOpen"}, "CafeOpen"},
  };
  for (const Case& c : cases) {
    config_.Clear();
    for (const std::string& ssid : c.profiles) config_.MutableProfiles().push_back(Stored(ssid));
    ClearLog();
    testing::ProfileListHolder holder;
    sim::testing::HookedLibrary hooked(
        machine_.simulator(), [&](uint32_t direction, uint32_t oid, std::span<const uint8_t> data) {
          // Only the first matching SSID set starts the hold. Holding() keeps it from being taken
          // twice.
          if (c.holdFrom && !holder.Holding() && SetsSsid(direction, oid, data, c.holdFrom)) {
            holder.Hold();
          }
        });
    // A null holdFrom holds the list before the worker exists, so the pass cannot copy it at all.
    if (!c.holdFrom) holder.Hold();
    ConnectWorker worker(config_);
    EXPECT_EQ(worker.RunPass(chip()), c.joined) << c.what;
    // Released right after the pass, before the checks read config_.
    holder.Release();
    EXPECT_EQ(SsidsTried(), c.tried) << c.what;
    EXPECT_EQ(config_.Current() ? config_.Current()->SsidText() : "", c.current) << c.what;
    if (!c.holdFrom) {
      // Without the list, the pass ends after the radio query, with no SSID set and no disconnect.
      EXPECT_EQ(Requests(), std::vector<std::string>{"Q QV_OID_802_11_QUERY_RADIO"}) << c.what;
    }
  }
}

TEST_F(ConnectPass, WpaNoneGivesTheDriverAKeySizedByTheCipher) {
  ASSERT_TRUE(machine_.world().EditEnvironment([](sim::RadioEnvironment& env) {
    // A copy of PeerNone with its own SSID, a changed last BSSID byte, CCMP and a different pass
    // phrase, so the test has a second ad hoc WPA-None network.
    sim::Network aes = *env.Find("PeerNone");
    aes.ssid = "PeerAes";
    aes.bssid[5] = 0x42;
    aes.cipher = sim::Cipher::Ccmp;
    aes.passphrase = "aes-passphrase";
    env.networks.push_back(aes);
    return true;
  }));
  struct Case {
    const char* ssid;
    const char* passphrase;
    uint32_t cipher;
    size_t keyLength;  // TKIP takes the whole pre-shared key, AES its first half
    uint32_t status;
  };
  const Case cases[] = {
      {"PeerNone", "adhoc-passphrase", kCipherTkip, 32, adapter::kEncTkipEnabled},
      {"PeerAes", "aes-passphrase", kCipherCcmp, 16, adapter::kEncAesEnabled},
  };
  for (const Case& c : cases) {
    // An ad hoc WPA-None profile whose psk is filled from the pass phrase by ApplyPskEntry.
    WirelessProfile p = Stored(c.ssid, adapter::kAuthWpaNone, c.cipher, true);
    ASSERT_TRUE(ApplyPskEntry(p, c.passphrase));
    config_.Clear();
    config_.AddOrReplaceStored(p);
    ClearLog();
    ConnectWorker worker(config_);
    EXPECT_TRUE(worker.RunPass(chip())) << c.ssid;
    EXPECT_EQ(Associated(), c.ssid);

    std::vector<std::string> keySteps;
    machine_.world().WithBoard(number_, [&](sim::Board& b) {
      for (const auto& e : b.Log()) {
        if (e.direction != adapter::kDirSet) continue;
        if (e.oid == adapter::OID_802_11_ADD_KEY) {
          keySteps.push_back("key");
          auto key = adapter::AddKey::Decode(e.data);
          ASSERT_TRUE(key) << c.ssid;
          // The key is the first keyLength bytes of the profile's psk: 32 for TKIP and 16 for
          // CCMP.
          EXPECT_EQ(key->key, std::vector<uint8_t>(p.psk.begin(), p.psk.begin() + c.keyLength))
              << c.ssid;
        } else if (e.oid == adapter::OID_802_11_ENCRYPTION_STATUS) {
          keySteps.push_back("status");
          EXPECT_EQ(common::U32At(e.data, 0), c.status) << c.ssid;
        }
      }
    });
    // Exactly one key set, followed by one encryption-status set.
    EXPECT_EQ(keySteps, (std::vector<std::string>{"key", "status"})) << c.ssid;
  }
}

TEST_F(ConnectPass, TheDefaultRateSetsGoOutOnceForTheFirstAdhocTry) {
  const WirelessProfile adhoc = Stored("PeerOpen", 0, 0, true);
  const WirelessProfile cafe = Stored("CafeOpen");
  struct Case {
    const char* what;
    // One worker per case, kept across that case's passes, so it remembers whether it has already
    // sent the rate sets.
    std::vector<std::vector<WirelessProfile>> passes;  // the list of each pass
    std::vector<int> rateSetups;                       // rate setups seen in each pass
  };
  // Example: "ad hoc, pass after pass" expects 1 setup in the first pass and 0 in the second. In
  // the last case, the infrastructure pass sends none, so the first ad hoc pass still does.
  const Case cases[] = {
      {"infrastructure only", {{cafe}, {cafe}}, {0, 0}},
      {"ad hoc, pass after pass", {{adhoc}, {adhoc}}, {1, 0}},
      {"ad hoc after a failed infrastructure try", {{Stored("Missing"), adhoc}, {adhoc}}, {1, 0}},
      {"an infrastructure pass leaves it to the first ad hoc one",
       {{cafe}, {adhoc}, {adhoc}},
       {0, 1, 0}},
  };
  adapter::DesiredRates rates;
  adapter::TxRateSets txRates;
  // The adapter's defaults, read once, are compared byte for byte with what was sent.
  chip().DefaultRateSets(&rates, &txRates);
  for (const Case& c : cases) {
    ConnectWorker worker(config_);  // a new worker has not set the rates yet
    for (size_t pass = 0; pass < c.passes.size(); ++pass) {
      config_.Clear();
      for (const auto& p : c.passes[pass]) config_.MutableProfiles().push_back(p);
      ClearLog();
      EXPECT_TRUE(worker.RunPass(chip())) << c.what << " pass " << pass;
      const auto log = Requests();
      const auto count = [&](const char* request) {
        return std::count(log.begin(), log.end(), request);
      };
      // The transmit rate sets go out only with a rate setup; desired rates too (the adapter
      // also sends them when it sets its transmit rate after the sets).
      EXPECT_EQ(count("S QV_OID_802_11_SET_TX_RATES"), c.rateSetups[pass])
          << c.what << " pass " << pass;
      // A pass with no rate setup must send no desired rates either.
      if (c.rateSetups[pass] == 0) {
        EXPECT_EQ(count("S OID_802_11_DESIRED_RATES"), 0) << c.what << " pass " << pass;
        continue;
      }
      // Right after the ad hoc mode and before the authentication mode: the adapter's default
      // desired rates, then its default transmit rate sets.
      std::vector<std::pair<uint32_t, std::vector<uint8_t>>> sets;
      machine_.world().WithBoard(number_, [&](sim::Board& b) {
        for (const auto& e : b.Log()) {
          if (e.direction == adapter::kDirSet) sets.emplace_back(e.oid, e.data);
        }
      });
      auto mode = std::find_if(sets.begin(), sets.end(), [](const auto& s) {
        return s.first == adapter::OID_802_11_INFRASTRUCTURE_MODE &&
               common::U32At(s.second, 0) == adapter::kModeAdhoc;
      });
      // At least the mode set, desired rates and transmit rate sets must be present. A missing ad
      // hoc mode set makes this difference 0 and stops the case.
      ASSERT_GE(sets.end() - mode, 3) << c.what;
      EXPECT_EQ(mode[1].first, adapter::OID_802_11_DESIRED_RATES) << c.what;
      EXPECT_EQ(mode[1].second, std::vector<uint8_t>(rates.begin(), rates.end())) << c.what;
      EXPECT_EQ(mode[2].first, adapter::QV_OID_802_11_SET_TX_RATES) << c.what;
      std::vector<uint8_t> tx(adapter::TxRateSets::kSize);
      txRates.Encode(tx.data());
      EXPECT_EQ(mode[2].second, tx) << c.what;
      auto authMode = std::find_if(mode, sets.end(), [](const auto& s) {
        return s.first == adapter::OID_802_11_AUTHENTICATION_MODE;
      });
      // The authentication mode comes after both rate sets.
      EXPECT_GT(authMode - mode, 2) << c.what;
    }
  }
}

TEST_F(ConnectPass, AFailedRestartAfterAssociationLetsTheWalkGoOn) {
  UseCorpAuthProfile();
  WirelessProfile corpNet = Stored("CorpWPA2", adapter::kAuthWpa2, kCipherCcmp);
  corpNet.dot1x = 1;
  corpNet.SetAuthProfileName("Corp");

  struct Case {
    const char* what;
    bool serviceGoneAfterHandOver;
    std::vector<std::string> tried;
    const char* joined;
    uint32_t authInProgress;
  };
  const Case cases[] = {
      {"the restart reaches the service", false, {"CorpWPA2"}, "CorpWPA2", 1},
      {"the service went away after the hand-over", true, {"CorpWPA2", "CafeOpen"}, "CafeOpen", 0},
  };
  for (const Case& c : cases) {
    // Each case recreates the service objects, because the previous case may have closed the
    // events.
    start_.Close();
    stop_.Close();
    mapping_.Close();
    CreateServiceObjects();
    config_.Clear();
    config_.MutableProfiles().push_back(corpNet);
    config_.MutableProfiles().push_back(Stored("CafeOpen"));
    ClearLog();
    // The events vanish with their last handle, between the hand-over and the restart.
    sim::testing::HookedLibrary hooked(
        machine_.simulator(), [&](uint32_t direction, uint32_t oid, std::span<const uint8_t> data) {
          // The events are closed as the CorpWPA2 SSID goes out. The hand-over has happened, but
          // the restart then finds no service.
          if (c.serviceGoneAfterHandOver && SetsSsid(direction, oid, data, "CorpWPA2")) {
            start_.Close();
            stop_.Close();
          }
        });
    ConnectWorker worker(config_);
    EXPECT_TRUE(worker.RunPass(chip())) << c.what;
    EXPECT_EQ(SsidsTried(), c.tried) << c.what;
    EXPECT_EQ(Associated(), c.joined) << c.what;
    ASSERT_NE(config_.Current(), nullptr) << c.what;
    EXPECT_EQ(config_.Current()->SsidText(), c.joined) << c.what;
    // A failed restart leaves AuthInProgress at 0 and moves on to CafeOpen. A restart that reaches
    // the service leaves it at 1 and pulses start_.
    EXPECT_EQ(auth::AuthInProgress().load(), c.authInProgress) << c.what;
    if (!c.serviceGoneAfterHandOver) {
      EXPECT_TRUE(start_.IsSet()) << c.what;  // the restart pulse
    }
  }
}

TEST_F(ConnectPass, ARequestDuringAPassIsAbsorbedByIt) {
  adapter::SetCurrentAdapter(
      std::make_unique<adapter::ZAdapterRef>(0, adapter::AdapterNumberText(number_)));
  config_.AddOrReplaceStored(Stored("CafeOpen"));
  std::promise<void> inPass, requested;
  std::future<void> inPassSeen = inPass.get_future();
  std::shared_future<void> goOn = requested.get_future().share();
  // exchange makes only the first radio query block. Later queries, including those of the second
  // pass, pass straight through.
  std::atomic<bool> first{true};
  // The worker's first pass stops at its radio query until the test has asked again.
  sim::testing::HookedLibrary hooked(
      machine_.simulator(), [&](uint32_t, uint32_t oid, std::span<const uint8_t>) {
        if (oid == adapter::QV_OID_802_11_QUERY_RADIO && first.exchange(false)) {
          inPass.set_value();
          // Holds the worker thread inside the pass until the test has made its second request.
          goOn.wait();
        }
      });
  ConnectWorker worker(config_);
  worker.RequestPass();
  inPassSeen.wait();
  EXPECT_EQ(worker.GetState(), ConnectWorker::State::Running);
  // The request is accepted while the pass runs.
  EXPECT_TRUE(worker.RequestPass());
  requested.set_value();
  ASSERT_TRUE(worker.WaitForPasses(1, 5000));
  // Suspended, so waiting for a request: the one made during the pass started no other.
  EXPECT_EQ(worker.PassesDone(), 1u);
  EXPECT_EQ(Associated(), "CafeOpen");
  worker.RequestPass();
  // A fresh request after the pass still starts a second pass.
  ASSERT_TRUE(worker.WaitForPasses(2, 5000));
}

}  // namespace
}  // namespace station
