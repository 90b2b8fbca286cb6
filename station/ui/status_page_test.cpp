// The status page's model: its tables, and scenarios against the in-process simulated board with
// the default radio environment, on the virtual clock, with the scripted window system. What the
// page sends is read from the board's request log.
#include "station/ui/status_page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapter/current_adapter.h"
#include "adapter/driver_params.h"
#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "common/bytes.h"
#include "common/language_file.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/window_system.h"
#include "sim/testing.h"
#include "station/connection/testing.h"
#include "station/ui/testing/dialog_testing.h"

namespace station::ui {
namespace {

using station::ui::testing::FakeServices;

// ---- Tables ----

TEST(StatusTables, ChannelPositionsPerRegion) {
  // Each row names a region code, whether the adapter reaches 5 GHz, a channel, the channel's
  // expected list position and the expected list length. For example, region 21 with 5 GHz lists
  // channels 1 to 13 at positions 0 to 12, then 36 at 13, 40 at 14 and 64 at 20, which makes 21
  // entries; without 5 GHz the same region lists only the 13 channels.
  struct Row {
    uint32_t region;
    bool fiveGhz;
    int channel;
    int position;  // -1: not listed
    size_t listed;
  };
  // The rows cover regions whose list does not start at channel 1 (region 2 has 10 and 11, region
  // 9 has 3 to 9) and the 5 GHz-only regions 18 to 20, which are empty without `fiveGhz`. Codes 22
  // and 0xFFFFFFFF lie outside the table and give an empty list, where every channel is at
  // position -1.
  const Row rows[] = {
      {0, false, 1, 0, 11},    {0, false, 11, 10, 11},       {0, false, 12, -1, 11},
      {1, false, 13, 12, 13},  {2, false, 10, 0, 2},         {2, false, 11, 1, 2},
      {2, false, 1, -1, 2},    {3, false, 13, 3, 4},         {5, false, 14, 13, 14},
      {9, false, 3, 0, 7},     {9, false, 9, 6, 7},          {9, false, 10, -1, 7},
      {13, false, 13, 0, 1},   {15, false, 14, 0, 1},        {15, false, 1, -1, 1},
      {18, true, 36, 0, 8},    {19, true, 40, 1, 8},         {20, true, 64, 7, 8},
      {20, true, 38, -1, 8},   {18, false, 36, -1, 0},       {20, false, 1, -1, 0},
      {21, true, 1, 0, 21},    {21, true, 13, 12, 21},       {21, true, 14, -1, 21},
      {21, true, 36, 13, 21},  {21, true, 40, 14, 21},       {21, true, 64, 20, 21},
      {21, false, 13, 12, 13}, {21, false, 40, -1, 13},      {21, false, 36, -1, 13},
      {22, true, 1, -1, 0},    {0xFFFFFFFF, true, 1, -1, 0},
  };
  // Both the length and the position are checked. A channel that is missing from a list of the
  // right size therefore fails as a -1 position, not as a size mismatch.
  for (const Row& r : rows) {
    const std::vector<int> list = RegionChannels(r.region, r.fiveGhz);
    EXPECT_EQ(list.size(), r.listed) << r.region;
    EXPECT_EQ(PositionOf(list, r.channel), r.position) << r.region << " channel " << r.channel;
  }
  // The full list for region 21 checks the order as well: the 2.4 GHz channels come first, then
  // the 5 GHz channels in steps of four.
  EXPECT_EQ(RegionChannels(21, true), (std::vector<int>{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                        12, 13, 36, 40, 44, 48, 52, 56, 60, 64}));
  EXPECT_EQ(RegionChannels(3, false), (std::vector<int>{10, 11, 12, 13}));
}

// Only the two choices kPhyChoiceA and kPhyChoiceAnyBand reach 5 GHz. One of them in a list is
// enough, and an empty list offers nothing.
TEST(StatusTables, FiveGhzOnlyForAnAdapterWhosePhyChoicesReachIt) {
  EXPECT_FALSE(OffersFiveGhz({}));
  EXPECT_FALSE(OffersFiveGhz({adapter::kPhyModeBOnly, adapter::kPhyModeMixed}));
  EXPECT_TRUE(OffersFiveGhz({adapter::kPhyModeBOnly, kPhyChoiceA}));
  EXPECT_TRUE(OffersFiveGhz({kPhyChoiceAnyBand}));
}

// Speeds are in 100 bit/s units, so 10000 is 1 Mbit/s and 540000 is 54 Mbit/s.
TEST(StatusTables, RateTextsOfLinkSpeeds) {
  struct Row {
    uint32_t speed;
    const char* name;
  };
  for (const Row& r : {Row{10000, "1Mbps"},
                       {20000, "2Mbps"},
                       {55000, "5.5Mbps"},
                       {60000, "6Mbps (11a/g only)"},
                       {90000, "9Mbps (11a/g only)"},
                       {110000, "11Mbps"},
                       {120000, "12Mbps (11a/g only)"},
                       {180000, "18Mbps (11a/g only)"},
                       {240000, "24Mbps (11a/g only)"},
                       {360000, "36Mbps (11a/g only)"},
                       {480000, "48Mbps (11a/g only)"},
                       {540000, "54Mbps (11a/g only)"},
                       {0, "Auto"},
                       {540001, "Auto"},
                       {1000000, "Auto"}}) {
    // The index is used directly in kRateNames, so RateIndexOfSpeed must return 0..kRateCount-1
    // for every speed. Speeds that match no rate (0, 540001, 1000000) land on "Auto", the last
    // entry.
    EXPECT_EQ(kRateNames[static_cast<size_t>(RateIndexOfSpeed(r.speed))], std::string(r.name))
        << r.speed;
  }
}

// The rows test both sides of each threshold. At -50 the level is still Excellent (bar 100) and at
// -51 it is Very Good (80); the next steps come after -60, -70 and -80, down to Very Low (20). No
// RSSI gives "No signal" and 0. The texts are the built-in ones, because no language file is
// loaded.
TEST(StatusTables, SignalTextsAndBars) {
  struct Row {
    std::optional<int32_t> rssi;
    const char* text;
    int bar;
  };
  for (const Row& r : {Row{-20, "Excellent(-20 dBm)", 100},
                       {-50, "Excellent(-50 dBm)", 100},
                       {-51, "Very Good(-51 dBm)", 80},
                       {-60, "Very Good(-60 dBm)", 80},
                       {-61, "Good(-61 dBm)", 60},
                       {-70, "Good(-70 dBm)", 60},
                       {-71, "Low(-71 dBm)", 40},
                       {-80, "Low(-80 dBm)", 40},
                       {-81, "Very Low(-81 dBm)", 20},
                       {-110, "Very Low(-110 dBm)", 20},
                       {std::nullopt, "No signal", 0}}) {
    EXPECT_EQ(SignalText(r.rssi), r.text);
    EXPECT_EQ(SignalLevelOf(r.rssi).bar, r.bar) << r.text;
  }
}

// ---- The page on the simulated board ----

// Forwards the status timer to the page, as the main frame hands it to the dialogs.
class TimerToPage final : public platform::WindowHandler {
 public:
  // The handler keeps a reference to the fixture's unique_ptr, not to a page. Each tick therefore
  // goes to whichever page the fixture holds at that moment, and ticks while page_ is reset go
  // nowhere.
  explicit TimerToPage(const std::unique_ptr<StatusPage>& page) : page_(page) {}
  // Only the status timer is routed; a tick for any other id is dropped.
  void OnTimer(uint32_t id) override {
    if (id == kStatusTimer && page_) page_->OnTimer();
  }
  // The remaining window events play no part in these scenarios and are ignored.
  void OnCommand(uint32_t, uint32_t) override {}
  void OnTrayMouse(platform::TrayMouse) override {}
  void OnDeviceChange() override {}
  void OnPowerBroadcast(uint32_t) override {}
  void OnClose() override {}

