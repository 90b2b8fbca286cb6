// StatusPage: the model of the property sheet's status tab ("Advance"). It shows the adapter's
// live state (MAC address, channel, transmit rate, radio, SSID, IP address, packet counters,
// signal strength and link quality), updated when the page opens and on every tick of the status
// timer (kStatusTimer, every kStatusPeriodMs on the main window), and lets the user change the
// channel, the transmit rate and the radio (Change, then Submit or Cancel). Advance... runs the
// advanced settings dialog with the timer stopped.
//
// The three drop-downs list values by meaning: each list position stands for a channel number, a
// rate index or a radio setting, and the page compares and sends those, never raw positions. While
// the user edits (the changing flag) the timer's update leaves the three lists alone.
//
// The update also records the link speed it read in the services' signal history (the tray
// monitor records the signal itself on every poll tick), for the page's graph.
//
// No Qt here. A widget renders State(), forwards each click or choice to the event methods
// (re-rendering after each) and calls OnTimer when kStatusTimer fires.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adapter/zadapter.h"
#include "station/ui/association_dialog.h"
#include "station/ui/signal_history.h"
#include "station/ui/station_services.h"

namespace station::ui {

// ---- Tables ----

// The channels listed for a country region code (as the region query reports it), in list order:
// regions 18 to 20 list 36, 40, ... 64; region 21 lists 1 to 13, then 36, 40, ... 64; the others
// consecutive channels from their first one. The 5 GHz channels are listed only for an adapter
// that can use them (`fiveGhz`). Empty for a code outside the table.
std::vector<int> RegionChannels(uint32_t region, bool fiveGhz);

// Whether an adapter's PHY-mode choices (operation 57) reach the 5 GHz band: mode 2 ("802.11a")
// or 3 ("Any band").
inline constexpr uint32_t kPhyChoiceA = 2;
inline constexpr uint32_t kPhyChoiceAnyBand = 3;
bool OffersFiveGhz(const std::vector<uint32_t>& phyChoices);

// The position of `value` in `list`, -1 when it is not listed.
int PositionOf(const std::vector<int>& list, int value);

// The rate names by rate index (operation 24's indexes, adapter::kRateAuto last).
inline constexpr std::array<const char*, adapter::kRateCount> kRateNames = {
    "1Mbps",
    "2Mbps",
    "5.5Mbps",
    "6Mbps (11a/g only)",
    "9Mbps (11a/g only)",
    "11Mbps",
    "12Mbps (11a/g only)",
    "18Mbps (11a/g only)",
    "24Mbps (11a/g only)",
    "36Mbps (11a/g only)",
    "48Mbps (11a/g only)",
    "54Mbps (11a/g only)",
    "Auto",
};

// The rate index of a link speed (operation 25, 100 bit/s units): one of the twelve rates, any
// other speed adapter::kRateAuto.
int RateIndexOfSpeed(uint32_t speed);

// A signal level: its language key, built-in text and the link-quality bar (0..100).
struct SignalLevel {
  const char* key;
  const char* text;
  int bar;
};
inline constexpr SignalLevel kNoSignal = {"QUALITYLEVEL6", "No signal", 0};
// The level of an RSSI in dBm; kNoSignal without one (no link, or the RSSI was not read).
SignalLevel SignalLevelOf(std::optional<int32_t> rssi);
// "No signal", or "<level>(<rssi> dBm)", with the level's text from the language file.
std::string SignalText(std::optional<int32_t> rssi);

// The radio list's entries, by meaning.
enum class RadioChoice { On = 0, Off = 1 };

// ---- The page ----

class StatusPage {
 public:
  // Runs the advanced settings dialog modally (Advance...).
  using RunAdvanced = std::function<void()>;

