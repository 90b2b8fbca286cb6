/*
 * Keeps the status page's control states with no widget. Open runs Update once and arms
 * kStatusTimer; each tick runs Update again until Close or destruction. Update reads an adapter
 * copy into controls_: address, channel, rate and radio lists, IP, packet counters, signal, SSID
 * and join reason. Change refills the lists, remembers their selections and unlocks them. While
 * changing_ is set, Update leaves the channel and radio lists and the rate list alone, and Submit
 * or Cancel ends editing through LeaveEditing. The free functions turn region codes into channel
 * lists, link speeds into rate indexes and RSSI into quality levels.
 */
#include "station/ui/status_page.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "adapter/ndis.h"
#include "common/bytes.h"
#include "common/language_file.h"
#include "platform/clock.h"
#include "station/connection/configuration.h"

namespace station::ui {
namespace {

// A region's channels: the first one and how many the list holds.
struct RegionRow {
  // The first channel number of the region, and the number of entries its list holds.
  int first;
  int count;
};
// By region code 0..21.
constexpr RegionRow kRegionRows[] = {
    {1, 11}, {1, 13}, {10, 2}, {10, 4}, {1, 13}, {1, 14}, {1, 14}, {1, 13},
    {1, 14}, {3, 7},  {10, 4}, {1, 14}, {1, 11}, {13, 1}, {1, 13}, {14, 1},
    {1, 14}, {1, 14}, {36, 8}, {36, 8}, {36, 8}, {1, 21},
};
// Regions 18 to 20 list only 5 GHz channels; region 21 lists both bands.
constexpr uint32_t kFirstFiveGhzRegion = 18;
constexpr uint32_t kLastFiveGhzRegion = 20;
constexpr uint32_t kDualBandRegion = 21;
// Region 21's 2.4 GHz part: channels 1 to 13.
constexpr int kDualBandLowCount = 13;
// The 5 GHz channels are listed every fourth number from 36.
constexpr int kFirstFiveGhzChannel = 36;
constexpr int kFiveGhzStep = 4;

// A link speed (100 bit/s units) per 500 kbit/s unit of adapter::kRateUnits.
constexpr uint32_t kSpeedPerRateUnit = 5000;

// Upper bounds (exclusive) of the RSSI levels, weakest first; anything above is Excellent.
struct LevelBound {
  // Exclusive upper bound. The first bound the RSSI is below wins: -65 is not below -80 or -70 but
  // is below -60, so it is Good with a bar of 60.
  int32_t below;
  SignalLevel level;
};
constexpr LevelBound kLevelBounds[] = {
    {-80, {"QUALITYLEVEL5", "Very Low", 20}},
    {-70, {"QUALITYLEVEL4", "Low", 40}},
    {-60, {"QUALITYLEVEL3", "Good", 60}},
    {-50, {"QUALITYLEVEL2", "Very Good", 80}},
};
constexpr SignalLevel kExcellent = {"QUALITYLEVEL1", "Excellent", 100};

// Shown when the IP query fails or yields an empty string.
constexpr const char* kNoAddress = "0.0.0.0";
// The region query leaves its output alone for a driver number it cannot map: this start value
// then stays, outside the table.
constexpr uint32_t kNoRegion = 0xFFFFFFFFu;

// A pointer to a Controls member, so LoadTexts can set every label's text from this one table.
struct Label {
  ControlState StatusPage::Controls::*control;
  const char* key;
  const char* text;
};
constexpr Label kLabels[] = {
    {&StatusPage::Controls::channelLabel, "ADSTATIC1", "Channel:"},
    {&StatusPage::Controls::rateLabel, "ADSTATIC2", "Speed:"},
    {&StatusPage::Controls::radioLabel, "ADSTATIC3", "Radio:"},
    {&StatusPage::Controls::ssidLabel, "ADSTATIC4", "SSID:"},
    {&StatusPage::Controls::macLabel, "ADSTATIC5", "MAC address:"},
    {&StatusPage::Controls::ipLabel, "ADSTATIC6", "IP address:"},
    {&StatusPage::Controls::sentLabel, "ADSTATIC7", "Sent"},
    {&StatusPage::Controls::receivedLabel, "ADSTATIC8", "Received"},
    {&StatusPage::Controls::packetsLabel, "ADSTATIC9", "Packets:"},
    {&StatusPage::Controls::signalLabel, "ADSTATIC10", "Signal Strength:"},
    {&StatusPage::Controls::qualityLabel, "ADSTATIC11", "Link Quality:"},
    {&StatusPage::Controls::whyLabel, "ADSTATIC_WHY", "Why this network:"},
    {&StatusPage::Controls::change, "IDC_CHANGE", "Change"},
    {&StatusPage::Controls::submit, "IDC_SUBMIT", "Submit"},
    {&StatusPage::Controls::cancel, "IDC_CANCEL", "Cancel"},
    {&StatusPage::Controls::advance, "IDC_ADVANCE_SETTING", "Advance..."},
};

// A counter as the page has always shown it ("%d").
std::string CounterText(uint32_t value) {
  // The cast to int32 makes values above 2147483647 show as negative: 4294967295 becomes "-1".
  return std::to_string(static_cast<int32_t>(value));
}

// nullopt, or a value the list no longer holds, both give -1 (no selection).
int PositionOfMeaning(std::optional<int> value, const std::vector<int>& list) {
  return value ? PositionOf(list, *value) : -1;
}

// The enum value is the position in radio.items; SelectedRadio reverses this mapping.
int RadioPosition(std::optional<RadioChoice> choice) {
  return choice ? static_cast<int>(*choice) : -1;
}

}  // namespace

// ---- Tables ----

std::vector<int> RegionChannels(uint32_t region, bool fiveGhz) {
  std::vector<int> out;
  // Any code past the table, kNoRegion included, gives an empty list.
  if (region >= std::size(kRegionRows)) return out;
  const RegionRow row = kRegionRows[region];
  // 5 GHz-only regions give nothing without 5 GHz. With it, region 18 ({36, 8}) gives 36, 40, …
  // 64.
  if (region >= kFirstFiveGhzRegion && region <= kLastFiveGhzRegion) {
    if (!fiveGhz) return out;
    for (int i = 0; i < row.count; ++i) out.push_back(row.first + i * kFiveGhzStep);
    return out;
  }
  // Region 21 ({1, 21}) gives channels 1 to 13. With 5 GHz it adds 21 - 13 = 8 more: 36, 40, … 64.
  if (region == kDualBandRegion) {
    for (int i = 0; i < kDualBandLowCount; ++i) out.push_back(row.first + i);
    if (!fiveGhz) return out;
    for (int i = 0; i < row.count - kDualBandLowCount; ++i) {
      out.push_back(kFirstFiveGhzChannel + i * kFiveGhzStep);
    }
    return out;
  }
  // Consecutive channels: region 9 ({3, 7}) gives 3 to 9.
  for (int i = 0; i < row.count; ++i) out.push_back(row.first + i);
  return out;
}

bool OffersFiveGhz(const std::vector<uint32_t>& phyChoices) {
  return std::any_of(phyChoices.begin(), phyChoices.end(),
                     [](uint32_t m) { return m == kPhyChoiceA || m == kPhyChoiceAnyBand; });
}

int PositionOf(const std::vector<int>& list, int value) {
  const auto it = std::find(list.begin(), list.end(), value);
  // The index of the first match, or -1 when the value is absent.
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// A rate unit u matches a speed of u * 5000. For example, u = 2 (1 Mbit/s) would match 10000. A
// speed that matches no unit maps to kRateAuto.
int RateIndexOfSpeed(uint32_t speed) {
  const auto& units = adapter::kRateUnits;
  const auto it = std::find_if(units.begin(), units.end(),
                               [speed](uint8_t u) { return u * kSpeedPerRateUnit == speed; });
  return it == units.end() ? adapter::kRateAuto : static_cast<int>(it - units.begin());
}

SignalLevel SignalLevelOf(std::optional<int32_t> rssi) {
  if (!rssi) return kNoSignal;
  for (const LevelBound& b : kLevelBounds) {
    if (*rssi < b.below) return b.level;
  }
  return kExcellent;
}

std::string SignalText(std::optional<int32_t> rssi) {
  // With no RSSI, only the level text is shown. Otherwise the dBm value is appended: -65 gives
  // "Good(-65 dBm)" with the default texts.
  const SignalLevel level = SignalLevelOf(rssi);
  const std::string text = common::Text(level.key, level.text);
  if (!rssi) return text;
  return text + "(" + std::to_string(*rssi) + " dBm)";
}

// ---- StatusPage ----

StatusPage::StatusPage(StationServices& services, RunAdvanced runAdvanced)
    : services_(services), runAdvanced_(std::move(runAdvanced)) {
  LoadTexts();
  // The values shown before any Update: a zero MAC, no IP, zero counters, no signal, and every
  // editable list locked.
  controls_.mac.text = common::FormatMac(common::Mac{});
  controls_.ip.text = kNoAddress;
  controls_.sent.text = controls_.received.text = "0";
  controls_.signal.text = SignalText(std::nullopt);
  controls_.channel.enabled = controls_.rate.enabled = controls_.radio.enabled = false;
  controls_.submit.enabled = controls_.cancel.enabled = false;
  controls_.change.enabled = false;  // until the first update has seen who manages the adapter
}

StatusPage::~StatusPage() {
  // Kills the timer so no tick reaches a page that no longer exists.
  StopTimer();
}

void StatusPage::LoadTexts() {
  for (const Label& l : kLabels) (controls_.*l.control).text = common::Text(l.key, l.text);
  // On comes before Off, matching RadioChoice's positions.
  controls_.radio.items = {common::Text("RADIOON", "On"), common::Text("RADIOOFF", "Off")};
}

void StatusPage::Relabel() {
  LoadTexts();
  // The signal text holds a translated level name, so it is rebuilt from the last RSSI. Other
  // value texts hold no translated words.
  controls_.signal.text = SignalText(rssi_);
}

void StatusPage::Open() {
  // Runs only once. Update fills the controls before the first 4000 ms tick.
  if (opened_) return;
  opened_ = true;
  Update();
  services_.Window().SetTimer(kStatusTimer, kStatusPeriodMs);
  timerArmed_ = true;
}

void StatusPage::Close() {
  StopTimer();
}

void StatusPage::StopTimer() {
  // timerArmed_ keeps KillTimer from running for a timer that is not set, so Close and the
  // destructor can both call this.
  if (!timerArmed_) return;
  services_.Window().KillTimer(kStatusTimer);
  timerArmed_ = false;
}

void StatusPage::OnTimer() {
  Update();
}

std::vector<SignalSample> StatusPage::HistorySamples(uint64_t nowMs) const {
  return services_.History().Samples(nowMs);
}

void StatusPage::Update() {
  std::unique_ptr<adapter::ZAdapterRef> copy = services_.CopyCurrentAdapter();
  // With no adapter, or when the lock is not had, every control keeps its previous value.
  if (!copy) return;
  adapter::ZChipAdapter& a = copy->Adapter();

  // 1. The permanent address.
  common::Mac mac{};
  // A failed query shows the all-zero address.
  if (!a.QueryPermanentAddress(&mac)) mac = {};
  controls_.mac.text = common::FormatMac(mac);

  // 2 to 4. The lists, unless the user is choosing in them.
  if (!changing_) {
    FillChannels(a);
    FillRadio(a);
  }
  const std::optional<uint32_t> speed = FillRates(a, !changing_);

  // 5. The IP address.
  std::string ip;
  controls_.ip.text = a.IpAddress(&ip) && !ip.empty() ? ip : kNoAddress;

  // 6. The packet counters.
  uint32_t count = 0;
  controls_.sent.text = CounterText(a.QueryTransmitOk(&count) ? count : 0);
  // Reset between queries so that a failed receive query shows 0 rather than the sent count.
  count = 0;
  controls_.received.text = CounterText(a.QueryReceiveOk(&count) ? count : 0);

  // 7. The signal, only while connected.
  uint32_t media = adapter::kMediaDisconnected;
  const bool connected = a.QueryMediaConnectStatus(&media) && media == adapter::kMediaConnected;
  int32_t rssi = 0;
  // Cleared on each update, so a lost link or a failed read shows no signal and an empty quality
  // bar.
  rssi_.reset();
  if (connected && a.QueryRssi(&rssi)) rssi_ = rssi;
  controls_.signal.text = SignalText(rssi_);
  controls_.quality = SignalLevelOf(rssi_).bar;
  // The link speed joins the tray monitor's samples only while connected.
  if (connected && speed) services_.History().RecordLinkSpeed(platform::NowMs(), *speed);

  // 8. The SSID.
  adapter::Ssid ssid;
  controls_.ssid.text = a.QuerySsid(&ssid) ? ssid.Text() : std::string();
  // Why a connect pass of ours chose it, while it is joined.
  std::optional<JoinReason> why;
  // The join reason is looked up only for a joined, named network, and only when a connect history
  // is kept.
  if (connected && !controls_.ssid.text.empty() && services_.Connects()) {
    why = services_.Connects()->WhyJoined(controls_.ssid.text);
  }
  controls_.why.text = why ? JoinReasonText(*why) : std::string();

  // 9. Change, only while the operating system's service leaves the adapter to us.
  controls_.change.enabled = !changing_ && !services_.IsWindowsManagingAdapter();
}

void StatusPage::FillChannels(adapter::ZChipAdapter& a) {
  // Cleared first, so a failed region query leaves an empty list with no selection.
  channels_.clear();
  controls_.channel.items.clear();
  controls_.channel.selection = -1;
  uint32_t region = kNoRegion;
  if (!a.QueryCountryRegion(&region)) return;
  std::vector<uint32_t> phyChoices;
  // A failed phy-mode query counts as having no 5 GHz.
  const bool fiveGhz = a.PhyModeChoices(&phyChoices) && OffersFiveGhz(phyChoices);
  channels_ = RegionChannels(region, fiveGhz);
  for (int channel : channels_) controls_.channel.items.push_back(std::to_string(channel));
  adapter::Configuration config;
  if (a.QueryConfiguration(&config)) {
    // The adapter reports its channel in kHz. The selection is that channel's row, or -1 if the
    // region does not list it.
    controls_.channel.selection = PositionOf(channels_, adapter::ChannelOfKhz(config.dsConfig));
  }
}

void StatusPage::FillRadio(adapter::ZChipAdapter& a) {
  uint32_t on = 0;
  controls_.radio.selection = -1;
  if (!a.QueryRadio(&on)) return;
  // Any value other than 0 or 1 leaves the radio unselected.
  if (on == 1) controls_.radio.selection = static_cast<int>(RadioChoice::On);
  if (on == 0) controls_.radio.selection = static_cast<int>(RadioChoice::Off);
}

// Returns the link speed even when fillList is false, because Update needs it for the history.
std::optional<uint32_t> StatusPage::FillRates(adapter::ZChipAdapter& a, bool fillList) {
  uint32_t value = 0;
  std::optional<uint32_t> speed;
  if (a.QueryLinkSpeed(&value)) speed = value;
  if (!fillList) return speed;
  // Starts all false, so the list holds only rates the query marks available.
  adapter::AvailableRates available{};
  a.QueryAvailableRates(&available);
  rates_.clear();
  controls_.rate.items.clear();
  for (int i = 0; i < adapter::kRateCount; ++i) {
    if (!available[static_cast<size_t>(i)]) continue;
    // rates_[row] is the rate index shown at that row; Submit sends it to SetTransmitRate.
    rates_.push_back(i);
    controls_.rate.items.emplace_back(kRateNames[static_cast<size_t>(i)]);
  }
  // The row whose rate index matches the speed, or -1 when no row does.
  controls_.rate.selection = speed ? PositionOf(rates_, RateIndexOfSpeed(*speed)) : -1;
  return speed;
}

std::optional<bool> StatusPage::AdhocRule(adapter::ZChipAdapter& a) {
  // Returns nullopt when the profile lock is not had within kProfileLockMs or there is no current
  // profile. While connected the adapter's mode decides; otherwise the profile's adhoc flag does.
  auto guard = ProfileListGuard::Try(kProfileLockMs);
  if (!guard) return std::nullopt;
  const WirelessProfile* current = services_.Config().Current();
  if (!current) return std::nullopt;
  if (services_.MonitorReportsConnection()) {
    uint32_t mode = adapter::kModeInfrastructure;
    return a.QueryInfrastructureMode(&mode) && mode == adapter::kModeAdhoc;
  }
  return current->adhoc != 0;
}

void StatusPage::Change() {
  // Refused while already editing, or while Change is disabled (editing, or the adapter is managed
  // elsewhere).
  if (changing_ || !controls_.change.enabled) return;
  std::unique_ptr<adapter::ZAdapterRef> copy = services_.CopyCurrentAdapter();
  if (!copy) return;
  adapter::ZChipAdapter& a = copy->Adapter();
  FillChannels(a);
  FillRates(a, true);
  // Kept after the refill, so Submit compares with what the lists show now.
  savedChannel_ = SelectedChannel();
  savedRate_ = SelectedRate();
  savedRadio_ = SelectedRadio();

  // The channel is editable only when channels are listed and the network is ad hoc, or when
  // AdhocRule cannot tell.
  controls_.channel.enabled = !channels_.empty() && AdhocRule(a).value_or(true);
  controls_.rate.enabled = !rates_.empty();
  controls_.radio.enabled = true;
  controls_.submit.enabled = controls_.cancel.enabled = true;
  controls_.change.enabled = false;
  changing_ = true;
}

void StatusPage::Submit() {
  if (!changing_) return;
  // Without an adapter nothing is written, but editing still ends.
  if (std::unique_ptr<adapter::ZAdapterRef> copy = services_.CopyCurrentAdapter()) {
    adapter::ZChipAdapter& a = copy->Adapter();
    // The set-channel operation counts from channel 1.
    const std::optional<int> channel = SelectedChannel();
    if (channel && channel != savedChannel_ && *channel >= 1) {
      // Channel 6 is sent as 5. Only a channel that differs from the saved one is written, and
      // likewise the rate and the radio below.
      a.SetChannel(static_cast<uint32_t>(*channel - 1));
    }
    const std::optional<int> rate = SelectedRate();
    if (rate && rate != savedRate_) a.SetTransmitRate(static_cast<uint32_t>(*rate));
    const std::optional<RadioChoice> radio = SelectedRadio();
    if (radio && radio != savedRadio_) a.SetRadio(*radio == RadioChoice::On ? 1 : 0);
  }
  LeaveEditing();
}

void StatusPage::Cancel() {
  if (!changing_) return;
  // Selections are restored by value. Update leaves these lists alone while editing, so the saved
  // values are still found.
  controls_.channel.selection = PositionOfMeaning(savedChannel_, channels_);
  controls_.rate.selection = PositionOfMeaning(savedRate_, rates_);
  controls_.radio.selection = RadioPosition(savedRadio_);
  LeaveEditing();
}

void StatusPage::LeaveEditing() {
  controls_.channel.enabled = controls_.rate.enabled = controls_.radio.enabled = false;
  controls_.submit.enabled = controls_.cancel.enabled = false;
  // Change turns on again unless the operating system's service manages the adapter.
  controls_.change.enabled = !services_.IsWindowsManagingAdapter();
  changing_ = false;
}

void StatusPage::Advance() {
  // Ticks are stopped while the advanced dialog runs. The timer is re-armed only if it was
  // running, so calling this before Open starts none.
  const bool wasArmed = timerArmed_;
  StopTimer();
  if (runAdvanced_) runAdvanced_();
  if (wasArmed) {
    services_.Window().SetTimer(kStatusTimer, kStatusPeriodMs);
    timerArmed_ = true;
  }
}

void StatusPage::SelectChannel(int position) {
  // Ignored unless editing with the list enabled. An out-of-range position clears the selection.
  if (!changing_ || !controls_.channel.enabled) return;
  controls_.channel.selection =
      position >= 0 && static_cast<size_t>(position) < channels_.size() ? position : -1;
}

void StatusPage::SelectRate(int position) {
  if (!changing_ || !controls_.rate.enabled) return;
  controls_.rate.selection =
      position >= 0 && static_cast<size_t>(position) < rates_.size() ? position : -1;
}

void StatusPage::SelectRadio(int position) {
  if (!changing_ || !controls_.radio.enabled) return;
  controls_.radio.selection =
      position >= 0 && static_cast<size_t>(position) < controls_.radio.items.size() ? position : -1;
}

std::optional<int> StatusPage::SelectedChannel() const {
  // Turns the row into its channel number; no selection or an out-of-range row gives nullopt.
  const int i = controls_.channel.selection;
  if (i < 0 || static_cast<size_t>(i) >= channels_.size()) return std::nullopt;
  return channels_[static_cast<size_t>(i)];
}

std::optional<int> StatusPage::SelectedRate() const {
  const int i = controls_.rate.selection;
  if (i < 0 || static_cast<size_t>(i) >= rates_.size()) return std::nullopt;
  return rates_[static_cast<size_t>(i)];
}

std::optional<RadioChoice> StatusPage::SelectedRadio() const {
  // Maps the row back to RadioChoice; -1 or any other row gives nullopt, so Submit leaves the
  // radio alone.
  switch (controls_.radio.selection) {
    case static_cast<int>(RadioChoice::On):
      return RadioChoice::On;
    case static_cast<int>(RadioChoice::Off):
      return RadioChoice::Off;
    default:
      return std::nullopt;
  }
}

}  // namespace station::ui
