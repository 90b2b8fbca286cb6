// The repair after a hand-over cut short, on the virtual clock against the in-process simulator:
// the controller's start sequence runs and is then abandoned without its stop sequence (the frame
// dropped and the process-wide state of a fresh process, as a kill leaves things), the state is
// bent to where a kill at another moment would have left it, and RepairCutShortHandOver() runs as
// `hubwell --repair` does.
#include "ap/controller/hand_over.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adapter/driver_library.h"
#include "ap/config/ap_adapter.h"
#include "ap/config/process_state.h"
#include "ap/controller/main_frame.h"
#include "ap/sharing/sharing_state.h"
#include "common/hand_over.h"
#include "common/ics_config.h"
#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/fileinfo.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/testing/fake_window_system.h"
#include "sim/testing.h"
#include "sim/world.h"

namespace ap::controller {
namespace {

using platform::ServiceStartType;
using platform::ServiceState;

class NoPrompt final : public SharingPrompt {
 public:
  bool Run(IpSharingDialog&) override { return false; }
};

class HandOverRepairTest : public ::testing::Test {
 public:  // the cases' lambdas bend the state through these
  static constexpr int kWired = 0, kBoard = 1;

  HandOverRepairTest() {
    State().Reset();
    Sharing().Reset();
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(platform::MachineRoot());
    platform::EnsureWirelessService();
    EXPECT_EQ(sim_.Plug(sim::kWiredProduct), kWired);
    EXPECT_EQ(sim_.Plug(0), kBoard);
  }
  ~HandOverRepairTest() override {
    Abandon();
    std::filesystem::current_path(cwd_);
  }

  // The start sequence, to its end (`gateway`: from a saved gateway choice), or only the frame's
  // construction (the wireless service taken, the journal set).
  void StartController(bool gateway, bool wholeStart) {
    if (gateway) {
      ASSERT_TRUE(common::WriteIcsConfig({1, common::kIcsModeGateway, "", Guid(kWired)}));
    }
    frame_ = std::make_unique<CMainFrame>(window_, prompt_, nullptr, nullptr);
    window_.SetHandler(frame_.get());
    if (wholeStart) {
      ASSERT_EQ(frame_->OnCreate(), 0);
    }
  }
  // What a kill leaves: no stop sequence, and a fresh process's state for the repair.
  void Abandon() {
    frame_.reset();
    ClearCurrentHolder();
    State().Reset();
    Sharing().Reset();
  }

  sim::World& World() { return sim_.world(); }
  std::string Guid(int number) {
    for (const auto& b : World().Boards()) {
      if (b.number == number) return b.netCfgInstanceId;
    }
    return "";
  }
  sim::DriverRole Role() {
    sim::DriverRole role = sim::DriverRole::None;
    World().WithBoard(kBoard, [&](sim::Board& b) { role = b.Role(); });
    return role;
  }
  bool CellRunning() {
    bool running = false;
    World().WithBoard(kBoard, [&](sim::Board& b) {
      running = b.Role() == sim::DriverRole::AccessPoint && b.AccessPoint().CellRunning();
    });
    return running;
  }
  static std::string ServiceFileRole() {
    auto info = platform::GetFileVersionInfo(platform::DriversDirectory() / "qv50.sys");
    return info ? info->strings["Role"] : "missing";
  }
  std::string ApMode() {
    return platform::RegGetString(platform::RegRoot::LocalMachine, sim::DriverKeyPath(kBoard),
                                  "APMode")
        .value_or("none");
  }
  void SetApMode(const char* value) {
    ASSERT_TRUE(platform::RegPutString(platform::RegRoot::LocalMachine, sim::DriverKeyPath(kBoard),
                                       "APMode", value));
  }
  std::optional<platform::DeviceRecord> BoardDevice() {
    for (const platform::DeviceRecord& d :
         platform::SetupDiGetClassDevs(platform::kNetClassGuid, true)) {
      if (d.driverKeyName.ends_with("0001")) return d;
    }
    return std::nullopt;
  }
  void DisableBoard() {
    const std::optional<platform::DeviceRecord> device = BoardDevice();
    ASSERT_TRUE(device);
    ASSERT_EQ(platform::ChangeDeviceState(*device, platform::DeviceStateChange::Disable),
              platform::DeviceChangeResult::Done);
    ASSERT_FALSE(BoardOpens());
  }
  bool BoardOpens() { return platform::OpenDeviceFile("\\\\.\\" + Guid(kBoard)); }
  bool Shared() {
    for (const platform::NetConnection& c : World().Connections()) {
      if (c.sharingEnabled) return true;
    }
    return false;
  }
  static std::pair<ServiceState, ServiceStartType> Wzc() {
    ServiceState state = ServiceState::Stopped;
    ServiceStartType type = ServiceStartType::Boot;
    platform::QueryServiceState(platform::kWirelessServiceName, &state);
    platform::QueryServiceStartType(platform::kWirelessServiceName, &type);
    return {state, type};
  }

