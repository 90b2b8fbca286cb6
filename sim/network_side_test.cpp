// The simulated network side in process: the checks netsh makes, the INF files and resources a
// new machine gets, the connections, connection sharing, the write lock, installing the bridge,
// its members with the addresses that follow them, and the addresses of the soft access point's
// stations.
#include "sim/network_side.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/iphelper.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/sharing.h"
#include "platform/testing/temp_machine.h"
#include "sim/ap_test_support.h"
#include "sim/world.h"

namespace sim {
namespace {

using platform::NetConnection;
using platform::RegRoot;
using platform::SharingType;

// The dotted quads themselves are common/ipv4_test.cpp's; here what netsh says about a setting.
TEST(NetworkChecks, StaticSettingsNeedAnAddressAContiguousMaskAndAMetricWithAGateway) {
  // Each case pairs a static setting with a piece of the text CheckStaticSetting must return for
  // it. A null `says` means the function must return no message at all.
  struct Case {
    AddressSetting setting;
    const char* says;  // nullptr: accepted
  };
  // Builds a Static setting. Gateway defaults to empty and metric to 0, so the first case shows
  // that a metric of 0 is accepted when there is no gateway. The last two cases show that the 1 to
  // 9999 range applies once a gateway is given.
  auto with = [](std::string address, std::string mask, std::string gateway = "",
                 uint32_t metric = 0) {
    return AddressSetting{AddressSource::Static, std::move(address), std::move(mask),
                          std::move(gateway), metric};
  };
  const Case cases[] = {
      {with("192.168.5.1", "255.255.255.0"), nullptr},
      {with("192.168.5.1", "255.255.255.0", "192.168.5.254", 20), nullptr},
      {with("192.168.5.300", "255.255.255.0"), "'192.168.5.300' is not a valid IP address"},
      {with("192.168.5.1", "255.0.255.0"), "'255.0.255.0' is not a contiguous subnet mask"},
      {with("192.168.5.1", "0.0.0.0"), "not a contiguous subnet mask"},
      {with("192.168.5.1", "255.255.255"), "'255.255.255' is not a valid subnet mask"},
      // Leading zeros are refused, as the controller refuses them.
      {with("192.168.005.1", "255.255.255.0"), "'192.168.005.1' is not a valid IP address"},
      {with("192.168.5.1", "255.255.255.000"), "'255.255.255.000' is not a valid subnet mask"},
      {with("192.168.5.1", "255.255.255.0", "192.168.5.01", 20),
       "'192.168.5.01' is not a valid gateway address"},
      {with("192.168.5.1", "255.255.255.0", "gw", 20), "'gw' is not a valid gateway address"},
      {with("192.168.5.1", "255.255.255.0", "192.168.5.254", 0), "metric must be 1 to 9999"},
      {with("192.168.5.1", "255.255.255.0", "192.168.5.254", 10000), "metric must be 1 to 9999"},
  };
  // CheckStaticSetting returns an optional message: empty means accepted, present means refused
  // and says why.
  for (const Case& c : cases) {
    const auto why = CheckStaticSetting(c.setting);
    // Matching is by substring, so a case pins only the part of the message it names and not the
    // whole wording.
    if (!c.says) {
      EXPECT_FALSE(why) << *why;
    } else {
      // ASSERT_TRUE returns from the test when no message came back, so `why` is never
      // dereferenced while empty on the next line.
      ASSERT_TRUE(why) << c.says;
      EXPECT_NE(why->find(c.says), std::string::npos) << *why;
    }
  }
}

TEST(NetworkChecks, InfModelsComeFromTheManufacturerSection) {
  // Shows how ParseInf reads its input. The [version] section is read though written in lower
  // case, and the text after ';' is dropped from the ClassGUID line. The ';' inside the quoted
  // manufacturer name is kept, and a "\r\n" line ending is accepted. The manufacturer value names
  // both [Models] and the decorated [Models.NTx86]. The [Unnamed] section is never referenced, so
  // its id is ignored.
  const auto inf = ParseInf(
      "[version]\n"
      "ClassGUID = {4D36E972-E325-11CE-BFC1-08002BE10318} ; the Net class\n"
      "[Manufacturer]\n"
      "\"Maker; Inc\" = Models, NTx86\r\n"
      "[Models]\n"
      "%Desc% = Install, \"first_id\" , alt_id\n"
      "[Models.NTx86]\n"
      "%Desc% = Install, x86_id\n"
      "[Unnamed]\n"
      "%Desc% = Install, not_a_model\n");
  ASSERT_TRUE(inf);
  EXPECT_EQ(inf->classGuid, "{4D36E972-E325-11CE-BFC1-08002BE10318}");
  // Ids come in section order, with surrounding quotes and spaces removed and the install section
  // name skipped. So `"first_id" ` becomes first_id.
  EXPECT_EQ(inf->ids, (std::vector<std::string>{"first_id", "alt_id", "x86_id"}));
  // A file with models but no class GUID is refused, as is an empty file.
  EXPECT_FALSE(ParseInf("[Manufacturer]\nA = B\n[B]\nX = Y, id\n"));
  EXPECT_FALSE(ParseInf(""));
  // A section header without its bracket takes no lines.
  const auto broken = ParseInf("[Version\nClassGUID = {X}\n");
  EXPECT_FALSE(broken);
}

// A machine with a wired card (0), two boards of one product (1, 2) and a USB board (3).
class NetworkSide : public ::testing::Test {
 protected:
  // Plugs the four boards in order, so they get adapter numbers 0 to 3. Every test below relies on
  // those numbers: 0 is wired, 1 and 2 share a product, 3 is the USB board.
  void SetUp() override {
    for (int product : {kWiredProduct, 0, 0, 3}) Plug(product);
  }

