// The available-networks dialog's model against the in-process simulated board and its default
// radio environment, on the virtual clock, with the scripted window system. Results are read
// back from the registry ("Prof%d") and the board's request log.
#include "station/ui/available_networks_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>

#include "adapter/capability.h"
#include "adapter/current_adapter.h"
#include "adapter/oids.h"
#include "common/language_file.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/testing/fake_window_system.h"
#include "platform/trace.h"
#include "sim/testing.h"
#include "station/connection/scan_record.h"
#include "station/connection/testing.h"
#include "station/connection/wpa_crypto.h"
#include "station/ui/key_rules.h"
#include "station/ui/testing/dialog_testing.h"

namespace station::ui {
namespace {

using platform::MessageBoxIcon;
using platform::RegRoot;
using Result = AvailableNetworksDialog::ConnectResult;

// The dialog's default texts, used because no language file is open. The opening and WEP texts
// differ only by a space against a tab, so a test that compares them exactly catches a swapped
// explanation.
constexpr const char* kTitle = "Wireless Network Connection";
constexpr const char* kBusy = "Sorry, System is busy.";
constexpr const char* kOpeningText =
    "This network requires the use of a network key(WEP). To access this network, type the key, "
    "and click Connect.";
constexpr const char* kWepText =
    "This network requires the use of a network key(WEP). To access this network, type\tthe key, "
    "and click Connect.";
constexpr const char* kWpaText =
    "This network is protected by WPA, please click Advanced button for configuration.";
constexpr const char* kEncryText =
    "Sorry, your network device do not support the encryption mode which is required by this "
    "access point.";
constexpr const char* kPskText =
    "This network is protected by password, please enter 8 - 63 ascii characters.";
constexpr const char* kNoKeyText =
    "This wireless network is not secure. Data sent over this network might be subject to "
    "unauthorized access.";

// Best-cipher values fed to SetBestCipher; CipherSupported asks SupportsTkip or SupportsAes of
// whichever one is set.
constexpr uint32_t kBestAes = adapter::kEncAesEnabled;
constexpr uint32_t kBestTkip = adapter::kEncTkipEnabled;
constexpr uint32_t kBestWep = adapter::kEncWepEnabled;

using testing::FakeServices;

// A profile marked as stored, with no key. authMode and cipher are set as given, so a test can
// also store modes the dialog's selection switch does not know.
WirelessProfile Stored(std::string_view ssid, uint32_t authMode, uint32_t cipher,
                       bool adhoc = false) {
  WirelessProfile p;
  p.SetSsid(ssid);
  p.authMode = authMode;
  p.cipher = cipher;
  p.adhoc = adhoc ? 1 : 0;
  p.stored = 1;
  return p;
}

// EXPECT_TRUE inside the helper reports a refused pass phrase but still returns the profile, so
// the calling test goes on and fails later at a clearer point.
WirelessProfile StoredPsk(std::string_view ssid, std::string_view passphrase) {
  WirelessProfile p = Stored(ssid, adapter::kAuthWpaPsk, kCipherTkip);
  EXPECT_TRUE(ApplyPskEntry(p, passphrase));
  return p;
}

// Writes the key into slot index when index is below 4 and into slot 0 otherwise. This matches how
// the dialog picks its slot, so index 7 stores the key in slot 0 while defaultKeyIndex keeps 7.
WirelessProfile StoredWep(std::string_view ssid, uint32_t index, std::string_view key) {
  WirelessProfile p = Stored(ssid, adapter::kAuthOpen, kCipherWep104);
  p.privacy = 1;
  p.defaultKeyIndex = index;
  EXPECT_TRUE(FillWepKeySlot(key, &p.wepKeys[index < 4 ? index : 0]));
  return p;
}

// The profile's full encoded bytes. Comparing these catches a change in any field, not just in the
// fields a test reads.
std::vector<uint8_t> Encoded(const WirelessProfile& p) {
  std::vector<uint8_t> out(WirelessProfile::kSize);
  p.Encode(out.data());
  return out;
}

class AvailableNetworks : public ::testing::Test {
 protected:
  // Each test plugs board 0 into the simulated machine and makes it the current adapter. The key
  // path it gets is where Save writes, so Saved() reads back from the same place. The best cipher
  // starts as AES, so both TKIP and CCMP PSK networks begin Connect-enabled.
  void SetUp() override {
    InstallScanRecordBuilder();
    number_ = machine_.Plug(0);
    ASSERT_GE(number_, 0);
    services_.keyPath = station::ui::testing::UseAsCurrentAdapter(number_);
    SetBestCipher(kBestAes);
  }
  // Resets the process-wide adapter, scan-record builder, capability record and scan records, so
  // no test sees another test's board or survey.
  void TearDown() override {
    adapter::SetCurrentAdapter(nullptr);
    adapter::SetScanRecordBuilder(nullptr);
    adapter::ClearCapabilityRecord();
    ClearScanRecords();
  }

