// The tray menu and the main window's commands, with a scripted window.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "common/bytes.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/testing/fake_window_system.h"
#include "sim/testing.h"
#include "station/shell/main_frame.h"

namespace station::shell {
namespace {

// Reduces a menu to its labels, with each separator shown as "-", so a whole top level compares
// against one vector of strings; submenu items are left out and are checked on their own.
std::vector<std::string> Texts(const std::vector<platform::MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.separator ? "-" : i.text);
  return out;
}

// Each test gets a virtual clock, a simulated machine, its own working directory and a scripted
// window; the frame is built only by Start, so a test can plug adapters and write settings first.
class TrayMenu : public ::testing::Test {
 protected:
  // Working inside the machine root makes the relative paths the frame opens resolve within the
  // simulated machine; the old directory is kept so TearDown can go back to it.
  void SetUp() override {
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(platform::MachineRoot());
    platform::EnsureWirelessService();
  }
  // The frame is destroyed before the directory is restored, so whatever it does while being torn
  // down still happens inside the machine root.
  void TearDown() override {
    frame_.reset();
    std::filesystem::current_path(cwd_);
  }
  // Plugs a board of the given product, then writes the ControlFlags value under the interface key
  // named by that board's service name; returns the board number the machine assigned.
  int Plug(int product) {
    int n = machine_.Plug(product);
    std::string service;
    machine_.world().WithBoard(n, [&](sim::Board& b) { service = b.Identity().serviceName; });
    platform::RegPutDword(platform::RegRoot::LocalMachine, std::string(kWzcInterfaces) + service,
                          "ControlFlags", 0x07910002);
    return n;
  }
  // The handler is set before OnCreate so anything the window sends while OnCreate runs already
  // reaches the frame; one poll tick runs at once so the adapter list is filled before a test
  // builds a menu or asks for the selection.
  void Start() {
    frame_ = std::make_unique<CMainFrame>(window_);
    window_.SetHandler(frame_.get());
    frame_->OnCreate();
    frame_->OnTimer(kPollTimer);
  }