  // Returns the adapter number the world assigned, or -1 after recording a failed expectation with
  // the world's error text.
  int Plug(int product) {
    std::string error;
    auto n = world_->Plug({product, std::nullopt, std::nullopt}, &error);
    EXPECT_TRUE(n) << error;
    return n.value_or(-1);
  }
  // Linear search by exact name over a fresh Connections() snapshot. It gives nullopt when nothing
  // matches.
  std::optional<NetConnection> Connection(const std::string& name) {
    for (auto& c : world_->Connections()) {
      if (c.name == name) return c;
    }
    return std::nullopt;
  }
  // Gives an empty string for an unknown name. Callers pass it on without checking.
  std::string Guid(const std::string& name) {
    auto c = Connection(name);
    return c ? c->guid : "";
  }
  // The IP helper index of an adapter is its number plus 2, so adapter 1 is found at index 3.
  // Table() in StationAddresses undoes the same offset.
  std::optional<platform::IpAdapterInfo> Ip(int number) {
    for (auto& a : world_->IpAdapters()) {
      if (a.index == static_cast<uint32_t>(number) + 2) return a;
    }
    return std::nullopt;
  }
  // "address/mask gateway G dhcp|static" of adapter `number`.
  std::string Address(int number) {
    auto a = Ip(number);
    if (!a) return "absent";
    return a->ipAddresses.front() + "/" + a->ipMask + " gateway " + a->gateway +
           (a->dhcpEnabled ? " dhcp" : " static");
  }
  std::vector<std::string> UpperBind(int number) {
    // Reads the multi-string UpperBind value under the adapter's driver key Linkage subkey, which
    // lists what is bound above the adapter.
    auto v = platform::RegGetValue(RegRoot::LocalMachine, DriverKeyPath(number) + "\\Linkage",
                                   "UpperBind");
    std::vector<std::string> out;
    // A missing value, or one of another type, reads as an empty list rather than failing the
    // test.
    if (!v || v->type != platform::REG_MULTI_SZ) return out;
    std::string item;
    // Walks the value one byte at a time: a nonzero byte extends the current item and a zero ends
    // it. The closing double zero adds nothing because the item is then empty, so "Tcpip\0\0"
    // gives {"Tcpip"}.
    for (uint8_t b : v->data) {
      if (b != 0) {
        item += static_cast<char>(b);
      } else if (!item.empty()) {
        out.push_back(item);
        item.clear();
      }
    }
    return out;
  }
  // INF files live in the inf folder of the machine's Windows directory, where a new machine gets
  // the bridge INFs.
  std::filesystem::path Inf(const char* name) {
    return platform::WindowsDirectory() / "inf" / name;
  }
  // The client name is what the world compares with the write lock's holder. The result is the
  // HRESULT-style code the tests compare with kHresultOk, kHresultFail or kNetcfgNoWriteLock.
  uint32_t InstallMiniport(const std::string& client = "HUBWELL") {
    return world_->InstallComponent(client, platform::kNetClassGuid, kBridgeMiniportId,
                                    Inf(kBridgeMiniportInf));
  }
  // Installs the bridge's miniport under the lock; its adapter number.
  int InstallBridge() {
    EXPECT_TRUE(world_->TryLockNetCfg("HUBWELL", nullptr));
    EXPECT_EQ(InstallMiniport(), platform::kHresultOk);
    world_->UnlockNetCfg("HUBWELL");
    return world_->Bridge().miniport.value_or(-1);
  }
  // Sends a bridge command through the connections folder by connection name, adding a member
  // unless another command is given.
  bool Bridge(const std::string& connection, int command = platform::kBridgeAddCommand) {
    return world_->InvokeConnectionCommand(kConnectionsFolderName, connection, command);
  }

  // Declared before world_, so the temporary machine exists when World::CreateEmpty runs in
  // world_'s initializer, since members are built in declaration order. It is also torn down after
  // the world.
  platform::testing::TempMachine machine_;
  std::unique_ptr<World> world_ = World::CreateEmpty();
};

TEST_F(NetworkSide, ANewMachineGetsTheBridgeInfsAndTheResourceTexts) {
  // A fresh machine already has both bridge INFs as regular files.
  for (const char* name : {kBridgeProtocolInf, kBridgeMiniportInf}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(Inf(name))) << name;
  }
  // The protocol INF declares the transport class and exactly one id; the miniport INF below
  // declares the net class and its own id.
  const auto protocol = ReadInf(Inf(kBridgeProtocolInf));
  ASSERT_TRUE(protocol);
  EXPECT_EQ(protocol->classGuid, platform::kNetTransClassGuid);
  EXPECT_EQ(protocol->ids, std::vector<std::string>{kBridgeProtocolId});
  const auto miniport = ReadInf(Inf(kBridgeMiniportInf));
  ASSERT_TRUE(miniport);
  EXPECT_EQ(miniport->classGuid, platform::kNetClassGuid);
  EXPECT_EQ(miniport->ids, std::vector<std::string>{kBridgeMiniportId});

  // Each text read the way the programs read it: from a fixed 16-bit unit up to the first zero.
  auto text = [](std::string_view module, std::string_view name, size_t from) {
    // Returns "missing" when the module has no such resource and "unterminated" when no zero unit
    // appears before the data ends.
    auto bytes = platform::LoadModuleResource(module, name);
    std::string out;
    if (!bytes) return std::string("missing");
    // Unit `from` starts at byte 2*from, so from = 15 starts at byte 30. Each unit is read low
    // byte first, and the loop stops before a trailing odd byte.
    for (size_t i = 2 * from; i + 1 < bytes->size(); i += 2) {
      // Only the low 8 bits of each unit are kept when it is appended to `out`.
      const uint16_t unit = static_cast<uint16_t>((*bytes)[i] | (*bytes)[i + 1] << 8);
      if (unit == 0) return out;
      out += static_cast<char>(unit);
    }
    return std::string("unterminated");
  };
  EXPECT_EQ(text("hnetcfg.dll", "22500", 15), kSharingConfirmTitle);
  EXPECT_EQ(text("ncpa.cpl", "126", 2), kConnectionsFolderName);
  // Reading from the wrong unit does not give the text.
  EXPECT_NE(text("hnetcfg.dll", "22500", 14), kSharingConfirmTitle);
  EXPECT_NE(text("ncpa.cpl", "126", 1), kConnectionsFolderName);

