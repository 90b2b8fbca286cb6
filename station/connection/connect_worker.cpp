#include "station/connection/connect_worker.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <span>
#include <vector>

#include "adapter/current_adapter.h"
#include "adapter/zadapter.h"
#include "common/secret.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "station/auth/auth_link.h"

namespace station {
namespace {

// An ad hoc-only station gives the cell a moment to form before asking for the link.
constexpr uint32_t kAdhocSettleMs = 500;

// How a profile's keys reach the driver, by its authentication mode.
enum class KeyKind {
  Wep,      // open, shared, automatic: no key, or the default WEP key
  WpaNone,  // ad hoc WPA: the pre-shared key as the group key
  Wpa,      // WPA, WPA-PSK, WPA2: the encryption status; the service brings the keys
  Other,    // a mode no key is programmed for
};

KeyKind KeyKindFor(uint32_t authMode) {
  switch (authMode) {
    case adapter::kAuthOpen:
    case adapter::kAuthShared:
    case adapter::kAuthAuto:
      return KeyKind::Wep;
    case adapter::kAuthWpaNone:
      return KeyKind::WpaNone;
    case adapter::kAuthWpa:
    case adapter::kAuthWpaPsk:
    case adapter::kAuthWpa2:
      return KeyKind::Wpa;
    default:
      return KeyKind::Other;
  }
}

bool SetWepKey(adapter::ZAdapter& adapter, const WirelessProfile& p) {
  adapter.RemoveKey();
  if (!p.privacy) {
    adapter.SetEncryptionStatus(adapter::kEncDisabled);  // its result does not stop the try
    return true;
  }
  if (p.defaultKeyIndex >= p.wepKeys.size()) return false;
  const WepKeySlot& slot = p.wepKeys[p.defaultKeyIndex];
  adapter::WepKey key;
  key.keyIndex = p.defaultKeyIndex;
  key.key.assign(slot.key.begin(),
                 slot.key.begin() + std::min<size_t>(slot.keyLength, slot.key.size()));
  const bool added = adapter.AddWepKey(key);
  common::Wipe(&key.key);
  if (!added) {
    platform::Trace("SetWEP Failed!\n");
    return false;
  }
  if (!adapter.SetEncryptionStatus(adapter::kEncWepEnabled)) {
    platform::Trace("SetWEPStatus enable failed!\n");
    return false;
  }
  return true;
}

bool SetWpaNoneKey(adapter::ZAdapter& adapter, const WirelessProfile& p) {
  const uint32_t status = EncryptionStatusForCipher(p.cipher);
  // AES takes the first half of the pre-shared key as its group key, TKIP all of it.
  const size_t length = status == adapter::kEncAesEnabled ? 16 : p.psk.size();
  adapter::AddKey key;
  key.key.assign(p.psk.begin(), p.psk.begin() + length);
  std::vector<uint8_t> buffer = key.Encode();
  const bool added = adapter.AddKey(buffer);
  common::Wipe(&buffer);
  common::Wipe(&key.key);
  if (!added) {
    platform::Trace("Set Key Error!\n");
    return false;
  }
  if (!adapter.SetEncryptionStatus(status)) {
    platform::Trace("Fail to set encryption mode\n");
    return false;
  }
  return true;
}

bool SetWpaEncryption(adapter::ZAdapter& adapter, const WirelessProfile& p) {
  if (!adapter.SetEncryptionStatus(EncryptionStatusForCipher(p.cipher))) {
    platform::Trace("Fail to set encryption mode\n");
    return false;
  }
  return true;
}

// False skips the profile.
bool SetKeys(adapter::ZAdapter& adapter, const WirelessProfile& p) {
  switch (KeyKindFor(p.authMode)) {
    case KeyKind::Wep:
      return SetWepKey(adapter, p);
    case KeyKind::WpaNone:
      return SetWpaNoneKey(adapter, p);
    case KeyKind::Wpa:
      return SetWpaEncryption(adapter, p);
    case KeyKind::Other:
      return true;
  }
  return true;
}

// WPA and 802.1X profiles go to the authentication service; for any other the service has
// nothing in progress. False skips the profile.
bool HandOff(adapter::ZAdapter& adapter, const WirelessProfile& p) {
  if (!auth::NeedsHandOver(p)) {
    auth::AuthInProgress().store(0);
    return true;
  }
  return auth::HandOverNetwork(p, adapter);
}

void Associate(adapter::ZAdapter& adapter, const WirelessProfile& p, uint32_t netToAcc) {
  if (!adapter.SetSsid(adapter::Ssid::FromText(p.SsidText()))) platform::Trace("SetSSID error\n");
  if (!p.adhoc) adapter.PrepareInfrastructureAssociation();
  if (netToAcc == kNetToAccAdhoc && p.adhoc) platform::Sleep(kAdhocSettleMs);
}

bool MediaConnected(adapter::ZAdapter& adapter) {
  uint32_t media = adapter::kMediaDisconnected;
  return adapter.QueryMediaConnectStatus(&media) && media == adapter::kMediaConnected;
}

// A driver request of the try failed: the adapter went, or it did not take the request.
ConnectFailure AdapterFailure(const adapter::ZAdapter& adapter) {
  const uint32_t status = adapter.LastStatus();
  const bool gone =
      status == adapter::kDriverStatusAdapterRemoved || status == adapter::kDriverStatusClosed;
  return ConnectFailure{gone ? FailureKind::AdapterGone : FailureKind::AdapterBusy};
}

// Why the link of a try did not come up, as the driver reports the association request.
ConnectFailure AssociationFailure(adapter::ZAdapter& adapter) {
  // Room for the fixed part and the request's and response's elements.
  std::array<uint8_t, 512> info{};
  uint32_t length = info.size();
  if (adapter.QueryAssociationInformation(info.data(), &length)) {
    return FailureFromAssociationInformation(
        std::span<const uint8_t>(info.data(), std::min<size_t>(length, info.size())));
  }
  switch (adapter.LastStatus()) {
    case adapter::kDriverStatusNotReady:
      return ConnectFailure{FailureKind::NotInRange};  // the driver found nobody to ask
    case adapter::kDriverStatusNotSupported:
    case adapter::kDriverStatusInvalidOid:
      // A driver that keeps no association information: the link did not come, nothing more
      // is known, and not finding the network is what that means most often.
      return ConnectFailure{FailureKind::NotInRange};
    default:
      return AdapterFailure(adapter);
  }
}

// Connected now, or after the adapter's retry interval (a second chance).
bool LinkCameUp(adapter::ZAdapter& adapter) {
  if (MediaConnected(adapter)) return true;
  platform::Sleep(adapter.ConnectRetryIntervalMs());
  return MediaConnected(adapter);
}

// The policies that keep a candidate out of the walk.
bool Allowed(const WirelessProfile& p, uint32_t netToAcc, uint32_t autoCon) {
  if (autoCon == 0 && !p.stored) return false;
  if (netToAcc == kNetToAccInfrastructure && p.adhoc) return false;
  if (netToAcc == kNetToAccAdhoc && !p.adhoc) return false;
  return true;
}

}  // namespace

uint32_t EncryptionStatusForCipher(uint32_t cipher) {
  switch (cipher) {
    case kCipherNone:
      return adapter::kEncDisabled;
    case kCipherWep40:
    case kCipherWep104:
      return adapter::kEncWepEnabled;
    case kCipherTkip:
      return adapter::kEncTkipEnabled;
    case kCipherWrap:
    case kCipherCcmp:
      return adapter::kEncAesEnabled;
    default:
      return adapter::kEncNotSupported;
  }
}

ConnectWorker::ConnectWorker(Configuration& config, ConnectHistory* history)
    : config_(config), history_(history) {}

ConnectWorker::~ConnectWorker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    if (state_ == State::Suspended) state_ = State::Running;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool ConnectWorker::RequestPass() {
  std::lock_guard lock(mutex_);
  switch (state_) {
    case State::NotStarted:
      state_ = State::Running;
      thread_ = std::thread([this] { Loop(); });
      break;
    case State::Suspended:
      state_ = State::Running;
      cv_.notify_all();
      break;
    case State::Running:
      break;  // the running pass absorbs it
  }
  return true;
}

ConnectWorker::State ConnectWorker::GetState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

bool ConnectWorker::WaitForPasses(uint64_t passes, uint32_t ms) const {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, std::chrono::milliseconds(ms),
                      [&] { return passes_.load() >= passes && state_ == State::Suspended; });
}

