// AdvancedSettingsDialog: the model of the advanced settings dialog the status page opens
// ("Advance..."). It lists the networks of a site survey with channel, signal, security and
// access point address, shows the standard and rates of the selected network, and lets the user
// change the adapter's radio settings: fragmentation and RTS thresholds, preamble, country
// region, power save, band (PHY mode) and ad hoc OFDM.
//
// Nothing reaches the adapter before OK, and OK sends only the settings whose control differs
// from what the control showed when the dialog opened: a stored value the controls cannot show
// (a threshold outside its slider, a preamble or region without an entry) is never rewritten
// unless the user picks another value.
//
// No Qt here. A widget renders State(), forwards the user's actions to the event methods
// (re-rendering after each) and closes the window when Ok() answers Closed. The wait cursor goes
// through the services' window system.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "adapter/ndis.h"
#include "station/connection/configuration.h"
#include "station/connection/scan_record.h"
#include "station/connection/wireless_profile.h"
#include "station/ui/association_dialog.h"
#include "station/ui/station_services.h"
#include "station/ui/wireless_networks_page.h"

namespace station::ui {

// ---- Tables ----

// The standard and the rate text of a network's 8 supported-rate bytes (500 kbit/s units in the
// low 7 bits; 0 bytes are skipped): "1, 2, 5.5, 11Mbps" and "802.11b". Both empty when no byte
// names a rate.
struct SiteRates {
  std::string standard;
  std::string rates;
  bool operator==(const SiteRates&) const = default;
};
SiteRates RatesOf(std::span<const uint8_t> rateBytes);

// The shown name of a region code 0..21 ("USA" ...), nullptr for any other code.
const char* CountryName(uint32_t code);
// The shown name of a PHY mode 0..3 ("802.11b" ...), nullptr for any other code.
const char* BandName(uint32_t phyMode);

// A drop-down whose positions stand for codes the adapter takes.
struct CodeList {
  ListState list;
  std::vector<uint32_t> codes;  // one per list item
};

// The country list: the product's choices by name in their order (a code without a name is left
// out), the current region selected when it is among them, enabled only when the adapter has
// advanced settings. When the choices cannot be read, only the current region (when it is known
// and named), disabled: no region the product does not offer can be picked.
CodeList CountryList(const std::optional<std::vector<uint32_t>>& choices,
                     std::optional<uint32_t> current, bool advancedSettings);

// The band list: exactly the PHY modes the adapter offers, by name (a code without a name is left
// out). With PHY modes supported the current mode is selected by its code; without, the value is
// a list position (1 is 0 with one choice; 2 is 0 with one choice and 1 with two) and the list is
// disabled.
CodeList BandList(bool supported, const std::optional<std::vector<uint32_t>>& choices,
                  std::optional<uint32_t> mode);

// A threshold slider's position for a stored value: the value clamped into the range, the
// maximum when there is none.
int SliderPosition(std::optional<uint32_t> value, int minimum, int maximum);

// The site list's security texts (the driver's own words; not translated).
std::string SiteAuthenticationText(uint32_t authMode);
std::string SiteEncryptionText(uint32_t cipher);

// ---- The dialog ----

struct SliderState {
  int minimum = 0;
  int maximum = 0;
  int pageStep = 0;
  int position = 0;
  bool enabled = true;
  bool visible = true;
};

// One column of the site list: its header and its width, an equal share of the list's width
// plus `extraPixels`.
struct SiteColumn {
  std::string text;
  int extraPixels = 0;
};

struct SiteRow {
  PageIcon icon = PageIcon::AccessPoint;
  std::string ssid;  // at most 32 bytes
  std::string channel;
  std::string signal;  // dBm
  std::string authentication;
  std::string encryption;
  std::string mac;  // "00:0E:2E:5A:00:01"
  bool operator==(const SiteRow&) const = default;
};

// A report list with six columns, small icons and full-row selection.
struct SiteListState {
  static constexpr size_t kColumns = 6;
  std::array<SiteColumn, kColumns> columns;
  std::vector<SiteRow> rows;
  int selection = -1;  // -1: none
  bool enabled = true;
  bool visible = true;
};

// The threshold sliders' ranges.
inline constexpr int kMinFragmentation = 256;
inline constexpr int kMaxFragmentation = 2346;
inline constexpr int kMinRts = 1;
inline constexpr int kMaxRts = 2347;
inline constexpr int kThresholdPageStep = 100;

// The positions of the preamble and power-save lists.
inline constexpr int kPreambleLongPosition = 0;
inline constexpr int kPreambleAutoPosition = 1;
inline constexpr int kPowerOffPosition = 0;
inline constexpr int kPowerOnPosition = 1;

class AdvancedSettingsDialog {
 public:
  struct Controls {
    ControlState title;               // STADVTITLE "Advance Settings"
    ControlState siteLabel;           // IDC_ADV_STATIC1 "Visible site:"
    SiteListState sites;              // IDC_ADV_COLUMN1..7
    ControlState selectedLabel;       // IDC_ADV_STATIC10 "Selected network:"
    ControlState selectedNetwork;     // the selected row's SSID
    ControlState standardLabel;       // IDC_ADV_STATIC11 "Standard:"
    ControlState standard;            // "802.11b", "802.11b and 802.11g", "802.11a"
    ControlState ratesLabel;          // IDC_ADV_STATIC13 "Supported rates:"
    ControlState rates;               // "1, 2, 5.5, 11Mbps"
    ControlState fragmentationLabel;  // IDC_ADV_STATIC2 "Fragmentation threshold:"
    SliderState fragmentation;        // 256..2346
    ControlState fragmentationValue;  // the position, "%d"
    ControlState rtsLabel;            // IDC_ADV_STATIC3 "RTS threshold:"
    SliderState rts;                  // 1..2347
    ControlState rtsValue;            // the position, "%d"
    ControlState preambleLabel;       // IDC_ADV_STATIC4 "Preamble type:"
    ListState preamble;               // "Long", "Auto"
    ControlState countryLabel;        // IDC_ADV_STATIC5 "Country:"
    ListState country;                // the product's regions
    ControlState powerLabel;          // IDC_ADV_STATIC6 "Power save:"
    ListState power;                  // "Off", "On"
    ControlState bandLabel;           // IDC_ADV_STATIC8 "Band"
    ListState band;                   // the adapter's PHY modes
    ControlState adhocOfdm;           // IDC_ADV_ADHOC_OFDM, a check box: OFDM rates in ad hoc
    ControlState ok;                  // IDOK
    ControlState cancel;              // IDCANCEL
    ControlState refresh;             // IDC_BUTTON2 "Refresh"
  };

