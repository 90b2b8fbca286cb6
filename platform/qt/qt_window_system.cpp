/*
 * Runs the program's hidden window on the Qt event loop. Create checks for a QApplication,
 * registers the title's command channel, and builds a context QObject that owns every notifier and
 * timer; it also owns the receiving end of every queued call. Channel commands, timer ticks, tray
 * clicks, device changes and close signals all reach the WindowHandler from the loop, never from
 * inside the call that caused them. When the desktop has no system tray, the tray, menu, message
 * box, beep and URL calls print one line each to stdout instead. The destructor deletes the
 * context before it releases the signals and the channel, so no event reaches the handler
 * afterwards.
 */
#include "platform/qt/qt_window_system.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>

#include "platform/devices.h"
#include "platform/machine.h"
#include "platform/qt/menus.h"
#include "platform/qt/tray_icons.h"
#include "platform/qt/tray_state.h"
#include "platform/window_channel.h"

// LeakSanitizer (sanitizer builds): fontconfig keeps its caches until exit by design, and Qt
// does not release them; anything else still counts as a leak.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace platform::qt {
namespace {

// The balloon's display time in milliseconds, passed to showMessage.
constexpr uint32_t kBalloonMs = 30000;
// SetTimer and the device poll raise any shorter interval to this, so 0 ms runs as 10 ms.
constexpr int kMinTimerMs = 10;  // USER_TIMER_MINIMUM

// ---- Close signals through a self-pipe (only write() in the handler) ----
constexpr int kCloseSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The read end is watched by a QSocketNotifier and the write end is written by the signal handler;
// both are -1 while no system holds the signals.
int g_signalPipe[2] = {-1, -1};
// Indexed like kCloseSignals; ReleaseCloseSignals puts these actions back.
struct sigaction g_previous[std::size(kCloseSignals)];
// Only one system at a time can hold the signals, because TakeCloseSignals refuses while this is
// set.
bool g_signalsTaken = false;

// Restricted to write() and errno, which are usable inside a signal handler. The pipe is
// non-blocking, so a full pipe makes write fail instead of hanging the handler. Restoring errno
// keeps the interrupted code's errno intact.
void OnCloseSignal(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  if (::write(g_signalPipe[1], &b, 1) < 0) {
    // Full pipe: a close is already pending.
  }
  errno = saved;
}

bool TakeCloseSignals() {
  // A false result leaves the handlers untouched, and Create then makes no close notifier.
  if (g_signalsTaken || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction sa {};
  sa.sa_handler = OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  // With SA_RESTART, system calls interrupted by these signals restart instead of failing with
  // EINTR.
  sa.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kCloseSignals); ++i) {
    ::sigaction(kCloseSignals[i], &sa, &g_previous[i]);
  }
  g_signalsTaken = true;
  return true;
}

// The old handlers are restored before the pipe is closed, so OnCloseSignal never writes to a
// closed descriptor.
void ReleaseCloseSignals() {
  if (!g_signalsTaken) return;
  for (size_t i = 0; i < std::size(kCloseSignals); ++i) {
    ::sigaction(kCloseSignals[i], &g_previous[i], nullptr);
  }
  ::close(g_signalPipe[0]);
  ::close(g_signalPipe[1]);
  g_signalPipe[0] = g_signalPipe[1] = -1;
  g_signalsTaken = false;
}

// Each line is flushed at once, so a process reading stdout through a pipe sees it without waiting
// for the buffer to fill.
void PrintLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

// The lambdas capture a raw State pointer. That pointer stays valid because the State lives behind
// a unique_ptr, and because the context that owns the connections is deleted before the State.
struct QtWindowSystem::State {
  std::string title;
  WindowHandler* handler = nullptr;
  WindowChannel channel;
  bool headless = true;
  // Set only when this system took the signals; the destructor releases them only then.
  bool ownsSignals = false;
  // Parent of the timers and notifiers, and the receiver of queued calls: deleting it first
  // drops every pending event, so none reaches a handler after destruction.
  std::unique_ptr<QObject> context;
  // One timer per id, created on first use and reused afterwards. Each is a child of the context.
  std::map<uint32_t, QTimer*> timers;
  // The count last seen; OnDeviceChange fires only when DeviceChangeCount differs from it.
  uint64_t deviceCount = 0;
  std::unique_ptr<QSystemTrayIcon> tray;
  TrayState shown;                          // icon and tip on show (tray or headless)
  std::optional<std::string> lastTrayLine;  // headless; nullopt when no icon is shown
  bool waitCursor = false;
  bool running = false;
  // Lets Quit before Run take effect: Run then returns 0 without entering the loop.
  bool quitRequested = false;
  // Makes the machine-gone report happen once; later ticks return early.
  bool machineGone = false;
  std::unique_ptr<QTranslator> translator;  // Qt's own texts in the program's language

