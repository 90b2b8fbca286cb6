// The icons of the station's network lists, drawn by tarsel_draw_icons (PaintListIcon in
// platform/qt/icon_painter.h) into res/icons/list/<name>-16.png and -32.png and compiled into
// station_ui_qt as ":/list-icons/<name>-<size>.png" (res/icons/list/list_icons.qrc).
#pragma once

#include <QIcon>

#include "platform/qt/icon_painter.h"
#include "station/ui/available_networks_dialog.h"
#include "station/ui/wireless_networks_page.h"

namespace station::ui::qt {

using platform::qt::ListIcon;

// The icon with both sizes.
QIcon ListIconImage(ListIcon icon);
// The list icon of a surveyed network.
ListIcon ListIconFor(NetworkIcon icon);
// The list icon of a row of the wireless networks page or the advanced settings' site list.
ListIcon ListIconFor(PageIcon icon);

}  // namespace station::ui::qt
