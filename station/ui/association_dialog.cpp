#include "station/ui/association_dialog.h"

#include <algorithm>
#include <array>
#include <optional>

#include "adapter/ndis.h"
#include "common/language_file.h"
#include "station/auth/auth_profile.h"

namespace station::ui {
namespace {

using platform::MessageBoxIcon;

// Wrong input the user can correct gets the exclamation icon; the internal errors (a list entry
// or code the dialog does not know) the stop icon.
constexpr MessageBoxIcon kInputIcon = MessageBoxIcon::Exclamation;
constexpr MessageBoxIcon kErrorIcon = MessageBoxIcon::Stop;

// A stored profile's authentication profile name is looked for among this many first names of
// the list.
constexpr int kAuthProfileSearch = 10;

// Positions of the authentication list: Open, Shared, then the WPA entries ("WPA-None" alone for
// an ad hoc network; "WPA", "WPA-PSK", "WPA2" for infrastructure).
constexpr int kPosOpen = 0;
constexpr int kPosShared = 1;
constexpr int kPosWpa = 2;
constexpr int kPosWpaPsk = 3;
constexpr int kPosLast = 4;  // the highest position any list has

struct TextCode {
  const char* text;
  int code;
};
constexpr std::array<TextCode, 6> kAuthTexts{{{kAuthOpenText, kAuthCodeOpen},
                                              {kAuthSharedText, kAuthCodeShared},
                                              {kAuthWpaText, kAuthCodeWpa},
                                              {kAuthWpaPskText, kAuthCodeWpaPsk},
                                              {kAuthWpaNoneText, kAuthCodeWpaNone},
                                              {kAuthWpa2Text, kAuthCodeWpa2}}};
constexpr std::array<TextCode, 4> kEncTexts{{{kEncDisabledText, kEncCodeDisabled},
                                             {kEncWepText, kEncCodeWep},
                                             {kEncTkipText, kEncCodeTkip},
                                             {kEncAesText, kEncCodeAes}}};

template <size_t N>
std::optional<int> CodeOf(const std::array<TextCode, N>& table, const std::string& text) {
  for (const TextCode& e : table) {
    if (text == e.text) return e.code;
  }
  return std::nullopt;
}

// The stored authentication mode's entry on a WPA-capable adapter. WPA2 asks for a position past
// the end of every list, which selects the last entry: "WPA2" for infrastructure, "WPA-None" for
// ad hoc. A mode the dialog does not offer is shown as WPA (not as Open, which would quietly drop
// the network's security).
int AuthPositionOf(uint32_t mode) {
  switch (mode) {
    case adapter::kAuthOpen:
    case adapter::kAuthAuto:  // open or shared with WEP: closest to Open
      return kPosOpen;
    case adapter::kAuthShared:
      return kPosShared;
    case adapter::kAuthWpa:
    case adapter::kAuthWpaNone:
      return kPosWpa;
    case adapter::kAuthWpaPsk:
      return kPosWpaPsk;
    case adapter::kAuthWpa2:
      return 6;
    default:
      return kPosWpa;
  }
}

bool KnownMode(uint32_t mode) {
  return mode <= adapter::kAuthWpa2;
}

// The stored cipher's entry in the encryption list under the selected authentication entry: WEP
// is the second entry under Open and Shared, and is not offered under the WPA entries.
int EncPositionOf(uint32_t cipher, int authPosition) {
  switch (cipher) {
    case kCipherWep40:
    case kCipherWep104:
      return authPosition <= kPosShared ? 1 : 0;
    case kCipherWrap:
    case kCipherCcmp:
      return 1;
    default:  // none, TKIP, anything else
      return 0;
  }
}

std::optional<uint32_t> ModeOfCode(int code) {
  switch (code) {
    case kAuthCodeOpen:
      return adapter::kAuthOpen;
    case kAuthCodeShared:
      return adapter::kAuthShared;
    case kAuthCodeWpa:
      return adapter::kAuthWpa;
    case kAuthCodeWpaPsk:
      return adapter::kAuthWpaPsk;
    case kAuthCodeWpaNone:
      return adapter::kAuthWpaNone;
    case kAuthCodeWpa2:
      return adapter::kAuthWpa2;
    default:
      return std::nullopt;
  }
}

// UTF-8 bytes of the name as the record stores them: at most 32, and no NUL (the record's text
// would end there and name another network).
bool SsidFits(std::string_view ssid) {
  return ssid.size() <= kMaxSsidBytes && ssid.find('\0') == std::string_view::npos;
}

}  // namespace

AssociationDialog::AssociationDialog(platform::WindowSystem& window) : window_(window) {
  Relabel();
}

void AssociationDialog::Relabel() {
  struct Label {
    ControlState Controls::*control;
    const char* key;
    const char* text;
  };
  static constexpr Label kLabels[] = {
      {&Controls::title, "ASTITLE", "Association"},
      {&Controls::ssidLabel, "ASSTATIC1", "Network name (SSID):"},
      {&Controls::keyGroup, "ASSTATIC2", "Wireless network key"},
      {&Controls::keyExplanation, "ASSTATIC3", "This network requires a key for the following:"},
      {&Controls::encryptionLabel, "ASSTATIC4", "Data Encryption"},
      {&Controls::authenticationLabel, "ASSTATIC5", "Network Authentication"},
      {&Controls::keyLabel, "ASSTATIC6", "Network key:"},
      {&Controls::keyIndexLabel, "ASSTATIC9", "Key index (advanced):"},
      {&Controls::adhocBox, "ASSTATIC11",
       "This is a computer-to-computer (ad hoc) network; wireless access points are not used"},
      {&Controls::okButton, "IDOK", "OK"},
      {&Controls::cancelButton, "IDCANCEL", "Cancel"},
      {&Controls::dot1xBox, "IDC_STATIC_802_1X", "Using 802.1X authentication"},
      {&Controls::dot1xGroup, "Tab5", "Authentication"},
  };
  for (const Label& l : kLabels) (controls_.*l.control).text = common::Text(l.key, l.text);
}

void AssociationDialog::Reset() {
  controls_ = Controls{};  // the old key text is wiped as it goes; Open relabels
  authCode_ = kAuthCodeUnmapped;
  encCode_ = kEncCodeUnmapped;
}

bool AssociationDialog::Open(const WirelessProfile& profile,
                             const adapter::CapabilityRecord& capability) {
  Reset();
  profile_ = profile;
  capability_ = capability;
  Relabel();

  for (const auth::AuthProfile& p : auth::TheAuthProfileList().Records()) {
    controls_.authProfiles.items.push_back(p.Name());
  }
  if (controls_.authProfiles.items.empty()) {
    Refuse(kNoAuthProfileMessage, kErrorIcon);
    return false;
  }
  controls_.authProfiles.selection = 0;

  const bool wpa = capability_.wpaSupported != 0;
  const std::string ssid = profile_.SsidText();
  int authPosition = kPosOpen;
  int encPosition = 0;
  if (!ssid.empty()) {
    controls_.ssidEdit.text = ssid;
    controls_.adhocBox.checked = profile_.adhoc != 0;
    controls_.dot1xBox.checked = profile_.dot1x != 0;
    if (profile_.dot1x != 0) {
      const std::string name = profile_.AuthProfileNameText();
      const auto& names = controls_.authProfiles.items;
      const int n = std::min<int>(kAuthProfileSearch, static_cast<int>(names.size()));
      for (int i = 0; i < n; ++i) {
        if (names[i] == name) {
          controls_.authProfiles.selection = i;
          break;
        }
      }
    }
    // A mode this dialog does not know leaves the key controls as reset: its stored keys are
    // not offered back.
    const bool known = KnownMode(profile_.authMode);
    // The default index is 0..3 in a good record; any other value is not an index.
    if (known && profile_.privacy != 0 && profile_.defaultKeyIndex <= 3) {
      const WepKeySlot& slot = profile_.wepKeys[profile_.defaultKeyIndex];
      controls_.keyIndex.value = static_cast<int>(profile_.defaultKeyIndex) + 1;
      if (slot.keyLength != 0) {
        controls_.keyEdit.text = common::SecretString(SlotText(slot));
        controls_.keyEdit.masked = true;
      }
    }
    if (wpa &&
        (profile_.authMode == adapter::kAuthWpaPsk || profile_.authMode == adapter::kAuthWpaNone) &&
        profile_.passphraseLength != 0) {
      controls_.keyEdit.text = common::SecretString(profile_.PassphraseText());
      controls_.keyEdit.masked = true;
    }
    if (wpa) {
      authPosition = AuthPositionOf(profile_.authMode);
      encPosition = EncPositionOf(profile_.cipher, authPosition);
    } else {
      authPosition = profile_.keyFlag2 != 0 ? kPosShared : kPosOpen;
      encPosition = profile_.privacy != 0 ? 1 : 0;
    }
  }
  BuildAuthenticationList(authPosition);
  BuildEncryptionList(encPosition);
  MapSelections();
  return true;
}

void AssociationDialog::BuildAuthenticationList(int keepPosition) {
  ListState& list = controls_.authentication;
  list.items = {kAuthOpenText, kAuthSharedText};
  if (capability_.wpaSupported != 0) {
    if (controls_.adhocBox.checked) {
      list.items.push_back(kAuthWpaNoneText);
    } else {
      list.items.insert(list.items.end(), {kAuthWpaText, kAuthWpaPskText, kAuthWpa2Text});
    }
  }
  list.selection = std::clamp(keepPosition, 0, static_cast<int>(list.items.size()) - 1);
}

void AssociationDialog::BuildEncryptionList(int keepPosition) {
  const int auth = controls_.authentication.selection;
  if (auth > kPosLast) {
    Refuse("  ERROR  AdaptEncrytModeToAuthenMode: auth mode > 3 !!!!!!!", kErrorIcon);
    return;
  }
  if (auth < 0) {
    Refuse("error in AdaptEncrytModeToAuthenMode. authentication mode <0 !!!!!", kErrorIcon);
    return;
  }
  ListState& list = controls_.encryption;
  if (auth <= kPosShared) {
    list.items = {kEncDisabledText, kEncWepText};
  } else {
    list.items = {kEncTkipText, kEncAesText};
  }
  list.selection = std::clamp(keepPosition, 0, static_cast<int>(list.items.size()) - 1);
}

void AssociationDialog::SetKeyControlsEnabled(bool keyEdit, bool keyIndex) {
  controls_.keyLabel.enabled = keyEdit;
  controls_.keyEdit.enabled = keyEdit;
  controls_.keyIndexLabel.enabled = keyIndex;
  controls_.keyIndex.enabled = keyIndex;
}

void AssociationDialog::ApplyAdhocRule() {
  if (controls_.adhocBox.checked) {
    controls_.dot1xBox.checked = false;
    controls_.dot1xBox.enabled = false;
    controls_.authProfiles.enabled = false;
  } else {
    controls_.dot1xBox.enabled = true;
    controls_.authProfiles.enabled = true;
  }
}

void AssociationDialog::ApplyDot1xRule() {
  if (controls_.adhocBox.checked) {
    ApplyAdhocRule();
  } else {
    controls_.dot1xBox.enabled = true;
    controls_.authProfiles.enabled = controls_.dot1xBox.checked;
  }
}

void AssociationDialog::MapSelections() {
  // Nothing is mapped in a dialog that was never filled.
  if (controls_.authentication.items.empty()) return;
  if (std::optional<int> code = CodeOf(kAuthTexts, controls_.authentication.SelectedText())) {
    authCode_ = *code;
  } else {
    authCode_ = 0;
    Refuse(kUnknownAuthTextMessage, kErrorIcon);
  }
  if (std::optional<int> code = CodeOf(kEncTexts, controls_.encryption.SelectedText())) {
    encCode_ = *code;
  } else {
    Refuse(kUnknownEncTextMessage, kErrorIcon);
  }

  const bool openOrShared = authCode_ == kAuthCodeOpen || authCode_ == kAuthCodeShared;
  if (encCode_ == kEncCodeDisabled) {
    SetKeyControlsEnabled(false, false);
    ApplyDot1xRule();
  } else if (encCode_ == kEncCodeWep && openOrShared) {
    ApplyDot1xRule();
    SetKeyControlsEnabled(true, true);
  } else if (authCode_ == kAuthCodeWpa2 || authCode_ == kAuthCodeWpa) {
    SetKeyControlsEnabled(false, false);
    controls_.dot1xBox.checked = true;
    controls_.dot1xBox.enabled = false;
    controls_.authProfiles.enabled = true;
  } else if (authCode_ == kAuthCodeWpaPsk || authCode_ == kAuthCodeWpaNone) {
    SetKeyControlsEnabled(true, false);
    controls_.dot1xBox.checked = false;
    controls_.dot1xBox.enabled = false;
    controls_.authProfiles.enabled = false;
  }
}

void AssociationDialog::SetSsidText(std::string_view text) {
  controls_.ssidEdit.text = std::string(text);
}

void AssociationDialog::SetKeyText(std::string_view text) {
  controls_.keyEdit.text = common::SecretString(text);
}

void AssociationDialog::SetKeyIndex(int index) {
  controls_.keyIndex.value = std::clamp(index, kMinKeyIndex, kMaxKeyIndex);
}

void AssociationDialog::SelectAuthentication(int index) {
  ListState& list = controls_.authentication;
  if (index < 0 || list.items.empty()) return;
  list.selection = std::min(index, static_cast<int>(list.items.size()) - 1);
  BuildEncryptionList(controls_.encryption.selection);
  MapSelections();
}

void AssociationDialog::SelectEncryption(int index) {
  ListState& list = controls_.encryption;
  if (index < 0 || list.items.empty()) return;
  list.selection = std::min(index, static_cast<int>(list.items.size()) - 1);
  MapSelections();
}

void AssociationDialog::SetAdhoc(bool adhoc) {
  controls_.adhocBox.checked = adhoc;
  ApplyAdhocRule();
  if (controls_.authentication.items.empty()) return;
  if (capability_.wpaSupported != 0) {
    BuildAuthenticationList(controls_.authentication.selection);
    BuildEncryptionList(controls_.encryption.selection);
  }
  MapSelections();
}

void AssociationDialog::SetDot1x(bool dot1x) {
  controls_.dot1xBox.checked = dot1x;
  controls_.authProfiles.enabled = dot1x;
}

void AssociationDialog::SelectAuthProfile(int index) {
  ListState& list = controls_.authProfiles;
  if (index < 0 || list.items.empty()) return;
  list.selection = std::min(index, static_cast<int>(list.items.size()) - 1);
}

DialogResult AssociationDialog::Refuse(const std::string& text, platform::MessageBoxIcon icon) {
  window_.MessageBox(text, controls_.title.text, platform::MessageBoxKind::Ok, icon);
  return DialogResult::Reject(text, icon);
}

DialogResult AssociationDialog::OnOk() {
  // 1. The network name.
  const std::string& ssid = controls_.ssidEdit.text;
  if (ssid.empty()) return Refuse(common::Text(kNoSsidKey, kNoSsidMessage), kInputIcon);
  if (!SsidFits(ssid)) {
    return Refuse(common::Text(kSsidTooLongKey, kSsidTooLongMessage), kInputIcon);
  }
  // 2. The authentication mode.
  const std::optional<uint32_t> mode = ModeOfCode(authCode_);
  if (!mode) return Refuse(kBadAuthCodeMessage, kErrorIcon);
  // 3. The cipher, which the adapter must support.
  uint32_t cipher = kCipherNone;
  switch (encCode_) {
    case kEncCodeDisabled:
      cipher = kCipherNone;
      break;
    case kEncCodeWep:
      cipher = kCipherWep40;
      break;
    case kEncCodeTkip:
      if (!SupportsTkip(capability_.bestEncryption)) {
        return Refuse(common::Text(kNoTkipKey, kNoTkipMessage), kInputIcon);
      }
      cipher = kCipherTkip;
      break;
    case kEncCodeAes:
      if (!SupportsAes(capability_.bestEncryption)) {
        return Refuse(common::Text(kNoAesKey, kNoAesMessage), kInputIcon);
      }
      cipher = kCipherCcmp;
      break;
    default:
      return Refuse(kBadEncCodeMessage, kErrorIcon);
  }

  // 4. Everything else goes into a scratch copy; the profile takes it only when the key checks
  // pass too.
  WirelessProfile scratch = profile_;
  scratch.SetSsid(ssid);
  scratch.authMode = *mode;
  scratch.cipher = cipher;
  scratch.keyFlag2 = *mode == adapter::kAuthShared ? 1 : 0;
  scratch.privacy = cipher == kCipherWep40 ? 1 : 0;
  const int keyIndex = std::clamp(controls_.keyIndex.value, kMinKeyIndex, kMaxKeyIndex);
  scratch.defaultKeyIndex = static_cast<uint32_t>(keyIndex - 1);
  scratch.dot1x = controls_.dot1xBox.checked ? 1 : 0;
  if (scratch.dot1x != 0) scratch.SetAuthProfileName(controls_.authProfiles.SelectedText());
  scratch.adhoc = controls_.adhocBox.checked ? 1 : 0;

  const std::string_view key = controls_.keyEdit.text.view();
  if (*mode == adapter::kAuthWpa || *mode == adapter::kAuthWpa2) {
    // 5. 802.1X brings its own keys.
  } else if (*mode == adapter::kAuthWpaPsk || *mode == adapter::kAuthWpaNone) {
    // 6. A pass phrase, or 64 hexadecimal digits.
    if (!FillPassphrase(key, &scratch)) {
      return Refuse(common::Text(kWpaMessageKey, kWpaMessage), kInputIcon);
    }
  } else if (scratch.privacy != 0) {
    // 7. A WEP key into the chosen slot; the other three stay as they were.
    if (!FillWepKeySlot(key, &scratch.wepKeys[scratch.defaultKeyIndex])) {
      return Refuse(common::Text(kWepMessageKey, kWepMessage), kInputIcon);
    }
  }
  profile_ = scratch;
  return DialogResult::Accept();
}

}  // namespace station::ui
