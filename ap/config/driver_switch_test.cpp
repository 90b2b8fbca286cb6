// The driver switch: the file swap between disable and enable for boards 0 to 4, the AP-mode OID
// for board 5, every step checked, the new role confirmed, and "APMode".
#include "ap/config/driver_switch.h"

#include <gtest/gtest.h>

#include "ap/config/ap_config.h"
#include "ap/config/boards.h"
#include "ap/config/testing/ap_fixture.h"

namespace ap {
namespace {

using platform::DeviceStateChange;
using testing::StateChangeRecord;
using testing::U32Hex;

// The fixture constructor installs the driver files before every test.
class DriverSwitchTest : public testing::ApFixture {
 protected:
  DriverSwitchTest() { InstallDriverFiles(); }

  // One case of a loop from a clean start: the driver files as installed, nothing switched yet,
  // and a new board of `product` (its card number).
  int FreshBoard(int product) {
    // Reinstalling the files and resetting the process state undo what the previous loop pass
    // switched. Each product therefore starts with the installed files and NotYetSwitched true.
    InstallDriverFiles();
    State().Reset();
    return AddBoard(product);
  }

  // Turns the fake's state-change log into "<card> on" and "<card> off" strings, so tests can
  // compare the exact order of disable and enable.
  std::vector<std::string> Changes() const {
    std::vector<std::string> out;
    for (const StateChangeRecord& r : fake_.StateChanges()) {
      out.push_back(Card(r.card) + (r.change == DeviceStateChange::Enable ? " on" : " off"));
    }
    return out;
  }
};

TEST_F(DriverSwitchTest, BoardsZeroToFourSwapTheServiceFile) {
  for (int product = 0; product <= 4; ++product) {
    SCOPED_TRACE(product);
    const int card = FreshBoard(product);
    const ApBoard& board = *BoardRow(product);
    const std::string apBytes = FileText(board.apDriverFile);
    const std::string stationBytes = FileText(board.stationDriverFile);
    ApConfig config(product, Card(card));
    ASSERT_TRUE(config.Located());
    // Clearing the log before the switch means only the switch's own state changes and sets are
    // compared.
    fake_.ClearLog();

    // The service file is read-only, as the installer leaves it: its attributes are reset first.
    ASSERT_TRUE(platform::IsFileReadOnly(platform::DriversDirectory() / board.serviceFile));
    ASSERT_TRUE(SwitchToAccessPoint(config));
    EXPECT_EQ(FileText(board.serviceFile), apBytes);
    // A single disable and a single enable, in that order, bracket the file copy.
    EXPECT_EQ(Changes(), (std::vector<std::string>{Card(card) + " off", Card(card) + " on"}));
    EXPECT_TRUE(fake_.ApRole(card));
    EXPECT_TRUE(config.Force());
    EXPECT_FALSE(State().NotYetSwitched());
    EXPECT_EQ(DriverValue(card, "APMode"), std::nullopt);  // the controller's call

    fake_.ClearLog();
    ASSERT_TRUE(SwitchToStation(config));
    EXPECT_EQ(FileText(board.serviceFile), stationBytes);
    EXPECT_EQ(Changes(), (std::vector<std::string>{Card(card) + " off", Card(card) + " on"}));
    EXPECT_FALSE(fake_.ApRole(card));
    // The access-point and station files themselves are untouched.
    EXPECT_EQ(FileText(board.apDriverFile), apBytes);
  }
}

TEST_F(DriverSwitchTest, AMissingSourceFileIsNeverCopied) {
  // In these tests board 1's service file, access-point build and station build are qv50.sys,
  // nq5kap.sys and nq5ksta.sys.
  const int card = AddBoard(1);
  ApConfig config(1, Card(card));
  const std::string before = FileText("qv50.sys");
  std::filesystem::remove(platform::DriversDirectory() / "nq5kap.sys");
  EXPECT_FALSE(SwitchToAccessPoint(config));
  EXPECT_EQ(FileText("qv50.sys"), before);
  EXPECT_TRUE(Changes().empty());  // the board was not even disabled
  EXPECT_TRUE(State().NotYetSwitched());
  EXPECT_FALSE(config.Force());
}

TEST_F(DriverSwitchTest, EveryStepIsChecked) {
  struct Case {
    const char* what;
    std::function<void(int card)> breakIt;
    bool fileSwapped;
  };
  // Each case breaks one step. fileSwapped says whether the service file should end up equal to
  // the access-point build.
  const Case cases[] = {
      {"disable fails",
       [&](int card) { fake_.FailNextStateChanges(card, DeviceStateChange::Disable, 1); }, false},
      {"enable fails",
       [&](int card) { fake_.FailNextStateChanges(card, DeviceStateChange::Enable, 1); }, true},
      {"the service file is missing",
       [&](int) { std::filesystem::remove(platform::DriversDirectory() / "qv50.sys"); }, false},
      {"the copied build is not the access-point driver",
       [&](int) {
         // The access-point build is replaced with other content, which is still copied like any
         // file. The copy therefore succeeds, and with nothing else broken only the confirmation
         // can make the switch fail.
         const auto ap = platform::DriversDirectory() / "nq5kap.sys";
         platform::SetFileAttributesNormal(ap);
         platform::WriteFileWhole(ap, "role=station, wrongly named");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh board per case keeps one case's swapped file or state from leaking into the next.
    const int card = FreshBoard(1);
    ApConfig config(1, Card(card));
    c.breakIt(card);
    EXPECT_FALSE(SwitchToAccessPoint(config));
    // Comparing the two files shows whether a copy took place. A failed disable or a missing
    // service file leaves them different, while a failed enable or a wrong build follows a
    // completed copy.
    EXPECT_EQ(FileText("qv50.sys") == FileText("nq5kap.sys"), c.fileSwapped);
    EXPECT_FALSE(fake_.ApRole(card));
    // None of the failures may clear the not-yet-switched flag or set force.
    EXPECT_TRUE(State().NotYetSwitched());
    EXPECT_FALSE(config.Force());
    EXPECT_EQ(DriverValue(card, "APMode"), std::nullopt);
  }
}

TEST_F(DriverSwitchTest, AFailedCopyBringsTheBoardBackWithTheOldDriver) {
  const int card = AddBoard(1);
  ApConfig config(1, Card(card));
  // With the service file gone, the step after the disable fails, yet the enable still runs.
  std::filesystem::remove(platform::DriversDirectory() / "qv50.sys");
  EXPECT_FALSE(SwitchToAccessPoint(config));
  EXPECT_EQ(Changes(), (std::vector<std::string>{Card(card) + " off", Card(card) + " on"}));
  EXPECT_TRUE(fake_.Enabled(card));
}

TEST_F(DriverSwitchTest, BoardFiveSwitchesByOid) {
  const int card = AddBoard(5);
  ApConfig config(5, Card(card));
  const std::string before = FileText("qv70.sys");
  fake_.ClearLog();

  ASSERT_TRUE(SwitchToAccessPoint(config));
  // Exactly one OID set with value 1 and no state change: board 5 becomes an access point without
  // a restart.
  EXPECT_EQ(Sets(), std::vector<std::string>{"S QV_OID_802_11_SET_AP_MODE " + U32Hex(1)});
  EXPECT_TRUE(Changes().empty());  // no restart
  EXPECT_TRUE(fake_.ApRole(card));
  EXPECT_TRUE(config.Force());
  EXPECT_FALSE(State().NotYetSwitched());

  fake_.ClearLog();
  ASSERT_TRUE(SwitchToStation(config));
  EXPECT_EQ(Sets(), std::vector<std::string>{"S QV_OID_802_11_SET_AP_MODE " + U32Hex(0)});
  // The way back sends the OID with 0 and then restarts, which shows up as one disable followed by
  // one enable.
  EXPECT_EQ(Changes(), (std::vector<std::string>{Card(card) + " off", Card(card) + " on"}));
  EXPECT_FALSE(fake_.ApRole(card));
  EXPECT_EQ(FileText("qv70.sys"), before);  // never a file copy
}

TEST_F(DriverSwitchTest, BoardFiveRefusingTheOidIsAFailedSwitch) {
  const int card = AddBoard(5);
  ApConfig config(5, Card(card));
  fake_.FailNext(card, adapter::QV_OID_802_11_SET_AP_MODE, 5);
  EXPECT_FALSE(SwitchToAccessPoint(config));
  EXPECT_TRUE(State().NotYetSwitched());

  // Once the OID is accepted the switch succeeds. After that, a failing enable makes the restart,
  // and with it the station switch, fail.
  ASSERT_TRUE(SwitchToAccessPoint(config));
  fake_.FailNextStateChanges(card, DeviceStateChange::Enable, 1);
  EXPECT_FALSE(SwitchToStation(config));  // the restart failed
}

TEST_F(DriverSwitchTest, TwoBoardsOfOneFamilyRestartOnlyTheHoldersOwn) {
  const int first = AddBoard(1);
  const int second = AddBoard(1);
  // The config is built for the second card, and its driver key name is what keeps the first board
  // out of the state changes.
  ApConfig config(1, Card(second));
  ASSERT_TRUE(SwitchToAccessPoint(config));
  EXPECT_EQ(Changes(), (std::vector<std::string>{Card(second) + " off", Card(second) + " on"}));
  EXPECT_TRUE(fake_.ApRole(second));
  EXPECT_FALSE(fake_.ApRole(first));
}

TEST_F(DriverSwitchTest, AnUnlocatedBoardIsNotSwitched) {
  // A wired adapter's hardware id matches no board's prefix, so the config is not located and the
  // switch stops before any state change.
  const int wired = fake_.AddOtherAdapter("Realtek PCIe GbE", "PCI\\VEN_10EC&DEV_8168");
  ApConfig config(0, Card(wired));
  EXPECT_FALSE(config.Located());
  EXPECT_FALSE(SwitchToAccessPoint(config));
  EXPECT_TRUE(Changes().empty());
}

TEST_F(DriverSwitchTest, TheStationFileGoesBackWithoutTheDevice) {
  for (int product = 0; product <= 4; ++product) {
    SCOPED_TRACE(product);
    const int card = FreshBoard(product);
    const ApBoard& board = *BoardRow(product);
    ApConfig config(product, Card(card));
    ASSERT_TRUE(SwitchToAccessPoint(config));
    // The board is marked absent, and the count of state changes is taken, so that any touch of
    // the device would show in the final comparison.
    fake_.SetPresent(card, false);  // unplugged while the access point ran
    const size_t changes = fake_.StateChanges().size();

    // Read-only, as the switch left it: its attributes are reset first.
    platform::SetFileReadOnly(platform::DriversDirectory() / board.serviceFile);
    ASSERT_TRUE(RestoreStationDriverFile(product));
    EXPECT_EQ(FileText(board.serviceFile), FileText(board.stationDriverFile));
    EXPECT_EQ(fake_.StateChanges().size(), changes) << "the device is left alone";
  }
}

TEST_F(DriverSwitchTest, RestoringTheStationFileNeedsAKnownBoardAndItsStationBuild) {
  const std::string dual = FileText("qv70.sys");
  EXPECT_TRUE(RestoreStationDriverFile(5));  // one file for both roles: nothing to copy
  EXPECT_EQ(FileText("qv70.sys"), dual);
  // Neither 6 nor -1 has a board row.
  EXPECT_FALSE(RestoreStationDriverFile(6));
  EXPECT_FALSE(RestoreStationDriverFile(-1));

  const std::string before = FileText("qv50.sys");
  // Without its station build, board 1's service file must stay as it was.
  std::filesystem::remove(platform::DriversDirectory() / "nq5ksta.sys");
  EXPECT_FALSE(RestoreStationDriverFile(1));
  EXPECT_EQ(FileText("qv50.sys"), before);
}

TEST_F(DriverSwitchTest, APModeIsWrittenWithItsNul) {
  const int card = AddBoard(1);
  struct Case {
    bool on;
    std::string bytes;
  };
  // The explicit lengths keep the terminating NUL inside the expected strings, matching the sizes
  // WriteText passes.
  const Case cases[] = {{true, std::string("TRUE\0", 5)}, {false, std::string("FALSE\0", 6)}};
  for (const Case& c : cases) {
    ASSERT_TRUE(SetAPMode(fake_.DriverKeyPath(card), c.on));
    auto v =
        platform::RegGetValue(platform::RegRoot::LocalMachine, fake_.DriverKeyPath(card), "APMode");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, platform::REG_SZ);
    EXPECT_EQ(std::string(v->data.begin(), v->data.end()), c.bytes);
  }
  // A key that cannot be opened makes the write fail; no key is created on the way.
  EXPECT_FALSE(SetAPMode("System\\Nowhere", true));
}

}  // namespace
}  // namespace ap
