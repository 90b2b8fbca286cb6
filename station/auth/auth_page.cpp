/*
 * Backs the authentication page, which edits one record of the shared AuthProfileList at a time:
 * edited_ is its index, and the page's fields live in controls_ and private members until
 * ValidateAndApply writes them back through Replace. storedName_ holds the name of the record as
 * last shown, and saving, deleting and applying properties refuse to go on when the list's record
 * at edited_ no longer carries it. NetworksUsing reports the 802.1X networks that name a profile.
 * The page uses it to keep a profile in use from being renamed or deleted, and to keep a generated
 * name from being handed to networks that already hold it. The ask-to-save choice is kept in the
 * current user's settings key.
 */
#include "station/auth/auth_page.h"

#include <algorithm>

#include "common/language_file.h"
#include "common/text.h"
#include "platform/certstore.h"
#include "platform/registry.h"
#include "station/auth/auth_store.h"

namespace station::auth {
namespace {

using platform::MessageBoxAnswer;
using platform::MessageBoxIcon;
using platform::MessageBoxKind;

// Init creates this profile when the list is empty, and Delete refuses to remove a profile shown
// under this name.
constexpr const char* kDefaultName = "Default";
// Add generates names from "New Profile 1" up to "New Profile 99".
constexpr const char* kNewProfilePrefix = "New Profile ";
// Generated names go past 10 only when network profiles still name the lower ones.
constexpr int kLastGeneratedNumber = 99;

// Quotes each name and separates them with ", ", so {A, B} gives "A", "B" with quotes; an empty
// list gives an empty string.
std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += '"' + name + '"';
  }
  return out;
}

// A blank page field is stored as an absent value, not as an empty string.
std::optional<std::string> Present(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// An absent stored value matches only empty page text, so nullopt against "" counts as unchanged.
bool SameText(const std::optional<std::string>& stored, std::string_view page) {
  return stored ? *stored == page : page.empty();
}

}  // namespace

// Gives the index in kEapTypeList, which is also the item's position in the type box built by
// Init, or -1 for a type the list lacks; layout and validation compare positions, not type values.
int EapTypePosition(uint8_t type) {
  for (size_t i = 0; i < kEapTypeList.size(); ++i) {
    if (kEapTypeList[i].type == type) return static_cast<int>(i);
  }
  return -1;
}

// ---- Network references ----

std::vector<std::string> NetworksNaming(const Configuration& config, std::string_view name) {
  // Counts only networks whose dot1x flag is set, and adds one SSID per matching profile, so one
  // configuration can yield repeats.
  std::vector<std::string> out;
  for (const WirelessProfile& p : config.Profiles()) {
    if (p.dot1x != 0 && p.AuthProfileNameText() == name) out.push_back(p.SsidText());
  }
  return out;
}

// Gives nullopt when the profile-list lock is not won within kProfileLockMs, and callers report
// this as busy. Only the live configuration is read under the lock; the working copy is merged
// afterwards, adding only SSIDs not already gathered.
std::optional<std::vector<std::string>> ConfigurationReferences::NetworksUsing(
    std::string_view name) {
  std::vector<std::string> out;
  {
    auto guard = ProfileListGuard::Try(kProfileLockMs);
    if (!guard) return std::nullopt;
    out = NetworksNaming(live_, name);
  }
  // Without a working copy, only the live configuration counts.
  if (working_ != nullptr) {
    for (std::string& ssid : NetworksNaming(*working_, name)) {
      if (std::find(out.begin(), out.end(), ssid) == out.end()) out.push_back(std::move(ssid));
    }
  }
  return out;
}

// ---- The page ----

