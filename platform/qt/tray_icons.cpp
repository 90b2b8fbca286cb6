#include "platform/qt/tray_icons.h"

#include <mutex>

// Outside any namespace, as Q_INIT_RESOURCE requires. The resource lives in a static library,
// whose registration object the linker would otherwise drop.
static void InitTrayIconResource() {
  Q_INIT_RESOURCE(tray_icons);
}

namespace platform::qt {

QString TrayIconResource(TrayIcon icon, int size) {
  return QStringLiteral(":/icons/%1-%2.png").arg(QLatin1String(TrayIconName(icon))).arg(size);
}

QIcon TrayIconImage(TrayIcon icon) {
  static std::once_flag once;
  std::call_once(once, InitTrayIconResource);
  QIcon image;
  if (icon == TrayIcon::None) return image;
  for (int size : kTrayIconSizes) image.addFile(TrayIconResource(icon, size), QSize(size, size));
  return image;
}

}  // namespace platform::qt
