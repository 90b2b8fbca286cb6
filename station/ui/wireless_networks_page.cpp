/*
 * Shows the surveyed networks and the stored preferred networks on one page, and edits a working
 * copy of the connection configuration rather than the live one. Open takes the copy under the
 * profile list lock, and RefillKeeping rebuilds both lists: FillAvailable from a site survey,
 * FillPreferred from the copy's stored profiles, then UpdateButtons. Each edit goes through
 * runAssociation_ or the two dialogs, changes working_ and sets changed_ through MarkChanged.
 * HandBack copies working_ into the live configuration under the lock, saves it and starts a
 * connect pass. Discard reloads the copy instead. The loaded_ and changed_ flags gate every edit,
 * and the selection is kept by name and mode rather than by row.
 */
#include "station/ui/wireless_networks_page.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "adapter/ndis.h"
#include "common/bytes.h"
#include "common/language_file.h"
#include "common/secret.h"
#include "common/wifi_qr.h"
#include "station/connection/site_survey.h"
#include "station/ui/key_rules.h"

namespace station::ui {
namespace {

// The wait passed to a survey without a scan, which does not wait.
constexpr uint32_t kNoScanWaitMs = 3000;

// Ties one control, as a pointer to a member of Controls, to its language-file key and the
// fallback text used when the key is absent.
struct Label {
  ControlState WirelessNetworksPage::Controls::*control;
  const char* key;
  const char* text;
};
// The notice lines are listed too, so relabelling updates them even while they are hidden.
constexpr Label kPageLabels[] = {
    {&WirelessNetworksPage::Controls::availableLabel, "WNSTATIC1", "Available Networks:"},
    {&WirelessNetworksPage::Controls::configureHint, "WNSTATIC2",
     "To connect to an available network, click Configure."},
    {&WirelessNetworksPage::Controls::preferredLabel, "WNSTATIC3", "Preferred networks:"},
    {&WirelessNetworksPage::Controls::preferredHint, "WNSTATIC4",
     "Automatically connect to available networks in the order listed below."},
    {&WirelessNetworksPage::Controls::configure, "IDC_CONFIGURE", "Configure"},
    {&WirelessNetworksPage::Controls::refresh, "IDC_BUTTON2", "Refresh"},
    {&WirelessNetworksPage::Controls::moveUp, "IDC_MOVEUP", "Move up"},
    {&WirelessNetworksPage::Controls::moveDown, "IDC_MOVEDOWN", "Move down"},
    {&WirelessNetworksPage::Controls::add, "IDC_ADD", "Add..."},
    {&WirelessNetworksPage::Controls::remove, "IDC_REMOVE", "Remove"},
    {&WirelessNetworksPage::Controls::properties, "IDC_PROPERTY", "Properties"},
    {&WirelessNetworksPage::Controls::advanced, "IDC_ADVANCED", "Advanced"},
    {&WirelessNetworksPage::Controls::noticeLine1, "IDC_STATIC_ZERO_1",
     "Windows is currently managing this adapter."},
    {&WirelessNetworksPage::Controls::noticeLine2, "IDC_STATIC_ZERO_2",
     "To configure this adapter please use the Network Connection Properties."},
};

// The page's controls other than the notice, which the notice replaces.
constexpr ControlState WirelessNetworksPage::Controls::*kPageControls[] = {
    &WirelessNetworksPage::Controls::availableLabel,
    &WirelessNetworksPage::Controls::configureHint,
    &WirelessNetworksPage::Controls::preferredLabel,
    &WirelessNetworksPage::Controls::preferredHint,
    &WirelessNetworksPage::Controls::configure,
    &WirelessNetworksPage::Controls::refresh,
    &WirelessNetworksPage::Controls::moveUp,
    &WirelessNetworksPage::Controls::moveDown,
    &WirelessNetworksPage::Controls::add,
    &WirelessNetworksPage::Controls::remove,
    &WirelessNetworksPage::Controls::properties,
    &WirelessNetworksPage::Controls::advanced,
};

// The buttons that change or survey the working copy.
constexpr ControlState WirelessNetworksPage::Controls::*kEditButtons[] = {
    &WirelessNetworksPage::Controls::configure,  &WirelessNetworksPage::Controls::refresh,
    &WirelessNetworksPage::Controls::moveUp,     &WirelessNetworksPage::Controls::moveDown,
    &WirelessNetworksPage::Controls::add,        &WirelessNetworksPage::Controls::remove,
    &WirelessNetworksPage::Controls::properties, &WirelessNetworksPage::Controls::advanced,
};

// Title of the busy message box, read from the language file with a fallback.
std::string SheetTitle() {
  return common::Text("DlgTitle", "Wireless Connection");
}

// A survey record's SSID as a profile made from it would hold it (at most 32 bytes, up to a NUL).
std::string RecordSsid(const adapter::BssidEntry& record) {
  // Going through a profile makes surveyed names compare equal to stored ones in FindStored,
  // SummaryOf and the de-duplication in FillAvailable.
  WirelessProfile p;
  p.SetSsid(record.ssid.Text());
  return p.SsidText();
}

// Limits the read to the first kMaxSsidBytes of the field, so the result can be compared with
// RecordSsid in SummaryOf.
std::string SummarySsid(const ScanRecord& summary) {
  return common::CText(std::span(summary.ssid).first(kMaxSsidBytes));
}

// The page counts every mode but the access point's as ad hoc.
bool RecordAdhoc(const adapter::BssidEntry& record) {
  return record.infrastructureMode != adapter::kModeInfrastructure;
}

// Compares every field the encoding holds, so Properties counts any encoded difference as a
// change.
bool SameRecord(const WirelessProfile& a, const WirelessProfile& b) {
  // Both records carry keys: the encoded copies are wiped when compared.
  std::array<uint8_t, WirelessProfile::kSize> x{};
  std::array<uint8_t, WirelessProfile::kSize> y{};
  // The guards wipe both buffers on return, after the comparison has been made.
  common::WipeOnExit wipeX(x.data(), x.size());
  common::WipeOnExit wipeY(y.data(), y.size());
  a.Encode(x.data());
  b.Encode(y.data());
  return x == y;
}

// The WEP key of the default slot as the user typed it, or nothing when the slot's stored form
// does not hold together: its text, put through the entry rule again, must give the same kind,
// length and key bytes.
std::optional<std::string_view> TypedWepKey(const WirelessProfile& p) {
  // An index past the slots yields no key rather than reading out of range.
  if (p.defaultKeyIndex >= p.wepKeys.size()) return std::nullopt;
  const WepKeySlot& slot = p.wepKeys[p.defaultKeyIndex];
  const std::string_view text = SlotText(slot);
  // A stored length that disagrees with the slot's text means the text is not the one that was
  // typed.
  if (text.size() != slot.textLength) return std::nullopt;
  WepKeySlot typed;
  common::WipeOnExit wipeTyped(&typed, sizeof typed);
  // The text is re-parsed into a scratch slot, which is wiped on exit. Only when the parse
  // succeeds and the kind flag, the length and the first keyLength key bytes all agree is the text
  // used, so a QR code never carries a key other than the stored one.
  if (!FillWepKeySlot(text, &typed) || typed.asciiFlag != slot.asciiFlag ||
      typed.keyLength != slot.keyLength ||
      !std::equal(slot.key.begin(), slot.key.begin() + slot.keyLength, typed.key.begin())) {
    return std::nullopt;
  }
  return text;
}

// The stored pass phrase or 64 hexadecimal digits, when it is one the entry rule accepts.
std::optional<std::string_view> TypedPassphrase(const WirelessProfile& p) {
  const std::string_view text = p.PassphraseText();
  // The stored length must match, the entry rule must accept the text, and it must be printable
  // ASCII to go into QR text.
  if (text.size() != p.passphraseLength || !ValidPskEntry(text) || !PrintableAscii(text)) {
    return std::nullopt;
  }
  return text;
}

// Disables both lists for a scope; they are enabled again on every way out of it.
class ListsDisabled {
 public:
  explicit ListsDisabled(WirelessNetworksPage::Controls& c) : c_(c) {
    c_.available.enabled = c_.preferred.enabled = false;
  }
  // Always sets both lists to enabled, whatever they were before the scope began.
  ~ListsDisabled() { c_.available.enabled = c_.preferred.enabled = true; }
  ListsDisabled(const ListsDisabled&) = delete;
  ListsDisabled& operator=(const ListsDisabled&) = delete;

