// The advanced settings dialog's model: its tables, and scenarios against the in-process
// simulated board on the virtual clock. What OK sends is read from the board's request log and
// the driver key.
#include "station/ui/advanced_settings_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/capability.h"
#include "adapter/current_adapter.h"
#include "adapter/oids.h"
#include "common/bytes.h"
#include "common/language_file.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "sim/radio_env.h"
#include "sim/testing.h"
#include "station/connection/scan_record.h"
#include "station/ui/testing/dialog_testing.h"

namespace station::ui {
namespace {

using Codes = std::optional<std::vector<uint32_t>>;
using Names = std::vector<std::string>;
using OkResult = AdvancedSettingsDialog::OkResult;
using RefreshResult = AdvancedSettingsDialog::RefreshResult;

// ---- Tables ----

TEST(AdvancedSettingsTables, RateTextAndStandard) {
  using Rates = std::array<uint8_t, 8>;
  // Rates is an eight-byte std::array, so a case that lists fewer bytes gets zeros in the rest;
  // RatesOf must skip those zeros for the expected text to match.
  struct Case {
    const char* what;
    Rates bytes;
    const char* rates;
    const char* standard;
  };
  // Each byte's low 7 bits count 500 kbit/s, so 0x82 gives 2 (1 Mbit/s) and 0x8B gives 11 (5.5
  // Mbit/s). Rates keep the order of the bytes and are not sorted. Per these cases, a rate above
  // 11 other than 22 adds 802.11g. A first named rate of 6 makes it 802.11a, even after a leading
  // zero byte. A byte whose low bits are 0, such as 0x80, names no rate, so both texts stay empty.
  const Case cases[] = {
      {"802.11b basic rates", {0x82, 0x84, 0x8B, 0x96}, "1, 2, 5.5, 11Mbps", "802.11b"},
      {"18 Mbit/s added",
       {0x82, 0x84, 0x8B, 0x96, 0x24},
       "1, 2, 5.5, 11, 18Mbps",
       "802.11b and 802.11g"},
      {"a first rate of 6 Mbit/s",
       {0x0C, 0x12, 0x18, 0x24, 0x30, 0x48, 0x60, 0x6C},
       "6, 9, 12, 18, 24, 36, 48, 54Mbps",
       "802.11a"},
      {"the simulator's networks",
       {0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24},
       "1, 2, 5.5, 11, 6, 9, 12, 18Mbps",
       "802.11b and 802.11g"},
      // 22 Mbit/s is 802.11b's PBCC rate; 6 and 9 are not above 11.
      {"22 Mbit/s", {0x82, 0x84, 0x8B, 0x96, 0x2C}, "1, 2, 5.5, 11, 22Mbps", "802.11b"},
      {"6 and 9 Mbit/s after 1", {0x02, 0x0C, 0x12}, "1, 6, 9Mbps", "802.11b"},
      {"zero bytes between rates",
       {0x82, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x01},
       "1, 2, 0.5Mbps",
       "802.11b"},
      {"a zero first byte", {0x00, 0x0C, 0x12}, "6, 9Mbps", "802.11a"},
      {"no rate at all", {}, "", ""},
      {"basic bits without rates", {0x80, 0x80}, "", ""},
  };
  // The array becomes a span of all eight bytes, trailing zeros included, so every case also
  // checks that zeros are skipped.
  for (const Case& c : cases) {
    const SiteRates got = RatesOf(c.bytes);
    EXPECT_EQ(got.rates, c.rates) << c.what;
    EXPECT_EQ(got.standard, c.standard) << c.what;
  }
}

// The names repeat (USA at 0 and 5, several Japans), so a name does not identify a code; this is
// why CodeList keeps a code beside each item.
TEST(AdvancedSettingsTables, CountryAndBandNames) {
  const Names countries = {"USA",    "Europe",      "SPAIN",    "FRANCE",       "Japan",  "USA",
                           "JAPAN",  "Worldwide",   "Thailand", "Israel",       "Jordan", "China",
                           "Canada", "Japan 1",     "Japan",    "Japan 1",      "Japan",  "Japan",
                           "USA.a",  "Worldwide.a", "Europe.a", "Worldwide.mix"};
  for (uint32_t code = 0; code < countries.size(); ++code) {
    // Comparing a null const char* with a std::string would be undefined, so the null check comes
    // first and stops the loop on failure.
    ASSERT_NE(CountryName(code), nullptr) << code;
    EXPECT_EQ(CountryName(code), countries[code]) << code;
  }
  // The first code past the table and the largest uint32_t both give nullptr, so the lookup
  // neither wraps nor masks the code.
  EXPECT_EQ(CountryName(22), nullptr);
  EXPECT_EQ(CountryName(0xFFFFFFFF), nullptr);

  const Names bands = {"802.11b", "802.11b/g mix", "802.11a", "Any band"};
  for (uint32_t code = 0; code < bands.size(); ++code) {
    ASSERT_NE(BandName(code), nullptr) << code;
    EXPECT_EQ(BandName(code), bands[code]) << code;
  }
  EXPECT_EQ(BandName(4), nullptr);
}

// The selection is a list position, not a region code; a choice without a name shifts the
// positions after it.
TEST(AdvancedSettingsTables, CountryListOffersOnlyTheProductsChoices) {
  struct Case {
    const char* what;
    Codes choices;
    std::optional<uint32_t> current;
    bool advanced;
    Names items;
    int selection;
    bool enabled;
  };
  // In the first case, region 16 sits at position 5 of {0, 7, 2, 3, 15, 16, 9}. In "a choice
  // without a name", code 40 is dropped, so 9 moves to position 1. When the choices are unread,
  // the list is disabled even with advanced settings, and it holds at most the current region.
  const Case cases[] = {
      {"the newer chip's seven regions",
       std::vector<uint32_t>{0, 7, 2, 3, 15, 16, 9},
       16,
       true,
       {"USA", "Worldwide", "SPAIN", "FRANCE", "Japan 1", "Japan", "Israel"},
       5,
       true},
      {"the older chips' eight regions",
       std::vector<uint32_t>{0, 12, 7, 2, 3, 15, 16, 9},
       7,
       true,
       {"USA", "Canada", "Worldwide", "SPAIN", "FRANCE", "Japan 1", "Japan", "Israel"},
       2,
       true},
      {"a current region the product does not offer selects nothing",
       std::vector<uint32_t>{0, 7, 2, 3, 15, 16, 9},
       12,
       true,
       {"USA", "Worldwide", "SPAIN", "FRANCE", "Japan 1", "Japan", "Israel"},
       -1,
       true},
      {"an unknown current region selects nothing",
       std::vector<uint32_t>{0, 7},
       std::nullopt,
       true,
       {"USA", "Worldwide"},
       -1,
       true},
      {"a choice without a name is left out",
       std::vector<uint32_t>{0, 40, 9},
       9,
       true,
       {"USA", "Israel"},
       1,
       true},
      {"without advanced settings the list is shown disabled",
       std::vector<uint32_t>{0, 7},
       7,
       false,
       {"USA", "Worldwide"},
       1,
       false},
      {"unread choices show only the current region",
       std::nullopt,
       15,
       true,
       {"Japan 1"},
       0,
       false},
      {"unread choices and no current region", std::nullopt, std::nullopt, true, {}, -1, false},
      {"unread choices and a region without a name", std::nullopt, 30, true, {}, -1, false},
  };
  for (const Case& c : cases) {
    const CodeList got = CountryList(c.choices, c.current, c.advanced);
    EXPECT_EQ(got.list.items, c.items) << c.what;
    // The codes run parallel to the items, so every position a user can pick maps back to a code.
    EXPECT_EQ(got.codes.size(), got.list.items.size()) << c.what;
    EXPECT_EQ(got.list.selection, c.selection) << c.what;
    EXPECT_EQ(got.list.enabled, c.enabled) << c.what;
  }
}

TEST(AdvancedSettingsTables, BandListPassesThroughWhatTheAdapterOffers) {
  struct Case {
    const char* what;
    bool supported;
    Codes choices;
    std::optional<uint32_t> mode;
    Names items;
    int selection;
  };
  // With PHY modes supported, the mode is matched by code: {1, 9, 0} drops 9 and leaves [mix, b],
  // so mode 0 is position 1. Without support, the mode is read as a position: 2 falls to 0 with
  // one choice and to 1 with two, and 5 falls past the list and selects nothing.
  const Case cases[] = {
      {"b/g adapter in mixed mode", true, std::vector<uint32_t>{0, 1}, 1,
       Names{"802.11b", "802.11b/g mix"}, 1},
      {"b/g adapter in b mode", true, std::vector<uint32_t>{0, 1}, 0,
       Names{"802.11b", "802.11b/g mix"}, 0},
      // No 5 GHz entry is made up for a mode the adapter does not list.
      {"a mode the adapter does not list", true, std::vector<uint32_t>{0, 1}, 2,
       Names{"802.11b", "802.11b/g mix"}, -1},
      {"a dual-band adapter", true, std::vector<uint32_t>{0, 1, 2, 3}, 2,
       Names{"802.11b", "802.11b/g mix", "802.11a", "Any band"}, 2},
      {"a code without a name is left out", true, std::vector<uint32_t>{1, 9, 0}, 0,
       Names{"802.11b/g mix", "802.11b"}, 1},
      {"unsupported: 0 stays 0", false, std::vector<uint32_t>{0, 1}, 0,
       Names{"802.11b", "802.11b/g mix"}, 0},
      {"unsupported: 1 with one choice", false, std::vector<uint32_t>{0}, 1, Names{"802.11b"}, 0},
      {"unsupported: 1 with two choices", false, std::vector<uint32_t>{0, 1}, 1,
       Names{"802.11b", "802.11b/g mix"}, 1},
      {"unsupported: 2 with one choice", false, std::vector<uint32_t>{0}, 2, Names{"802.11b"}, 0},
      {"unsupported: 2 with two choices", false, std::vector<uint32_t>{0, 1}, 2,
       Names{"802.11b", "802.11b/g mix"}, 1},
      {"unsupported: a position past the list", false, std::vector<uint32_t>{0, 1}, 5,
       Names{"802.11b", "802.11b/g mix"}, -1},
      {"unread choices", true, std::nullopt, 1, Names{}, -1},
      {"unread mode", true, std::vector<uint32_t>{0, 1}, std::nullopt,
       Names{"802.11b", "802.11b/g mix"}, -1},
  };
  for (const Case& c : cases) {
    const CodeList got = BandList(c.supported, c.choices, c.mode);
    EXPECT_EQ(got.list.items, c.items) << c.what;
    EXPECT_EQ(got.codes.size(), got.list.items.size()) << c.what;
    EXPECT_EQ(got.list.selection, c.selection) << c.what;
    // The list is enabled exactly when PHY modes are supported, even when the choices were unread
    // and the list is empty.
    EXPECT_EQ(got.list.enabled, c.supported) << c.what;
  }
}

TEST(AdvancedSettingsTables, SliderPositionClampsTheStoredValue) {
  struct Case {
    std::optional<uint32_t> value;
    int minimum, maximum, position;
  };
  // 100 is raised to 256. 0xFFFFFFFF becomes 2347 rather than wrapping to a negative int. A
  // missing value takes the maximum.
  for (const Case& c : {Case{1000, 256, 2346, 1000}, Case{100, 256, 2346, 256},
                        Case{3000, 256, 2346, 2346}, Case{0, 1, 2347, 1},
                        Case{0xFFFFFFFF, 1, 2347, 2347}, Case{std::nullopt, 256, 2346, 2346}}) {
    // The failure message prints the value, and 12345 when there is none.
    EXPECT_EQ(SliderPosition(c.value, c.minimum, c.maximum), c.position) << c.value.value_or(12345);
  }
}

TEST(AdvancedSettingsTables, SecurityTexts) {
  // Every mode outside the named ones, here 2, 6 and 99, reads "Unknown".
  const std::pair<uint32_t, const char*> auth[] = {{0, "Open"},    {1, "Shared"},  {2, "Unknown"},
                                                   {3, "WPA"},     {4, "WPA-PSK"}, {5, "WPA-None"},
                                                   {6, "Unknown"}, {99, "Unknown"}};
  for (const auto& [mode, text] : auth) EXPECT_EQ(SiteAuthenticationText(mode), text) << mode;
  // Two codes share a text: 3 and 4 both read "AES", and 1 and 5 both read "WEP".
  const std::pair<uint32_t, const char*> enc[] = {
      {0, "Disabled"}, {1, "WEP"}, {2, "TKIP"}, {3, "AES"}, {4, "AES"}, {5, "WEP"}, {6, "Unknown"}};
  for (const auto& [cipher, text] : enc) EXPECT_EQ(SiteEncryptionText(cipher), text) << cipher;
}

// ---- Scenarios on the simulated board ----

struct SetRequest {
  // The OID of a set request as the board logged it.
  uint32_t oid;
  uint32_t value;  // the first u32 sent
  // The defaulted equality lets whole vectors of requests be compared with EXPECT_EQ.
  bool operator==(const SetRequest&) const = default;
};
std::ostream& operator<<(std::ostream& os, const SetRequest& s) {
  // The OID is printed in hex and the stream is switched back to decimal before the value, so a
  // failure prints, say, {0x…, 1500}.
  return os << std::hex << "{0x" << s.oid << ", " << std::dec << s.value << "}";
}

// Each test gets a fresh simulated board that is the current adapter. The dialog is built from
// FakeServices, so wait-cursor changes can be read back.
class AdvancedSettings : public ::testing::Test {
 protected:
  // Plug returns the board's number, negative on failure. UseAsCurrentAdapter returns the registry
  // key that Stored and Store read and write.
  void SetUp() override {
    InstallScanRecordBuilder();
    number_ = machine_.Plug(0);
    ASSERT_GE(number_, 0);
    keyPath_ = testing::UseAsCurrentAdapter(number_);
    // Under this capability record the site rows carry authentication and cipher words;
    // WithoutWpaTheRowsTellOnlyPrivacy swaps in another record.
    adapter::SetCapabilityRecord({0, 1, 0, 0, adapter::kEncAesEnabled});
  }
  // These are process-wide settings, so each is reset here, the current language included, which
  // the Relabel test changes; otherwise the next test would inherit them.
  void TearDown() override {
    adapter::SetCurrentAdapter(nullptr);
    adapter::SetScanRecordBuilder(nullptr);
    adapter::ClearCapabilityRecord();
    ClearScanRecords();
    common::Languages() = common::LanguageFile();
  }

