// tarsel_draw_icons OUTDIR: writes every icon the tree ships, as drawn by icon_painter.cpp:
//   OUTDIR/<name>-22.png, <name>-44.png              tray icons compiled into platform_qt
//   OUTDIR/hicolor/<N>x<N>/apps/<program>.png         application icons, in the hicolor sizes
//   OUTDIR/hicolor/<N>x<N>/status/<program>-<name>.png  tray icons for the icon theme
//   OUTDIR/list/<name>-16.png, <name>-32.png         network list icons compiled into
//                                                     station_ui_qt (list_icons.qrc)
// The icons in res/icons/ are its output; run it again after changing icon_painter.cpp:
//   QT_QPA_PLATFORM=offscreen build/<dir>/bin/tarsel_draw_icons res/icons
// tarsel_draw_icons --check DIR draws the same set and compares it with DIR (a test runs it on
// res/icons/), naming every PNG that is missing, differs, or is not drawn any more.
#include <QGuiApplication>
#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/qt/icon_painter.h"
#include "platform/qt/tray_icons.h"

namespace {

using platform::TrayIcon;
using platform::qt::AppIcon;
using platform::qt::kTrayIcons;
using platform::qt::ListIcon;

// The sizes of the hicolor theme's fixed-size folders that desktops look in.
constexpr int kHicolorSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The program whose tray shows the icon; its name prefixes the icon's theme name, so that
// "connected" cannot clash with another package's status icon.
const char* Owner(TrayIcon icon) {
  switch (icon) {
    case TrayIcon::None:
    case TrayIcon::Connected:
    case TrayIcon::TrafficBoth:
    case TrayIcon::TrafficSent:
    case TrayIcon::TrafficReceived:
    case TrayIcon::NotConnected:
    case TrayIcon::Authenticating:
    case TrayIcon::AuthFailed:
      return "linkwell";
    case TrayIcon::AccessPoint:
    case TrayIcon::Gateway:
    case TrayIcon::AccessPointOff:
      return "hubwell";
  }
  return "linkwell";
}

struct IconFile {
  std::string path;  // relative to the output folder
  QImage image;
};

std::vector<IconFile> DrawAll() {
  std::vector<IconFile> files;
  for (TrayIcon icon : kTrayIcons) {
    for (int size : platform::qt::kTrayIconSizes) {
      files.push_back(
          {std::string(platform::TrayIconName(icon)) + "-" + std::to_string(size) + ".png",
           platform::qt::PaintTrayIcon(icon, size)});
    }
  }
  for (ListIcon icon : platform::qt::kListIcons) {
    for (int size : platform::qt::kListIconSizes) {
      files.push_back({std::string("list/") + platform::qt::ListIconName(icon) + "-" +
                           std::to_string(size) + ".png",
                       platform::qt::PaintListIcon(icon, size)});
    }
  }
  for (int size : kHicolorSizes) {
    const std::string folder = "hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/";
    files.push_back(
        {folder + "apps/linkwell.png", platform::qt::PaintAppIcon(AppIcon::Linkwell, size)});
    files.push_back(
        {folder + "apps/hubwell.png", platform::qt::PaintAppIcon(AppIcon::Hubwell, size)});
    for (TrayIcon icon : kTrayIcons) {
      files.push_back(
          {folder + "status/" + Owner(icon) + "-" + platform::TrayIconName(icon) + ".png",
           platform::qt::PaintTrayIcon(icon, size)});
    }
  }
  return files;
}

int Write(const std::filesystem::path& dir) {
  for (const IconFile& f : DrawAll()) {
    const std::filesystem::path file = dir / f.path;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (!f.image.save(QString::fromStdString(file.string()), "PNG")) {
      std::fprintf(stderr, "tarsel_draw_icons: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}

// Mean absolute difference of the premultiplied channels, 0..255, of two images of one size.
double Difference(const QImage& drawn, const QImage& stored) {
  const QImage a = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage b = stored.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const size_t rowBytes = static_cast<size_t>(a.width()) * 4;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    const uchar* ra = a.constScanLine(y);
    const uchar* rb = b.constScanLine(y);
    for (size_t i = 0; i < rowBytes; ++i) sum += std::abs(ra[i] - rb[i]);
  }
  return sum / (static_cast<double>(rowBytes) * a.height());
}

int Check(const std::filesystem::path& dir) {
  // Another Qt version may shade a few edge pixels differently; a changed drawing moves far
  // more than this.
  constexpr double kTolerance = 1.0;
  int faults = 0;
  std::set<std::string> drawnPaths;
  for (const IconFile& f : DrawAll()) {
    drawnPaths.insert(f.path);
    const std::filesystem::path file = dir / f.path;
    QImage stored;
    if (!stored.load(QString::fromStdString(file.string()), "PNG")) {
      std::fprintf(stderr, "missing: %s\n", file.c_str());
      ++faults;
    } else if (stored.size() != f.image.size()) {
      std::fprintf(stderr, "is %dx%d, not %dx%d: %s\n", stored.width(), stored.height(),
                   f.image.width(), f.image.height(), file.c_str());
      ++faults;
    } else if (double d = Difference(f.image, stored); d > kTolerance) {
      std::fprintf(stderr, "differs (mean %.2f per channel): %s\n", d, file.c_str());
      ++faults;
    }
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ec)) {
    if (entry.path().extension() != ".png") continue;
    const std::string relative = entry.path().lexically_relative(dir).generic_string();
    if (!drawnPaths.count(relative)) {
      std::fprintf(stderr, "not drawn any more: %s\n", entry.path().c_str());
      ++faults;
    }
  }
  if (ec) {
    std::fprintf(stderr, "tarsel_draw_icons: cannot read %s\n", dir.c_str());
    return 1;
  }
  if (faults) {
    std::fprintf(stderr,
                 "%d icon file(s) out of date; redraw them with "
                 "QT_QPA_PLATFORM=offscreen tarsel_draw_icons %s\n",
                 faults, dir.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc == 3 && !std::strcmp(argv[1], "--check")) return Check(argv[2]);
  if (argc == 2 && argv[1][0] != '-') return Write(argv[1]);
  std::fprintf(stderr, "usage: tarsel_draw_icons OUTDIR | --check DIR\n");
  return 2;
}
