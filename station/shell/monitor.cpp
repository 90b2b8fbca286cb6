// The tray monitor: the poll tick and its link-state machine, the scan tick, icons, tips and
// balloons.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "adapter/capability.h"
#include "adapter/current_adapter.h"
#include "adapter/supported_products.h"
#include "common/bytes.h"
#include "common/language_file.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/trace.h"
#include "station/auth/auth_link.h"
#include "station/connection/site_survey.h"
#include "station/shell/main_frame.h"
#include "station/ui/status_page.h"

namespace station::shell {
namespace {

using adapter::kMediaConnected;
using adapter::kMediaDisconnected;
using common::Text;
using platform::TrayIcon;

// A balloon closed by DismissBalloons needs a moment to go.
constexpr uint32_t kDismissWaitMs = 100;
// The gateway hand-over waits for the access-point controller's own start to settle.
constexpr uint32_t kGatewayHandOverWaitMs = 30000;
// The first survey waits this long after its scan request.
constexpr uint32_t kScanTickSurveyWaitMs = 1000;
// The scan period when the adapter cannot be asked for its own.
constexpr uint32_t kFallbackScanMs = 8000;
// An RSSI the driver did not report reads as the weakest level.
constexpr int32_t kNoRssi = -100;

bool SecuredByService(uint32_t encryptionStatus) {
  return encryptionStatus >= adapter::kEncTkipEnabled &&
         encryptionStatus <= adapter::kEncAesKeyAbsent;
}

void TraceBssid(const adapter::Mac& b) {
  platform::TraceF("\n %.2X,%.2X,%.2X,%.2X,%.2X,%.2X \n", b[0], b[1], b[2], b[3], b[4], b[5]);
}

// The associated SSID, empty when the query fails or reports more than 32 bytes.
std::string AssociatedSsid(adapter::ZAdapter& a) {
  adapter::Ssid ssid;
  return a.QuerySsid(&ssid) && ssid.length <= ssid.bytes.size() ? ssid.Text() : "";
}

}  // namespace

std::string CMainFrame::LevelText(int32_t rssi) const {
  // The tip names the level as the status page does (an unread RSSI counts as -100: Very Low).
  const station::ui::SignalLevel level = station::ui::SignalLevelOf(rssi);
  return Text(level.key, level.text);
}

std::string CMainFrame::ConnectedTip(const std::string& ssid, const std::string& level) const {
  std::string tip = Text("TOOLTIP2", "Connected to: ") + ssid + "\n";
  // Why this network, when a connect pass of ours joined it.
  if (std::optional<JoinReason> why = connects_.WhyJoined(ssid)) {
    tip += Text("TOOLTIP_WHY", "Why: ") + JoinReasonText(*why) + "\n";
  }
  return tip + Text("TOOLTIP3", "Signal Strength: ") + level;
}

void CMainFrame::NoteAuthenticationFailure() {
  std::optional<auth::AuthFailure> f = auth::ReadAuthFailure();
  if (!f || f->ssid.empty()) return;
  ConnectFailure failure;
  switch (f->kind) {
    case auth::AuthFailureKind::Handshake:
      failure.kind = FailureKind::WrongPassPhrase;
      break;
    case auth::AuthFailureKind::Rejected:
      failure.kind = FailureKind::Dot1xRejected;
      failure.serverReason = f->reason;
      break;
    case auth::AuthFailureKind::CertificateUntrusted:
      failure.kind = FailureKind::CertificateNotTrusted;
      break;
    case auth::AuthFailureKind::None:
    case auth::AuthFailureKind::Other:
      failure.kind = FailureKind::AuthenticationFailed;
      break;
  }
  connects_.RecordAuthenticationFailure(f->ssid, failure);
  TellChoiceFailure();
}

void CMainFrame::TellChoiceFailure() {
  if (!iconShown_ || windowsManaged_) return;
  std::optional<std::pair<std::string, ConnectFailure>> told = connects_.TakeChoiceFailure();
  if (!told) return;
  DismissBalloons();
  UpdateTrayIcon(currentIcon_, tipText_, CouldNotJoinText(told->first, told->second),
                 Text("TOOLTIP_CONNECT_TITLE", "Wireless Network Connection"));
}

bool CMainFrame::UpdateTrayIcon(TrayIcon icon, const std::string& tip, const std::string& balloon,
                                const std::string& title) {
  if (icon == TrayIcon::None) {
    iconShown_ = false;
    return window_.RemoveTrayIcon();
  }
  iconShown_ = true;
  // Cut by characters, as the shell counts them: a translated text or an SSID of multi-byte
  // characters is never cut inside a character.
  return window_.ShowTrayIcon(icon, platform::CutToChars(tip, platform::kTrayTipChars),
                              platform::CutToChars(balloon, platform::kTrayBalloonChars),
                              platform::CutToChars(title, platform::kTrayTitleChars));
}

void CMainFrame::DismissBalloons() {
  if (!balloonsStay_) return;
  window_.DismissBalloons();
  platform::Sleep(kDismissWaitMs);
}

void CMainFrame::ShowManaged() {
  tipText_ = Text("IDC_STATIC_ZERO_1", "Windows is currently managing this adapter");
  UpdateTrayIcon(currentIcon_, tipText_, "", "");
}

void CMainFrame::ShowAvailable(bool balloon) {
  const std::string line1 = Text("TOOLTIP1", "One or more wireless networks are available.");
  const std::string line2 = Text("TOOLTIP1-1", "To see a list of available networks, click here.");
  tipText_ = line1 + "\n" + line2;
  balloonTitle_ = line1;
  balloonText_ = line2;
  UpdateTrayIcon(currentIcon_, tipText_, balloon ? balloonText_ : "", balloon ? balloonTitle_ : "");
}

void CMainFrame::ShowUnavailable(bool balloon) {
  const std::string title = Text("TOOLTIP_CONNECT_TITLE", "Wireless Network Connection.");
  const std::string text = Text("TOOLTIP4", "Wireless Connection Unavailable.");
  tipText_ = title + "\n" + text;
  balloonTitle_ = title;
  balloonText_ = text;
  UpdateTrayIcon(currentIcon_, tipText_, balloon ? balloonText_ : "", balloon ? balloonTitle_ : "");
}

void CMainFrame::RequestConnect() {
  if (!worker_) worker_ = std::make_unique<ConnectWorker>(config_, &connects_);
  worker_->RequestPass();
}

void CMainFrame::ArmScanTimer(adapter::ZAdapter* adapter) {
  window_.SetTimer(kScanTimer, adapter ? adapter->ReconnectTimerIntervalMs() : kFallbackScanMs);
  scanTimerRunning_ = true;
}

bool CMainFrame::AccessPointHandOver(adapter::ZAdapter* adapter) {
  if (selectedKind_ == kNoAdapter || !adapter || !adapter->AccessPointMode()) return false;
  auto record =
      platform::RegGetValue(platform::RegRoot::CurrentUser, kIcsConfigKey, kIcsConfigValue);
  // A record that cannot be read counts as access-point mode.
  if (record && common::U32At(record->data, kIcsModeAt) == kIcsModeGateway) {
    platform::Sleep(kGatewayHandOverWaitMs);
    OnCommand(kCmdSwitchToGateway, 0);
  } else {
    OnCommand(kCmdSwitchToAp, 0);
  }
  return true;
}

void CMainFrame::FillCapabilityRecord(adapter::ZAdapter& adapter) {
  adapter::CapabilityRecord record;
  record.kind = selectedKind_;
  CapabilityCacheEntry& cache = capabilityCache_.at(std::min(selectedKind_, kNoAdapter));
  if (cache.valid) {
    record.wpaSupported = cache.wpaSupported;
    record.bestEncryption = cache.bestEncryption;
  } else if (windowsManaged_) {
    cache = CapabilityCacheEntry{};
  } else {
    bool supported = false;
    uint32_t best = 0;
    adapter.ProbeWpa(&supported, &best);
    record.wpaSupported = supported ? 1 : 0;
    record.bestEncryption = best;
    cache = {true, record.wpaSupported, best};
  }
  adapter::SetCapabilityRecord(record);
}

void CMainFrame::LoadProfiles() {
  if (auto guard = ProfileListGuard::Try(kProfileLockMs)) {
    config_.Load(profileKeyText_);
    profilesLoadedFor_ = selectedName_;
  }
}

std::unique_ptr<adapter::ZAdapterRef> CMainFrame::Reselect() {
  forceEnumerate_ = 0;
  adapter::ReplaceAdapterList(adapters_, adapter::EnumerateSupportedAdapters());
  const adapter::AdapterEntry* taken = nullptr;
  if (adapters_.Empty()) {
    selectedKind_ = kNoAdapter;
    selectedName_.clear();
    menuCheckedName_.clear();
    // A board that is there but did not answer (a failed open or identity query right after it
    // was plugged) sends no second device change: look again on every tick until one answers.
    forceEnumerate_ = 1;
  } else if (selectedKind_ == kNoAdapter) {
    taken = &adapters_[0];
    selectedIndex_ = 0;
    selectedName_ = taken->info->NumberText();
  } else if (!selectedName_.empty()) {
    for (size_t i = 0; i < adapters_.Count() && !taken; ++i) {
      if (adapters_[i].info->NumberText() == selectedName_) {
        taken = &adapters_[i];
        selectedIndex_ = static_cast<uint32_t>(i);
      }
    }
    if (!taken) {
      taken = &adapters_[0];
      selectedIndex_ = 0;
      selectedName_ = taken->info->NumberText();
    }
  }
  if (!taken) {
    adapter::SetCurrentAdapter(nullptr);
    selectedKind_ = kNoAdapter;
    return nullptr;
  }
  // The current reference is shared with the worker and the survey; the tick works on its own.
  adapter::SetCurrentAdapter(std::make_unique<adapter::ZAdapterRef>(*taken->ref));
  auto tickRef = std::make_unique<adapter::ZAdapterRef>(*taken->ref);
  selectedKind_ = taken->product;
  if (profilesLoadedFor_ != selectedName_) {
    profileKeyText_ = taken->ref->Adapter().DriverKeyPath();
    LoadProfiles();
  }
  FillCapabilityRecord(tickRef->Adapter());
  return tickRef;
}

void CMainFrame::CloseStationDialogs() {
  using platform::kDialogCancel;
  using platform::kDialogClose;
  if (dialogs_->AvailableNetworksOpen()) {
    dialogs_->SendCommand(Text("TITLE", "Wireless Network Connection"), kDialogCancel);
  }
  if (dialogs_->PropertySheetOpen()) {
    dialogs_->SendCommand(Text("AVTITLE", "Advance"), kDialogClose);
    dialogs_->SendCommand(Text("ASTITLE", "Association"), kDialogCancel);
    dialogs_->SendCommand(Text("PRTITLE", "Wireless Network Properties"), kDialogClose);
    dialogs_->SendCommand(Text("STADVTITLE", "Advance Settings"), kDialogCancel);
    // The sheet's own title (its default is "Wireless Connection", not the available-networks
    // dialog's "Wireless Network Connection", which would miss it without a language file).
    dialogs_->SendCommand(Text("DlgTitle", "Wireless Connection"), kDialogCancel);
  }
}

void CMainFrame::PollTick() {
  // One reference to the current adapter serves every step of this tick.
  std::unique_ptr<adapter::ZAdapterRef> ref;
  if (selectedKind_ != kNoAdapter) ref = adapter::CopyCurrentAdapter();
  if (AccessPointHandOver(ref ? &ref->Adapter() : nullptr)) return;
  window_.KillTimer(kPollTimer);
  windowsManagedBefore_ = windowsManaged_;
  windowsManaged_ = IsWindowsManagingAdapter() ? 1 : 0;
  if (forceEnumerate_ || (windowsManagedBefore_ == 1 && windowsManaged_ == 0)) {
    ref = Reselect();
  } else if (selectedKind_ != kNoAdapter && profilesLoadedFor_ != selectedName_) {
    LoadProfiles();  // the lock timed out when the adapter was selected
  }

  if (selectedKind_ == kNoAdapter) {
    CloseStationDialogs();
    adapter::SetCurrentAdapter(nullptr);
    if (iconShown_) {
      tipText_ = "CLOSE";
      UpdateTrayIcon(TrayIcon::None, tipText_, "", "");
    }
    window_.SetTimer(kPollTimer, pollPeriodMs_);
    return;
  }

  previousIcon_ = currentIcon_;
  if (ref && !iconShown_ && !windowsManaged_) ref->Adapter().Disconnect();

  tickSignal_.reset();
  uint32_t now = kMediaDisconnected;
  if (!ref || !ref->Adapter().QueryMediaConnectStatus(&now)) {
    MediaStatusFailed();
  } else {
    const bool wasUp = lastMediaState_ == kMediaConnected, isUp = now == kMediaConnected;
    if (!wasUp && isUp) {
      BranchConnected(ref->Adapter());
    } else if (wasUp && !isUp) {
      BranchDisconnected(ref->Adapter());
    } else if (isUp) {
      BranchStillConnected(ref->Adapter());
    } else {
      BranchStillDisconnected(ref->Adapter());
    }
  }
  history_.RecordSignal(platform::NowMs(), tickSignal_);
  TellChoiceFailure();

  if (!iconShown_) {
    tipText_ = "START";
    currentIcon_ = auth::AuthInProgress().load() ? TrayIcon::Authenticating : TrayIcon::Connected;
    UpdateTrayIcon(currentIcon_, tipText_, "", "");
  }
  pollPeriodMs_ = ref ? ref->Adapter().DevicePollingIntervalMs() : pollPeriodMs_;
  window_.SetTimer(kPollTimer, pollPeriodMs_);
}

void CMainFrame::MediaStatusFailed() {
  auth::StopAuthentication();
  // No answer is no link: a traffic icon beside the networks-available tip would contradict it.
  currentIcon_ = TrayIcon::NotConnected;
  if (tooltipState_ != TipState::Available) {
    if (!windowsManaged_) {
      ShowAvailable(true);
    } else if (windowsManaged_ != windowsManagedBefore_) {
      ShowManaged();
    }
    tooltipState_ = TipState::Available;
  }
}

void CMainFrame::BranchConnected(adapter::ZAdapter& a) {
  window_.KillTimer(kScanTimer);
  scanTimerRunning_ = false;
  currentIcon_ = auth::AuthInProgress().load() ? TrayIcon::Authenticating : TrayIcon::Connected;
  // Whether the connection manager has a current profile decides the tip. When the list is
  // locked past the limit that step is skipped: the next tick checks the association again.
  std::optional<bool> hasCurrent;
  if (auto guard = ProfileListGuard::Try(kProfileLockMs)) hasCurrent = config_.Current() != nullptr;
  if (hasCurrent && !*hasCurrent) {
    if (windowsManaged_) {
      DismissBalloons();
      ShowManaged();
      tooltipState_ = TipState::Connected;
    } else {
      RequestConnect();  // the worker decides about this association
    }
  } else if (hasCurrent) {
    int32_t rssi = kNoRssi;
    if (a.QueryRssi(&rssi)) tickSignal_ = rssi;
    tipText_ = ConnectedTip(AssociatedSsid(a), LevelText(rssi));
    balloonText_ = tipText_;
    balloonTitle_ = Text("TOOLTIP_CONNECT_TITLE", "Wireless Network Connection");
    DismissBalloons();
    if (windowsManaged_) {
      ShowManaged();
    } else {
      UpdateTrayIcon(currentIcon_, tipText_, balloonText_, balloonTitle_);
    }
    tooltipState_ = TipState::Connected;
  }
  lastMediaState_ = kMediaConnected;
  adapter::Mac bssid;
  if (a.QueryBssid(&bssid)) {
    savedBssid_ = bssid;
    platform::Trace("\nFrom Disconnected to Connected.\n");
    TraceBssid(bssid);
  } else {
    a.Disconnect();
  }
}

void CMainFrame::BranchDisconnected(adapter::ZAdapter& a) {
  auth::StopAuthentication();
  if (!scanTimerRunning_) ArmScanTimer(&a);
  if (!windowsManaged_) RequestConnect();
  size_t temp = 0;  // stays 0 when the list is locked past the limit
  if (auto guard = ProfileListGuard::Try(kProfileLockMs)) temp = config_.CountTemporary();
  currentIcon_ = TrayIcon::NotConnected;
  DismissBalloons();
  const TipState state = temp > 0 ? TipState::Available : TipState::Unavailable;
  if (windowsManaged_) {
    ShowManaged();
  } else if (state == TipState::Available) {
    ShowAvailable(true);
  } else {
    ShowUnavailable(true);
  }
  tooltipState_ = state;
  lastMediaState_ = kMediaDisconnected;
  connects_.ClearJoin();
  platform::Trace("\nFrom Connected to Disconnected.\n");
  savedBssid_ = {};
}

TrayIcon CMainFrame::AuthenticationIcon(bool* serviceRestarted) {
  uint8_t status = auth::kAuthStatusInProgress;
  switch (auth::ReadAuthStatus(&status)) {
    case auth::AuthStatusRead::Ok:
      break;
    case auth::AuthStatusRead::NoMapping:
      // The service died during the exchange: once it runs again the link is dropped, so the
      // next pass hands the network over to the new one instead of waiting for good.
      *serviceRestarted = !windowsManaged_ && auth::EnsureAuthService();
      return TrayIcon::AuthFailed;
    case auth::AuthStatusRead::NoView:
      return TrayIcon::AuthFailed;
  }
  if (status == auth::kAuthStatusSuccess) {
    auth::AuthInProgress().store(0);
    return currentIcon_;  // the traffic icons take over below
  }
  return status == auth::kAuthStatusFailed ? TrayIcon::AuthFailed : TrayIcon::Authenticating;
}

void CMainFrame::BranchStillConnected(adapter::ZAdapter& a) {
  window_.KillTimer(kScanTimer);
  scanTimerRunning_ = false;
  adapter::Mac bssid;
  if (a.QueryBssid(&bssid)) {
    TraceBssid(bssid);
    if (bssid != savedBssid_) {
      platform::Trace("AP has been Changed. Roaming?\n");
      savedBssid_ = bssid;
      uint32_t status = 0;
      if (a.QueryEncryptionStatus(&status)) {
        if (SecuredByService(status)) auth::ResendEapolStart(bssid);
      } else {
        platform::Trace("failed to get wep status\n");
      }
    }
  }
  bool serviceRestarted = false;
  if (auth::AuthInProgress().load()) currentIcon_ = AuthenticationIcon(&serviceRestarted);
  int32_t rssi = kNoRssi;
  if (a.QueryRssi(&rssi)) tickSignal_ = rssi;
  const std::string level = LevelText(rssi);
  a.QueryTransmitOk(&sentNow_);
  a.QueryReceiveOk(&receivedNow_);
  if (!auth::AuthInProgress().load()) {
    const bool sent = sentNow_ != sentBefore_, received = receivedNow_ != receivedBefore_;
    currentIcon_ = sent && received ? TrayIcon::TrafficBoth
                   : sent           ? TrayIcon::TrafficSent
                   : received       ? TrayIcon::TrafficReceived
                                    : TrayIcon::Connected;
  }
  sentBefore_ = sentNow_;
  receivedBefore_ = receivedNow_;
  const std::string name = AssociatedSsid(a);
  tipText_ = ConnectedTip(name, level);
  uint32_t mode = adapter::kModeInfrastructure;
  a.QueryInfrastructureMode(&mode);

  if (windowsManaged_) {
    if (currentIcon_ != previousIcon_ && !auth::AuthInProgress().load()) ShowManaged();
  } else {
    UpdateTrayIcon(currentIcon_, tipText_, "", "");
    // Is the association wanted? Skipped when the list is locked past the limit.
    if (auto guard = ProfileListGuard::Try(kProfileLockMs)) {
      const WirelessProfile* current = config_.Current();
      const bool onlyTemporary = config_.Count() == config_.CountTemporary();
      const bool drop = serviceRestarted || (onlyTemporary && config_.autoCon == 0) || !current ||
                        current->SsidText().compare(0, name.size(), name) != 0 ||
                        (current->adhoc && mode == adapter::kModeInfrastructure) ||
                        (!current->adhoc && mode == adapter::kModeAdhoc);
      if (drop) {
        a.Disconnect();
        config_.SetCurrent(nullptr);
        connects_.ClearJoin();
      }
    }
  }
  tooltipState_ = TipState::Connected;
  lastMediaState_ = kMediaConnected;
}

void CMainFrame::BranchStillDisconnected(adapter::ZAdapter& a) {
  if (!scanTimerRunning_) ArmScanTimer(&a);
  currentIcon_ = TrayIcon::NotConnected;
  // Everything read from the list is read under its lock; on a time-out it all stays 0.
  size_t temp = 0, total = 0;
  bool autoCon = false;
  if (auto guard = ProfileListGuard::Try(kProfileLockMs)) {
    temp = config_.CountTemporary();
    total = config_.Count();
    autoCon = config_.autoCon != 0;
  }
  if (!windowsManaged_ && (total > temp || (temp >= 1 && autoCon))) RequestConnect();
  const TipState state = temp > 0 ? TipState::Available : TipState::Unavailable;
  if (windowsManaged_) {
    if (currentIcon_ != previousIcon_) ShowManaged();
  } else if (state == TipState::Available) {
    ShowAvailable(tooltipState_ != state);
  } else {
    ShowUnavailable(tooltipState_ != state);
  }
  tooltipState_ = state;
}

void CMainFrame::ScanTick() {
  // The survey rebuilds the temporary profiles, so the list stays locked for the whole of it;
  // when it cannot be had within the limit this tick does without a survey.
  if (selectedKind_ != kNoAdapter && !dialogs_->SurveySuspended()) {
    if (auto guard = ProfileListGuard::Try(kProfileLockMs)) {
      DoSiteSurvey(config_, true, kScanTickSurveyWaitMs, {}, true);
    }
  }
  { adapter::AdapterLockGuard settle; }  // a request in flight completes before re-arming
  if (selectedKind_ != kNoAdapter) {
    std::unique_ptr<adapter::ZAdapterRef> ref = adapter::CopyCurrentAdapter();
    window_.KillTimer(kScanTimer);
    ArmScanTimer(ref ? &ref->Adapter() : nullptr);
  }
}

DisconnectResult CMainFrame::DisconnectNow() {
  if (selectedKind_ == kNoAdapter) return DisconnectResult::NoAdapter;
  std::unique_ptr<adapter::ZAdapterRef> ref = adapter::CopyCurrentAdapter();
  uint32_t media = kMediaDisconnected;
  if (!ref || !ref->Adapter().QueryMediaConnectStatus(&media)) return DisconnectResult::Failed;
  if (lastMediaState_ == kMediaDisconnected) return DisconnectResult::AlreadyDown;
  if (media != kMediaConnected || !ref->Adapter().Disconnect()) return DisconnectResult::Failed;
  // The link is down either way; a locked list keeps its current profile until the next tick.
  if (auto guard = ProfileListGuard::Try(kProfileLockMs)) config_.SetCurrent(nullptr);
  return DisconnectResult::Done;
}

}  // namespace station::shell
