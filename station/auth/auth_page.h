// AuthPage: the model of the property sheet's "Authentication" tab. It lists the 802.1X
// authentication profiles, edits one of them on the page's own copy of its fields, and applies the
// copy to the in-memory record with the Save button (or after a Yes to a save question). The
// profile store itself is written when the property sheet closes (SaveProfiles).
//
// No Qt here. A widget calls Init once, renders State() (and PasswordText()), forwards each user
// change through the event methods and re-renders after each, since one change may show, hide or
// fill other controls. Messages and questions go to the window system: plain message boxes, and
// Yes/No questions with the question icon.
//
// Network profiles name their 802.1X profile by its name, so a rename or a delete could leave a
// network naming a profile that no longer exists, or a later profile of that name would take over
// the network. The page asks a NetworkReferences for the networks that name a profile and refuses
// renaming or deleting a profile that networks use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/dialog_state.h"
#include "common/secret.h"
#include "platform/window_system.h"
#include "station/auth/auth_profile.h"
#include "station/auth/cert_dialogs.h"
#include "station/auth/trusted_authority.h"
#include "station/connection/configuration.h"

namespace station::auth {

// ---- Settings ----

// "AskSaveProfile" (REG_DWORD) under HKEY_CURRENT_USER "Software\BREVANT WLAN\Linkwell\Settings"
// (common::kSettingsKey): 1 asks before unsaved edits are dropped.
inline constexpr const char* kAskSaveProfileValue = "AskSaveProfile";

// ---- The EAP type list, in its order (position -> nAuthenType) ----

struct EapTypeEntry {
  const char* text;  // shown as written (never translated)
  uint8_t type;
};
inline constexpr int kTypeMd5Position = 0;
inline constexpr int kTypeTlsPosition = 1;
inline constexpr int kTypePeapPosition = 2;
inline constexpr int kTypeLeapPosition = 3;
inline constexpr std::array<EapTypeEntry, 4> kEapTypeList = {{
    {"MD5-Challenge", kEapMd5},
    {"TLS", kEapTls},
    {"Protected EAP", kEapPeap},
    {"LEAP", kEapLeap},
}};
// The list position of an EAP type; -1 for a type the list does not offer (14, 27).
int EapTypePosition(uint8_t type);

// ---- Limits ----

// Names, user names and passwords are measured in bytes of UTF-8: the name field holds 16 bytes
// and a NUL, and the messages promise 16 for the other two (the service's block would take 32).
inline constexpr size_t kMaxNameBytes = kMaxProfileNameLength;
inline constexpr size_t kMaxUserBytes = 16;
inline constexpr size_t kMaxPasswordBytes = 16;

// ---- Texts (language keys and their built-in English texts) ----

inline constexpr const char* kLimitKey = "IDC_STATIC_10_LIMIT";
inline constexpr const char* kLimitMessage = "Sorry. you have reached the MAX profile count.";
inline constexpr const char* kNameLengthKey = "IDC_INPUT_PROF_NAME";
inline constexpr const char* kNameLengthMessage =
    "Please enter no more than 16 characters for profile name!";
inline constexpr const char* kUserLengthKey = "IDC_INPUT_USER_NAME";
inline constexpr const char* kUserLengthMessage =
    "Please enter no more than 16 characters for user name!";
inline constexpr const char* kPasswordKey = "IDC_INPUT_USER_PW";
inline constexpr const char* kPasswordLengthMessage =
    "Please enter no more than 16 characters for password!";
inline constexpr const char* kPasswordMissingMessage = "Please enter your password!";
inline constexpr const char* kNeedTlsKey = "IDC_NEED_TLS";
inline constexpr const char* kNeedTlsMessage = "Please select a Certificate for TLS!";
// Shown as written (no language key).
inline constexpr const char* kHomonymousMessage =
    "A homonymous profile is existent. please select another name";
inline constexpr const char* kSaveFailedKey = "IDC_SAVE_FAILED";
inline constexpr const char* kSaveFailedMessage = "Sorry, failed to save profile!";
inline constexpr const char* kDeleteFailedKey = "IDC_DEL_FAILED";
inline constexpr const char* kDeleteFailedMessage = "Sorry, failed to delete profile!";
inline constexpr const char* kSaveAndUseKey = "IDC_SV_SET_AND_USE";
inline constexpr const char* kSaveAndUseQuestion =
    "Do your want to save setting before selecting another profile?";
// Delete on a page with unsaved edits.
inline constexpr const char* kDeleteModifiedKey = "IDC_DEL_MODIFIED";
inline constexpr const char* kDeleteModifiedQuestion =
    "This profile has changes that are not saved.\nDo you want to delete it anyway?";
// Renaming or deleting a profile that network profiles name. %s: the profile name, then the
// network names (SSIDs), comma-separated.
inline constexpr const char* kInUseKey = "IDC_PROF_IN_USE";
inline constexpr const char* kInUseMessage =
    "The profile \"%s\" is used by these wireless networks: %s.\nChange their authentication "
    "profile first.";
// Saving under a name that network profiles name although no profile carries it: those networks
// would use this profile from now on. %s: the name, then the network names.
inline constexpr const char* kAdoptKey = "IDC_PROF_ADOPT";
inline constexpr const char* kAdoptQuestion =
    "These wireless networks name an authentication profile \"%s\": %s.\nThey will use this "
    "profile. Do you want to continue?";
// The networks that name a profile could not be learned (their list was locked). Shown as
// written.
inline constexpr const char* kBusyMessage = kProfileListBusyMessage;

// ---- Which network profiles name an authentication profile ----

class NetworkReferences {
 public:
  virtual ~NetworkReferences() = default;
  // The network names (SSIDs) of the network profiles with 802.1X on whose authentication
  // profile name equals `name` exactly; nothing when they could not be learned.
  virtual std::optional<std::vector<std::string>> NetworksUsing(std::string_view name) = 0;
};

// The profiles of `config` with 802.1X on that name `name` exactly: their SSIDs in list order.
std::vector<std::string> NetworksNaming(const Configuration& config, std::string_view name);

// The references of the connection manager's configuration (read under the profile-list lock,
// at most kProfileLockMs; nothing when the lock is not had) and, when given, of the wireless
// networks page's working copy (owned by the user-interface thread; read without the lock).
// Each network is named once.
class ConfigurationReferences final : public NetworkReferences {
 public:
  explicit ConfigurationReferences(const Configuration& live,
                                   const Configuration* working = nullptr)
      : live_(live), working_(working) {}
  std::optional<std::vector<std::string>> NetworksUsing(std::string_view name) override;