 private:
  // This reference requires page_ to outlive the handler. The fixture declares page_ before
  // handler_ for that reason.
  const std::unique_ptr<StatusPage>& page_;
};

// A set request the board logged: its OID and bytes.
struct SetRequest {
  // The OID comes from the log entry; `data` holds the bytes the page sent with it.
  uint32_t oid;
  std::vector<uint8_t> data;
};

// Each test plugs board 0 into the simulated machine and makes it the current adapter. It also
// routes the scripted window system's timers through handler_ to the page.
class StatusPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A negative board number means the plug failed, and the assert stops the test.
    number_ = machine_.Plug(0);
    ASSERT_GE(number_, 0);
    // The key path returned here is the one DriverValue reads the driver's stored values from.
    services_.keyPath = station::ui::testing::UseAsCurrentAdapter(number_);
    services_.window.SetHandler(&handler_);
  }
  void TearDown() override {
    // The page is destroyed first, so its destructor stops the timer while the window system still
    // exists. The current adapter is then cleared, and an empty language file replaces any loaded
    // one, so later tests see the built-in texts again.
    page_.reset();
    adapter::SetCurrentAdapter(nullptr);
    common::Languages() = common::LanguageFile();
  }

  StatusPage& Page() {
    // The page is created lazily on first use. A test can therefore reset page_ and get a fresh
    // page that opens again, with RunAdvanced as its Advance callback.
    if (!page_) page_ = std::make_unique<StatusPage>(services_, [this] { RunAdvanced(); });
    return *page_;
  }
  void RunAdvanced() {
    ++advancedRuns_;
    // This records whether the status timer was armed at the moment the dialog ran. Advance is
    // expected to have stopped it.
    timerArmedInAdvanced_ = services_.window.TimerArmed(kStatusTimer);
  }
  const StatusPage::Controls& State() { return Page().State(); }

