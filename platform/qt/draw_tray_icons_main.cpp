// tarsel_draw_icons OUTDIR: writes the tray icons as <name>-22.png and <name>-44.png. The icons
// in res/icons/ are its output; run it again after changing icon_painter.cpp:
//   QT_QPA_PLATFORM=offscreen build/<dir>/bin/tarsel_draw_icons res/icons
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <string>

#include "platform/qt/icon_painter.h"
#include "platform/qt/tray_icons.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarsel_draw_icons OUTDIR\n");
    return 2;
  }
  using platform::TrayIcon;
  const TrayIcon icons[] = {
      TrayIcon::Connected,       TrayIcon::TrafficBoth,  TrayIcon::TrafficSent,
      TrayIcon::TrafficReceived, TrayIcon::NotConnected, TrayIcon::Authenticating,
      TrayIcon::AuthFailed,      TrayIcon::AccessPoint,  TrayIcon::AccessPointOff};
  for (TrayIcon icon : icons) {
    for (int size : platform::qt::kTrayIconSizes) {
      const std::string file = std::string(argv[1]) + "/" + platform::TrayIconName(icon) + "-" +
                               std::to_string(size) + ".png";
      if (!platform::qt::PaintTrayIcon(icon, size).save(QString::fromStdString(file), "PNG")) {
        std::fprintf(stderr, "tarsel_draw_icons: cannot write %s\n", file.c_str());
        return 1;
      }
    }
  }
  return 0;
}
