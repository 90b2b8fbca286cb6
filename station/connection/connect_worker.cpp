#include "station/connection/connect_worker.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "adapter/current_adapter.h"
#include "adapter/zadapter.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "station/auth/auth_link.h"

namespace station {

uint32_t EncryptionStatusForCipher(uint32_t cipher) {
  switch (cipher) {
    case 0:
      return adapter::kEncDisabled;
    case 1:
    case 5:
      return adapter::kEncWepEnabled;
    case 2:
      return adapter::kEncTkipEnabled;
    case 3:
    case 4:
      return adapter::kEncAesEnabled;
    default:
      return adapter::kEncNotSupported;
  }
}

ConnectWorker::ConnectWorker(Configuration& config) : config_(config) {}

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

bool ConnectWorker::TryProfile(adapter::ZAdapter& adapter, const WirelessProfile& p) {
  const bool adhoc = p.adhoc != 0;
  if (!adapter.SetInfrastructureMode(adhoc ? 0 : 1)) {
    platform::Trace("Set IBSS mode error!\n");
    return false;
  }
  if (adhoc && rateSetup_ == 1) {
    adapter.DefaultRateSets(&desired_, &txRates_);
    adapter.SetRateSets(desired_, txRates_);
    rateSetup_ = 0;
  }

  if (!adapter.SetAuthenticationMode(p.authMode)) {
    // Still tried with its SSID, with no key changed.
    auth::AuthInProgress().store(0);
    platform::Trace("SetAuthenticationMode enable failed!\n");
  } else {
    const uint32_t status = EncryptionStatusForCipher(p.cipher);
    switch (p.authMode) {
      case 0:
      case 1:
      case 2:
        adapter.RemoveKey();
        if (!p.privacy) {
          adapter.SetEncryptionStatus(adapter::kEncDisabled);
        } else {
          if (p.defaultKeyIndex > 3) return false;
          const WepKeySlot& slot = p.wepKeys[p.defaultKeyIndex];
          adapter::WepKey key;
          key.keyIndex = p.defaultKeyIndex;
          key.key.assign(slot.key.begin(),
                         slot.key.begin() + std::min<uint32_t>(slot.keyLength, 16));
          if (!adapter.AddWepKey(key)) {
            platform::Trace("SetWEP Failed!\n");
            return false;
          }
          if (!adapter.SetEncryptionStatus(adapter::kEncWepEnabled)) {
            platform::Trace("SetWEPStatus enable failed!\n");
            return false;
          }
        }
        break;
      case 5: {
        adapter::AddKey key;
        const size_t length = status == adapter::kEncAesEnabled ? 16 : 32;
        key.key.assign(p.psk.begin(), p.psk.begin() + length);
        std::vector<uint8_t> buffer = key.Encode();
        bool added = adapter.AddKey(buffer);
        std::fill(buffer.begin(), buffer.end(), uint8_t{0});
        std::fill(key.key.begin(), key.key.end(), uint8_t{0});
        if (!added) {
          platform::Trace("Set Key Error!\n");
          return false;
        }
        if (!adapter.SetEncryptionStatus(status)) {
          platform::Trace("Fail to set encryption mode\n");
          return false;
        }
        break;
      }
      case 3:
      case 4:
      case 6:
        if (!adapter.SetEncryptionStatus(status)) {
          platform::Trace("Fail to set encryption mode\n");
          return false;
        }
        break;
      default:
        break;
    }
    if (auth::NeedsHandOver(p)) {
      if (!auth::HandOverNetwork(p, adapter)) return false;
    } else {
      auth::AuthInProgress().store(0);
    }
  }

  if (!adapter.SetSsid(adapter::Ssid::FromText(p.SsidText()))) platform::Trace("SetSSID error\n");
  if (!adhoc) adapter.PrepareInfrastructureAssociation();
  if (config_.netToAcc == kNetToAccAdhoc && adhoc) platform::Sleep(500);

  uint32_t media = adapter::kMediaDisconnected;
  bool connected = adapter.QueryMediaConnectStatus(&media) && media == adapter::kMediaConnected;
  if (!connected) {
    platform::Sleep(adapter.ConnectRetryIntervalMs());
    connected = adapter.QueryMediaConnectStatus(&media) && media == adapter::kMediaConnected;
  }
  if (!connected) {
    SetCurrentLocked(nullptr);
    return false;
  }
  return !p.dot1x || auth::RestartAfterAssociation();
}

bool ConnectWorker::RunPass(adapter::ZAdapter& adapter) {
  if (uint32_t delay = adapter.ConnectDelayMs(); delay > 0) platform::Sleep(delay);
  uint32_t radio = 1;
  if (adapter.QueryRadio(&radio) && radio == 0) {
    platform::Trace("No radio\n");
    return false;
  }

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

  const WirelessProfile* joined = nullptr;
  for (const WirelessProfile& p : working) {
    bool live = false;
    if (auto guard = ProfileListGuard::Try(kProfileLockMs)) {
      WirelessProfile* found = config_.FindSameNetwork(p);
      config_.SetCurrent(found);
      live = found != nullptr;
    }
    if (config_.autoCon == 0 && !p.stored) continue;
    if (config_.netToAcc == kNetToAccInfrastructure && p.adhoc) continue;
    if (config_.netToAcc == kNetToAccAdhoc && !p.adhoc) continue;
    if (live && forceReconnect.load()) {
      adapter.Disconnect();
      SetCurrentLocked(nullptr);
    }
    if (TryProfile(adapter, p)) {
      joined = &p;
      break;
    }
  }

  if (joined) {
    SetCurrentLocked(joined);
    return true;
  }
  adapter.Disconnect();
  SetCurrentLocked(nullptr);
  return false;
}

}  // namespace station
