// The association dialog's model: creates or edits one preferred-network profile (network name,
// ad hoc or infrastructure, authentication, encryption, the key with its index, 802.1X with an
// authentication profile). It holds every control's state as plain data for a widget to render,
// takes the widget's events, and runs the OK checks on a scratch copy of the profile: the profile
// changes only when every check passes. Messages go to the window system as message boxes.
//
// No Qt here. A widget calls Open, renders State(), forwards each user change through the
// event methods (re-rendering after each, since one change may re-enable or refill others),
// calls OnOk for the OK button and takes Profile() when it answered Accepted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adapter/capability.h"
#include "common/dialog_state.h"
#include "common/secret.h"
#include "platform/window_system.h"
#include "station/connection/wireless_profile.h"
#include "station/ui/key_rules.h"

namespace station::ui {

// ---- Control states shared by the station's dialog models ----

using common::ControlState;
using common::ListState;

// What an OK (or Connect) press came to. A refusal has already been shown as a message box with
// `message` and `icon`; the dialog stays open.
struct DialogResult {
  enum class Outcome { Accepted, Rejected };
  Outcome outcome = Outcome::Rejected;
  std::string message;  // empty when accepted
  platform::MessageBoxIcon icon = platform::MessageBoxIcon::None;

  bool Accepted() const { return outcome == Outcome::Accepted; }
  static DialogResult Accept() { return {Outcome::Accepted, {}, platform::MessageBoxIcon::None}; }
  static DialogResult Reject(std::string text, platform::MessageBoxIcon icon) {
    return {Outcome::Rejected, std::move(text), icon};
  }
};

// ---- The association dialog ----

// The entries of the two lists, compared exactly when mapped to codes (never translated).
inline constexpr const char* kAuthOpenText = "Open";
inline constexpr const char* kAuthSharedText = "Shared";
inline constexpr const char* kAuthWpaText = "WPA";
inline constexpr const char* kAuthWpaPskText = "WPA-PSK";
inline constexpr const char* kAuthWpaNoneText = "WPA-None";
inline constexpr const char* kAuthWpa2Text = "WPA2";
inline constexpr const char* kEncDisabledText = "Disabled";
inline constexpr const char* kEncWepText = "WEP";
inline constexpr const char* kEncTkipText = "TKIP";
inline constexpr const char* kEncAesText = "AES";

// The network name is at most 32 bytes of UTF-8. A longer name is refused at OK with this
// message (never cut, which could name another network or split a character).
inline constexpr size_t kMaxSsidBytes = 32;
inline constexpr const char* kSsidTooLongKey = "SSID_TOO_LONG";
inline constexpr const char* kSsidTooLongMessage =
    "The network name (SSID) can be at most 32 bytes long (fewer characters when it holds "
    "non-English letters) and cannot contain a NUL character.";

// Texts shown by the dialog (language keys and their built-in English texts).
inline constexpr const char* kNoSsidKey = "NO_SSID_INPUT";
inline constexpr const char* kNoSsidMessage = "Please enter a network name.";
inline constexpr const char* kNoTkipKey = "NO_SUPPORT_TKIP_ERROR";
inline constexpr const char* kNoTkipMessage =
    "Sorry, your network card does not support TKIP encryption.";
inline constexpr const char* kNoAesKey = "NO_SUPPORT_AES_ERROR";
inline constexpr const char* kNoAesMessage =
    "Sorry, your network card does not support AES encryption.";
// Shown as written (no language key).
inline constexpr const char* kNoAuthProfileMessage =
    "A critical error arise (No Autentication profile), please contact administrator!";
inline constexpr const char* kUnknownAuthTextMessage =
    "ERROR  AdaptUItoAuthenAndEncryptSelection: unknow authentication mode !!!";
inline constexpr const char* kUnknownEncTextMessage =
    "ERROR  AdaptUItoAuthenAndEncryptSelection: unknow encryption mode !!!";
inline constexpr const char* kBadAuthCodeMessage = "ERROR in OnOK, authentication mode error !!";
inline constexpr const char* kBadEncCodeMessage = "ERROR. encrytion mode error !!!";

// The key index spin box's range.
inline constexpr int kMinKeyIndex = 1;
inline constexpr int kMaxKeyIndex = 4;

class AssociationDialog {
 public:
  // Every control of the window. Labels and buttons carry their (relabelled) texts; the
  // network-name edit's text is the SSID as typed.
  struct Controls {
    ControlState title;                // ASTITLE "Association"
    ControlState ssidLabel;            // ASSTATIC1
    ControlState ssidEdit;             // text: the network name
    ControlState keyGroup;             // ASSTATIC2
    ControlState keyExplanation;       // ASSTATIC3
    ControlState encryptionLabel;      // ASSTATIC4
    ControlState authenticationLabel;  // ASSTATIC5
    ControlState keyLabel;             // ASSTATIC6
    ControlState keyIndexLabel;        // ASSTATIC9
    ControlState adhocBox;             // ASSTATIC11; checked: ad hoc network
    ControlState okButton;             // IDOK
    ControlState cancelButton;         // IDCANCEL
    ControlState dot1xBox;             // IDC_STATIC_802_1X; checked: 802.1X used
    ControlState dot1xGroup;           // Tab5
    ListState authentication;          // "Open", "Shared", then the WPA entries
    ListState encryption;              // "Disabled", "WEP" or "TKIP", "AES"
    ListState authProfiles;            // names of the 802.1X authentication profiles

