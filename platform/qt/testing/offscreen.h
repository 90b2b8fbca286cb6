// Test support for Qt code: the test program's one QApplication on the offscreen platform, and a
// bounded wait that runs the event loop.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <functional>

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

}  // namespace platform::qt::testing
