// Finding the boards and the other adapters, locating a board's device node, restarting it, and
// the driver directory.
#include "ap/config/boards.h"

#include <gtest/gtest.h>

#include "adapter/supported_products.h"
#include "ap/config/device_control.h"
#include "ap/config/testing/ap_fixture.h"
#include "platform/osversion.h"

namespace ap {
namespace {

using platform::DeviceStateChange;
using platform::RegRoot;

class BoardsTest : public testing::ApFixture {
 protected:
  void DropCardRecord(int card) {
    platform::RegKey cards;
    ASSERT_EQ(platform::RegOpenKey(RegRoot::LocalMachine,
                                   "Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards",
                                   &cards),
              platform::RegResult::Ok);
    ASSERT_EQ(platform::RegDeleteTree(cards, Card(card)), platform::RegResult::Ok);
  }
};

std::vector<std::string> Numbers(const std::vector<AdapterRecord>& records) {
  std::vector<std::string> out;
  for (const AdapterRecord& r : records)
    out.push_back(r.cardNumber + "/" + std::to_string(r.product));
  return out;
}

// Discovery looks the description up in the station program's table: the two must agree.
TEST(BoardTableTest, DescriptionsAreTheStationProgramsOnes) {
  for (int i = 0; i < kBoardCount; ++i) {
    ASSERT_NE(adapter::SupportedProducts(i), nullptr) << i;
    EXPECT_STREQ(BoardRow(i)->description, adapter::SupportedProducts(i)->description) << i;
  }
}

TEST_F(BoardsTest, BoardsAndOtherAdaptersAreSortedApart) {
  AddBoard(1);                                                                            // 0000
  fake_.AddOtherAdapter("Realtek PCIe GbE Family Controller", "PCI\\VEN_10EC&DEV_8168");  // 0001
  fake_.AddOtherAdapter(kBridgeDescription, "COMPOSITEBUS\\MS_BRIDGEMP");                 // 0002
  const int unplugged = AddBoard(5);                                                      // 0003
  const int dropped = AddBoard(4);                                                        // 0004
  AddBoard(3);                                                                            // 0005
  fake_.AddOtherAdapter("Intel(R) PRO/1000 MT", "PCI\\VEN_8086&DEV_100E");                // 0006
  fake_.SetPresent(unplugged, false);
  DropCardRecord(dropped);  // an invalid record is skipped and the walk goes on

  const std::vector<AdapterRecord> boards = FindBoards();
  EXPECT_EQ(Numbers(boards), (std::vector<std::string>{"0000/1", "0005/3"}));
  ASSERT_EQ(boards.size(), 2u);
  EXPECT_EQ(boards[0].description, "802.11g PCI Wireless Network Adapter");
  EXPECT_EQ(boards[0].deviceName, "\\Device\\" + fake_.InstanceId(0));
  EXPECT_TRUE(boards[0].valid);

  EXPECT_EQ(Numbers(FindOtherAdapters()), (std::vector<std::string>{"0001/0", "0006/0"}));
  // With another bridge description the bridge's adapter counts among the others.
  EXPECT_EQ(FindOtherAdapters("Network Bridge Miniport").size(), 3u);
}

TEST_F(BoardsTest, NoBoardGivesAnEmptyList) {
  fake_.AddOtherAdapter("Realtek PCIe GbE Family Controller", "PCI\\VEN_10EC&DEV_8168");
  EXPECT_TRUE(FindBoards().empty());
}

TEST_F(BoardsTest, LocateFindsTheHoldersOwnBoardOfAFamily) {
  const int first = AddBoard(1);
  const int second = AddBoard(1);
  LocatedDevice found;
  std::vector<LocatedDevice> matches;
  ASSERT_TRUE(LocateDevice(1, Card(second), &found, &matches));
  EXPECT_EQ(matches.size(), 2u);
  EXPECT_EQ(found.instanceId, fake_.InstanceId(second));
  EXPECT_EQ(found.devicePath, fake_.DevicePath(second));
  EXPECT_EQ(found.driverKeyPath, fake_.DriverKeyPath(second));
  EXPECT_EQ(State().DevicePath(), fake_.DevicePath(second));
  EXPECT_EQ(State().AdapterGuid(), fake_.InstanceId(second));

  ASSERT_TRUE(LocateDevice(1, Card(first), &found));
  EXPECT_EQ(found.driverKeyPath, fake_.DriverKeyPath(first));
}

TEST_F(BoardsTest, LocateMatchesThePrefixOfTheFamily) {
  const int board0 = AddBoard(0);  // shares boards 0-2's prefix
  const int usb = AddBoard(4);
  const int wired = fake_.AddOtherAdapter("Realtek PCIe GbE", "PCI\\VEN_10EC&DEV_8168");
  LocatedDevice found;
  EXPECT_TRUE(LocateDevice(2, Card(board0), &found));  // product 2's prefix, board 0's device
  EXPECT_TRUE(LocateDevice(4, Card(usb), &found));
  EXPECT_FALSE(LocateDevice(3, Card(usb), &found));  // 5201 is not 5205
  // A temporary holder for another adapter (product 0) finds no board of its own, and leaves
  // the process-wide device alone.
  State().SetAdapterGuid("{KEEP}");
  EXPECT_FALSE(LocateDevice(0, Card(wired), &found));
  EXPECT_EQ(State().DevicePath(), "\\\\.\\{KEEP}");
  // An unplugged board does not open.
  fake_.SetPresent(usb, false);
  EXPECT_FALSE(LocateDevice(4, Card(usb), &found));
}

TEST_F(BoardsTest, ChangeDeviceStateMatchesASubstringOfTheFirstHardwareId) {
  const int first = AddBoard(1);
  const int second = AddBoard(1);
  // The device's first id carries a revision suffix; the table's id is found inside it.
  EXPECT_TRUE(
      ChangeDeviceState("pci\\ven_1f3a&dev_0a11&subsys_510217d9", DeviceStateChange::Disable));
  EXPECT_FALSE(fake_.Enabled(first));
  EXPECT_TRUE(fake_.Enabled(second));
  // Restricted to one device by its driver key name.
  EXPECT_TRUE(ChangeDeviceState(testing::kBoardFacts[1].hardwareId, DeviceStateChange::Disable,
                                std::string(platform::kNetClassGuid) + "\\" + Card(second)));
  EXPECT_FALSE(fake_.Enabled(second));

  EXPECT_FALSE(ChangeDeviceState("USB\\VID_0F2C&PID_5201", DeviceStateChange::Enable));
  fake_.FailNextStateChanges(first, DeviceStateChange::Enable, 1);
  EXPECT_FALSE(ChangeDeviceState(testing::kBoardFacts[1].hardwareId, DeviceStateChange::Enable));
  EXPECT_FALSE(fake_.Enabled(first));
}

TEST_F(BoardsTest, DriverDirectoryFollowsTheSystemVersion) {
  platform::OsVersionInfo os;
  os.major = 4;
  os.minor = 0;
  ASSERT_TRUE(platform::SetOsVersion(os));
  EXPECT_EQ(DriverDirectory(), platform::SystemDirectory());
  os.major = 5;
  ASSERT_TRUE(platform::SetOsVersion(os));
  EXPECT_EQ(DriverDirectory(), platform::SystemDirectory() / "drivers");
  EXPECT_EQ(DriverFilePath("qv50.sys"), platform::SystemDirectory() / "drivers" / "qv50.sys");
}

}  // namespace
}  // namespace ap
