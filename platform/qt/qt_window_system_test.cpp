// Smoke tests of the Qt window system, offscreen (no system tray, so headless).
#include "platform/qt/qt_window_system.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/devices.h"
#include "platform/process_test_child.h"
#include "platform/qt/menus.h"
#include "platform/qt/testing/offscreen.h"
#include "platform/qt/tray_icons.h"
#include "platform/qt/tray_state.h"
#include "platform/testing/temp_machine.h"
#include "platform/window_channel.h"

namespace platform::qt {
namespace {

// Smoke tests of QtWindowSystem on Qt's offscreen platform, where there is no system tray, so
// every window runs headless. Each fixture test builds a window under kTitle with a Recorder as
// its handler, then makes calls on it. It pumps the event loop, because timers, posted commands,
// signals and device polls reach the handler only from a running loop. Then it checks the
// Recorder's fields, or the headless lines that StdoutCapture takes from file descriptor 1. Only
// one live window may hold kTitle, so a test destroys its window before it creates the next one.
// The free tests check text cutting, tray state, icons, readable tips and menus without a window.
constexpr const char* kTitle = "Wireless LAN Monitor Utility";

// Runs a nested loop for a fixed time and then returns. Tests use it to show that nothing happens
// in that time, where PumpUntil stops as soon as its condition holds.
void PumpFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Redirects file descriptor 1 into a temporary file.
class StdoutCapture {
 public:
  // Flushes first, so that text buffered before the capture goes to the real stdout. It then keeps
  // a duplicate of descriptor 1 and points descriptor 1 at a temporary file.
  StdoutCapture() {
    std::fflush(stdout);
    file_ = std::tmpfile();
    saved_ = ::dup(1);
    ::dup2(::fileno(file_), 1);
  }
  // Restoring in the destructor puts descriptor 1 back even when an ASSERT leaves the test early.
  // Any text still captured is then dropped.
  ~StdoutCapture() { Take(); }
  // Only the first call does the work; later calls and the destructor see saved_ at -1 and return
  // empty. The flush before dup2 pushes text still in stdio's buffer into the file rather than
  // onto the restored stdout.
  std::string Take() {
    if (saved_ < 0) return {};
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
    saved_ = -1;
    std::string text;
    // Writing left the file position at the end, so reading starts again from the beginning.
    std::rewind(file_);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) text.append(buf, n);
    std::fclose(file_);
    return text;
  }

 private:
  // The temporary file that takes the captured output; it is closed in Take.
  std::FILE* file_ = nullptr;
  // A duplicate of the original descriptor 1, or -1 once it has been restored.
  int saved_ = -1;
};

// A handler that only records. commandThreads proves that commands arrive on the UI thread, and
// onTimer lets a test act from inside a timer callback (re-arm a timer, Quit).
struct Recorder : WindowHandler {
  std::vector<uint32_t> timers;
  std::vector<WindowCommand> commands;
  std::vector<std::thread::id> commandThreads;
  int deviceChanges = 0;
  int closes = 0;
  int machineGone = 0;
  std::function<void(uint32_t)> onTimer;

  void OnTimer(uint32_t id) override {
    timers.push_back(id);
    if (onTimer) onTimer(id);
  }
  void OnCommand(uint32_t id, uint32_t param) override {
    commands.push_back({id, param});
    commandThreads.push_back(std::this_thread::get_id());
  }
  void OnTrayMouse(TrayMouse) override {}
  void OnDeviceChange() override { ++deviceChanges; }
  void OnPowerBroadcast(uint32_t) override {}
  void OnClose() override { ++closes; }
  void OnMachineGone() override { ++machineGone; }
  // Counts how often timer `id` fired since the last clear of timers.
  size_t Fired(uint32_t id) const { return std::count(timers.begin(), timers.end(), id); }
};

// SetUp makes sure the offscreen QApplication exists, without which Create answers NoApplication.
// The windows are locals of the tests, so they die before handler_ and machine_.
class QtWindowSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::EnsureOffscreenApplication(); }
  // Uses EXPECT rather than ASSERT because the helper returns a value; callers follow with
  // ASSERT_TRUE(w).
  std::unique_ptr<QtWindowSystem> Make(const QtWindowOptions& options = {}) {
    std::unique_ptr<QtWindowSystem> w;
    EXPECT_EQ(QtWindowSystem::Create(kTitle, &w, &handler_, options), CreateResult::Ok);
    return w;
  }
  // A window polling `devices` every 10 ms.
  std::unique_ptr<QtWindowSystem> MakePolling(DeviceBackend* devices) {
    // The backend is set before Create, so the count read at creation already comes from
    // `devices`. Each test sets it back to null after its window is destroyed.
    SetDeviceBackend(devices);
    QtWindowOptions options;
    // 10 ms instead of the default 1000 ms, so a change is noticed well within a test.
    options.devicePollMs = 10;
    return Make(options);
  }

  platform::testing::TempMachine machine_;
  Recorder handler_;
};

