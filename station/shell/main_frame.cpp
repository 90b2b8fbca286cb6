#include "station/shell/main_frame.h"

#include <cstdlib>

#include "adapter/capability.h"
#include "adapter/current_adapter.h"
#include "common/language_file.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/trace.h"
#include "station/auth/auth_link.h"
#include "station/auth/auth_store.h"
#include "station/connection/scan_record.h"

namespace station::shell {
namespace {

// GetVersionEx's platform ids and product type.
constexpr uint32_t kPlatformWin9x = 1;
constexpr uint32_t kPlatformNt = 2;
constexpr uint8_t kNtWorkstation = 1;

}  // namespace

CMainFrame::CMainFrame(platform::WindowSystem& window, StationDialogs* dialogs)
    : window_(window), dialogs_(dialogs ? dialogs : &noDialogs_) {
  tipText_ = "Wireless LAN Utility";
  if (!platform::GetVersionEx(&osVersion_, true)) platform::GetVersionEx(&osVersion_, false);
  ntFamily_ = osVersion_.platformId == kPlatformNt;
  isXp_ = ntFamily_ && osVersion_.major == 5 && osVersion_.minor == 1;
  isXp64_ = ntFamily_ && osVersion_.major == 5 && osVersion_.minor == 2 &&
            osVersion_.productType == kNtWorkstation;
  balloonsStay_ =
      (ntFamily_ && osVersion_.major == 5) ||
      (osVersion_.platformId == kPlatformWin9x && osVersion_.major == 4 && osVersion_.minor == 90);
  common::Languages().OpenDefault();
  ClearScanRecords();
  InstallScanRecordBuilder();
  adapter::ClearCapabilityRecord();
  auth::LoadAuthProfiles();
}

CMainFrame::~CMainFrame() {
  worker_.reset();  // ends the connect worker's thread
  adapter::SetCurrentAdapter(nullptr);
}

int CMainFrame::OnCreate() {
  common::Languages().ApplyStoredChoice();
  window_.SetLanguage(common::Languages().Current());
  // The decimal value up to the first non-digit, so a text that is no number gives 0.
  pollPeriodMs_ = static_cast<uint32_t>(
      std::strtoul(common::Text("DevicePollingTimerMsec", "1000").c_str(), nullptr, 10));
  adapter::ReplaceAdapterList(adapters_, adapter::EnumerateSupportedAdapters());
  forceEnumerate_ = 1;
  // Starts the service from the install folder and waits a moment for its objects, so the first
  // pass can hand WPA networks over instead of skipping them.
  auth::EnsureAuthService();
  window_.SetTimer(kPollTimer, pollPeriodMs_);
  window_.SetTimer(kScanTimer, kFirstScanMs);
  scanTimerRunning_ = true;
  tooltipState_ = TipState::Unset;
  return 0;
}

void CMainFrame::OnTimer(uint32_t id) {
  if (id == kPollTimer) {
    PollTick();
  } else if (id == kScanTimer) {
    ScanTick();
  } else {
    dialogs_->OnDialogTimer(id);
  }
}

void CMainFrame::OnPowerBroadcast(uint32_t event) {
  if (event == platform::kPbtApmResumeCritical || event == platform::kPbtApmResumeAutomatic) {
    forceEnumerate_ = 1;
    adapter::SetListRefreshFlag(true);
  }
}

void CMainFrame::OnClose() {
  Close(true);
}

void CMainFrame::OnMachineGone() {
  platform::Trace("the machine root is gone: ending without saving\n");
  Close(false);
}

void CMainFrame::Close(bool save) {
  tipText_ = "Close";
  UpdateTrayIcon(platform::TrayIcon::None, tipText_, "", "");
  window_.KillTimer(kPollTimer);
  window_.KillTimer(kScanTimer);
  scanTimerRunning_ = false;
  // With the machine root gone there is nowhere to save, and the service went with it.
  if (save) {
    common::Languages().SaveChoice();
    {
      auto guard = ProfileListGuard::Try(kProfileLockCloseMs);
      if (guard && !profileKeyText_.empty()) config_.Save(profileKeyText_);
    }
    auth::ShutdownAuthService();
  }
  worker_.reset();
  exiting_ = true;
  window_.Quit();
}

std::unique_ptr<adapter::ZAdapterRef> CMainFrame::CopyCurrentAdapter() {
  return adapter::CopyCurrentAdapter();
}

void CMainFrame::ClearCapabilityCache() {
  capabilityCache_.fill(CapabilityCacheEntry{});
}

}  // namespace station::shell
