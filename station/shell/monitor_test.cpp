// The tray monitor on the virtual clock, with a scripted window and the in-process simulated
// board: the link-state machine's transitions, texts, balloons, and the adapter coming and going.
#include <gtest/gtest.h>

#include <fstream>

#include "adapter/capability.h"
#include "adapter/current_adapter.h"
#include "adapter/oids.h"
#include "common/language_file.h"
#include "platform/clock.h"
#include "platform/kernel_objects.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/testing/fake_window_system.h"
#include "platform/trace.h"
#include "sim/testing.h"
#include "station/auth/auth_link.h"
#include "station/shell/main_frame.h"

namespace station::shell {
namespace {

using platform::TrayIcon;

class FakeDialogs : public StationDialogs {
 public:
  bool open = false;
  std::vector<std::pair<std::string, uint32_t>> sent;
  bool AvailableNetworksOpen() override { return open; }
  bool PropertySheetOpen() override { return open; }
  void SendCommand(const std::string& title, uint32_t command) override {
    sent.emplace_back(title, command);
  }
};

WirelessProfile Stored(std::string_view ssid, uint32_t mode = 0, uint32_t cipher = 0) {
  WirelessProfile p;
  p.SetSsid(ssid);
  p.authMode = mode;
  p.cipher = cipher;
  p.stored = 1;
  return p;
}

class Monitor : public ::testing::Test {
 protected:
  void SetUp() override {
    // Texts come from the machine's own language file (none unless a test writes one), not
    // from a res folder where the tests happen to run.
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(platform::MachineRoot());
    number_ = machine_.Plug(0);
    platform::EnsureWirelessService();
    platform::RegPutDword(platform::RegRoot::LocalMachine,
                          std::string(kWzcInterfaces) + BoardServiceName(), "ControlFlags",
                          0x07910002);
    auth::AuthInProgress().store(0);
  }
  void TearDown() override {
    frame_.reset();
    std::filesystem::current_path(cwd_);
    adapter::ClearCapabilityRecord();
    auth::AuthInProgress().store(0);
  }
  std::string BoardServiceName() {
    std::string name;
    machine_.world().WithBoard(number_, [&](sim::Board& b) { name = b.Identity().serviceName; });
    return name;
  }
  std::string DriverKey() { return sim::DriverKeyPath(number_); }
  void StoreProfiles(std::vector<WirelessProfile> profiles, uint32_t autoCon = 0) {
    Configuration c;
    c.autoCon = autoCon;
    for (auto it = profiles.rbegin(); it != profiles.rend(); ++it) c.AddOrReplaceStored(*it);
    ASSERT_TRUE(c.Save(DriverKey()));
  }
  void Start() {
    frame_ = std::make_unique<CMainFrame>(window_, &dialogs_);
    window_.SetHandler(frame_.get());
    ASSERT_EQ(frame_->OnCreate(), 0);
  }
  void Tick() { frame_->OnTimer(kPollTimer); }
  // Ticks until the worker's pass has run and the monitor saw its outcome.
  void TickAndSettle() {
    Tick();
    if (ConnectWorker* w = frame_->Worker()) {
      w->WaitForPasses(w->PassesDone() + (w->GetState() == ConnectWorker::State::Running), 5000);
    }
  }
  const platform::testing::FakeWindowSystem::TrayCall& Last() { return *window_.LastTrayCall(); }
  int Balloons() {
    int n = 0;
    for (const auto& c : window_.TrayCalls()) n += !c.balloon.empty();
    return n;
  }
  void SetRssi(const char* ssid, int rssi) {
    ASSERT_TRUE(machine_.world().EditEnvironment([&](sim::RadioEnvironment& env) {
      env.Find(ssid)->rssi = rssi;
      return true;
    }));
  }
  void SetInRange(const char* ssid, bool in) {
    ASSERT_TRUE(machine_.world().EditEnvironment([&](sim::RadioEnvironment& env) {
      env.Find(ssid)->inRange = in;
      return true;
    }));
  }
  std::string Associated() {
    std::string ssid;
    machine_.world().WithBoard(number_, [&](sim::Board& b) {
      if (b.Station().CurrentLink()) ssid = b.Station().CurrentLink()->ssid.Text();
    });
    return ssid;
  }