  // Tests clear the log after Open, so Sets and Scans count only what OK or Refresh asked for. The
  // first scenario clears it before Open instead, to show that opening sends nothing.
  void ClearLog() {
    machine_.world().WithBoard(number_, [](sim::Board& b) { b.ClearLog(); });
  }
  // The set requests the board received, in order.
  std::vector<SetRequest> Sets() {
    std::vector<SetRequest> out;
    machine_.world().WithBoard(number_, [&](sim::Board& b) {
      for (const auto& e : b.Log()) {
        // Only requests in the set direction count; queries, and the board's other log entries,
        // are ignored.
        if (e.kind != sim::LogKind::Request || e.direction != adapter::kDirSet) continue;
        // A request with fewer than four bytes of data still appears in the list, with a fixed
        // fallback value.
        out.push_back({e.oid, common::U32At(e.data, 0).value_or(0xDEADBEEF)});
      }
    });
    return out;
  }
  // Counts every logged request for the scan OID: Open surveys without one and Refresh with one.
  long Scans() {
    const auto oids = machine_.LoggedOids(number_);
    return std::count(oids.begin(), oids.end(), adapter::OID_802_11_BSSID_LIST_SCAN);
  }
  // The board's settings live under this key; after OK, a changed setting shows here in its driver
  // number.
  std::optional<std::string> Stored(const char* name) {
    return platform::RegGetString(platform::RegRoot::LocalMachine, keyPath_, name);
  }
  // The board reads this key when queried, so a value stored before Open is what the dialog reads
  // and shows.
  void Store(const char* name, const char* value) {
    ASSERT_TRUE(platform::RegPutString(platform::RegRoot::LocalMachine, keyPath_, name, value));
  }
  // Deleting the value leaves the board unable to answer for it;
  // AnUnreadablePreambleDisablesItsList relies on this.
  void Unstore(const char* name) {
    platform::RegKey key;
    ASSERT_EQ(platform::RegOpenKey(platform::RegRoot::LocalMachine, keyPath_, &key),
              platform::RegResult::Ok);
    ASSERT_EQ(platform::RegDeleteValue(key, name), platform::RegResult::Ok);
  }
  // Replaces the networks in range.
  void UseNetworks(std::vector<sim::Network> networks) {
    sim::RadioEnvironment env;
    env.networks = std::move(networks);
    machine_.world().SetEnvironment(std::move(env));
  }
  // Only the last BSSID byte differs between networks. WEP and WPA-PSK networks also get a cipher
  // and a key, so the board reports them as protected.
  static sim::Network Net(const char* ssid, uint8_t last, int channel, int rssi,
                          sim::Security security, bool adhoc = false) {
    sim::Network n;
    n.ssid = ssid;
    n.bssid = {0x02, 0x1A, 0x11, 0x00, 0x00, last};
    n.channel = channel;
    n.rssi = rssi;
    n.security = security;
    n.adhoc = adhoc;
    switch (security) {
      case sim::Security::Wep:
        n.cipher = sim::Cipher::Wep104;
        n.key = "Tarsel-WEP-13";
        break;
      case sim::Security::WpaPsk:
        n.cipher = sim::Cipher::Tkip;
        n.passphrase = "lab-passphrase";
        break;
      default:
        break;
    }
    return n;
  }
  std::vector<std::string> SiteNames() const {
    std::vector<std::string> out;
    for (const SiteRow& r : dialog_.State().sites.rows) out.push_back(r.ssid);
    return out;
  }
  // Gives -1 when the SSID is absent, the same value SelectSite takes for no selection.
  int SiteIndex(std::string_view ssid) const {
    const auto names = SiteNames();
    const auto it = std::find(names.begin(), names.end(), ssid);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
  }

