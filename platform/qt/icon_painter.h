// Draws the tray icons with QPainter: signal bars for the connected states, arrows for traffic,
// a red cross for not connected, a padlock for authenticating (with a red mark when it failed),
// a small tower for the access point; and the two application icons. Used by tarsel_draw_icons,
// which writes res/icons/.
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

}  // namespace platform::qt
