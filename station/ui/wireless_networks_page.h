// WirelessNetworksPage: the model of the first tab of linkwell's property sheet ("Wireless
// Network"). It shows the networks of the last site survey and the ordered preferred networks,
// and lets the user configure, add, edit, remove and reorder preferred networks, survey again and
// choose which kinds of network may be joined.
//
// The page edits its own working copy of the connection manager's configuration, taken under the
// profile-list lock when it opens, and hands the copy back (HandBack) when the property sheet
// leaves the tab or closes with OK. A copy that could not be taken is never handed back: the page
// stays read-only, since handing back an empty copy would wipe every preferred network.
//
// No Qt here. A widget renders State(), forwards clicks to the event methods (re-rendering after
// each: one change may refill both lists) and runs the association dialog for the page through
// the callback given at construction. Message boxes go through the services' window system.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/ndis.h"
#include "common/secret.h"
#include "station/connection/configuration.h"
#include "station/connection/scan_record.h"
#include "station/connection/wireless_profile.h"
#include "station/ui/association_dialog.h"
#include "station/ui/station_services.h"

namespace station::ui {

// The small list icons of the page (and of the advanced settings' site list). The values are the
// images' positions in the page's icon bitmap.
enum class PageIcon {
  AccessPoint = 2,
  AccessPointInUse = 3,
  AccessPointNotSeen = 4,
  AdHoc = 5,
  AdHocInUse = 6,
  AdHocNotSeen = 7,
};

// The icon of a surveyed network (`ssid` is the record's name as shown): an access point is in use
// when the current network has its name, is not ad hoc and was joined through that access point;
// an ad hoc network when the current network has its name and is ad hoc.
PageIcon SurveyedIcon(const adapter::BssidEntry& record, std::string_view ssid,
                      const WirelessProfile* current);

struct PageListItem {
  std::string ssid;  // at most 32 bytes
  PageIcon icon = PageIcon::AccessPoint;
  bool operator==(const PageListItem&) const = default;
};

// A one-column report list with small icons, full-row selection.
struct PageListState {
  std::vector<PageListItem> items;
  int selection = -1;  // -1: none
  bool enabled = true;
  bool visible = true;
};

// Shown as written (no language key) when the profile-list lock cannot be had.
inline constexpr const char* kPageBusyMessage = kProfileListBusyMessage;

// ---- The "Network to access" dialog (the page's Advanced button) ----

class NetworkToAccessDialog {
 public:
  struct Controls {
    ControlState title;         // AVTITLE "Advance"
    ControlState group;         // AVSTATIC1 "Network to access"
    ControlState anyNetwork;    // IDC_RADIO1, value kNetToAccAny
    ControlState accessPoints;  // IDC_RADIO2, value kNetToAccInfrastructure
    ControlState adhocOnly;     // IDC_RADIO3, value kNetToAccAdhoc
    ControlState autoConnect;   // IDC_CHECK1 "Automatically connect to non-preferred networks"
    ControlState close;         // IDCLOSE "Close": accepts
  };

  // Opens on the working copy's values (a value above 2 checks no radio button).
  NetworkToAccessDialog(uint32_t netToAcc, uint32_t autoCon);
  void Relabel();

  // A radio button was clicked: kNetToAccAny, kNetToAccInfrastructure or kNetToAccAdhoc.
  void SelectNetToAcc(uint32_t value);
  void SetAutoConnect(bool on);

  const Controls& State() const { return controls_; }
  uint32_t NetToAcc() const { return netToAcc_; }
  uint32_t AutoCon() const { return autoCon_; }

 private:
  void Apply();

