// CMainFrame: hubwell's hidden main window, the access-point controller. It takes the wireless
// board from the station role into the access-point role ("Software AP": the board and the PC's
// other adapters joined in the network bridge) or the gateway role ("Software Gateway": one
// connection shared with the board's connection), shows its progress in balloons of its tray
// icon, and gives the board back to the station driver and the operating system's wireless
// service when it stops. The work of each step belongs to ap/config (profile, driver switch) and
// ap/sharing (bridge, sharing); the frame owns their order.
//
// The program builds it like this (apps/hubwell/main.cpp):
//   CHitDoc server(sockets, window);   // the administration server, before the start sequence
//   server.Start(options);
//   CMainFrame frame(window, prompt, &server, &qr);   // construction: service, language, mutex
//   window.SetHandler(&frame);
//   if (frame.OnCreate() != 0) ...     // the start sequence; non-zero: no board, the program ends
//   window.Run();                      // 3024/3025/OnClose run the stop sequence and Quit
//
// Everything runs on the user-interface thread; long steps block it (with the wait cursor), and
// the waits are platform::Sleep on the platform clock (virtual in tests).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ap/config/boards.h"
#include "ap/controller/join_code.h"
#include "ap/controller/station_watch.h"
#include "common/hand_over.h"
#include "common/ics_config.h"
#include "platform/kernel_objects.h"
#include "platform/window_system.h"

namespace ap {
class IpSharingDialog;
namespace web {
class CHitDoc;
}
}  // namespace ap

namespace ap::controller {

inline constexpr const char* kWindowTitle = "Wireless LAN AP Utility";
// Single instance, and "the controller runs" (from frame construction to the end of the stop
// sequence).
inline constexpr const char* kInstanceMutex = common::kHubwellInstanceMutex;
inline constexpr const char* kUtilityMutex = common::kHubwellUtilityMutex;
// The application's settings (the framework profile under the registry-key name "BREVANT
// ACCESSPOINT"), value "Language".
inline constexpr const char* kSettingsKey = "Software\\BREVANT ACCESSPOINT\\Hubwell\\Settings";

// Timers of the main frame.
inline constexpr uint32_t kSharingConfirmTimer = 6666;  // only around sharing changes
inline constexpr uint32_t kSharingConfirmMs = 300;
inline constexpr uint32_t kPresenceTimer = 5555;  // board presence, while running
inline constexpr uint32_t kPresenceMs = 3000;

// Command ids (one handler for 3000..3025).
inline constexpr uint32_t kCmdFirst = 3000;
inline constexpr uint32_t kCmdStations = 3001;      // the administration site's station page
inline constexpr uint32_t kCmdQrCode = 3002;        // the window with the Wi-Fi QR code
inline constexpr uint32_t kCmdLanguageBase = 3003;  // 3003 + n: the n-th language
inline constexpr size_t kMaxMenuLanguages = 18;     // 3003..3020, below the fixed commands
inline constexpr uint32_t kCmdGatewayMode = 3021;   // switch to gateway / change gateway setting
inline constexpr uint32_t kCmdApMode = 3022;
inline constexpr uint32_t kCmdConfigure = 3023;  // open the administration site
inline constexpr uint32_t kCmdSwitchToStation = 3024;
inline constexpr uint32_t kCmdExit = 3025;
inline constexpr uint32_t kCmdLast = 3025;
// IDOK, posted to the operating system's sharing confirmation dialog by timer 6666.
inline constexpr uint32_t kIdOk = 1;

// Waits of the sequences.
inline constexpr uint32_t kStartWaitMs = 5000;
inline constexpr uint32_t kBalloonWaitMs = 1000;  // balloons dismissed before a new one
inline constexpr uint32_t kMenuDismissMs = 100;
inline constexpr uint32_t kNetCfgPollMs = 300;  // while another program holds the netcfg lock
inline constexpr uint32_t kParkWaitMs = 200;    // after ending the cell with the parking SSID
inline constexpr uint32_t kLeaveWaitMs = 1000;  // after the stop sequence, before the end
inline constexpr uint8_t kParkingSsidByte = 0x1F;

// Packet filters of bridge members (OID_GEN_CURRENT_PACKET_FILTER): added to the bridge
// directed + promiscuous (all-local when that is refused), taken out of it directed +
// all-functional (all-functional alone when refused).
inline constexpr uint32_t kBridgedFilter = 0x21;
inline constexpr uint32_t kBridgedFilterFallback = 0x80;
inline constexpr uint32_t kUnbridgedFilter = 0x2001;
inline constexpr uint32_t kUnbridgedFilterFallback = 0x2000;

// The shell's major version (DllGetVersion of "shell32.dll"): below 5 the tray takes only the
// icon and a tip of at most 63 characters, no balloons.
inline constexpr uint32_t kBalloonShellVersion = 5;
inline constexpr size_t kOldShellTipChars = 63;

// The administration site's page of the associated stations.
inline constexpr const char* kStationsPage = "/w_sta.asp";

// The IP Sharing dialog as the frame runs it: shows the model modally and returns true when it
// closed with OK (the model then holds the chosen row and has saved the record). The Qt
// program shows the widget; with no desktop it prints one line and takes the default answer.
class SharingPrompt {
 public:
  virtual ~SharingPrompt() = default;
  virtual bool Run(IpSharingDialog& model) = 0;
};

enum class Mode { AccessPoint, Gateway };

class CMainFrame : public platform::WindowHandler {
 public:
  // Frame construction: the wireless service set to start on demand and stopped, the shell
  // version, the language file and its list, the stop intents and the gateway flag cleared, the
  // mutex "TARSEL_AP_MAIN_UTILITY" created. `server` (may be null) is the administration server
  // the program created before; the frame forwards the server's hand-off command and timer to
  // it, gives it the mode (its realm) and opens its port in the browser. `qr` (may be null)
  // shows the Wi-Fi QR code.
  CMainFrame(platform::WindowSystem& window, SharingPrompt& prompt, ap::web::CHitDoc* server,
             QrPrompt* qr = nullptr);
  ~CMainFrame() override;
  CMainFrame(const CMainFrame&) = delete;
  CMainFrame& operator=(const CMainFrame&) = delete;