  platform::ScopedVirtualClock clock_;
  sim::testing::SimMachine sim_;
  std::filesystem::path cwd_;
  platform::testing::FakeWindowSystem window_;
  NoPrompt prompt_;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(HandOverRepairTest, ACutShortHandOverEndsInStationModeUnlessTheAccessPointWasMeantToRun) {
  struct Case {
    const char* what;
    bool gateway;
    bool wholeStart;
    std::function<void(HandOverRepairTest&)> bend;  // the rest of what the kill left
    RepairOutcome outcome;
  };
  const Case cases[] = {
      {"killed in the start wait: the service taken, nothing else", false, false, nullptr,
       RepairOutcome::StationRestored},
      {"killed in the stop sequence after APMode FALSE: bridged, access-point driver", false, true,
       [](HandOverRepairTest& t) { t.SetApMode("FALSE"); }, RepairOutcome::StationRestored},
      {"a gateway killed after APMode FALSE: sharing on", true, true,
       [](HandOverRepairTest& t) { t.SetApMode("FALSE"); }, RepairOutcome::StationRestored},
      {"killed in the start's switch before APMode: APMode never written", false, true,
       [](HandOverRepairTest&) {
         platform::RegKey key;
         ASSERT_EQ(platform::RegOpenKey(platform::RegRoot::LocalMachine, sim::DriverKeyPath(kBoard),
                                        &key),
                   platform::RegResult::Ok);
         ASSERT_EQ(platform::RegDeleteValue(key, "APMode"), platform::RegResult::Ok);
       },
       RepairOutcome::StationRestored},
      {"killed in the stop's switch between disable and enable", false, true,
       [](HandOverRepairTest& t) {
         t.SetApMode("FALSE");
         t.DisableBoard();
       },
       RepairOutcome::StationRestored},
      {"killed while running: the access point resumes", false, true, nullptr,
       RepairOutcome::AccessPointResumes},
      {"a gateway killed while running", true, true, nullptr, RepairOutcome::AccessPointResumes},
      {"killed while running, the board left disabled", false, true,
       [](HandOverRepairTest& t) { t.DisableBoard(); }, RepairOutcome::AccessPointResumes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case from a machine in station mode with the journal clear.
    Abandon();
    ASSERT_EQ(RepairCutShortHandOver(), RepairOutcome::NothingToRepair);
    ASSERT_EQ(Role(), sim::DriverRole::Station);
    ASSERT_EQ(Wzc(), std::make_pair(ServiceState::Running, ServiceStartType::Automatic));

    ASSERT_NO_FATAL_FAILURE(StartController(c.gateway, c.wholeStart));
    Abandon();
    if (c.bend) {
      ASSERT_NO_FATAL_FAILURE(c.bend(*this));
    }
    ASSERT_TRUE(common::HandOverMarked());
    ASSERT_EQ(Wzc(), std::make_pair(ServiceState::Stopped, ServiceStartType::Manual));
    const std::vector<std::string> members = World().Bridge().members;
    const bool shared = Shared();
    if (c.wholeStart) {
      ASSERT_TRUE(c.gateway ? shared : !members.empty()) << "the start sequence bridged or shared";
    }

    EXPECT_EQ(RepairCutShortHandOver(), c.outcome);
    EXPECT_TRUE(BoardOpens()) << "a board left disabled is enabled either way";
    if (c.outcome == RepairOutcome::AccessPointResumes) {
      // Left as it was, for linkwell's hand-over or hubwell's own start to take up again.
      EXPECT_TRUE(common::HandOverMarked());
      EXPECT_EQ(ApMode(), "TRUE");
      EXPECT_EQ(Wzc(), std::make_pair(ServiceState::Stopped, ServiceStartType::Manual));
      EXPECT_EQ(World().Bridge().members, members);
      EXPECT_EQ(Shared(), shared);
      EXPECT_EQ(ServiceFileRole(), "ap");
      EXPECT_EQ(common::ReadIcsConfig()->gateway,
                c.gateway ? common::kIcsModeGateway : common::kIcsModeAccessPoint);
    } else {
      EXPECT_FALSE(common::HandOverMarked());
      EXPECT_EQ(Wzc(), std::make_pair(ServiceState::Running, ServiceStartType::Automatic));
      EXPECT_TRUE(World().Bridge().members.empty());
      EXPECT_FALSE(Shared());
      EXPECT_EQ(ApMode(), "FALSE");
      EXPECT_EQ(Role(), sim::DriverRole::Station);
      EXPECT_EQ(ServiceFileRole(), "station");
      const std::optional<common::IcsConfig> ics = common::ReadIcsConfig();
      EXPECT_EQ(ics ? ics->gateway : 0u, common::kIcsModeAccessPoint);
      // A second repair finds nothing.
      EXPECT_EQ(RepairCutShortHandOver(), RepairOutcome::NothingToRepair);
    }
    // Back to station mode for the next case, as the stop sequence would.
    if (common::HandOverMarked()) {
      SetApMode("FALSE");
      ASSERT_EQ(RepairCutShortHandOver(), RepairOutcome::StationRestored);
    }
  }
}

TEST_F(HandOverRepairTest, BoardsLeftDisabledAreEnabledAndOthersLeftAlone) {
  EXPECT_EQ(EnableBoardsLeftDisabled(), 0);
  DisableBoard();
  EXPECT_EQ(EnableBoardsLeftDisabled(), 1);
  EXPECT_TRUE(BoardOpens());
  EXPECT_EQ(Role(), sim::DriverRole::Station);
  EXPECT_EQ(EnableBoardsLeftDisabled(), 0);
}

TEST_F(HandOverRepairTest, ABoardThePersonDisabledIsEnabledOnlyAfterAControllerWasCutShort) {
  DisableBoard();
  // linkwell's switch cut short before hubwell started: its journal alone switched nothing.
  ASSERT_TRUE(common::MarkHandOver(common::HandOverStage::Linkwell));
  EXPECT_EQ(RepairCutShortHandOver(), RepairOutcome::StationRestored);
  EXPECT_FALSE(BoardOpens());
  EXPECT_FALSE(common::HandOverMarked());
  // hubwell started by linkwell's hand-over does not take it either: no board to run.
  ASSERT_TRUE(common::MarkHandOver(common::HandOverStage::Linkwell));
  ASSERT_NO_FATAL_FAILURE(StartController(false, false));
  EXPECT_NE(frame_->OnCreate(), 0);
  EXPECT_FALSE(BoardOpens());
  Abandon();
  // A controller cut short: linkwell's mark keeps its journal, and the next start enables the
  // board its switch may have left disabled.
  ASSERT_TRUE(common::MarkHandOver(common::HandOverStage::Controller));
  ASSERT_TRUE(common::MarkHandOver(common::HandOverStage::Linkwell));
  ASSERT_NO_FATAL_FAILURE(StartController(false, true));
  EXPECT_TRUE(BoardOpens());
}

TEST_F(HandOverRepairTest, WithoutTheJournalNothingIsTouched) {
  ASSERT_NO_FATAL_FAILURE(StartController(false, true));
  Abandon();
  common::ClearHandOver();
  EXPECT_EQ(RepairCutShortHandOver(), RepairOutcome::NothingToRepair);
  EXPECT_EQ(Role(), sim::DriverRole::AccessPoint);
  EXPECT_TRUE(CellRunning());
  EXPECT_FALSE(World().Bridge().members.empty());
  EXPECT_EQ(Wzc(), std::make_pair(ServiceState::Stopped, ServiceStartType::Manual));
}

}  // namespace
}  // namespace ap::controller