  std::unique_ptr<adapter::ZAdapterRef> Adapter() {
    auto copy = adapter::CopyCurrentAdapter();
    // A missing current adapter is reported here, and the caller's ASSERT on the pointer stops the
    // test.
    EXPECT_TRUE(copy);
    return copy;
  }
  // Joins an open infrastructure network of the environment.
  void Join(const char* ssid) {
    auto copy = Adapter();
    ASSERT_TRUE(copy);
    // The four sets join the named open network of the default environment. The media query then
    // confirms the link, so a missing or out-of-range SSID fails the test here.
    ASSERT_TRUE((*copy)->SetInfrastructureMode(adapter::kModeInfrastructure));
    ASSERT_TRUE((*copy)->SetAuthenticationMode(adapter::kAuthOpen));
    ASSERT_TRUE((*copy)->SetEncryptionStatus(adapter::kEncDisabled));
    ASSERT_TRUE((*copy)->SetSsid(adapter::Ssid::FromText(ssid)));
    uint32_t media = adapter::kMediaDisconnected;
    ASSERT_TRUE((*copy)->QueryMediaConnectStatus(&media));
    ASSERT_EQ(media, adapter::kMediaConnected) << ssid;
  }
  void SetRssi(const char* ssid, int rssi) {
    ASSERT_TRUE(machine_.world().EditEnvironment([&](sim::RadioEnvironment& env) {
      // Find is dereferenced without a check, so the SSID must exist in the environment.
      env.Find(ssid)->rssi = rssi;
      return true;
    }));
  }
  // One period of the status timer on the virtual clock, then its tick.
  void Tick() {
    // The virtual clock moves one full period before the tick, so each update's history sample
    // gets its own time. FireTimer fails when the timer is not armed, which also catches a page
    // that stopped its timer.
    clock_->Advance(kStatusPeriodMs);
    ASSERT_TRUE(services_.window.FireTimer(kStatusTimer));
  }
  void ClearLog() {
    // The log is cleared just before the step under test, so Sets() sees only the requests that
    // step made.
    machine_.world().WithBoard(number_, [](sim::Board& b) { b.ClearLog(); });
  }
  // The set requests since the last ClearLog, in order.
  std::vector<SetRequest> Sets() {
    std::vector<SetRequest> out;
    machine_.world().WithBoard(number_, [&](sim::Board& b) {
      for (const sim::RequestLogEntry& e : b.Log()) {
        // Only request entries with direction 1 are kept. Queries and other log kinds, such as the
        // reads of each update, are left out.
        if (e.kind == sim::LogKind::Request && e.direction == 1) out.push_back({e.oid, e.data});
      }
    });
    return out;
  }
  std::vector<SetRequest> SetsOf(uint32_t oid) {
    std::vector<SetRequest> out;
    for (SetRequest& s : Sets()) {
      if (s.oid == oid) out.push_back(std::move(s));
    }
    return out;
  }
  std::optional<std::string> DriverValue(const char* name) {
    // The buffer is zeroed, so a value of up to 15 characters stays terminated; nullopt means the
    // value could not be read.
    char buf[16] = {};
    if (!adapter::ReadDriverValue(services_.keyPath, name, buf, sizeof(buf))) return std::nullopt;
    return std::string(buf);
  }
  int Position(const ListState& list, const std::string& text) {
    for (size_t i = 0; i < list.items.size(); ++i) {
      if (list.items[i] == text) return static_cast<int>(i);
    }
    // A missing text fails the test and returns -1, which the page's Select methods treat as no
    // choice.
    ADD_FAILURE() << text << " is not listed";
    return -1;
  }
  // Makes `ssid` the connection manager's current network.
  void SetCurrent(const char* ssid, bool adhoc) {
    WirelessProfile p;
    p.SetSsid(ssid);
    p.adhoc = adhoc ? 1 : 0;
    // The profile is stored first and then looked up by SSID to become current. The assert checks
    // that the lookup found it.
    services_.config.AddOrReplaceStored(p);
    services_.config.SetCurrent(services_.config.FindBySsid(ssid));
    ASSERT_TRUE(services_.config.Current());
  }