  // A file that went missing comes back when the machine starts; one that is there is kept.
  std::filesystem::remove(Inf(kBridgeMiniportInf));
  std::filesystem::remove(platform::SystemDirectory() / "ncpa.cpl.rsrc" / "126");
  std::ofstream(Inf(kBridgeProtocolInf)) << "; edited\n";
  // The returned world is discarded; only the start-up repair of the machine's files is checked.
  World::Open();
  EXPECT_TRUE(ReadInf(Inf(kBridgeMiniportInf)));
  EXPECT_EQ(text("ncpa.cpl", "126", 2), kConnectionsFolderName);
  // The edited protocol INF was kept as is, and with no class GUID it no longer parses.
  EXPECT_FALSE(ReadInf(Inf(kBridgeProtocolInf)));
}

TEST_F(NetworkSide, ConnectionsNameAdaptersByKindAndNumberInstancesOfADescription) {
  // Connections come in adapter order, with the incoming connection last, so conns[i] matches
  // boards[i] for the four boards.
  const auto boards = world_->Boards();
  auto conns = world_->Connections();
  ASSERT_EQ(conns.size(), 5u);
  // Boards 1 and 2 are one product with one description. The second instance's device name gets "
  // #2", while its connection name takes its number from its kind: "Wireless Network Connection
  // 2".
  const std::string description = boards[1].description;
  struct Expected {
    std::string name, deviceName;
  };
  const Expected expected[] = {
      {"Local Area Connection", boards[0].description},
      {"Wireless Network Connection", description},
      {"Wireless Network Connection 2", description + " #2"},
      {"Wireless Network Connection 3", boards[3].description},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(conns[i].name, expected[i].name);
    EXPECT_EQ(conns[i].deviceName, expected[i].deviceName);
    // A connection's GUID is its board's NetCfgInstanceId, which is how sharing calls below find
    // the adapter.
    EXPECT_EQ(conns[i].guid, boards[i].netCfgInstanceId);
    EXPECT_EQ(conns[i].characteristics & platform::kNccfIncomingOnly, 0u);
    EXPECT_FALSE(conns[i].sharingEnabled);
  }
  EXPECT_EQ(conns[4].name, kIncomingConnectionName);
  EXPECT_NE(conns[4].characteristics & platform::kNccfIncomingOnly, 0u);
  // Keyed by IP helper index: adapter 2 plus 2 gives 4.
  EXPECT_EQ(world_->ConnectionNamesByIndex().at(4), "Wireless Network Connection 2");

  // An unplugged adapter's connection goes away; the others keep their names.
  std::string error;
  // After adapter 1 goes, the remaining wireless connections keep their " 2" and " #2" suffixes
  // instead of being renumbered.
  ASSERT_TRUE(world_->Unplug(1, &error));
  conns = world_->Connections();
  ASSERT_EQ(conns.size(), 4u);
  EXPECT_EQ(conns[1].name, "Wireless Network Connection 2");
  EXPECT_EQ(conns[1].deviceName, description + " #2");
  // A second wired card.
  ASSERT_EQ(Plug(kWiredProduct), 4);
  // Position 3 is now the new card, named "Local Area Connection 2" because the plain name is
  // taken.
  EXPECT_EQ(world_->Connections()[3].name, "Local Area Connection 2");
}

TEST_F(NetworkSide, SharingHasOnePublicAndOnePrivateSide) {
  const std::string lan = Guid("Local Area Connection"), wlan = Guid("Wireless Network Connection"),
                    wlan2 = Guid("Wireless Network Connection 2");
  // Lists shared connections in connection order, each marked with its side, so each check sees
  // both sides at once.
  auto sides = [&] {
    std::string out;
    for (const auto& c : world_->Connections()) {
      if (!c.sharingEnabled) continue;
      out += c.name + (c.sharingType == SharingType::Public ? "=public " : "=private ");
    }
    return out;
  };
  ASSERT_TRUE(world_->EnableSharing(lan, SharingType::Public));
  ASSERT_TRUE(world_->EnableSharing(wlan, SharingType::Private));
  EXPECT_EQ(sides(), "Local Area Connection=public Wireless Network Connection=private ");
  // The public side carries kNccfShared in its characteristics.
  EXPECT_NE(Connection("Local Area Connection")->characteristics & kNccfShared, 0u);
  // A second public side replaces the first; a connection moved to the other side leaves its
  // first one.
  ASSERT_TRUE(world_->EnableSharing(wlan2, SharingType::Public));
  EXPECT_EQ(sides(), "Wireless Network Connection=private Wireless Network Connection 2=public ");
  // Moving wlan2 to the private side removes it from the public side and replaces wlan as the
  // private side, so one connection remains shared.
  ASSERT_TRUE(world_->EnableSharing(wlan2, SharingType::Private));
  EXPECT_EQ(sides(), "Wireless Network Connection 2=private ");
  EXPECT_TRUE(world_->DisableSharing(lan));  // not shared: nothing to do
  // Disabling a shared connection clears its side, leaving nothing shared.
  EXPECT_TRUE(world_->DisableSharing(wlan2));
  EXPECT_EQ(sides(), "");

  // Three unusable GUIDs: the incoming connection's, an unknown one, and an empty string. Both
  // calls refuse each of them, and the sides stay empty.
  for (const std::string& guid :
       {std::string(kIncomingConnectionGuid), std::string("{nope}"), std::string()}) {
    EXPECT_FALSE(world_->EnableSharing(guid, SharingType::Public)) << guid;
    EXPECT_FALSE(world_->DisableSharing(guid)) << guid;
  }
  EXPECT_EQ(sides(), "");
}

TEST_F(NetworkSide, ThePrivateSideHasItsOwnAddressUntilSharingStops) {
  const std::string wlan = Guid("Wireless Network Connection"), lan = Guid("Local Area Connection");
  ASSERT_TRUE(world_->EnableSharing(lan, SharingType::Public));
  // The public side keeps the wired card's own configuration.
  EXPECT_EQ(Address(0), "10.0.2.15/255.255.255.0 gateway 10.0.2.2 static");
  ASSERT_TRUE(world_->EnableSharing(wlan, SharingType::Private));
  EXPECT_EQ(Address(1), "192.168.0.1/255.255.255.0 gateway 0.0.0.0 static");
  // Moving lan to the private side frees wlan, which falls back to DHCP with no address, and lan
  // takes 192.168.0.1.
  ASSERT_TRUE(world_->EnableSharing(lan, SharingType::Private));
  EXPECT_EQ(Address(1), "0.0.0.0/0.0.0.0 gateway 0.0.0.0 dhcp");
  EXPECT_EQ(Address(0), "192.168.0.1/255.255.255.0 gateway 0.0.0.0 static");
  // Ending sharing gives the wired card back its own configuration.
  ASSERT_TRUE(world_->DisableSharing(lan));
  EXPECT_EQ(Address(0), "10.0.2.15/255.255.255.0 gateway 10.0.2.2 static");
}

TEST_F(NetworkSide, TheWriteLockNamesItsHolder) {
  std::string holder;
  // The lock starts free; NetCfgLockHolder returns an empty value when nobody holds it.
  EXPECT_FALSE(world_->NetCfgLockHolder());
  ASSERT_TRUE(world_->TryLockNetCfg("HUBWELL", &holder));
  // Taking the lock again under the name that holds it succeeds.
  EXPECT_TRUE(world_->TryLockNetCfg("HUBWELL", &holder));  // already its own
  // A refused attempt fills `holder` with the holding client's name.
  EXPECT_FALSE(world_->TryLockNetCfg("Other Client", &holder));
  EXPECT_EQ(holder, "HUBWELL");
  // The same name over another connection is another client.
  holder.clear();
  // The lock is held per connection as well as per name. Owner 7 with the holder's name is
  // refused, so TryLockNetCfg must lock under an owner other than 7.
  EXPECT_FALSE(world_->TryLockNetCfgAs(7, "HUBWELL", &holder));
  EXPECT_EQ(holder, "HUBWELL");
  // Unlocking names the client; a name that does not hold the lock changes nothing.
  world_->UnlockNetCfg("Other Client");  // not the holder: nothing happens
  // Owner 7 holds nothing, so releasing its locks leaves the name-based holder in place.
  world_->ReleaseNetCfgOf(7);
  ASSERT_TRUE(world_->NetCfgLockHolder());
  EXPECT_EQ(world_->NetCfgLockHolder()->client, "HUBWELL");
  world_->UnlockNetCfg("HUBWELL");
  EXPECT_FALSE(world_->NetCfgLockHolder());

  // A connection's lock goes with the connection; the platform's wait sees it held until then.
  struct Backend {
    explicit Backend(World* w) { platform::SetSharingBackend(w); }
    ~Backend() { platform::SetSharingBackend(nullptr); }
  } backend(world_.get());
  // The holder record keeps the owning connection, 7 here, which ReleaseNetCfgOf matches against.
  ASSERT_TRUE(world_->TryLockNetCfgAs(7, "Crashing Client", nullptr));
  ASSERT_TRUE(world_->NetCfgLockHolder());
  EXPECT_EQ(world_->NetCfgLockHolder()->owner, 7u);
  platform::ScopedVirtualClock clock;
  holder.clear();
  // The platform's acquire gives up after its wait of 300 and reports the holding client's name.
  EXPECT_FALSE(platform::AcquireNetCfgWriteLock("Hubwell Netcfg Client", 300, &holder));
  EXPECT_EQ(holder, "Crashing Client");
  // Releasing another connection's locks leaves connection 7's lock in place.
  world_->ReleaseNetCfgOf(8);
  EXPECT_TRUE(world_->NetCfgLockHolder());
  world_->ReleaseNetCfgOf(7);
  EXPECT_FALSE(world_->NetCfgLockHolder());
  // Once connection 7's lock is gone, the platform call acquires the lock through the backend and
  // keeps it, so the force unlock below finds it held.
  EXPECT_TRUE(platform::AcquireNetCfgWriteLock("Hubwell Netcfg Client", 300));

  // Returns whether a lock was actually dropped: true while held, false when already free.
  EXPECT_TRUE(world_->ForceUnlockNetCfg());
  EXPECT_FALSE(world_->ForceUnlockNetCfg());
}

TEST_F(NetworkSide, InstallingTheBridgeNeedsTheWriteLockAndAFittingInf) {
  // The device count is recorded so the end of the test can show that refused installs add no
  // device.
  const auto devices = world_->Devices().size();
  // A copy outside the inf folder, installed below, shows that the install reads the file it is
  // given.
  const auto copied = machine_.Root() / "temp" / "copy.inf";
  std::filesystem::copy_file(Inf(kBridgeMiniportInf), copied);
  // An install is refused with kNetcfgNoWriteLock while nobody holds the lock, and also while
  // another client holds it.
  EXPECT_EQ(InstallMiniport(), platform::kNetcfgNoWriteLock);
  ASSERT_TRUE(world_->TryLockNetCfg("Someone Else", nullptr));
  EXPECT_EQ(InstallMiniport(), platform::kNetcfgNoWriteLock);
  world_->UnlockNetCfg("Someone Else");
  ASSERT_TRUE(world_->TryLockNetCfg("HUBWELL", nullptr));
  // The holder's name over connection 3 is another client, so this install is refused for want of
  // the lock.
  EXPECT_EQ(world_->InstallComponentAs(3, "HUBWELL", platform::kNetClassGuid, kBridgeMiniportId,
                                       Inf(kBridgeMiniportInf)),
            platform::kNetcfgNoWriteLock);
  struct Refused {
    const char* what;
    std::string classGuid, id;
    std::filesystem::path inf;
  };
  // Each of these is tried while the lock is held, and each is refused with kHresultFail rather
  // than the no-lock code.
  const Refused refused[] = {
      {"no INF", platform::kNetClassGuid, kBridgeMiniportId, Inf("missing.inf")},
      {"a folder", platform::kNetClassGuid, kBridgeMiniportId, platform::WindowsDirectory()},
      {"the INF of another class", platform::kNetClassGuid, kBridgeMiniportId,
       Inf(kBridgeProtocolInf)},
      {"an id the INF does not declare", platform::kNetClassGuid, kBridgeProtocolId,
       Inf(kBridgeMiniportInf)},
      {"the class the INF is not of", platform::kNetTransClassGuid, kBridgeMiniportId,
       Inf(kBridgeMiniportInf)},
  };
  for (const Refused& r : refused) {
    EXPECT_EQ(world_->InstallComponent("HUBWELL", r.classGuid, r.id, r.inf), platform::kHresultFail)
        << r.what;
  }
  // The refusals installed neither part of the bridge and added no device.
  EXPECT_FALSE(world_->Bridge().miniport);
  EXPECT_FALSE(world_->Bridge().protocol);
  EXPECT_EQ(world_->Devices().size(), devices);

  // The protocol, then the miniport from a copy of its INF; an id in another case is the same id.
  EXPECT_EQ(world_->InstallComponent("HUBWELL", platform::kNetTransClassGuid, "MS_Bridge",
                                     Inf(kBridgeProtocolInf)),
            platform::kHresultOk);
  // The protocol alone gives the bridge no miniport.
  EXPECT_TRUE(world_->Bridge().protocol);
  EXPECT_FALSE(world_->Bridge().miniport);
  // With an empty id, the copied miniport INF still installs. The miniport takes adapter number 4,
  // the next after the four boards.
  EXPECT_EQ(world_->InstallComponent("HUBWELL", platform::kNetClassGuid, "", copied),
            platform::kHresultOk);
  ASSERT_EQ(world_->Bridge().miniport, 4);
  // A repeat install returns success but adds nothing: five boards and only one new device.
  EXPECT_EQ(InstallMiniport(), platform::kHresultOk);  // again: nothing changes
  EXPECT_EQ(world_->Boards().size(), 5u);
  EXPECT_EQ(world_->Devices().size(), devices + 1);

  // The miniport appears as a board of kBridgeProduct with its own service name, MAC and instance
  // id.
  const BoardIdentity bridge = world_->Boards()[4];
  EXPECT_EQ(bridge.product, kBridgeProduct);
  // Card keys are named by the adapter number in four digits, so adapter 4 is "0004"; the driver
  // key of the same number carries the matching id and the description.
  const std::string card = std::string(kNetworkCardsPath) + "\\0004";
  EXPECT_EQ(platform::RegGetString(RegRoot::LocalMachine, card, "Description"),
            "MAC Bridge Miniport");
  EXPECT_EQ(platform::RegGetString(RegRoot::LocalMachine, card, "ServiceName"), bridge.serviceName);
  const std::string driver = DriverKeyPath(4);
  EXPECT_EQ(platform::RegGetString(RegRoot::LocalMachine, driver, "MatchingDeviceId"),
            "ms_bridgemp");
  EXPECT_EQ(platform::RegGetString(RegRoot::LocalMachine, driver, "DriverDesc"),
            "MAC Bridge Miniport");
  EXPECT_EQ(platform::RegGetString(RegRoot::LocalMachine, driver, "NetCfgInstanceId"),
            bridge.netCfgInstanceId);
  // The bridge's driver key has no Channel value.
  EXPECT_FALSE(platform::RegGetString(RegRoot::LocalMachine, driver, "Channel"));

  // The driver library opens it; it answers its address and nothing wireless.
  const uint64_t handle = world_->OpenHandle("\\Device\\" + bridge.serviceName);
  ASSERT_NE(handle, adapter::kInvalidDriverHandle);
  uint8_t mac[6] = {};
  uint32_t returned = 0;
  // A query for the permanent address succeeds and gives the board's MAC. The SSID query below is
  // not answered with success.
  EXPECT_EQ(world_->Request(handle, adapter::kDirQuery, adapter::OID_802_3_PERMANENT_ADDRESS, mac,
                            sizeof(mac), &returned),
            NDIS_STATUS_SUCCESS);
  EXPECT_EQ(Mac(std::to_array(mac)), bridge.mac);
  EXPECT_NE(world_->Request(handle, adapter::kDirQuery, adapter::OID_802_11_SSID, mac, sizeof(mac),
                            &returned),
            NDIS_STATUS_SUCCESS);
  // The device path formed from the instance id opens as well.
  EXPECT_TRUE(world_->OpenDevicePath("\\\\.\\" + bridge.netCfgInstanceId));
  adapter::NamesBlock names;
  EXPECT_EQ(world_->NamesByNumber(4, &names), 0u);

  // The bridge gets its own connection. With no members yet it is on DHCP with no address.
  auto conn = Connection(kBridgeConnectionName);
  ASSERT_TRUE(conn);
  EXPECT_EQ(conn->deviceName, "MAC Bridge Miniport");
  EXPECT_EQ(conn->guid, bridge.netCfgInstanceId);
  EXPECT_EQ(Address(4), "0.0.0.0/0.0.0.0 gateway 0.0.0.0 dhcp");
}

TEST_F(NetworkSide, MembersBindToTheBridgeAndItTakesTheWiredAddress) {
  const int bridge = InstallBridge();
  ASSERT_EQ(bridge, 4);
  // Before it joins the bridge, the wired card is bound to Tcpip.
  EXPECT_EQ(UpperBind(0), std::vector<std::string>{"Tcpip"});
  ASSERT_TRUE(Bridge("Local Area Connection"));
  ASSERT_TRUE(Bridge("Wireless Network Connection"));
  // Members are bound to "Bridge" instead of Tcpip, and board 2, which is not a member, keeps
  // Tcpip.
  EXPECT_EQ(UpperBind(0), std::vector<std::string>{"Bridge"});
  EXPECT_EQ(UpperBind(1), std::vector<std::string>{"Bridge"});
  EXPECT_EQ(UpperBind(2), std::vector<std::string>{"Tcpip"});
  // Members are listed by connection name in the order they were added.
  EXPECT_EQ(world_->Bridge().members,
            (std::vector<std::string>{"Local Area Connection", "Wireless Network Connection"}));
  EXPECT_NE(Connection("Local Area Connection")->characteristics & kNccfBridged, 0u);
  // A member carries no address of its own. The wired card's setting still reads static and the
  // wireless one's reads dhcp.
  EXPECT_EQ(Address(0), "0.0.0.0/0.0.0.0 gateway 0.0.0.0 static");
  EXPECT_EQ(Address(1), "0.0.0.0/0.0.0.0 gateway 0.0.0.0 dhcp");
  // The wired network's DHCP server gives the bridge the wired card's configuration.
  EXPECT_EQ(Address(bridge), "10.0.2.15/255.255.255.0 gateway 10.0.2.2 dhcp");
  // Four boards and the bridge give five IP helper entries.
  EXPECT_EQ(world_->IpAdapters().size(), 5u);

  // Without the wired card the bridge has no address; without members neither.
  ASSERT_TRUE(Bridge("Local Area Connection", platform::kBridgeRemoveCommand));
  EXPECT_EQ(UpperBind(0), std::vector<std::string>{"Tcpip"});
  EXPECT_EQ(Address(0), "10.0.2.15/255.255.255.0 gateway 10.0.2.2 static");
  EXPECT_EQ(Address(bridge), "0.0.0.0/0.0.0.0 gateway 0.0.0.0 dhcp");
  // Removing the last member empties the list, and the bridge stays on DHCP with no address.
  ASSERT_TRUE(Bridge("Wireless Network Connection", platform::kBridgeRemoveCommand));
  EXPECT_TRUE(world_->Bridge().members.empty());
  EXPECT_EQ(Address(bridge), "0.0.0.0/0.0.0.0 gateway 0.0.0.0 dhcp");
}

TEST_F(NetworkSide, BridgeCommandsAreRefusedWithoutChangingAnything) {
  // No bridge has been installed yet, so the command is refused.
  EXPECT_FALSE(Bridge("Local Area Connection"));  // no bridge yet
  InstallBridge();
  ASSERT_TRUE(Bridge("Wireless Network Connection"));
  struct Refused {
    const char* what;
    std::string folder, connection;
    int command;
  };
  // The folder name is matched with its case, so a lower-case spelling is refused; 21 is not a
  // command the world knows. Adding a member twice and removing a non-member are both refused, as
  // are the bridge's own connection and the incoming connection.
  const Refused refused[] = {
      {"another folder", "Control Panel", "Local Area Connection", platform::kBridgeAddCommand},
      {"the folder in another case", "network connections", "Local Area Connection",
       platform::kBridgeAddCommand},
      {"an unknown connection", kConnectionsFolderName, "Local Area Connection 9",
       platform::kBridgeAddCommand},
      {"an unknown command", kConnectionsFolderName, "Local Area Connection", 21},
      {"a member added twice", kConnectionsFolderName, "Wireless Network Connection",
       platform::kBridgeAddCommand},
      {"a non-member removed", kConnectionsFolderName, "Local Area Connection",
       platform::kBridgeRemoveCommand},
      {"the bridge itself", kConnectionsFolderName, kBridgeConnectionName,
       platform::kBridgeAddCommand},
      {"the incoming connection", kConnectionsFolderName, kIncomingConnectionName,
       platform::kBridgeAddCommand},
  };
  // Each refused command returns false; the checks after the loop show the member list unchanged.
  for (const Refused& r : refused) {
    EXPECT_FALSE(world_->InvokeConnectionCommand(r.folder, r.connection, r.command)) << r.what;
  }
  // Anyone holding the write lock holds the change back until it is freed.
  ASSERT_TRUE(world_->TryLockNetCfg("Someone", nullptr));
  EXPECT_FALSE(Bridge("Local Area Connection"));
  EXPECT_FALSE(Bridge("Wireless Network Connection", platform::kBridgeRemoveCommand));
  EXPECT_EQ(world_->Bridge().members, std::vector<std::string>{"Wireless Network Connection"});
  EXPECT_EQ(UpperBind(0), std::vector<std::string>{"Tcpip"});
  world_->UnlockNetCfg("Someone");
  // The same add succeeds once the lock is free.
  EXPECT_TRUE(Bridge("Local Area Connection"));

  // A member has no sharing of its own: adding one ends its sharing, and a member cannot be
  // shared.
  const std::string wlan2 = Guid("Wireless Network Connection 2");
  // wlan2 is made the private side first so that adding it shows the sharing being removed.
  ASSERT_TRUE(world_->EnableSharing(wlan2, SharingType::Private));
  ASSERT_TRUE(Bridge("Wireless Network Connection 2"));
  EXPECT_FALSE(Connection("Wireless Network Connection 2")->sharingEnabled);
  // As a member it has no sharing address and falls back to DHCP with no address.
  EXPECT_EQ(Address(2), "0.0.0.0/0.0.0.0 gateway 0.0.0.0 dhcp");
  EXPECT_FALSE(world_->EnableSharing(wlan2, SharingType::Public));
  // The bridge's own connection can be shared.
  EXPECT_TRUE(world_->EnableSharing(Guid(kBridgeConnectionName), SharingType::Private));
}

TEST_F(NetworkSide, AStaticAddressOverridesWhatTheAdapterWouldGetAndDhcpGoesBack) {
  const int bridge = InstallBridge();
  ASSERT_TRUE(Bridge("Local Area Connection"));
  std::string error;
  // Static setting fields in order: source, address, mask, gateway, metric.
  AddressSetting fixed{AddressSource::Static, "192.168.5.1", "255.255.255.0", "192.168.5.254", 20};
  ASSERT_TRUE(world_->SetConnectionAddress(kBridgeConnectionName, fixed, &error)) << error;
  EXPECT_EQ(Address(bridge), "192.168.5.1/255.255.255.0 gateway 192.168.5.254 static");
  // With no gateway, a metric of 0 is accepted, and the gateway reads as 0.0.0.0.
  AddressSetting noGateway{AddressSource::Static, "192.168.7.3", "255.255.0.0", "", 0};
  ASSERT_TRUE(world_->SetConnectionAddress("Wireless Network Connection 2", noGateway, &error));
  EXPECT_EQ(Address(2), "192.168.7.3/255.255.0.0 gateway 0.0.0.0 static");

  struct Refused {
    std::string connection;
    AddressSetting setting;
    const char* says;
  };
  // Refusals come before any change: an unknown name, the incoming connection, a bridge member, an
  // address out of range, and a mask that is not contiguous. Each message is matched by substring.
  const Refused refused[] = {
      {"Nowhere", fixed, "no connection named \"Nowhere\""},
      {kIncomingConnectionName, fixed, "has no network adapter"},
      {"Local Area Connection", fixed, "is part of the network bridge"},
      {kBridgeConnectionName,
       {AddressSource::Static, "192.168.5.256", "255.255.255.0", "", 0},
       "not a valid IP address"},
      {kBridgeConnectionName,
       {AddressSource::Static, "192.168.5.2", "255.255.0.255", "", 0},
       "not a contiguous subnet mask"},
  };
  for (const Refused& r : refused) {
    error.clear();
    EXPECT_FALSE(world_->SetConnectionAddress(r.connection, r.setting, &error)) << r.says;
    EXPECT_NE(error.find(r.says), std::string::npos) << error;
  }
  // The refused calls left the bridge's static setting in place.
  EXPECT_EQ(Address(bridge), "192.168.5.1/255.255.255.0 gateway 192.168.5.254 static");

  // DHCP: the bridge carries the wired address again, a board asks for a lease, and the wired
  // card gets its address from the host network's DHCP server.
  ASSERT_TRUE(world_->SetConnectionAddress(kBridgeConnectionName, {AddressSource::Dhcp}, &error));
  EXPECT_EQ(Address(bridge), "10.0.2.15/255.255.255.0 gateway 10.0.2.2 dhcp");
  ASSERT_TRUE(
      world_->SetConnectionAddress("Wireless Network Connection 2", {AddressSource::Dhcp}, &error));
  EXPECT_EQ(Address(2), "0.0.0.0/0.0.0.0 gateway 0.0.0.0 dhcp");
  ASSERT_TRUE(Bridge("Local Area Connection", platform::kBridgeRemoveCommand));
  ASSERT_TRUE(world_->SetConnectionAddress("Local Area Connection", {AddressSource::Dhcp}, &error));
  EXPECT_EQ(Address(0), "10.0.2.15/255.255.255.0 gateway 10.0.2.2 dhcp");
  EXPECT_EQ(Ip(0)->dhcpServer, "10.0.2.2");
  // The private side of sharing keeps its address over a static one.
  ASSERT_TRUE(world_->SetConnectionAddress("Wireless Network Connection", fixed, &error));
  ASSERT_TRUE(
      world_->EnableSharing(Guid("Wireless Network Connection"), platform::SharingType::Private));
  EXPECT_EQ(Address(1), "192.168.0.1/255.255.255.0 gateway 0.0.0.0 static");
}

TEST_F(NetworkSide, TheNetworkStateStaysWithTheMachineButTheLockDoesNot) {
  InstallBridge();
  std::string error;
  // The protocol is installed as well, so the saved state includes it.
  ASSERT_TRUE(world_->TryLockNetCfg("HUBWELL", nullptr));
  ASSERT_EQ(world_->InstallComponent("HUBWELL", platform::kNetTransClassGuid, kBridgeProtocolId,
                                     Inf(kBridgeProtocolInf)),
            platform::kHresultOk);
  world_->UnlockNetCfg("HUBWELL");
  ASSERT_TRUE(Bridge("Wireless Network Connection"));
  ASSERT_TRUE(world_->EnableSharing(Guid("Local Area Connection"), SharingType::Public));
  ASSERT_TRUE(world_->EnableSharing(Guid("Wireless Network Connection 3"), SharingType::Private));
  ASSERT_TRUE(world_->SetConnectionAddress(
      kBridgeConnectionName, {AddressSource::Static, "10.1.1.1", "255.0.0.0", "10.1.1.2", 20},
      &error));
  ASSERT_TRUE(world_->SetConnectionAddress("Local Area Connection", {AddressSource::Dhcp}, &error));
  // The lock is taken again just before reopening, to show that it is not saved with the state.
  ASSERT_TRUE(world_->TryLockNetCfg("HUBWELL", nullptr));
  // Snapshots taken before reopening; the comparison below goes index by index, so the order must
  // match too.
  const auto connections = world_->Connections();
  const auto addresses = world_->IpAdapters();

  // Reopening replaces world_ and destroys the old world, and the new one is loaded from the saved
  // state.
  world_ = World::Open(&error);
  EXPECT_TRUE(error.empty()) << error;
  const auto again = world_->Connections();
  ASSERT_EQ(again.size(), connections.size());
  for (size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i].name, connections[i].name);
    EXPECT_EQ(again[i].characteristics, connections[i].characteristics) << again[i].name;
    EXPECT_EQ(again[i].sharingEnabled, connections[i].sharingEnabled) << again[i].name;
    EXPECT_EQ(again[i].sharingType, connections[i].sharingType) << again[i].name;
  }
  const auto addressesAgain = world_->IpAdapters();
  ASSERT_EQ(addressesAgain.size(), addresses.size());
  for (size_t i = 0; i < addresses.size(); ++i) {
    EXPECT_EQ(addressesAgain[i].ipAddresses, addresses[i].ipAddresses) << i;
    EXPECT_EQ(addressesAgain[i].gateway, addresses[i].gateway) << i;
    EXPECT_EQ(addressesAgain[i].dhcpEnabled, addresses[i].dhcpEnabled) << i;
  }
  EXPECT_TRUE(world_->Bridge().protocol);
  EXPECT_EQ(world_->Bridge().members, std::vector<std::string>{"Wireless Network Connection"});
  // The lock taken before reopening does not come back.
  EXPECT_FALSE(world_->NetCfgLockHolder());
}