    // The network key or pass phrase. A stored key is shown masked: the widget shows one "*"
    // per character (password echo) and never reveals it. The text is a secret: do not trace it
    // or keep copies of it beyond what the edit needs.
    struct KeyEdit {
      common::SecretString text;
      bool masked = false;
      bool enabled = true;
      bool visible = true;
    } keyEdit;

    // The key index edit with its up-down control (always kMinKeyIndex..kMaxKeyIndex).
    struct KeyIndex {
      int value = kMinKeyIndex;
      bool enabled = true;
      bool visible = true;
    } keyIndex;
  };

  // Messages are shown through `window`. The texts come from the language file
  // (common::Languages()).
  explicit AssociationDialog(platform::WindowSystem& window);

  // Fills the dialog for `profile` (a copy is kept; an empty SSID is a new network) on an adapter
  // with `capability` (its WPA support and probed best cipher). The authentication profile names
  // come from station::auth::TheAuthProfileList(). False when there is no authentication profile:
  // the critical-error message has been shown and the controls are left empty (OK then fails).
  bool Open(const WirelessProfile& profile,
            const adapter::CapabilityRecord& capability = adapter::GetCapabilityRecord());

  // Takes every text anew from the language file (after Open, or on a language switch).
  void Relabel();

  // ---- Events from the widget ----
  void SetSsidText(std::string_view text);
  // The key edit's new text (as typed; the masking stays as it was).
  void SetKeyText(std::string_view text);
  // Kept within kMinKeyIndex..kMaxKeyIndex (a value outside is clamped).
  void SetKeyIndex(int index);
  // A position beyond the end selects the last entry; a negative one is ignored.
  void SelectAuthentication(int index);
  void SelectEncryption(int index);
  void SetAdhoc(bool adhoc);
  void SetDot1x(bool dot1x);
  void SelectAuthProfile(int index);

  // The OK button: runs the checks in order on a scratch copy. Accepted: Profile() holds the
  // finished record and the dialog closes. Rejected: the message box has been shown, Profile()
  // is unchanged and the dialog stays open.
  DialogResult OnOk();

  const Controls& State() const { return controls_; }
  // The profile: as opened, and after an accepted OK the finished record.
  const WirelessProfile& Profile() const { return profile_; }
  // The current selections as codes (kAuthCode*, kEncCode*; 0 after an unknown entry).
  int AuthenticationCode() const { return authCode_; }
  int EncryptionCode() const { return encCode_; }

 private:
  void Reset();
  void BuildAuthenticationList(int keepPosition);
  void BuildEncryptionList(int keepPosition);
  void MapSelections();
  void ApplyAdhocRule();
  void ApplyDot1xRule();
  void SetKeyControlsEnabled(bool keyEdit, bool keyIndex);
  DialogResult Refuse(const std::string& text, platform::MessageBoxIcon icon);

  platform::WindowSystem& window_;
  Controls controls_;
  WirelessProfile profile_;
  adapter::CapabilityRecord capability_;
  int authCode_ = kAuthCodeUnmapped;
  int encCode_ = kEncCodeUnmapped;
};

}  // namespace station::ui