  // The virtual clock is declared first, so it is in place before the machine and the page read
  // any time.
  platform::ScopedVirtualClock clock_;
  sim::testing::SimMachine machine_;
  int number_ = -1;
  FakeServices services_;
  std::unique_ptr<StatusPage> page_;
  TimerToPage handler_{page_};
  int advancedRuns_ = 0;
  // This starts as true, so AdvanceStopsTheTimerAroundTheDialog passes only if the callback ran
  // while the timer was stopped.
  bool timerArmedInAdvanced_ = true;
};

TEST_F(StatusPageTest, OpenShowsTheJoinedNetworkAndArmsTheTimer) {
  Join("CafeOpen");
  // Before Open nothing is read and everything that edits is off.
  EXPECT_FALSE(State().submit.enabled);
  EXPECT_FALSE(State().channel.enabled);

  Page().Open();
  const StatusPage::Controls& c = State();
  EXPECT_EQ(c.ssid.text, "CafeOpen");
  // The default environment gives the network -67 dBm, inside Good's band from -61 to -70, so the
  // bar is 60.
  EXPECT_EQ(c.signal.text, "Good(-67 dBm)");
  EXPECT_EQ(c.quality, 60);
  common::Mac mac{};
  machine_.world().WithBoard(number_, [&](sim::Board& b) { mac = b.Identity().mac; });
  EXPECT_EQ(c.mac.text, common::FormatMac(mac));
  // Worldwide: channels 1 to 13; the driver's channel 6 is selected.
  EXPECT_EQ(c.channel.items.size(), 13u);
  EXPECT_EQ(c.channel.SelectedText(), "6");
  EXPECT_EQ(c.rate.items.size(), 13u);
  // The link speed read, 540000 (54 Mbit/s), maps to the 54 Mbit/s rate index, and that rate is
  // listed, so it is selected.
  EXPECT_EQ(c.rate.SelectedText(), "54Mbps (11a/g only)");
  EXPECT_EQ(c.radio.items, (std::vector<std::string>{"On", "Off"}));
  EXPECT_EQ(c.radio.SelectedText(), "On");
  EXPECT_EQ(c.radioLabel.text, "Radio:");
  EXPECT_EQ(c.advance.text, "Advance...");
  // The lists, Submit and Cancel start disabled; Change is on.
  EXPECT_FALSE(c.channel.enabled);
  EXPECT_FALSE(c.rate.enabled);
  EXPECT_FALSE(c.radio.enabled);
  EXPECT_FALSE(c.submit.enabled);
  EXPECT_FALSE(c.cancel.enabled);
  EXPECT_TRUE(c.change.enabled);
  EXPECT_EQ(services_.window.TimerPeriod(kStatusTimer), kStatusPeriodMs);

  // The link speed read went into the history, beside the signal the monitor keeps there.
  const std::vector<SignalSample> samples = services_.history.Samples(platform::NowMs());
  // The Open update recorded exactly one sample. No monitor runs in this fixture, so that sample
  // holds only the page's link speed.
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].linkSpeed, 540000u);

  // A second Open neither updates nor arms again.
  ClearLog();
  Page().Open();
  EXPECT_TRUE(Sets().empty());
  // The board log being empty shows the second Open made no queries at all, not only no sets. A
  // single entry in the timer history shows it armed once.
  machine_.world().WithBoard(number_, [](sim::Board& b) { EXPECT_TRUE(b.Log().empty()); });
  EXPECT_EQ(services_.window.TimerHistory(kStatusTimer).size(), 1u);
}

// Why this network: what the connect pass recorded for the network joined, while it is joined.
TEST_F(StatusPageTest, TheWhyLineSaysWhyTheJoinedNetworkWasChosen) {
  Page().Open();
  EXPECT_EQ(State().whyLabel.text, "Why this network:");
  // Without a link no reason is shown, even before any join is recorded.
  EXPECT_EQ(State().why.text, "");  // no link

  Join("CafeOpen");
  services_.connects.RecordJoin("CafeOpen", false, JoinReason::OnlyOpenInRange, false);
  Tick();
  EXPECT_EQ(State().why.text, "only open network in range");
  // A reason recorded for another network says nothing of this one.
  services_.connects.RecordJoin("HomeNet", false, JoinReason::FirstPreferredInRange, false);
  Tick();
  EXPECT_EQ(State().why.text, "");
}

