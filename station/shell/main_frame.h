// CMainFrame: linkwell's hidden main window. It owns the adapter list, the connection manager's
// configuration and connect worker, and runs the tray monitor on two timers: the poll tick
// (timer 131) moves the link-state machine and keeps the icon, tip and balloons; the scan tick
// (timer 3) surveys while disconnected. It also answers the tray menu and the commands posted
// to the window (2000..2037 from the menu and other programs, 3010..3100 from the
// authentication service), and gives the station's dialogs what they need of it
// (station::ui::StationServices).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapter/adapter_list.h"
#include "adapter/ndis.h"
#include "adapter/zadapter.h"
#include "common/ics_config.h"
#include "platform/osversion.h"
#include "platform/window_system.h"
#include "station/connection/configuration.h"
#include "station/connection/connect_history.h"
#include "station/connection/connect_worker.h"
#include "station/ui/station_services.h"

namespace station::shell {

inline constexpr const char* kWindowTitle = "Wireless LAN Monitor Utility";
inline constexpr uint32_t kPollTimer = 131;
inline constexpr uint32_t kScanTimer = 3;
inline constexpr uint32_t kFirstScanMs = 5000;
inline constexpr uint32_t kNoAdapter = 7;

// Which notification texts the monitor shows; a balloon is shown only on a change of state.
enum class TipState : uint32_t {
  Unavailable = 0,
  Available = 1,  // networks are in range
  Connected = 2,
  Unset = 7,  // before the first tick
};

// DisconnectNow's answers to a station dialog.
enum class DisconnectResult : int {
  NoAdapter = 0,
  Failed = 1,       // no media status, no link, or the disassociation failed
  AlreadyDown = 2,  // the monitor last saw the link down
  Done = 8,         // disassociated; the current profile is cleared
};

// Command ids of the main window.
inline constexpr uint32_t kCmdFirst = 2000;
inline constexpr uint32_t kCmdInformation = 2002;
inline constexpr uint32_t kCmdAvailableNetworks = 2003;
inline constexpr uint32_t kCmdLanguageBase = 2004;
inline constexpr uint32_t kCmdAuthMessage = 2010;
inline constexpr uint32_t kCmdSwitchToAp = 2017;
inline constexpr uint32_t kCmdSwitchToGateway = 2018;
inline constexpr uint32_t kCmdExitNow = 2022;
inline constexpr uint32_t kCmdNetworkConnections = 2023;
inline constexpr uint32_t kCmdExit = 2024;
inline constexpr uint32_t kCmdAdapterBase = 2025;
inline constexpr uint32_t kCmdUseTarsel = 2036;
inline constexpr uint32_t kCmdUseWindows = 2037;
// The authentication service's status commands are auth::kAuthCommandFirst..Last.

// The WZCSVC interface key of an adapter, and the flag that gives it to the operating system.
inline constexpr const char* kWzcInterfaces =
    "SOFTWARE\\Microsoft\\WZCSVC\\Parameters\\Interfaces\\";
inline constexpr uint32_t kWzcManagedFlag = 0x8000;
inline constexpr uint32_t kWzcNewKeyFlags = 0x07918002;
// The access-point controller's saved choice (common/ics_config.h); linkwell changes only its
// mode word at bytes 4-7.
using common::kIcsConfigKey;
using common::kIcsConfigSize;
using common::kIcsConfigValue;
using common::kIcsModeAccessPoint;
using common::kIcsModeGateway;
inline constexpr size_t kIcsModeAt = common::kIcsGatewayAt;

// The station's dialogs as the frame sees them; they come with the dialogs and are found by
// their window titles. The default has none open.
class StationDialogs {
 public:
  virtual ~StationDialogs() = default;
  virtual bool AvailableNetworksOpen() { return false; }
  virtual bool PropertySheetOpen() { return false; }
  // Sends `command` to the open dialog titled `title`.
  virtual void SendCommand(const std::string& title, uint32_t command) {
    (void)title;
    (void)command;
  }
  // The property sheet asks the scan tick to leave the adapter alone.
  virtual bool SurveySuspended() { return false; }
  // Command 2003 (the tray's left click, the menu, a second start): shows the available-networks
  // dialog, one modeless instance, raised and refilled when it is already open.
  virtual void OpenAvailableNetworks() {}
  // Command 2002: the main property sheet on its Information tab; when the sheet is open it
  // switches to that tab, otherwise it opens (modally) on it.
  virtual void ShowInformationPage() {}
  // The tray's left click (and 2003) while the operating system manages the adapter: the
  // available-networks dialog, made hidden, hands over to the main property sheet.
  virtual void OpenPropertySheetThroughAvailableNetworks() {}
  // The language changed: open dialogs take their texts anew.
  virtual void Relabel() {}
  // A timer of the main window that is not the frame's own (the status page's kStatusTimer).
  virtual void OnDialogTimer(uint32_t id) { (void)id; }
};

// A per-kind cache of the capability probe.
struct CapabilityCacheEntry {
  bool valid = false;
  uint32_t wpaSupported = 0;
  uint32_t bestEncryption = 0;
};

class CMainFrame : public platform::WindowHandler, public station::ui::StationServices {
 public:
  // Construction: texts, locks, cleared tables and capability record, authentication profiles.
  CMainFrame(platform::WindowSystem& window, StationDialogs* dialogs = nullptr);
  ~CMainFrame() override;