TEST_F(QtWindowSystemTest, OffscreenIsHeadless) {
  auto w = Make();
  ASSERT_TRUE(w);
  // Offscreen has no tray, so the headless mode is chosen at creation.
  EXPECT_TRUE(w->Headless());
  EXPECT_EQ(w->Title(), kTitle);
}

TEST_F(QtWindowSystemTest, HeadlessTrayPrintsOneLinePerChange) {
  auto w = Make();
  ASSERT_TRUE(w);
  const std::string tip = "Connected to: HomeNet\nSignal Strength: Excellent";
  const std::string longTip(200, 'a');
  std::string umlauts;
  // 130 two-byte characters make 260 bytes. A cut at 125 characters keeps 250 bytes, hence
  // umlauts.substr(0, 250) below.
  for (int i = 0; i < 130; ++i) umlauts += "\xC3\xBC";  // U+00FC, two bytes each
  // 124 characters, U+5B89 (three bytes) as the 125th, then more: the cut keeps that character
  // whole and drops the rest, so a longer text with the same first 125 characters changes
  // nothing.
  const std::string cjkTip = std::string(124, 'x') + "\xE5\xAE\x89" + "Net";
  struct Step {
    std::function<bool()> call;
    bool result;
    std::string printed;
  };
  // Each step gives a call, its return value and the exact stdout it must print. Steps run in
  // order on one window, so each one depends on the tray state the earlier steps left.
  const Step steps[] = {
      {[&] {
         return w->ShowTrayIcon(TrayIcon::Connected, tip, tip, "Wireless Network Connection");
       },
       true,
       "tray: icon=connected tip=\"Connected to: HomeNet|Signal Strength: Excellent\" "
       "balloon=\"Connected to: HomeNet|Signal Strength: Excellent\" "
       "title=\"Wireless Network Connection\"\n"},
      {[&] {
         // The same icon, tip and balloon as the line just printed, so no new line is printed.
         return w->ShowTrayIcon(TrayIcon::Connected, tip, tip, "Wireless Network Connection");
       },
       true, ""},
      // The balloon is gone but icon and tip stay: nothing new to say.
      {[&] { return w->ShowTrayIcon(TrayIcon::Connected, tip, "", ""); }, true, ""},
      {[&] { return w->ShowTrayIcon(TrayIcon::TrafficBoth, tip, "", ""); }, true,
       "tray: icon=traffic-both tip=\"Connected to: HomeNet|Signal Strength: Excellent\" "
       "balloon=\"\" title=\"\"\n"},
      {[&] { return w->ShowTrayIcon(TrayIcon::TrafficBoth, tip, "", ""); }, true, ""},
      {[&] { return w->ShowTrayIcon(TrayIcon::TrafficBoth, "x\r\ny", "", ""); }, true,
       "tray: icon=traffic-both tip=\"x|y\" balloon=\"\" title=\"\"\n"},
      {[&] { return w->RemoveTrayIcon(); }, true, "tray: removed\n"},
      {[&] { return w->RemoveTrayIcon(); }, false, ""},
      // The shell's limits: tip 125, balloon 250, title 60 characters.
      {[&] {
         // The 200-character tip is cut to 125, the 300-character balloon to 250 and the
         // 70-character title to 60.
         return w->ShowTrayIcon(TrayIcon::NotConnected, longTip, std::string(300, 'b'),
                                std::string(70, 'c'));
       },
       true,
       "tray: icon=not-connected tip=\"" + std::string(125, 'a') + "\" balloon=\"" +
           std::string(250, 'b') + "\" title=\"" + std::string(60, 'c') + "\"\n"},
      {[&] { return w->ShowTrayIcon(TrayIcon::Authenticating, umlauts, "", ""); }, true,
       "tray: icon=authenticating tip=\"" + umlauts.substr(0, 250) +
           "\" balloon=\"\" title=\"\"\n"},
      // Cut at 125 characters, with a three-byte character as the last one kept whole.
      {[&] { return w->ShowTrayIcon(TrayIcon::Connected, cjkTip, "", ""); }, true,
       "tray: icon=connected tip=\"" + std::string(124, 'x') + "\xE5\xAE\x89" +
           "\" balloon=\"\" title=\"\"\n"},
      {[&] { return w->ShowTrayIcon(TrayIcon::Connected, cjkTip + "more", "", ""); }, true, ""},
      // No icon deletes it, as Shell_NotifyIcon does with a null icon.
      {[&] { return w->ShowTrayIcon(TrayIcon::None, "CLOSE", "", ""); }, true, "tray: removed\n"},
      {[&] { return w->ShowTrayIcon(TrayIcon::AccessPoint, "", "", ""); }, true,
       "tray: icon=access-point tip=\"\" balloon=\"\" title=\"\"\n"},
  };
  // The step index goes into SCOPED_TRACE, so a failure names the step.
  int i = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(i++);
    // A fresh capture per step; Take restores stdout before the next step starts.
    StdoutCapture out;
    EXPECT_EQ(step.call(), step.result);
    EXPECT_EQ(out.Take(), step.printed);
  }
}