TEST_F(StatusPageTest, WithoutALinkNoSignalAndAutoRateAndNothingRecorded) {
  Page().Open();
  EXPECT_EQ(State().signal.text, "No signal");
  EXPECT_EQ(State().quality, 0);
  EXPECT_EQ(State().ssid.text, "");
  EXPECT_EQ(State().ip.text, "0.0.0.0");
  // Speed 0 is no rate of the table: "Auto", which the adapter lists.
  EXPECT_EQ(State().rate.SelectedText(), "Auto");
  // Without a link no sample is recorded at all.
  EXPECT_TRUE(services_.history.Samples(platform::NowMs()).empty());
}

TEST_F(StatusPageTest, WithoutAnAdapterNothingIsUpdated) {
  adapter::SetCurrentAdapter(nullptr);
  Page().Open();
  // With no current adapter, Update does nothing. The MAC keeps its all-zero default, the lists
  // stay empty, and Change stays off and is ignored. Open still arms the timer.
  EXPECT_EQ(State().mac.text, "00:00:00:00:00:00");
  EXPECT_TRUE(State().channel.items.empty());
  EXPECT_TRUE(State().rate.items.empty());
  EXPECT_EQ(State().radio.selection, -1);
  EXPECT_FALSE(State().change.enabled);
  Page().Change();
  EXPECT_FALSE(Page().Changing());
  EXPECT_TRUE(services_.window.TimerArmed(kStatusTimer));
}

TEST_F(StatusPageTest, TheSignalFollowsAnRssiChangeWithinOneTimerPeriod) {
  Join("CafeOpen");
  Page().Open();
  ASSERT_EQ(State().signal.text, "Good(-67 dBm)");
  // -85 dBm is below -80, so the level is Very Low with bar 20. The next step, -45 dBm, is above
  // -50, so it is Excellent with bar 100.
  SetRssi("CafeOpen", -85);
  Tick();
  EXPECT_EQ(State().signal.text, "Very Low(-85 dBm)");
  EXPECT_EQ(State().quality, 20);
  SetRssi("CafeOpen", -45);
  Tick();
  EXPECT_EQ(State().signal.text, "Excellent(-45 dBm)");
  EXPECT_EQ(State().quality, 100);
  // Every tick recorded the link speed it read.
  size_t withSpeed = 0;
  for (const SignalSample& s : services_.history.Samples(platform::NowMs())) {
    withSpeed += s.linkSpeed.has_value();
  }
  // Three samples are counted: one from Open and one from each of the two ticks.
  EXPECT_EQ(withSpeed, 3u);
}

TEST_F(StatusPageTest, SubmitSendsTheChosenChannelItselfAndNothingElse) {
  Join("CafeOpen");
  Page().Open();
  Page().Change();
  ASSERT_TRUE(State().channel.enabled);
  Page().SelectChannel(Position(State().channel, "11"));
  ClearLog();
  Page().Submit();

  const std::vector<SetRequest> configs = SetsOf(adapter::OID_802_11_CONFIGURATION);
  ASSERT_EQ(configs.size(), 1u);
  // The channel travels in the configuration's dsConfig field, converted by ChannelToDsConfig. It
  // is also stored as text in the driver's "Channel" value.
  const auto sent = adapter::Configuration::Decode(configs[0].data);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->dsConfig, adapter::ChannelToDsConfig(11));
  EXPECT_EQ(DriverValue("Channel"), "11");
  // The rate and radio were left as Change found them, so Submit sends neither.
  EXPECT_TRUE(SetsOf(adapter::QV_OID_802_11_SET_RADIO).empty());
  EXPECT_TRUE(SetsOf(adapter::OID_802_11_DESIRED_RATES).empty());
  // Editing is over.
  EXPECT_FALSE(Page().Changing());
  EXPECT_FALSE(State().channel.enabled);
  EXPECT_FALSE(State().submit.enabled);
  EXPECT_TRUE(State().change.enabled);
}

TEST_F(StatusPageTest, InARegionNotStartingAtChannelOneTheChannelIsSentNotItsPosition) {
  {
    auto copy = Adapter();
    // Region 2 lists only channels 10 and 11.
    ASSERT_TRUE((*copy)->SetCountryRegion(2));  // channels 10 and 11
  }
  Page().Open();
  EXPECT_EQ(State().channel.items, (std::vector<std::string>{"10", "11"}));
  // The driver's channel 6 is not listed there: nothing is selected.
  EXPECT_EQ(State().channel.selection, -1);
  Page().Change();
  // Position 1 is channel 11. Submit must send channel 11, not 1 and not the position.
  Page().SelectChannel(1);
  ClearLog();
  Page().Submit();
  const std::vector<SetRequest> configs = SetsOf(adapter::OID_802_11_CONFIGURATION);
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_EQ(adapter::Configuration::Decode(configs[0].data)->dsConfig,
            adapter::ChannelToDsConfig(11));
  EXPECT_EQ(DriverValue("Channel"), "11");
  // The next update shows the channel sent.
  Tick();
  // The driver's channel is now 11, which is listed, so the next tick selects it.
  EXPECT_EQ(State().channel.SelectedText(), "11");
}