  Controls controls_;
  uint32_t netToAcc_;
  uint32_t autoCon_;
};

// ---- The read-only network properties dialog (double-click on an available network) ----

// The "WIFI:" text of a QR code a phone reads to join the stored network `stored`, when its key
// is known as the user typed it: the WEP key of the default key slot (5 or 13 characters, or 10
// or 26 hexadecimal digits, as the slot's stored form says; open or shared authentication) or the
// WPA-PSK/WPA2-PSK pass phrase (8 to 63 characters, or 64 hexadecimal digits, passed as they
// are). Empty for an open network, 802.1X, WPA-None, an ad hoc network (phones join access
// points only) and a key whose stored form does not hold together. The text holds the key.
common::SecretString JoinQrText(const WirelessProfile& stored);

class NetworkPropertiesDialog {
 public:
  struct Controls {
    ControlState title;            // PRTITLE "Wireless Network Properties"
    ControlState nameLabel;        // PRSTATIC1 "Network name:"
    ControlState name;             // the SSID
    ControlState adhocBox;         // PRSTATIC2; disabled, checked for an ad hoc network
    ControlState privacyBox;       // PRSTATIC3; disabled, checked when the network uses privacy
    ControlState authLabel;        // ASSTATIC5 "Network Authentication"
    ControlState authentication;   // "Open", "Shared", "WPA", "WPA-PSK", "WPA-None", "Unknown"
    ControlState encryptionLabel;  // ASSTATIC4 "Data Encryption"
    ControlState encryption;       // "Diabled", "WEP", "TKIP", "AES", "Unknown"
    // The QR code to join the network: its text is the picture's accessible name ("QR code to
    // join <SSID>"); visible only when there is a code (HasQr).
    ControlState qrCode;
    ControlState ok;  // IDOK "OK"
  };

  // `summary`: the last security summary of the same network, nullptr when none matched.
  // `stored`: the stored profile of the same network (SSID and ad hoc flag) in the page's working
  // copy, nullptr when there is none; its key, when known, becomes the QR code (JoinQrText).
  NetworkPropertiesDialog(const adapter::BssidEntry& record, const ScanRecord* summary,
                          const WirelessProfile* stored = nullptr);
  void Relabel();
  const Controls& State() const { return controls_; }

  bool HasQr() const { return !qrText_.empty(); }
  // The text the QR code holds, empty when there is none. It holds the key: draw it (with
  // common::EncodeQr), never log it.
  std::string_view QrText() const { return qrText_.view(); }

 private:
  Controls controls_;
  common::SecretString qrText_;
  std::string ssid_;
  bool adhoc_;
  bool privacy_;
  std::optional<uint32_t> authMode_;
  std::optional<uint32_t> cipher_;
};

// ---- The page ----

class WirelessNetworksPage {
 public:
  // Runs the association dialog modally on *profile (an empty SSID: a new network). True when it
  // ended with OK; *profile then holds the finished record, otherwise it is left unchanged.
  using RunAssociation = std::function<bool(WirelessProfile* profile)>;

  struct Controls {
    ControlState availableLabel;  // WNSTATIC1
    ControlState configureHint;   // WNSTATIC2
    ControlState preferredLabel;  // WNSTATIC3
    ControlState preferredHint;   // WNSTATIC4
    ControlState configure;       // IDC_CONFIGURE
    ControlState refresh;         // IDC_BUTTON2
    ControlState moveUp;          // IDC_MOVEUP
    ControlState moveDown;        // IDC_MOVEDOWN
    ControlState add;             // IDC_ADD
    ControlState remove;          // IDC_REMOVE
    ControlState properties;      // IDC_PROPERTY
    ControlState advanced;        // IDC_ADVANCED
    ControlState noticeLine1;     // IDC_STATIC_ZERO_1, shown only while Windows manages the adapter
    ControlState noticeLine2;     // IDC_STATIC_ZERO_2
    PageListState available;
    PageListState preferred;
  };

  // What an editing action came to.
  enum class EditResult {
    Done,         // the working copy changed (changed flag set, lists refilled)
    Unchanged,    // Properties accepted without any change
    Cancelled,    // the association dialog was cancelled
    Busy,         // the profile-list lock was not had: "Sorry, System is busy." shown
    Duplicate,    // the duplicate message was shown; nothing changed
    Unavailable,  // nothing selected, or the page is read-only
  };

  enum class RefreshResult {
    Refreshed,    // surveyed with a scan; both lists refilled
    NoAdapter,    // no current adapter: nothing surveyed
    Failed,       // the survey did not run (adapter list being replaced)
    Unavailable,  // the page is read-only
  };

  enum class HandBackResult {
    NothingToDo,  // no change (or read-only): nothing handed back, no connect pass
    HandedBack,   // disconnected, copied back, saved, connect pass started; flag cleared
    Busy,         // the profile-list lock was not had: "Sorry, System is busy." shown, the flag
                  // kept, the adapter left connected
  };

  // Texts are taken at construction; the lists stay empty until Open.
  WirelessNetworksPage(StationServices& services, RunAssociation runAssociation);
  WirelessNetworksPage(const WirelessNetworksPage&) = delete;
  WirelessNetworksPage& operator=(const WirelessNetworksPage&) = delete;

