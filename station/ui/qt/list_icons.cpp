/*
 * Builds multi-size QIcons for the network list icons from PNGs compiled into the program, and
 * maps the network and page icon kinds onto the list icon set. ListIconImage registers the
 * resource once per process before its first lookup. It then adds one file for each size in
 * kListIconSizes, each under its own square size, so Qt picks the closest file when it draws the
 * icon.
 */
#include "station/ui/qt/list_icons.h"

#include <mutex>

// Outside any namespace, as Q_INIT_RESOURCE requires. The resource lives in a static library,
// whose registration object the linker would otherwise drop.
static void InitListIconResource() {
  Q_INIT_RESOURCE(list_icons);
}

namespace station::ui::qt {

namespace {

// ":/list-icons/access-point-16.png" ...
QString ListIconResource(ListIcon icon, int size) {
  return QStringLiteral(":/list-icons/%1-%2.png")
      .arg(QLatin1String(platform::qt::ListIconName(icon)))
      .arg(size);
}

}  // namespace

QIcon ListIconImage(ListIcon icon) {
  static std::once_flag once;
  // std::call_once runs the registration exactly once, even when the first calls come from several
  // threads; later calls only check the flag.
  std::call_once(once, InitListIconResource);
  QIcon image;
  for (int size : platform::qt::kListIconSizes) {
    image.addFile(ListIconResource(icon, size), QSize(size, size));
  }
  return image;
}

ListIcon ListIconFor(NetworkIcon icon) {
  switch (icon) {
    case NetworkIcon::AccessPoint:
      return ListIcon::AccessPoint;
    case NetworkIcon::AccessPointInUse:
      return ListIcon::AccessPointInUse;
    case NetworkIcon::AdHoc:
      return ListIcon::AdHoc;
    case NetworkIcon::AdHocInUse:
      return ListIcon::AdHocInUse;
  }
  // Reached only for a value outside the four enumerators the switch names; AccessPoint is
  // returned then.
  return ListIcon::AccessPoint;
}

// Unlike NetworkIcon, PageIcon has the NotSeen kinds, so this mapping covers six cases.
ListIcon ListIconFor(PageIcon icon) {
  switch (icon) {
    case PageIcon::AccessPoint:
      return ListIcon::AccessPoint;
    case PageIcon::AccessPointInUse:
      return ListIcon::AccessPointInUse;
    case PageIcon::AccessPointNotSeen:
      return ListIcon::AccessPointNotSeen;
    case PageIcon::AdHoc:
      return ListIcon::AdHoc;
    case PageIcon::AdHocInUse:
      return ListIcon::AdHocInUse;
    case PageIcon::AdHocNotSeen:
      return ListIcon::AdHocNotSeen;
  }
  return ListIcon::AccessPoint;
}

}  // namespace station::ui::qt
