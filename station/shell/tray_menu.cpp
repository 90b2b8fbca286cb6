// The tray icon's clicks and menu, the commands of the main window, the operating system's
// wireless service and the switch to the access-point program.
#include <cstdio>
#include <cstring>
#include <optional>

#include "adapter/current_adapter.h"
#include "adapter/supported_products.h"
#include "common/bytes.h"
#include "common/hand_over.h"
#include "common/install_dir.h"
#include "common/language_file.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/trace.h"
#include "station/auth/auth_link.h"
#include "station/shell/hand_over_repair.h"
#include "station/shell/main_frame.h"

namespace station::shell {
namespace {

using common::Text;
constexpr const char* kWzc = "WZCSVC";
// The adapter is parked on a 32-byte SSID of this byte before hubwell takes it.
constexpr uint8_t kParkingSsidByte = 0x1F;
// What EnsureInterfaceKey copies from the interfaces key: value names below MAX_PATH and data
// of at most this size.
constexpr size_t kMaxCopiedNameChars = 260;
constexpr size_t kMaxCopiedDataBytes = 1024;

// Treats a service that is still starting the same as one that is running, so a call made during
// start-up does not read it as off. Every other state counts as inactive.
bool ServiceActive(platform::ServiceState s) {
  return s == platform::ServiceState::Running || s == platform::ServiceState::StartPending;
}

}  // namespace

// A left-button press opens the network list directly. Only a right-button release opens the menu,
// and every other tray event is ignored. Balloons are dismissed before the menu appears. menuUp_
// keeps a second right click from opening another menu while one is being tracked. A zero result
// means the menu was closed without a choice. Any other id goes through OnCommand, the same path
// the window's commands take.
void CMainFrame::OnTrayMouse(platform::TrayMouse event) {
  if (event == platform::TrayMouse::LeftDown) {
    ShowAvailableNetworks();
    return;
  }
  if (event != platform::TrayMouse::RightUp) return;
  DismissBalloons();
  if (menuUp_) return;
  menuUp_ = true;
  uint32_t chosen = window_.TrackMenu(BuildMenu());
  menuUp_ = false;
  if (chosen) OnCommand(chosen, 0);
}

// Items appear in a fixed order. They are the language submenu, the management toggle, the card
// submenu, the two mode switches, Network Connections, Available Networks, a separator and Exit.
// Each part appears only when its condition holds. Submenu item ids are bases plus an index, which
// is how OnCommand maps them back.
std::vector<platform::MenuItem> CMainFrame::BuildMenu() {
  std::vector<platform::MenuItem> menu;
  const auto& languages = common::Languages().Languages();
  if (languages.size() > 1) {
    platform::MenuItem item{kCmdLanguageBase, Text("PopupItem1", "Language"), false, false, {}};
    for (size_t i = 0; i < languages.size(); ++i) {
      char key[32];
      // The key is built per language: index 0 gives "PopupItem1-1", index 1 gives "PopupItem1-2".
      // If the language file has no such key, the language name itself is shown.
      std::snprintf(key, sizeof(key), "PopupItem%d-%zu", 1, i + 1);
      item.submenu.push_back({static_cast<uint32_t>(kCmdLanguageBase + i),
                              Text(key, languages[i]),
                              languages[i] == common::Languages().Current(),
                              false,
                              {}});
    }
    // The parent's id starts as kCmdLanguageBase, which is also the id of the first language.
    // Setting it to 0 keeps the submenu holder from acting as that language's command.
    item.id = 0;
    menu.push_back(item);
  }
  // The toggle offers the opposite of the current state. While the operating system manages the
  // adapter, it offers this utility; otherwise it offers the Windows utility.
  if (isXp_ || isXp64_) {
    if (IsWindowsManagingAdapter()) {
      menu.push_back(
          {kCmdUseTarsel, Text("PopupItem7", "Use Tarsel Wireless Utility"), false, false, {}});
    } else {
      menu.push_back(
          {kCmdUseWindows, Text("PopupItem8", "Use Windows Wireless Utility"), false, false, {}});
    }
  }
  // The table is cleared on every build, so slots left over from a menu with more cards read
  // empty. OnCommand ignores empty slots.
  for (auto& entry : adapterNumberTable_) entry.clear();
  if (adapters_.Count() > 1) {
    platform::MenuItem cards{0, Text("PopupItem4", "WLAN Cards"), false, false, {}};
    for (size_t i = 0; i < adapters_.Count(); ++i) {
      const adapter::AdapterEntry& e = adapters_[i];
      // Each slot keeps only the first four characters of the adapter's number text. OnCommand
      // reads the slot when that card is picked.
      adapterNumberTable_[i] = e.info->NumberText().substr(0, 4);
      const bool selected = e.product == selectedKind_ && e.info->NumberText() == selectedName_;
      if (selected) menuCheckedName_ = adapterNumberTable_[i];
      cards.submenu.push_back({static_cast<uint32_t>(kCmdAdapterBase + i),
                               adapter::SupportedProducts(static_cast<int>(e.product))->model,
                               selected,
                               false,
                               {}});
    }
    menu.push_back(cards);
  }
  // The check runs under the adapter lock and in its own scope, so the lock is released before the
  // menu continues. If the lock is not held, neither mode-switch item appears.
  bool apCapable = false;
  {
    adapter::AdapterLockGuard guard;
    apCapable = guard.Held() && selectedKind_ != kNoAdapter && adapter::HasCurrentAdapter();
  }
  if (apCapable && (isXp_ || isXp64_) && common::InstallDir("Hubwell")) {
    menu.push_back({kCmdSwitchToAp, Text("PopupItem6", "Switch to AP Mode"), false, false, {}});
    menu.push_back({kCmdSwitchToGateway,
                    Text("AP_SWITCH_GW_MODE", "Switch to Gateway Mode"),
                    false,
                    false,
                    {}});
  }
  menu.push_back(
      {kCmdNetworkConnections, Text("PopupItem5", "Open Network Connections"), false, false, {}});
  menu.push_back({kCmdAvailableNetworks,
                  Text("PopupItem2", "View Available Wireless Networks"),
                  false,
                  false,
                  {}});
  menu.push_back(platform::MenuItem::Separator());
  menu.push_back({kCmdExit, Text("PopupItem3", "Exit"), false, false, {}});
  return menu;
}

// Ids are tried in this order: authentication status commands, then the language range, then the
// card range, then the fixed command ids. An id matched by an earlier test never reaches a later
// one.
void CMainFrame::OnCommand(uint32_t id, uint32_t) {
  if (std::optional<uint32_t> status = auth::ApplyAuthStatusCommand(id)) {
    lastAuthStatus_ = *status;
    platform::TraceF("authentication status %u\n", id);
    // Only the done and failed statuses have follow-up actions. Other status ids only record
    // lastAuthStatus_ and a trace line.
    if (id == auth::kAuthCommandDone) connects_.AuthenticationSucceeded();
    if (id == auth::kAuthCommandFailed) NoteAuthenticationFailure();
    return;
  }
  const auto& languages = common::Languages().Languages();
  // The language is set before the window and dialogs read Current(), so they relabel in the new
  // language.
  if (id >= kCmdLanguageBase && id < kCmdLanguageBase + languages.size()) {
    common::Languages().SetCurrent(languages[id - kCmdLanguageBase]);
    window_.SetLanguage(common::Languages().Current());
    dialogs_->Relabel();
    return;
  }
  if (id >= kCmdAdapterBase && id < kCmdAdapterBase + adapters_.Count()) {
    const std::string& number = adapterNumberTable_[id - kCmdAdapterBase];
    // Picking the card that is already checked, or an empty slot, does nothing. Otherwise the
    // slot's four-character text becomes selectedName_ and forceEnumerate_ is set to 1. The
    // adapter is not switched here.
    if (!number.empty() && number != menuCheckedName_) {
      selectedName_ = number;
      forceEnumerate_ = 1;
    }
    return;
  }
  switch (id) {
    case kCmdInformation:
      platform::Trace("command 2002: information page\n");
      dialogs_->ShowInformationPage();
      break;
    case kCmdAvailableNetworks:
      platform::Trace("command 2003: available networks\n");
      ShowAvailableNetworks();
      break;
    case kCmdAuthMessage:
      platform::Trace(">>>>>>>> TRAY_AUTHEN_MSG <<<<<<<<\n");
      break;
    case kCmdSwitchToAp:
    case kCmdSwitchToGateway:
      SwitchMode(id);
      break;
    // This exit skips the confirmation box. kCmdExit asks first.
    case kCmdExitNow:
      Exit(false);
      break;
    case kCmdNetworkConnections:
      OpenNetworkConnections();
      break;
    case kCmdExit:
      Exit(true);
      break;
    case kCmdUseTarsel:
      SetWindowsManagement(false);
      break;
    case kCmdUseWindows:
      SetWindowsManagement(true);
      break;
    default:
      break;
  }
}

void CMainFrame::ShowAvailableNetworks() {
  // While the operating system configures the adapter the dialog only hands over to the main
  // property sheet (whose page then shows the managed notice): joining from here would fight
  // the service.
  if (IsWindowsManagingAdapter()) {
    platform::Trace("available networks: the operating system manages the adapter\n");
    dialogs_->OpenPropertySheetThroughAvailableNetworks();
    return;
  }
  dialogs_->OpenAvailableNetworks();
}

void CMainFrame::Exit(bool confirm) {
  if (confirm) {
    // exitPromptUp_ stays set while the modal box is shown, so a second Exit request during that
    // time returns without a second box.
    if (exitPromptUp_) return;  // the box is already on screen
    exitPromptUp_ = true;
    auto answer =
        window_.MessageBox(Text("QUITWARNIG", "Do you really want to close the tray application?"),
                           Text("QUITWARNIG_TITLE", "Warning"), platform::MessageBoxKind::YesNo);
    exitPromptUp_ = false;
    if (answer == platform::MessageBoxAnswer::No) return;
  }
  // The poll timer is stopped before closing. On XP only (not the 64-bit flag), the adapter is
  // handed back to the operating system's management first.
  window_.KillTimer(kPollTimer);
  if (isXp_) SetWindowsManagement(true);
  OnClose();
}

void CMainFrame::OpenNetworkConnections() {
  // On the NT family, ncpa.cpl is used; otherwise netcpl.cpl. Either way it is resolved in the
  // system directory and run through rundll32 with a hidden window. A failed start is only traced.
  const char* applet = ntFamily_ ? "ncpa.cpl" : "netcpl.cpl";
  const std::string line =
      "rundll32.exe shell32.dll,Control_RunDLL " + (platform::SystemDirectory() / applet).string();
  if (!platform::StartProcess(line, platform::ShowWindow::Hidden).started) {
    platform::Trace("no network connections folder on this desktop\n");
  }
}

// The switch is made in a set order: save what will change, write the journal, stop the wireless
// service, and drop the connect worker. Then the adapter is disconnected and parked, the mode is
// written, and the access-point program is started. After three seconds, the code either closes or
// undoes all of it.
void CMainFrame::SwitchMode(uint32_t command) {
  auto dir = common::InstallDir("Hubwell");
  if (!dir) return;
  // What the switch changes, to be put back when hubwell does not take over.
  const std::optional<platform::ServiceState> serviceBefore = platform::QueryServiceState(kWzc);
  const std::optional<platform::RegValue> recordBefore =
      platform::RegGetValue(platform::RegRoot::CurrentUser, kIcsConfigKey, kIcsConfigValue);

  // Until hubwell takes over, a stop here (linkwell killed) leaves the wireless service stopped:
  // the journal lets the next start put it back. One already set (an access point cut short and
  // taken up again) stays, with what it stands for.
  const bool journalBefore = common::HandOverMarked();
  common::MarkHandOver(common::HandOverStage::Linkwell);
  StopWindowsWirelessService();
  worker_.reset();  // the connect worker stops
  if (auto ref = adapter::CopyCurrentAdapter()) {
    ref->Adapter().Disconnect();
    // The code waits one second after disconnecting before writing the parking SSID.
    platform::Sleep(1000);
    ref->Adapter().SetSsid(adapter::Ssid::Filled(kParkingSsidByte));
  }
  // Only the mode word of the access-point controller's record is ours to change.
  std::vector<uint8_t> record(kIcsConfigSize, 0);
  if (recordBefore) {
    std::copy_n(recordBefore->data.begin(), std::min(recordBefore->data.size(), record.size()),
                record.begin());
  }
  common::StoreU32(record.data() + kIcsModeAt,
                   command == kCmdSwitchToGateway ? kIcsModeGateway : kIcsModeAccessPoint);
  platform::RegPutBinary(platform::RegRoot::CurrentUser, kIcsConfigKey, kIcsConfigValue, record);
  const platform::ProcessStart hubwell =
      platform::StartProcess(*dir + "Hubwell.exe", platform::ShowWindow::Shown);
  // The poll timer is stopped, so no poll tick reconnects the parked adapter while the program
  // starts. The three-second sleep gives the program time to start or to fail.
  window_.KillTimer(kPollTimer);
  platform::Sleep(3000);

  // hubwell has the adapter unless it could not start or has already ended with a failure (one
  // that hands over to a running instance and ends with 0 counts as taken over).
  bool tookOver = hubwell.started;
  // A program still running counts as taken over. One that has already ended counts only if its
  // exit code can be read and is 0. If the code cannot be read, it stays -1 and counts as a
  // failure.
  if (tookOver && !platform::IsProcessRunning(hubwell.pid)) {
    int code = -1;
    platform::WaitForProcessExit(hubwell.pid, 0, &code);
    tookOver = code == 0;
  }
  if (tookOver) {
    OnClose();
    return;
  }
  platform::TraceF("hubwell did not start from %s\n", dir->c_str());
  // A program that started and then failed goes through repair. One that never started clears the
  // journal, but only if this call created it. A journal that was already set stays.
  if (hubwell.started) {
    RepairInterruptedHandOver();  // it may have taken things before it failed
  } else if (!journalBefore) {
    common::ClearHandOver();  // nothing was handed over
  }
  // The service is restarted only if it was Running or StartPending before the switch. If its
  // earlier state could not be read, it is left as it is.
  if (serviceBefore && ServiceActive(*serviceBefore)) platform::StartService(kWzc);
  // The earlier value is written back with its own type and bytes. If there was no earlier value,
  // the value this switch wrote is deleted.
  if (recordBefore) {
    platform::RegKey key;
    if (platform::RegCreateKey(platform::RegRoot::CurrentUser, kIcsConfigKey, &key) ==
        platform::RegResult::Ok) {
      platform::RegSetValue(key, kIcsConfigValue, recordBefore->type, recordBefore->data.data(),
                            static_cast<uint32_t>(recordBefore->data.size()));
    }
  } else {
    platform::RegKey key;
    if (platform::RegOpenKey(platform::RegRoot::CurrentUser, kIcsConfigKey, &key) ==
        platform::RegResult::Ok) {
      platform::RegDeleteValue(key, kIcsConfigValue);
    }
  }
  // The adapter stays parked until the next poll tick finds it disconnected and a new connect
  // worker joins a network again.
  window_.SetTimer(kPollTimer, pollPeriodMs_);
  window_.MessageBox(
      Text("AP_SWITCH_FAILED",
           "The access-point utility could not be started. The adapter stays in station mode."),
      command == kCmdSwitchToGateway ? Text("AP_SWITCH_GW_MODE", "Switch to Gateway Mode")
                                     : Text("PopupItem6", "Switch to AP Mode"),
      platform::MessageBoxKind::Ok);
}

// ---- The operating system's wireless service ----

static std::string InterfaceKeyOf(const adapter::AdapterList& list, size_t index) {
  // An empty string means there is no key. Every caller checks for it before opening the registry.
  if (index >= list.Count()) return {};
  return std::string(kWzcInterfaces) + list[index].info->ServiceName();
}

// The result depends on several checks. It is false with no adapter, off XP, or when the service's
// state is known and inactive. It is true when there is no key name or the key cannot be opened.
// If ControlFlags cannot be read, it is true on XP64 and false on XP. Otherwise the managed bit
// decides.
bool CMainFrame::IsWindowsManagingAdapter() {
  if (selectedKind_ == kNoAdapter || !(isXp_ || isXp64_)) return false;
  auto state = platform::QueryServiceState(kWzc);
  if (state && !ServiceActive(*state)) return false;
  const std::string key = InterfaceKeyOf(adapters_, selectedIndex_);
  platform::RegKey k;
  if (key.empty() ||
      platform::RegOpenKey(platform::RegRoot::LocalMachine, key, &k) != platform::RegResult::Ok) {
    return true;
  }
  uint8_t buf[4] = {};
  uint32_t size = sizeof(buf);
  uint32_t flags = 0;
  if (platform::RegQueryValue(k, "ControlFlags", nullptr, buf, &size) == platform::RegResult::Ok &&
      size == 4) {
    flags = common::LoadU32(buf);
  } else if (isXp64_) {
    return true;
  }
  return (flags & kWzcManagedFlag) != 0;
}

void CMainFrame::StopWindowsWirelessService() {
  auto state = platform::QueryServiceState(kWzc);
  // A service whose state cannot be read is not stopped.
  if (state && *state != platform::ServiceState::Stopped) platform::StopService(kWzc);
}

// Returns true only when this call created the interface key. It returns false when the service is
// stopped or its state is unknown, when there is no key name, when the key already exists, or when
// creating it fails.
bool CMainFrame::EnsureInterfaceKey() {
  auto state = platform::QueryServiceState(kWzc);
  if (!state || *state == platform::ServiceState::Stopped) return false;
  const std::string key = InterfaceKeyOf(adapters_, selectedIndex_);
  platform::RegKey k;
  if (key.empty() ||
      platform::RegOpenKey(platform::RegRoot::LocalMachine, key, &k) == platform::RegResult::Ok) {
    return false;
  }
  if (platform::RegCreateKey(platform::RegRoot::LocalMachine, key, &k) != platform::RegResult::Ok) {
    return false;
  }
  platform::RegKey parent;
  if (platform::RegOpenKey(platform::RegRoot::LocalMachine, kWzcInterfaces, &parent) ==
      platform::RegResult::Ok) {
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    for (uint32_t i = 0;
         platform::RegEnumValue(parent, i, &name, &type, &data) == platform::RegResult::Ok; ++i) {
      // A value name of 260 characters or more, or data over 1024 bytes (for example 1025), is
      // skipped. Smaller values are copied as they are.
      if (name.size() < kMaxCopiedNameChars && data.size() <= kMaxCopiedDataBytes) {
        platform::RegSetValue(k, name, type, data.data(), static_cast<uint32_t>(data.size()));
      }
    }
  }
  // ControlFlags is written after the copy, so kWzcNewKeyFlags replaces any ControlFlags copied
  // from the parent key.
  uint8_t flags[4];
  common::StoreU32(flags, kWzcNewKeyFlags);
  platform::RegSetValue(k, "ControlFlags", platform::REG_DWORD, flags, 4);
  return true;
}

void CMainFrame::SetWindowsManagement(bool enable) {
  // The key is created first if it is missing, so the flags can be read below.
  EnsureInterfaceKey();
  const std::string key = InterfaceKeyOf(adapters_, selectedIndex_);
  auto state = platform::QueryServiceState(kWzc);
  if (state && !key.empty()) {
    platform::RegKey k;
    uint8_t buf[4] = {};
    uint32_t size = sizeof(buf), type = platform::REG_DWORD;
    auto readFlags = [&] {
      // The type read here is the one written back. size is not reset between reads, which is fine
      // because each branch reads only once.
      return platform::RegQueryValue(k, "ControlFlags", &type, buf, &size) ==
                 platform::RegResult::Ok &&
             size == 4;
    };
    // The service is stopped, and the code waits, before ControlFlags is changed. Whether to stop
    // it uses the state read at the start of this call. When the managed bit already has the
    // wanted value, nothing is stopped or written.
    if (enable) {
      if (platform::RegOpenKey(platform::RegRoot::LocalMachine, key, &k) ==
              platform::RegResult::Ok &&
          readFlags() && !(common::LoadU32(buf) & kWzcManagedFlag)) {
        if (ServiceActive(*state)) platform::StopService(kWzc);
        platform::Sleep(1000);
        common::StoreU32(buf, common::LoadU32(buf) | kWzcManagedFlag);
        platform::RegSetValue(k, "ControlFlags", type, buf, 4);
      }
    } else {
      platform::Sleep(1000);
      if (platform::RegOpenKey(platform::RegRoot::LocalMachine, key, &k) ==
          platform::RegResult::Ok) {
        platform::Sleep(1000);
        if (readFlags() && (common::LoadU32(buf) & kWzcManagedFlag)) {
          if (ServiceActive(*state)) platform::StopService(kWzc);
          common::StoreU32(buf, common::LoadU32(buf) & ~kWzcManagedFlag);
          platform::Sleep(1000);
          platform::RegSetValue(k, "ControlFlags", type, buf, 4);
        }
      }
    }
  }
  // The state is read again after any stop. Both directions end with the service running if it can
  // be started, with one retry after a one-second pause.
  state = platform::QueryServiceState(kWzc);
  if (state && !ServiceActive(*state) && !platform::StartService(kWzc)) {
    platform::Sleep(1000);
    platform::StartService(kWzc);
  }
}

}  // namespace station::shell
