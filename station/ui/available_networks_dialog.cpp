#include "station/ui/available_networks_dialog.h"

#include <algorithm>
#include <optional>

#include "adapter/capability.h"
#include "adapter/ndis.h"
#include "common/language_file.h"
#include "station/connection/configuration.h"
#include "station/connection/site_survey.h"
#include "station/ui/key_rules.h"

namespace station::ui {
namespace {

// Used when there is no adapter to ask for its survey wait.
constexpr uint32_t kDefaultSurveyWaitMs = 3000;
// The opening text and the WEP network's text share their key; the WEP default holds a tab
// where the opening one has a space.
constexpr const char* kOpeningWepDefault =
    "This network requires the use of a network key(WEP). To access this network, type the key, "
    "and click Connect.";
constexpr const char* kSelectedWepDefault =
    "This network requires the use of a network key(WEP). To access this network, type\tthe key, "
    "and click Connect.";

// The key slot a profile's default key index names. A stored index above 3 names no slot: the
// first one stands in for it.
size_t KeySlotIndex(const WirelessProfile& p) {
  return p.defaultKeyIndex < p.wepKeys.size() ? p.defaultKeyIndex : 0;
}

// Whether the adapter's probed best cipher carries the profile's cipher.
bool CipherSupported(uint32_t cipher) {
  const uint32_t best = adapter::GetCapabilityRecord().bestEncryption;
  if (cipher == kCipherTkip) return SupportsTkip(best);
  if (cipher == kCipherWrap || cipher == kCipherCcmp) return SupportsAes(best);
  return true;
}

bool PskMode(uint32_t mode) {
  return mode == adapter::kAuthWpaPsk || mode == adapter::kAuthWpaNone;
}

}  // namespace

AvailableNetworksDialog::AvailableNetworksDialog(StationServices& services) : services_(services) {
  LoadTexts();
}

void AvailableNetworksDialog::LoadTexts() {
  texts_.title = common::Text("TITLE", "Wireless Network Connection");
  texts_.intro = common::Text("AVAILSTATIC1",
                              "The following wireless networks are available. To access a "
                              "wireless network, select it from the list, and then click Connect.");
  texts_.listLabel = common::Text("AVAILSTATIC2", "Available wireless networks:");
  texts_.advancedHint = common::Text(
      "AVAILSTATIC5", "If you are having difficulty connecting to a network, click Advanced.");
  texts_.advanced = common::Text("BUTTON1", "Advanced");
  texts_.connect = common::Text("BUTTON2", "Connect");
  texts_.cancel = common::Text("BUTTON3", "Cancel");
  keyLabel_.text = common::Text("AVAILSTATIC4", "Network key:");
  SetExplanation(explain_);
}

void AvailableNetworksDialog::SetExplanation(Explain which) {
  explain_ = which;
  switch (which) {
    case Explain::None:
      explanation_.text.clear();
      return;
    case Explain::Opening:
      explanation_.text = common::Text("AVAILSTATIC3", kOpeningWepDefault);
      return;
    case Explain::Wpa:
      explanation_.text = common::Text(
          "AVAILSTATIC_WPA",
          "This network is protected by WPA, please click Advanced button for configuration.");
      return;
    case Explain::Encryption:
      explanation_.text =
          common::Text("AVAILSTATIC_ENCRY",
                       "Sorry, your network device do not support the encryption mode which is "
                       "required by this access point.");
      return;
    case Explain::Psk:
      explanation_.text = common::Text(
          "AVAILSTATIC_PSK",
          "This network is protected by password, please enter 8 - 63 ascii characters.");
      return;
    case Explain::NoKey:
      explanation_.text =
          common::Text("AVAILSTC_NO_KEY",
                       "This wireless network is not secure. Data sent over this network might be "
                       "subject to unauthorized access.");
      return;
    case Explain::Wep:
      explanation_.text = common::Text("AVAILSTATIC3", kSelectedWepDefault);
      return;
  }
}

void AvailableNetworksDialog::Fill() {
  entries_.clear();
  items_.clear();
  selection_ = kNoSelection;
  keyText_ = {};
  shownKey_ = {};
  connectEnabled_ = false;
  keyEditEnabled_ = false;
  keyLabel_.enabled = false;
  explanation_.enabled = false;
  SetExplanation(Explain::Opening);

  auto guard = ProfileListGuard::Try(kProfileLockMs);
  if (!guard) return;
  Configuration& config = services_.Config();
  uint32_t waitMs = kDefaultSurveyWaitMs;
  if (auto copy = services_.CopyCurrentAdapter()) waitMs = (*copy)->SurveyWaitIntervalMs();
  if (!DoSiteSurvey(config, true, waitMs, {}, false)) return;

  const WirelessProfile* current = config.Current();
  for (const adapter::BssidEntry& record : adapter::DecodeBssidList(config.bssidList)) {
    // Built as the survey builds its profiles, so the SSID text matches theirs.
    WirelessProfile network;
    network.SetSsid(record.ssid.Text());
    network.adhoc = record.infrastructureMode == adapter::kModeAdhoc ? 1 : 0;
    // An earlier record of the same network already has its entry.
    if (std::any_of(entries_.begin(), entries_.end(),
                    [&](const Entry& e) { return e.profile.SameNetwork(network); })) {
      continue;
    }
    // The survey adds no profile for a name the list already holds in the other mode: such a
    // network cannot be joined from here, so it is left out.
    const WirelessProfile* profile = config.FindSameNetwork(network);
    if (!profile) continue;
    NetworkListItem item;
    item.ssid = network.SsidText();
    const bool inUse = current && current->SameNetwork(network);
    if (network.adhoc) {
      item.icon = inUse ? NetworkIcon::AdHocInUse : NetworkIcon::AdHoc;
    } else {
      item.icon = inUse && current->bssid == record.mac ? NetworkIcon::AccessPointInUse
                                                        : NetworkIcon::AccessPoint;
    }
    items_.push_back(std::move(item));
    entries_.push_back(Entry{*profile});
  }
  RefreshFailures();
}

void AvailableNetworksDialog::Select(int index) {
  selection_ = index >= 0 && static_cast<size_t>(index) < entries_.size() ? index : kNoSelection;
  ApplySelection();
}

void AvailableNetworksDialog::ApplySelection() {
  // Every selection starts from cleared key controls, so nothing of the previous network stays.
  keyText_ = {};
  keyEditEnabled_ = false;
  keyLabel_.enabled = false;
  connectEnabled_ = false;
  if (selection_ == kNoSelection) {
    explanation_.enabled = false;
    SetExplanation(Explain::None);
    shownKey_ = {};
    return;
  }
  explanation_.enabled = true;
  const WirelessProfile& p = entries_[static_cast<size_t>(selection_)].profile;
  switch (p.authMode) {
    case adapter::kAuthWpaPsk:
    case adapter::kAuthWpaNone:
      keyText_ = common::SecretString(p.PassphraseText());
      if (!CipherSupported(p.cipher)) {
        SetExplanation(Explain::Encryption);
        break;
      }
      connectEnabled_ = true;
      SetExplanation(Explain::Psk);
      keyEditEnabled_ = keyLabel_.enabled = true;
      break;
    case adapter::kAuthOpen:
    case adapter::kAuthShared:
      connectEnabled_ = true;
      SetExplanation(Explain::NoKey);
      if (p.privacy) {
        keyText_ = common::SecretString(SlotText(p.wepKeys[KeySlotIndex(p)]));
        SetExplanation(Explain::Wep);
        keyEditEnabled_ = keyLabel_.enabled = true;
      }
      break;
    default:
      // WPA with 802.1X, WPA2 and modes this dialog does not know are set up in Advanced.
      SetExplanation(Explain::Wpa);
      break;
  }
  shownKey_ = keyText_;
}

void AvailableNetworksDialog::SetKeyText(std::string_view text) {
  keyText_ = common::SecretString(text);
}

std::optional<std::string> AvailableNetworksDialog::CheckKey(WirelessProfile* scratch) const {
  if (PskMode(scratch->authMode)) {
    if (!FillPassphrase(keyText_.view(), scratch)) {
      return common::Text(kWpaMessageKey, kWpaMessage);
    }
    return std::nullopt;
  }
  if (scratch->privacy &&
      (scratch->authMode == adapter::kAuthOpen || scratch->authMode == adapter::kAuthShared)) {
    const size_t slot = KeySlotIndex(*scratch);
    if (!FillWepKeySlot(keyText_.view(), &scratch->wepKeys[slot])) {
      return common::Text(kWepMessageKey, kWepMessage);
    }
    scratch->defaultKeyIndex = static_cast<uint32_t>(slot);
  }
  return std::nullopt;
}

void AvailableNetworksDialog::ShowMessage(const std::string& text) {
  services_.Window().MessageBox(text, texts_.title, platform::MessageBoxKind::Ok,
                                platform::MessageBoxIcon::Exclamation);
}

void AvailableNetworksDialog::MakeFirstPreferred(const WirelessProfile& chosen) {
  Configuration& config = services_.Config();
  // A new network goes in at the head (and is then the first preferred network itself); a known
  // one is overwritten in its place and then changes places with the first preferred network.
  config.AddOrReplaceStored(chosen);
  config.SwapWithFirstStored(chosen);
}

AvailableNetworksDialog::ConnectResult AvailableNetworksDialog::Connect() {
  if (selection_ != kNoSelection && !connectEnabled_) return ConnectResult::NoSelection;
  std::optional<ProfileListGuard> guard(ProfileListGuard::Try(kProfileLockMs));
  if (!*guard) {
    ShowMessage(kProfileListBusyMessage);
    return ConnectResult::Busy;
  }
  if (selection_ == kNoSelection) {
    Save();
    return ConnectResult::NoSelection;
  }

  Entry& entry = entries_[static_cast<size_t>(selection_)];
  const bool keyChanged = !common::ConstantTimeEqual(keyText_.view(), shownKey_.view());
  // The checks fill a scratch copy: a refused key leaves the entry and the list as they were.
  WirelessProfile scratch = entry.profile;
  if (keyChanged) {
    if (auto message = CheckKey(&scratch)) {
      guard.reset();  // nobody waits on the list while the message is up
      ShowMessage(*message);
      return ConnectResult::Rejected;
    }
  }
  scratch.seen = 1;
  entry.profile = scratch;
  MakeFirstPreferred(scratch);

  // The list changed: drop the link so the connect pass starts from the new head.
  if (auto copy = services_.CopyCurrentAdapter()) {
    (*copy)->ReleaseIpAddress();
    (*copy)->Disconnect();
  }
  // Saved while the list is still held; the pass only reads it.
  Save();
  guard.reset();
  // The person chose it: a failure to join it is told in a balloon.
  if (ConnectHistory* history = services_.Connects()) {
    history->NoteChoice(scratch.SsidText(), scratch.adhoc != 0);
  }
  services_.StartConnectPass();
  keyText_ = {};
  shownKey_ = {};
  return ConnectResult::Connected;
}

void AvailableNetworksDialog::Save() {
  const std::string path = services_.ProfileKeyPath();
  if (!path.empty()) services_.Config().Save(path);
}

void AvailableNetworksDialog::Cancel() {
  keyText_ = {};
}

void AvailableNetworksDialog::Relabel() {
  LoadTexts();
  RefreshFailures();
}

void AvailableNetworksDialog::RefreshFailures() {
  ConnectHistory* history = services_.Connects();
  for (size_t i = 0; i < items_.size() && i < entries_.size(); ++i) {
    const WirelessProfile& p = entries_[i].profile;
    std::optional<ConnectFailure> failure =
        history ? history->LastFailure(p.SsidText(), p.adhoc != 0) : std::nullopt;
    items_[i].lastFailure = failure ? FailureText(*failure) : std::string();
  }
}

}  // namespace station::ui