TEST_F(NetworkSide, AMalformedNetworkStateIsKeptAside) {
  // The world's state is saved as JSON in simulator.json at the machine's root; only its "network"
  // key is replaced below.
  const auto state = machine_.Root() / "simulator.json";
  std::ifstream in(state);
  auto doc = nlohmann::json::parse(in);
  in.close();
  // Bad network entries: members that are not strings or not a list, sharing entries of the wrong
  // type, an unknown address source, a static entry without a mask, one with a mask that is not
  // contiguous, and a plain string instead of an object.
  const nlohmann::json bad[] = {
      {{"bridgeMembers", {42}}},
      {{"bridgeMembers", "0"}},
      {{"publicSharing", -1}},
      {{"privateSharing", "1"}},
      {{"bridgeProtocol", 1}},
      {{"addresses", {{{"adapter", 1}, {"source", "manual"}}}}},
      {{"addresses", {{{"adapter", 1}, {"source", "static"}, {"address", "1.2.3.4"}}}}},
      {{"addresses",
        {{{"adapter", 1},
          {"source", "static"},
          {"address", "1.2.3.4"},
          {"mask", "255.0.255.0"},
          {"gateway", ""},
          {"metric", 0}}}}},
      "network",
  };
  for (const auto& network : bad) {
    // Each bad value replaces the whole network key and is written back before the open.
    doc["network"] = network;
    std::ofstream(state) << doc.dump();
    std::string error;
    // Opening fails with a null world and a "malformed network state" message.
    EXPECT_EQ(World::Open(&error), nullptr) << network.dump();
    EXPECT_NE(error.find("malformed network state"), std::string::npos)
        << network.dump() << ": " << error;
    // The state file is still there after each refused open.
    EXPECT_TRUE(std::filesystem::exists(state));
  }
}

