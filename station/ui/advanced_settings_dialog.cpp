/*
 * Models the advanced settings dialog as plain control states: it reads one adapter's
 * fragmentation and RTS thresholds, preamble, country region, power mode, band and ad hoc OFDM
 * flag, lists the surveyed networks, and on OK sends back only what the user changed. Open copies
 * the current profile when the profile list can be locked, reads the adapter through ReadSettings,
 * which also records the opening_ snapshot, and then surveys without scanning. Refresh rescans
 * with every input disabled until it returns, and Ok calls SendChanges only after an Open that
 * read the adapter. ShowEmpty puts every control back to its unread state whenever there is no
 * adapter. The free functions turn driver codes and rate bytes into the names and list states the
 * controls show.
 */
#include "station/ui/advanced_settings_dialog.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include "adapter/capability.h"
#include "common/bytes.h"
#include "common/language_file.h"
#include "station/connection/site_survey.h"

namespace station::ui {
namespace {

// Indexed by the driver's region code; several codes share a name, so two entries may read alike
// while countryCodes_ keeps them apart.
constexpr const char* kCountryNames[] = {
    "USA",    "Europe",      "SPAIN",    "FRANCE",        "Japan",  "USA",
    "JAPAN",  "Worldwide",   "Thailand", "Israel",        "Jordan", "China",
    "Canada", "Japan 1",     "Japan",    "Japan 1",       "Japan",  "Japan",
    "USA.a",  "Worldwide.a", "Europe.a", "Worldwide.mix",
};
// CountryName bounds its index by this size, so the count is pinned here.
static_assert(std::size(kCountryNames) == 22);

// Indexed by PHY mode code; BandName returns null past the end.
constexpr const char* kBandNames[] = {"802.11b", "802.11b/g mix", "802.11a", "Any band"};

// The wait passed to a survey without a scan, which does not wait.
constexpr uint32_t kNoScanWaitMs = 3000;
// A region query that leaves its output alone (a driver number the table does not know) reports
// no region.
constexpr uint32_t kRegionUnread = 0xFFFFFFFFu;

// A rate byte's low 7 bits: the rate in 500 kbit/s units.
constexpr uint8_t kRateMask = 0x7F;
constexpr int kOfdmFirstRate = 12;  // 6 Mbit/s: a first rate that marks an 802.11a network
constexpr int kDsssTopRate = 22;    // 11 Mbit/s, the fastest 802.11b rate
constexpr int kPbccRate = 44;       // 22 Mbit/s, 802.11b's PBCC extension, not 802.11g

using Controls = AdvancedSettingsDialog::Controls;

// Ties a control's text to its language file key, with the built-in text passed to common::Text as
// the default.
struct Label {
  ControlState Controls::*control;
  const char* key;
  const char* text;
};
// LoadTexts walks this table, so a new labelled control needs only a row here; value texts and
// list items are set elsewhere.
constexpr Label kLabels[] = {
    {&Controls::title, "STADVTITLE", "Advance Settings"},
    {&Controls::siteLabel, "IDC_ADV_STATIC1", "Visible site:"},
    {&Controls::selectedLabel, "IDC_ADV_STATIC10", "Selected network:"},
    {&Controls::standardLabel, "IDC_ADV_STATIC11", "Standard:"},
    {&Controls::ratesLabel, "IDC_ADV_STATIC13", "Supported rates:"},
    {&Controls::fragmentationLabel, "IDC_ADV_STATIC2", "Fragmentation threshold:"},
    {&Controls::rtsLabel, "IDC_ADV_STATIC3", "RTS threshold:"},
    {&Controls::preambleLabel, "IDC_ADV_STATIC4", "Preamble type:"},
    {&Controls::countryLabel, "IDC_ADV_STATIC5", "Country:"},
    {&Controls::powerLabel, "IDC_ADV_STATIC6", "Power save:"},
    {&Controls::bandLabel, "IDC_ADV_STATIC8", "Band"},
    {&Controls::adhocOfdm, "IDC_ADV_ADHOC_OFDM", "Use OFDM rates in ad hoc networks"},
    {&Controls::ok, "IDOK", "OK"},
    {&Controls::cancel, "IDCANCEL", "Cancel"},
    {&Controls::refresh, "IDC_BUTTON2", "Refresh"},
};

// One site list column: key and built-in text as for labels, and a pixel adjustment copied onto
// the column state.
struct Column {
  const char* key;
  const char* text;
  int extraPixels;
};
// "Encryption5" is the built-in text as the dialog has always carried it; the language file
// gives the shown one.
constexpr Column kColumns[SiteListState::kColumns] = {
    {"IDC_ADV_COLUMN1", "SSID", 0},
    {"IDC_ADV_COLUMN2", "Channel", -25},
    {"IDC_ADV_COLUMN3", "Signal Strength(dBm)", 0},
    {"IDC_ADV_COLUMN6", "Authentication", 0},
    {"IDC_ADV_COLUMN7", "Encryption5", -10},
    {"IDC_ADV_COLUMN5", "MAC Address", 25},
};

// Every enabled flag of a control that takes input.
std::vector<bool*> InputFlags(Controls& c) {
  // The pointers point into c, so they are good only while c lives; labels and value texts are
  // left out because they take no input.
  return {&c.sites.enabled,   &c.fragmentation.enabled, &c.rts.enabled,    &c.preamble.enabled,
          &c.country.enabled, &c.power.enabled,         &c.band.enabled,   &c.adhocOfdm.enabled,
          &c.ok.enabled,      &c.cancel.enabled,        &c.refresh.enabled};
}

// Disables every input control for a scope; each gets back its own state on every way out.
class InputsDisabled {
 public:
  // Each flag is saved before it is cleared; the destructor writes the saved values back in the
  // same order, so a control that was disabled before stays disabled after, even on an early
  // return.
  explicit InputsDisabled(Controls& c) : flags_(InputFlags(c)) {
    for (bool* flag : flags_) {
      saved_.push_back(*flag);
      *flag = false;
    }
  }
  ~InputsDisabled() {
    for (size_t i = 0; i < flags_.size(); ++i) *flags_[i] = saved_[i];
  }
  InputsDisabled(const InputsDisabled&) = delete;
  InputsDisabled& operator=(const InputsDisabled&) = delete;