  platform::ScopedVirtualClock clock_;
  sim::testing::SimMachine machine_;
  std::filesystem::path cwd_;
  int number_ = -1;
  platform::testing::FakeWindowSystem window_;
  FakeDialogs dialogs_;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(Monitor, JoinsAPreferredNetworkAndShowsEachBalloonOnlyOnItsTransition) {
  StoreProfiles({Stored("CafeOpen")});
  Start();
  EXPECT_EQ(window_.TimerPeriod(kPollTimer), 1000u);
  EXPECT_EQ(window_.TimerPeriod(kScanTimer), kFirstScanMs);
  EXPECT_EQ(frame_->TooltipState(), kTooltipUnset);

  TickAndSettle();  // disconnected: the worker is asked, the unavailable balloon shows
  EXPECT_TRUE(frame_->IconShown());
  EXPECT_EQ(Last().icon, TrayIcon::NotConnected);
  EXPECT_EQ(Last().balloon, "Wireless Connection Unavailable.");
  EXPECT_EQ(Last().tip, "Wireless Network Connection.\nWireless Connection Unavailable.");
  EXPECT_EQ(Associated(), "CafeOpen");

  Tick();  // disconnected to connected
  EXPECT_EQ(frame_->LastMediaState(), 0u);
  EXPECT_EQ(frame_->TooltipState(), 2u);
  EXPECT_EQ(Last().tip, "Connected to: CafeOpen\nSignal Strength: Good");
  EXPECT_EQ(Last().balloon, Last().tip);
  EXPECT_EQ(Last().balloonTitle, "Wireless Network Connection");
  EXPECT_FALSE(window_.TimerArmed(kScanTimer));
  const int balloons = Balloons();

  Tick();  // still connected: no balloon
  Tick();
  EXPECT_EQ(Balloons(), balloons);
  EXPECT_EQ(Last().tip, "Connected to: CafeOpen\nSignal Strength: Good");

  SetInRange("CafeOpen", false);
  TickAndSettle();  // connected to disconnected: one balloon
  EXPECT_EQ(Balloons(), balloons + 1);
  EXPECT_EQ(Last().icon, TrayIcon::NotConnected);
  EXPECT_TRUE(window_.TimerArmed(kScanTimer));
  Tick();
  Tick();  // still disconnected, same state: no new balloon
  EXPECT_EQ(Balloons(), balloons + 1);
}

TEST_F(Monitor, SignalLevelsFollowTheRssiBoundaries) {
  StoreProfiles({Stored("CafeOpen")});
  Start();
  TickAndSettle();
  Tick();
  struct Case {
    int rssi;
    const char* level;
  };
  for (const Case& c : {Case{-81, "Very Low"},
                        {-80, "Low"},
                        {-71, "Low"},
                        {-70, "Good"},
                        {-61, "Good"},
                        {-60, "Very Good"},
                        {-51, "Very Good"},
                        {-50, "Excellent"},
                        {-20, "Excellent"}}) {
    SetRssi("CafeOpen", c.rssi);
    Tick();
    EXPECT_EQ(Last().tip, std::string("Connected to: CafeOpen\nSignal Strength: ") + c.level)
        << c.rssi;
  }
}

TEST_F(Monitor, AnAssociationNobodyAskedForIsDropped) {
  StoreProfiles({Stored("CafeOpen")});
  Start();
  TickAndSettle();
  Tick();
  ASSERT_EQ(Associated(), "CafeOpen");
  {
    auto guard = ProfileListGuard::Try(kProfileLockMs);
    ASSERT_TRUE(guard);
    frame_->Config().SetCurrent(nullptr);  // no current profile
  }
  Tick();
  EXPECT_EQ(Associated(), "");

  // With AutoCon on and only temporary entries, a matching current profile keeps the link.
  Configuration& c = frame_->Config();
  {
    auto guard = ProfileListGuard::Try(kProfileLockMs);
    ASSERT_TRUE(guard);
    c.Clear();
    c.autoCon = 1;
    WirelessProfile temp = Stored("CafeOpen");
    temp.stored = 0;
    c.AddTemporary(temp);
  }
  TickAndSettle();
  for (int i = 0; i < 3 && Associated().empty(); ++i) TickAndSettle();
  Tick();
  ASSERT_EQ(Associated(), "CafeOpen");
  Tick();
  Tick();
  EXPECT_EQ(Associated(), "CafeOpen");
}

TEST_F(Monitor, RoamingResendsEapolStartOnlyForTkipAndAes) {
  platform::FileMapping mapping;
  platform::NamedEvent start, stop;
  ASSERT_EQ(platform::CreateFileMapping(auth::kAuthMappingName, auth::kAuthBlockSize, &mapping),
            platform::KernelResult::Ok);
  ASSERT_EQ(platform::CreateEvent(false, false, auth::kAuthStartEventName, &start),
            platform::KernelResult::Ok);
  ASSERT_EQ(platform::CreateEvent(false, false, auth::kAuthStopEventName, &stop),
            platform::KernelResult::Ok);
  struct Case {
    const char* ssid;
    WirelessProfile profile;
    bool resend;
  };
  WirelessProfile lab = Stored("LabWPA", 4, 2);
  ASSERT_TRUE(ApplyPskEntry(lab, "lab-passphrase"));
  WirelessProfile cafe = Stored("CafeOpen");
  for (const Case& c : {Case{"LabWPA", lab, true}, Case{"CafeOpen", cafe, false}}) {
    StoreProfiles({c.profile});
    frame_.reset();
    Start();
    TickAndSettle();
    Tick();
    ASSERT_EQ(Associated(), c.ssid);
    // A second access point of the same network; the first goes away.
    ASSERT_TRUE(machine_.world().EditEnvironment([&](sim::RadioEnvironment& env) {
      sim::Network twin = *env.Find(c.ssid);
      twin.bssid[5] = 0x77;
      env.Find(c.ssid)->inRange = false;
      env.networks.push_back(twin);
      return true;
    }));
    platform::TraceCapture trace;
    Tick();
    EXPECT_TRUE(trace.Contains("AP has been Changed. Roaming?\n")) << c.ssid;
    EXPECT_EQ(trace.Contains("Resend EAPOL-START\n"), c.resend) << c.ssid;
    ASSERT_TRUE(machine_.world().EditEnvironment([&](sim::RadioEnvironment& env) {
      env.networks.pop_back();
      env.Find(c.ssid)->inRange = true;
      return true;
    }));
  }
}

TEST_F(Monitor, TheFirstTickUsesTheLanguageFilesPeriodThenTheAdapters) {
  std::ofstream(platform::SystemDirectory() / "Wlan.ini")
      << "[Languages]\nLanguage-1=English\n[English]\nDevicePollingTimerMsec=250\n";
  Start();
  EXPECT_EQ(window_.TimerPeriod(kPollTimer), 250u);
  Tick();
  EXPECT_EQ(window_.TimerPeriod(kPollTimer), 1000u);
}

TEST_F(Monitor, RemovingTheAdapterRemovesTheIconAndClosesTheDialogs) {
  Start();
  Tick();
  ASSERT_TRUE(frame_->IconShown());
  dialogs_.open = true;
  std::string error;
  ASSERT_TRUE(machine_.world().Unplug(number_, &error));
  frame_->OnDeviceChange();
  Tick();
  EXPECT_EQ(frame_->SelectedKind(), kNoAdapter);
  EXPECT_FALSE(frame_->IconShown());
  EXPECT_TRUE(Last().removed);
  EXPECT_FALSE(dialogs_.sent.empty());
  EXPECT_EQ(dialogs_.sent.front().first, "Wireless Network Connection");
  EXPECT_EQ(window_.TimerPeriod(kPollTimer), 1000u);

  ASSERT_TRUE(machine_.world().Replug(number_, &error));
  frame_->OnDeviceChange();
  Tick();
  EXPECT_TRUE(frame_->IconShown());
}

TEST_F(Monitor, AFailedStatusQueryStopsTheServiceAndShowsTheAvailableTextsOnce) {
  StoreProfiles({Stored("Missing")});
  Start();
  TickAndSettle();  // the worker's pass is over before failures are injected
  machine_.world().WithBoard(
      number_, [](sim::Board& b) { b.InjectFailure(adapter::OID_GEN_MEDIA_CONNECT_STATUS, 2); });
  const int balloons = Balloons();
  Tick();
  EXPECT_EQ(frame_->TooltipState(), 1u);
  EXPECT_EQ(Last().balloonTitle, "One or more wireless networks are available.");
  Tick();
  EXPECT_EQ(Balloons(), balloons + 1);
  EXPECT_EQ(frame_->LastMediaState(), 1u);  // the failed query leaves the state as it was
}

TEST_F(Monitor, StatusCommandsOfTheServiceSetAndClearAuthInProgress) {
  Start();
  struct Case {
    uint32_t id;
    uint32_t before, after;
  };
  for (const Case& c : {Case{3010, 0, 1}, Case{3020, 1, 0}, Case{3011, 0, 1}, Case{3050, 1, 1},
                        Case{3021, 0, 1}, Case{3100, 0, 0}}) {
    auth::AuthInProgress().store(c.before);
    frame_->OnCommand(c.id, 0);
    EXPECT_EQ(auth::AuthInProgress().load(), c.after) << c.id;
    EXPECT_EQ(frame_->LastAuthStatusCode(), c.id - 3000);
  }
}

TEST_F(Monitor, WindowsManagementFollowsTheServiceAndTheInterfaceFlag) {
  Start();
  Tick();
  EXPECT_FALSE(frame_->IsWindowsManagingAdapter());
  frame_->SetWindowsManagement(true);
  EXPECT_TRUE(frame_->IsWindowsManagingAdapter());
  EXPECT_EQ(platform::QueryServiceState("WZCSVC"), platform::ServiceState::Running);
  ASSERT_TRUE(platform::StopService("WZCSVC"));
  EXPECT_FALSE(frame_->IsWindowsManagingAdapter());  // a stopped service manages nothing
  frame_->SetWindowsManagement(false);
  EXPECT_EQ(platform::QueryServiceState("WZCSVC"), platform::ServiceState::Running);
  EXPECT_FALSE(frame_->IsWindowsManagingAdapter());
  // Without the interface key the operating system is taken to manage the adapter.
  platform::RegKey interfaces;
  ASSERT_EQ(platform::RegOpenKey(platform::RegRoot::LocalMachine, kWzcInterfaces, &interfaces),
            platform::RegResult::Ok);
  ASSERT_EQ(platform::RegDeleteTree(interfaces, BoardServiceName()), platform::RegResult::Ok);
  EXPECT_TRUE(frame_->IsWindowsManagingAdapter());
}

TEST_F(Monitor, DisconnectNowAnswersWithItsResultCode) {
  StoreProfiles({Stored("CafeOpen")});
  Start();
  EXPECT_EQ(frame_->DisconnectNow(), 0);  // no adapter selected before the first tick
  TickAndSettle();
  EXPECT_EQ(frame_->DisconnectNow(), 2);  // the monitor last saw the link down
  Tick();
  ASSERT_EQ(frame_->LastMediaState(), 0u);
  EXPECT_EQ(frame_->DisconnectNow(), 8);
  EXPECT_EQ(Associated(), "");
  EXPECT_EQ(frame_->Config().Current(), nullptr);
  EXPECT_EQ(frame_->DisconnectNow(), 1);  // the link is no longer up
}

TEST_F(Monitor, AnAccessPointDriverHandsTheAdapterOverAtTheTopOfTheTick) {
  Start();
  Tick();
  ASSERT_TRUE(
      platform::RegPutString(platform::RegRoot::LocalMachine, DriverKey(), "APMode", "TRUE"));
  std::vector<uint8_t> record(kIcsConfigSize, 0);
  record[4] = 1;  // gateway
  ASSERT_TRUE(platform::RegPutBinary(platform::RegRoot::CurrentUser, kIcsConfigKey, kIcsConfigValue,
                                     record));
  window_.ClearTrayCalls();
  uint64_t slept = clock_->TotalSleptMs();
  Tick();
  // The gateway hand-over waits 30 s first; without hubwell installed nothing else happens, and
  // the tick ends without touching the icon.
  EXPECT_GE(clock_->TotalSleptMs() - slept, 30000u);
  EXPECT_TRUE(window_.TrayCalls().empty());
  EXPECT_FALSE(window_.QuitCalled());
}

TEST_F(Monitor, ResumingFromStandbyEnumeratesAgainWithWeakSignals) {
  Start();
  Tick();
  frame_->OnPowerBroadcast(4);  // not a resume
  EXPECT_FALSE(adapter::ListRefreshFlag());
  frame_->OnPowerBroadcast(18);
  EXPECT_TRUE(adapter::ListRefreshFlag());
  Tick();
  EXPECT_FALSE(adapter::ListRefreshFlag());
  ASSERT_EQ(frame_->Adapters().Count(), 1u);
  EXPECT_EQ(frame_->Adapters()[0].signal, -100);
}

}  // namespace
}  // namespace station::shell