AuthPage::AuthPage(platform::WindowSystem& window, AuthProfileList& list,
                   NetworkReferences* networks)
    : window_(window), list_(list), networks_(networks) {
  // A value that is present but not a readable DWORD leaves askSave_ true, so only a stored 0
  // turns the question off.
  const auto stored = platform::RegGetValue(platform::RegRoot::CurrentUser, common::kSettingsKey,
                                            kAskSaveProfileValue);
  if (!stored) {
    // A missing setting means "ask"; it is written so the box and the store agree from now on.
    askSave_ = true;
    platform::RegPutDword(platform::RegRoot::CurrentUser, common::kSettingsKey,
                          kAskSaveProfileValue, 1);
  } else {
    const auto value = platform::RegDwordOf(stored->type, stored->data);
    askSave_ = !value || *value != 0;
  }
  // Runs last because LoadTexts sets the checkbox from askSave_.
  LoadTexts();
}

// Each caption is looked up by its key in the language texts, with the English text as the
// fallback; the ask-save box also takes its checked state from askSave_ here.
void AuthPage::LoadTexts() {
  using common::Text;
  Controls& c = controls_;
  c.tabTitle.text = Text("Tab5", "Authentication");
  c.profileLabel.text = Text("IDC_STATIC_PROFILE", "Profile");
  c.propertiesButton.text = Text("IDC_BUTTON_PROPERTY", "Properties");
  c.addButton.text = Text("IDC_BUTTON_ADD", "Add");
  c.deleteButton.text = Text("IDC_BUTTON_DEL", "Delete");
  c.saveButton.text = Text("IDC_BUTTON_SAVE", "Save");
  c.typeLabel.text = Text("IDC_STATIC_AUTHEN_TYPE", "Authentication Type");
  c.userGroup.text = Text("IDC_STATIC_USER", "User Information");
  c.userLabel.text = Text("IDC_STATIC_U_NAME", "User name");
  c.passwordLabel.text = Text("IDC_STATIC_U_PW", "Password");
  c.clientCertBox.text = Text("IDC_CHECK_CLIENT_CERT", "Use client certificate");
  c.selectButton.text = Text("IDC_BUTTON_CLN_CERT", "Select");
  c.certGroup.text = Text("IDC_STATIC_CLN_CERT", "Certificate information");
  c.issuedToLabel.text = Text("IDC_STATIC_ISU_TO", "Issue to:");
  c.issuedByLabel.text = Text("IDC_STATIC_ISU_BY", "Issue by:");
  c.expiryLabel.text = Text("IDC_STATIC_EXP", "Expire on:");
  c.askSaveBox.text = Text("IDC_CHECK_ASKSAVE", "Ask me to save profile");
  c.askSaveBox.checked = askSave_;
}

// Reloads every caption and the checkbox state, exactly as construction does.
void AuthPage::Relabel() {
  LoadTexts();
}

std::string AuthPage::Title() const {
  return common::Text("DlgTitle", "Wireless Connection");
}

void AuthPage::Message(const std::string& text) {
  window_.MessageBox(text, Title(), MessageBoxKind::Ok, MessageBoxIcon::None);
}

// True only for a Yes answer; closing the box any other way counts as No.
bool AuthPage::Question(const std::string& text) {
  return window_.MessageBox(text, Title(), MessageBoxKind::YesNo, MessageBoxIcon::Question) ==
         MessageBoxAnswer::Yes;
}

// Without a NetworkReferences, no network names any profile: the result is empty, never busy.
std::optional<std::vector<std::string>> AuthPage::Users(std::string_view name) {
  if (networks_ == nullptr) return std::vector<std::string>{};
  return networks_->NetworksUsing(name);
}

// The type box is filled in kEapTypeList order, so a box position is an EapTypePosition. An empty
// list first gets a "Default" MD5 profile whose user name is also "Default". Editing always starts
// at the first record.
void AuthPage::Init() {
  controls_.types.items.clear();
  for (const EapTypeEntry& entry : kEapTypeList) controls_.types.items.emplace_back(entry.text);
  if (list_.Size() == 0) {
    AuthProfile first;
    first.SetName(kDefaultName);
    first.nAuthenType = kEapMd5;
    first.pUserName = kDefaultName;
    list_.Insert(0, std::move(first));
  }
  edited_ = 0;
  ShowProfile();
}