TEST_F(QtWindowSystemTest, TimersFireByIdAndReArm) {
  auto w = Make();
  ASSERT_TRUE(w);
  // The poll tick's pattern: kill the own timer at the start of the tick, re-arm at its end.
  handler_.onTimer = [&](uint32_t id) {
    if (id != 131) return;
    w->KillTimer(131);
    w->SetTimer(131, 10);
  };
  w->SetTimer(131, 10);
  w->SetTimer(3, 500);
  // Re-arming id 3 replaces the 500 ms period with 15 ms, so id 3 can fire twice while the test
  // waits.
  w->SetTimer(3, 15);  // re-arming replaces the period
  ASSERT_TRUE(
      testing::PumpUntil([&] { return handler_.Fired(131) >= 3 && handler_.Fired(3) >= 2; }));
  handler_.onTimer = nullptr;
  w->KillTimer(131);
  w->KillTimer(3);
  w->KillTimer(99);  // never armed: no effect
  // After the kills and the clear, 60 ms covers several 10 and 15 ms periods, so any timer still
  // armed would show up in timers.
  handler_.timers.clear();
  PumpFor(60);
  EXPECT_TRUE(handler_.timers.empty());
  // A period of 0 runs at the minimum instead of spinning.
  w->SetTimer(5, 0);
  ASSERT_TRUE(testing::PumpUntil([&] { return handler_.Fired(5) >= 1; }));
  w->KillTimer(5);
  EXPECT_LE(handler_.Fired(5), 20u);
}

TEST_F(QtWindowSystemTest, CommandsFromAnotherThreadArriveInOrderOnTheUiThread) {
  auto w = Make();
  ASSERT_TRUE(w);
  std::vector<WindowCommand> sent;
  // 21 commands, ids 3010 to 3030, each with param id * 2, so order and params can be compared one
  // by one.
  for (uint32_t id = 3010; id <= 3030; ++id) sent.push_back({id, id * 2});
  std::thread poster([&] {
    for (const WindowCommand& c : sent) w->PostCommand(c.id, c.param);
  });
  poster.join();
  // The posting thread has finished, but no loop has run yet, so nothing has been delivered.
  EXPECT_TRUE(handler_.commands.empty());  // queued, not delivered inside PostCommand
  ASSERT_TRUE(testing::PumpUntil([&] { return handler_.commands.size() >= sent.size(); }));
  EXPECT_EQ(handler_.commands, sent);
  // Every command was handled on the test thread, which runs the loop, and not on the posting
  // thread.
  for (std::thread::id t : handler_.commandThreads) EXPECT_EQ(t, std::this_thread::get_id());
}

