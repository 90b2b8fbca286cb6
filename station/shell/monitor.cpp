// The tray monitor: the poll tick and its link-state machine, the scan tick, icons, tips and
// balloons.
#include <cstdio>
#include <cstring>

#include "adapter/capability.h"
#include "adapter/current_adapter.h"
#include "adapter/supported_products.h"
#include "common/language_file.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/trace.h"
#include "station/auth/auth_link.h"
#include "station/connection/site_survey.h"
#include "station/shell/main_frame.h"

namespace station::shell {
namespace {

using common::Text;
using platform::TrayIcon;

std::string CutTo(const std::string& s, size_t n) {
  return s.size() > n ? s.substr(0, n) : s;
}

}  // namespace

std::string CMainFrame::LevelText(int32_t rssi) const {
  if (rssi < -80) return Text("QUALITYLEVEL5", "Very Low");
  if (rssi <= -71) return Text("QUALITYLEVEL4", "Low");
  if (rssi <= -61) return Text("QUALITYLEVEL3", "Good");
  if (rssi <= -51) return Text("QUALITYLEVEL2", "Very Good");
  return Text("QUALITYLEVEL1", "Excellent");
}

std::string CMainFrame::ConnectedTip(const std::string& ssid, const std::string& level) const {
  return Text("TOOLTIP2", "Connected to: ") + ssid + "\n" + Text("TOOLTIP3", "Signal Strength: ") +
         level;
}

bool CMainFrame::UpdateTrayIcon(TrayIcon icon, const std::string& tip, const std::string& balloon,
                                const std::string& title) {
  if (icon == TrayIcon::None) {
    iconShown_ = false;
    return window_.RemoveTrayIcon();
  }
  iconShown_ = true;
  // A shell of version 5 or later: tip 125, balloon 250, title 60 characters.
  return window_.ShowTrayIcon(icon, CutTo(tip, 125), CutTo(balloon, 250), CutTo(title, 60));
}

void CMainFrame::DismissBalloons() {
  // Only the 5.x and 4.90 shells leave balloons standing.
  const bool applies =
      (osVersion_.platformId == 2 && osVersion_.major == 5) ||
      (osVersion_.platformId == 1 && osVersion_.major == 4 && osVersion_.minor == 90);
  if (!applies) return;
  window_.DismissBalloons();
  platform::Sleep(100);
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
  if (!worker_) worker_ = std::make_unique<ConnectWorker>(config_);
  worker_->RequestPass();
}

bool CMainFrame::AccessPointHandOver() {
  if (selectedKind_ == kNoAdapter) return false;
  std::unique_ptr<adapter::ZAdapterRef> ref = adapter::CopyCurrentAdapter();
  if (!ref || !ref->Adapter().AccessPointMode()) return false;
  auto record =
      platform::RegGetValue(platform::RegRoot::CurrentUser, kIcsConfigKey, kIcsConfigValue);
  // A record that cannot be read counts as access-point mode.
  uint32_t mode = 0;
  if (record && record->data.size() >= 8) mode = adapter::GetU32(record->data.data() + 4);
  if (mode == 1) {
    platform::Sleep(30000);
    OnCommand(kCmdSwitchToGateway, 0);
  } else {
    OnCommand(kCmdSwitchToAp, 0);
  }
  return true;
}

void CMainFrame::FillCapabilityRecord() {
  adapter::CapabilityRecord record;
  record.kind = selectedKind_;
  CapabilityCacheEntry& cache = capabilityCache_.at(std::min(selectedKind_, kNoAdapter));
  if (cache.valid) {
    record.wpaSupported = cache.wpaSupported;
    record.bestEncryption = cache.bestEncryption;
  } else if (windowsManaged_) {
    cache = CapabilityCacheEntry{};
  } else if (auto ref = adapter::CopyCurrentAdapter()) {
    bool supported = false;
    uint32_t best = 0;
    ref->Adapter().ProbeWpa(&supported, &best);
    record.wpaSupported = supported ? 1 : 0;
    record.bestEncryption = best;
    cache = {true, record.wpaSupported, best};
  }
  adapter::SetCapabilityRecord(record);
}

void CMainFrame::Reselect() {
  forceEnumerate_ = 0;
  adapter::ReplaceAdapterList(adapters_, adapter::EnumerateSupportedAdapters());
  const adapter::AdapterEntry* taken = nullptr;
  if (adapters_.Empty()) {
    selectedKind_ = kNoAdapter;
    selectedName_.clear();
    menuCheckedName_.clear();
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
    return;
  }
  adapter::SetCurrentAdapter(std::make_unique<adapter::ZAdapterRef>(*taken->ref));
  selectedKind_ = taken->product;
  if (profilesLoadedFor_ != selectedName_) {
    profileKeyText_ = taken->ref->Adapter().DriverKeyPath();
    if (auto guard = ProfileListGuard::Try(kProfileLockMs)) {
      config_.Load(profileKeyText_);
      profilesLoadedFor_ = selectedName_;
    }
  }
  FillCapabilityRecord();
}

void CMainFrame::CloseStationDialogs() {
  if (dialogs_->AvailableNetworksOpen()) {
    dialogs_->SendCommand(Text("TITLE", "Wireless Network Connection"), 2 /* IDCANCEL */);
  }
  if (dialogs_->PropertySheetOpen()) {
    dialogs_->SendCommand(Text("AVTITLE", "Advance"), 8 /* IDCLOSE */);
    dialogs_->SendCommand(Text("ASTITLE", "Association"), 2);
    dialogs_->SendCommand(Text("PRTITLE", "Wireless Network Properties"), 8);
    dialogs_->SendCommand(Text("STADVTITLE", "Advance Settings"), 2);
    dialogs_->SendCommand(Text("DlgTitle", "Wireless Network Connection"), 2);
  }
}

void CMainFrame::PollTick() {
  if (AccessPointHandOver()) return;
  window_.KillTimer(kPollTimer);
  windowsManagedBefore_ = windowsManaged_;
  windowsManaged_ = IsWindowsManagingAdapter() ? 1 : 0;
  if (forceEnumerate_ || (windowsManagedBefore_ == 1 && windowsManaged_ == 0)) Reselect();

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

  std::unique_ptr<adapter::ZAdapterRef> ref = adapter::CopyCurrentAdapter();
  previousIcon_ = currentIcon_;
  if (ref && !iconShown_ && !windowsManaged_) ref->Adapter().Disconnect();

  uint32_t now = 1;
  if (!ref || !ref->Adapter().QueryMediaConnectStatus(&now)) {
    auth::StopAuthentication();
    // No answer is no link: a traffic icon beside the networks-available tip would contradict it.
    currentIcon_ = TrayIcon::NotConnected;
    if (tooltipState_ != 1) {
      if (!windowsManaged_) {
        ShowAvailable(true);
      } else if (windowsManaged_ != windowsManagedBefore_) {
        ShowManaged();
      }
      tooltipState_ = 1;
    }
  } else if (lastMediaState_ == 1 && now == 0) {
    BranchConnected();
  } else if (lastMediaState_ == 0 && now != 0) {
    BranchDisconnected();
  } else if (lastMediaState_ == 0 && now == 0) {
    BranchStillConnected();
  } else {
    BranchStillDisconnected();
  }

  if (!iconShown_) {
    tipText_ = "START";
    currentIcon_ = auth::AuthInProgress().load() ? TrayIcon::Authenticating : TrayIcon::Connected;
    UpdateTrayIcon(currentIcon_, tipText_, "", "");
  }
  pollPeriodMs_ = ref ? ref->Adapter().DevicePollingIntervalMs() : pollPeriodMs_;
  window_.SetTimer(kPollTimer, pollPeriodMs_);
}

void CMainFrame::BranchConnected() {
  window_.KillTimer(kScanTimer);
  scanTimerRunning_ = false;
  currentIcon_ = auth::AuthInProgress().load() ? TrayIcon::Authenticating : TrayIcon::Connected;
  std::unique_ptr<adapter::ZAdapterRef> ref = adapter::CopyCurrentAdapter();
  bool hasCurrent = false;
  if (auto guard = ProfileListGuard::Try(kProfileLockMs)) hasCurrent = config_.Current() != nullptr;
  if (!hasCurrent) {
    if (windowsManaged_) {
      DismissBalloons();
      ShowManaged();
      tooltipState_ = 2;
    } else {
      RequestConnect();  // the worker decides about this association
    }
  } else if (ref) {
    int32_t rssi = -100;
    ref->Adapter().QueryRssi(&rssi);
    adapter::Ssid ssid;
    std::string name = ref->Adapter().QuerySsid(&ssid) && ssid.length <= 32 ? ssid.Text() : "";
    tipText_ = ConnectedTip(name, LevelText(rssi));
    balloonText_ = tipText_;
    balloonTitle_ = Text("TOOLTIP_CONNECT_TITLE", "Wireless Network Connection");
    DismissBalloons();
    if (windowsManaged_) {
      ShowManaged();
    } else {
      UpdateTrayIcon(currentIcon_, tipText_, balloonText_, balloonTitle_);
    }
    tooltipState_ = 2;
  }
  lastMediaState_ = 0;
  adapter::Mac bssid;
  if (ref && ref->Adapter().QueryBssid(&bssid)) {
    savedBssid_ = bssid;
    platform::Trace("\nFrom Disconnected to Connected.\n");
    platform::TraceF("\n %.2X,%.2X,%.2X,%.2X,%.2X,%.2X \n", bssid[0], bssid[1], bssid[2], bssid[3],
                     bssid[4], bssid[5]);
  } else if (ref) {
    ref->Adapter().Disconnect();
  }
}

void CMainFrame::BranchDisconnected() {
  auth::StopAuthentication();
  if (!scanTimerRunning_) {
    std::unique_ptr<adapter::ZAdapterRef> ref = adapter::CopyCurrentAdapter();
    window_.SetTimer(kScanTimer, ref ? ref->Adapter().ReconnectTimerIntervalMs() : 8000);
    scanTimerRunning_ = true;
  }
  if (!windowsManaged_) RequestConnect();
  size_t temp = 0;
  if (auto guard = ProfileListGuard::Try(kProfileLockMs)) temp = config_.CountTemporary();
  currentIcon_ = TrayIcon::NotConnected;
  DismissBalloons();
  if (windowsManaged_) {
    ShowManaged();
    tooltipState_ = temp > 0 ? 1 : 0;
  } else if (temp > 0) {
    ShowAvailable(true);
    tooltipState_ = 1;
  } else {
    ShowUnavailable(true);
    tooltipState_ = 0;
  }
  lastMediaState_ = 1;
  platform::Trace("\nFrom Connected to Disconnected.\n");
  savedBssid_ = {};
}

void CMainFrame::BranchStillConnected() {
  window_.KillTimer(kScanTimer);
  scanTimerRunning_ = false;
  std::unique_ptr<adapter::ZAdapterRef> ref = adapter::CopyCurrentAdapter();
  if (!ref) return;
  adapter::ZAdapter& a = ref->Adapter();
  adapter::Mac bssid;
  if (a.QueryBssid(&bssid)) {
    platform::TraceF("\n %.2X,%.2X,%.2X,%.2X,%.2X,%.2X \n", bssid[0], bssid[1], bssid[2], bssid[3],
                     bssid[4], bssid[5]);
    if (bssid != savedBssid_) {
      platform::Trace("AP has been Changed. Roaming?\n");
      savedBssid_ = bssid;
      uint32_t status = 0;
      if (a.QueryEncryptionStatus(&status)) {
        if (status >= 4 && status <= 7) auth::ResendEapolStart(bssid);
      } else {
        platform::Trace("failed to get wep status\n");
      }
    }
  }
  const bool authenticating = auth::AuthInProgress().load() != 0;
  bool serviceRestarted = false;
  if (authenticating) {
    uint8_t status = 0;
    const auth::AuthStatusRead read = auth::ReadAuthStatus(&status);
    if (read != auth::AuthStatusRead::Ok) {
      currentIcon_ = TrayIcon::AuthFailed;
      // The service died during the exchange: once it runs again the link is dropped, so the
      // next pass hands the network over to the new one instead of waiting for good.
      serviceRestarted =
          read == auth::AuthStatusRead::NoMapping && !windowsManaged_ && auth::EnsureAuthService();
    } else if (status == auth::kAuthStatusSuccess) {
      auth::AuthInProgress().store(0);
    } else if (status == auth::kAuthStatusFailed) {
      currentIcon_ = TrayIcon::AuthFailed;
    } else {
      currentIcon_ = TrayIcon::Authenticating;
    }
  }
  int32_t rssi = -100;
  a.QueryRssi(&rssi);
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
  adapter::Ssid ssid;
  const std::string name = a.QuerySsid(&ssid) && ssid.length <= 32 ? ssid.Text() : "";
  tipText_ = ConnectedTip(name, level);
  uint32_t mode = 1;
  a.QueryInfrastructureMode(&mode);

  if (windowsManaged_) {
    if (currentIcon_ != previousIcon_ && !auth::AuthInProgress().load()) ShowManaged();
  } else {
    UpdateTrayIcon(currentIcon_, tipText_, "", "");
    if (auto guard = ProfileListGuard::Try(kProfileLockMs)) {
      const WirelessProfile* current = config_.Current();
      const bool onlyTemporary = config_.Count() == config_.CountTemporary();
      bool drop = serviceRestarted || (onlyTemporary && config_.autoCon == 0) || !current ||
                  current->SsidText().compare(0, name.size(), name) != 0 ||
                  (current->adhoc && mode == 1) || (!current->adhoc && mode == 0);
      if (drop) {
        a.Disconnect();
        config_.SetCurrent(nullptr);
      }
    }
  }
  tooltipState_ = 2;
  lastMediaState_ = 0;
}

void CMainFrame::BranchStillDisconnected() {
  if (!scanTimerRunning_) {
    std::unique_ptr<adapter::ZAdapterRef> ref = adapter::CopyCurrentAdapter();
    window_.SetTimer(kScanTimer, ref ? ref->Adapter().ReconnectTimerIntervalMs() : 8000);
    scanTimerRunning_ = true;
  }
  currentIcon_ = TrayIcon::NotConnected;
  size_t temp = 0, total = 0;
  if (auto guard = ProfileListGuard::Try(kProfileLockMs)) {
    temp = config_.CountTemporary();
    total = config_.Count();
  }
  if (!windowsManaged_ && (total - temp > 0 || (temp >= 1 && config_.autoCon))) RequestConnect();
  if (windowsManaged_) {
    if (currentIcon_ != previousIcon_) ShowManaged();
    tooltipState_ = temp > 0 ? 1 : 0;
  } else if (temp > 0) {
    ShowAvailable(tooltipState_ != 1);
    tooltipState_ = 1;
  } else {
    ShowUnavailable(tooltipState_ != 0);
    tooltipState_ = 0;
  }
}

void CMainFrame::ScanTick() {
  if (selectedKind_ != kNoAdapter && !dialogs_->SurveySuspended()) {
    if (auto guard = ProfileListGuard::Try(kProfileLockMs)) DoSiteSurvey(config_, true, 1000, {}, true);
  }
  { adapter::AdapterLockGuard settle; }  // a request in flight completes before re-arming
  if (selectedKind_ != kNoAdapter) {
    std::unique_ptr<adapter::ZAdapterRef> ref = adapter::CopyCurrentAdapter();
    window_.KillTimer(kScanTimer);
    window_.SetTimer(kScanTimer, ref ? ref->Adapter().ReconnectTimerIntervalMs() : 8000);
    scanTimerRunning_ = true;
  }
}

int CMainFrame::DisconnectNow() {
  if (selectedKind_ == kNoAdapter) return 0;
  std::unique_ptr<adapter::ZAdapterRef> ref = adapter::CopyCurrentAdapter();
  uint32_t media = 1;
  if (!ref || !ref->Adapter().QueryMediaConnectStatus(&media)) return 1;
  if (lastMediaState_ == 1) return 2;
  if (media != 0 || !ref->Adapter().Disconnect()) return 1;
  if (auto guard = ProfileListGuard::Try(kProfileLockMs)) config_.SetCurrent(nullptr);
  return 8;
}

}  // namespace station::shell