// Copies the record fresh from the list on every call; nullopt when edited_ is negative or the
// list has shrunk below it.
std::optional<AuthProfile> AuthPage::StoredRecord() const {
  if (edited_ < 0) return std::nullopt;
  std::vector<AuthProfile> records = list_.Records();
  if (static_cast<size_t>(edited_) >= records.size()) return std::nullopt;
  return std::move(records[static_cast<size_t>(edited_)]);
}

bool AuthPage::StoredNameMatches() const {
  const auto record = StoredRecord();
  return record && record->Name() == storedName_;
}

// Rebuilds the profile box from the list's current order and selects edited_.
void AuthPage::RefreshProfileList() {
  controls_.profiles.items.clear();
  for (const AuthProfile& p : list_.Records()) controls_.profiles.items.push_back(p.Name());
  controls_.profiles.selection = edited_;
}

// When no record is found, only the list box is refreshed and the fields keep what they showed
// before.
void AuthPage::ShowProfile() {
  RefreshProfileList();
  const auto record = StoredRecord();
  if (!record) return;
  storedName_ = record->Name();
  controls_.nameEdit.text = storedName_;
  pageType_ = record->nAuthenType;
  controls_.userEdit.text = record->pUserName.value_or("");
  passwordText_ = common::SecretString(record->pUserPW ? *record->pUserPW : std::string_view());
  useClientCert_ = record->bUseClientCert;
  controls_.issuedToText.text = record->pIssuedTo.value_or("");
  controls_.issuedByText.text = record->pIssuedBy.value_or("");
  serial_ = record->pSN;
  expiry_ = record->ExpireOn;
  // An expiry of 0 means none and is shown blank.
  controls_.expiryText.text = expiry_ != 0 ? platform::FormatShortDate(expiry_) : "";
  // Runs last because it reads pageType_ and overwrites useClientCert_ from the record.
  ApplyLayout();
}

// TLS shows the certificate controls, sets useClientCert_ to 1 and disables the password; TLS or
// PEAP shows Properties. Any other position, -1 included, hides them all and sets useClientCert_
// to 0, whatever the record holds.
void AuthPage::ApplyLayout() {
  const int position = EapTypePosition(pageType_);
  controls_.types.selection = position;
  const bool tls = position == kTypeTlsPosition;
  const bool properties = tls || position == kTypePeapPosition;
  Controls& c = controls_;
  c.propertiesButton.visible = properties;
  c.propertiesButton.enabled = properties;
  useClientCert_ = tls ? 1 : 0;
  c.clientCertBox.visible = tls;
  // For TLS the box is shown checked but never enabled, so it cannot be unticked.
  c.clientCertBox.enabled = false;
  c.clientCertBox.checked = tls;
  c.selectButton.visible = tls;
  c.selectButton.enabled = tls;
  c.passwordEdit.enabled = !tls;
  for (ControlState* info : {&c.certGroup, &c.issuedToLabel, &c.issuedToText, &c.issuedByLabel,
                             &c.issuedByText, &c.expiryLabel, &c.expiryText}) {
    info->visible = tls;
  }
}

// ---- Events ----

void AuthPage::SetNameText(std::string_view text) {
  controls_.nameEdit.text = std::string(text);
}

// Positions outside kEapTypeList are ignored and leave the type unchanged.
void AuthPage::SelectType(int position) {
  if (position < 0 || static_cast<size_t>(position) >= kEapTypeList.size()) return;
  pageType_ = kEapTypeList[static_cast<size_t>(position)].type;
  ApplyLayout();
}

void AuthPage::SetUserText(std::string_view text) {
  controls_.userEdit.text = std::string(text);
}