TEST_F(QtWindowSystemTest, CommandsPostedByTitleReachTheHandler) {
  auto w = Make();
  ASSERT_TRUE(w);
  // FindWindow and PostCommand by title go through the title registered at creation, not through
  // the object.
  EXPECT_TRUE(FindWindow(kTitle));
  ASSERT_TRUE(PostCommand(kTitle, 2003));
  ASSERT_TRUE(PostCommand(kTitle, 3021, 7));
  ASSERT_TRUE(testing::PumpUntil([&] { return handler_.commands.size() >= 2; }));
  // From another process, as the authentication service posts its status.
  platform::testing::Child service([] { return PostCommand(kTitle, 3020) ? 0 : 1; });
  EXPECT_EQ(service.Wait(), 0);
  ASSERT_TRUE(testing::PumpUntil([&] { return handler_.commands.size() >= 3; }));
  // Arrival order across both sources: the two local posts first, then the one from the child.
  const std::vector<WindowCommand> expected = {{2003, 0}, {3021, 7}, {3020, 0}};
  EXPECT_EQ(handler_.commands, expected);
  for (std::thread::id t : handler_.commandThreads) EXPECT_EQ(t, std::this_thread::get_id());
  // Destroying the window unregisters its title, so it can no longer be found or posted to.
  w.reset();
  EXPECT_FALSE(FindWindow(kTitle));
  EXPECT_FALSE(PostCommand(kTitle, 2003));
}

TEST_F(QtWindowSystemTest, ASecondWindowWithTheSameTitleFails) {
  auto first = Make();
  ASSERT_TRUE(first);
  std::unique_ptr<QtWindowSystem> second;
  // The single-instance check: creation fails and leaves `second` null.
  EXPECT_EQ(QtWindowSystem::Create(kTitle, &second), CreateResult::TitleInUse);
  EXPECT_FALSE(second);
  EXPECT_EQ(QtWindowSystem::Create("", &second), CreateResult::InvalidTitle);
  std::unique_ptr<QtWindowSystem> other;
  // A different title can live beside the first window.
  EXPECT_EQ(QtWindowSystem::Create("Another Title", &other), CreateResult::Ok);
  first.reset();
  // Once the first window is gone, its title is free again, here for a window with no handler.
  EXPECT_EQ(QtWindowSystem::Create(kTitle, &second), CreateResult::Ok);
}

TEST_F(QtWindowSystemTest, CloseSignalsReachOnCloseAndAreGivenBack) {
  // Keeps SIGTERM's disposition from before the window, so the check at 430 can show that the
  // window gives it back.
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  {
    auto w = Make();
    ASSERT_TRUE(w);
    int expected = 0;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(sig);
      ::kill(::getpid(), sig);
      ++expected;
      EXPECT_TRUE(testing::PumpUntil([&] { return handler_.closes == expected; }));
    }
  }
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(QtWindowSystemTest, SigtermEndsTheLoopOfAWindowWithoutHandler) {
  std::unique_ptr<QtWindowSystem> w;
  ASSERT_EQ(QtWindowSystem::Create(kTitle, &w), CreateResult::Ok);
  // Fires 5 ms into Run's loop. With no handler set, SIGTERM must Quit the loop.
  QTimer::singleShot(5, [] { ::kill(::getpid(), SIGTERM); });
  // If SIGTERM did not end the loop, the guard exits it after 3 s. guardFired then tells the
  // failure apart from a real end.
  QTimer guard;  // ends a broken test instead of hanging it
  guard.setSingleShot(true);
  bool guardFired = false;
  QObject::connect(&guard, &QTimer::timeout, [&] {
    guardFired = true;
    QCoreApplication::exit(1);
  });
  guard.start(3000);
  EXPECT_EQ(w->Run(), 0);
  EXPECT_FALSE(guardFired);
}

TEST_F(QtWindowSystemTest, QuitEndsRunAlsoWhenItCameFirst) {
  auto w = Make();
  ASSERT_TRUE(w);
  // The handler quits on the first tick, so Run returns after exactly one fire of timer 1.
  handler_.onTimer = [&](uint32_t) { w->Quit(); };
  w->SetTimer(1, 10);
  EXPECT_EQ(w->Run(), 0);
  EXPECT_EQ(handler_.Fired(1), 1u);
  auto early = std::unique_ptr<QtWindowSystem>();
  // The old window must be gone before `early` can take kTitle.
  w.reset();
  ASSERT_EQ(QtWindowSystem::Create(kTitle, &early, &handler_), CreateResult::Ok);
  // A Quit that comes before Run makes Run return at once instead of blocking.
  early->Quit();  // before the loop runs, as a start-up that hands over at once does
  EXPECT_EQ(early->Run(), 0);
}