  // A command that arrives while no handler is set is dropped.
  void Deliver(uint32_t id, uint32_t param) {
    if (handler) handler->OnCommand(id, param);
  }
  // Posting to the context makes the handler run later from the loop. Deleting the context drops
  // whatever is still queued.
  void Queue(uint32_t id, uint32_t param) {
    QMetaObject::invokeMethod(
        context.get(), [this, id, param] { Deliver(id, param); }, Qt::QueuedConnection);
  }
  void QueueMouse(TrayMouse event) {
    QMetaObject::invokeMethod(
        context.get(),
        [this, event] {
          if (handler) handler->OnTrayMouse(event);
        },
        Qt::QueuedConnection);
  }
  // A Trigger becomes a LeftDown then LeftUp pair, and Context becomes RightUp; middle and unknown
  // clicks are ignored.
  void OnActivated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
      case QSystemTrayIcon::Trigger:
        QueueMouse(TrayMouse::LeftDown);
        QueueMouse(TrayMouse::LeftUp);
        break;
      case QSystemTrayIcon::Context:
        QueueMouse(TrayMouse::RightUp);
        break;
      case QSystemTrayIcon::DoubleClick:
        QueueMouse(TrayMouse::DoubleClick);
        break;
      case QSystemTrayIcon::MiddleClick:
      case QSystemTrayIcon::Unknown:
        break;
    }
  }
  // Reads until the pipe is empty, so several signals that arrived together give one OnClose. With
  // no handler set, the loop is quit directly.
  void OnSignalPipe() {
    unsigned char buf[16];
    while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
    }
    if (handler) {
      handler->OnClose();
    } else {
      QuitLoop();
    }
  }
  // Called on each device-timer tick.
  void PollDevices() {
    // Checked first: asking the simulator would start it again, and it would make the root anew.
    if (!MachineRootPresent()) {
      if (machineGone) return;
      machineGone = true;
      if (handler) {
        handler->OnMachineGone();
      } else {
        QuitLoop();
      }
      return;
    }
    const uint64_t now = DeviceChangeCount();
    if (now == deviceCount) return;
    // The count is updated even when no handler is set, so a handler set later is not told of
    // earlier changes.
    deviceCount = now;
    if (handler) handler->OnDeviceChange();
  }
  // When the loop is not running, only the flag is set and the next Run returns at once.
  void QuitLoop() {
    quitRequested = true;
    if (running) QCoreApplication::exit(0);
  }
};

const char* CreateResultText(CreateResult r) {
  switch (r) {
    case CreateResult::Ok:
      return "ok";
    case CreateResult::TitleInUse:
      return "a window with this title is already running";
    case CreateResult::InvalidTitle:
      return "the window title is empty";
    case CreateResult::NoApplication:
      return "no QApplication was created";
    case CreateResult::SystemError:
      return "the window's command socket could not be made";
  }
  // Reached only for a value outside the enum.
  return "?";
}

// Every headless branch in this file rests on this; it is read once per system in Create.
bool HeadlessDesktop() {
  return !QSystemTrayIcon::isSystemTrayAvailable();
}

// Joins the tip's non-empty lines, adding a full stop where a line lacks closing punctuation. For
// example, "Up 3\r\n\nDown" splits into "Up 3" (trailing \r stripped), "" (dropped) and "Down",
// giving "Up 3. \nDown". An empty tip gives "".
std::string ReadableTip(const std::string& tip) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Using <= also examines the segment after a final newline; that segment is empty and gets
  // dropped.
  while (start <= tip.size()) {
    size_t end = tip.find('\n', start);
    if (end == std::string::npos) end = tip.size();
    std::string line = tip.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.pop_back();
    }
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    if (i + 1 == lines.size()) break;
    // lines[i] is never empty here because empty lines were skipped, so back() has a character to
    // read.
    if (std::string_view(".!?:;").find(lines[i].back()) == std::string_view::npos) out += '.';
    out += " \n";
  }
  return out;
}

