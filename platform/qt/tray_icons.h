// The notification-area icons of both programs, one per TrayIcon value, drawn by
// tarsel_draw_icons (icon_painter.h) into res/icons/<name>-22.png and -44.png and compiled into
// platform_qt as the Qt resource ":/icons/<name>-<size>.png" (res/icons/tray_icons.qrc).
#pragma once

#include <QIcon>
#include <QString>

#include "platform/window_system.h"

namespace platform::qt {

inline constexpr int kTrayIconSizes[] = {22, 44};
// Every icon that is drawn: each TrayIcon value but None.
inline constexpr TrayIcon kTrayIcons[] = {TrayIcon::Connected,    TrayIcon::TrafficBoth,
                                          TrayIcon::TrafficSent,  TrayIcon::TrafficReceived,
                                          TrayIcon::NotConnected, TrayIcon::Authenticating,
                                          TrayIcon::AuthFailed,   TrayIcon::AccessPoint,
                                          TrayIcon::Gateway,      TrayIcon::AccessPointOff};

// ":/icons/connected-22.png" ...
QString TrayIconResource(TrayIcon icon, int size);
// The icon with both sizes; a null QIcon for TrayIcon::None.
QIcon TrayIconImage(TrayIcon icon);

}  // namespace platform::qt