// In headless mode, each call prints its line and gives a fixed answer: TrackMenu 0, a Yes/No box
// Yes, an Ok box Ok, and OpenUrl true.
TEST_F(QtWindowSystemTest, MenusMessageBoxesAndTheRestAnswerHeadless) {
  auto w = Make();
  ASSERT_TRUE(w);
  MenuItem language{2004, "Language", false, false, {}};
  language.submenu = {{2004, "English", true, false, {}}, {2005, "Deutsch", false, false, {}}};
  const std::vector<MenuItem> items = {language,
                                       {2037, "Use Windows Wireless Utility", false, false, {}},
                                       MenuItem::Separator(),
                                       {2024, "Exit", false, false, {}}};
  StdoutCapture out;
  EXPECT_EQ(w->TrackMenu(items), 0u);
  EXPECT_EQ(w->MessageBox("Do you really want to close the tray application?", "Warning",
                          MessageBoxKind::YesNo),
            MessageBoxAnswer::Yes);
  EXPECT_EQ(w->MessageBox("Line one\nline two", "Linkwell", MessageBoxKind::Ok),
            MessageBoxAnswer::Ok);
  w->Beep();
  EXPECT_TRUE(w->OpenUrl("http://127.0.0.1:8080/"));
  // A second SetWaitCursor(true) must not stack a second override cursor. Otherwise the one false
  // would leave a cursor behind, and the check at 491 would fail.
  w->SetWaitCursor(true);
  w->SetWaitCursor(true);
  w->SetWaitCursor(false);
  // Prints nothing, as the expected text shows.
  w->DismissBalloons();
  // A submenu prints in brackets with its checked item marked '*'. A separator prints as '-', and
  // items are joined by " | ".
  EXPECT_EQ(out.Take(),
            "menu: Language [*English | Deutsch] | Use Windows Wireless Utility | - | Exit\n"
            "msgbox: Warning: Do you really want to close the tray application?\n"
            "msgbox: Linkwell: Line one|line two\n"
            "beep\n"
            "url: http://127.0.0.1:8080/\n");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A backend that serves only a change count; the other calls answer empty or fail.
class CountingDevices : public DeviceBackend {
 public:
  std::vector<DeviceRecord> ListDevices() override { return {}; }
  bool OpenDevicePath(const std::string&) override { return false; }
  DeviceChangeResult ChangeState(const std::string&, DeviceStateChange) override {
    return DeviceChangeResult::NoSuchDevice;
  }
  uint64_t ChangeCount() override { return count; }
  // Atomic because the test writes the count while the window's poll reads it. It starts at 5, the
  // count seen at creation.
  std::atomic<uint64_t> count{5};
};

TEST_F(QtWindowSystemTest, DeviceChangesCallOnDeviceChangeOncePerChange) {
  CountingDevices devices;
  auto w = MakePolling(&devices);
  ASSERT_TRUE(w);
  // About five polls at 10 ms with an unchanged count.
  PumpFor(50);
  EXPECT_EQ(handler_.deviceChanges, 0);  // the count at creation is no change
  devices.count = 6;
  EXPECT_TRUE(testing::PumpUntil([&] { return handler_.deviceChanges == 1; }));
  // A jump from 6 to 9 is one change, not three.
  devices.count = 9;
  EXPECT_TRUE(testing::PumpUntil([&] { return handler_.deviceChanges == 2; }));
  PumpFor(50);
  EXPECT_EQ(handler_.deviceChanges, 2);
  // The window goes before the backend is cleared, because its poll still reads the backend.
  w.reset();
  SetDeviceBackend(nullptr);
}

// A removed machine root ends the program once, and nobody asks the simulator any more (it
// would be started again and make the root anew).
TEST_F(QtWindowSystemTest, ARemovedMachineRootIsReportedOnceAndDevicesAreNoLongerAsked) {
  CountingDevices devices;
  auto w = MakePolling(&devices);
  ASSERT_TRUE(w);
  PumpFor(30);
  EXPECT_EQ(handler_.machineGone, 0);
  // Moves the root away and creates a new, empty folder of the same name. The check must still
  // report the machine gone, so it is not a mere test that the path exists.
  const auto kept = machine_.Root().string() + ".kept";
  std::filesystem::rename(machine_.Root(), kept);
  std::filesystem::create_directories(machine_.Root());  // a new folder of the same name
  EXPECT_TRUE(testing::PumpUntil([&] { return handler_.machineGone == 1; }));
  // A count change after the root is gone must call nothing, because the devices are no longer
  // asked.
  devices.count = 99;
  PumpFor(50);
  EXPECT_EQ(handler_.machineGone, 1);
  EXPECT_EQ(handler_.deviceChanges, 0);
  w.reset();
  SetDeviceBackend(nullptr);
  // Puts the original root back, so the fixture's TempMachine finds its own folder when it ends.
  std::filesystem::remove_all(machine_.Root());
  std::filesystem::rename(kept, machine_.Root());
}

// Qt's own standard buttons follow the program's language (Yes/No of the exit box).
TEST_F(QtWindowSystemTest, TheLanguageBringsQtsOwnTexts) {
  auto w = Make();
  ASSERT_TRUE(w);
  const struct {
    const char* language;
    const char* yes;
  } cases[] = {{"Germany", "&Ja"}, {"English", "&Yes"}, {"Klingon", "&Yes"}, {"Germany", "&Ja"}};
  for (const auto& c : cases) {
    w->SetLanguage(c.language);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes").toStdString(), c.yes)
        << c.language;
  }
  w.reset();
  // Destroying the window removes the installed translation.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes").toStdString(), "&Yes");
}

TEST(TrayTexts, AreCutByCharactersNeverInsideOne) {
  const std::string e = "\xC3\xA9";             // U+00E9
  const std::string an = "\xE5\xAE\x89";        // U+5B89
  const std::string face = "\xF0\x9F\x99\x82";  // U+1F642
  struct Case {
    std::string text;
    size_t chars;
    std::string cut;
  };
  // Counts are in characters, not bytes. Caf + U+00E9 + Net cut at 4 keeps C, a, f and the
  // two-byte é, which is 5 bytes.
  const Case cases[] = {
      {"CafeOpen", 4, "Cafe"},
      {"CafeOpen", 8, "CafeOpen"},
      {"CafeOpen", 20, "CafeOpen"},
      {"Caf" + e + "Net", 4, "Caf" + e},
      {"Caf" + e + "Net", 3, "Caf"},
      {an + an + an, 2, an + an},
      {face + "x" + face, 2, face + "x"},
      {face + "x" + face, 0, ""},
      // A stray continuation byte belongs to the character before it.
      {"a\x80"
       "bc",
       1, "a\x80"},
      // A cut-off sequence at the end stays as it came.
      {"ab\xE5\xAE", 5, "ab\xE5\xAE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutToChars(c.text, c.chars), c.cut) << c.text << " " << c.chars;
  }
}

// The tray is touched only for a new icon or a new tip; the tick repeats both every second.
TEST(TrayTexts, OnlyAChangedIconOrTipReachesTheTray) {
  TrayState shown;
  struct Step {
    const char* what;
    std::function<TrayState::Changes()> call;
    bool icon, tip;
  };
  const Step steps[] = {
      {"first", [&] { return shown.Show(TrayIcon::Connected, "tip"); }, true, true},
      {"the same", [&] { return shown.Show(TrayIcon::Connected, "tip"); }, false, false},
      {"traffic", [&] { return shown.Show(TrayIcon::TrafficBoth, "tip"); }, true, false},
      {"a new level", [&] { return shown.Show(TrayIcon::TrafficBoth, "tip 2"); }, false, true},
      {"both", [&] { return shown.Show(TrayIcon::NotConnected, "tip 3"); }, true, true},
      {"removed and shown again",
       [&] {
         shown.Clear();
         return shown.Show(TrayIcon::NotConnected, "tip 3");
       },
       true, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const TrayState::Changes changes = step.call();
    EXPECT_EQ(changes.icon, step.icon);
    EXPECT_EQ(changes.tip, step.tip);
    // Every step ends with an icon shown, including the one that cleared first.
    EXPECT_TRUE(shown.Shown());
  }
}

TEST(TrayIcons, EveryIconHasBothSizesAndTheyDiffer) {
  testing::EnsureOffscreenApplication();
  // None has no image, which is how ShowTrayIcon with None removes the icon.
  EXPECT_TRUE(TrayIconImage(TrayIcon::None).isNull());
  // The list drawn and compiled in holds every value after None (the names end at the last one).
  size_t values = 0;
  while (std::string_view(TrayIconName(static_cast<TrayIcon>(values + 1))) != "none") ++values;
  EXPECT_EQ(std::size(kTrayIcons), values);
  for (size_t i = 0; i < std::size(kTrayIcons); ++i) {
    // kTrayIcons holds the values in enum order, starting at 1.
    EXPECT_EQ(kTrayIcons[i], static_cast<TrayIcon>(i + 1));
  }
  std::vector<QImage> seen;
  for (TrayIcon icon : kTrayIcons) {
    SCOPED_TRACE(TrayIconName(icon));
    for (int size : kTrayIconSizes) {
      QImage image(TrayIconResource(icon, size));
      ASSERT_FALSE(image.isNull());
      EXPECT_EQ(image.size(), QSize(size, size));
      int opaque = 0;
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) opaque += qAlpha(image.pixel(x, y)) > 128;
      }
      // More than a tenth of the pixels must be mostly opaque (alpha over 128). At 22 px that
      // means more than 48 of 484.
      EXPECT_GT(opaque, size * size / 10);
      // The icons must differ from one another only at the 22 px size.
      if (size == 22) {
        for (const QImage& other : seen) EXPECT_NE(image, other);
        seen.push_back(image);
      }
    }
    EXPECT_FALSE(TrayIconImage(icon).isNull());
  }
}

// A screen reader reads the tip as it is: no line may run into the next without a sentence end.
TEST(TrayTexts, TheTipReadsAsSentencesAndKeepsItsLines) {
  // Each pair is a tip and its readable form. The case with blank lines shows that empty and
  // trailing lines are dropped, and that ':' already ends a sentence, so only a space is added.
  const std::pair<std::string, std::string> cases[] = {
      {"Connected to: HomeNet\nSignal Strength: Good",
       "Connected to: HomeNet. \nSignal Strength: Good"},
      {"One or more wireless networks are available.\nTo see a list of available networks, "
       "click here.",
       "One or more wireless networks are available. \nTo see a list of available networks, "
       "click here."},
      {"Wireless Network Connection.\r\nWireless Connection Unavailable.",
       "Wireless Network Connection. \nWireless Connection Unavailable."},
      {"Verbunden mit: Café \nSignalstärke: Gut", "Verbunden mit: Café. \nSignalstärke: Gut"},
      {"Wireless LAN Utility", "Wireless LAN Utility"},
      {"Connected to:\n\nSignal Strength: Low\n", "Connected to: \nSignal Strength: Low"},
      {"", ""},
  };
  for (const auto& [tip, readable] : cases) {
    EXPECT_EQ(ReadableTip(tip), readable) << tip;
    // Read without its line breaks, no two words run together: each break follows a sentence
    // end and a space.
    const std::string shown = ReadableTip(tip);
    for (size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at + 1)) {
      // A break needs two characters before it, the sentence end and the space.
      ASSERT_GE(at, 2u) << shown;
      EXPECT_EQ(shown[at - 1], ' ') << shown;
      EXPECT_NE(std::string_view(".!?:;").find(shown[at - 2]), std::string_view::npos) << shown;
    }
  }
  std::string spoken = ReadableTip("Connected to: HomeNet\nSignal Strength: Good");
  // Without the line breaks, the lines read as separate sentences.
  std::erase(spoken, '\n');
  EXPECT_EQ(spoken, "Connected to: HomeNet. Signal Strength: Good");
  // The headless line the tests compare keeps the tip as the shell gave it.
  EXPECT_EQ(HeadlessLine("Connected to: HomeNet\nSignal Strength: Good"),
            "Connected to: HomeNet|Signal Strength: Good");
}