void AuthPage::SetPasswordText(std::string_view text) {
  passwordText_ = common::SecretString(text);
}

// The flag and the checkbox change even when the key cannot be opened; only the stored value is
// skipped then.
void AuthPage::SetAskSave(bool on) {
  askSave_ = on;
  controls_.askSaveBox.checked = on;
  // The key is made when the page is constructed; a click only writes into an existing one.
  platform::RegKey key;
  if (platform::RegOpenKey(platform::RegRoot::CurrentUser, common::kSettingsKey, &key) !=
      platform::RegResult::Ok) {
    return;
  }
  const auto bytes = platform::RegDwordBytes(on ? 1 : 0);
  platform::RegSetValue(key, kAskSaveProfileValue, platform::REG_DWORD, bytes.data(),
                        static_cast<uint32_t>(bytes.size()));
}

// True lets the caller leave: nothing to ask, nothing modified, or a No answer that drops the
// edits. After a Yes, leaving is allowed only when the save succeeds.
bool AuthPage::SaveBeforeLeaving(const char* key, const char* question) {
  if (!askSave_ || !IsModified()) return true;
  if (!Question(common::Text(key, question))) return true;
  return ValidateAndApply();
}

// Picking the shown profile again, or a save that fails, only puts the box selection back on
// edited_.
void AuthPage::SelectProfile(int position) {
  if (position < 0 || static_cast<size_t>(position) >= list_.Size()) return;
  if (position == edited_) {
    controls_.profiles.selection = edited_;
    return;
  }
  if (!SaveBeforeLeaving(kSaveAndUseKey, kSaveAndUseQuestion)) {
    controls_.profiles.selection = edited_;
    return;
  }
  edited_ = position;
  ShowProfile();
}

// The limit is checked before asking to save. The chosen name is the lowest number that no listed
// profile uses and no network names. A busy lookup aborts the whole call, and when all 99 names
// are taken it returns false without a message.
bool AuthPage::Add() {
  if (list_.Size() >= kMaxAuthProfiles) {
    Message(common::Text(kLimitKey, kLimitMessage));
    return false;
  }
  if (!SaveBeforeLeaving(kSaveAndUseKey, kSaveAndUseQuestion)) return false;

  const std::vector<AuthProfile> records = list_.Records();
  std::optional<std::string> chosen;
  for (int n = 1; n <= kLastGeneratedNumber && !chosen; ++n) {
    std::string name = kNewProfilePrefix + std::to_string(n);
    const bool listed = std::any_of(records.begin(), records.end(),
                                    [&](const AuthProfile& p) { return p.Name() == name; });
    if (listed) continue;
    // A name networks still hold would hand them this new profile without anyone choosing it.
    const auto users = Users(name);
    if (!users) {
      Message(kBusyMessage);
      return false;
    }
    if (users->empty()) chosen = std::move(name);
  }
  if (!chosen) return false;

  AuthProfile record;
  record.SetName(*chosen);
  if (!list_.Append(std::move(record))) {
    Message(common::Text(kLimitKey, kLimitMessage));
    return false;
  }
  // Append puts the new profile last.
  edited_ = static_cast<int>(list_.Size()) - 1;
  ShowProfile();
  return true;
}

// Checks run in this order: the Default name or no record; the list changed under the page;
// networks still using the profile; discarding unsaved edits; and the removal itself.
bool AuthPage::Delete() {
  if (edited_ < 0 || storedName_ == kDefaultName) return false;
  if (!StoredNameMatches()) {
    Message(common::Text(kDeleteFailedKey, kDeleteFailedMessage));
    return false;
  }
  const auto users = Users(storedName_);
  if (!users) {
    Message(kBusyMessage);
    return false;
  }
  if (!users->empty()) {
    Message(
        common::FillText(common::Text(kInUseKey, kInUseMessage), {storedName_, Joined(*users)}));
    return false;
  }
  if (askSave_ && IsModified() &&
      !Question(common::Text(kDeleteModifiedKey, kDeleteModifiedQuestion))) {
    return false;
  }
  if (!list_.Remove(static_cast<size_t>(edited_))) {
    Message(common::Text(kDeleteFailedKey, kDeleteFailedMessage));
    return false;
  }
  // After a removal, edited_ stays on the same index, which now shows the next record; it falls
  // back to 0 when it is past the end.
  if (list_.Size() == 0) {
    AuthProfile first;  // "Default", type 4
    list_.Insert(0, std::move(first));
    edited_ = 0;
  } else if (static_cast<size_t>(edited_) >= list_.Size()) {
    edited_ = 0;
  }
  ShowProfile();
  return true;
}