  // The dialogs are made with the frame as their services, so they may come after it; nullptr
  // goes back to none open (before the dialogs are destroyed).
  void SetDialogs(StationDialogs* dialogs) { dialogs_ = dialogs ? dialogs : &noDialogs_; }

  // Window creation: language choice, poll period, adapters, the authentication service,
  // timers.
  int OnCreate();

  // platform::WindowHandler
  void OnTimer(uint32_t id) override;
  void OnCommand(uint32_t id, uint32_t param) override;
  void OnTrayMouse(platform::TrayMouse event) override;
  void OnDeviceChange() override { forceEnumerate_ = 1; }
  void OnPowerBroadcast(uint32_t event) override;
  void OnClose() override;
  // The machine root went away: the icon goes and the program ends without saving anything.
  void OnMachineGone() override;

  void PollTick();
  void ScanTick();
  // For a station dialog: disassociates the adapter when the link is up.
  DisconnectResult DisconnectNow();

  // The tray menu as it would be shown now (also fills the adapter number table).
  std::vector<platform::MenuItem> BuildMenu();

  // The operating system's wireless service and this adapter.
  bool IsWindowsManagingAdapter() override;
  void SetWindowsManagement(bool enable);
  void StopWindowsWirelessService();
  bool EnsureInterfaceKey();

  // Access for tests and the program.
  uint32_t SelectedKind() const { return selectedKind_; }
  const std::string& SelectedName() const { return selectedName_; }
  uint32_t LastMediaState() const { return lastMediaState_; }
  TipState TooltipState() const { return tooltipState_; }
  uint32_t PollPeriodMs() const { return pollPeriodMs_; }
  platform::TrayIcon CurrentIcon() const { return currentIcon_; }
  bool IconShown() const { return iconShown_; }
  const std::string& TipText() const { return tipText_; }
  uint32_t LastAuthStatusCode() const { return lastAuthStatus_; }
  Configuration& Config() override { return config_; }
  const adapter::AdapterList& Adapters() const { return adapters_; }
  CapabilityCacheEntry& CapabilityCache(uint32_t kind) { return capabilityCache_.at(kind); }
  void ClearCapabilityCache();
  bool Exiting() const { return exiting_; }
  // The connect worker, once a pass was requested (tests wait on it).
  ConnectWorker* Worker() { return worker_.get(); }

  // station::ui::StationServices (Config and IsWindowsManagingAdapter above).
  void StartConnectPass() override { RequestConnect(); }
  std::unique_ptr<adapter::ZAdapterRef> CopyCurrentAdapter() override;
  // The selected adapter's driver key, where its profiles are loaded from and saved to; empty
  // while no adapter is selected.
  std::string ProfileKeyPath() override {
    return selectedKind_ == kNoAdapter ? std::string() : profileKeyText_;
  }
  platform::WindowSystem& Window() override { return window_; }
  bool MonitorReportsConnection() override { return lastMediaState_ == adapter::kMediaConnected; }
  station::ui::SignalHistory& History() override { return history_; }
  ConnectHistory* Connects() override { return &connects_; }