  // Declared first, so the virtual clock is in place before the machine and dialog are built and
  // is destroyed after them.
  platform::ScopedVirtualClock clock_;
  sim::testing::SimMachine machine_;
  int number_ = -1;
  std::string keyPath_;
  testing::FakeServices services_;
  // Declared after services_ because the dialog keeps a reference to it; members are built in
  // declaration order.
  AdvancedSettingsDialog dialog_{services_};
};

TEST_F(AdvancedSettings, OpensWithTheAdaptersValues) {
  ClearLog();
  ASSERT_TRUE(dialog_.Open());
  const auto& s = dialog_.State();
  EXPECT_EQ(s.fragmentation.minimum, 256);
  EXPECT_EQ(s.fragmentation.maximum, 2346);
  EXPECT_EQ(s.fragmentation.pageStep, 100);
  // A new board holds the slider maxima as its thresholds; the key still reads 2346 and 2347 in
  // later tests.
  EXPECT_EQ(s.fragmentation.position, 2346);
  EXPECT_EQ(s.fragmentationValue.text, "2346");
  EXPECT_EQ(s.rts.minimum, 1);
  EXPECT_EQ(s.rts.maximum, 2347);
  EXPECT_EQ(s.rts.pageStep, 100);
  EXPECT_EQ(s.rts.position, 2347);
  EXPECT_EQ(s.rtsValue.text, "2347");
  EXPECT_EQ(s.preamble.items, (Names{"Long", "Auto"}));
  EXPECT_EQ(s.preamble.SelectedText(), "Auto");
  EXPECT_TRUE(s.preamble.enabled);
  // A new board is given the worldwide region on its first run.
  EXPECT_EQ(s.country.items,
            (Names{"USA", "Canada", "Worldwide", "SPAIN", "FRANCE", "Japan 1", "Japan", "Israel"}));
  EXPECT_EQ(s.country.SelectedText(), "Worldwide");
  EXPECT_TRUE(s.country.enabled);
  EXPECT_EQ(s.power.items, (Names{"Off", "On"}));
  EXPECT_EQ(s.power.SelectedText(), "Off");
  // Only two bands are listed because the board offers just those PHY modes; none is added for
  // 802.11a.
  EXPECT_EQ(s.band.items, (Names{"802.11b", "802.11b/g mix"}));
  EXPECT_EQ(s.band.SelectedText(), "802.11b/g mix");
  EXPECT_TRUE(s.band.enabled);
  EXPECT_TRUE(s.adhocOfdm.enabled);
  EXPECT_FALSE(s.adhocOfdm.checked);
  // The site list: every network in range, the first one selected with its rates.
  EXPECT_EQ(SiteNames(), (Names{"HomeNet", "CafeOpen", "OfficeWEP", "LabWPA", "CorpWPA2", "CorpTLS",
                                "PeerNone", "PeerOpen"}));
  EXPECT_EQ(s.sites.selection, 0);
  EXPECT_EQ(s.selectedNetwork.text, "HomeNet");
  EXPECT_EQ(s.standard.text, "802.11b and 802.11g");
  // The rates appear in the board's byte order, not sorted.
  EXPECT_EQ(s.rates.text, "1, 2, 5.5, 11, 6, 9, 12, 18Mbps");
  // Opening surveys without a scan and changes nothing.
  EXPECT_EQ(Scans(), 0);
  EXPECT_EQ(Sets(), std::vector<SetRequest>{});
}

TEST_F(AdvancedSettings, TheControlsCarryTheirTexts) {
  // The dialog is never opened here, because the texts are loaded at construction.
  const auto& s = dialog_.State();
  const std::pair<const ControlState*, const char*> texts[] = {
      {&s.title, "Advance Settings"},
      {&s.siteLabel, "Visible site:"},
      {&s.selectedLabel, "Selected network:"},
      {&s.standardLabel, "Standard:"},
      {&s.ratesLabel, "Supported rates:"},
      {&s.fragmentationLabel, "Fragmentation threshold:"},
      {&s.rtsLabel, "RTS threshold:"},
      {&s.preambleLabel, "Preamble type:"},
      {&s.countryLabel, "Country:"},
      {&s.powerLabel, "Power save:"},
      {&s.bandLabel, "Band"},
      {&s.adhocOfdm, "Use OFDM rates in ad hoc networks"},
      {&s.ok, "OK"},
      {&s.cancel, "Cancel"},
      {&s.refresh, "Refresh"},
  };
  for (const auto& [control, text] : texts) EXPECT_EQ(control->text, text);
  // Each width is an equal share of the list plus these pixels: Channel is narrower, MAC Address
  // wider.
  const std::pair<const char*, int> columns[] = {
      {"SSID", 0},           {"Channel", -25},     {"Signal Strength(dBm)", 0},
      {"Authentication", 0}, {"Encryption5", -10}, {"MAC Address", 25}};
  for (size_t i = 0; i < SiteListState::kColumns; ++i) {
    EXPECT_EQ(s.sites.columns[i].text, columns[i].first) << i;
    EXPECT_EQ(s.sites.columns[i].extraPixels, columns[i].second) << i;
  }
}

TEST_F(AdvancedSettings, RelabelTakesTheLanguageFilesTextsAndKeepsTheChoices) {
  ASSERT_TRUE(dialog_.Open());
  dialog_.SelectPreamble(kPreambleLongPosition);
  // A language file in the machine root that translates only three keys, one of them a preamble
  // list item.
  const auto path = platform::MachineRoot() / "Wlan.ini";
  ASSERT_TRUE(platform::WriteFileWhole(
      path,
      "[Languages]\nLanguage-1=English\nLanguage-2=Deutsch\n"
      "[Deutsch]\nIDC_ADV_STATIC2=Fragmentierungsschwelle:\nIDC_ADV_SET_PREAMBLE1=Lang\n"
      "IDC_ADV_COLUMN7=Verschluesselung\n"));
  ASSERT_TRUE(common::Languages().Open(path, common::kLanguageListSection));
  common::Languages().SetCurrent("Deutsch");
  dialog_.Relabel();
  const auto& s = dialog_.State();
  EXPECT_EQ(s.fragmentationLabel.text, "Fragmentierungsschwelle:");
  EXPECT_EQ(s.preamble.items, (Names{"Lang", "Auto"}));
  // Relabel replaces the item texts but keeps the Long selection made before it.
  EXPECT_EQ(s.preamble.selection, kPreambleLongPosition);
  EXPECT_EQ(s.sites.columns[4].text, "Verschluesselung");
  // The value text shows the slider position, not a label, so a language change leaves it
  // unchanged.
  EXPECT_EQ(s.fragmentationValue.text, "2346");
}

TEST_F(AdvancedSettings, OkWithoutChangesSendsNothing) {
  ASSERT_TRUE(dialog_.Open());
  ClearLog();
  EXPECT_EQ(dialog_.Ok(), OkResult::Closed);
  EXPECT_TRUE(Sets().empty());
  // OK turns the wait cursor on and off again even when there is nothing to send.
  EXPECT_EQ(services_.window.WaitCursorChanges(), (std::vector<bool>{true, false}));
}

TEST_F(AdvancedSettings, OkSendsTheMovedFragmentationThresholdAlone) {
  ASSERT_TRUE(dialog_.Open());
  dialog_.MoveFragmentation(1500);
  EXPECT_EQ(dialog_.State().fragmentationValue.text, "1500");
  ClearLog();
  EXPECT_EQ(dialog_.Ok(), OkResult::Closed);
  EXPECT_EQ(Sets(), (std::vector<SetRequest>{{adapter::OID_802_11_FRAGMENTATION_THRESHOLD, 1500}}));
  EXPECT_EQ(Stored("FragThresh"), "1500");
  // OK writes only the changed setting, so the RTS value in the key is untouched.
  EXPECT_EQ(Stored("RTSThresh"), "2347");
  // What was sent is not sent again.
  ClearLog();
  // After sending, the sent position becomes the new opening value, so a second OK finds no
  // change.
  EXPECT_EQ(dialog_.Ok(), OkResult::Closed);
  EXPECT_TRUE(Sets().empty());
}

TEST_F(AdvancedSettings, SlidersKeepToTheirRanges) {
  ASSERT_TRUE(dialog_.Open());
  dialog_.MoveFragmentation(5000);
  dialog_.MoveRts(-3);
  const auto& s = dialog_.State();
  EXPECT_EQ(s.fragmentation.position, 2346);
  EXPECT_EQ(s.fragmentationValue.text, "2346");
  EXPECT_EQ(s.rts.position, 1);
  EXPECT_EQ(s.rtsValue.text, "1");
}

TEST_F(AdvancedSettings, AStoredThresholdOutsideItsSliderIsShownClampedAndNotRewritten) {
  Store("FragThresh", "100");
  Store("RTSThresh", "9999");
  ASSERT_TRUE(dialog_.Open());
  const auto& s = dialog_.State();
  // 100 is shown as 256, and 256 is taken as what the slider showed at opening.
  EXPECT_EQ(s.fragmentation.position, 256);
  EXPECT_EQ(s.fragmentationValue.text, "256");
  EXPECT_EQ(s.rts.position, 2347);
  EXPECT_EQ(s.rtsValue.text, "2347");

  // Moved away and back to where it opened: still nothing the user chose.
  dialog_.MoveFragmentation(900);
  // Back at its opening position, the slider counts as unchanged, so the stored 100 is not
  // replaced by the clamped 256.
  dialog_.MoveFragmentation(256);
  ClearLog();
  EXPECT_EQ(dialog_.Ok(), OkResult::Closed);
  EXPECT_TRUE(Sets().empty());
  EXPECT_EQ(Stored("FragThresh"), "100");
  EXPECT_EQ(Stored("RTSThresh"), "9999");

  // A position the user did choose is sent.
  dialog_.MoveRts(500);
  ClearLog();
  EXPECT_EQ(dialog_.Ok(), OkResult::Closed);
  // Only the moved RTS slider is sent; the fragmentation threshold stays at 100 in the key.
  EXPECT_EQ(Sets(), (std::vector<SetRequest>{{adapter::OID_802_11_RTS_THRESHOLD, 500}}));
  EXPECT_EQ(Stored("RTSThresh"), "500");
}

TEST_F(AdvancedSettings, OkSendsEveryChangedSettingInOrder) {
  ASSERT_TRUE(dialog_.Open());
  const auto& s = dialog_.State();
  // The changes are made in the reverse of the send order, so the expected order must come from Ok
  // itself and not from the order of the events.
  dialog_.SetAdhocOfdm(true);
  dialog_.SelectBand(0);  // 802.11b
  dialog_.SelectPower(kPowerOnPosition);
  // The region is found by name, since its position depends on the chip's list.
  const auto japan1 = std::find(s.country.items.begin(), s.country.items.end(), "Japan 1");
  ASSERT_NE(japan1, s.country.items.end());
  dialog_.SelectCountry(static_cast<int>(japan1 - s.country.items.begin()));
  dialog_.SelectPreamble(kPreambleLongPosition);
  dialog_.MoveRts(1000);
  dialog_.MoveFragmentation(2000);
  ClearLog();
  EXPECT_EQ(dialog_.Ok(), OkResult::Closed);

  // The driver numbers: Long is stored as 1, Japan 1 is driver region 5 on the older chips,
  // 802.11b is driver mode 1; ad hoc OFDM goes into the station configuration.
  const std::vector<SetRequest> sets = Sets();
  // Seven requests: six settings, then the station configuration carrying ad hoc OFDM.
  ASSERT_EQ(sets.size(), 7u);
  const std::vector<SetRequest> settings(sets.begin(), sets.begin() + 6);
  EXPECT_EQ(settings, (std::vector<SetRequest>{
                          {adapter::OID_802_11_FRAGMENTATION_THRESHOLD, 2000},
                          {adapter::OID_802_11_RTS_THRESHOLD, 1000},
                          {adapter::QV_OID_802_11_SET_PREAMBLE, 1},
                          {adapter::QV_OID_802_11_SET_COUNTRY_REGION, 5},
                          {adapter::OID_802_11_POWER_MODE, adapter::kPowerMaxPsp},
                          {adapter::QV_OID_802_11_SET_PHY_MODE, 1},
                      }));
  // Only the OID is checked, because the first u32 of the station configuration is not the check
  // box.
  EXPECT_EQ(sets[6].oid, adapter::QV_OID_802_11_SET_STA_CONFIG);
  EXPECT_EQ(Stored("FragThresh"), "2000");
  EXPECT_EQ(Stored("RTSThresh"), "1000");
  EXPECT_EQ(Stored("PreambleType"), "1");
  EXPECT_EQ(Stored("CountryRegion"), "5");
  // Power save On is stored as 1, the same number the power request is checked against below.
  EXPECT_EQ(Stored("PSMode"), "1");
  EXPECT_EQ(Stored("WirelessMode"), "1");
  EXPECT_EQ(Stored("AdhocOfdm"), "1");
  EXPECT_EQ(services_.window.WaitCursorChanges(), (std::vector<bool>{true, false}));

  // A new dialog reads them back.
  AdvancedSettingsDialog again(services_);
  ASSERT_TRUE(again.Open());
  EXPECT_EQ(again.State().preamble.SelectedText(), "Long");
  EXPECT_EQ(again.State().country.SelectedText(), "Japan 1");
  EXPECT_EQ(again.State().power.SelectedText(), "On");
  EXPECT_EQ(again.State().band.SelectedText(), "802.11b");
  EXPECT_TRUE(again.State().adhocOfdm.checked);
  EXPECT_EQ(again.State().fragmentation.position, 2000);
  EXPECT_EQ(again.State().rts.position, 1000);
}

TEST_F(AdvancedSettings, AStoredPreambleOrPowerWithoutAnEntrySelectsNothingAndStays) {
  Store("PreambleType", "2");
  Store("PSMode", "7");
  ASSERT_TRUE(dialog_.Open());
  // A stored number with no list entry gives selection -1, and the opening value is also -1, so OK
  // sees no change.
  EXPECT_EQ(dialog_.State().preamble.selection, -1);
  EXPECT_TRUE(dialog_.State().preamble.enabled);
  EXPECT_EQ(dialog_.State().power.selection, -1);
  ClearLog();
  EXPECT_EQ(dialog_.Ok(), OkResult::Closed);
  EXPECT_TRUE(Sets().empty());

  // Picking an entry sends it: Auto is 0.
  dialog_.SelectPreamble(kPreambleAutoPosition);
  ClearLog();
  EXPECT_EQ(dialog_.Ok(), OkResult::Closed);
  // Auto goes to the driver as 0, while Long goes as 1, as the ordered test shows.
  EXPECT_EQ(Sets(), (std::vector<SetRequest>{{adapter::QV_OID_802_11_SET_PREAMBLE, 0}}));
  EXPECT_EQ(Stored("PreambleType"), "0");
}

TEST_F(AdvancedSettings, AnUnreadablePreambleDisablesItsList) {
  Unstore("PreambleType");
  ASSERT_TRUE(dialog_.Open());
  // When the preamble cannot be read, the list is disabled rather than showing a guess.
  EXPECT_FALSE(dialog_.State().preamble.enabled);
  EXPECT_EQ(dialog_.State().preamble.selection, -1);
  dialog_.SelectPreamble(kPreambleLongPosition);  // a disabled list takes no choice
  EXPECT_EQ(dialog_.State().preamble.selection, -1);
  ClearLog();
  EXPECT_EQ(dialog_.Ok(), OkResult::Closed);
  EXPECT_TRUE(Sets().empty());
}

TEST_F(AdvancedSettings, ARegionOutsideTheChoicesSelectsNothingAndSendsNothing) {
  // Driver region 8 is none of the older chips' regions: the query leaves no page code.
  Store("CountryRegion", "8");
  ASSERT_TRUE(dialog_.Open());
  // The older chips' eight regions are still listed, with none of them selected.
  EXPECT_EQ(dialog_.State().country.items.size(), 8u);
  EXPECT_EQ(dialog_.State().country.selection, -1);
  ClearLog();
  EXPECT_EQ(dialog_.Ok(), OkResult::Closed);
  EXPECT_TRUE(Sets().empty());
  // The region the controls could not show is still in the key.
  EXPECT_EQ(Stored("CountryRegion"), "8");

  // Choosing a region sends its driver number and stores it in both places.
  dialog_.SelectCountry(0);  // USA
  ClearLog();
  EXPECT_EQ(dialog_.Ok(), OkResult::Closed);
  // USA is driver region 0 on these chips.
  EXPECT_EQ(Sets(), (std::vector<SetRequest>{{adapter::QV_OID_802_11_SET_COUNTRY_REGION, 0}}));
  EXPECT_EQ(Stored("CountryRegion"), "0");
}

TEST_F(AdvancedSettings, TheNewerChipOffersItsSevenRegions) {
  // A second board, whose handle is made the current adapter in place of the fixture's board.
  const int newer = machine_.Plug(5);
  ASSERT_GE(newer, 0);
  adapter::SetCurrentAdapter(
      std::make_unique<adapter::ZAdapterRef>(5, adapter::AdapterNumberText(newer)));
  ASSERT_TRUE(dialog_.Open());
  EXPECT_EQ(dialog_.State().country.items,
            (Names{"USA", "Worldwide", "SPAIN", "FRANCE", "Japan 1", "Japan", "Israel"}));
  EXPECT_EQ(dialog_.State().country.SelectedText(), "Worldwide");
  // The positions map to these codes, in the chip's order, not sorted.
  EXPECT_EQ(dialog_.CountryCodes(), (std::vector<uint32_t>{0, 7, 2, 3, 15, 16, 9}));
}

TEST_F(AdvancedSettings, WithoutAnAdapterTheDialogStaysEmptyAndOkDoesNothing) {
  adapter::SetCurrentAdapter(nullptr);
  EXPECT_FALSE(dialog_.Open());
  const auto& s = dialog_.State();
  // ShowEmpty leaves every control empty and disabled except OK and Cancel, so the window can
  // still be closed.
  EXPECT_TRUE(s.sites.rows.empty());
  EXPECT_FALSE(s.fragmentation.enabled);
  EXPECT_FALSE(s.country.enabled);
  EXPECT_TRUE(s.country.items.empty());
  EXPECT_TRUE(s.ok.enabled);
  EXPECT_TRUE(s.cancel.enabled);
  // Both OK and Refresh return NoAdapter without touching the wait cursor.
  EXPECT_EQ(dialog_.Ok(), OkResult::NoAdapter);
  EXPECT_EQ(dialog_.Refresh(), RefreshResult::NoAdapter);
  EXPECT_TRUE(services_.window.WaitCursorChanges().empty());
}

TEST_F(AdvancedSettings, OkAfterTheAdapterWentSendsNothingAndStaysOpen) {
  ASSERT_TRUE(dialog_.Open());
  dialog_.MoveFragmentation(1000);
  // Ok looks up the current adapter when it is called, not at Open, so losing it afterwards sends
  // nothing and keeps the dialog open.
  adapter::SetCurrentAdapter(nullptr);
  ClearLog();
  EXPECT_EQ(dialog_.Ok(), OkResult::NoAdapter);
  EXPECT_TRUE(Sets().empty());
  EXPECT_EQ(Stored("FragThresh"), "2346");
}

TEST_F(AdvancedSettings, RefreshScansWithTheControlsDisabledAndTheWaitCursorOn) {
  ASSERT_TRUE(dialog_.Open());
  // The environment changes after Open, so only the Refresh survey can show the new network.
  UseNetworks({Net("OnlyOne", 0x21, 1, -40, sim::Security::Open)});
  struct Seen {
    bool waitCursor = false;
    bool anyEnabled = true;
  };
  std::optional<Seen> atScan;
  std::optional<Seen> atObserver;
  // Takes a snapshot of the wait cursor and of whether any control is enabled, so it can be
  // compared later.
  const auto look = [&] {
    const auto& s = dialog_.State();
    Seen seen;
    seen.waitCursor = services_.window.WaitCursorOn();
    seen.anyEnabled = s.sites.enabled || s.fragmentation.enabled || s.rts.enabled ||
                      s.preamble.enabled || s.country.enabled || s.power.enabled ||
                      s.band.enabled || s.adhocOfdm.enabled || s.ok.enabled || s.cancel.enabled ||
                      s.refresh.enabled;
    return seen;
  };
  // The observer records what a window would draw between disabling the controls and starting the
  // survey.
  dialog_.SetBusyObserver([&] { atObserver = look(); });
  {
    // The hook runs on each request to the board, so atScan catches the state at the very moment
    // the scan is asked for. The hook is removed when this scope ends.
    sim::testing::HookedLibrary hooked(machine_.simulator(),
                                       [&](uint32_t, uint32_t oid, std::span<const uint8_t>) {
                                         if (oid == adapter::OID_802_11_BSSID_LIST_SCAN) {
                                           atScan = look();
                                         }
                                       });
    EXPECT_EQ(dialog_.Refresh(), RefreshResult::Refreshed);
  }
  ASSERT_TRUE(atScan.has_value());
  EXPECT_TRUE(atScan->waitCursor);
  EXPECT_FALSE(atScan->anyEnabled);
  ASSERT_TRUE(atObserver.has_value());
  EXPECT_FALSE(atObserver->anyEnabled);
  // Exactly one on-off pair of the wait cursor around the whole refresh.
  EXPECT_EQ(services_.window.WaitCursorChanges(), (std::vector<bool>{true, false}));
  EXPECT_EQ(Scans(), 1);

  // Each control has its own state back, and the list holds the new survey.
  const auto& s = dialog_.State();
  // Every control the board supports is enabled again after the refresh.
  for (bool enabled : {s.sites.enabled, s.fragmentation.enabled, s.rts.enabled, s.preamble.enabled,
                       s.country.enabled, s.power.enabled, s.band.enabled, s.adhocOfdm.enabled,
                       s.ok.enabled, s.cancel.enabled, s.refresh.enabled}) {
    EXPECT_TRUE(enabled);
  }
  EXPECT_EQ(SiteNames(), (Names{"OnlyOne"}));
  EXPECT_EQ(s.sites.selection, 0);
  EXPECT_EQ(s.selectedNetwork.text, "OnlyOne");
}

TEST_F(AdvancedSettings, RefreshGivesBackADisabledControlDisabled) {
  Unstore("PreambleType");
  ASSERT_TRUE(dialog_.Open());
  ASSERT_FALSE(dialog_.State().preamble.enabled);
  // Refresh gives each control back its own state, so the unreadable preamble stays disabled and
  // the other controls return enabled.
  EXPECT_EQ(dialog_.Refresh(), RefreshResult::Refreshed);
  EXPECT_FALSE(dialog_.State().preamble.enabled);
  EXPECT_TRUE(dialog_.State().country.enabled);
}

TEST_F(AdvancedSettings, SiteRowsTellChannelSignalSecurityAndAddress) {
  UseNetworks({Net("OpenAP", 0x31, 1, -45, sim::Security::Open),
               Net("WepAP", 0x32, 11, -61, sim::Security::Wep),
               Net("PskAP", 0x33, 14, -77, sim::Security::WpaPsk),
               Net("AdhocPeer", 0x34, 6, -80, sim::Security::Open, true)});
  ASSERT_TRUE(dialog_.Open());
  const std::vector<SiteRow> expected = {
      {PageIcon::AccessPoint, "OpenAP", "1", "-45", "Open", "Disabled", "02:1A:11:00:00:31"},
      {PageIcon::AccessPoint, "WepAP", "11", "-61", "Open", "WEP", "02:1A:11:00:00:32"},
      {PageIcon::AccessPoint, "PskAP", "14", "-77", "WPA-PSK", "TKIP", "02:1A:11:00:00:33"},
      {PageIcon::AdHoc, "AdhocPeer", "6", "-80", "Open", "Disabled", "02:1A:11:00:00:34"},
  };
  EXPECT_EQ(dialog_.State().sites.rows, expected);
}

TEST_F(AdvancedSettings, WithoutWpaTheRowsTellOnlyPrivacy) {
  // With this record and no WPA support, authentication reads N/A for every row, and the PSK
  // network shows only WEP.
  adapter::SetCapabilityRecord({0, 0, 0, 0, adapter::kEncWepEnabled});
  UseNetworks({Net("OpenAP", 0x31, 1, -45, sim::Security::Open),
               Net("WepAP", 0x32, 11, -61, sim::Security::Wep),
               Net("PskAP", 0x33, 3, -77, sim::Security::WpaPsk)});
  ASSERT_TRUE(dialog_.Open());
  const auto& rows = dialog_.State().sites.rows;
  ASSERT_EQ(rows.size(), 3u);
  const std::pair<const char*, const char*> expected[] = {
      {"N/A", "Disable"}, {"N/A", "WEP"}, {"N/A", "WEP"}};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].authentication, expected[i].first) << rows[i].ssid;
    EXPECT_EQ(rows[i].encryption, expected[i].second) << rows[i].ssid;
  }
}