  // Window creation: the start sequence. 0 when the controller runs; -1 when no board was
  // found, after the wireless service was given back as the stop sequence would (the program
  // then ends).
  int OnCreate();

  // platform::WindowHandler
  void OnTimer(uint32_t id) override;
  void OnCommand(uint32_t id, uint32_t param) override;
  // Left button down: the administration site; right button up: the menu.
  void OnTrayMouse(platform::TrayMouse event) override;
  // A device was plugged or unplugged: the board presence check.
  void OnDeviceChange() override;
  void OnPowerBroadcast(uint32_t event) override { (void)event; }
  // SIGTERM, session end: as Exit (3025): the stop sequence, then the loop ends.
  void OnClose() override;
  // The machine root is gone: nothing can be restored there any more; the loop ends.
  void OnMachineGone() override;

  // The tray menu as it would be shown now.
  std::vector<platform::MenuItem> BuildMenu() const;
  // Timer 5555 and device changes: drops the holder when the board is gone, builds it again
  // (with the finished balloon) when it is back.
  void PresenceCheck();
  // Timer 5555, after the presence check: the associated stations compared with the last
  // tick's, and one balloon when some joined or left.
  void WatchStations();
  // The 12 steps; runs once (later calls do nothing).
  void StopSequence();

  // State, for the program and tests.
  Mode CurrentMode() const { return gateway_ ? Mode::Gateway : Mode::AccessPoint; }
  // The sharing choice (IP Sharing dialog or saved record): the public connection's GUID and its
  // device name; both empty when the dialog was cancelled.
  const std::string& PublicName() const { return publicName_; }
  const std::string& PrivateName() const { return privateName_; }
  const std::vector<AdapterRecord>& Boards() const { return boards_; }
  const std::vector<AdapterRecord>& OtherAdapters() const { return others_; }
  uint32_t ShellVersion() const { return shellVersion_; }
  bool Stopped() const { return stopped_; }
  bool SwitchingToStation() const { return toStation_; }
  bool Exiting() const { return exiting_; }
  // The URL the tray opens: "http://<address>:<port>/index.asp" (or "/indexG.asp").
  std::string AdminUrl() const;
  // The station page: "http://<address>:<port>/w_sta.asp".
  std::string StationsUrl() const;