void ConnectWorker::Loop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    // A private copy of the shell's adapter: the lock is held only while copying.
    std::unique_ptr<adapter::ZAdapterRef> copy = adapter::CopyCurrentAdapter();
    if (copy) RunPass(copy->Adapter());
    copy.reset();
    std::unique_lock lock(mutex_);
    passes_.fetch_add(1);
    state_ = State::Suspended;
    cv_.notify_all();
    cv_.wait(lock, [this] { return state_ == State::Running || stop_; });
  }
}

void ConnectWorker::SetCurrentLocked(const WirelessProfile* network) {
  if (auto guard = ProfileListGuard::Try(kProfileLockMs)) {
    config_.SetCurrent(network ? config_.FindSameNetwork(*network) : nullptr);
  }
}

std::optional<ConnectWorker::Candidate> ConnectWorker::Resolve(const WirelessProfile& p) {
  auto guard = ProfileListGuard::Try(kProfileLockMs);
  if (!guard) return std::nullopt;
  Candidate c;
  WirelessProfile* found = config_.FindSameNetwork(p);
  config_.SetCurrent(found);
  c.live = found != nullptr;
  c.netToAcc = config_.netToAcc;
  c.autoCon = config_.autoCon;
  return c;
}

bool ConnectWorker::SetMode(adapter::ZAdapter& adapter, bool adhoc) {
  if (!adapter.SetInfrastructureMode(adhoc ? adapter::kModeAdhoc : adapter::kModeInfrastructure)) {
    platform::Trace("Set IBSS mode error!\n");
    return false;
  }
  if (adhoc && rateSetup_ == RateSetup::Pending) {
    adapter.DefaultRateSets(&desired_, &txRates_);
    adapter.SetRateSets(desired_, txRates_);
    rateSetup_ = RateSetup::Done;
  }
  return true;
}