TEST_F(AdvancedSettings, TheCurrentNetworksRowShowsItInUse) {
  // Two access points share the name OpenAP, so only the BSSID tells which one is in use.
  UseNetworks({Net("OpenAP", 0x31, 1, -45, sim::Security::Open),
               Net("OpenAP", 0x35, 6, -70, sim::Security::Open),
               Net("AdhocPeer", 0x34, 6, -80, sim::Security::Open, true)});
  struct Case {
    const char* what;
    const char* ssid;
    bool adhoc;
    std::vector<PageIcon> icons;
  };
  const Case cases[] = {
      {"connected to the first access point",
       "OpenAP",
       false,
       {PageIcon::AccessPointInUse, PageIcon::AccessPoint, PageIcon::AdHoc}},
      {"in the ad hoc network",
       "AdhocPeer",
       true,
       {PageIcon::AccessPoint, PageIcon::AccessPoint, PageIcon::AdHocInUse}},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty configuration with one stored profile that is made current.
    services_.config.Clear();
    WirelessProfile p;
    p.SetSsid(c.ssid);
    p.adhoc = c.adhoc ? 1 : 0;
    // The access point case is matched by the profile's BSSID, which picks the 0x31 row; the ad
    // hoc case has no BSSID to match.
    if (!c.adhoc) p.bssid = {0x02, 0x1A, 0x11, 0x00, 0x00, 0x31};
    services_.config.AddOrReplaceStored(p);
    services_.config.SetCurrent(services_.config.FindSameNetwork(p));
    // A new dialog per case, because the connected network is taken when the dialog opens.
    AdvancedSettingsDialog dialog(services_);
    ASSERT_TRUE(dialog.Open()) << c.what;
    std::vector<PageIcon> icons;
    for (const SiteRow& r : dialog.State().sites.rows) icons.push_back(r.icon);
    EXPECT_EQ(icons, c.icons) << c.what;
  }
}