TEST_F(StatusPageTest, ARegionOutsideTheTableGivesAnEmptyDisabledChannelList) {
  // A driver number the region query cannot map leaves the page no region.
  ASSERT_TRUE(adapter::WriteDriverValue(services_.keyPath, "CountryRegion", "9"));
  Page().Open();
  EXPECT_TRUE(State().channel.items.empty());
  EXPECT_EQ(State().channel.selection, -1);
  Page().Change();
  ASSERT_TRUE(Page().Changing());
  // Change still enables the rate and radio lists. The empty channel list stays disabled.
  EXPECT_FALSE(State().channel.enabled);
  EXPECT_TRUE(State().rate.enabled);
  // Position 0 is out of range for an empty list, so the choice is ignored and no configuration is
  // sent.
  Page().SelectChannel(0);
  ClearLog();
  Page().Submit();
  EXPECT_TRUE(SetsOf(adapter::OID_802_11_CONFIGURATION).empty());
}

TEST_F(StatusPageTest, SubmitWithoutChangesSendsNothing) {
  Join("CafeOpen");
  Page().Open();
  Page().Change();
  ClearLog();
  Page().Submit();
  // Change keeps what the lists show, and nothing was chosen since, so every comparison at Submit
  // matches and nothing is sent.
  EXPECT_TRUE(Sets().empty());

  // Choosing and then going back to the same values is no change either.
  Page().Change();
  const int channel = State().channel.selection;
  const int rate = State().rate.selection;
  Page().SelectChannel(0);
  Page().SelectRate(0);
  Page().SelectRadio(static_cast<int>(RadioChoice::Off));
  Page().SelectChannel(channel);
  Page().SelectRate(rate);
  Page().SelectRadio(static_cast<int>(RadioChoice::On));
  ClearLog();
  Page().Submit();
  EXPECT_TRUE(Sets().empty());
}

TEST_F(StatusPageTest, CancelSendsNothingAndShowsTheKeptValuesAgain) {
  Join("CafeOpen");
  Page().Open();
  Page().Change();
  Page().SelectChannel(Position(State().channel, "1"));
  Page().SelectRadio(static_cast<int>(RadioChoice::Off));
  ClearLog();
  Page().Cancel();
  EXPECT_TRUE(Sets().empty());
  EXPECT_FALSE(Page().Changing());
  // Cancel brings the lists back to the values Change kept: channel 6 and radio On.
  EXPECT_EQ(State().channel.SelectedText(), "6");
  EXPECT_EQ(State().radio.SelectedText(), "On");
  EXPECT_FALSE(State().radio.enabled);
  EXPECT_TRUE(State().change.enabled);
  // Choices outside editing are ignored.
  Page().SelectRadio(static_cast<int>(RadioChoice::Off));
  EXPECT_EQ(State().radio.SelectedText(), "On");
}

TEST_F(StatusPageTest, TheRateIsSentByItsIndex) {
  Join("CafeOpen");
  Page().Open();
  Page().Change();
  Page().SelectRate(Position(State().rate, "11Mbps"));
  ClearLog();
  Page().Submit();
  const std::vector<SetRequest> rates = SetsOf(adapter::OID_802_11_DESIRED_RATES);
  ASSERT_EQ(rates.size(), 1u);
  ASSERT_FALSE(rates[0].data.empty());
  // The first byte of the desired-rates set is the 11 Mbit/s rate in kRateUnits.
  EXPECT_EQ(rates[0].data[0], adapter::kRateUnits[adapter::kRate11M]);
  // The driver stores the rate index plus one, as text.
  EXPECT_EQ(DriverValue("TransRate"), std::to_string(adapter::kRate11M + 1));
  EXPECT_TRUE(SetsOf(adapter::OID_802_11_CONFIGURATION).empty());
}