  // Page initialisation: copies the connection manager's stored profiles and policies under the
  // profile-list lock (at most 500 ms) and refills. False when the lock was not had: the busy
  // message was shown and the page is read-only (every editing control disabled) until an Open
  // succeeds; it may be called again, e.g. when the tab is shown anew. While the page holds
  // edits not handed back yet, Open only refills: they are never dropped by it.
  bool Open();
  // True once a working copy was taken (and not discarded by a failed Cancel).
  bool Loaded() const { return loaded_; }

  // The page is shown: the managed notice replaces every other control while the operating
  // system's wireless service manages the adapter.
  void UpdateManagedNotice();

  // Rebuilds both lists from the working copy (survey without a new scan) and the button states.
  void Refill();

  // ---- Events from the widget ----
  void SelectAvailable(int index);  // -1 or out of range: none
  void SelectPreferred(int index);
  EditResult Configure();   // the selected available network
  EditResult Add();         // "Add..."
  EditResult Properties();  // the selected preferred network
  EditResult Remove();
  // Unavailable while the button is off (nothing selected, the first or last stored profile, fewer
  // than two entries listed); Done only when the profile really moved.
  EditResult MoveUp();
  EditResult MoveDown();
  RefreshResult Refresh();
  // Advanced: a dialog on the working copy's values; after its Close, ApplyNetworkToAccess.
  NetworkToAccessDialog MakeNetworkToAccessDialog() const;
  void ApplyNetworkToAccess(const NetworkToAccessDialog& closed);
  // Double-click on an available entry: its read-only properties; nullopt when out of range.
  std::optional<NetworkPropertiesDialog> AvailableProperties(int index) const;

  // ---- For the property sheet ----
  // Leaving the tab, or OK: with the changed flag set, takes the profile-list lock (1200 ms)
  // first; then releases the adapter's IP address and disconnects it under the wait cursor,
  // replaces the connection manager's stored profiles and policies by the working copy, saves
  // them under services.ProfileKeyPath(), releases the lock and starts a connect pass.
  HandBackResult HandBack();
  // Cancel: with the changed flag set, reloads the working copy under the profile-list lock and
  // clears the flag. When the lock is not had the edits are dropped all the same and the page
  // becomes unloaded (read-only), so they can never be handed back later.
  void Discard();

  // The language changed: every text anew.
  void Relabel();

  const Controls& State() const { return controls_; }
  bool Changed() const { return changed_; }
  // The working copy (for tests and the widget's tooltips; stored and temporary profiles).
  const Configuration& WorkingCopy() const { return working_; }

 private:
  struct AvailableEntry {
    adapter::BssidEntry record;  // the first survey record of this network
    std::string ssid;            // as a profile made from the record holds it
    bool adhoc = false;          // every mode but the access point's
  };
  struct PreferredEntry {
    std::string ssid;
    bool adhoc = false;
  };

  void LoadTexts();
  bool LoadWorkingCopy(uint32_t lockMs);
  // Refill, selecting `keep` in the preferred list when it is listed.
  void RefillKeeping(const std::optional<PreferredEntry>& keep);
  void FillAvailable();
  void FillPreferred(const std::optional<PreferredEntry>& keep);
  void UpdateButtons();
  void SetEditingEnabled(bool on);
  std::optional<PreferredEntry> SelectedPreferred() const;
  WirelessProfile* FindWorking(const PreferredEntry& entry);
  // The first (or last) security summary of the last survey with this SSID and mode.
  const ScanRecord* SummaryOf(const std::string& ssid, bool adhoc, bool last) const;
  // Add's and Configure's common part after the association dialog's OK.
  EditResult AddToWorkingCopy(WirelessProfile profile, bool busyMessage);
  void ShowDuplicate(const WirelessProfile& profile);
  void ShowBusy();
  // Sets the changed flag and refills, selecting `select`.
  void MarkChanged(const std::optional<PreferredEntry>& select);

  StationServices& services_;
  RunAssociation runAssociation_;
  Controls controls_;
  Configuration working_;
  bool loaded_ = false;
  bool changed_ = false;
  std::vector<AvailableEntry> availableEntries_;  // one per controls_.available item
  std::vector<PreferredEntry> preferredEntries_;  // one per controls_.preferred item
  std::vector<ScanRecord> summaries_;             // of the last survey
  // The network the connection manager is connected with (SSID, ad hoc, BSSID), as last seen.
  std::optional<WirelessProfile> current_;
};

}  // namespace station::ui