  // Only the best-encryption field changes between tests; the other fields of the record stay
  // fixed.
  static void SetBestCipher(uint32_t best) { adapter::SetCapabilityRecord({0, 1, 0, 0, best}); }

  // Stores profiles (head first) as if loaded from the registry.
  void Store(std::initializer_list<WirelessProfile> profiles) {
    // Profiles are added last to first. AddOrReplaceStored puts a new network at the head, so
    // Store({A, B}) adds B and then A, which leaves the list as A, B.
    std::vector<WirelessProfile> all(profiles);
    for (auto it = all.rbegin(); it != all.rend(); ++it) services_.config.AddOrReplaceStored(*it);
  }

  // The index of the entry named `ssid` in the mode asked for; -1 when absent.
  int IndexOf(std::string_view ssid, bool adhoc = false) const {
    const auto& items = dialog_.Items();
    for (size_t i = 0; i < items.size(); ++i) {
      const bool itemAdhoc =
          items[i].icon == NetworkIcon::AdHoc || items[i].icon == NetworkIcon::AdHocInUse;
      if (items[i].ssid == ssid && itemAdhoc == adhoc) return static_cast<int>(i);
    }
    return -1;
  }
  // Refills the list and selects the named network. It asserts that the name was listed and that
  // Select kept the index.
  void FillAndSelect(std::string_view ssid, bool adhoc = false) {
    dialog_.Fill();
    const int index = IndexOf(ssid, adhoc);
    ASSERT_GE(index, 0) << ssid;
    dialog_.Select(index);
    ASSERT_EQ(dialog_.Selection(), index);
  }

  // The stored profiles as saved, head of the list first (Prof1 holds the last one).
  std::vector<WirelessProfile> Saved() const {
    return station::ui::testing::SavedProfiles(services_.keyPath);
  }
  // The "(adhoc)" suffix keeps an ad hoc profile apart from an infrastructure profile of the same
  // name.
  static std::vector<std::string> Names(const std::vector<WirelessProfile>& profiles) {
    std::vector<std::string> out;
    for (const auto& p : profiles) out.push_back(p.SsidText() + (p.adhoc ? "(adhoc)" : ""));
    return out;
  }
  // The in-memory list, temporary survey profiles included, as bytes. A before and after
  // comparison proves that nothing in the list changed.
  std::vector<std::vector<uint8_t>> ListBytes() const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& p : services_.config.Profiles()) out.push_back(Encoded(p));
    return out;
  }

  // Disconnects the board has seen. A successful Connect drops the link exactly once before
  // starting its pass.
  int Disconnects() { return machine_.Disconnects(number_); }
  // Empties the board's request log so later checks see only what the step under test asked for.
  void ClearLog() {
    machine_.world().WithBoard(number_, [](sim::Board& b) { b.ClearLog(); });
  }

  // Members are built in declaration order. dialog_ comes last because it keeps a reference to
  // services_, and it builds its texts in its constructor.
  platform::ScopedVirtualClock clock_;
  sim::testing::SimMachine machine_;
  int number_ = -1;
  FakeServices services_;
  AvailableNetworksDialog dialog_{services_};
};

// ---- Fill ----

TEST_F(AvailableNetworks, OpensWithItsTextsAndEverythingButCancelDisabled) {
  EXPECT_EQ(dialog_.Texts().title, kTitle);
  EXPECT_EQ(dialog_.Texts().listLabel, "Available wireless networks:");
  EXPECT_EQ(dialog_.Texts().connect, "Connect");
  EXPECT_EQ(dialog_.Texts().advanced, "Advanced");
  EXPECT_EQ(dialog_.KeyLabel().text, "Network key:");
  dialog_.Fill();
  EXPECT_EQ(dialog_.Selection(), AvailableNetworksDialog::kNoSelection);
  EXPECT_EQ(dialog_.Explanation().text, kOpeningText);
  EXPECT_FALSE(dialog_.Explanation().enabled);
  EXPECT_FALSE(dialog_.KeyLabel().enabled);
  EXPECT_FALSE(dialog_.KeyEditEnabled());
  EXPECT_FALSE(dialog_.ConnectEnabled());
  EXPECT_TRUE(dialog_.AdvancedEnabled());
  EXPECT_TRUE(dialog_.CancelEnabled());
  EXPECT_TRUE(dialog_.KeyMasked());
}