  enum class OkResult {
    Closed,     // the changed settings were sent (each failure is the driver's to trace): close
    NoAdapter,  // no current adapter: nothing sent, the dialog stays open
  };

  enum class RefreshResult {
    Refreshed,  // surveyed with a scan; the site list refilled
    NoAdapter,  // no current adapter, or the survey did not run: the list is left as it was
  };

  // Texts are taken at construction; everything else stays empty until Open.
  explicit AdvancedSettingsDialog(StationServices& services);
  AdvancedSettingsDialog(const AdvancedSettingsDialog&) = delete;
  AdvancedSettingsDialog& operator=(const AdvancedSettingsDialog&) = delete;

  // Fills everything from a survey copy of the configuration and the adapter. False without an
  // adapter: the dialog stays empty (and OK does nothing).
  bool Open();
  // The language changed.
  void Relabel();

  // ---- Events from the widget ----
  void SelectSite(int index);            // -1 or out of range: none
  void MoveFragmentation(int position);  // clamped into the slider's range
  void MoveRts(int position);
  void SelectPreamble(int index);
  void SelectCountry(int index);
  void SelectPower(int index);
  void SelectBand(int index);
  void SetAdhocOfdm(bool on);
  // Surveys with a scan on the survey copy, every control disabled and the wait cursor on
  // meanwhile, then refills the site list (first entry selected).
  RefreshResult Refresh();
  // Sends what changed, in a fixed order, under the wait cursor.
  OkResult Ok();

  // Called once the controls are disabled for a survey, before it runs, so a window can show
  // them disabled while it waits.
  void SetBusyObserver(std::function<void()> observer) { busyObserver_ = std::move(observer); }

  const Controls& State() const { return controls_; }
  // The country codes of the list's positions.
  const std::vector<uint32_t>& CountryCodes() const { return countryCodes_; }

 private:
  // What each control showed when the dialog opened (positions; -1 none).
  struct Opening {
    int fragmentation = 0;
    int rts = 0;
    int preamble = -1;
    int country = -1;
    int power = -1;
    int band = -1;
    bool adhocOfdm = false;
  };

  void LoadTexts();
  // The controls of a dialog without the adapter's values: empty and disabled but OK and Cancel.
  void ShowEmpty();
  void ReadSettings(adapter::ZChipAdapter& adapter);
  // Surveys the survey copy (scanning when asked) and refills the site list.
  bool Survey(bool scan, uint32_t waitMs);
  void FillSites();
  SiteRow RowOf(const adapter::BssidEntry& record) const;
  void ShowSelection();
  void SendChanges(adapter::ZChipAdapter& adapter);

  StationServices& services_;
  Controls controls_;
  Configuration survey_;
  std::vector<adapter::BssidEntry> records_;  // one per site row
  std::vector<ScanRecord> summaries_;         // of the last survey
  // The network the connection manager was connected with when the dialog opened.
  std::optional<WirelessProfile> current_;
  std::vector<uint32_t> countryCodes_;
  std::vector<uint32_t> bandCodes_;
  bool advancedSettings_ = false;
  bool phyModeSupported_ = false;
  bool adhocOfdmSupported_ = false;
  bool opened_ = false;
  Opening opening_;
  std::function<void()> busyObserver_;
};

}  // namespace station::ui
