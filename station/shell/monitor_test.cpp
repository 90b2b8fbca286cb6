// The tray monitor on the virtual clock, with a scripted window and the in-process simulated
// board: the link-state machine's transitions, texts, balloons, and the adapter coming and going.
#include <gtest/gtest.h>
#include <algorithm>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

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
#include "station/connection/testing.h"
#include "station/shell/main_frame.h"
#include "station/ui/station_services.h"

namespace station::shell {
namespace {

using platform::TrayIcon;

class FakeDialogs : public StationDialogs {
 public:
  bool open = false;
  bool surveySuspended = false;
  std::vector<std::pair<std::string, uint32_t>> sent;
  int availableNetworksOpened = 0;
  int informationShown = 0;
  int sheetsThroughAvailable = 0;
  std::vector<std::string> relabelledIn;  // the language current at each Relabel
  bool AvailableNetworksOpen() override { return open; }
  bool PropertySheetOpen() override { return open; }
  void SendCommand(const std::string& title, uint32_t command) override {
    sent.emplace_back(title, command);
  }
  bool SurveySuspended() override { return surveySuspended; }
  void OpenAvailableNetworks() override { ++availableNetworksOpened; }
  void ShowInformationPage() override { ++informationShown; }
  void OpenPropertySheetThroughAvailableNetworks() override { ++sheetsThroughAvailable; }
  void Relabel() override { relabelledIn.push_back(common::Languages().Current()); }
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
  void SetTraffic(const char* ssid, sim::Traffic traffic) {
    ASSERT_TRUE(machine_.world().EditEnvironment([&](sim::RadioEnvironment& env) {
      env.Find(ssid)->traffic = traffic;
      return true;
    }));
  }
  void SetInRange(const char* ssid, bool in) {
    ASSERT_TRUE(machine_.world().EditEnvironment([&](sim::RadioEnvironment& env) {
      env.Find(ssid)->inRange = in;
      return true;
    }));
  }
  // The board's request log since the last call.
  std::vector<sim::RequestLogEntry> TakeLog() {
    std::vector<sim::RequestLogEntry> log;
    machine_.world().WithBoard(number_, [&](sim::Board& b) {
      log.assign(b.Log().begin(), b.Log().end());
      b.ClearLog();
    });
    return log;
  }
  static std::vector<uint32_t> Oids(const std::vector<sim::RequestLogEntry>& log) {
    std::vector<uint32_t> oids;
    for (const auto& e : log) oids.push_back(e.oid);
    return oids;
  }
  // Joins the one stored profile and ends on a still-connected tick.
  void ConnectTo(const WirelessProfile& profile, uint32_t autoCon = 0) {
    StoreProfiles({profile}, autoCon);
    Start();
    TickAndSettle();
    Tick();
    ASSERT_EQ(Associated(), profile.SsidText());
    Tick();
    ASSERT_EQ(frame_->LastMediaState(), adapter::kMediaConnected);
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
  EXPECT_EQ(frame_->TooltipState(), TipState::Unset);

  TickAndSettle();  // disconnected: the worker is asked, the unavailable balloon shows
  EXPECT_TRUE(frame_->IconShown());
  EXPECT_EQ(Last().icon, TrayIcon::NotConnected);
  EXPECT_EQ(Last().balloon, "Wireless Connection Unavailable.");
  EXPECT_EQ(Last().tip, "Wireless Network Connection.\nWireless Connection Unavailable.");
  EXPECT_EQ(Associated(), "CafeOpen");

  Tick();  // disconnected to connected
  EXPECT_EQ(frame_->LastMediaState(), adapter::kMediaConnected);
  EXPECT_EQ(frame_->TooltipState(), TipState::Connected);
  EXPECT_EQ(Last().tip,
            "Connected to: CafeOpen\nWhy: first preferred network in range\nSignal Strength: Good");
  EXPECT_EQ(Last().balloon, Last().tip);
  EXPECT_EQ(Last().balloonTitle, "Wireless Network Connection");
  EXPECT_FALSE(window_.TimerArmed(kScanTimer));
  const int balloons = Balloons();

  Tick();  // still connected: no balloon
  Tick();
  EXPECT_EQ(Balloons(), balloons);
  EXPECT_EQ(Last().tip,
            "Connected to: CafeOpen\nWhy: first preferred network in range\nSignal Strength: Good");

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
    EXPECT_EQ(
        Last().tip,
        std::string(
            "Connected to: CafeOpen\nWhy: first preferred network in range\nSignal Strength: ") +
            c.level)
        << c.rssi;
  }
}

// The signal history takes what the poll ticks already read: the signal while connected, a gap
// once the link is gone; the ticks make no request of their own for it.
TEST_F(Monitor, EachPollTickRecordsTheSignalItReadInTheHistory) {
  StoreProfiles({Stored("CafeOpen")});
  Start();
  TickAndSettle();
  Tick();
  ASSERT_EQ(Associated(), "CafeOpen");
  frame_->History().Clear();
  for (int rssi : {-70, -55, -48}) {
    SetRssi("CafeOpen", rssi);
    clock_->Advance(1000);
    Tick();
  }
  ASSERT_TRUE(machine_.world().EditEnvironment([](sim::RadioEnvironment& env) {
    std::erase_if(env.networks, [](const sim::Network& n) { return n.ssid == "CafeOpen"; });
    return true;
  }));
  clock_->Advance(1000);
  Tick();
  std::vector<std::optional<int32_t>> seen;
  for (const ui::SignalSample& s : frame_->History().Samples(platform::NowMs())) {
    seen.push_back(s.rssi);
  }
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(std::vector<std::optional<int32_t>>(seen.begin(), seen.begin() + 3),
            (std::vector<std::optional<int32_t>>{-70, -55, -48}));
  EXPECT_EQ(seen.back(), std::nullopt);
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
  // The property sheet is found by its own title.
  EXPECT_NE(
      std::find(dialogs_.sent.begin(), dialogs_.sent.end(),
                std::pair<std::string, uint32_t>("Wireless Connection", platform::kDialogCancel)),
      dialogs_.sent.end());
  EXPECT_EQ(window_.TimerPeriod(kPollTimer), 1000u);

  ASSERT_TRUE(machine_.world().Replug(number_, &error));
  frame_->OnDeviceChange();
  Tick();
  EXPECT_TRUE(frame_->IconShown());
}

// The board is back but its driver does not open on the first look (as under random failures):
// the ticks that follow look again, with no further device change, until it is taken.
TEST_F(Monitor, ABoardThatFailsToOpenWhenItComesBackIsTakenOnALaterTick) {
  Start();
  Tick();
  ASSERT_TRUE(frame_->IconShown());
  std::string error;
  ASSERT_TRUE(machine_.world().Unplug(number_, &error));
  frame_->OnDeviceChange();
  Tick();
  ASSERT_EQ(frame_->SelectedKind(), kNoAdapter);
  ASSERT_TRUE(machine_.world().Replug(number_, &error));
  machine_.world().WithBoard(number_,
                             [](sim::Board& b) { b.InjectFailure(sim::kOpenFailureKey, 2); });
  frame_->OnDeviceChange();
  Tick();
  EXPECT_EQ(frame_->SelectedKind(), kNoAdapter);
  EXPECT_FALSE(frame_->IconShown());
  for (int i = 0; i < 3 && frame_->SelectedKind() == kNoAdapter; ++i) Tick();
  EXPECT_NE(frame_->SelectedKind(), kNoAdapter);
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
  EXPECT_EQ(frame_->TooltipState(), TipState::Available);
  EXPECT_EQ(Last().balloonTitle, "One or more wireless networks are available.");
  Tick();
  EXPECT_EQ(Balloons(), balloons + 1);
  // The failed query leaves the state as it was.
  EXPECT_EQ(frame_->LastMediaState(), adapter::kMediaDisconnected);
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
  // No adapter is selected before the first tick.
  EXPECT_EQ(frame_->DisconnectNow(), DisconnectResult::NoAdapter);
  TickAndSettle();
  EXPECT_EQ(frame_->DisconnectNow(), DisconnectResult::AlreadyDown);
  Tick();
  ASSERT_EQ(frame_->LastMediaState(), adapter::kMediaConnected);
  EXPECT_EQ(frame_->DisconnectNow(), DisconnectResult::Done);
  EXPECT_EQ(Associated(), "");
  EXPECT_EQ(frame_->Config().Current(), nullptr);
  EXPECT_EQ(frame_->DisconnectNow(), DisconnectResult::Failed);  // the link is no longer up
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
  frame_->OnPowerBroadcast(4);  // PBT_APMSUSPEND: not a resume
  EXPECT_FALSE(adapter::ListRefreshFlag());
  frame_->OnPowerBroadcast(platform::kPbtApmResumeAutomatic);
  EXPECT_TRUE(adapter::ListRefreshFlag());
  Tick();
  EXPECT_FALSE(adapter::ListRefreshFlag());
  ASSERT_EQ(frame_->Adapters().Count(), 1u);
  EXPECT_EQ(frame_->Adapters()[0].signal, -100);
}

// One reference to the adapter per tick: the driver is opened once, and asked only what the
// tick's branch needs.
TEST_F(Monitor, ATickOpensTheAdapterOnceAndAsksOnlyWhatItsBranchNeeds) {
  using namespace adapter;
  sim::testing::HookedLibrary library(machine_.simulator());
  ConnectTo(Stored("CafeOpen"));
  TakeLog();
  library.opens = 0;
  Tick();
  EXPECT_EQ(library.opens, 1);
  EXPECT_EQ(Oids(TakeLog()),
            (std::vector<uint32_t>{OID_GEN_MEDIA_CONNECT_STATUS, OID_802_11_BSSID, OID_802_11_RSSI,
                                   OID_GEN_XMIT_OK, OID_GEN_RCV_OK, OID_802_11_SSID,
                                   OID_802_11_INFRASTRUCTURE_MODE}));

  SetInRange("CafeOpen", false);
  TickAndSettle();  // connected to disconnected; the worker's pass finds nothing
  TakeLog();
  library.opens = 0;
  Tick();  // still disconnected, preferred profiles: the worker's pass runs on its own copy
  if (ConnectWorker* w = frame_->Worker()) w->WaitForPasses(w->PassesDone() + 1, 5000);
  EXPECT_EQ(library.opens, 2);  // the tick's and the worker's
  const auto log = Oids(TakeLog());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), OID_GEN_MEDIA_CONNECT_STATUS);
}