// Keeps a text on one output line: "a\r\nb" becomes "a|b".
std::string HeadlessLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      line += '|';
    } else if (c != '\r') {
      line += c;
    }
  }
  return line;
}

void BeepWithoutWindow() {
  if (HeadlessDesktop()) {
    PrintLine("beep");
  } else {
    QApplication::beep();
  }
}

CreateResult QtWindowSystem::Create(std::string_view title, std::unique_ptr<QtWindowSystem>* out,
                                    WindowHandler* handler, const QtWindowOptions& options) {
  // Cleared first, so every failure leaves *out null. The State is freed on an early return.
  out->reset();
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    return CreateResult::NoApplication;
  }
  auto s = std::make_unique<State>();
  switch (WindowChannel::Register(title, &s->channel)) {
    case WindowResult::Ok:
      break;
    case WindowResult::Exists:
      return CreateResult::TitleInUse;
    case WindowResult::InvalidArgument:
      return CreateResult::InvalidTitle;
    case WindowResult::SystemError:
      return CreateResult::SystemError;
  }
  // A tray program lives on when its last dialog closes.
  QApplication::setQuitOnLastWindowClosed(false);
  s->title = std::string(title);
  s->handler = handler;
  s->headless = HeadlessDesktop();
  s->context = std::make_unique<QObject>();
  State* st = s.get();

  // Each activation reads every pending command and queues each one separately.
  auto* commands = new QSocketNotifier(s->channel.Fd(), QSocketNotifier::Read, s->context.get());
  QObject::connect(commands, &QSocketNotifier::activated, s->context.get(), [st] {
    for (const WindowCommand& c : st->channel.Receive()) st->Queue(c.id, c.param);
  });

  // Taking the count now stops the first tick from reporting a change.
  s->deviceCount = DeviceChangeCount();
  auto* devices = new QTimer(s->context.get());
  QObject::connect(devices, &QTimer::timeout, s->context.get(), [st] { st->PollDevices(); });
  devices->start(static_cast<int>(std::max<uint32_t>(options.devicePollMs, kMinTimerMs)));

  // If another system already holds the signals, no close notifier is made and ownsSignals stays
  // false.
  if (options.handleSignals && TakeCloseSignals()) {
    s->ownsSignals = true;
    auto* closeNotifier =
        new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, s->context.get());
    QObject::connect(closeNotifier, &QSocketNotifier::activated, s->context.get(),
                     [st] { st->OnSignalPipe(); });
  }
  out->reset(new QtWindowSystem(std::move(s)));
  return CreateResult::Ok;
}

QtWindowSystem::QtWindowSystem(std::unique_ptr<State> state) : s_(std::move(state)) {}

// The tray goes first, then the context with its timers, notifiers and queued calls. Only after
// the pipe's notifier is gone are the signals released, and the channel is closed last.
QtWindowSystem::~QtWindowSystem() {
  if (s_->translator) QCoreApplication::removeTranslator(s_->translator.get());
  if (s_->waitCursor) QApplication::restoreOverrideCursor();
  s_->tray.reset();
  s_->context.reset();
  if (s_->ownsSignals) ReleaseCloseSignals();
  s_->channel.Close();
}

void QtWindowSystem::SetHandler(WindowHandler* handler) {
  s_->handler = handler;
}

const std::string& QtWindowSystem::Title() const {
  return s_->title;
}

bool QtWindowSystem::Headless() const {
  return s_->headless;
}

// Returns 0 without entering exec when Quit or a close came first.
int QtWindowSystem::Run() {
  if (s_->quitRequested) return 0;
  s_->running = true;
  const int code = QApplication::exec();
  s_->running = false;
  return code;
}