 private:
  // The sequences' steps.
  void ResetSharing();
  void EnableGatewaySharing();
  // Every board, then every other adapter: into the bridge, then its packet filter.
  void AddAdaptersToBridge();
  // Every board and other adapter bound to the bridge: its packet filter, then out of the
  // bridge. Stopping, the boards wait for the network configuration lock and the other adapters
  // are found again first.
  void RemoveAdaptersFromBridge(bool stopping);
  void WaitWhileNetCfgBusy();
  bool SetPacketFilter(const AdapterRecord& record, uint32_t filter, uint32_t fallback);
  bool CreateHolder();
  // The remembered board's device among the present ones (its full hardware id, its device
  // path opening).
  bool BoardPresent() const;
  // Stop sequence without a holder (or when the holder's board could not be switched): the
  // remembered board goes back to the station driver (restarted when present, else only its
  // driver file), so linkwell does not hand it straight back.
  void GiveBoardBack();
  // The board answers the associated-stations query, which only the access-point driver does.
  bool BoardRunsAccessPoint() const;
  // A board that came back: the access-point driver with the stored profile applied, as the
  // start sequence does. True once the driver answers the SSID query with the profile's SSID.
  bool StartCellAgain();
  // The board runs the access-point driver: the finished balloon; otherwise the failure one.
  void ShowFinished();
  // "http://<address>:<port>" of the administration server.
  std::string SiteBase() const;
  // Commands.
  void OpenAdminSite();
  void ShowQrCode();
  void SwitchToGateway();
  void SwitchToAccessPoint();
  void Leave(bool toStation);
  void SelectLanguage(size_t index);
  void ConfirmSharingDialog();
  void SetMode(bool gateway);
  // Tray.
  void ShowBalloon(const std::string& text);
  bool SetTrayIcon(platform::TrayIcon icon, const std::string& tip, const std::string& balloon,
                   const std::string& title);
  void HideBalloons(uint32_t waitMs);
  platform::TrayIcon ModeIcon() const;
  std::string BalloonTitle() const;

  platform::WindowSystem& window_;
  SharingPrompt& prompt_;
  ap::web::CHitDoc* server_;
  QrPrompt* qr_;
  platform::NamedMutex utilityMutex_;

  bool gateway_ = false;
  // The two texts of the sharing choice: the public connection's GUID (what sharing is enabled
  // on) and its device name. The private side is always the board's connection.
  std::string publicName_, privateName_;
  std::optional<common::IcsConfig> icsConfig_;
  std::vector<AdapterRecord> boards_;
  std::vector<AdapterRecord> others_;
  // The board the holder was made from (product, card number, device name, full hardware id)
  // and its device as located then: the stop sequence gives it back to the station driver even
  // when the holder is gone.
  std::optional<AdapterRecord> board_;
  std::string boardHardwareId_;
  std::string boardInstanceId_, boardDevicePath_, boardDriverKey_;
  StationWatch stations_;
  uint32_t shellVersion_ = 0;
  bool iconAdded_ = false;
  bool menuUp_ = false;
  bool toStation_ = false;
  bool exiting_ = false;
  bool started_ = false;
  // The board came back and its cell is not up yet: each presence tick tries again.
  bool cellPending_ = false;
  bool stopped_ = false;
  // A controller's hand-over journal was already set when this frame was built: an earlier
  // controller was cut short and may have left a board disabled.
  bool handOverWasPending_ = false;
};

}  // namespace ap::controller