 private:
  std::vector<bool*> flags_;
  std::vector<bool> saved_;
};

// Gives -1 for a code that is not listed, which is also the lists' no-selection value.
int IndexOf(const std::vector<uint32_t>& codes, uint32_t code) {
  const auto it = std::find(codes.begin(), codes.end(), code);
  return it == codes.end() ? -1 : static_cast<int>(it - codes.begin());
}

// True only for an index naming an existing item; a negative index fails before the cast.
bool Valid(const ListState& list, int index) {
  return index >= 0 && static_cast<size_t>(index) < list.items.size();
}

// A query of one value: nothing when it fails.
template <typename Query>
std::optional<uint32_t> Read(Query&& query) {
  // The value is returned only when the query reports success, so the zero of a failed query never
  // reaches a control.
  uint32_t value = 0;
  if (!query(&value)) return std::nullopt;
  return value;
}

// The position comes from SliderPosition, so an unread value puts the slider at its maximum; every
// slider gets the same page step.
SliderState Slider(int minimum, int maximum, std::optional<uint32_t> value) {
  SliderState s;
  s.minimum = minimum;
  s.maximum = maximum;
  s.pageStep = kThresholdPageStep;
  s.position = SliderPosition(value, minimum, maximum);
  return s;
}

}  // namespace

// ---- Tables ----

SiteRates RatesOf(std::span<const uint8_t> rateBytes) {
  // The mask drops each byte's top bit and zero bytes are skipped. For 0x82 0x84 0x8B 0x96 0x24
  // the rates are 2, 4, 11, 22 and 36 half-megabits, giving "1, 2, 5.5, 11, 18Mbps"; 36 is above
  // 22 and is not 44, so the standard is "802.11b and 802.11g".
  std::string text;
  int first = 0;
  bool beyondB = false;
  for (const uint8_t byte : rateBytes) {
    const int r = byte & kRateMask;
    if (r == 0) continue;
    if (first == 0) first = r;
    // Half-megabit rates end in ".5" whatever the locale's decimal point.
    text += std::to_string(r / 2) + (r % 2 ? ".5" : "") + ", ";
    if (r > kDsssTopRate && r != kPbccRate) beyondB = true;
  }
  // With no nonzero byte the result is a default SiteRates, which ShowSelection shows as blank
  // texts.
  if (first == 0) return {};
  // At least one rate was appended, so there is always a trailing ", " to cut before the unit.
  text.resize(text.size() - 2);
  text += "Mbps";
  // Only the first rate decides 802.11a: a list starting at 12 is 802.11a whatever follows, while
  // the later rates only choose between b and b/g.
  const char* standard = first == kOfdmFirstRate ? "802.11a"
                         : beyondB               ? "802.11b and 802.11g"
                                                 : "802.11b";
  return {standard, text};
}

// Null for any code past the table; the list builders skip such codes.
const char* CountryName(uint32_t code) {
  return code < std::size(kCountryNames) ? kCountryNames[code] : nullptr;
}

const char* BandName(uint32_t phyMode) {
  return phyMode < std::size(kBandNames) ? kBandNames[phyMode] : nullptr;
}

// With the product's choices, every named choice is listed and the list is editable only with
// advanced settings; without them only the current region is shown and the list is locked. The
// selection is the current code's position, or -1 when it is not listed. Example: choices 0, 1 and
// 99 with current 1 give USA and Europe, codes 0 and 1, selection 1; 99 has no name and is
// dropped.
CodeList CountryList(const std::optional<std::vector<uint32_t>>& choices,
                     std::optional<uint32_t> current, bool advancedSettings) {
  CodeList out;
  if (choices) {
    for (const uint32_t code : *choices) {
      const char* name = CountryName(code);
      if (!name) continue;
      out.list.items.emplace_back(name);
      out.codes.push_back(code);
    }
    out.list.enabled = advancedSettings;
  } else {
    // Without the product's choices any other entry could name a region it does not offer.
    if (current && CountryName(*current)) {
      out.list.items.emplace_back(CountryName(*current));
      out.codes.push_back(*current);
    }
    out.list.enabled = false;
  }
  if (current) out.list.selection = IndexOf(out.codes, *current);
  return out;
}

// Lists every named PHY mode choice; with PHY mode support the current mode is found by code,
// otherwise it is read as a position in the list.
CodeList BandList(bool supported, const std::optional<std::vector<uint32_t>>& choices,
                  std::optional<uint32_t> mode) {
  CodeList out;
  if (choices) {
    for (const uint32_t code : *choices) {
      const char* name = BandName(code);
      if (!name) continue;
      out.list.items.emplace_back(name);
      out.codes.push_back(code);
    }
  }
  out.list.enabled = supported;
  if (!mode) return out;
  if (supported) {
    out.list.selection = IndexOf(out.codes, *mode);
    return out;
  }
  // Without PHY modes the value is a position in the list.
  const size_t n = out.codes.size();
  uint32_t position = *mode;
  // Small lists map the last positions down: with one item, 1 and 2 become 0; with two items, 2
  // becomes 1. Any other position at or past the end gives -1, for example 3 with three items.
  if (position == 1 && n == 1) position = 0;
  if (position == 2 && (n == 1 || n == 2)) position = static_cast<uint32_t>(n - 1);
  out.list.selection = position < n ? static_cast<int>(position) : -1;
  return out;
}

int SliderPosition(std::optional<uint32_t> value, int minimum, int maximum) {
  // An unread value puts the slider at its maximum. Clamping in 64 bits keeps a value above the
  // int range from turning negative first and landing on the minimum.
  if (!value) return maximum;
  return static_cast<int>(std::clamp<int64_t>(*value, minimum, maximum));
}

// Any mode outside the five named ones shows as Unknown.
std::string SiteAuthenticationText(uint32_t authMode) {
  switch (authMode) {
    case adapter::kAuthOpen:
      return "Open";
    case adapter::kAuthShared:
      return "Shared";
    case adapter::kAuthWpa:
      return "WPA";
    case adapter::kAuthWpaPsk:
      return "WPA-PSK";
    case adapter::kAuthWpaNone:
      return "WPA-None";
    default:
      return "Unknown";
  }
}

// Both WEP key lengths show as WEP, and WRAP and CCMP both show as AES; anything else is Unknown.
std::string SiteEncryptionText(uint32_t cipher) {
  switch (cipher) {
    case kCipherNone:
      return "Disabled";
    case kCipherWep40:
    case kCipherWep104:
      return "WEP";
    case kCipherTkip:
      return "TKIP";
    case kCipherWrap:
    case kCipherCcmp:
      return "AES";
    default:
      return "Unknown";
  }
}

// ---- AdvancedSettingsDialog ----

AdvancedSettingsDialog::AdvancedSettingsDialog(StationServices& services) : services_(services) {
  // Texts are loaded first because ShowEmpty leaves labels alone; the dialog stays empty and
  // unopened until Open reads an adapter.
  LoadTexts();
  ShowEmpty();
}

// Sliders go to their maximum, as for an unread value, and their value texts follow; country and
// band lose both items and codes so no selection can index a stale code.
void AdvancedSettingsDialog::ShowEmpty() {
  // Nothing to show or change without the adapter's values; OK and Cancel stay.
  controls_.fragmentation = Slider(kMinFragmentation, kMaxFragmentation, std::nullopt);
  controls_.rts = Slider(kMinRts, kMaxRts, std::nullopt);
  controls_.fragmentationValue.text = std::to_string(controls_.fragmentation.position);
  controls_.rtsValue.text = std::to_string(controls_.rts.position);
  controls_.preamble.selection = controls_.country.selection = -1;
  controls_.power.selection = controls_.band.selection = -1;
  controls_.country.items.clear();
  controls_.band.items.clear();
  countryCodes_.clear();
  bandCodes_.clear();
  controls_.adhocOfdm.checked = false;
  // Records are cleared before ShowSelection so the selected network, standard and rates texts go
  // blank.
  records_.clear();
  controls_.sites.rows.clear();
  controls_.sites.selection = -1;
  ShowSelection();
  // All inputs are disabled first and OK, Cancel and Refresh are enabled again after, so these two
  // lines must stay in this order.
  for (bool* flag : InputFlags(controls_)) *flag = false;
  controls_.ok.enabled = controls_.cancel.enabled = controls_.refresh.enabled = true;
  advancedSettings_ = phyModeSupported_ = adhocOfdmSupported_ = false;
  // With opened_ false, Ok sends nothing.
  opened_ = false;
}

void AdvancedSettingsDialog::LoadTexts() {
  for (const Label& l : kLabels) (controls_.*l.control).text = common::Text(l.key, l.text);
  for (size_t i = 0; i < SiteListState::kColumns; ++i) {
    controls_.sites.columns[i].text = common::Text(kColumns[i].key, kColumns[i].text);
    controls_.sites.columns[i].extraPixels = kColumns[i].extraPixels;
  }
  controls_.preamble.items = {common::Text("IDC_ADV_SET_PREAMBLE1", "Long"),
                              common::Text("IDC_ADV_SET_PREAMBLE2", "Auto")};
  controls_.power.items = {common::Text("IDC_ADV_SET_POWER1", "Off"),
                           common::Text("IDC_ADV_SET_POWER2", "On")};
}

void AdvancedSettingsDialog::Relabel() {
  LoadTexts();
}

bool AdvancedSettingsDialog::Open() {
  // Both are cleared first, so a locked profile list leaves an empty copy and no current network
  // rather than those of the last Open.
  survey_.Clear();
  current_.reset();
  // The copy is only surveyed: without the list a survey still runs, on an empty copy.
  if (auto guard = ProfileListGuard::Try(kProfileLockMs)) {
    // The guard holds the lock only for this block; the current profile is stored in current_ so
    // the icons can use it after the lock is released.
    survey_.CopyFrom(services_.Config(), true, false);
    if (const WirelessProfile* current = services_.Config().Current()) current_ = *current;
  }
  {
    // The adapter copy lives only in this block, so it is released before the survey runs; without
    // one the controls are emptied and Open fails.
    std::unique_ptr<adapter::ZAdapterRef> copy = services_.CopyCurrentAdapter();
    if (!copy) {
      ShowEmpty();
      return false;
    }
    ReadSettings(copy->Adapter());
  }
  // Set only after the adapter was read, which is what lets Ok send changes.
  opened_ = true;
  // The survey's result is not checked: Open reports success once the settings are read, even when
  // the survey fails.
  Survey(false, kNoScanWaitMs);
  return true;
}

void AdvancedSettingsDialog::ReadSettings(adapter::ZChipAdapter& a) {
  Controls& c = controls_;
  // A failed threshold query leaves the value unread, so the slider sits at its maximum.
  c.fragmentation = Slider(kMinFragmentation, kMaxFragmentation,
                           Read([&](uint32_t* v) { return a.QueryFragmentationThreshold(v); }));
  c.rts = Slider(kMinRts, kMaxRts, Read([&](uint32_t* v) { return a.QueryRtsThreshold(v); }));
  c.fragmentationValue.text = std::to_string(c.fragmentation.position);
  c.rtsValue.text = std::to_string(c.rts.position);

  const std::optional<uint32_t> preamble = Read([&](uint32_t* v) { return a.QueryPreamble(v); });
  // An unread preamble disables its list; a read value other than auto or long keeps it enabled
  // with nothing selected.
  c.preamble.enabled = preamble.has_value();
  c.preamble.selection = !preamble                             ? -1
                         : *preamble == adapter::kPreambleAuto ? kPreambleAutoPosition
                         : *preamble == adapter::kPreambleLong ? kPreambleLongPosition
                                                               : -1;

  advancedSettings_ = a.SupportsAdvancedSettings();
  // The vector starts engaged so the query has somewhere to write; on failure it is reset, which
  // CountryList treats as no product choices rather than an empty list of them.
  std::optional<std::vector<uint32_t>> regions(std::in_place);
  if (!a.CountryRegionChoices(&*regions)) regions.reset();
  uint32_t region = kRegionUnread;
  std::optional<uint32_t> currentRegion;
  if (a.QueryCountryRegion(&region) && region != kRegionUnread) currentRegion = region;
  CodeList countries = CountryList(regions, currentRegion, advancedSettings_);
  c.country = std::move(countries.list);
  countryCodes_ = std::move(countries.codes);

  const std::optional<uint32_t> power = Read([&](uint32_t* v) { return a.QueryPowerMode(v); });
  // Unlike the preamble, power stays enabled even when unread, so the user can still pick a mode.
  c.power.enabled = true;
  // Max and fast power save both show as On; SendChanges sends max power save only when the
  // selection changed, so a fast-save adapter left alone is not switched.
  c.power.selection = !power                         ? -1
                      : *power == adapter::kPowerCam ? kPowerOffPosition
                      : *power == adapter::kPowerMaxPsp || *power == adapter::kPowerFastPsp
                          ? kPowerOnPosition
                          : -1;

  phyModeSupported_ = a.PhyModeSupported();
  std::optional<std::vector<uint32_t>> modes(std::in_place);
  if (!a.PhyModeChoices(&*modes)) modes.reset();
  CodeList bands =
      BandList(phyModeSupported_, modes, Read([&](uint32_t* v) { return a.QueryPhyMode(v); }));
  c.band = std::move(bands.list);
  bandCodes_ = std::move(bands.codes);

  // The flag is queried only when supported, and a failed query counts as off.
  adhocOfdmSupported_ = a.AdhocOfdmSupported();
  c.adhocOfdm.enabled = adhocOfdmSupported_;
  c.adhocOfdm.checked = false;
  if (adhocOfdmSupported_) {
    c.adhocOfdm.checked = Read([&](uint32_t* v) { return a.QueryAdhocOfdm(v); }).value_or(0) != 0;
  }
  c.sites.enabled = true;

  // The snapshot is taken from the controls rather than the raw values, so a clamped slider or an
  // unlisted region counts as unchanged unless the user moves it.
  opening_.fragmentation = c.fragmentation.position;
  opening_.rts = c.rts.position;
  opening_.preamble = c.preamble.selection;
  opening_.country = c.country.selection;
  opening_.power = c.power.selection;
  opening_.band = c.band.selection;
  opening_.adhocOfdm = c.adhocOfdm.checked;
}

bool AdvancedSettingsDialog::Survey(bool scan, uint32_t waitMs) {
  // On failure the site list keeps its rows and false reaches the caller.
  if (!DoSiteSurvey(survey_, scan, waitMs, {}, false)) return false;
  FillSites();
  return true;
}

void AdvancedSettingsDialog::FillSites() {
  // Records and summaries are refreshed together, so RowOf matches each record against summaries
  // of the same survey; rows are built in record order, keeping rows and records_ index for index.
  records_ = adapter::DecodeBssidList(survey_.bssidList);
  summaries_ = ScanRecords();
  controls_.sites.rows.clear();
  for (const adapter::BssidEntry& record : records_) controls_.sites.rows.push_back(RowOf(record));
  // The first site is selected, or none when the survey found nothing.
  controls_.sites.selection = records_.empty() ? -1 : 0;
  ShowSelection();
}

SiteRow AdvancedSettingsDialog::RowOf(const adapter::BssidEntry& record) const {
  SiteRow row;
  // The reported SSID length is capped at the buffer size, so a larger length cannot read past the
  // bytes.
  const size_t length = std::min<size_t>(record.ssid.length, record.ssid.bytes.size());
  const std::span<const uint8_t> ssidBytes(record.ssid.bytes.data(), length);
  row.ssid = common::CText(ssidBytes);

  // The icons as the wireless networks page draws them.
  row.icon = SurveyedIcon(record, row.ssid, current_ ? &*current_ : nullptr);

  // The channel is derived from the record's frequency field, given in kHz.
  row.channel = std::to_string(adapter::ChannelOfKhz(record.config.dsConfig));
  row.signal = std::to_string(record.rssi);
  row.mac = common::FormatMac(record.mac);

  // Without WPA support the summaries are not consulted: authentication is N/A and encryption
  // follows the privacy bit alone.
  if (!adapter::GetCapabilityRecord().wpaSupported) {
    row.authentication = "N/A";
    row.encryption = record.privacy ? "WEP" : "Disable";
    return row;
  }
  // The summary of the same network: SSID bytes (zero-padded as the summary keeps them), BSSID
  // and mode.
  std::array<uint8_t, kMaxSsidBytes> padded{};
  // The rest of padded stays zero, matching summaries that keep SSIDs zero-padded, so the whole
  // fixed width is compared.
  std::copy(ssidBytes.begin(), ssidBytes.end(), padded.begin());
  // Summaries mark ad hoc networks as 1 and others as 0; SSID, BSSID and this flag must all match.
  const uint32_t adhocFlag = record.infrastructureMode == adapter::kModeAdhoc ? 1 : 0;
  const auto summary = std::find_if(summaries_.begin(), summaries_.end(), [&](const ScanRecord& s) {
    return std::equal(padded.begin(), padded.end(), s.ssid.begin()) && s.bssid == record.mac &&
           s.adhoc == adhocFlag;
  });
  if (summary == summaries_.end()) {
    // A network with no matching summary shows Unknown in both columns.
    row.authentication = row.encryption = "Unknown";
  } else {
    row.authentication = SiteAuthenticationText(summary->authMode);
    row.encryption = SiteEncryptionText(summary->summary);
  }
  return row;
}

void AdvancedSettingsDialog::ShowSelection() {
  // Any selection outside the records blanks the three detail texts.
  const int i = controls_.sites.selection;
  if (i < 0 || static_cast<size_t>(i) >= records_.size()) {
    controls_.selectedNetwork.text.clear();
    controls_.standard.text.clear();
    controls_.rates.text.clear();
    return;
  }
  const size_t index = static_cast<size_t>(i);
  const SiteRates rates = RatesOf(records_[index].rates);
  // rows and records_ share indexes, so the row's SSID belongs to this record.
  controls_.selectedNetwork.text = controls_.sites.rows[index].ssid;
  controls_.standard.text = rates.standard;
  controls_.rates.text = rates.rates;
}

void AdvancedSettingsDialog::SelectSite(int index) {
  // An out-of-range index clears the selection rather than keeping the old one.
  controls_.sites.selection =
      index >= 0 && static_cast<size_t>(index) < records_.size() ? index : -1;
  ShowSelection();
}

void AdvancedSettingsDialog::MoveFragmentation(int position) {
  // Moves are ignored while the slider is disabled, as during Refresh or before an adapter was
  // read; positions are clamped to the slider's range.
  if (!controls_.fragmentation.enabled) return;
  controls_.fragmentation.position = std::clamp(position, kMinFragmentation, kMaxFragmentation);
  controls_.fragmentationValue.text = std::to_string(controls_.fragmentation.position);
}

void AdvancedSettingsDialog::MoveRts(int position) {
  if (!controls_.rts.enabled) return;
  controls_.rts.position = std::clamp(position, kMinRts, kMaxRts);
  controls_.rtsValue.text = std::to_string(controls_.rts.position);
}

void AdvancedSettingsDialog::SelectPreamble(int index) {
  // A choice is taken only while the list is enabled and the index names an item; nothing here
  // clears a selection.
  if (controls_.preamble.enabled && Valid(controls_.preamble, index)) {
    controls_.preamble.selection = index;
  }
}

void AdvancedSettingsDialog::SelectCountry(int index) {
  if (controls_.country.enabled && Valid(controls_.country, index)) {
    controls_.country.selection = index;
  }
}

void AdvancedSettingsDialog::SelectPower(int index) {
  if (controls_.power.enabled && Valid(controls_.power, index)) controls_.power.selection = index;
}

void AdvancedSettingsDialog::SelectBand(int index) {
  if (controls_.band.enabled && Valid(controls_.band, index)) controls_.band.selection = index;
}

void AdvancedSettingsDialog::SetAdhocOfdm(bool on) {
  // Ignored unless ReadSettings found ad hoc OFDM supported, since only then is the box enabled.
  if (controls_.adhocOfdm.enabled) controls_.adhocOfdm.checked = on;
}

AdvancedSettingsDialog::RefreshResult AdvancedSettingsDialog::Refresh() {
  // Inputs stay disabled for the whole call, early returns included, and each gets back its own
  // state afterwards.
  InputsDisabled disabled(controls_);
  std::unique_ptr<adapter::ZAdapterRef> copy = services_.CopyCurrentAdapter();
  if (!copy) return RefreshResult::NoAdapter;
  // The survey wait comes from the adapter; the copy is dropped right after, so it is not held
  // during the scan.
  const uint32_t waitMs = (*copy)->SurveyWaitIntervalMs();
  copy.reset();
  platform::ScopedWaitCursor wait(services_.Window());
  // The observer, when set, is told after the wait cursor is up.
  if (busyObserver_) busyObserver_();
  // The icons follow the network the connection manager holds now, when the list is free.
  if (auto guard = ProfileListGuard::Try(0)) {
    // Try(0) does not wait: when the list is busy, current_ keeps the network it held before.
    current_.reset();
    if (const WirelessProfile* current = services_.Config().Current()) current_ = *current;
  }
  // A failed survey is reported as NoAdapter, the same as a missing adapter.
  return Survey(true, waitMs) ? RefreshResult::Refreshed : RefreshResult::NoAdapter;
}

AdvancedSettingsDialog::OkResult AdvancedSettingsDialog::Ok() {
  std::unique_ptr<adapter::ZAdapterRef> copy = services_.CopyCurrentAdapter();
  // Without an adapter nothing is sent and NoAdapter is returned; otherwise the result is Closed
  // whether or not anything was sent.
  if (!copy) return OkResult::NoAdapter;
  platform::ScopedWaitCursor wait(services_.Window());
  // A dialog that never read the adapter holds no values of it to send.
  if (opened_) SendChanges(copy->Adapter());
  return OkResult::Closed;
}

void AdvancedSettingsDialog::SendChanges(adapter::ZChipAdapter& a) {
  const Controls& c = controls_;
  // Each value is sent only when it differs from the opening snapshot; a selection of -1 is never
  // sent.
  if (c.fragmentation.position != opening_.fragmentation) {
    a.SetFragmentationThreshold(static_cast<uint32_t>(c.fragmentation.position));
  }
  if (c.rts.position != opening_.rts) a.SetRtsThreshold(static_cast<uint32_t>(c.rts.position));
  // Any preamble position other than auto sends long.
  if (c.preamble.selection >= 0 && c.preamble.selection != opening_.preamble) {
    a.SetPreamble(c.preamble.selection == kPreambleAutoPosition ? adapter::kPreambleAuto
                                                                : adapter::kPreambleLong);
  }
  // Region and band also need their support flags and a selection inside their code lists, since
  // ShowEmpty can leave those lists empty.
  if (advancedSettings_ && c.country.selection >= 0 && c.country.selection != opening_.country &&
      static_cast<size_t>(c.country.selection) < countryCodes_.size()) {
    a.SetCountryRegion(countryCodes_[static_cast<size_t>(c.country.selection)]);
  }
  if (c.power.selection >= 0 && c.power.selection != opening_.power) {
    // On sends max power save and any other selection sends kPowerCam.
    a.SetPowerMode(c.power.selection == kPowerOnPosition ? adapter::kPowerMaxPsp
                                                         : adapter::kPowerCam);
  }
  if (phyModeSupported_ && c.band.selection >= 0 && c.band.selection != opening_.band &&
      static_cast<size_t>(c.band.selection) < bandCodes_.size()) {
    a.SetPhyMode(bandCodes_[static_cast<size_t>(c.band.selection)]);
  }
  if (adhocOfdmSupported_ && c.adhocOfdm.checked != opening_.adhocOfdm) {
    a.SetAdhocOfdm(c.adhocOfdm.checked ? 1 : 0);
  }
  // What was sent is what the adapter now holds: a second OK sends nothing again.
  opening_ = {c.fragmentation.position, c.rts.position,   c.preamble.selection, c.country.selection,
              c.power.selection,        c.band.selection, c.adhocOfdm.checked};
}

}  // namespace station::ui