// The tray menu through Qt's accessibility interface: each item named by its text without the
// mnemonic marker, separators as separators, check marks as checkable and checked states.
TEST(QtMenus, TheTrayMenuReadsSensiblyToAScreenReader) {
  testing::EnsureOffscreenApplication();
  // The '&' mnemonic markers must not appear in the accessible names, and "&&" must read as one
  // '&'.
  MenuItem language{0, "&Language", false, false, {}};
  language.submenu = {{3001, "English", true, false, {}}, {3002, "Deutsch", false, false, {}}};
  const std::vector<MenuItem> items = {language,
                                       {2023, "Open Network &Connections", false, false, {}},
                                       {2030, "Save && Quit", false, false, {}},
                                       MenuItem::Separator(),
                                       {2031, "Auto connect", true, false, {}},
                                       {2024, "E&xit", false, false, {}}};
  std::unique_ptr<QMenu> menu = BuildMenu(items);
  struct Read {
    QAccessible::Role role;
    std::string name;
    bool checkable;
    bool checked;
  };
  const auto readOut = [](QMenu* m) {
    std::vector<Read> out;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(m);
    for (int i = 0; iface && i < iface->childCount(); ++i) {
      QAccessibleInterface* item = iface->child(i);
      out.push_back({item->role(), item->text(QAccessible::Name).toStdString(),
                     item->state().checkable != 0, item->state().checked != 0});
    }
    return out;
  };
  const std::vector<Read> top = readOut(menu.get());
  // Six children, the separator among them with an empty name.
  ASSERT_EQ(top.size(), 6u);
  const std::vector<std::string> names = {
      "Language", "Open Network Connections", "Save & Quit", "", "Auto connect", "Exit"};
  for (size_t i = 0; i < top.size(); ++i) {
    EXPECT_EQ(top[i].name, names[i]) << i;
    EXPECT_EQ(top[i].role, i == 3 ? QAccessible::Separator : QAccessible::MenuItem) << i;
  }
  // A lone check mark is checkable and checked; plain commands are not checkable.
  EXPECT_TRUE(top[4].checkable && top[4].checked);
  EXPECT_FALSE(top[1].checkable || top[5].checkable);

  // The languages: both are choices, the current one checked.
  QMenu* sub = menu->actions()[0]->menu();
  ASSERT_NE(sub, nullptr);
  const std::vector<Read> choices = readOut(sub);
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[0].name, "English");
  EXPECT_TRUE(choices[0].checkable && choices[0].checked);
  EXPECT_EQ(choices[1].name, "Deutsch");
  EXPECT_TRUE(choices[1].checkable);
  EXPECT_FALSE(choices[1].checked);
}

