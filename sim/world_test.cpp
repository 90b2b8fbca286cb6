/*
 * Tests World on a temporary machine root, which most tests set up with TempMachine before calling
 * World::Open, which loads simulator.json or installs a default machine, or World::CreateEmpty,
 * which starts with no boards. Boards are then plugged, unplugged, enabled and disabled through
 * World. The results are checked through the registry, driver handles, OID requests and their
 * logs, the device change counter and the saved state file. OID argument parsing is tested on its
 * own.
 */
#include "sim/world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "adapter/oids.h"
#include "platform/fileinfo.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/testing/temp_machine.h"
#include "sim/service.h"

namespace sim {
namespace {

using platform::RegRoot;

// Zero-pads the number to four digits after a backslash: 1 gives "\0001" appended to
// kNetClassKeyPath. The eight-byte buffer fits the backslash, four digits and the terminator.
std::string ClassKey(int n) {
  char t[8];
  std::snprintf(t, sizeof(t), "\\%04d", n);
  return std::string(kNetClassKeyPath) + t;
}

// On an empty root Open installs three boards, the wired card first, then saves simulator.json and
// places a driver file.
TEST(World, DefaultMachineHasTwoProductsAndAWiredCardAndIsSaved) {
  platform::testing::TempMachine machine;
  auto world = World::Open();
  auto boards = world->Boards();
  ASSERT_EQ(boards.size(), 3u);
  EXPECT_EQ(boards[0].product, kWiredProduct);
  EXPECT_NE(boards[1].product, boards[2].product);
  EXPECT_GE(boards[1].product, 0);
  EXPECT_TRUE(std::filesystem::exists(machine.Root() / "simulator.json"));
  EXPECT_TRUE(platform::GetFileVersionInfo(platform::DriversDirectory() / "qv50.sys"));

  // A second open reads the same boards back rather than installing new ones.
  std::string error;
  // Board 2 is unplugged before reopening, so the reload shows that presence is read back from the
  // file and not reset.
  world->Unplug(2, &error);
  auto again = World::Open(&error);
  EXPECT_TRUE(error.empty()) << error;
  auto reloaded = again->Boards();
  ASSERT_EQ(reloaded.size(), 3u);
  EXPECT_EQ(reloaded[1].mac, boards[1].mac);
  EXPECT_EQ(reloaded[1].netCfgInstanceId, boards[1].netCfgInstanceId);
  EXPECT_FALSE(reloaded[2].present);
}

// Nothing is replaced: the person gets the file as it was, and the reason.
TEST(World, AnUnreadableStateFileIsLeftAsItIsAndRefused) {
  platform::testing::TempMachine machine;
  // The board number is a string, so loading fails on the board entry's format.
  const std::string text = "{\"boards\": [{\"number\": \"x\"}]}";
  std::ofstream(machine.Root() / "simulator.json") << text;
  std::string error;
  EXPECT_EQ(World::Open(&error), nullptr);
  EXPECT_NE(error.find((machine.Root() / "simulator.json").string() + ": malformed board entry"),
            std::string::npos)
      << error;
  std::ifstream in(machine.Root() / "simulator.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
  // No .bad copy is made, and the file is still identical to the text written above.
  EXPECT_FALSE(std::filesystem::exists(machine.Root() / "simulator.json.bad"));
}

TEST(World, PluggingInstallsTheDeviceInTheRegistry) {
  platform::testing::TempMachine machine;
  auto world = World::CreateEmpty();
  std::string error;
  // Plug returns the new board's number, counting from 0 in plug order, so board 1's card key ends
  // in "\0001".
  ASSERT_EQ(world->Plug({kWiredProduct, std::nullopt, std::nullopt}, &error), 0);
  ASSERT_EQ(world->Plug({5, std::nullopt, std::nullopt}, &error), 1);
  auto board = world->Boards()[1];

  const std::string card = std::string(kNetworkCardsPath) + "\\0001";
  EXPECT_EQ(platform::RegGetString(RegRoot::LocalMachine, card, "Description"),
            "802.11g MiniPCI Wireless Adapter");
  EXPECT_EQ(platform::RegGetString(RegRoot::LocalMachine, card, "ServiceName"), board.serviceName);
  EXPECT_EQ(platform::RegGetString(RegRoot::LocalMachine, ClassKey(1), "NetCfgInstanceId"),
            board.netCfgInstanceId);
  for (const char* name : {"CountryRegion", "FragThresh", "RTSThresh", "PreambleType", "PSMode",
                           "WirelessMode", "AdhocOfdm"}) {
    EXPECT_TRUE(platform::RegGetString(RegRoot::LocalMachine, ClassKey(1), name)) << name;
  }
  EXPECT_FALSE(platform::RegGetValue(RegRoot::LocalMachine, ClassKey(1), "Setup"));
  EXPECT_TRUE(platform::RegGetValue(RegRoot::LocalMachine, ClassKey(1) + "\\Linkage", "Export"));
  EXPECT_TRUE(platform::RegGetValue(RegRoot::LocalMachine,
                                    ClassKey(1) + "\\Ndi\\params\\AdhocOfdm\\enum", "1"));
  // The wired card has no wireless parameters.
  EXPECT_FALSE(platform::RegGetValue(RegRoot::LocalMachine, ClassKey(0), "CountryRegion"));
  // Only the last hardware id is compared, against an exact string.
  EXPECT_EQ(board.hardwareIds.back(), "PCI\\VEN_1F3A&DEV_0A21&SUBSYS_C10117D9");
}

TEST(World, PlugRefusesBadProductsAndDuplicateMacs) {
  platform::testing::TempMachine machine;
  auto world = World::CreateEmpty();
  std::string error;
  // Products 6 and -2 are refused. A MAC already given to another board is refused, and the error
  // names it in colon-separated hex.
  EXPECT_FALSE(world->Plug({6, std::nullopt, std::nullopt}, &error));
  EXPECT_FALSE(world->Plug({-2, std::nullopt, std::nullopt}, &error));
  Mac mac{0x00, 0x0E, 0x2E, 1, 2, 3};
  EXPECT_TRUE(world->Plug({0, mac, std::nullopt}, &error));
  EXPECT_FALSE(world->Plug({1, mac, std::nullopt}, &error));
  EXPECT_NE(error.find("00:0E:2E:01:02:03"), std::string::npos);
}

TEST(World, HandlesFollowPresenceAndEnabling) {
  platform::testing::TempMachine machine;
  auto world = World::CreateEmpty();
  std::string error;
  world->Plug({0, std::nullopt, std::nullopt}, &error);
  const auto id = world->Boards()[0];
  const std::string device = "\\Device\\" + id.serviceName;
  // An unknown device name gives the invalid handle, not an error code.
  EXPECT_EQ(world->OpenHandle("\\Device\\{nothing}"), adapter::kInvalidDriverHandle);
  uint64_t h = world->OpenHandle(device);
  ASSERT_NE(h, adapter::kInvalidDriverHandle);
  uint8_t mac[6];
  uint32_t got = 0;
  EXPECT_EQ(world->Request(h, 0, adapter::OID_802_3_PERMANENT_ADDRESS, mac, 6, &got), 0u);
  EXPECT_TRUE(world->OpenDevicePath("\\\\.\\" + id.netCfgInstanceId));

  // Disabling the device ends its handles; enabling lets it open again.
  const std::string driverKey = std::string(platform::kNetClassGuid) + "\\0000";
  EXPECT_EQ(world->ChangeState(driverKey, platform::DeviceStateChange::Disable),
            platform::DeviceChangeResult::Done);
  // The handle opened before disabling now fails its requests, and no new handle or device path
  // opens.
  EXPECT_NE(world->Request(h, 0, adapter::OID_802_3_PERMANENT_ADDRESS, mac, 6, &got), 0u);
  EXPECT_EQ(world->OpenHandle(device), adapter::kInvalidDriverHandle);
  EXPECT_FALSE(world->OpenDevicePath("\\\\.\\" + id.netCfgInstanceId));
  world->ChangeState(driverKey, platform::DeviceStateChange::Enable);
  h = world->OpenHandle(device);
  ASSERT_NE(h, adapter::kInvalidDriverHandle);

  ASSERT_TRUE(world->Unplug(0, &error));
  // Unplugging closes every open handle, and a second unplug of the same board is refused.
  EXPECT_EQ(world->OpenHandleCount(), 0u);
  EXPECT_EQ(world->OpenHandle(device), adapter::kInvalidDriverHandle);
  EXPECT_FALSE(world->Unplug(0, &error));
  // Still installed: its names are known and it can come back.
  adapter::NamesBlock names;
  // NamesByKey takes the four-digit key only, so "0" fails. Number 1 was never plugged.
  EXPECT_EQ(world->NamesByNumber(0, &names), 0u);
  EXPECT_EQ(world->NamesByKey("0000", &names), 0u);
  EXPECT_NE(world->NamesByKey("0", &names), 0u);
  EXPECT_NE(world->NamesByNumber(1, &names), 0u);
  ASSERT_TRUE(world->Replug(0, &error));
  EXPECT_NE(world->OpenHandle(device), adapter::kInvalidDriverHandle);
}

TEST(World, RequestsAreLoggedAndFailuresInjectedByCount) {
  platform::testing::TempMachine machine;
  auto world = World::CreateEmpty();
  std::string error;
  // A count of 2 makes exactly the next two set requests fail, and the third succeeds.
  world->Plug({3, std::nullopt, std::nullopt}, &error);
  uint64_t h = world->OpenHandle("\\Device\\" + world->Boards()[0].serviceName);
  world->WithBoard(0,
                   [](Board& b) { b.InjectFailure(adapter::QV_OID_802_11_SET_COUNTRY_REGION, 2); });
  uint8_t region[4] = {5, 0, 0, 0};
  uint32_t got = 0;
  const uint32_t oid = adapter::QV_OID_802_11_SET_COUNTRY_REGION;
  EXPECT_EQ(world->Request(h, 1, oid, region, 4, &got), NDIS_STATUS_FAILURE);
  EXPECT_EQ(world->Request(h, 1, oid, region, 4, &got), NDIS_STATUS_FAILURE);
  EXPECT_EQ(world->Request(h, 1, oid, region, 4, &got), NDIS_STATUS_SUCCESS);
  // Three bytes is too short for the four-byte region.
  EXPECT_EQ(world->Request(h, 1, oid, region, 3, &got), NDIS_STATUS_INVALID_LENGTH);
  // The board does not support this OID, and the returned byte count stays 0.
  EXPECT_EQ(world->Request(h, 0, 0x0D0102FF, region, 4, &got), NDIS_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(got, 0u);
  world->WithBoard(0, [](Board& b) {
    // All five requests are logged, failures included. Entry 2 is the first success and holds the
    // bytes sent.
    ASSERT_EQ(b.Log().size(), 5u);
    EXPECT_EQ(b.Log()[2].data, (std::vector<uint8_t>{5, 0, 0, 0}));
    EXPECT_EQ(b.Log()[2].status, 0u);
    EXPECT_EQ(b.Log()[0].status, NDIS_STATUS_FAILURE);
    EXPECT_EQ(b.CountryRegion(), 5u);
    // A count of -1 keeps failing across all three tries below, and a count of 0 lifts it.
    b.InjectFailure(adapter::OID_802_3_PERMANENT_ADDRESS, -1);
  });
  uint8_t mac[6];
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(world->Request(h, 0, adapter::OID_802_3_PERMANENT_ADDRESS, mac, 6, &got), 0u);
  }
  world->WithBoard(0, [](Board& b) { b.InjectFailure(adapter::OID_802_3_PERMANENT_ADDRESS, 0); });
  EXPECT_EQ(world->Request(h, 0, adapter::OID_802_3_PERMANENT_ADDRESS, mac, 6, &got), 0u);
}

TEST(World, OidArgumentsByNameNumberOrOpen) {
  uint32_t oid = 0;
  // Names, including an alias that resolves to the WEP status OID, hex numbers and the word "open"
  // are all accepted.
  ASSERT_TRUE(ParseOidArgument("OID_802_11_SSID", &oid));
  EXPECT_EQ(oid, adapter::OID_802_11_SSID);
  ASSERT_TRUE(ParseOidArgument("OID_802_11_ENCRYPTION_STATUS", &oid));
  EXPECT_EQ(oid, adapter::OID_802_11_WEP_STATUS);
  ASSERT_TRUE(ParseOidArgument("0x0DF10107", &oid));
  EXPECT_EQ(oid, adapter::QV_OID_802_11_SET_COUNTRY_REGION);
  ASSERT_TRUE(ParseOidArgument("open", &oid));
  EXPECT_EQ(oid, kOpenFailureKey);
  // Empty text, unknown names, "0x" alone, negatives, trailing text and 0xFFFFFFFF are all
  // refused.
  for (const char* bad : {"", "OID_NOPE", "0x", "-1", "12abc", "0xFFFFFFFF"}) {
    EXPECT_FALSE(ParseOidArgument(bad, &oid)) << bad;
  }
}

// Everything that adds, removes or restarts a device is a device change: linkwell re-enumerates
// on it, so a board that goes away without one would leave it talking to nothing.
TEST(World, EveryPlugUnplugAndStateChangeCountsAsADeviceChange) {
  platform::testing::TempMachine machine;
  auto world = World::CreateEmpty();
  std::string error;
  const std::string key = std::string(platform::kNetClassGuid) + "\\0000";
  struct Step {
    const char* what;
    std::function<bool()> run;
  };
  // The steps run in order on one board, each needing the one before: the plug with default
  // options creates board 0, which is then unplugged, replugged, disabled and enabled.
  const Step steps[] = {
      {"plug", [&] { return world->Plug(PlugOptions{}, &error).has_value(); }},
      {"unplug", [&] { return world->Unplug(0, &error); }},
      {"replug", [&] { return world->Replug(0, &error); }},
      {"disable",
       [&] {
         return world->ChangeState(key, platform::DeviceStateChange::Disable) ==
                platform::DeviceChangeResult::Done;
       }},
      {"enable",
       [&] {
         return world->ChangeState(key, platform::DeviceStateChange::Enable) ==
                platform::DeviceChangeResult::Done;
       }},
  };
  for (const Step& s : steps) {
    const uint64_t before = world->DeviceChanges();
    ASSERT_TRUE(s.run()) << s.what << ": " << error;
    EXPECT_EQ(world->DeviceChanges(), before + 1) << s.what;
  }
  // A refused change is none.
  const uint64_t before = world->DeviceChanges();
  // There is no board 7, so the unplug fails and the counter stays where it was.
  EXPECT_FALSE(world->Unplug(7, &error));
  EXPECT_EQ(world->DeviceChanges(), before);
}

// A machine saved before the environment's rules grew keeps its boards and networks: the saved
// state is the daemon's own, checked for its format only.
TEST(World, AStateSavedUnderLooserRulesLoadsBack) {
  platform::testing::TempMachine machine;
  {
    // The first World is destroyed at the end of this block, before the file is edited.
    auto world = World::Open();
    ASSERT_EQ(world->Boards().size(), 3u);
  }
  auto path = machine.Root() / "simulator.json";
  auto doc = nlohmann::json::parse(std::ifstream(path), nullptr, false);
  ASSERT_TRUE(doc.is_object());
  // Replaces the environment with one network whose security kind needs a pass phrase it lacks.
  doc["environment"] = {{"networks",
                         {{{"ssid", "Old"},
                           {"bssid", "02:00:00:00:00:01"},
                           {"security", "wpa2-psk"}}}}};  // no pass phrase: refused today
  std::ofstream(path) << doc.dump();
  std::string error;
  auto world = World::Open(&error);
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(world->Boards().size(), 3u);
  ASSERT_EQ(world->Environment().networks.size(), 1u);
  EXPECT_EQ(world->Environment().networks[0].ssid, "Old");
  // The load still succeeds, and no .bad copy is written.
  EXPECT_FALSE(std::filesystem::exists(machine.Root() / "simulator.json.bad"));
}

}  // namespace
}  // namespace sim