// Compares the page with the record as it is now in the list. Password presence is checked first,
// then the text in constant time. The serial is compared only while a client certificate is in
// use, and its size must also equal the stored SnLen.
bool AuthPage::IsModified() const {
  const auto record = StoredRecord();
  if (!record) return false;
  if (controls_.nameEdit.text != record->Name()) return true;
  if (pageType_ != record->nAuthenType) return true;
  if (!SameText(record->pUserName, controls_.userEdit.text)) return true;
  if (record->pUserPW.has_value() != !passwordText_.empty()) return true;
  if (record->pUserPW && !common::ConstantTimeEqual(*record->pUserPW, passwordText_.view())) {
    return true;
  }
  if (useClientCert_ != record->bUseClientCert) return true;
  if (useClientCert_ != 0) {
    if (!serial_ || !record->pSN) return true;
    if (serial_->size() != record->SnLen || *serial_ != *record->pSN) return true;
  }
  return false;
}

// Checks run in this order: the record exists; lengths of name, user and password; rules for the
// type; a duplicate name; renaming rules; then the write. TLS needs a client certificate with an
// issued-to name, any other listed type needs a password, and a type outside the list has no
// password check.
bool AuthPage::ValidateAndApply() {
  const auto record = StoredRecord();
  if (!record) {
    Message(common::Text(kSaveFailedKey, kSaveFailedMessage));
    return false;
  }
  const std::string& name = controls_.nameEdit.text;
  const std::string& user = controls_.userEdit.text;
  // Lengths are bytes of UTF-8; a NUL would cut the stored name short.
  if (name.empty() || name.size() > kMaxNameBytes || name.find('\0') != std::string::npos) {
    Message(common::Text(kNameLengthKey, kNameLengthMessage));
    return false;
  }
  if (user.empty() || user.size() > kMaxUserBytes) {
    Message(common::Text(kUserLengthKey, kUserLengthMessage));
    return false;
  }
  if (passwordText_.size() > kMaxPasswordBytes) {
    Message(common::Text(kPasswordKey, kPasswordLengthMessage));
    return false;
  }
  const int position = EapTypePosition(pageType_);
  if (position == kTypeTlsPosition) {
    if (useClientCert_ == 0 || controls_.issuedToText.text.empty()) {
      Message(common::Text(kNeedTlsKey, kNeedTlsMessage));
      return false;
    }
  } else if (position >= 0 && passwordText_.empty()) {
    Message(kPasswordMissingMessage);
    return false;
  }

  const std::vector<AuthProfile> records = list_.Records();
  for (size_t i = 0; i < records.size(); ++i) {
    if (static_cast<int>(i) != edited_ && records[i].Name() == name) {
      Message(kHomonymousMessage);
      // The name field goes back to the name the record holds.
      controls_.nameEdit.text = record->Name();
      return false;
    }
  }

  if (name != storedName_) {
    // Networks name their profile: renaming it would leave them naming nothing (or whatever
    // later takes the old name), so a profile in use keeps its name.
    const auto oldUsers = Users(storedName_);
    if (!oldUsers) {
      Message(kBusyMessage);
      return false;
    }
    if (!oldUsers->empty()) {
      Message(common::FillText(common::Text(kInUseKey, kInUseMessage),
                               {storedName_, Joined(*oldUsers)}));
      controls_.nameEdit.text = storedName_;
      return false;
    }
    const auto newUsers = Users(name);
    if (!newUsers) {
      Message(kBusyMessage);
      return false;
    }
    // The new name is already held by networks; on a Yes they will take this profile as theirs.
    if (!newUsers->empty() && !Question(common::FillText(common::Text(kAdoptKey, kAdoptQuestion),
                                                         {name, Joined(*newUsers)}))) {
      return false;
    }
  }

  // The record fetched at the start must still be the one the page showed, or the write would land
  // on another profile.
  if (record->Name() != storedName_) {
    Message(common::Text(kSaveFailedKey, kSaveFailedMessage));
    return false;
  }
  // Starts from the stored record, so fields the page does not edit, such as those set through
  // Properties, are kept.
  AuthProfile applied = *record;
  applied.SetName(name);
  applied.nAuthenType = pageType_;
  applied.pUserName = user;
  // The old password is wiped first; an empty page password leaves the record with none.
  applied.WipePassword();
  if (!passwordText_.empty()) applied.pUserPW = passwordText_.str();
  applied.bUseClientCert = useClientCert_;
  applied.pIssuedTo = Present(controls_.issuedToText.text);
  applied.pIssuedBy = Present(controls_.issuedByText.text);
  applied.pSN = serial_;
  // SnLen follows the serial's size as a uint8_t, and is 0 when there is no serial.
  applied.SnLen = static_cast<uint8_t>(serial_ ? serial_->size() : 0);
  applied.ExpireOn = expiry_;
  if (!list_.Replace(static_cast<size_t>(edited_), std::move(applied))) {
    Message(common::Text(kSaveFailedKey, kSaveFailedMessage));
    return false;
  }
  // Updated only after a successful Replace, so later checks compare against the new name.
  storedName_ = name;
  RefreshProfileList();
  return true;
}