// Every surveyed network gives one entry, in the environment's order, with the plain icon because
// no profile is current.
TEST_F(AvailableNetworks, FillListsTheSurveyedNetworksInOrderWithTheirIcons) {
  dialog_.Fill();
  const auto env = machine_.world().Environment();
  ASSERT_EQ(dialog_.Items().size(), env.networks.size());
  for (size_t i = 0; i < env.networks.size(); ++i) {
    EXPECT_EQ(dialog_.Items()[i].ssid, env.networks[i].ssid);
    EXPECT_EQ(dialog_.Items()[i].icon,
              env.networks[i].adhoc ? NetworkIcon::AdHoc : NetworkIcon::AccessPoint)
        << env.networks[i].ssid;
  }
  // The survey left a temporary profile for every network it saw.
  EXPECT_EQ(services_.config.CountTemporary(), env.networks.size());
}

// An infrastructure network counts as in use only when the current profile's BSSID is that
// record's MAC. For an ad hoc network the name and mode are enough. At most one item may carry an
// in-use icon.
TEST_F(AvailableNetworks, TheNetworkInUseHasItsOwnIcon) {
  const auto cafeBssid = machine_.world().Environment().Find("CafeOpen")->bssid;
  struct Case {
    const char* name;
    const char* ssid;
    bool adhoc;
    bool sameBssid;
    NetworkIcon expected;
  };
  for (const Case& c : {
           Case{"access point, same BSSID", "CafeOpen", false, true, NetworkIcon::AccessPointInUse},
           Case{"access point, other BSSID", "CafeOpen", false, false, NetworkIcon::AccessPoint},
           Case{"ad hoc", "PeerOpen", true, false, NetworkIcon::AdHocInUse},
       }) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty configuration, so the current pointer refers to the profile
    // stored in that round.
    services_.config.Clear();
    WirelessProfile current = Stored(c.ssid, adapter::kAuthOpen, kCipherNone, c.adhoc);
    if (c.sameBssid) std::copy(cafeBssid.begin(), cafeBssid.end(), current.bssid.begin());
    Store({current});
    services_.config.SetCurrent(services_.config.FindSameNetwork(current));
    dialog_.Fill();
    const int index = IndexOf(c.ssid, c.adhoc);
    ASSERT_GE(index, 0);
    EXPECT_EQ(dialog_.Items()[static_cast<size_t>(index)].icon, c.expected);
    EXPECT_EQ(std::count_if(dialog_.Items().begin(), dialog_.Items().end(),
                            [](const NetworkListItem& i) {
                              return i.icon == NetworkIcon::AccessPointInUse ||
                                     i.icon == NetworkIcon::AdHocInUse;
                            }),
              c.expected == NetworkIcon::AccessPoint ? 0 : 1);
  }
}

// The twin differs from CafeOpen only in mode and BSSID, and the second LabWPA only in BSSID. The
// expected eight names show the ad hoc twin dropped and LabWPA listed once.
TEST_F(AvailableNetworks, ANameSeenInBothModesLeavesOutOnlyTheRecordWithoutAProfile) {
  // The survey keeps one profile per name, so the ad hoc twin of CafeOpen has none. It must not
  // empty the list; a second access point of one network gives one entry.
  ASSERT_TRUE(machine_.world().EditEnvironment([](sim::RadioEnvironment& env) {
    sim::Network twin = *env.Find("CafeOpen");
    twin.adhoc = true;
    twin.bssid[5] = 0x42;
    sim::Network second = *env.Find("LabWPA");
    second.bssid[5] = 0x43;
    env.networks.insert(env.networks.begin() + 2, twin);
    env.networks.push_back(second);
    return true;
  }));
  dialog_.Fill();
  std::vector<std::string> names;
  for (const auto& item : dialog_.Items()) names.push_back(item.ssid);
  EXPECT_EQ(names, (std::vector<std::string>{"HomeNet", "CafeOpen", "OfficeWEP", "LabWPA",
                                             "CorpWPA2", "CorpTLS", "PeerNone", "PeerOpen"}));
  EXPECT_EQ(IndexOf("CafeOpen", true), -1);
}

// Fill clears the list and the selection before it tries the lock, so a Fill that gives up early
// still leaves no stale entry selected or connectable.
TEST_F(AvailableNetworks, FillWithoutTheListLockOrAnAdapterLeavesTheListEmpty) {
  dialog_.Fill();
  ASSERT_FALSE(dialog_.Items().empty());
  dialog_.Select(0);
  {
    station::testing::ProfileListHolder holder;
    holder.Hold();
    dialog_.Fill();
    EXPECT_TRUE(dialog_.Items().empty());
    EXPECT_EQ(dialog_.Selection(), AvailableNetworksDialog::kNoSelection);
    EXPECT_FALSE(dialog_.ConnectEnabled());
  }
  // Without a current adapter, Fill falls back to its default wait, and this test expects the list
  // to stay empty.
  adapter::SetCurrentAdapter(nullptr);
  dialog_.Fill();
  EXPECT_TRUE(dialog_.Items().empty());
}

// ---- Selection ----