// The service's kAuthCommandFailed: its account in the shared block becomes the network's last
// failure, told in a balloon when the person chose that network; a failure of a network nobody
// chose is kept without a balloon.
TEST_F(Monitor, TheServicesAccountOfAFailureIsKeptAndToldForAChosenNetwork) {
  ConnectTo(Stored("CafeOpen"));
  struct Case {
    const char* what;
    auth::AuthFailureKind kind;
    const char* serverWords;
    bool chosen;
    const char* told;  // the balloon, or "" for none
  };
  const Case cases[] = {
      {"802.1X rejected with the server's words", auth::AuthFailureKind::Rejected, "wrong password",
       true, "Could not join CorpWPA2: 802.1X authentication rejected: wrong password"},
      {"certificate not trusted", auth::AuthFailureKind::CertificateUntrusted, "", true,
       "Could not join CorpWPA2: server certificate not trusted"},
      {"handshake failed", auth::AuthFailureKind::Handshake, "", true,
       "Could not join CorpWPA2: wrong pass phrase"},
      {"not chosen", auth::AuthFailureKind::Handshake, "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::FileMapping mapping;
    ASSERT_EQ(platform::CreateFileMapping(auth::kAuthMappingName, auth::kAuthBlockSize, &mapping),
              platform::KernelResult::Ok);
    platform::MappedView view = platform::MapViewOfFile(mapping, auth::kAuthBlockSize);
    auth::AuthServiceBlock block;
    block.ssid = {'C', 'o', 'r', 'p', 'W', 'P', 'A', '2'};
    ASSERT_TRUE(block.Encode(view.WritableBytes()));
    ASSERT_TRUE(auth::WriteFailure(view.WritableBytes(), c.kind, c.serverWords));
    if (c.chosen) frame_->Connects()->NoteChoice("CorpWPA2", false);
    const int balloons = Balloons();
    frame_->OnCommand(auth::kAuthCommandFailed, 0);
    ASSERT_TRUE(frame_->Connects()->LastFailure("CorpWPA2", false));
    if (*c.told) {
      EXPECT_EQ(Last().balloon, c.told);
      EXPECT_EQ(Last().balloonTitle, "Wireless Network Connection");
      EXPECT_EQ(Balloons(), balloons + 1);
    } else {
      EXPECT_EQ(Balloons(), balloons);
    }
    Tick();  // told once
    EXPECT_EQ(Balloons(), balloons + (*c.told ? 1 : 0));
  }
}

TEST_F(Monitor, TheAuthenticationIconFollowsTheServicesStatusByte) {
  ConnectTo(Stored("CafeOpen"));
  struct Case {
    const char* what;
    std::optional<size_t> mappingSize;  // none: the service's mapping is missing
    uint8_t status;
    TrayIcon icon;
    uint32_t inProgressAfter;
  };
  const Case cases[] = {
      {"in progress", auth::kAuthBlockSize, auth::kAuthStatusInProgress, TrayIcon::Authenticating,
       1},
      {"failed", auth::kAuthBlockSize, auth::kAuthStatusFailed, TrayIcon::AuthFailed, 1},
      {"an unknown status", auth::kAuthBlockSize, 9, TrayIcon::Authenticating, 1},
      {"authenticated", auth::kAuthBlockSize, auth::kAuthStatusSuccess, TrayIcon::Connected, 0},
      {"no mapping", std::nullopt, 0, TrayIcon::AuthFailed, 1},
      {"a mapping too small to view", 16, 0, TrayIcon::AuthFailed, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::FileMapping mapping;
    if (c.mappingSize) {
      ASSERT_EQ(platform::CreateFileMapping(auth::kAuthMappingName, *c.mappingSize, &mapping),
                platform::KernelResult::Ok);
      platform::MappedView view = platform::MapViewOfFile(mapping, 0);
      if (view.WritableBytes().size() > auth::kStatusAt) {
        view.WritableBytes()[auth::kStatusAt] = c.status;
      }
    }
    SetTraffic("CafeOpen", sim::Traffic::Idle);
    auth::AuthInProgress().store(1);
    Tick();
    EXPECT_EQ(Last().icon, c.icon);
    EXPECT_EQ(frame_->CurrentIcon(), c.icon);
    EXPECT_EQ(auth::AuthInProgress().load(), c.inProgressAfter);
    // A service that cannot be started again leaves the link as it is.
    EXPECT_EQ(Associated(), "CafeOpen");
  }
}

TEST_F(Monitor, TheTrafficIconsFollowTheFrameCounters) {
  ConnectTo(Stored("CafeOpen"));
  struct Case {
    sim::Traffic traffic;
    TrayIcon icon;
  };
  for (const Case& c : {Case{sim::Traffic::Send, TrayIcon::TrafficSent},
                        {sim::Traffic::Receive, TrayIcon::TrafficReceived},
                        {sim::Traffic::Both, TrayIcon::TrafficBoth},
                        {sim::Traffic::Idle, TrayIcon::Connected},
                        {sim::Traffic::Send, TrayIcon::TrafficSent}}) {
    SCOPED_TRACE(sim::TrafficName(c.traffic));
    SetTraffic("CafeOpen", c.traffic);
    clock_->Advance(1000);
    Tick();
    EXPECT_EQ(Last().icon, c.icon);
    EXPECT_EQ(
        Last().tip,
        "Connected to: CafeOpen\nWhy: first preferred network in range\nSignal Strength: Good");
    EXPECT_TRUE(Last().balloon.empty());
  }
}

// The still-connected tick drops an association that is not the current profile's network.
TEST_F(Monitor, AnAssociationToAnotherNetworkOrInTheOtherModeIsDropped) {
  struct Case {
    const char* what;
    WirelessProfile joined;
    std::function<void(WirelessProfile&)> change;  // to the current profile
    bool dropped;
  };
  WirelessProfile peer = Stored("PeerOpen");
  peer.adhoc = 1;
  const Case cases[] = {
      {"the same network", Stored("CafeOpen"), [](WirelessProfile&) {}, false},
      // Compared over the associated SSID's length only.
      {"a longer name that begins with the SSID", Stored("CafeOpen"),
       [](WirelessProfile& p) { p.SetSsid("CafeOpenAnnex"); }, false},
      {"another SSID", Stored("CafeOpen"), [](WirelessProfile& p) { p.SetSsid("LabWPA"); }, true},
      {"a shorter name", Stored("CafeOpen"), [](WirelessProfile& p) { p.SetSsid("Cafe"); }, true},
      {"an ad hoc profile on an infrastructure link", Stored("CafeOpen"),
       [](WirelessProfile& p) { p.adhoc = 1; }, true},
      {"an infrastructure profile on an ad hoc link", peer, [](WirelessProfile& p) { p.adhoc = 0; },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frame_.reset();
    ConnectTo(c.joined);
    {
      auto guard = ProfileListGuard::Try(kProfileLockMs);
      ASSERT_TRUE(guard);
      ASSERT_NE(frame_->Config().Current(), nullptr);
      c.change(*frame_->Config().Current());
    }
    TakeLog();
    Tick();
    // The chip is parked on an SSID of 0x1F bytes instead of a disassociation.
    bool parked = false;
    for (const auto& e : TakeLog()) {
      parked |= e.direction == adapter::kDirSet && e.oid == adapter::OID_802_11_SSID &&
                e.data.size() >= 36 && e.data[4] == 0x1F && e.data[35] == 0x1F;
    }
    EXPECT_EQ(parked, c.dropped);
    EXPECT_EQ(Associated().empty(), c.dropped);
    EXPECT_EQ(frame_->Config().Current() == nullptr, c.dropped);
  }
}

TEST_F(Monitor, NetworksFoundWhileDisconnectedShowTheirBalloonOnce) {
  struct Case {
    uint32_t autoCon;
    bool workerAsked;  // to join one of them
  };
  for (const Case& c : {Case{0, false}, Case{1, true}}) {
    SCOPED_TRACE(c.autoCon);
    frame_.reset();
    window_.ClearTrayCalls();
    StoreProfiles({}, c.autoCon);
    Start();
    Tick();  // no temporary profiles yet
    EXPECT_EQ(frame_->TooltipState(), TipState::Unavailable);
    EXPECT_EQ(Last().balloon, "Wireless Connection Unavailable.");
    ASSERT_TRUE(window_.FireTimer(kScanTimer));  // the survey finds the networks in range
    const std::string available =
        "One or more wireless networks are available.\n"
        "To see a list of available networks, click here.";
    const int balloons = Balloons();
    Tick();
    EXPECT_EQ(frame_->TooltipState(), TipState::Available);
    EXPECT_EQ(Last().icon, TrayIcon::NotConnected);
    EXPECT_EQ(Last().tip, available);
    EXPECT_EQ(Last().balloonTitle, "One or more wireless networks are available.");
    EXPECT_EQ(Last().balloon, "To see a list of available networks, click here.");
    EXPECT_EQ(Balloons(), balloons + 1);
    EXPECT_EQ(frame_->Worker() != nullptr, c.workerAsked);
    if (ConnectWorker* w = frame_->Worker()) {
      w->WaitForPasses(w->PassesDone() + (w->GetState() == ConnectWorker::State::Running), 5000);
    } else {
      Tick();  // the same state again: the tip alone
      EXPECT_EQ(Balloons(), balloons + 1);
      EXPECT_EQ(Last().tip, available);
      EXPECT_TRUE(Last().balloon.empty());
    }
  }
}

TEST_F(Monitor, TheScanTickSurveysUnlessSuspendedOrLockedAndReArmsWithTheAdaptersPeriod) {
  struct Case {
    const char* what;
    bool suspended;
    bool locked;
    bool surveys;
  };
  const Case cases[] = {
      {"free", false, false, true},
      {"suspended by the property sheet", true, false, false},
      {"the list locked past the limit", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frame_.reset();
    StoreProfiles({});
    Start();
    Tick();
    ASSERT_EQ(window_.TimerPeriod(kScanTimer), kFirstScanMs);
    dialogs_.surveySuspended = c.suspended;
    TakeLog();
    {
      testing::ProfileListHolder lock;
      if (c.locked) lock.Hold();
      ASSERT_TRUE(window_.FireTimer(kScanTimer));
    }
    dialogs_.surveySuspended = false;
    const auto oids = Oids(TakeLog());
    EXPECT_EQ(std::count(oids.begin(), oids.end(), adapter::OID_802_11_BSSID_LIST_SCAN),
              c.surveys ? 1 : 0);
    EXPECT_EQ(frame_->Config().CountTemporary() > 0, c.surveys);
    // Killed and armed again with the adapter's scan period, survey or not.
    const auto& history = window_.TimerHistory(kScanTimer);
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[history.size() - 2], std::nullopt);
    EXPECT_EQ(history.back(), 8000u);
  }
}

// The preferred profiles of a newly selected adapter are loaded under the list's lock; while
// another thread holds it past the limit they wait for a later tick.
TEST_F(Monitor, ProfilesThatCouldNotBeLoadedAreLoadedOnALaterTick) {
  StoreProfiles({Stored("CafeOpen")});
  Start();
  {
    testing::ProfileListHolder lock;
    lock.Hold();
    Tick();
    EXPECT_EQ(frame_->SelectedKind(), 0u);
    EXPECT_EQ(frame_->Config().Count(), 0u);
    EXPECT_EQ(frame_->Worker(), nullptr);  // nothing to join yet
  }
  TickAndSettle();
  EXPECT_EQ(frame_->Config().Count(), 1u);
  EXPECT_EQ(Associated(), "CafeOpen");
}

// Tips are cut to the shell's 125 characters, never to 125 bytes and never inside a character.
TEST_F(Monitor, TipsOfMultiByteTextsAreCutByCharacters) {
  const std::string ssid = "Caf\xC3\xA9-\xC3\x9Cml";  // "Café-Üml", 8 characters
  ASSERT_TRUE(machine_.world().EditEnvironment([&](sim::RadioEnvironment& env) {
    sim::Network n = *env.Find("CafeOpen");
    n.ssid = ssid;
    n.bssid[5] = 0x42;
    env.networks.push_back(n);
    return true;
  }));
  std::string e50, e120;
  for (int i = 0; i < 50; ++i) e50 += "\xC3\xA9";  // U+00E9, two bytes each
  e120 = e50 + e50 + e50.substr(0, 40);
  struct Case {
    std::string tooltip2;
    std::string tip;
  };
  for (const Case& c :
       {Case{e50, e50 + ssid + "\nWhy: first preferred network in range\nSignal Strength: Good"},
        Case{e120, e120 + "Caf\xC3\xA9-"}}) {  // the first 125 characters
    SCOPED_TRACE(c.tooltip2.size());
    std::ofstream(platform::SystemDirectory() / "Wlan.ini")
        << "[Languages]\nLanguage-1=English\n[English]\nTOOLTIP2=" << c.tooltip2 << "\n";
    frame_.reset();
    ConnectTo(Stored(ssid));
    EXPECT_EQ(Last().tip, c.tip);
  }
}

// What the station's dialogs are given: the frame's own configuration, the selected adapter and
// its driver key, the frame's window, and connect passes on the frame's worker.
TEST_F(Monitor, TheDialogsServicesAreTheFramesConfigurationAdapterKeyAndWorker) {
  Start();
  ui::StationServices& services = *frame_;
  EXPECT_EQ(&services.Window(), &window_);
  EXPECT_EQ(&services.Config(), &frame_->Config());
  // Nothing is selected before the first tick.
  EXPECT_EQ(services.ProfileKeyPath(), "");
  EXPECT_EQ(services.CopyCurrentAdapter(), nullptr);

  Tick();  // selects the board; no stored profile, so no pass
  EXPECT_EQ(services.ProfileKeyPath(), DriverKey());
  auto ref = services.CopyCurrentAdapter();
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->Adapter().DriverKeyPath(), DriverKey());
  ref.reset();
  EXPECT_FALSE(services.IsWindowsManagingAdapter());
  ASSERT_EQ(frame_->Worker(), nullptr);

  // A network the dialog stored is joined by the pass it starts.
  {
    auto guard = ProfileListGuard::Try(kProfileLockMs);
    ASSERT_TRUE(guard);
    services.Config().AddOrReplaceStored(Stored("CafeOpen"));
  }
  services.StartConnectPass();
  ASSERT_NE(frame_->Worker(), nullptr);
  ASSERT_TRUE(frame_->Worker()->WaitForPasses(1, 5000));
  EXPECT_EQ(Associated(), "CafeOpen");

  // The adapter goes: no key to save under, no adapter to hand out.
  std::string error;
  ASSERT_TRUE(machine_.world().Unplug(number_, &error));
  frame_->OnDeviceChange();
  Tick();
  EXPECT_EQ(services.ProfileKeyPath(), "");
  EXPECT_EQ(services.CopyCurrentAdapter(), nullptr);
}

// Command 2003 (posted by the menu or a second start) and the left click open the
// available-networks dialog; while the operating system manages the adapter they do not.
TEST_F(Monitor, CommandAndLeftClickOpenTheAvailableNetworksUnlessWindowsManagesTheAdapter) {
  Start();
  Tick();
  struct Case {
    const char* what;
    std::function<void()> act;
    bool opens;
  };
  const Case cases[] = {
      {"command 2003 posted",
       [&] {
         window_.PostCommand(kCmdAvailableNetworks);
         window_.DeliverCommands();
       },
       true},
      {"left button down", [&] { frame_->OnTrayMouse(platform::TrayMouse::LeftDown); }, true},
      {"left button up", [&] { frame_->OnTrayMouse(platform::TrayMouse::LeftUp); }, false},
      {"double click", [&] { frame_->OnTrayMouse(platform::TrayMouse::DoubleClick); }, false},
      {"information, 2002", [&] { frame_->OnCommand(kCmdInformation, 0); }, false},
  };
  for (bool managed : {false, true}) {
    frame_->SetWindowsManagement(managed);
    ASSERT_EQ(frame_->IsWindowsManagingAdapter(), managed);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (managed ? ", managed by Windows" : ""));
      const int before = dialogs_.availableNetworksOpened;
      const int sheetsBefore = dialogs_.sheetsThroughAvailable;
      c.act();
      EXPECT_EQ(dialogs_.availableNetworksOpened, before + (c.opens && !managed ? 1 : 0));
      // Managed: the same actions bring up the property sheet through the hidden dialog.
      EXPECT_EQ(dialogs_.sheetsThroughAvailable, sheetsBefore + (c.opens && managed ? 1 : 0));
    }
  }
  EXPECT_TRUE(dialogs_.relabelledIn.empty());
  // Command 2002 asks for the property sheet's Information tab, managed or not.
  EXPECT_EQ(dialogs_.informationShown, 2);
}

// A language chosen from the menu relabels the open dialogs, after the texts switched.
TEST_F(Monitor, ALanguageSwitchRelabelsTheDialogs) {
  std::ofstream(platform::SystemDirectory() / "Wlan.ini")
      << "[Languages]\nLanguage-1=English\nLanguage-2=Germany\n[Germany]\nTITLE=Drahtlos\n";
  Start();
  Tick();
  frame_->OnCommand(kCmdLanguageBase + 1, 0);
  EXPECT_EQ(dialogs_.relabelledIn, std::vector<std::string>{"Germany"});
  frame_->OnCommand(kCmdLanguageBase + 2, 0);  // no third language: nothing changes
  frame_->OnCommand(kCmdLanguageBase + 0, 0);
  EXPECT_EQ(dialogs_.relabelledIn, (std::vector<std::string>{"Germany", "English"}));
  EXPECT_EQ(dialogs_.availableNetworksOpened, 0);
}

}  // namespace
}  // namespace station::shell