TEST_F(StatusPageTest, AnUnlistedRateSelectsNothing) {
  Join("CafeOpen");
  // The adapter now offers the 802.11b rates only, while the link still runs at 54 Mbit/s.
  ASSERT_TRUE(adapter::WriteDriverValue(services_.keyPath, "WirelessMode", "1"));
  Page().Open();
  EXPECT_EQ(State().rate.items,
            (std::vector<std::string>{"1Mbps", "2Mbps", "5.5Mbps", "11Mbps", "Auto"}));
  // The 54 Mbit/s link speed maps to a rate index that is not in the shorter list, so nothing is
  // selected.
  EXPECT_EQ(State().rate.selection, -1);
}

TEST_F(StatusPageTest, RadioPositionsMapByMeaning) {
  struct Row {
    uint32_t driverRadio;
    const char* shown;
    RadioChoice chosen;
    uint32_t sent;
  };
  // List positions follow RadioChoice (On 0, Off 1), while the driver's radio value 1 means on.
  // For example, driver value 0 shows "Off", and choosing On (position 0) sends 1; the second row
  // is the reverse.
  for (const Row& r : {Row{0, "Off", RadioChoice::On, 1}, Row{1, "On", RadioChoice::Off, 0}}) {
    {
      auto copy = Adapter();
      ASSERT_TRUE((*copy)->SetRadio(r.driverRadio));
    }
    // A fresh page per row makes Open run its first update against the radio value just set.
    page_.reset();
    Page().Open();
    EXPECT_EQ(State().radio.SelectedText(), r.shown) << r.driverRadio;
    Page().Change();
    Page().SelectRadio(static_cast<int>(r.chosen));
    ClearLog();
    Page().Submit();
    const std::vector<SetRequest> radios = SetsOf(adapter::QV_OID_802_11_SET_RADIO);
    ASSERT_EQ(radios.size(), 1u) << r.shown;
    EXPECT_EQ(common::U32At(radios[0].data, 0), r.sent) << r.shown;
    // 99 is neither radio value, so the check fails if the query leaves `now` untouched.
    uint32_t now = 99;
    ASSERT_TRUE(Adapter()->Adapter().QueryRadio(&now));
    EXPECT_EQ(now, r.sent);
    Tick();
    // After Submit the next tick reads the new radio value, and the list shows the choice made.
    EXPECT_EQ(State().radio.selection, static_cast<int>(r.chosen));
  }
}

TEST_F(StatusPageTest, TheTimerNeverOverwritesASelectionBeingChanged) {
  Join("CafeOpen");
  Page().Open();
  Page().Change();
  Page().SelectChannel(Position(State().channel, "11"));
  Page().SelectRate(Position(State().rate, "1Mbps"));
  Page().SelectRadio(static_cast<int>(RadioChoice::Off));
  SetRssi("CafeOpen", -75);
  // Two ticks run while editing. The changing flag keeps the update off the three lists and their
  // enabled states, while the signal still refreshes.
  Tick();
  Tick();
  // The lists keep the user's choices and stay open for editing ...
  EXPECT_EQ(State().channel.SelectedText(), "11");
  EXPECT_EQ(State().rate.SelectedText(), "1Mbps");
  EXPECT_EQ(State().radio.SelectedText(), "Off");
  EXPECT_TRUE(State().channel.enabled);
  EXPECT_TRUE(State().submit.enabled);
  EXPECT_FALSE(State().change.enabled);
  // ... while the rest follows the adapter.
  EXPECT_EQ(State().signal.text, "Low(-75 dBm)");
  ClearLog();
  Page().Submit();
  // Each of the three lists differs from what Change kept, so Submit sends one set for each.
  EXPECT_EQ(SetsOf(adapter::OID_802_11_CONFIGURATION).size(), 1u);
  EXPECT_EQ(SetsOf(adapter::OID_802_11_DESIRED_RATES).size(), 1u);
  EXPECT_EQ(SetsOf(adapter::QV_OID_802_11_SET_RADIO).size(), 1u);
}

