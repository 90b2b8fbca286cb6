/*
 * Plays the window system for logic tests by recording each request and answering from scripts the
 * test queues up. Timers keep two maps: the armed set, which FireTimer checks before calling the
 * handler, and a per-id history that only grows. Posted commands sit in a mutex-guarded deque so
 * other threads may post, while DeliverCommands pops them one at a time and calls the handler with
 * the lock released. Menu and message-box answers come from deques popped at the front, with a
 * default once they run dry.
 */
#include "platform/testing/fake_window_system.h"

namespace platform::testing {

void FakeWindowSystem::SetTimer(uint32_t id, uint32_t ms) {
  timers_[id] = ms;
  // The history gains an entry even when the timer was already armed, so re-arming at the same
  // period still shows as a second call.
  timerHistory_[id].push_back(ms);
}

void FakeWindowSystem::KillTimer(uint32_t id) {
  timers_.erase(id);
  // KillTimer records nullopt even for an id that was never armed; erasing a missing key does
  // nothing.
  timerHistory_[id].push_back(std::nullopt);
}

std::optional<uint32_t> FakeWindowSystem::TimerPeriod(uint32_t id) const {
  auto it = timers_.find(id);
  if (it == timers_.end()) return std::nullopt;
  return it->second;
}

const std::vector<std::optional<uint32_t>>& FakeWindowSystem::TimerHistory(uint32_t id) const {
  // A static empty vector gives a reference that outlives the call for ids with no history,
  // without inserting into the map from a const method.
  static const std::vector<std::optional<uint32_t>> kNone;
  auto it = timerHistory_.find(id);
  return it == timerHistory_.end() ? kNone : it->second;
}

bool FakeWindowSystem::FireTimer(uint32_t id) {
  // Firing a killed timer returns false and the handler is not called.
  if (!handler_ || !TimerArmed(id)) return false;
  handler_->OnTimer(id);
  return true;
}

void FakeWindowSystem::PostCommand(uint32_t id, uint32_t param) {
  std::lock_guard lock(postedMutex_);
  posted_.push_back({id, param});
}

std::vector<WindowCommand> FakeWindowSystem::PostedCommands() const {
  std::lock_guard lock(postedMutex_);
  return {posted_.begin(), posted_.end()};
}

std::vector<WindowCommand> FakeWindowSystem::TakePostedCommands() {
  std::lock_guard lock(postedMutex_);
  std::vector<WindowCommand> all(posted_.begin(), posted_.end());
  posted_.clear();
  return all;
}

size_t FakeWindowSystem::DeliverCommands(size_t limit) {
  size_t delivered = 0;
  // The limit counts every delivery, including commands posted during delivery: with limit 3 and a
  // handler that posts one command per command, three are delivered and one stays queued.
  while (handler_ && delivered < limit) {
    WindowCommand c;
    {
      std::lock_guard lock(postedMutex_);
      // An empty queue ends the loop early; the lock_guard is released as the block is left.
      if (posted_.empty()) break;
      c = posted_.front();
      posted_.pop_front();
    }
    // Unlocked: the handler may post again.
    handler_->OnCommand(c.id, c.param);
    ++delivered;
  }
  return delivered;
}

bool FakeWindowSystem::ShowTrayIcon(TrayIcon icon, const std::string& tip,
                                    const std::string& balloon, const std::string& balloonTitle) {
  tray_.push_back({false, icon, tip, balloon, balloonTitle});
  return trayResult_;
}

bool FakeWindowSystem::RemoveTrayIcon() {
  // A removal is recorded with icon None, so TrayIconShown reports false after it.
  tray_.push_back({true, TrayIcon::None, {}, {}, {}});
  return trayResult_;
}

bool FakeWindowSystem::TrayIconShown() const {
  return !tray_.empty() && !tray_.back().removed && tray_.back().icon != TrayIcon::None;
}

void FakeWindowSystem::ScriptMenuChoice(uint32_t id) {
  menuScript_.push_back({id, {}});
}

void FakeWindowSystem::ScriptMenuChoice(const std::string& text) {
  menuScript_.push_back({0, text});
}

uint32_t FakeWindowSystem::TrackMenu(const std::vector<MenuItem>& items) {
  menus_.push_back(items);
  // The menu is recorded before the script is checked, so a dismissed menu still appears in Menus.
  if (menuScript_.empty()) return 0;
  MenuScript s = menuScript_.front();
  menuScript_.pop_front();
  // A text choice with no matching item yields 0, the same as a dismissal.
  return s.text.empty() ? s.id : FindMenuItemId(items, s.text);
}

MessageBoxAnswer FakeWindowSystem::MessageBox(const std::string& text, const std::string& title,
                                              MessageBoxKind kind, MessageBoxIcon icon) {
  // Default answer: Ok for an Ok box, Yes for any other kind.
  MessageBoxAnswer answer =
      kind == MessageBoxKind::Ok ? MessageBoxAnswer::Ok : MessageBoxAnswer::Yes;
  if (!boxAnswers_.empty()) {
    answer = boxAnswers_.front();
    boxAnswers_.pop_front();
  }
  boxes_.push_back({text, title, kind, icon, answer});
  return answer;
}

bool FakeWindowSystem::OpenUrl(const std::string& url) {
  urls_.push_back(url);
  return urlResult_;
}

uint32_t FindMenuItemId(const std::vector<MenuItem>& items, const std::string& text) {
  for (const MenuItem& item : items) {
    // Separators are skipped even when their text matches; a match inside a submenu is returned
    // before later siblings are checked, so the search is depth-first.
    if (!item.separator && item.text == text) return item.id;
    if (uint32_t id = FindMenuItemId(item.submenu, text)) return id;
  }
  return 0;
}

}  // namespace platform::testing
