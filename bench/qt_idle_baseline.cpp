// The baseline of linkwell's idle benchmark: a minimal Qt Widgets program that only runs its
// event loop (with one one-second timer, like a tray program) for the given seconds.
#include <QApplication>
#include <QTimer>
#include <cstdlib>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  QTimer tick;
  tick.start(1000);
  QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
  return app.exec();
}