// A later call for the same id restarts the timer with the new interval.
void QtWindowSystem::SetTimer(uint32_t id, uint32_t ms) {
  QTimer*& timer = s_->timers[id];
  if (!timer) {
    timer = new QTimer(s_->context.get());
    State* st = s_.get();
    QObject::connect(timer, &QTimer::timeout, s_->context.get(), [st, id] {
      if (st->handler) st->handler->OnTimer(id);
    });
  }
  // QTimer takes an int, so ms is clamped: 0 becomes 10, and 4294967295 becomes 2147483647.
  timer->start(static_cast<int>(std::clamp<uint32_t>(ms, kMinTimerMs, INT32_MAX)));
}

// An unknown id is ignored.
void QtWindowSystem::KillTimer(uint32_t id) {
  // Stopped, not deleted: this may run inside the timer's own timeout.
  if (auto it = s_->timers.find(id); it != s_->timers.end()) it->second->stop();
}

// Delivered from the loop even when called inside a handler.
void QtWindowSystem::PostCommand(uint32_t id, uint32_t param) {
  s_->Queue(id, param);
}

bool QtWindowSystem::ShowTrayIcon(TrayIcon icon, const std::string& tip, const std::string& balloon,
                                  const std::string& balloonTitle) {
  // Showing TrayIcon::None is the same as removing the icon.
  if (icon == TrayIcon::None) return RemoveTrayIcon();
  const std::string cutTip = CutToChars(tip, kTrayTipChars);
  const std::string cutBalloon = CutToChars(balloon, kTrayBalloonChars);
  const std::string cutTitle = CutToChars(balloonTitle, kTrayTitleChars);
  const TrayState::Changes changes = s_->shown.Show(icon, cutTip);
  if (s_->headless) {
    std::string line = std::string("tray: icon=") + TrayIconName(icon) + " tip=\"" +
                       HeadlessLine(cutTip) + "\" balloon=\"" + HeadlessLine(cutBalloon) +
                       "\" title=\"" + HeadlessLine(cutTitle) + "\"";
    // A line says something new: another icon or tip, or a balloon not shown just before.
    if (changes.icon || changes.tip || (!cutBalloon.empty() && line != s_->lastTrayLine)) {
      PrintLine(line);
    }
    // Stored even when nothing was printed, so a repeated balloon with the same icon and tip is
    // printed once.
    s_->lastTrayLine = std::move(line);
    return true;
  }
  // The tray is created on the first show. Its clicks are connected through the context, so they
  // stop when the context is deleted.
  if (!s_->tray) {
    s_->tray = std::make_unique<QSystemTrayIcon>();
    State* st = s_.get();
    QObject::connect(s_->tray.get(), &QSystemTrayIcon::activated, s_->context.get(),
                     [st](QSystemTrayIcon::ActivationReason r) { st->OnActivated(r); });
  }
  // Only what changed reaches the tray: the tick repeats icon and tip every second.
  if (changes.icon) s_->tray->setIcon(TrayIconImage(icon));
  if (changes.tip) s_->tray->setToolTip(Q(ReadableTip(cutTip)));
  if (!s_->tray->isVisible()) s_->tray->show();
  if (!cutBalloon.empty()) {
    // Shown on every call that brings a non-empty balloon.
    s_->tray->showMessage(Q(cutTitle), Q(cutBalloon), QSystemTrayIcon::Information, kBalloonMs);
  }
  return true;
}

// Returns false when nothing is shown; headless, lastTrayLine serves as that flag.
bool QtWindowSystem::RemoveTrayIcon() {
  if (s_->headless) {
    if (!s_->lastTrayLine) return false;
    PrintLine("tray: removed");
    s_->lastTrayLine.reset();
    s_->shown.Clear();
    return true;
  }
  if (!s_->tray) return false;
  s_->tray.reset();
  s_->shown.Clear();
  return true;
}

void QtWindowSystem::DismissBalloons() {}

// Returns the chosen item's id from its action's data, or 0 when the menu is dismissed or
// headless. exec blocks in its own event loop.
uint32_t QtWindowSystem::TrackMenu(const std::vector<MenuItem>& items) {
  if (s_->headless) {
    PrintLine("menu: " + HeadlessLine(MenuText(items)));
    return 0;
  }
  std::unique_ptr<QMenu> menu = BuildMenu(items);
  // Right-aligned to the cursor, as the tray menu is on Windows; Qt keeps it on the screen.
  QPoint at = QCursor::pos();
  // Moving left by the menu's width makes its right edge meet the cursor.
  at.rx() -= menu->sizeHint().width();
  QAction* chosen = menu->exec(at);
  return chosen ? chosen->data().toUInt() : 0;
}