 private:
  // The poll tick's steps. One adapter reference serves the whole tick; only a reselection opens
  // another, for the adapter it selects (nullptr when none).
  bool AccessPointHandOver(adapter::ZAdapter* adapter);
  std::unique_ptr<adapter::ZAdapterRef> Reselect();
  // Loads the selected adapter's preferred profiles under the profile-list lock; a time-out
  // leaves them to the next tick.
  void LoadProfiles();
  void CloseStationDialogs();
  void MediaStatusFailed();
  void BranchConnected(adapter::ZAdapter& adapter);
  void BranchDisconnected(adapter::ZAdapter& adapter);
  void BranchStillConnected(adapter::ZAdapter& adapter);
  void BranchStillDisconnected(adapter::ZAdapter& adapter);
  // The icon for an authentication the service runs, from its status byte.
  platform::TrayIcon AuthenticationIcon(bool* serviceRestarted);
  void ArmScanTimer(adapter::ZAdapter* adapter);
  void RequestConnect();
  bool UpdateTrayIcon(platform::TrayIcon icon, const std::string& tip, const std::string& balloon,
                      const std::string& title);
  void DismissBalloons();
  // The tip and balloon of a state; `balloon` shows it as a balloon.
  void ShowAvailable(bool balloon);
  void ShowUnavailable(bool balloon);
  void ShowManaged();
  std::string LevelText(int32_t rssi) const;
  std::string ConnectedTip(const std::string& ssid, const std::string& level) const;
  // The service's kAuthCommandFailed: its account of the failure goes to the history.
  void NoteAuthenticationFailure();
  // A failure of the network the person chose, not told yet, as a balloon.
  void TellChoiceFailure();
  void FillCapabilityRecord(adapter::ZAdapter& adapter);

  // Ends the program: icon, timers, worker; with `save` the language and the profiles are
  // stored and the authentication service told to end.
  void Close(bool save);
  // Commands.
  void SwitchMode(uint32_t command);
  void Exit(bool confirm);
  void OpenNetworkConnections();
  // Command 2003 and the tray's left click.
  void ShowAvailableNetworks();

  platform::WindowSystem& window_;
  StationDialogs* dialogs_;
  StationDialogs noDialogs_;
  // The signal each poll tick saw (nullopt: no link), for the status page's graph.
  station::ui::SignalHistory history_;
  std::optional<int32_t> tickSignal_;
  // Why tries failed and why the joined network was chosen (the worker writes, the tick reads).
  ConnectHistory connects_;
  adapter::AdapterList adapters_;
  Configuration config_;
  std::unique_ptr<ConnectWorker> worker_;

  // Monitor state.
  uint32_t selectedKind_ = kNoAdapter;
  uint32_t selectedIndex_ = 0;
  std::string selectedName_;
  std::string menuCheckedName_;
  std::string profilesLoadedFor_;
  std::string profileKeyText_;
  uint32_t forceEnumerate_ = 0;
  uint32_t lastMediaState_ = adapter::kMediaDisconnected;
  TipState tooltipState_ = TipState::Unset;
  std::array<uint8_t, 6> savedBssid_{};
  uint32_t sentNow_ = 0, sentBefore_ = 0, receivedNow_ = 0, receivedBefore_ = 0;
  platform::TrayIcon currentIcon_ = platform::TrayIcon::None;
  platform::TrayIcon previousIcon_ = platform::TrayIcon::None;
  bool iconShown_ = false;
  std::string tipText_, balloonText_, balloonTitle_;
  uint32_t pollPeriodMs_ = 1000;
  bool scanTimerRunning_ = false;
  platform::OsVersionInfo osVersion_;
  bool isXp_ = false, isXp64_ = false;
  bool ntFamily_ = false;
  // The 5.x and 4.90 shells leave balloons standing until they are closed.
  bool balloonsStay_ = false;
  uint32_t windowsManaged_ = 0, windowsManagedBefore_ = 0;
  std::array<CapabilityCacheEntry, kNoAdapter + 1> capabilityCache_{};
  uint32_t lastAuthStatus_ = 0;

  // Menu state.
  std::array<std::string, adapter::AdapterList::kMaxEntries> adapterNumberTable_;
  bool menuUp_ = false;
  bool exitPromptUp_ = false;
  bool exiting_ = false;
};

}  // namespace station::shell
