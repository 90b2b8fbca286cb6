// Draws the tray icons with QPainter: signal bars for the connected states, arrows for traffic,
// a red cross for not connected, a padlock for authenticating (with a red mark when it failed),
// a small tower for the access point; the two application icons; and the icons of the station's
// network lists. Used by tarsel_draw_icons, which writes res/icons/.
#pragma once

#include <QImage>

#include "platform/window_system.h"

namespace platform::qt {

// A square ARGB image of `size` pixels; transparent for TrayIcon::None.
QImage PaintTrayIcon(TrayIcon icon, int size);

// The programs' application icons (launchers, menus, the autostart entry): a blue tile with a
// laptop under a signal fan for linkwell, a teal tile with a mast sending waves both ways for
// hubwell (the motif of its tray icon).
enum class AppIcon { Linkwell, Hubwell };

// A square ARGB image of `size` pixels.
QImage PaintAppIcon(AppIcon icon, int size);

// The icons of the station's network lists (available networks, preferred networks): a mast for
// an access point network, two laptops for a computer-to-computer (ad hoc) one; a green check
// badge when it is the network in use; greyed when the last survey did not see it.
enum class ListIcon {
  AccessPoint,
  AccessPointInUse,
  AccessPointNotSeen,
  AdHoc,
  AdHocInUse,
  AdHocNotSeen,
};
inline constexpr ListIcon kListIcons[] = {ListIcon::AccessPoint,        ListIcon::AccessPointInUse,
                                          ListIcon::AccessPointNotSeen, ListIcon::AdHoc,
                                          ListIcon::AdHocInUse,         ListIcon::AdHocNotSeen};
// The sizes drawn: the lists' small icons, and twice that for scaled screens.
inline constexpr int kListIconSizes[] = {16, 32};

// The file name stem: res/icons/list/<name>-<size>.png.
constexpr const char* ListIconName(ListIcon icon) {
  switch (icon) {
    case ListIcon::AccessPoint:
      return "access-point";
    case ListIcon::AccessPointInUse:
      return "access-point-in-use";
    case ListIcon::AccessPointNotSeen:
      return "access-point-not-seen";
    case ListIcon::AdHoc:
      return "ad-hoc";
    case ListIcon::AdHocInUse:
      return "ad-hoc-in-use";
    case ListIcon::AdHocNotSeen:
      return "ad-hoc-not-seen";
  }
  return "access-point";
}

// A square ARGB image of `size` pixels.
QImage PaintListIcon(ListIcon icon, int size);

}  // namespace platform::qt