// The miniport is an adapter like any other: with every adapter number taken it is refused, and
// the state stays loadable.
TEST_F(NetworkSide, TheBridgeNeedsAFreeAdapterNumber) {
  const auto state = machine_.Root() / "simulator.json";
  std::ifstream in(state);
  auto doc = nlohmann::json::parse(in);
  in.close();
  // Giving the last board kMaxAdapterNumber leaves no number for the next adapter. Opening must
  // still accept the state.
  doc["boards"].back()["number"] = kMaxAdapterNumber;
  std::ofstream(state) << doc.dump();
  std::string error;
  world_ = World::Open(&error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(world_->Boards().back().number, kMaxAdapterNumber);

  const auto boards = world_->Boards().size();
  ASSERT_TRUE(world_->TryLockNetCfg("HUBWELL", nullptr));
  // With no free number, the install is refused with kHresultFail even though the lock is held.
  EXPECT_EQ(InstallMiniport(), platform::kHresultFail);
  world_->UnlockNetCfg("HUBWELL");
  EXPECT_FALSE(world_->Bridge().miniport);
  // The failed install adds no board, and reopening shows that no extra board was saved either.
  EXPECT_EQ(world_->Boards().size(), boards);
  world_ = World::Open(&error);
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(world_->Boards().size(), boards);
}

// Stations of a soft access point obtain an address from the network behind it, and the
// neighbour table lists them on the connection that serves them.
class StationAddresses : public testing::ApTest {
 protected:
  // Sets up the wired card as adapter 0 and the access point as adapter 1. Two of the three
  // stations use the SSID the access point is set to, and the third uses another one. Then the
  // bridge miniport is installed under the lock and becomes adapter 2.
  void SetUp() override {
    std::string error;
    ASSERT_EQ(world_->Plug({kWiredProduct, std::nullopt, std::nullopt}, &error), 0);
    ASSERT_EQ(PlugAccessPoint(5), 1);
    AddStations({testing::MakeStation(1, "TARSEL"), testing::MakeStation(2, "TARSEL"),
                 testing::MakeStation(3, "ELSEWHERE")});
    ASSERT_EQ(SetSsid("TARSEL", 1), 0u);
    ASSERT_TRUE(world_->TryLockNetCfg("HUBWELL", nullptr));
    ASSERT_EQ(world_->InstallComponent("HUBWELL", platform::kNetClassGuid, kBridgeMiniportId,
                                       platform::WindowsDirectory() / "inf" / kBridgeMiniportInf),
              platform::kHresultOk);
    world_->UnlockNetCfg("HUBWELL");
    ASSERT_EQ(world_->Bridge().miniport, 2);
  }
  // One entry for each station in StationStatuses order, "-" for a station without an address.
  std::string Addresses() {
    std::string out;
    for (const auto& s : world_->StationStatuses()) {
      out += (s.address.empty() ? "-" : s.address) + " ";
    }
    return out;
  }
  // The neighbour table, one "ADAPTER ADDRESS MAC" an entry.
  std::string Table() {
    std::string out;
    for (const auto& e : world_->IpNetTable()) {
      out += (out.empty() ? "" : ", ") + std::to_string(static_cast<int>(e.index) - 2) + " " +
             e.address + " " + FormatMac(e.mac);
    }
    return out;
  }
  bool Bridge(const char* connection, int command) {
    return world_->InvokeConnectionCommand(kConnectionsFolderName, connection, command);
  }
  // Expects the bridge's connection to take the setting and reports the world's error text when it
  // does not.
  bool SetBridgeAddress(AddressSetting setting) {
    std::string error;
    const bool done = world_->SetConnectionAddress(kBridgeConnectionName, setting, &error);
    EXPECT_TRUE(done) << error;
    return done;
  }
  // Connection 1 is the access point's board.
  std::string BoardGuid() { return world_->Connections()[1].guid; }
};

TEST_F(StationAddresses, OnTheSubnetOfTheBridgeWhileItHasAnAddress) {
  EXPECT_EQ(Addresses(), "- - - ");
  EXPECT_EQ(Table(), "");
  // Without the wired card the bridge has no address, and its stations none.
  ASSERT_TRUE(Bridge("Wireless Network Connection", platform::kBridgeAddCommand));
  EXPECT_EQ(Addresses(), "- - - ");
  EXPECT_EQ(Table(), "");
  ASSERT_TRUE(Bridge("Local Area Connection", platform::kBridgeAddCommand));
  EXPECT_EQ(Addresses(), "10.0.2.101 10.0.2.102 - ");
  EXPECT_EQ(Table(), "2 10.0.2.101 02:5A:00:00:00:01, 2 10.0.2.102 02:5A:00:00:00:02");

  // A static address of the bridge takes the stations to its subnet; one with no room for
  // host 101 leaves them without.
  ASSERT_TRUE(SetBridgeAddress({AddressSource::Static, "172.16.8.1", "255.255.0.0", "", 0}));
  EXPECT_EQ(Table(), "2 172.16.0.101 02:5A:00:00:00:01, 2 172.16.0.102 02:5A:00:00:00:02");
  ASSERT_TRUE(SetBridgeAddress({AddressSource::Static, "172.16.8.1", "255.255.255.192", "", 0}));
  EXPECT_EQ(Addresses(), "- - - ");
  EXPECT_EQ(Table(), "");
  ASSERT_TRUE(SetBridgeAddress({}));
  EXPECT_EQ(Addresses(), "10.0.2.101 10.0.2.102 - ");

  // With the access point out of the bridge, the stations lose their addresses and the table
  // empties.
  ASSERT_TRUE(Bridge("Wireless Network Connection", platform::kBridgeRemoveCommand));
  EXPECT_EQ(Addresses(), "- - - ");
  EXPECT_EQ(Table(), "");
}

TEST_F(StationAddresses, BehindThePrivateAddressOfSharingAndStableWhileAssociated) {
  // The public side alone gives the stations nothing; they need the access point's connection as
  // the private side.
  ASSERT_TRUE(world_->EnableSharing(world_->Connections()[0].guid, SharingType::Public));
  EXPECT_EQ(Addresses(), "- - - ");
  ASSERT_TRUE(world_->EnableSharing(BoardGuid(), SharingType::Private));
  EXPECT_EQ(Addresses(), "192.168.0.101 192.168.0.102 - ");
  EXPECT_EQ(Table(), "1 192.168.0.101 02:5A:00:00:00:01, 1 192.168.0.102 02:5A:00:00:00:02");

  // A station that leaves gives its address up; the others keep theirs, and the next to join
  // takes the lowest one free.
  EditStation(1, [](ClientStation& s) { s.inRange = false; });
  EXPECT_EQ(Addresses(), "- 192.168.0.102 - ");
  // Station 3 joins first and takes .101, the lowest free host. Station 1 then comes back and gets
  // .103, not its old address.
  EditStation(3, [](ClientStation& s) { s.ssid = "TARSEL"; });
  EditStation(1, [](ClientStation& s) { s.inRange = true; });
  EXPECT_EQ(Addresses(), "192.168.0.103 192.168.0.102 192.168.0.101 ");
  // In this case the table lists the stations in the order they took their current addresses.
  EXPECT_EQ(Table(),
            "1 192.168.0.102 02:5A:00:00:00:02, 1 192.168.0.101 02:5A:00:00:00:03, "
            "1 192.168.0.103 02:5A:00:00:00:01");

  // Ending the board's sharing removes its private address, and with it every station address and
  // table entry.
  ASSERT_TRUE(world_->DisableSharing(BoardGuid()));
  EXPECT_EQ(Addresses(), "- - - ");
  EXPECT_EQ(Table(), "");
}

}  // namespace
}  // namespace sim
