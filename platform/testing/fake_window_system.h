// Test support: a scripted WindowSystem for logic tests (no Qt, no real time).
//
// It records what the logic asks of the window system (armed timers, tray calls, menus, message
// boxes, beeps, URLs, wait-cursor changes, balloon dismissals, Quit) and lets the test play the
// window system's part: fire a timer, deliver posted commands, choose a menu item, answer a
// message box. Events reach the handler only when the test delivers them, on the test's thread.
// Only PostCommand may be called from other threads.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_channel.h"
#include "platform/window_system.h"

namespace platform::testing {

class FakeWindowSystem final : public WindowSystem {
 public:
  // One ShowTrayIcon or RemoveTrayIcon call, with the texts as the logic passed them (uncut).
  struct TrayCall {
    bool removed = false;  // RemoveTrayIcon
    TrayIcon icon = TrayIcon::None;
    std::string tip, balloon, balloonTitle;
  };
  struct MessageBoxCall {
    std::string text, title;
    MessageBoxKind kind = MessageBoxKind::Ok;
    MessageBoxIcon icon = MessageBoxIcon::None;
    MessageBoxAnswer answer = MessageBoxAnswer::Ok;  // what the fake answered
  };

  explicit FakeWindowSystem(WindowHandler* handler = nullptr) : handler_(handler) {}
  void SetHandler(WindowHandler* handler) { handler_ = handler; }

  // ---- WindowSystem ----
  void SetTimer(uint32_t id, uint32_t ms) override;
  void KillTimer(uint32_t id) override;
  void PostCommand(uint32_t id, uint32_t param = 0) override;
  bool ShowTrayIcon(TrayIcon icon, const std::string& tip, const std::string& balloon,
                    const std::string& balloonTitle) override;
  bool RemoveTrayIcon() override;
  void DismissBalloons() override { ++dismissBalloons_; }
  uint32_t TrackMenu(const std::vector<MenuItem>& items) override;
  MessageBoxAnswer MessageBox(const std::string& text, const std::string& title,
                              MessageBoxKind kind,
                              MessageBoxIcon icon = MessageBoxIcon::None) override;
  void Beep() override { ++beeps_; }
  void SetWaitCursor(bool on) override { waitCursor_.push_back(on); }
  bool OpenUrl(const std::string& url) override;
  void Quit() override { ++quits_; }
  void SetLanguage(const std::string& languageName) override { language_ = languageName; }

  // ---- Timers ----
  // The armed timers: id -> period in ms.
  const std::map<uint32_t, uint32_t>& Timers() const { return timers_; }
  bool TimerArmed(uint32_t id) const { return timers_.count(id) != 0; }
  std::optional<uint32_t> TimerPeriod(uint32_t id) const;
  // Every SetTimer (period) and KillTimer (nullopt) call in order, per id.
  const std::vector<std::optional<uint32_t>>& TimerHistory(uint32_t id) const;
  // Calls handler->OnTimer(id) when the timer is armed (a window timer fires only then); false
  // when it is not armed or there is no handler.
  bool FireTimer(uint32_t id);

  // ---- Commands ----
  // The commands posted and not yet delivered, oldest first.
  std::vector<WindowCommand> PostedCommands() const;
  // Delivers the queued commands to handler->OnCommand in order, including those posted while
  // delivering (at most `limit` in all, so a handler that posts forever cannot hang a test).
  // Returns how many were delivered.
  size_t DeliverCommands(size_t limit = 1000);
  // Drops the queued commands and returns them.
  std::vector<WindowCommand> TakePostedCommands();

  // ---- Tray ----
  const std::vector<TrayCall>& TrayCalls() const { return tray_; }
  // The last call, or nullptr when none was made.
  const TrayCall* LastTrayCall() const { return tray_.empty() ? nullptr : &tray_.back(); }
  // Whether an icon is on show: the last call was a ShowTrayIcon with an icon other than None.
  bool TrayIconShown() const;
  // The result of later ShowTrayIcon and RemoveTrayIcon calls (true by default).
  void SetTrayResult(bool ok) { trayResult_ = ok; }
  void ClearTrayCalls() { tray_.clear(); }

  // ---- Menus ----
  // Every menu shown, as given.
  const std::vector<std::vector<MenuItem>>& Menus() const { return menus_; }
  // The answers of the next menus, one per menu, in order; a menu with no script left is
  // dismissed (0). By text: the id of the first item with that text, searching submenus too (0
  // when there is none).
  void ScriptMenuChoice(uint32_t id);
  void ScriptMenuChoice(const std::string& text);

  // ---- Message boxes ----
  const std::vector<MessageBoxCall>& MessageBoxes() const { return boxes_; }
  // The answers of the next boxes, in order; with none left an Ok box answers Ok and a Yes/No
  // box Yes.
  void ScriptMessageBoxAnswer(MessageBoxAnswer answer) { boxAnswers_.push_back(answer); }

  // ---- The rest ----
  int Beeps() const { return beeps_; }
  const std::vector<std::string>& Urls() const { return urls_; }
  void SetOpenUrlResult(bool ok) { urlResult_ = ok; }
  // Every SetWaitCursor call in order.
  const std::vector<bool>& WaitCursorChanges() const { return waitCursor_; }
  bool WaitCursorOn() const { return !waitCursor_.empty() && waitCursor_.back(); }
  int DismissBalloonsCalls() const { return dismissBalloons_; }
  int QuitCalls() const { return quits_; }
  bool QuitCalled() const { return quits_ > 0; }
  const std::string& Language() const { return language_; }

 private:
  struct MenuScript {
    uint32_t id = 0;
    std::string text;  // when not empty, chosen by text
  };

  WindowHandler* handler_;
  std::map<uint32_t, uint32_t> timers_;
  std::map<uint32_t, std::vector<std::optional<uint32_t>>> timerHistory_;
  mutable std::mutex postedMutex_;
  std::deque<WindowCommand> posted_;
  std::vector<TrayCall> tray_;
  bool trayResult_ = true;
  std::vector<std::vector<MenuItem>> menus_;
  std::deque<MenuScript> menuScript_;
  std::vector<MessageBoxCall> boxes_;
  std::deque<MessageBoxAnswer> boxAnswers_;
  int beeps_ = 0;
  std::vector<std::string> urls_;
  bool urlResult_ = true;
  std::vector<bool> waitCursor_;
  int dismissBalloons_ = 0;
  int quits_ = 0;
  std::string language_;
};

// The id of the first item with `text` in `items` or their submenus; 0 when none.
uint32_t FindMenuItemId(const std::vector<MenuItem>& items, const std::string& text);

}  // namespace platform::testing
