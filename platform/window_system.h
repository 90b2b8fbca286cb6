// The window system as the programs' logic sees it: one hidden main window per program with
// timers by id, posted commands, the notification-area icon with its tip and balloon, pop-up
// menus, message boxes, the wait cursor and opening a URL. Events come back through a
// WindowHandler. The Qt implementation lives in platform/qt/; tests use a scripted fake.
//
// Everything here is called on the user-interface thread, except PostCommand, which any thread
// may call (the connect worker, a web-server thread). Times are milliseconds of the window
// system's own clock (real time in the Qt implementation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The icons the programs show in the notification area.
enum class TrayIcon {
  None,
  Connected,        // linkwell: associated, no traffic since the last tick
  TrafficBoth,      // associated, frames sent and received
  TrafficSent,      // associated, frames sent only
  TrafficReceived,  // associated, frames received only
  NotConnected,
  Authenticating,
  AuthFailed,
  AccessPoint,     // hubwell: the access point runs
  Gateway,         // hubwell: the gateway (shared connection) runs
  AccessPointOff,  // hubwell: the board is not running the access point
};
// "none", "connected", "traffic-both", ...: the name in headless tray lines and icon file names.
inline const char* TrayIconName(TrayIcon icon) {
  switch (icon) {
    case TrayIcon::None:
      return "none";
    case TrayIcon::Connected:
      return "connected";
    case TrayIcon::TrafficBoth:
      return "traffic-both";
    case TrayIcon::TrafficSent:
      return "traffic-sent";
    case TrayIcon::TrafficReceived:
      return "traffic-received";
    case TrayIcon::NotConnected:
      return "not-connected";
    case TrayIcon::Authenticating:
      return "authenticating";
    case TrayIcon::AuthFailed:
      return "auth-failed";
    case TrayIcon::AccessPoint:
      return "access-point";
    case TrayIcon::Gateway:
      return "gateway";
    case TrayIcon::AccessPointOff:
      return "access-point-off";
  }
  return "none";
}

enum class TrayMouse { LeftDown, LeftUp, RightDown, RightUp, DoubleClick };

// Power broadcast events (PBT_*) as OnPowerBroadcast receives them; the two resumes.
inline constexpr uint32_t kPbtApmResumeCritical = 6;
inline constexpr uint32_t kPbtApmResumeAutomatic = 18;

// Standard command ids a dialog window answers to (IDCANCEL, IDCLOSE).
inline constexpr uint32_t kDialogCancel = 2;
inline constexpr uint32_t kDialogClose = 8;

// The notification area's limits in characters (a shell of version 5 or later).
inline constexpr size_t kTrayTipChars = 125;
inline constexpr size_t kTrayBalloonChars = 250;
inline constexpr size_t kTrayTitleChars = 60;

// The first `chars` characters of UTF-8 text: the cut never falls inside a multi-byte sequence.
// Bytes that do not start a sequence (stray continuation bytes) count with the character before.
inline std::string CutToChars(const std::string& text, size_t chars) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts && count++ == chars) return text.substr(0, i);
  }
  return text;
}

struct MenuItem {
  uint32_t id = 0;  // command id sent when chosen; 0 for a separator or a submenu
  std::string text;
  bool checked = false;
  bool separator = false;
  std::vector<MenuItem> submenu;

  static MenuItem Separator() {
    MenuItem m;
    m.separator = true;
    return m;
  }
};

enum class MessageBoxKind { Ok, YesNo };
// The icon beside a message box's text (MB_ICONSTOP, MB_ICONQUESTION, MB_ICONEXCLAMATION).
enum class MessageBoxIcon { None, Stop, Question, Exclamation, Information };
enum class MessageBoxAnswer { Ok, Yes, No };

// What a window's logic receives.
class WindowHandler {
 public:
  virtual ~WindowHandler() = default;
  virtual void OnTimer(uint32_t id) = 0;
  // A command posted to the window (from itself, another thread or another process).
  virtual void OnCommand(uint32_t id, uint32_t param) = 0;
  virtual void OnTrayMouse(TrayMouse event) = 0;
  // The set of devices changed (a board was plugged or unplugged).
  virtual void OnDeviceChange() = 0;
  // A power broadcast (kPbt*).
  virtual void OnPowerBroadcast(uint32_t event) = 0;
  // The window is asked to close (program exit, SIGTERM, session end).
  virtual void OnClose() = 0;
  // The machine root the program runs on was removed (or replaced): nothing can be saved there
  // any more, and the program should end without writing. The default closes the window.
  virtual void OnMachineGone() { OnClose(); }
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // (Re)arms timer `id` to fire every `ms`; KillTimer stops it (no effect when not armed).
  virtual void SetTimer(uint32_t id, uint32_t ms) = 0;
  virtual void KillTimer(uint32_t id) = 0;
  // Queues a command for this window's handler (any thread).
  virtual void PostCommand(uint32_t id, uint32_t param = 0) = 0;

  // Shell_NotifyIcon: shows or changes the icon with its tip; a non-empty balloon text shows a
  // balloon with that title. Tips and balloons are cut as the shell would (tip 125 characters,
  // balloon 250, title 60). RemoveTrayIcon deletes it. False when the shell refuses.
  virtual bool ShowTrayIcon(TrayIcon icon, const std::string& tip, const std::string& balloon,
                            const std::string& balloonTitle) = 0;
  virtual bool RemoveTrayIcon() = 0;
  // Closes balloons on screen (the tray keeps the icon).
  virtual void DismissBalloons() = 0;

  // Shows a pop-up menu at the cursor and returns the chosen command id, 0 when dismissed.
  virtual uint32_t TrackMenu(const std::vector<MenuItem>& items) = 0;
  // A modal message box (system-modal when asked); returns the answer.
  virtual MessageBoxAnswer MessageBox(const std::string& text, const std::string& title,
                                      MessageBoxKind kind,
                                      MessageBoxIcon icon = MessageBoxIcon::None) = 0;
  virtual void Beep() = 0;
  virtual void SetWaitCursor(bool on) = 0;
  // Opens a URL or a file with the desktop's handler (xdg-open).
  virtual bool OpenUrl(const std::string& url) = 0;
  // Ends the message loop after the current event.
  virtual void Quit() = 0;
  // The program's language changed (a section name of the language file, e.g. "Germany"): the
  // window system's own texts (standard buttons of message boxes and dialogs) follow it where it
  // has them, else they stay English.
  virtual void SetLanguage(const std::string& languageName) = 0;
};

// Shows the wait cursor for as long as it lives.
class ScopedWaitCursor {
 public:
  explicit ScopedWaitCursor(WindowSystem& window) : window_(window) { window_.SetWaitCursor(true); }
  ~ScopedWaitCursor() { window_.SetWaitCursor(false); }
  ScopedWaitCursor(const ScopedWaitCursor&) = delete;
  ScopedWaitCursor& operator=(const ScopedWaitCursor&) = delete;

 private:
  WindowSystem& window_;
};

}  // namespace platform