TEST_F(StatusPageTest, ChangeOffersTheChannelOnlyForAnAdhocNetwork) {
  Join("CafeOpen");  // an infrastructure link
  struct Row {
    const char* what;
    // nullopt means there is no current network.
    std::optional<bool> currentAdhoc;  // nullopt: no current network
    bool monitorConnected;
    bool lockHeldElsewhere;
    bool channelEnabled;
  };
  // With no current network, or with the profile-list lock held elsewhere, AdhocRule has nothing
  // to judge by, and the channel list is offered. With the lock free, an infrastructure profile
  // takes the channel away. While the monitor reports a link, the adapter's infrastructure mode
  // decides, whatever the profile says.
  const Row rows[] = {
      {"no current network", std::nullopt, false, false, true},
      {"ad hoc profile, no link seen", true, false, false, true},
      {"infrastructure profile, no link seen", false, false, false, false},
      // While the monitor sees the link the adapter's mode decides.
      {"ad hoc profile, infrastructure link", true, true, false, false},
      // Without the profile-list lock the rule is skipped.
      {"infrastructure profile, list busy", false, false, true, true},
  };
  for (const Row& r : rows) {
    // Each row starts from an empty profile list and no current network. A fresh page avoids
    // leftover editing state from the row before.
    services_.config.Clear();
    services_.config.SetCurrent(nullptr);
    if (r.currentAdhoc) SetCurrent("CafeOpen", *r.currentAdhoc);
    services_.monitorConnected = r.monitorConnected;
    page_.reset();
    Page().Open();
    station::testing::ProfileListHolder holder;
    // The lock is held only around Change, because Change is the only call that consults
    // AdhocRule.
    if (r.lockHeldElsewhere) holder.Hold();
    Page().Change();
    holder.Release();
    ASSERT_TRUE(Page().Changing()) << r.what;
    EXPECT_EQ(State().channel.enabled, r.channelEnabled) << r.what;
    EXPECT_TRUE(State().rate.enabled) << r.what;
    EXPECT_TRUE(State().radio.enabled) << r.what;
  }
}

TEST_F(StatusPageTest, ChangeIsOffWhileTheOperatingSystemManagesTheAdapter) {
  // While the operating system manages the adapter, Change is disabled and a call to it is
  // ignored. Once the flag clears, the next update enables Change again.
  services_.windowsManaged = true;
  Page().Open();
  EXPECT_FALSE(State().change.enabled);
  Page().Change();
  EXPECT_FALSE(Page().Changing());
  EXPECT_FALSE(State().channel.enabled);
  services_.windowsManaged = false;
  Tick();
  EXPECT_TRUE(State().change.enabled);
  Page().Change();
  EXPECT_TRUE(Page().Changing());
}

TEST_F(StatusPageTest, AdvanceStopsTheTimerAroundTheDialog) {
  Page().Open();
  Page().Advance();
  EXPECT_EQ(advancedRuns_, 1);
  EXPECT_FALSE(timerArmedInAdvanced_);
  // The timer history shows it armed by Open, stopped for the dialog, and armed again at the same
  // period.
  EXPECT_EQ(services_.window.TimerHistory(kStatusTimer),
            (std::vector<std::optional<uint32_t>>{kStatusPeriodMs, std::nullopt, kStatusPeriodMs}));
}

TEST_F(StatusPageTest, CloseAndTheDestructorStopTheTimer) {
  Page().Open();
  // Close stops the timer, and so does destroying an opened page. The last history entry, nullopt,
  // is that stop.
  Page().Close();
  EXPECT_FALSE(services_.window.TimerArmed(kStatusTimer));
  page_.reset();
  Page().Open();
  ASSERT_TRUE(services_.window.TimerArmed(kStatusTimer));
  page_.reset();
  EXPECT_FALSE(services_.window.TimerArmed(kStatusTimer));
  EXPECT_EQ(services_.window.TimerHistory(kStatusTimer).back(), std::nullopt);
}

TEST_F(StatusPageTest, RelabelTakesTheTextsAnewAndKeepsTheSelections) {
  Join("CafeOpen");
  Page().Open();
  // The language file is written under the machine root and opened as the language list, with a
  // single language.
  const auto path = platform::MachineRoot() / "Wlan.ini";
  std::ofstream(path) << "[Languages]\nLanguage-1=Germany\n[Germany]\n"
                         "ADSTATIC1=Kanal:\nRADIOON=Ein\nRADIOOFF=Aus\nQUALITYLEVEL3=Gut\n"
                         "IDC_CHANGE=Aendern\n";
  ASSERT_TRUE(common::Languages().Open(path, common::kLanguageListSection));
  Page().Relabel();
  EXPECT_EQ(State().channelLabel.text, "Kanal:");
  EXPECT_EQ(State().change.text, "Aendern");
  // Keys missing from the file fall back to the built-in text.
  EXPECT_EQ(State().submit.text, "Submit");  // no key in the file: the default
  EXPECT_EQ(State().radio.items, (std::vector<std::string>{"Ein", "Aus"}));
  EXPECT_EQ(State().radio.SelectedText(), "Ein");
  // The signal is relabeled from the RSSI kept by the last update (rssi_), without reading the
  // adapter again. The Good level's key takes the file's text.
  EXPECT_EQ(State().signal.text, "Gut(-67 dBm)");
}

}  // namespace
}  // namespace station::ui
