// The window system on Qt: the hidden main window of a program (linkwell, hubwell).
//
//   QApplication app(argc, argv);
//   std::unique_ptr<platform::qt::QtWindowSystem> window;
//   switch (platform::qt::QtWindowSystem::Create(kTitle, &window)) {
//     case CreateResult::Ok: break;
//     case CreateResult::TitleInUse:          // another instance runs
//       platform::qt::BeepWithoutWindow();
//       platform::PostCommand(kTitle, 2003);
//       return 0;
//     ...                                     // print CreateResultText and fail
//   }
//   MainFrame frame(*window);                 // the logic, a WindowHandler
//   window->SetHandler(&frame);
//   frame.OnCreate();                         // arms timers, may Quit() already
//   return window->Run();                     // destroy `window` before `app`
//
// What stands in for what:
// - The title is registered with WindowChannel, so other processes find the window and post
//   commands to it (platform::PostCommand by title); a live window with the same title makes
//   creation fail with TitleInUse (the single-instance check).
// - Timers are QTimers by id. A period below 10 ms runs at 10 ms (USER_TIMER_MINIMUM).
// - Posted commands, commands from other processes and tray clicks are queued and reach the
//   handler from the event loop in the order they arrived, never nested inside a Qt signal.
// - The tray icon is a QSystemTrayIcon. Left click gives LeftDown then LeftUp, the context
//   click RightUp, a double click DoubleClick. Its image and tip are set only when they change
//   (TrayState); a balloon is shown on every call that has one. Texts are cut by characters
//   (CutToChars), never inside a UTF-8 sequence.
// - Device changes: DeviceChangeCount() (devices.h) is polled (every second by default) and a
//   change calls OnDeviceChange(). Power broadcasts are never sent. The same poll first checks
//   that the machine root is still there (machine.h); once it is gone, OnMachineGone() is
//   called once and the devices are no longer asked (that would start the simulator anew).
// - SIGTERM, SIGINT and SIGHUP call OnClose() on the UI thread (a self-pipe); with no handler
//   they Quit(). The handler ends the loop with Quit() when it agrees to close.
// - DismissBalloons does nothing: QSystemTrayIcon cannot withdraw a message, and the desktop's
//   notifications expire by themselves.
//
// Headless (no system tray: QT_QPA_PLATFORM=offscreen, a desktop without a tray), decided once at
// creation, each of these prints one line on stdout and flushes it:
//   tray: icon=<TrayIconName> tip="<tip>" balloon="<balloon>" title="<title>"
//                    (only when the icon or the tip changed since the last tray line, or a
//                    balloon differs from that line's; newlines in the texts print as '|',
//                    texts cut as the shell cuts them)
//   tray: removed    (RemoveTrayIcon, or ShowTrayIcon with TrayIcon::None, of a shown icon)
//   menu: <MenuText of the items>   (TrackMenu answers 0)
//   msgbox: <title>: <text>         (MessageBox answers Ok, or Yes to a Yes/No box)
//   beep
//   url: <url>                      (OpenUrl answers true; nothing is started)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/window_system.h"

namespace platform::qt {

enum class CreateResult {
  Ok,
  TitleInUse,     // a live window (this process or another) has the title
  InvalidTitle,   // empty title
  NoApplication,  // no QApplication exists (create it first, on this thread)
  SystemError,    // the title's socket could not be made
};
const char* CreateResultText(CreateResult r);

struct QtWindowOptions {
  uint32_t devicePollMs = 1000;  // how often DeviceChangeCount() is read
  bool handleSignals = true;     // SIGTERM/SIGINT/SIGHUP -> OnClose (one window per process)
};

class QtWindowSystem final : public WindowSystem {
 public:
  // Creates the window on the calling (UI) thread. `handler` may be null and set later with
  // SetHandler, before Run; events that come while there is none are dropped.
  static CreateResult Create(std::string_view title, std::unique_ptr<QtWindowSystem>* out,
                             WindowHandler* handler = nullptr, const QtWindowOptions& options = {});
  ~QtWindowSystem() override;
  QtWindowSystem(const QtWindowSystem&) = delete;
  QtWindowSystem& operator=(const QtWindowSystem&) = delete;

  void SetHandler(WindowHandler* handler);
  const std::string& Title() const;
  bool Headless() const;
  // Runs the event loop until Quit (at once when Quit came before); returns the exit code, 0.
  int Run();

  void SetTimer(uint32_t id, uint32_t ms) override;
  void KillTimer(uint32_t id) override;
  void PostCommand(uint32_t id, uint32_t param = 0) override;
  bool ShowTrayIcon(TrayIcon icon, const std::string& tip, const std::string& balloon,
                    const std::string& balloonTitle) override;
  bool RemoveTrayIcon() override;
  void DismissBalloons() override;
  uint32_t TrackMenu(const std::vector<MenuItem>& items) override;
  MessageBoxAnswer MessageBox(const std::string& text, const std::string& title,
                              MessageBoxKind kind,
                              MessageBoxIcon icon = MessageBoxIcon::None) override;
  void Beep() override;
  void SetWaitCursor(bool on) override;
  bool OpenUrl(const std::string& url) override;
  void Quit() override;
  // Installs Qt's own translations (qtbase_<code>.qm of Qt's translations folder) for the
  // language names the language file uses ("Germany", "French", ...); others get Qt's English.
  void SetLanguage(const std::string& languageName) override;

 private:
  struct State;
  explicit QtWindowSystem(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

// The tip as the desktop's tray shows it and a screen reader reads it, which is the text as it is:
// every line but the last ends a sentence (a '.' added when it ends in none of ".!?:;") and a
// space, so "Connected to: HomeNet\nSignal Strength: Good" reads "Connected to: HomeNet. Signal
// Strength: Good" and still shows on two lines. Empty lines are dropped, carriage returns and
// trailing blanks too. The headless line prints the tip unchanged.
std::string ReadableTip(const std::string& tip);

// A text as the headless lines print it: on one line, newlines as '|', carriage returns dropped.
std::string HeadlessLine(const std::string& text);

// A beep with no window, for a second instance before it ends: QApplication::beep, or the line
// "beep" when headless. Needs the QApplication.
void BeepWithoutWindow();

// No system tray to show icons in: the headless mode of QtWindowSystem.
bool HeadlessDesktop();

// Before the QApplication is made: with no display (neither DISPLAY nor WAYLAND_DISPLAY) and no
// QT_QPA_PLATFORM chosen, the offscreen platform (the tray then runs headless); and when the
// session has no XDG_RUNTIME_DIR, a private folder of the machine root (run/xdg-runtime) instead
// of Qt's warning and a shared folder in /tmp.
void PrepareQtEnvironment();

}  // namespace platform::qt
