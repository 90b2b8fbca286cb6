// Test support for Qt code: the test program's one QApplication on the offscreen platform, a
// bounded wait that runs the event loop, and pictures of windows.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace platform::qt::testing {

// Makes the QApplication on the offscreen platform (QT_QPA_PLATFORM is set before it is made)
// unless one exists; it lives until the program ends.
inline void EnsureOffscreenApplication() {
  if (QCoreApplication::instance()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "tarsel_qt_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

// Runs the event loop until `cond` holds or `ms` milliseconds have passed; the bound only
// matters when the code under test is broken. True when `cond` held.
inline bool PumpUntil(const std::function<bool()>& cond, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!cond()) {
    if (clock.elapsed() > ms) return false;
    QEventLoop loop;
    QTimer::singleShot(2, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Saves a picture of `widget` as <folder>/<name>.png, the folder named by TARSEL_SHOTS or else
// "tarsel-shots" in the temporary folder. The file's path, empty when it could not be written.
inline std::filesystem::path SaveShot(QWidget& widget, const std::string& name) {
  const char* named = std::getenv("TARSEL_SHOTS");
  const std::filesystem::path folder =
      named && *named ? std::filesystem::path(named)
                      : std::filesystem::temp_directory_path() / "tarsel-shots";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path file = folder / (name + ".png");
  const QPixmap picture = widget.grab();
  if (picture.isNull() || !picture.save(QString::fromStdString(file.string()), "PNG")) return {};
  return file;
}

}  // namespace platform::qt::testing