  struct Controls {
    ControlState channelLabel;   // ADSTATIC1 "Channel:"
    ControlState rateLabel;      // ADSTATIC2 "Speed:"
    ControlState radioLabel;     // ADSTATIC3 "Radio:"
    ControlState ssidLabel;      // ADSTATIC4 "SSID:"
    ControlState macLabel;       // ADSTATIC5 "MAC address:"
    ControlState ipLabel;        // ADSTATIC6 "IP address:"
    ControlState sentLabel;      // ADSTATIC7 "Sent"
    ControlState receivedLabel;  // ADSTATIC8 "Received"
    ControlState packetsLabel;   // ADSTATIC9 "Packets:"
    ControlState signalLabel;    // ADSTATIC10 "Signal Strength:"
    ControlState qualityLabel;   // ADSTATIC11 "Link Quality:"
    ControlState whyLabel;       // ADSTATIC_WHY "Why this network:"
    ControlState change;         // IDC_CHANGE "Change"
    ControlState submit;         // IDC_SUBMIT "Submit"
    ControlState cancel;         // IDC_CANCEL "Cancel"
    ControlState advance;        // IDC_ADVANCE_SETTING "Advance..."

    ControlState ssid;      // the SSID, empty when it cannot be read
    ControlState why;       // why the connect pass chose it; empty when not known
    ControlState mac;       // "%02X:..." of the permanent address, all zeros when unread
    ControlState ip;        // the IP address, or "0.0.0.0"
    ControlState sent;      // packets sent ("%d")
    ControlState received;  // packets received ("%d")
    ControlState signal;    // SignalText of the last update
    int quality = 0;        // the link-quality bar, 0..100

    ListState channel;  // channel numbers as text
    ListState rate;     // kRateNames of the available rates, in index order
    ListState radio;    // RADIOON "On", RADIOOFF "Off" (RadioChoice order)
  };

  StatusPage(StationServices& services, RunAdvanced runAdvanced);
  // Stops the timer when the page is open.
  ~StatusPage();
  StatusPage(const StatusPage&) = delete;
  StatusPage& operator=(const StatusPage&) = delete;

  // The page is shown for the first time: the first update, the timer armed (kStatusTimer every
  // kStatusPeriodMs). Later calls do nothing.
  void Open();
  // The sheet closes: the timer stops.
  void Close();
  // kStatusTimer fired: the status update.
  void OnTimer();
  // The language changed.
  void Relabel();

  // ---- Events from the widget ----
  // Change: refills the channel and rate lists, keeps what they and the radio list show to
  // compare at Submit, and enables the lists (the channel list only for an ad hoc network when
  // a current network is known), Submit and Cancel.
  void Change();
  // Sends what the user changed (the channel number, the rate index, the radio setting), each
  // only when it differs from what Change kept, then leaves editing.
  void Submit();
  // Leaves editing; the lists show again what Change kept.
  void Cancel();
  // Advance...: the timer stops around the advanced settings dialog and restarts at
  // kStatusPeriodMs.
  void Advance();
  // A drop-down choice while editing (-1 or out of range: none); ignored otherwise.
  void SelectChannel(int position);
  void SelectRate(int position);
  void SelectRadio(int position);

  const Controls& State() const { return controls_; }
  bool Changing() const { return changing_; }
  // The signal history's samples of the last ten minutes before `nowMs`, for the graph.
  std::vector<SignalSample> HistorySamples(uint64_t nowMs) const;

 private:
  void LoadTexts();
  // The ten update steps on a copy of the current adapter; nothing without one.
  void Update();
  void FillChannels(adapter::ZChipAdapter& a);
  void FillRadio(adapter::ZChipAdapter& a);
  // Fills the rate list; returns the link speed read, when it was.
  std::optional<uint32_t> FillRates(adapter::ZChipAdapter& a, bool fillList);
  // Whether Change may offer the channel list, by the current network's mode (under the
  // profile-list lock); nullopt when there is nothing to judge by or the lock was not had.
  std::optional<bool> AdhocRule(adapter::ZChipAdapter& a);
  void LeaveEditing();
  std::optional<int> SelectedChannel() const;
  std::optional<int> SelectedRate() const;
  std::optional<RadioChoice> SelectedRadio() const;
  void StopTimer();

  StationServices& services_;
  RunAdvanced runAdvanced_;
  Controls controls_;
  std::vector<int> channels_;    // one channel number per controls_.channel item
  std::vector<int> rates_;       // one rate index per controls_.rate item
  std::optional<int32_t> rssi_;  // of the last update, for Relabel
  bool opened_ = false;
  bool timerArmed_ = false;
  bool changing_ = false;
  // What the lists showed when editing began (Change), by meaning.
  std::optional<int> savedChannel_;
  std::optional<int> savedRate_;
  std::optional<RadioChoice> savedRadio_;
};

}  // namespace station::ui