TEST_F(AvailableNetworks, SelectionExplainsWhatEachNetworkNeeds) {
  struct Case {
    const char* ssid;
    bool adhoc;
    uint32_t best;
    const char* text;
    bool connect, key;
  };
  const Case cases[] = {
      {"LabWPA", false, kBestAes, kPskText, true, true},  // WPA-PSK, TKIP
      {"LabWPA", false, kBestTkip, kPskText, true, true},
      {"LabWPA", false, kBestWep, kEncryText, false, false},
      {"LabWPA", false, 0, kEncryText, false, false},
      {"HomeNet", false, kBestAes, kPskText, true, true},  // WPA2-PSK, CCMP
      {"HomeNet", false, kBestTkip, kEncryText, false, false},
      {"PeerNone", true, kBestAes, kPskText, true, true},     // WPA-None
      {"CorpTLS", false, kBestAes, kWpaText, false, false},   // WPA
      {"CorpWPA2", false, kBestAes, kWpaText, false, false},  // WPA2
      {"CafeOpen", false, kBestAes, kNoKeyText, true, false},
      {"PeerOpen", true, 0, kNoKeyText, true, false},
      {"OfficeWEP", false, 0, kWepText, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ssid) + " best " + std::to_string(c.best));
    SetBestCipher(c.best);
    FillAndSelect(c.ssid, c.adhoc);
    EXPECT_EQ(dialog_.Explanation().text, c.text);
    EXPECT_TRUE(dialog_.Explanation().enabled);
    EXPECT_EQ(dialog_.ConnectEnabled(), c.connect);
    EXPECT_EQ(dialog_.KeyEditEnabled(), c.key);
    EXPECT_EQ(dialog_.KeyLabel().enabled, c.key);
    // Profiles the survey made hold no pass phrase or WEP key, so the key edit starts empty.
    EXPECT_EQ(dialog_.KeyText(), "");  // surveyed networks hold no key
  }
  dialog_.Select(AvailableNetworksDialog::kNoSelection);
  EXPECT_EQ(dialog_.Explanation().text, "");
  EXPECT_FALSE(dialog_.Explanation().enabled);
  EXPECT_FALSE(dialog_.ConnectEnabled());
  EXPECT_FALSE(dialog_.KeyEditEnabled());
  // An index outside the list selects nothing rather than being clamped to the list.
  dialog_.Select(99);
  EXPECT_EQ(dialog_.Selection(), AvailableNetworksDialog::kNoSelection);
}

// Modes outside the PSK, open and shared cases fall to the default branch. That branch leaves the
// key controls cleared and Connect disabled, even for a profile that holds a pass phrase.
TEST_F(AvailableNetworks, WpaTwoAndUnknownModesAreTreatedLikeWpaAndResetTheKeyControls) {
  for (uint32_t mode :
       {adapter::kAuthWpa, adapter::kAuthAuto, adapter::kAuthWpa2, adapter::kAuthWpa2Psk, 99u}) {
    SCOPED_TRACE(mode);
    services_.config.Clear();
    WirelessProfile odd = StoredPsk("CafeOpen", "cafe-passphrase");
    odd.authMode = mode;
    odd.privacy = 1;
    Store({odd});
    dialog_.Fill();
    // The previous network leaves its key controls enabled and a typed key behind.
    dialog_.Select(IndexOf("LabWPA"));
    dialog_.SetKeyText("typed-before");
    ASSERT_TRUE(dialog_.KeyEditEnabled());
    dialog_.Select(IndexOf("CafeOpen"));
    EXPECT_EQ(dialog_.Explanation().text, kWpaText);
    EXPECT_FALSE(dialog_.ConnectEnabled());
    EXPECT_FALSE(dialog_.KeyEditEnabled());
    EXPECT_FALSE(dialog_.KeyLabel().enabled);
    EXPECT_EQ(dialog_.KeyText(), "");
    // Connect is off for it: clicking anyway changes nothing.
    const auto before = ListBytes();
    EXPECT_EQ(dialog_.Connect(), Result::NoSelection);
    EXPECT_EQ(ListBytes(), before);
    EXPECT_EQ(services_.passes, 0);
  }
}