 private:
  const Configuration& live_;
  const Configuration* working_;
};

// ---- The page ----

using common::ControlState;
using common::ListState;

class AuthPage {
 public:
  struct Controls {
    ControlState tabTitle;          // Tab5 "Authentication"
    ControlState profileLabel;      // IDC_STATIC_PROFILE
    ListState profiles;             // the profile names in list order (an editable drop-down)
    ControlState nameEdit;          // the drop-down's edit text: nameText
    ControlState propertiesButton;  // IDC_BUTTON_PROPERTY
    ControlState addButton;         // IDC_BUTTON_ADD
    ControlState deleteButton;      // IDC_BUTTON_DEL
    ControlState saveButton;        // IDC_BUTTON_SAVE
    ControlState typeLabel;         // IDC_STATIC_AUTHEN_TYPE
    ListState types;                // kEapTypeList's texts
    ControlState userGroup;         // IDC_STATIC_USER
    ControlState userLabel;         // IDC_STATIC_U_NAME
    ControlState userEdit;          // text: userText
    ControlState passwordLabel;     // IDC_STATIC_U_PW
    ControlState passwordEdit;      // text always empty: the password is PasswordText()
    ControlState clientCertBox;     // IDC_CHECK_CLIENT_CERT; checked: useClientCert
    ControlState selectButton;      // IDC_BUTTON_CLN_CERT
    ControlState certGroup;         // IDC_STATIC_CLN_CERT
    ControlState issuedToLabel;     // IDC_STATIC_ISU_TO
    ControlState issuedToText;      // text: issuedToText
    ControlState issuedByLabel;     // IDC_STATIC_ISU_BY
    ControlState issuedByText;      // text: issuedByText
    ControlState expiryLabel;       // IDC_STATIC_EXP
    ControlState expiryText;        // text: expiryText (short date)
    ControlState askSaveBox;        // IDC_CHECK_ASKSAVE; checked: askSave
  };

  // Reads askSave from "AskSaveProfile" (1 when the key or value is missing, and then the value
  // is created with 1). Texts are taken here; the lists stay empty until Init. `list` is the
  // profile list edited (TheAuthProfileList() in the program); `networks` may be null (no network
  // names any profile).
  AuthPage(platform::WindowSystem& window, AuthProfileList& list,
           NetworkReferences* networks = nullptr);
  AuthPage(const AuthPage&) = delete;
  AuthPage& operator=(const AuthPage&) = delete;

