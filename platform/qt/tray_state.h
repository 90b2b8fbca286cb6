// What the notification-area icon shows, so that an update that changes nothing costs nothing:
// the poll tick hands the same icon and tip over every second, and only a new icon, a new tip or
// a balloon reaches the tray (or, headless, prints a line).
#pragma once

#include <optional>
#include <string>

#include "platform/window_system.h"

namespace platform::qt {

class TrayState {
 public:
  struct Changes {
    bool icon = false;
    bool tip = false;
  };
  // Records `icon` and `tip` as on show and says which of them differ from what was (both when
  // nothing was on show).
  Changes Show(TrayIcon icon, const std::string& tip) {
    const Changes changes{!icon_ || *icon_ != icon, !icon_ || tip_ != tip};
    icon_ = icon;
    tip_ = tip;
    return changes;
  }
  // The icon went away.
  void Clear() {
    icon_.reset();
    tip_.clear();
  }
  bool Shown() const { return icon_.has_value(); }

 private:
  std::optional<TrayIcon> icon_;
  std::string tip_;
};

}  // namespace platform::qt