namespace {
QMessageBox::Icon QtIcon(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::None:
      return QMessageBox::NoIcon;
    case MessageBoxIcon::Stop:
      return QMessageBox::Critical;
    case MessageBoxIcon::Question:
      return QMessageBox::Question;
    case MessageBoxIcon::Exclamation:
      return QMessageBox::Warning;
    case MessageBoxIcon::Information:
      return QMessageBox::Information;
  }
  return QMessageBox::NoIcon;
}
}  // namespace

// Headless, nothing is asked: an Ok box answers Ok and a Yes/No box answers Yes. On screen, an Ok
// box always answers Ok, however it was closed.
MessageBoxAnswer QtWindowSystem::MessageBox(const std::string& text, const std::string& title,
                                            MessageBoxKind kind, MessageBoxIcon icon) {
  if (s_->headless) {
    PrintLine("msgbox: " + HeadlessLine(title) + ": " + HeadlessLine(text));
    return kind == MessageBoxKind::Ok ? MessageBoxAnswer::Ok : MessageBoxAnswer::Yes;
  }
  QMessageBox box(
      QtIcon(icon), Q(title), Q(text),
      kind == MessageBoxKind::Ok ? QMessageBox::Ok : QMessageBox::Yes | QMessageBox::No);
  // System-modal on Windows; here at least above other windows.
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  const int answer = box.exec();
  if (kind == MessageBoxKind::Ok) return MessageBoxAnswer::Ok;
  return answer == QMessageBox::Yes ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
}

void QtWindowSystem::Beep() {
  if (s_->headless) {
    PrintLine("beep");
  } else {
    QApplication::beep();
  }
}

// Repeated calls with the same value are ignored, so the override cursor is pushed once and popped
// once.
void QtWindowSystem::SetWaitCursor(bool on) {
  if (on == s_->waitCursor) return;
  s_->waitCursor = on;
  if (on) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else {
    QApplication::restoreOverrideCursor();
  }
}

bool QtWindowSystem::OpenUrl(const std::string& url) {
  if (s_->headless) {
    PrintLine("url: " + HeadlessLine(url));
    return true;
  }
  return QDesktopServices::openUrl(QUrl::fromUserInput(Q(url)));
}

void QtWindowSystem::Quit() {
  s_->QuitLoop();
}

namespace {

// Qt's translation code for a language name of the language file; nullptr for English and
// names Qt has no translation for.
const char* QtLanguageCode(const std::string& name) {
  static constexpr std::pair<const char*, const char*> kCodes[] = {
      {"Germany", "de"},
      {"French", "fr"},
      {"Italian", "it"},
      {"Spanish", "es"},
      {"Japanese", "ja"},
      {"Traditional Chinese", "zh_TW"},
      {"Simplified Chinese", "zh_CN"},
  };
  // Names must match exactly; case and spacing count.
  for (const auto& [language, code] : kCodes) {
    if (name == language) return code;
  }
  return nullptr;
}

}  // namespace

// Any earlier translator is removed first. An unknown name, or a file that fails to load, leaves
// Qt's texts untranslated.
void QtWindowSystem::SetLanguage(const std::string& languageName) {
  if (s_->translator) {
    QCoreApplication::removeTranslator(s_->translator.get());
    s_->translator.reset();
  }
  const char* code = QtLanguageCode(languageName);
  if (!code) return;
  auto translator = std::make_unique<QTranslator>();
  if (translator->load(QStringLiteral("qtbase_") + QLatin1String(code),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator.get());
    s_->translator = std::move(translator);
  }
}

// Both variables are set with setenv. QT_QPA_PLATFORM becomes offscreen only when there is neither
// an X nor a Wayland display and nothing was chosen. A non-empty XDG_RUNTIME_DIR is kept as it is;
// otherwise an owner-only folder under RunDirectory is made.
void PrepareQtEnvironment() {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
      !std::getenv("QT_QPA_PLATFORM")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) return;
  const std::filesystem::path folder = RunDirectory() / "xdg-runtime";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
  // Set only when the permissions call succeeded; if the folder could not be made, that call fails
  // as well.
  if (!ec) setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

}  // namespace platform::qt
