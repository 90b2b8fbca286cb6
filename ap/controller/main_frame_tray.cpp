// The main frame's tray icon, menu, timers and commands.
#include <algorithm>
#include <cstdio>

#include "ap/config/ap_adapter.h"
#include "ap/controller/main_frame.h"
#include "ap/sharing/sharing_state.h"
#include "ap/web/hit_doc.h"
#include "ap/web/web_settings.h"
#include "common/language_file.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "platform/window_channel.h"

namespace ap::controller {
namespace {

using common::Text;
using platform::MenuItem;

// Balloon titles for the two modes; BalloonTitle picks one by gateway_, and ShowBalloon also uses
// it as the tray tip.
constexpr const char* kApTitle = "Software AP";
constexpr const char* kGatewayTitle = "Software Gateway";
// The administration site opened from the tray when the server listens on every address.
constexpr const char* kLoopbackAddress = "127.0.0.1";

// Builds a plain entry with only id and text set; every other field keeps the value a
// default-constructed MenuItem has.
MenuItem Item(uint32_t id, const std::string& text) {
  MenuItem item;
  item.id = id;
  item.text = text;
  return item;
}

}  // namespace

// ---- Tray ----

platform::TrayIcon CMainFrame::ModeIcon() const {
  return gateway_ ? platform::TrayIcon::Gateway : platform::TrayIcon::AccessPoint;
}

std::string CMainFrame::BalloonTitle() const {
  return gateway_ ? kGatewayTitle : kApTitle;
}

// Removes the icon for TrayIcon::None; otherwise shows it in one of three forms. Shells below
// kBalloonShellVersion get only the tip, cut to kOldShellTipChars. An empty balloon gives a
// tip-only icon. Otherwise tip, balloon and title are each cut to their platform limits.
bool CMainFrame::SetTrayIcon(platform::TrayIcon icon, const std::string& tip,
                             const std::string& balloon, const std::string& title) {
  if (icon == platform::TrayIcon::None) {
    // iconAdded_ is cleared before removal, whatever RemoveTrayIcon then returns.
    iconAdded_ = false;
    return window_.RemoveTrayIcon();
  }
  bool shown = false;
  if (shellVersion_ < kBalloonShellVersion) {
    shown = window_.ShowTrayIcon(icon, platform::CutToChars(tip, kOldShellTipChars), "", "");
  } else if (balloon.empty()) {
    shown = window_.ShowTrayIcon(icon, platform::CutToChars(tip, platform::kTrayTipChars), "", "");
  } else {
    shown = window_.ShowTrayIcon(icon, platform::CutToChars(tip, platform::kTrayTipChars),
                                 platform::CutToChars(balloon, platform::kTrayBalloonChars),
                                 platform::CutToChars(title, platform::kTrayTitleChars));
  }
  // A failed show leaves iconAdded_ as it was, so an icon added earlier still counts as added.
  if (shown) iconAdded_ = true;
  return shown;
}

void CMainFrame::ShowBalloon(const std::string& text) {
  const std::string title = BalloonTitle();
  SetTrayIcon(ModeIcon(), title, text, title);
}

// Blocks the calling thread for waitMs after asking the shell to dismiss its balloons.
void CMainFrame::HideBalloons(uint32_t waitMs) {
  window_.DismissBalloons();
  platform::Sleep(waitMs);
}

// A left press acts like the Configure command, so it is still subject to OnCommand's
// started_/stopped_ check. A right release opens the menu, and menuUp_ drops further right clicks
// while TrackMenu is showing it. A result of 0 means nothing was picked.
void CMainFrame::OnTrayMouse(platform::TrayMouse event) {
  if (event == platform::TrayMouse::LeftDown) {
    OnCommand(kCmdConfigure, 0);
    return;
  }
  if (event != platform::TrayMouse::RightUp || menuUp_) return;
  menuUp_ = true;
  HideBalloons(kMenuDismissMs);
  const uint32_t chosen = window_.TrackMenu(BuildMenu());
  menuUp_ = false;
  if (chosen != 0) OnCommand(chosen, 0);
}

std::vector<MenuItem> CMainFrame::BuildMenu() const {
  std::vector<MenuItem> menu;
  const common::LanguageFile& file = common::Languages();
  const std::vector<std::string>& languages = file.Languages();
  // The Language submenu appears only when there is a real choice, i.e. at least two languages.
  if (languages.size() > 1) {
    MenuItem submenu = Item(0, Text("PopupItem1", "Language"));
    // Ids from 3003 up to 3020: more would reach the fixed commands.
    const size_t shown = std::min(languages.size(), kMaxMenuLanguages);
    for (size_t i = 0; i < shown; ++i) {
      char key[32];
      // Each language's key counts from 1, for example "PopupItem1-1" for the first. Text falls
      // back to the language's own name when the key is missing.
      std::snprintf(key, sizeof(key), "PopupItem%d-%zu", 1, i + 1);
      MenuItem item = Item(static_cast<uint32_t>(kCmdLanguageBase + i), Text(key, languages[i]));
      item.checked = languages[i] == file.Current();
      submenu.submenu.push_back(std::move(item));
    }
    menu.push_back(std::move(submenu));
  }
  menu.push_back(Item(kCmdSwitchToStation, Text("HUBWELL_SWITCH", "Switch to STA mode")));
  // kCmdGatewayMode carries two labels. In gateway mode it reads "Change Gateway Setting", and in
  // AP mode "Switch to Gateway mode". Both lead to SwitchToGateway.
  if (gateway_) {
    menu.push_back(Item(kCmdApMode, Text("AP_SWITCH_AP_MDOE", "Switch to AP mode")));
    menu.push_back(Item(kCmdGatewayMode, Text("AP_SWITCH_GW_SETTING", "Change Gateway Setting")));
    menu.push_back(
        Item(kCmdConfigure, Text("GW_UTILITY_CONFIGURATION", "Launch GW configuration tool")));
  } else {
    menu.push_back(Item(kCmdGatewayMode, Text("AP_SWITCH_GW_MODE", "Switch to Gateway mode")));
    menu.push_back(
        Item(kCmdConfigure, Text("HUBWELL_CONFIGURATION", "Launch AP configuration tool")));
  }
  // Who is on the access point, and joining it: only while the board runs it.
  if (started_ && !stopped_ && BoardRunsAccessPoint()) {
    menu.push_back(Item(kCmdStations, Text("HUBWELL_STATIONS", "Stations...")));
    menu.push_back(Item(kCmdQrCode, Text("HUBWELL_QR_CODE", "Wi-Fi QR code...")));
  }
  // The separator and Exit always close the menu, in every mode.
  menu.push_back(MenuItem::Separator());
  menu.push_back(Item(kCmdExit, Text("HUBWELL_QUIT", "Exit")));
  return menu;
}

std::string CMainFrame::SiteBase() const {
  std::string address;
  uint16_t port = 0;
  if (server_ && server_->Listening()) {
    address = server_->Address();
    port = server_->Port();
  } else {
    const web::WebSettings settings = web::LoadWebSettings();
    address = settings.address;
    port = settings.port;
  }
  if (address.empty() || address == "0.0.0.0") address = kLoopbackAddress;
  return "http://" + address + ":" + std::to_string(port);
}

std::string CMainFrame::AdminUrl() const {
  return SiteBase() + (gateway_ ? "/indexG.asp" : "/index.asp");
}

std::string CMainFrame::StationsUrl() const {
  return SiteBase() + kStationsPage;
}

// ---- Timers and events ----

void CMainFrame::OnTimer(uint32_t id) {
  // Unknown timer ids are ignored. On the presence tick, PresenceCheck runs before WatchStations.
  // The web timer reaches the server only while one exists.
  switch (id) {
    case kSharingConfirmTimer:
      ConfirmSharingDialog();
      break;
    case kPresenceTimer:
      PresenceCheck();
      WatchStations();
      break;
    case web::kWebTimer:
      if (server_) server_->OnTimer(id);
      break;
    default:
      break;
  }
}

// The operating system asks before it changes sharing; the answer is always yes.
void CMainFrame::ConfirmSharingDialog() {
  // Does nothing when there is no title or no window with it. Since this runs on each
  // kSharingConfirmTimer tick, a dialog that opens later is answered on a later tick.
  const std::string title = Sharing().SharingConfirmTitle();
  if (title.empty() || !platform::FindWindow(title)) return;
  platform::PostCommand(title, kIdOk);
}

// A device change only re-checks presence; station balloons wait for the presence timer.
void CMainFrame::OnDeviceChange() {
  PresenceCheck();
}

// Calls Leave directly, so closing the window works even when the menu's Exit is ignored because
// the controller is not running.
void CMainFrame::OnClose() {
  Leave(false);
}

// Quits the message loop at once, without StopSequence or balloons.
void CMainFrame::OnMachineGone() {
  window_.Quit();
}

// ---- Commands ----

void CMainFrame::OnCommand(uint32_t id, uint32_t param) {
  // Handled before the range test, so page hand-offs reach the server whatever kCmdFirst and
  // kCmdLast are.
  if (id == web::kPageHandOffCommand) {
    if (server_) server_->OnPageCommand(param);
    return;
  }
  if (id < kCmdFirst || id > kCmdLast) return;
  // Language ids work even before start or after stop. For example, kCmdLanguageBase + 2 selects
  // the third language.
  if (id >= kCmdLanguageBase && id < kCmdLanguageBase + kMaxMenuLanguages) {
    SelectLanguage(id - kCmdLanguageBase);
    return;
  }
  // The sequences' commands belong to a running controller.
  if (!started_ || stopped_) return;
  // Because of the check above, every command here, Exit included, is ignored unless the
  // controller has started and not stopped.
  switch (id) {
    case kCmdGatewayMode:
      SwitchToGateway();
      break;
    case kCmdApMode:
      SwitchToAccessPoint();
      break;
    case kCmdConfigure:
      OpenAdminSite();
      break;
    case kCmdStations:
      window_.OpenUrl(StationsUrl());
      break;
    case kCmdQrCode:
      ShowQrCode();
      break;
    case kCmdSwitchToStation:
      Leave(true);
      break;
    case kCmdExit:
      Leave(false);
      break;
    default:
      break;
  }
}

// The bounds check guards against an index beyond the current language list. The choice is
// applied, saved, then pushed to the window.
void CMainFrame::SelectLanguage(size_t index) {
  common::LanguageFile& file = common::Languages();
  if (index >= file.Languages().size()) return;
  file.SetCurrent(file.Languages()[index]);
  // Kept at once, so the choice outlives an end that runs no shutdown (SIGKILL, power loss).
  file.SaveChoice(kSettingsKey);
  window_.SetLanguage(file.Current());
}

void CMainFrame::OpenAdminSite() {
  // Replaces any balloon with a tip-only icon titled for the current mode before opening the admin
  // page.
  SetTrayIcon(ModeIcon(),
              gateway_ ? Text("GW_TITLE", "Software Gateway Controller")
                       : Text("AP_TITLE", "Software AP Controller"),
              "", "");
  window_.OpenUrl(AdminUrl());
}

void CMainFrame::ShowQrCode() {
  if (!qr_) return;
  std::optional<JoinCode> code;
  // Read from the holder itself: the profile's getters only read the registry.
  WithCurrentHolder(
      [&code](const ApAdapter& holder) { code = ReadJoinCode(holder.Config(), Text); });
  if (!code) {
    platform::Trace("No access-point profile to show as a QR code\n");
    return;
  }
  qr_->Show(*code);
}

void CMainFrame::Leave(bool toStation) {
  // Once stopped, there is nothing left to stop, so leaving just quits.
  if (stopped_) {
    window_.Quit();
    return;
  }
  HideBalloons(kBalloonWaitMs);
  ShowBalloon(toStation ? Text("AP_STOP_STEP1", "Switching back to STA mode...")
                        : Text("AP_EXIT", "Terminating..."));
  // These are set before StopSequence runs, and they are always opposites: going back to station
  // mode is not an exit.
  toStation_ = toStation;
  exiting_ = !toStation;
  StopSequence();
  // Quit is posted first, then the thread sleeps kLeaveWaitMs before returning.
  window_.Quit();
  platform::Sleep(kLeaveWaitMs);
}

}  // namespace ap::controller