TEST_F(AdvancedSettings, SelectingARowShowsItsStandardAndRates) {
  ASSERT_TRUE(dialog_.Open());
  const int cafe = SiteIndex("CafeOpen");
  ASSERT_GE(cafe, 0);
  dialog_.SelectSite(cafe);
  EXPECT_EQ(dialog_.State().selectedNetwork.text, "CafeOpen");
  EXPECT_EQ(dialog_.State().standard.text, "802.11b and 802.11g");
  EXPECT_EQ(dialog_.State().rates.text, "1, 2, 5.5, 11, 6, 9, 12, 18Mbps");
  // Both -1 and an index past the rows clear the selection and all three texts.
  for (int none : {-1, 99}) {
    dialog_.SelectSite(none);
    EXPECT_EQ(dialog_.State().sites.selection, -1);
    EXPECT_EQ(dialog_.State().selectedNetwork.text, "");
    EXPECT_EQ(dialog_.State().standard.text, "");
    EXPECT_EQ(dialog_.State().rates.text, "");
  }
}

TEST_F(AdvancedSettings, NoNetworkInRangeLeavesTheListAndTextsEmpty) {
  UseNetworks({});
  ASSERT_TRUE(dialog_.Open());
  // With no network in range, there is no first row to select, so the selection stays -1 and the
  // texts stay empty.
  EXPECT_TRUE(dialog_.State().sites.rows.empty());
  EXPECT_EQ(dialog_.State().sites.selection, -1);
  EXPECT_EQ(dialog_.State().standard.text, "");
  EXPECT_EQ(dialog_.State().rates.text, "");
}

}  // namespace
}  // namespace station::ui