  // Declared first, so it is destroyed last and outlives every member after it, the frame
  // included.
  platform::ScopedVirtualClock clock_;
  sim::testing::SimMachine machine_;
  std::filesystem::path cwd_;
  platform::testing::FakeWindowSystem window_;
  std::unique_ptr<CMainFrame> frame_;
};

// With no language file, one adapter and no install folder registered, only the fixed items and
// Exit remain.
TEST_F(TrayMenu, OneLanguageAndOneAdapterGiveNoSubmenus) {
  Plug(0);
  Start();
  EXPECT_EQ(Texts(frame_->BuildMenu()),
            (std::vector<std::string>{"Use Windows Wireless Utility", "Open Network Connections",
                                      "View Available Wireless Networks", "-", "Exit"}));
}

// Two languages, two adapters and a registered install folder make the Language submenu, the WLAN
// Cards submenu and both mode switches appear; the Germany section gives Exit the label "Beenden".
TEST_F(TrayMenu, LanguagesAdaptersAndTheModeSwitchAppearWhenTheyApply) {
  std::ofstream(platform::SystemDirectory() / "Wlan.ini")
      << "[Languages]\nLanguage-1=English\nLanguage-2=Germany\n"
         "[Germany]\nPopupItem3=Beenden\nPopupItem1-2=Deutsch\n";
  Plug(0);
  Plug(3);
  platform::RegPutString(platform::RegRoot::LocalMachine, "Software\\Brevant\\Hubwell",
                         "InstallDir", "/opt/hubwell/");
  Start();
  auto menu = frame_->BuildMenu();
  EXPECT_EQ(Texts(menu),
            (std::vector<std::string>{"Language", "Use Windows Wireless Utility", "WLAN Cards",
                                      "Switch to AP Mode", "Switch to Gateway Mode",
                                      "Open Network Connections",
                                      "View Available Wireless Networks", "-", "Exit"}));
  // The first listed language starts checked, and a language item's command id is kCmdLanguageBase
  // plus its position.
  ASSERT_EQ(menu[0].submenu.size(), 2u);
  EXPECT_TRUE(menu[0].submenu[0].checked);
  EXPECT_EQ(menu[0].submenu[1].id, kCmdLanguageBase + 1);
  // Adapters appear in plug order, and only the selected one, the first plugged, is checked.
  ASSERT_EQ(menu[2].submenu.size(), 2u);
  EXPECT_EQ(menu[2].submenu[0].text, "MQ41N");
  EXPECT_EQ(menu[2].submenu[1].text, "NX5201");
  EXPECT_TRUE(menu[2].submenu[0].checked);
  EXPECT_FALSE(menu[2].submenu[1].checked);

  // Choosing the other language relabels the menu.
  window_.ScriptMenuChoice(kCmdLanguageBase + 1);
  // The scripted choice is what the window returns when the right click pops the menu up, and the
  // frame then runs it as a command.
  frame_->OnTrayMouse(platform::TrayMouse::RightUp);
  EXPECT_EQ(frame_->BuildMenu().back().text, "Beenden");
  EXPECT_EQ(window_.Language(), "Germany");  // the window system's own texts follow
}

// Picking another adapter changes the selected name at once, while its kind is read only on the
// next poll tick; picking the one already checked changes nothing.
TEST_F(TrayMenu, AnotherAdapterIsTakenOnTheNextTick) {
  Plug(0);
  int second = Plug(3);
  Start();
  ASSERT_EQ(frame_->SelectedName(), "0000");
  // A menu is built first, as it would be before any click, so the adapter commands have listed
  // entries to refer to.
  frame_->BuildMenu();
  frame_->OnCommand(kCmdAdapterBase + 0, 0);  // the one already checked: nothing changes
  frame_->OnTimer(kPollTimer);
  EXPECT_EQ(frame_->SelectedName(), "0000");
  frame_->OnCommand(kCmdAdapterBase + 1, 0);
  EXPECT_EQ(frame_->SelectedName(), adapter::AdapterNumberText(second));
  frame_->OnTimer(kPollTimer);
  // Kind 3 is the product of the second board plugged.
  EXPECT_EQ(frame_->SelectedKind(), 3u);
}

// Each Exit shows the confirmation box; No leaves quit uncalled and the poll timer armed, while
// Yes quits and stops the timer.
TEST_F(TrayMenu, ExitAsksAndNoKeepsTheProgramRunning) {
  Plug(0);
  Start();
  window_.ScriptMessageBoxAnswer(platform::MessageBoxAnswer::No);
  frame_->OnCommand(kCmdExit, 0);
  ASSERT_EQ(window_.MessageBoxes().size(), 1u);
  EXPECT_EQ(window_.MessageBoxes()[0].text, "Do you really want to close the tray application?");
  EXPECT_EQ(window_.MessageBoxes()[0].title, "Warning");
  EXPECT_FALSE(window_.QuitCalled());
  EXPECT_TRUE(window_.TimerArmed(kPollTimer));

  window_.ScriptMessageBoxAnswer(platform::MessageBoxAnswer::Yes);
  frame_->OnCommand(kCmdExit, 0);  // the box comes again
  EXPECT_EQ(window_.MessageBoxes().size(), 2u);
  EXPECT_TRUE(window_.QuitCalled());
  EXPECT_FALSE(window_.TimerArmed(kPollTimer));
  // On Windows 5.1 exiting gives the adapter back to the operating system.
  EXPECT_TRUE(frame_->IsWindowsManagingAdapter());
}

// Minor version 2 with build 3790 is the version this test names Server 2003; the immediate exit
// command quits without any box and leaves the adapter out of the operating system's hands.
TEST_F(TrayMenu, OnWindowsServer2003ExitKeepsTheAdapter) {
  platform::OsVersionInfo v;
  v.minor = 2;
  v.build = 3790;
  ASSERT_TRUE(platform::SetOsVersion(v));
  Plug(0);
  Start();
  frame_->OnCommand(kCmdExitNow, 0);
  EXPECT_TRUE(window_.QuitCalled());
  EXPECT_EQ(window_.MessageBoxes().size(), 0u);
  EXPECT_FALSE(frame_->IsWindowsManagingAdapter());
}

// A stand-in hubwell in a folder of the machine: `script` is its shell body.
std::filesystem::path FakeHubwell(const std::string& script) {
  // The folder, not the file, is returned because the install location is registered as a folder.
  const auto dir = platform::ProgramsDirectory() / "fake-hubwell";
  std::filesystem::create_directories(dir);
  const auto file = dir / "hubwell";  // the Linux name of "Hubwell.exe"
  std::ofstream(file) << "#!/bin/sh\n" << script << "\n";
  // Owner read, write and execute rights let the frame launch the script.
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  return dir;
}

// A launch that cannot happen must leave the stored record untouched; a launch that works changes
// only the four-byte mode word, quits, stops WZCSVC and starts the program.
TEST_F(TrayMenu, SwitchingToGatewayWritesOnlyTheModeWordAndHandsOverToHubwell) {
  Plug(0);
  std::vector<uint8_t> record(kIcsConfigSize);
  // Each byte is i times 7 cut to eight bits, so neighbours differ and any moved or rewritten byte
  // shows; byte 40, for example, holds 280 mod 256 = 24.
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(platform::RegPutBinary(platform::RegRoot::CurrentUser, kIcsConfigKey, kIcsConfigValue,
                                     record));
  Start();
  frame_->OnCommand(kCmdSwitchToGateway, 0);  // no hubwell installed: nothing happens
  EXPECT_FALSE(window_.QuitCalled());
  EXPECT_TRUE(window_.MessageBoxes().empty());
  EXPECT_EQ(
      platform::RegGetValue(platform::RegRoot::CurrentUser, kIcsConfigKey, kIcsConfigValue)->data,
      record);

  // Installed without a trailing separator: the folder is still joined to the program name.
  const auto marker = platform::MachineRoot() / "hubwell-started";
  const auto dir = FakeHubwell("touch '" + marker.string() + "'");
  platform::RegPutString(platform::RegRoot::LocalMachine, "Software\\Brevant\\Hubwell",
                         "InstallDir", dir.string());
  frame_->OnCommand(kCmdSwitchToGateway, 0);
  auto stored =
      platform::RegGetValue(platform::RegRoot::CurrentUser, kIcsConfigKey, kIcsConfigValue);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->data.size(), kIcsConfigSize);
  for (size_t i = 0; i < record.size(); ++i) {
    // The four bytes of the mode word are the only ones allowed to change.
    if (i >= kIcsModeAt && i < kIcsModeAt + 4) continue;
    ASSERT_EQ(stored->data[i], record[i]) << i;
  }
  EXPECT_EQ(common::U32At(stored->data, kIcsModeAt), kIcsModeGateway);
  EXPECT_TRUE(window_.QuitCalled());
  EXPECT_TRUE(window_.MessageBoxes().empty());
  EXPECT_EQ(platform::QueryServiceState("WZCSVC"), platform::ServiceState::Stopped);
  // The script runs as its own process, so the marker is polled for up to 100 times 20 ms, two
  // seconds, before the check fails.
  for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(std::filesystem::exists(marker));
}