// Each stored key is loaded into the masked edit. The trace is captured across Fill, Select and
// Connect, so none of the secrets may appear in any traced line.
TEST_F(AvailableNetworks, StoredKeysAreShownMaskedAndNeverTraced) {
  Store({StoredPsk("LabWPA", "lab-passphrase"), StoredWep("OfficeWEP", 2, "Tarsel-WEP-13"),
         StoredWep("CafeOpen", 7, "abcde")});
  platform::TraceCapture trace;
  struct Case {
    const char* ssid;
    const char* shown;
  };
  // CafeOpen's stored default index 7 names no slot: the first slot stands in.
  for (const Case& c : {Case{"LabWPA", "lab-passphrase"}, Case{"OfficeWEP", "Tarsel-WEP-13"},
                        Case{"CafeOpen", "abcde"}}) {
    SCOPED_TRACE(c.ssid);
    FillAndSelect(c.ssid);
    EXPECT_EQ(dialog_.KeyText(), c.shown);
    EXPECT_TRUE(dialog_.KeyMasked());
    EXPECT_TRUE(dialog_.KeyEditEnabled());
    ASSERT_EQ(dialog_.Connect(), Result::Connected);
  }
  for (const std::string& text : trace.Texts()) {
    for (const char* secret : {"lab-passphrase", "Tarsel-WEP-13", "abcde"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
  }
}

// ---- Connect ----

TEST_F(AvailableNetworks, ConnectStoresANewPskNetworkAtTheHeadAndStartsAPass) {
  Store({Stored("CafeOpen", adapter::kAuthOpen, kCipherNone),
         Stored("Elsewhere", adapter::kAuthOpen, kCipherNone)});
  FillAndSelect("LabWPA");
  ClearLog();
  dialog_.SetKeyText("lab-passphrase");
  EXPECT_EQ(dialog_.Connect(), Result::Connected);

  const auto saved = Saved();
  ASSERT_EQ(Names(saved), (std::vector<std::string>{"LabWPA", "CafeOpen", "Elsewhere"}));
  const WirelessProfile& lab = saved[0];
  EXPECT_EQ(lab.stored, 1u);
  EXPECT_EQ(lab.seen, 1u);
  EXPECT_EQ(lab.authMode, adapter::kAuthWpaPsk);
  EXPECT_EQ(lab.cipher, kCipherTkip);
  EXPECT_EQ(lab.PassphraseText(), "lab-passphrase");
  // "lab-passphrase" is 14 characters, the length FillPassphrase stored.
  EXPECT_EQ(lab.passphraseLength, 14u);
  EXPECT_EQ(lab.keyValid, 1u);
  const std::string ssid = "LabWPA";
  // The PSK is checked against PasswordHash of the pass phrase with the SSID bytes as salt, which
  // shows the key was derived and not only copied.
  auto hash = crypto::PasswordHash(
      "lab-passphrase", std::span(reinterpret_cast<const uint8_t*>(ssid.data()), ssid.size()));
  ASSERT_TRUE(hash);
  EXPECT_TRUE(std::equal(lab.psk.begin(), lab.psk.end(), hash->begin()));

  EXPECT_EQ(Disconnects(), 1);
  EXPECT_EQ(services_.passes, 1);
  EXPECT_EQ(dialog_.KeyText(), "");
  EXPECT_TRUE(services_.window.MessageBoxes().empty());
}

// Connect marks the network as the person's choice, so its failure is told; the list shows each
// network's last failure, and a refresh takes failures recorded since the fill.
TEST_F(AvailableNetworks, ConnectMarksTheChoiceAndTheListShowsLastFailures) {
  services_.connects.RecordFailure("CafeOpen", false, {FailureKind::AssociationRefused, 17});
  FillAndSelect("LabWPA");
  const auto& items = dialog_.Items();
  EXPECT_EQ(items[static_cast<size_t>(IndexOf("CafeOpen"))].lastFailure,
            "association refused (status 17)");
  EXPECT_EQ(items[static_cast<size_t>(IndexOf("LabWPA"))].lastFailure, "");

  dialog_.SetKeyText("lab-passphrase");
  ASSERT_EQ(dialog_.Connect(), Result::Connected);
  EXPECT_TRUE(services_.connects.IsChoice("LabWPA", false));

  // This failure is recorded after the fill; only the explicit RefreshFailures brings it into the
  // list.
  services_.connects.RecordAuthenticationFailure("LabWPA", {FailureKind::WrongPassPhrase});
  dialog_.RefreshFailures();
  EXPECT_EQ(dialog_.Items()[static_cast<size_t>(IndexOf("LabWPA"))].lastFailure,
            "wrong pass phrase");
}

// The stored order is OfficeWEP, LabWPA(adhoc), CafeOpen, LabWPA. Connect overwrites LabWPA in
// place and swaps it with the head, giving LabWPA, LabWPA(adhoc), CafeOpen, OfficeWEP. The key
// text still equals the shown key, so CheckKey is skipped and the stored PSK is kept.
TEST_F(AvailableNetworks, ConnectMovesAKnownNetworkToTheTopWithItsKeysUnchanged) {
  // An ad hoc network of the same name stands between: it must stay where it is.
  const WirelessProfile lab = StoredPsk("LabWPA", "lab-passphrase");
  Store({StoredWep("OfficeWEP", 0, "Tarsel-WEP-13"), Stored("LabWPA", 0, 0, true),
         Stored("CafeOpen", adapter::kAuthOpen, kCipherNone), lab});
  FillAndSelect("LabWPA");
  ASSERT_EQ(dialog_.KeyText(), "lab-passphrase");
  EXPECT_EQ(dialog_.Connect(), Result::Connected);

  const auto saved = Saved();
  ASSERT_EQ(Names(saved),
            (std::vector<std::string>{"LabWPA", "LabWPA(adhoc)", "CafeOpen", "OfficeWEP"}));
  EXPECT_EQ(saved[0].psk, lab.psk);
  EXPECT_EQ(saved[0].PassphraseText(), "lab-passphrase");
  EXPECT_EQ(saved[0].keyValid, 1u);
  EXPECT_EQ(saved[0].seen, 1u);
  // OfficeWEP is changed only by the survey's seen flag; its bytes are otherwise the bytes stored.
  WirelessProfile office = StoredWep("OfficeWEP", 0, "Tarsel-WEP-13");
  office.seen = 1;  // the survey saw it
  EXPECT_EQ(Encoded(saved[3]), Encoded(office));
  EXPECT_EQ(Disconnects(), 1);
  EXPECT_EQ(services_.passes, 1);
}

// The current profile is found by network, so it still names CafeOpen after LabWPA swaps with it.
TEST_F(AvailableNetworks, TheCurrentProfileKeepsItsNetworkWhenPlacesChange) {
  Store({Stored("CafeOpen", adapter::kAuthOpen, kCipherNone), StoredPsk("LabWPA", "lab-phrase")});
  WirelessProfile* cafe = services_.config.FindBySsid("CafeOpen");
  services_.config.SetCurrent(cafe);
  FillAndSelect("LabWPA");
  ASSERT_EQ(dialog_.Connect(), Result::Connected);
  EXPECT_EQ(services_.config.Profiles().front().SsidText(), "LabWPA");
  ASSERT_NE(services_.config.Current(), nullptr);
  EXPECT_EQ(services_.config.Current()->SsidText(), "CafeOpen");
}

// The baseline is saved first, so Saved() has something to compare with after each refused
// Connect.
TEST_F(AvailableNetworks, ARefusedKeyShowsItsMessageAndChangesNothing) {
  Store({Stored("CafeOpen", adapter::kAuthOpen, kCipherNone), StoredPsk("LabWPA", "lab-phrase"),
         StoredWep("OfficeWEP", 1, "abcde")});
  ASSERT_TRUE(services_.config.Save(services_.keyPath));
  struct Case {
    const char* ssid;
    std::string key;
    const char* message;
  };
  // PSK keys: seven characters, 64 'g's, 65 'a's and an empty key. WEP keys: twelve characters,
  // ten characters that include a 'G', and an empty key. Every one must be refused.
  const Case cases[] = {
      {"LabWPA", "seven77", kWpaMessage},
      {"LabWPA", std::string(64, 'g'), kWpaMessage},
      {"LabWPA", std::string(65, 'a'), kWpaMessage},
      {"LabWPA", "", kWpaMessage},
      {"PeerNone", "short", kWpaMessage},
      {"OfficeWEP", "twelve-chars", kWepMessage},
      {"OfficeWEP", "012345678G", kWepMessage},
      {"OfficeWEP", "", kWepMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ssid) + " '" + c.key + "'");
    // PeerNone is listed only as an ad hoc network, so it has to be looked up in that mode.
    FillAndSelect(c.ssid, std::string_view(c.ssid) == "PeerNone");
    const auto list = ListBytes();
    const auto saved = Saved();
    ClearLog();
    const size_t boxes = services_.window.MessageBoxes().size();
    dialog_.SetKeyText(c.key);
    EXPECT_EQ(dialog_.Connect(), Result::Rejected);
    ASSERT_EQ(services_.window.MessageBoxes().size(), boxes + 1);
    const auto& box = services_.window.MessageBoxes().back();
    EXPECT_EQ(box.text, c.message);
    EXPECT_EQ(box.title, kTitle);
    EXPECT_EQ(box.icon, MessageBoxIcon::Exclamation);
    EXPECT_EQ(ListBytes(), list);
    EXPECT_EQ(Names(Saved()), Names(saved));
    EXPECT_EQ(Disconnects(), 0);
    EXPECT_EQ(services_.passes, 0);
    // The refused text stays in the edit so the person can correct it; only a successful Connect
    // clears it.
    EXPECT_EQ(dialog_.KeyText(), c.key);  // still there to be corrected
    // The list is free again.
    EXPECT_TRUE(std::async(std::launch::async, [] {
                  const bool had = LockProfileList(0);
                  if (had) UnlockProfileList();
                  return had;
                }).get());
  }
}

// CheckKey filled only a scratch copy, so the refused attempt left the entry's stored key
// untouched. Typing the shown key back means keyChanged is false, and the original PSK is saved.
TEST_F(AvailableNetworks, ARefusedKeyLeavesTheEntrysProfileAsItWas) {
  const WirelessProfile lab = StoredPsk("LabWPA", "lab-phrase");
  Store({lab});
  FillAndSelect("LabWPA");
  dialog_.SetKeyText("seven77");
  ASSERT_EQ(dialog_.Connect(), Result::Rejected);
  // Back to the key shown: nothing changed, so the stored key is kept as it was.
  dialog_.SetKeyText("lab-phrase");
  ASSERT_EQ(dialog_.Connect(), Result::Connected);
  const auto saved = Saved();
  ASSERT_EQ(Names(saved), (std::vector<std::string>{"LabWPA"}));
  EXPECT_EQ(saved[0].keyValid, 1u);
  EXPECT_EQ(saved[0].psk, lab.psk);
  EXPECT_EQ(saved[0].PassphraseText(), "lab-phrase");
}

// A surveyed profile uses slot 0. A stored index of 2 uses slot 2. Index 9 names no slot, so slot
// 0 is used and defaultKeyIndex is rewritten to 0. Slot 3 holds another key to prove the other
// slots are left alone.
TEST_F(AvailableNetworks, AWepKeyGoesIntoTheSlotOfTheDefaultIndex) {
  struct Case {
    const char* name;
    std::optional<uint32_t> storedIndex;  // none: the surveyed profile
    std::string key;
    size_t slot;
    WepKeySlot expected;
  };
  // Builds the expected slot: the ASCII flag, the key bytes and their length, and the text as
  // typed. Ten hex digits give five bytes with the flag 0.
  auto slot = [](uint32_t ascii, uint32_t length, std::vector<uint8_t> key, std::string text) {
    WepKeySlot s;
    s.asciiFlag = ascii;
    s.keyLength = length;
    std::copy(key.begin(), key.end(), s.key.begin());
    s.textLength = static_cast<uint32_t>(text.size());
    std::copy(text.begin(), text.end(), s.text.begin());
    return s;
  };
  const std::string wep13 = "Tarsel-WEP-13";
  const Case cases[] = {
      {"surveyed, ascii 13", std::nullopt, wep13, 0,
       slot(1, 13, std::vector<uint8_t>(wep13.begin(), wep13.end()), wep13)},
      {"stored index 2, hex 10", 2u, "0a1B2c3D4e", 2,
       slot(0, 5, {0x0a, 0x1b, 0x2c, 0x3d, 0x4e}, "0a1B2c3D4e")},
      {"stored index 9 is no slot", 9u, "vwxyz", 0, slot(1, 5, {'v', 'w', 'x', 'y', 'z'}, "vwxyz")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services_.config.Clear();
    WirelessProfile stored;
    if (c.storedIndex) {
      stored = StoredWep("OfficeWEP", *c.storedIndex, "abcde");
      FillWepKeySlot("other", &stored.wepKeys[3]);
      Store({stored});
    }
    FillAndSelect("OfficeWEP");
    dialog_.SetKeyText(c.key);
    ASSERT_EQ(dialog_.Connect(), Result::Connected);
    const auto saved = Saved();
    ASSERT_FALSE(saved.empty());
    const WirelessProfile& wep = saved[0];
    EXPECT_EQ(wep.SsidText(), "OfficeWEP");
    EXPECT_EQ(wep.defaultKeyIndex, c.slot);
    // The whole encoding must equal the saved profile with only the chosen slot replaced, so no
    // other field moved.
    EXPECT_EQ(Encoded(wep), Encoded([&] {
                WirelessProfile expected = wep;
                expected.wepKeys[c.slot] = c.expected;
                return expected;
              }()));
    // The other slots are as they were.
    for (size_t i = 0; i < 4; ++i) {
      if (i == c.slot) continue;
      WirelessProfile onlySlot;
      onlySlot.wepKeys[i] = wep.wepKeys[i];
      WirelessProfile beforeSlot;
      if (c.storedIndex) beforeSlot.wepKeys[i] = stored.wepKeys[i];
      EXPECT_EQ(Encoded(onlySlot), Encoded(beforeSlot)) << i;
    }
  }
}

// While another holder keeps the list, Connect shows the busy box and stops. No ProfNum value in
// the registry shows that nothing was saved.
TEST_F(AvailableNetworks, ABusyListShowsItsMessageAndChangesNothing) {
  FillAndSelect("CafeOpen");
  const auto list = ListBytes();
  station::testing::ProfileListHolder holder;
  holder.Hold();
  EXPECT_EQ(dialog_.Connect(), Result::Busy);
  ASSERT_EQ(services_.window.MessageBoxes().size(), 1u);
  EXPECT_EQ(services_.window.MessageBoxes()[0].text, kBusy);
  EXPECT_EQ(services_.window.MessageBoxes()[0].icon, MessageBoxIcon::Exclamation);
  holder.Release();
  EXPECT_EQ(ListBytes(), list);
  EXPECT_FALSE(platform::RegGetDword(RegRoot::LocalMachine, services_.keyPath, "ProfNum"));
  EXPECT_EQ(services_.passes, 0);
  EXPECT_EQ(Disconnects(), 0);
}

// onPass runs inside StartConnectPass. By then Save has written the list and the guard has been
// dropped, so the pass can take the lock and read CafeOpen from the registry.
TEST_F(AvailableNetworks, TheConnectPassStartsWithTheListSavedAndFree) {
  FillAndSelect("CafeOpen");
  bool free = false;
  std::vector<std::string> savedAtPass;
  services_.onPass = [&] {
    free = std::async(std::launch::async, [] {
             const bool had = LockProfileList(0);
             if (had) UnlockProfileList();
             return had;
           }).get();
    savedAtPass = Names(Saved());
  };
  ASSERT_EQ(dialog_.Connect(), Result::Connected);
  EXPECT_TRUE(free);
  EXPECT_EQ(savedAtPass, (std::vector<std::string>{"CafeOpen"}));
}

// With nothing selected, the Connect-disabled check does not apply, so Connect takes the lock and
// saves the unchanged list. No disconnect and no pass follow.
TEST_F(AvailableNetworks, ConnectWithNothingSelectedOnlySaves) {
  Store({Stored("Elsewhere", adapter::kAuthOpen, kCipherNone)});
  dialog_.Fill();
  EXPECT_EQ(dialog_.Connect(), Result::NoSelection);
  EXPECT_EQ(Names(Saved()), (std::vector<std::string>{"Elsewhere"}));
  EXPECT_EQ(services_.passes, 0);
  EXPECT_EQ(Disconnects(), 0);
}

// A name full of percent signs is passed along as plain text: it is listed, selected and saved
// under exactly that name, and its refused key still gets the usual message.
TEST_F(AvailableNetworks, AnSsidIsTextNeverAFormat) {
  const std::string odd = "%s%n%x%%";
  ASSERT_TRUE(machine_.world().EditEnvironment([&](sim::RadioEnvironment& env) {
    sim::Network n = *env.Find("LabWPA");
    n.ssid = odd;
    n.bssid[5] = 0x51;
    env.networks.push_back(n);
    return true;
  }));
  FillAndSelect(odd);
  dialog_.SetKeyText("seven77");
  EXPECT_EQ(dialog_.Connect(), Result::Rejected);
  EXPECT_EQ(services_.window.MessageBoxes().back().text, kWpaMessage);
  dialog_.SetKeyText("odd-passphrase");
  ASSERT_EQ(dialog_.Connect(), Result::Connected);
  EXPECT_EQ(Names(Saved()), (std::vector<std::string>{odd}));
}

// Cancel only clears the key text; the selection and list stay for the widget, which hides the
// window.
TEST_F(AvailableNetworks, CancelClearsTheKey) {
  FillAndSelect("LabWPA");
  dialog_.SetKeyText("half-typed");
  dialog_.Cancel();
  EXPECT_EQ(dialog_.KeyText(), "");
}

// Puts the process-wide language file back to none when it goes.
struct LanguageReset {
  ~LanguageReset() { common::Languages() = common::LanguageFile(); }
};

// Relabel rereads each text. Keys missing from the new language, such as Cancel, fall back to
// their defaults. The PSK explanation is set again from the stored choice, while Connect and the
// key states are left as they were.
TEST_F(AvailableNetworks, RelabelTakesTheTextsOfTheNewLanguage) {
  LanguageReset reset;
  FillAndSelect("LabWPA");
  const auto path = platform::MachineRoot() / "Wlan.ini";
  ASSERT_TRUE(platform::WriteFileWhole(path,
                                       "[Languages]\nLanguage-1=English\nLanguage-2=Deutsch\n"
                                       "[Deutsch]\nBUTTON2=Verbinden\nAVAILSTATIC4=Schluessel:\n"
                                       "AVAILSTATIC_PSK=Kennwort eingeben\nTITLE=Drahtlos\n"));
  ASSERT_TRUE(common::Languages().Open(path, common::kLanguageListSection));
  common::Languages().SetCurrent("Deutsch");
  dialog_.Relabel();
  EXPECT_EQ(dialog_.Texts().connect, "Verbinden");
  EXPECT_EQ(dialog_.Texts().title, "Drahtlos");
  EXPECT_EQ(dialog_.Texts().cancel, "Cancel");
  EXPECT_EQ(dialog_.KeyLabel().text, "Schluessel:");
  EXPECT_EQ(dialog_.Explanation().text, "Kennwort eingeben");
  EXPECT_TRUE(dialog_.ConnectEnabled());  // the states stay
}

}  // namespace
}  // namespace station::ui