TEST(QtMenus, AMenuFromItemsRendersOffscreen) {
  testing::EnsureOffscreenApplication();
  MenuItem cards{2025, "WLAN Cards", false, false, {}};
  // The sub-item shares id 2025 with its parent; each action's data holds its own id.
  cards.submenu = {{2025, "QV-5001", true, false, {}}, {2026, "QV-5004", false, false, {}}};
  const std::vector<MenuItem> items = {cards,
                                       {2023, "Open Network Connections", false, false, {}},
                                       {2003, "View Available Wireless Networks", false, false, {}},
                                       MenuItem::Separator(),
                                       {2024, "Exit", false, false, {}}};
  std::unique_ptr<QMenu> menu = BuildMenu(items);
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 5);
  ASSERT_NE(actions[0]->menu(), nullptr);
  const QList<QAction*> sub = actions[0]->menu()->actions();
  ASSERT_EQ(sub.size(), 2);
  // data() of each action holds the command id of its item.
  EXPECT_EQ(sub[0]->data().toUInt(), 2025u);
  EXPECT_TRUE(sub[0]->isChecked());
  EXPECT_FALSE(sub[1]->isChecked());
  EXPECT_EQ(actions[2]->text(), "View Available Wireless Networks");
  EXPECT_EQ(actions[2]->data().toUInt(), 2003u);
  EXPECT_TRUE(actions[3]->isSeparator());
  EXPECT_EQ(actions[4]->data().toUInt(), 2024u);

  // Gives the menu its size before it is grabbed offscreen.
  menu->adjustSize();
  const QPixmap shot = menu->grab();
  ASSERT_FALSE(shot.isNull());
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("tarsel-menu-" + std::to_string(::getpid()) + ".png");
  // Saving and reading back as PNG checks the image through an encoder round trip.
  ASSERT_TRUE(shot.save(QString::fromStdString(file.string()), "PNG"));
  QImage image(QString::fromStdString(file.string()));
  std::filesystem::remove(file);
  ASSERT_FALSE(image.isNull());
  EXPECT_GT(image.width(), 50);
  EXPECT_GT(image.height(), 50);
  // Not one flat colour: the texts and the separator were drawn.
  const QRgb first = image.pixel(0, 0);
  bool varied = false;
  for (int y = 0; y < image.height() && !varied; ++y) {
    for (int x = 0; x < image.width() && !varied; ++x) varied = image.pixel(x, y) != first;
  }
  EXPECT_TRUE(varied);
}

}  // namespace
}  // namespace platform::qt
