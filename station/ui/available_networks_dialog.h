// AvailableNetworksDialog: the model of the "Wireless Network Connection" window, the quick way
// to join a network. It lists the networks of a fresh site survey, explains what each needs,
// takes a WEP key or a WPA pass phrase and on Connect makes the chosen network the first
// preferred network and starts a connect pass. Qt-free: a widget renders the control states
// below and forwards the user's actions to the event methods.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/secret.h"
#include "station/connection/wireless_profile.h"
#include "station/ui/station_services.h"

namespace station::ui {

// The list icon of a network, drawn like the wireless networks page's icons.
enum class NetworkIcon { AccessPoint, AccessPointInUse, AdHoc, AdHocInUse };

struct NetworkListItem {
  std::string ssid;  // at most 32 bytes, as the survey reported it
  NetworkIcon icon = NetworkIcon::AccessPoint;
  // Why the last try to join it failed ("wrong pass phrase"); empty when it did not fail.
  std::string lastFailure;
};

// A text with its enabled state.
struct TextControl {
  std::string text;
  bool enabled = false;
};

// The fixed texts of the window (language keys in brackets).
struct AvailableNetworksTexts {
  std::string title;         // TITLE
  std::string intro;         // AVAILSTATIC1
  std::string listLabel;     // AVAILSTATIC2
  std::string advancedHint;  // AVAILSTATIC5
  std::string advanced;      // BUTTON1
  std::string connect;       // BUTTON2
  std::string cancel;        // BUTTON3
};

class AvailableNetworksDialog {
 public:
  static constexpr int kNoSelection = -1;

  enum class ConnectResult {
    Connected,    // stored, connect pass asked, key field cleared: hide the window
    Rejected,     // a key was refused with its message; the window stays open
    Busy,         // the profile list was locked: "Sorry, System is busy." shown
    NoSelection,  // nothing to connect (no selection, or Connect disabled); the window stays open
  };

  // Texts are taken at construction; the list stays empty until Fill.
  explicit AvailableNetworksDialog(StationServices& services);
  AvailableNetworksDialog(const AvailableNetworksDialog&) = delete;
  AvailableNetworksDialog& operator=(const AvailableNetworksDialog&) = delete;

  // Opening and refresh: surveys under the profile-list lock and rebuilds the list (nothing
  // selected, Connect, key and explanation disabled). Without the lock the list stays empty.
  void Fill();
  // The list selection changed (kNoSelection, or an index into Items(); others select nothing).
  void Select(int index);
  // The key edit changed.
  void SetKeyText(std::string_view text);
  // The Connect button. Message boxes go through the services' window system.
  ConnectResult Connect();
  // The Cancel button: clears the key field; the widget hides the window.
  void Cancel();
  // The language changed: takes every text anew, the explanation of the selection too.
  void Relabel();
  // Takes the networks' last failures anew (a try may have ended since the list was filled).
  void RefreshFailures();

  // Control states.
  const AvailableNetworksTexts& Texts() const { return texts_; }
  const std::vector<NetworkListItem>& Items() const { return items_; }
  int Selection() const { return selection_; }
  const TextControl& Explanation() const { return explanation_; }
  const TextControl& KeyLabel() const { return keyLabel_; }  // AVAILSTATIC4
  // The key edit. It may show a stored key or pass phrase, so it is always rendered masked.
  std::string_view KeyText() const { return keyText_.view(); }
  bool KeyEditEnabled() const { return keyEditEnabled_; }
  bool KeyMasked() const { return true; }
  bool ConnectEnabled() const { return connectEnabled_; }
  bool CancelEnabled() const { return true; }
  // Advanced opens the main property sheet (the widget asks the dialogs host).
  bool AdvancedEnabled() const { return true; }

 private:
  // One per item of items_, at the same index.
  struct Entry {
    WirelessProfile profile;  // copy of the configuration's profile of this network
  };
  enum class Explain { None, Opening, Wpa, Encryption, Psk, NoKey, Wep };

  void LoadTexts();
  void ApplySelection();
  void SetExplanation(Explain which);
  // Applies a changed key to `scratch`; the message to show when the key is refused.
  std::optional<std::string> CheckKey(WirelessProfile* scratch) const;
  void ShowMessage(const std::string& text);
  void MakeFirstPreferred(const WirelessProfile& chosen);
  void Save();

  StationServices& services_;
  AvailableNetworksTexts texts_;
  std::vector<Entry> entries_;
  std::vector<NetworkListItem> items_;
  int selection_ = kNoSelection;
  Explain explain_ = Explain::Opening;
  TextControl explanation_;
  TextControl keyLabel_;
  common::SecretString keyText_;
  common::SecretString shownKey_;  // the key text shown when the selection changed
  bool keyEditEnabled_ = false;
  bool connectEnabled_ = false;
};

}  // namespace station::ui