 private:
  WirelessNetworksPage::Controls& c_;
};

}  // namespace

// ---- NetworkToAccessDialog ----

PageIcon SurveyedIcon(const adapter::BssidEntry& record, std::string_view ssid,
                      const WirelessProfile* current) {
  // When current is null, sameName is false, and the short-circuits below never dereference it.
  const bool sameName = current && current->SsidText() == ssid;
  // For ad hoc, a name and mode match is enough for the in-use icon.
  if (RecordAdhoc(record)) {
    return sameName && current->adhoc ? PageIcon::AdHocInUse : PageIcon::AdHoc;
  }
  // An access point also needs its MAC to match the associated BSSID. Because FillAvailable lists
  // only the first record of a network, the in-use icon shows only when that first record is the
  // associated one.
  return sameName && !current->adhoc && current->bssid == record.mac ? PageIcon::AccessPointInUse
                                                                     : PageIcon::AccessPoint;
}

NetworkToAccessDialog::NetworkToAccessDialog(uint32_t netToAcc, uint32_t autoCon)
    : netToAcc_(netToAcc), autoCon_(autoCon) {
  // Labels are set first, then the radio and check states come from the two values.
  Relabel();
  Apply();
}

void NetworkToAccessDialog::Relabel() {
  struct DialogLabel {
    ControlState Controls::*control;
    const char* key;
    const char* text;
  };
  static constexpr DialogLabel kLabels[] = {
      {&Controls::title, "AVTITLE", "Advance"},
      {&Controls::group, "AVSTATIC1", "Network to access"},
      {&Controls::anyNetwork, "IDC_RADIO1", "Any available network (access point preferred)"},
      {&Controls::accessPoints, "IDC_RADIO2", "Access point (infrastructure only) networks only"},
      {&Controls::adhocOnly, "IDC_RADIO3", "Computer-to-computer (ad hoc) networks only"},
      {&Controls::autoConnect, "IDC_CHECK1", "Automatically connect to non-preferred networks"},
      {&Controls::close, "IDCLOSE", "Close"},
  };
  // Each entry writes its translated text into the control its member pointer names.
  for (const DialogLabel& l : kLabels) (controls_.*l.control).text = common::Text(l.key, l.text);
}

void NetworkToAccessDialog::SelectNetToAcc(uint32_t value) {
  // Values above kNetToAccAdhoc are ignored, and the previous choice and control states stay.
  if (value > kNetToAccAdhoc) return;
  netToAcc_ = value;
  Apply();
}

void NetworkToAccessDialog::SetAutoConnect(bool on) {
  // Stored as 1 or 0, the form working_.autoCon holds.
  autoCon_ = on ? 1 : 0;
  Apply();
}

void NetworkToAccessDialog::Apply() {
  // One radio is checked when netToAcc_ equals one of the three constants. The constructor does
  // not check its value, so none may be checked.
  controls_.anyNetwork.checked = netToAcc_ == kNetToAccAny;
  controls_.accessPoints.checked = netToAcc_ == kNetToAccInfrastructure;
  controls_.adhocOnly.checked = netToAcc_ == kNetToAccAdhoc;
  controls_.autoConnect.checked = autoCon_ != 0;
}

// ---- NetworkPropertiesDialog ----

common::SecretString JoinQrText(const WirelessProfile& stored) {
  // Only a stored infrastructure profile without 802.1X gets a code. An empty SecretString means
  // no code.
  if (!stored.stored || stored.adhoc != 0 || stored.dot1x != 0) return {};
  std::optional<std::string_view> key;
  common::WifiSecurity security = common::WifiSecurity::Open;
  switch (stored.authMode) {
    case adapter::kAuthOpen:
    case adapter::kAuthShared:
    case adapter::kAuthAuto:
      // WEP needs privacy and a WEP cipher, so an open network with privacy off yields no code.
      if (stored.privacy == 0 ||
          (stored.cipher != kCipherWep40 && stored.cipher != kCipherWep104)) {
        return {};
      }
      key = TypedWepKey(stored);
      security = common::WifiSecurity::Wep;
      break;
    case adapter::kAuthWpaPsk:
    case adapter::kAuthWpa2Psk:
      // WPA-PSK and WPA2-PSK both use the stored pass phrase under the WPA security kind.
      key = TypedPassphrase(stored);
      security = common::WifiSecurity::Wpa;
      break;
    default:  // 802.1X (WPA, WPA2), WPA-None and unknown modes
      return {};
  }
  // A key that fails its consistency check suppresses the code entirely.
  if (!key) return {};
  std::string text = common::WifiQrText(stored.SsidText(), security, *key);
  common::SecretString qr(text);
  // The plain string is wiped once the secret holds its own copy.
  common::Wipe(&text);
  return qr;
}

NetworkPropertiesDialog::NetworkPropertiesDialog(const adapter::BssidEntry& record,
                                                 const ScanRecord* summary,
                                                 const WirelessProfile* stored)
    : ssid_(RecordSsid(record)), adhoc_(RecordAdhoc(record)), privacy_(record.privacy != 0) {
  // Without a summary, authMode_ and cipher_ stay empty and show "Unknown".
  if (summary) {
    authMode_ = summary->authMode;
    cipher_ = summary->summary;
  }
  // Without a stored profile no QR text is made, and the QR control stays hidden.
  if (stored) qrText_ = JoinQrText(*stored);
  Relabel();
}

void NetworkPropertiesDialog::Relabel() {
  struct DialogLabel {
    ControlState Controls::*control;
    const char* key;
    const char* text;
  };
  static constexpr DialogLabel kLabels[] = {
      {&Controls::title, "PRTITLE", "Wireless Network Properties"},
      {&Controls::nameLabel, "PRSTATIC1", "Network name:"},
      {&Controls::adhocBox, "PRSTATIC2",
       "This is an \"ad hoc\" network where computers connect directly to each other rather than "
       "through a wireless access point"},
      {&Controls::privacyBox, "PRSTATIC3", "Data encryption (WEP enabled)"},
      {&Controls::authLabel, "ASSTATIC5", "Network Authentication"},
      {&Controls::encryptionLabel, "ASSTATIC4", "Data Encryption"},
      {&Controls::ok, "IDOK", "OK"},
  };
  for (const DialogLabel& l : kLabels) (controls_.*l.control).text = common::Text(l.key, l.text);

  // Every value control is disabled, so the dialog only displays values.
  controls_.name.text = ssid_;
  controls_.name.enabled = false;
  controls_.adhocBox.checked = adhoc_;
  controls_.adhocBox.enabled = false;
  controls_.privacyBox.checked = privacy_;
  controls_.privacyBox.enabled = false;

  // The texts name the driver's values; they are not translated.
  const char* auth = "Unknown";
  // value_or(~0u) sends an absent mode to the default case. That value, and any mode without a
  // case, shows "Unknown".
  switch (authMode_.value_or(~0u)) {
    case adapter::kAuthOpen:
      auth = "Open";
      break;
    case adapter::kAuthShared:
      auth = "Shared";
      break;
    case adapter::kAuthWpa:
      auth = "WPA";
      break;
    case adapter::kAuthWpaPsk:
      auth = "WPA-PSK";
      break;
    case adapter::kAuthWpaNone:
      auth = "WPA-None";
      break;
    default:
      break;
  }
  const char* cipher = "Unknown";
  // Same as for the mode: an absent cipher, or one without a case, shows "Unknown".
  switch (cipher_.value_or(~0u)) {
    case kCipherNone:
      cipher = "Diabled";  // spelt as the page has always shown it
      break;
    case kCipherWep40:
    case kCipherWep104:
      cipher = "WEP";
      break;
    case kCipherTkip:
      cipher = "TKIP";
      break;
    case kCipherWrap:
    case kCipherCcmp:
      cipher = "AES";
      break;
    default:
      break;
  }
  controls_.authentication.text = auth;
  controls_.authentication.enabled = false;
  controls_.encryption.text = cipher;
  controls_.encryption.enabled = false;

  controls_.qrCode.text = common::Text("PRQRCODE", "QR code to join") + " " + ssid_;
  // The label always names the SSID, but the control is visible only when a QR text exists.
  controls_.qrCode.visible = HasQr();
}

// ---- WirelessNetworksPage ----

WirelessNetworksPage::WirelessNetworksPage(StationServices& services, RunAssociation runAssociation)
    : services_(services), runAssociation_(std::move(runAssociation)) {
  LoadTexts();
  // The notice starts hidden, and the buttons and lists stay disabled until Open loads a copy.
  controls_.noticeLine1.visible = controls_.noticeLine2.visible = false;
  SetEditingEnabled(false);
}

void WirelessNetworksPage::LoadTexts() {
  for (const Label& l : kPageLabels) (controls_.*l.control).text = common::Text(l.key, l.text);
}

void WirelessNetworksPage::Relabel() {
  LoadTexts();
}

void WirelessNetworksPage::SetEditingEnabled(bool on) {
  // The lists are switched together with the buttons, so nothing can be selected while editing is
  // off.
  for (auto member : kEditButtons) (controls_.*member).enabled = on;
  controls_.available.enabled = controls_.preferred.enabled = on;
}

bool WirelessNetworksPage::LoadWorkingCopy(uint32_t lockMs) {
  // Waits at most lockMs. On failure, working_ and current_ keep what they held.
  auto guard = ProfileListGuard::Try(lockMs);
  if (!guard) return false;
  const Configuration& live = services_.Config();
  // Clearing first leaves no profile from an earlier load in the copy.
  working_.Clear();
  working_.CopyFrom(live, true, false);
  current_.reset();
  // The current network is snapshotted while the lock is still held, for the icons.
  if (const WirelessProfile* current = live.Current()) current_ = *current;
  return true;
}

bool WirelessNetworksPage::Open() {
  // Edits not handed back yet are never dropped by opening again.
  if (loaded_ && changed_) {
    // Refill keeps the selected preferred entry rather than resetting it.
    Refill();
    return true;
  }
  if (!LoadWorkingCopy(kProfileLockPageMs)) {
    // Without a copy of the real list the page must not edit (and later hand back) an empty one.
    loaded_ = false;
    changed_ = false;
    working_.Clear();
    Refill();
    // The message appears after the page has been emptied and disabled behind it.
    ShowBusy();
    return false;
  }
  loaded_ = true;
  changed_ = false;
  // A fresh load selects no preferred entry.
  RefillKeeping(std::nullopt);
  return true;
}

void WirelessNetworksPage::UpdateManagedNotice() {
  // A managed adapter shows only the notice, while every other control and both lists are hidden.
  // Enabled states are left untouched.
  const bool managed = services_.IsWindowsManagingAdapter();
  controls_.noticeLine1.visible = controls_.noticeLine2.visible = managed;
  for (auto member : kPageControls) (controls_.*member).visible = !managed;
  controls_.available.visible = controls_.preferred.visible = !managed;
}

void WirelessNetworksPage::Refill() {
  // The selection is carried by name and mode, because filtering and reordering change row
  // indices.
  RefillKeeping(SelectedPreferred());
}

void WirelessNetworksPage::RefillKeeping(const std::optional<PreferredEntry>& keep) {
  // Without a loaded copy, everything derived from a survey or the copy is dropped and editing
  // stays off.
  if (!loaded_) {
    availableEntries_.clear();
    preferredEntries_.clear();
    summaries_.clear();
    controls_.available = PageListState{};
    controls_.preferred = PageListState{};
    SetEditingEnabled(false);
    return;
  }
  // The available list is filled before the preferred one, and UpdateButtons runs last because it
  // reads both selections.
  SetEditingEnabled(true);
  FillAvailable();
  FillPreferred(keep);
  UpdateButtons();
}

void WirelessNetworksPage::FillAvailable() {
  availableEntries_.clear();
  controls_.available.items.clear();
  controls_.available.selection = -1;
  // Summaries are cleared too, so SummaryOf never returns records from an earlier survey if this
  // one fails.
  summaries_.clear();

  // The current network as the connection manager sees it now, when the list is free at once;
  // otherwise the one last seen.
  if (auto guard = ProfileListGuard::Try(0)) {
    current_.reset();
    if (const WirelessProfile* current = services_.Config().Current()) current_ = *current;
  }

  // If the survey fails, the available list stays empty with no selection, and UpdateButtons turns
  // Configure off.
  if (!DoSiteSurvey(working_, false, kNoScanWaitMs, {}, false)) return;
  summaries_ = ScanRecords();
  // Duplicates are keyed by name and mode. For example, two access points named "Home" give one
  // row carrying the first record, whose MAC Configure later uses.
  for (const adapter::BssidEntry& record : adapter::DecodeBssidList(working_.bssidList)) {
    const std::string ssid = RecordSsid(record);
    const bool adhoc = RecordAdhoc(record);
    // A later record of a network already listed (another access point of it) is left out.
    if (std::any_of(availableEntries_.begin(), availableEntries_.end(),
                    [&](const AvailableEntry& e) { return e.ssid == ssid && e.adhoc == adhoc; })) {
      continue;
    }
    PageListItem item;
    item.ssid = ssid;
    item.icon = SurveyedIcon(record, ssid, current_ ? &*current_ : nullptr);
    controls_.available.items.push_back(std::move(item));
    availableEntries_.push_back(AvailableEntry{record, ssid, adhoc});
  }
  // The first row is selected by default, so Configure is enabled after a survey that found
  // something.
  if (!availableEntries_.empty()) controls_.available.selection = 0;
}

void WirelessNetworksPage::FillPreferred(const std::optional<PreferredEntry>& keep) {
  preferredEntries_.clear();
  controls_.preferred.items.clear();
  controls_.preferred.selection = -1;
  // Rows follow the copy's list order, and temporary profiles are skipped.
  for (const WirelessProfile& p : working_.Profiles()) {
    if (!p.stored) continue;
    const bool adhoc = p.adhoc != 0;
    // The filter only hides: hidden profiles stay in the copy and are handed back.
    if (working_.netToAcc == kNetToAccInfrastructure && adhoc) continue;
    if (working_.netToAcc == kNetToAccAdhoc && !adhoc) continue;
    PageListItem item;
    item.ssid = p.SsidText();
    // The in-use test here matches by name and mode only, not by BSSID as in SurveyedIcon.
    const bool current =
        current_ && current_->SsidText() == item.ssid && (current_->adhoc != 0) == adhoc;
    if (adhoc) {
      // "Not seen" takes precedence over "in use" for both modes.
      item.icon =
          !p.seen ? PageIcon::AdHocNotSeen : (current ? PageIcon::AdHocInUse : PageIcon::AdHoc);
    } else {
      item.icon = !p.seen ? PageIcon::AccessPointNotSeen
                          : (current ? PageIcon::AccessPointInUse : PageIcon::AccessPoint);
    }
    // If the kept entry is now filtered out or removed, the selection stays at -1.
    if (keep && keep->ssid == item.ssid && keep->adhoc == adhoc) {
      controls_.preferred.selection = static_cast<int>(preferredEntries_.size());
    }
    controls_.preferred.items.push_back(std::move(item));
    // Entries stay index-for-index with the rows, which SelectedPreferred relies on.
    preferredEntries_.push_back(PreferredEntry{p.SsidText(), adhoc});
  }
}

void WirelessNetworksPage::UpdateButtons() {
  // Configure needs a selected available row.
  controls_.configure.enabled = controls_.available.selection >= 0;
  const std::optional<PreferredEntry> selected = SelectedPreferred();
  controls_.remove.enabled = controls_.properties.enabled = selected.has_value();
  controls_.moveUp.enabled = controls_.moveDown.enabled = false;
  // With no selection, or fewer than two visible rows, both move buttons stay off.
  if (!selected || preferredEntries_.size() < 2) return;
  WirelessProfile first;
  WirelessProfile last;
  // First and last are taken from the whole copy, not the filtered view, so under a filter the top
  // visible row can still move up.
  working_.FirstStored(&first);
  working_.LastStored(&last);
  // If the selection is the first stored profile, Move up is off; Move down works the same way for
  // the last.
  controls_.moveUp.enabled =
      !(first.SsidText() == selected->ssid && (first.adhoc != 0) == selected->adhoc);
  controls_.moveDown.enabled =
      !(last.SsidText() == selected->ssid && (last.adhoc != 0) == selected->adhoc);
}

std::optional<WirelessNetworksPage::PreferredEntry> WirelessNetworksPage::SelectedPreferred()
    const {
  const int i = controls_.preferred.selection;
  // Any stale or negative index reads as no selection.
  if (i < 0 || static_cast<size_t>(i) >= preferredEntries_.size()) return std::nullopt;
  return preferredEntries_[static_cast<size_t>(i)];
}

WirelessProfile* WirelessNetworksPage::FindWorking(const PreferredEntry& entry) {
  for (WirelessProfile& p : working_.MutableProfiles()) {
    // The stored flag excludes a temporary profile with the same name and mode.
    if (p.stored && p.SsidText() == entry.ssid && (p.adhoc != 0) == entry.adhoc) return &p;
  }
  return nullptr;
}

const ScanRecord* WirelessNetworksPage::SummaryOf(const std::string& ssid, bool adhoc,
                                                  bool last) const {
  // With last false the first match is returned; with last true the loop runs on and keeps the
  // final match. Configure uses the first, AvailableProperties the last.
  const ScanRecord* found = nullptr;
  for (const ScanRecord& s : summaries_) {
    if (SummarySsid(s) != ssid || (s.adhoc != 0) != adhoc) continue;
    found = &s;
    if (!last) break;
  }
  return found;
}

void WirelessNetworksPage::SelectAvailable(int index) {
  // Out-of-range indices clear the selection, and the buttons are recomputed either way.
  controls_.available.selection =
      index >= 0 && static_cast<size_t>(index) < availableEntries_.size() ? index : -1;
  UpdateButtons();
}

void WirelessNetworksPage::SelectPreferred(int index) {
  controls_.preferred.selection =
      index >= 0 && static_cast<size_t>(index) < preferredEntries_.size() ? index : -1;
  UpdateButtons();
}

void WirelessNetworksPage::ShowBusy() {
  services_.Window().MessageBox(kPageBusyMessage, SheetTitle(), platform::MessageBoxKind::Ok,
                                platform::MessageBoxIcon::Exclamation);
}

void WirelessNetworksPage::ShowDuplicate(const WirelessProfile& profile) {
  // The opening phrase depends on the mode, while the remaining two keys are shared by both modes.
  const std::string kind =
      profile.adhoc ? common::Text("ADD_ERROR_AD_HOC1", "The computer-to-computer network")
                    : common::Text("ADD_ERROR_INFRA1", "The access point network");
  const std::string text =
      kind + " \"" + profile.SsidText() + "\" " +
      common::Text("ADD_ERROR_AD_HOC2", "is already configured.") + "\n" +
      common::Text("ADD_ERROR_AD_HOC3",
                   "Please change either the network name or the network type before adding "
                   "this entry to the preferred list.");
  services_.Window().MessageBox(text, common::Text("ADD_ERROR_TITLE", "Network Connections"),
                                platform::MessageBoxKind::Ok, platform::MessageBoxIcon::Stop);
}

void WirelessNetworksPage::MarkChanged(const std::optional<PreferredEntry>& select) {
  // changed_ makes HandBack and Discard act, and keeps Open from reloading over the edits.
  changed_ = true;
  RefillKeeping(select);
}

WirelessNetworksPage::EditResult WirelessNetworksPage::AddToWorkingCopy(WirelessProfile profile,
                                                                        bool busyMessage) {
  {
    // The lock is held only inside this block and is released before the duplicate check.
    auto guard = ProfileListGuard::Try(kProfileLockMs);
    // Configure passes false, so there it goes on without the lock and the seen flag is not
    // copied.
    if (!guard && busyMessage) {
      ShowBusy();
      return EditResult::Busy;
    }
    // A network the connection manager already keeps keeps its seen flag.
    WirelessProfile stored;
    // The seen flag is copied from the live configuration, not from the working copy.
    if (guard && services_.Config().FindStored(profile.SsidText(), profile.adhoc != 0, &stored)) {
      profile.seen = stored.seen;
    }
  }
  // Duplicates are checked against the copy, so a network removed there but still live can be
  // added again.
  if (working_.FindStored(profile.SsidText(), profile.adhoc != 0, nullptr)) {
    ShowDuplicate(profile);
    return EditResult::Duplicate;
  }
  working_.AddOrReplaceStored(profile);
  // The new entry becomes the selected preferred row.
  MarkChanged(PreferredEntry{profile.SsidText(), profile.adhoc != 0});
  return EditResult::Done;
}

WirelessNetworksPage::EditResult WirelessNetworksPage::Add() {
  if (!loaded_) return EditResult::Unavailable;
  WirelessProfile profile;
  // A missing callback, or one that returns false, leaves the copy unchanged.
  if (!runAssociation_ || !runAssociation_(&profile)) return EditResult::Cancelled;
  return AddToWorkingCopy(profile, true);
}

WirelessNetworksPage::EditResult WirelessNetworksPage::Configure() {
  const int index = controls_.available.selection;
  if (!loaded_ || index < 0 || static_cast<size_t>(index) >= availableEntries_.size()) {
    return EditResult::Unavailable;
  }
  const AvailableEntry& entry = availableEntries_[static_cast<size_t>(index)];
  WirelessProfile profile;
  // The profile is seeded from the first record of the network, its SSID, MAC and privacy, with
  // key index and flags zeroed.
  profile.SetSsid(entry.record.ssid.Text());
  profile.bssid = entry.record.mac;
  profile.adhoc = entry.adhoc ? 1 : 0;
  profile.privacy = entry.record.privacy;
  profile.defaultKeyIndex = 0;
  profile.keyFlag1 = profile.keyFlag2 = 0;
  // Auth mode and cipher come from the first matching summary, if any.
  if (const ScanRecord* s = SummaryOf(entry.ssid, entry.adhoc, false)) {
    profile.authMode = s->authMode;
    profile.cipher = s->summary;
  }
  if (!runAssociation_ || !runAssociation_(&profile)) return EditResult::Cancelled;
  return AddToWorkingCopy(profile, false);
}

WirelessNetworksPage::EditResult WirelessNetworksPage::Properties() {
  const std::optional<PreferredEntry> selected = SelectedPreferred();
  if (!loaded_ || !selected) return EditResult::Unavailable;
  WirelessProfile* stored = FindWorking(*selected);
  if (!stored) return EditResult::Unavailable;
  // The dialog edits a copy, so cancelling leaves the stored entry as it was.
  WirelessProfile edited = *stored;
  if (!runAssociation_ || !runAssociation_(&edited)) return EditResult::Cancelled;
  // Marked stored before comparing, so it compares on equal terms with the entry and stays in the
  // preferred list.
  edited.stored = 1;
  // No change means changed_ stays as it was.
  if (SameRecord(edited, *stored)) return EditResult::Unchanged;
  // Renamed, or its mode changed, onto another stored network: two entries of one network would
  // make the second unreachable, so it is refused like Add.
  if (!edited.SameNetwork(*stored) &&
      working_.FindStored(edited.SsidText(), edited.adhoc != 0, nullptr)) {
    ShowDuplicate(edited);
    return EditResult::Duplicate;
  }
  *stored = edited;  // in place: the entry keeps its position in the list
  MarkChanged(PreferredEntry{edited.SsidText(), edited.adhoc != 0});
  return EditResult::Done;
}

WirelessNetworksPage::EditResult WirelessNetworksPage::Remove() {
  const std::optional<PreferredEntry> selected = SelectedPreferred();
  if (!loaded_ || !selected) return EditResult::Unavailable;
  WirelessProfile* stored = FindWorking(*selected);
  if (!stored) return EditResult::Unavailable;
  // A copy is passed so Remove is not given a reference into the list it changes.
  const WirelessProfile network = *stored;
  working_.Remove(network);
  // After removal no preferred row is selected, and the buttons are recomputed.
  MarkChanged(std::nullopt);
  return EditResult::Done;
}

WirelessNetworksPage::EditResult WirelessNetworksPage::MoveUp() {
  const std::optional<PreferredEntry> selected = SelectedPreferred();
  // Checking the button state refuses a move of the first stored profile, even when called
  // directly.
  if (!loaded_ || !selected || !controls_.moveUp.enabled) return EditResult::Unavailable;
  WirelessProfile* stored = FindWorking(*selected);
  if (!stored) return EditResult::Unavailable;
  const WirelessProfile network = *stored;
  // A refused move leaves changed_ unset.
  if (!working_.MoveUp(network)) return EditResult::Unchanged;
  // The same entry stays selected at its new position.
  MarkChanged(selected);
  return EditResult::Done;
}

WirelessNetworksPage::EditResult WirelessNetworksPage::MoveDown() {
  const std::optional<PreferredEntry> selected = SelectedPreferred();
  // The button is off for the last stored profile, whose successor is a temporary one.
  if (!loaded_ || !selected || !controls_.moveDown.enabled) return EditResult::Unavailable;
  WirelessProfile* stored = FindWorking(*selected);
  if (!stored) return EditResult::Unavailable;
  const WirelessProfile network = *stored;
  if (!working_.MoveDown(network)) return EditResult::Unchanged;
  MarkChanged(selected);
  return EditResult::Done;
}

WirelessNetworksPage::RefreshResult WirelessNetworksPage::Refresh() {
  if (!loaded_) return RefreshResult::Unavailable;
  bool surveyed = false;
  {
    // Both lists stay disabled during the adapter copy and the survey. The guard re-enables them
    // on every return, NoAdapter included, and before Refill runs.
    ListsDisabled disabled(controls_);
    std::unique_ptr<adapter::ZAdapterRef> copy = services_.CopyCurrentAdapter();
    if (!copy) return RefreshResult::NoAdapter;
    platform::ScopedWaitCursor wait(services_.Window());
    // Here the survey scans, with the adapter's own wait interval; the wait cursor shows only for
    // this step.
    surveyed = DoSiteSurvey(working_, true, (*copy)->SurveyWaitIntervalMs(), {}, false);
  }
  // A failed survey leaves both lists as they were.
  if (!surveyed) return RefreshResult::Failed;
  Refill();
  return RefreshResult::Refreshed;
}

NetworkToAccessDialog WirelessNetworksPage::MakeNetworkToAccessDialog() const {
  // The dialog starts from the copy's values, not the live ones.
  return NetworkToAccessDialog(working_.netToAcc, working_.autoCon);
}

void WirelessNetworksPage::ApplyNetworkToAccess(const NetworkToAccessDialog& closed) {
  if (!loaded_) return;
  // changed_ is set only when a value differs, but both values are written and the lists refilled,
  // since the filter may hide or show rows.
  if (closed.NetToAcc() != working_.netToAcc || closed.AutoCon() != working_.autoCon) {
    changed_ = true;
  }
  working_.netToAcc = closed.NetToAcc();
  working_.autoCon = closed.AutoCon();
  Refill();
}

std::optional<NetworkPropertiesDialog> WirelessNetworksPage::AvailableProperties(int index) const {
  // An out-of-range row yields no dialog.
  if (index < 0 || static_cast<size_t>(index) >= availableEntries_.size()) return std::nullopt;
  const AvailableEntry& entry = availableEntries_[static_cast<size_t>(index)];
  // The stored profile of the same network holds the key for the QR code; the copy wipes it.
  WirelessProfile stored;
  const bool known = working_.FindStored(entry.ssid, entry.adhoc, &stored);
  // The last summary record is used here, whereas Configure uses the first.
  return NetworkPropertiesDialog(entry.record, SummaryOf(entry.ssid, entry.adhoc, true),
                                 known ? &stored : nullptr);
}

WirelessNetworksPage::HandBackResult WirelessNetworksPage::HandBack() {
  // Without edits, nothing is locked, disconnected or saved.
  if (!loaded_ || !changed_) return HandBackResult::NothingToDo;
  // The lock first: without it nothing is dropped, neither the link nor the edits.
  std::optional<ProfileListGuard> guard(ProfileListGuard::Try(kProfileLockMs));
  // When busy, the edits and changed_ are kept so the user can try again.
  if (!*guard) {
    guard.reset();
    ShowBusy();
    return HandBackResult::Busy;
  }
  // With no adapter, the configuration is still copied, saved and the pass started.
  if (std::unique_ptr<adapter::ZAdapterRef> copy = services_.CopyCurrentAdapter()) {
    platform::ScopedWaitCursor wait(services_.Window());
    (*copy)->ReleaseIpAddress();
    (*copy)->Disconnect();
  }
  Configuration& live = services_.Config();
  // The live configuration takes the copy's profiles and settings.
  live.CopyFrom(working_, true, false);
  changed_ = false;
  // Saved while the list is still held; the pass only reads it.
  const std::string path = services_.ProfileKeyPath();
  // An empty key path skips saving, so the change stays in memory only.
  if (!path.empty()) live.Save(path);
  // The lock is released before the connect pass is started.
  guard.reset();
  services_.StartConnectPass();
  return HandBackResult::HandedBack;
}

void WirelessNetworksPage::Discard() {
  // Without edits the copy is kept, and no reload happens.
  if (!loaded_ || !changed_) return;
  changed_ = false;
  // A failed reload leaves the page unloaded with an empty copy, and Open must be called again.
  if (!LoadWorkingCopy(kProfileLockMs)) {
    // The edits go all the same; the page has no copy to show until it is opened again.
    loaded_ = false;
    working_.Clear();
  }
  // The selection is cleared after a discard.
  RefillKeeping(std::nullopt);
}

}  // namespace station::ui