std::optional<ConnectFailure> ConnectWorker::TryProfile(adapter::ZAdapter& adapter,
                                                        const WirelessProfile& p,
                                                        const Candidate& c) {
  if (!SetMode(adapter, p.adhoc != 0)) return AdapterFailure(adapter);
  if (adapter.SetAuthenticationMode(p.authMode)) {
    if (!SetKeys(adapter, p)) return AdapterFailure(adapter);
    if (!HandOff(adapter, p)) return ConnectFailure{FailureKind::ServiceUnavailable};
  } else {
    // Still tried with its SSID, with no key changed.
    auth::AuthInProgress().store(0);
    platform::Trace("SetAuthenticationMode enable failed!\n");
  }
  Associate(adapter, p, c.netToAcc);
  if (!LinkCameUp(adapter)) {
    ConnectFailure why = AssociationFailure(adapter);
    SetCurrentLocked(nullptr);
    return why;
  }
  // After an 802.1X association the service restarts its exchange; when it cannot, the walk
  // goes on with the next profile.
  if (p.dot1x && !auth::RestartAfterAssociation()) {
    return ConnectFailure{FailureKind::ServiceUnavailable};
  }
  return std::nullopt;
}

bool ConnectWorker::RunPass(adapter::ZAdapter& adapter) {
  if (uint32_t delay = adapter.ConnectDelayMs(); delay > 0) platform::Sleep(delay);
  uint32_t radio = 1;
  if (adapter.QueryRadio(&radio) && radio == 0) {
    platform::Trace("No radio\n");
    return false;
  }

  // The pass's copies of the profiles, keys included; each copy wipes its keys when the pass
  // ends, however it ends.
  std::vector<WirelessProfile> working;
  {
    auto guard = ProfileListGuard::Try(kProfileLockMs);
    if (!guard || config_.Count() == 0) return false;
    if (config_.CountTemporary() == config_.Count() && config_.autoCon == 0) {
      if (config_.Current()) {
        adapter.Disconnect();
        config_.SetCurrent(nullptr);
      }
      return true;
    }
    working.assign(config_.Profiles().begin(), config_.Profiles().end());
  }
  // A service that died is started again before a network needs it.
  if (std::any_of(working.begin(), working.end(),
                  [](const WirelessProfile& p) { return auth::NeedsHandOver(p); })) {
    auth::EnsureAuthService();
  }

  if (history_) history_->BeginPass();
  const WirelessProfile* joined = nullptr;
  bool preferredFailedInRange = false;  // a preferred network before the joined one was there
  for (const WirelessProfile& p : working) {
    // Without the lock the walk can neither record the current profile nor read the policies
    // that decide whether this profile may be tried, so it skips the profile.
    const std::optional<Candidate> c = Resolve(p);
    if (!c || !Allowed(p, c->netToAcc, c->autoCon)) continue;
    if (c->live && forceReconnect.load()) {
      adapter.Disconnect();
      SetCurrentLocked(nullptr);
    }
    const std::optional<ConnectFailure> failure = TryProfile(adapter, p, *c);
    if (!failure) {
      joined = &p;
      if (history_) {
        history_->RecordJoin(p.SsidText(), p.adhoc != 0,
                             JoinReasonFor(p, working, preferredFailedInRange),
                             auth::NeedsHandOver(p));
      }
      break;
    }
    if (p.stored && failure->kind != FailureKind::NotInRange) preferredFailedInRange = true;
    if (history_) history_->RecordFailure(p.SsidText(), p.adhoc != 0, *failure);
  }

  if (joined) {
    SetCurrentLocked(joined);
    return true;
  }
  adapter.Disconnect();
  SetCurrentLocked(nullptr);
  if (history_) history_->ClearJoin();
  return false;
}

JoinReason ConnectWorker::JoinReasonFor(const WirelessProfile& joined,
                                        const std::vector<WirelessProfile>& working,
                                        bool preferredFailedInRange) const {
  if (history_ && history_->IsChoice(joined.SsidText(), joined.adhoc != 0)) {
    return JoinReason::ChosenByPerson;
  }
  if (joined.stored) {
    return preferredFailedInRange ? JoinReason::PreferredAfterFailures
                                  : JoinReason::FirstPreferredInRange;
  }
  // A temporary network: one the survey found, joined because temporary networks are allowed.
  const auto open = std::count_if(working.begin(), working.end(), [](const WirelessProfile& p) {
    return !p.stored && !p.privacy && !auth::NeedsHandOver(p);
  });
  return open <= 1 ? JoinReason::OnlyOpenInRange : JoinReason::OpenInRange;
}

}  // namespace station