  // Fills the type list, puts a "Default" record (type 4, user name "Default") at the head of an
  // empty profile list, lists the names and shows the first profile.
  void Init();
  // Fills the page from the edited profile's record, discarding the page's edits.
  void ShowProfile();
  // Takes every text anew from the language file; the page's values stay.
  void Relabel();

  // ---- Events from the widget ----
  void SetNameText(std::string_view text);
  // A type position of kEapTypeList; applies that type's layout and forces useClientCert (on for
  // TLS, off otherwise). Other positions are ignored.
  void SelectType(int position);
  void SetUserText(std::string_view text);
  // The password edit's new text (a secret: never traced).
  void SetPasswordText(std::string_view text);
  // The ask-to-save box was clicked: askSave becomes `on` and is written to "AskSaveProfile"
  // (only when the settings key exists).
  void SetAskSave(bool on);

  // Another entry of the profile list was chosen. With askSave set and the page modified, asks
  // IDC_SV_SET_AND_USE first; Yes saves the page, and when that fails the page stays on the
  // edited profile with its edits (the selection returns to it). Out-of-range positions are
  // ignored.
  void SelectProfile(int position);

  // The Add button: a new profile "New Profile N" (type 4, user name "My Name"), at most
  // kMaxAuthProfiles. Unsaved edits are asked about first (as SelectProfile does). N skips names
  // that network profiles still name. True when a profile was added.
  bool Add();
  // The Delete button: never "Default"; refused while networks use the profile (or while they
  // cannot be learned); with askSave set and unsaved edits, asks first. The profile that followed
  // (or the first) is shown next; when none remains, a new "Default" is made. True when a profile
  // was deleted.
  bool Delete();
  // The Save button: the checks in order, then the page is applied to the record. False (with its
  // message shown, the page keeping its edits) when a check fails. A new name is refused while
  // networks use the old one (the old name comes back, as for a homonymous name), and a name that
  // networks still name without a profile is taken only after a Yes.
  bool ValidateAndApply();
  // True when the page differs from the edited record.
  bool IsModified() const;

  // The certificate picker's choice (Select button): subject, issuer, expiry with its short date
  // and serial go onto the page (the record changes on Save). A row without a subject is ignored.
  void ApplyCertificate(const CertPickRow& row);
  // The Properties button: the kind EapPropertiesModel::Open takes for the page's type (1 TLS, 2
  // Protected EAP), 0 when the page offers no properties.
  int PropertiesKind() const;
  // A copy of the edited record (what the EAP properties dialog opens on).
  AuthProfile EditedProfile() const;
  // The EAP properties dialog's OK: its flags and roots go into the edited record at once.
  // False when the record is no longer in the list.
  bool ApplyProperties(const EapPropertiesModel& properties);

  // ---- For the property sheet ----
  // The sheet asks its save question (IDC_SAVE_SETTING) itself when the tab is left and when it
  // closes, through IsModified, AskSave, ValidateAndApply and ShowProfile above, and then writes
  // the store with SaveProfiles.

  // Writes the edited list (every record) to the authentication profile store. False when the
  // store refused it; the sheet shows IDC_SAVE_FAILED.
  bool SaveProfiles();

  // ---- State ----
  const Controls& State() const { return controls_; }
  std::string_view PasswordText() const { return passwordText_.view(); }
  bool AskSave() const { return askSave_; }
  // The edited record's position in the profile list; -1 before Init.
  int EditedIndex() const { return edited_; }

 private:
  void LoadTexts();
  // Shows and enables the controls for pageType_ and forces useClientCert (on for TLS only).
  void ApplyLayout();
  void RefreshProfileList();
  std::optional<AuthProfile> StoredRecord() const;
  bool StoredNameMatches() const;
  // Asks whether to save unsaved edits before they are dropped. True when the caller may go on.
  bool SaveBeforeLeaving(const char* key, const char* question);
  void Message(const std::string& text);
  bool Question(const std::string& text);
  std::optional<std::vector<std::string>> Users(std::string_view name);
  std::string Title() const;

  platform::WindowSystem& window_;
  AuthProfileList& list_;
  NetworkReferences* networks_;
  Controls controls_;
  int edited_ = -1;
  std::string storedName_;      // the edited record's name when it was shown or applied
  uint8_t pageType_ = kEapMd5;  // may be a loaded type the list does not offer
  uint32_t useClientCert_ = 0;
  common::SecretString passwordText_;
  // The chosen certificate's fields that no control shows as they are.
  std::optional<std::vector<uint8_t>> serial_;
  uint64_t expiry_ = 0;
  bool askSave_ = true;
};

}  // namespace station::auth