// hubwell that cannot start leaves linkwell running with everything as it was, and says so.
TEST_F(TrayMenu, AFailedSwitchPutsBackTheServiceAndTheRecordAndSaysSo) {
  // Each case asks for one mode while the record, when present, holds the other, so any write of
  // the requested mode would show as a changed record.
  struct Case {
    const char* what;
    bool recordBefore;
    uint32_t command;
    const char* title;
  };
  const Case cases[] = {
      {"access point, with a record", true, kCmdSwitchToAp, "Switch to AP Mode"},
      {"gateway, without a record", false, kCmdSwitchToGateway, "Switch to Gateway Mode"},
  };
  Plug(0);
  Start();
  // An existing folder with no program in it makes the launch fail; this time the registered
  // folder ends with a separator.
  const auto empty = platform::ProgramsDirectory() / "no-hubwell";
  std::filesystem::create_directories(empty);
  platform::RegPutString(platform::RegRoot::LocalMachine, "Software\\Brevant\\Hubwell",
                         "InstallDir", empty.string() + "/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::RegKey key;
    ASSERT_EQ(platform::RegCreateKey(platform::RegRoot::CurrentUser, kIcsConfigKey, &key),
              platform::RegResult::Ok);
    // The value is removed on each pass, so a case without a record does not inherit the one
    // written by the case before.
    platform::RegDeleteValue(key, kIcsConfigValue);
    std::vector<uint8_t> record(kIcsConfigSize, 0x5A);
    common::StoreU32(record.data() + kIcsModeAt,
                     c.command == kCmdSwitchToAp ? kIcsModeGateway : kIcsModeAccessPoint);
    if (c.recordBefore) {
      ASSERT_TRUE(platform::RegPutBinary(platform::RegRoot::CurrentUser, kIcsConfigKey,
                                         kIcsConfigValue, record));
    }
    // Starting may fail when the service already runs, so either outcome is accepted as long as
    // the service ends up running.
    ASSERT_TRUE(platform::StartService("WZCSVC") ||
                platform::QueryServiceState("WZCSVC") == platform::ServiceState::Running);
    // Boxes from earlier cases are counted so each case checks only the one box it adds.
    const size_t boxes = window_.MessageBoxes().size();

    frame_->OnCommand(c.command, 0);
    EXPECT_FALSE(window_.QuitCalled());
    EXPECT_TRUE(window_.TimerArmed(kPollTimer));
    EXPECT_EQ(platform::QueryServiceState("WZCSVC"), platform::ServiceState::Running);
    auto stored =
        platform::RegGetValue(platform::RegRoot::CurrentUser, kIcsConfigKey, kIcsConfigValue);
    // A record that did not exist before must still be absent after the failure.
    EXPECT_EQ(stored.has_value(), c.recordBefore);
    if (stored) {
      EXPECT_EQ(stored->data, record);
    }
    ASSERT_EQ(window_.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(window_.MessageBoxes().back().title, c.title);
    EXPECT_EQ(window_.MessageBoxes().back().text,
              "The access-point utility could not be started. The adapter stays in station mode.");
  }
}

}  // namespace
}  // namespace station::shell