// ---- Certificates and properties ----

void AuthPage::ApplyCertificate(const CertPickRow& row) {
  // A row without a subject is ignored. The picked values stay on the page until Save, and an
  // empty serial is held as none.
  if (row.subject.empty()) return;
  // What the Select button puts into a profile, held on the page until Save.
  AuthProfile picked;
  ApplyClientCertificate(row, &picked);
  controls_.issuedToText.text = picked.pIssuedTo.value_or("");
  controls_.issuedByText.text = picked.pIssuedBy.value_or("");
  expiry_ = picked.ExpireOn;
  serial_ = std::move(picked.pSN);
  if (serial_ && serial_->empty()) serial_.reset();
  controls_.expiryText.text = platform::FormatShortDate(expiry_);
}

// Gives the TLS or PEAP position when one of them is selected, and 0 for any other type.
int AuthPage::PropertiesKind() const {
  const int position = EapTypePosition(pageType_);
  if (position == kTypeTlsPosition || position == kTypePeapPosition) return position;
  return 0;
}

// A default AuthProfile stands in when there is no record to edit.
AuthProfile AuthPage::EditedProfile() const {
  return StoredRecord().value_or(AuthProfile());
}

// Writes to the list at once instead of waiting for Save. Only what ApplyTo changes on the stored
// record is written, so unsaved page edits stay out. False when the record is gone or no longer
// has the shown name.
bool AuthPage::ApplyProperties(const EapPropertiesModel& properties) {
  auto record = StoredRecord();
  if (!record || record->Name() != storedName_) return false;
  properties.ApplyTo(&*record);
  return list_.Replace(static_cast<size_t>(edited_), std::move(*record));
}

// ---- For the property sheet ----

bool AuthPage::SaveProfiles() {
  // Persists the whole list as it is now; edits not yet applied stay out.
  return WriteAuthProfiles(list_.Records());
}

}  // namespace station::auth
