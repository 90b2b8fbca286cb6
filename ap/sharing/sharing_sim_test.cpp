// Connection sharing, the bridge and the IP configuration against the in-process simulator's
// network side, on the virtual clock: a machine with the wired card, two boards of one product
// and a USB board, the bridge's INF files and the resource texts a new machine gets. What the
// operations changed is read back from the simulated machine (its connections, bridge, write
// lock, registry, INF store and adapters), never from the code under test.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/supported_products.h"
#include "ap/config/device_control.h"
#include "ap/config/process_state.h"
#include "ap/sharing/bridge.h"
#include "ap/sharing/connections.h"
#include "ap/sharing/ip_config.h"
#include "ap/sharing/ip_sharing_dialog.h"
#include "ap/sharing/sharing_state.h"
#include "common/bytes.h"
#include "common/ics_config.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/iphelper.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/sharing.h"
#include "sim/network_side.h"
#include "sim/testing.h"
#include "sim/world.h"

namespace ap {
namespace {

using platform::NetConnection;
using platform::RegRoot;
using platform::SharingType;
using Strings = std::vector<std::string>;

constexpr const char* kOtherClient = "Other Netcfg Client";

class SharingSim : public ::testing::Test {
 protected:
  // Adapter numbers of the machine.
  static constexpr int kWired = 0, kBoard = 1, kBoard2 = 2, kUsbBoard = 3, kBridge = 4;

  SharingSim() {
    Sharing().Reset();
    State().Reset();
    for (int product : {sim::kWiredProduct, 0, 0, 3}) EXPECT_GE(sim_.Plug(product), 0);
  }
  ~SharingSim() override {
    // The held bridge closes its handle through the simulator, which is still installed here.
    Sharing().Reset();
    State().Reset();
  }

  sim::World& World() { return sim_.world(); }
  sim::BoardIdentity Id(int number) {
    for (const auto& b : World().Boards()) {
      if (b.number == number) return b;
    }
    ADD_FAILURE() << "no adapter " << number;
    return {};
  }
  std::string Guid(int number) { return Id(number).netCfgInstanceId; }
  static std::string Card(int number) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04d", number);
    return text;
  }
  std::optional<NetConnection> Connection(const std::string& name) {
    for (NetConnection& c : World().Connections()) {
      if (c.name == name) return c;
    }
    return std::nullopt;
  }
  // "NAME=public NAME=private " as the simulator has the sides.
  std::string Sides() {
    std::string out;
    for (const NetConnection& c : World().Connections()) {
      if (!c.sharingEnabled) continue;
      out += c.name + (c.sharingType == SharingType::Public ? "=public " : "=private ");
    }
    return out;
  }
  // "address/mask gateway G dhcp|static" of the adapter with `guid` in GetAdaptersInfo.
  static std::string Address(const std::string& guid) {
    for (const platform::IpAdapterInfo& a : platform::GetAdaptersInfo()) {
      if (a.name != guid) continue;
      return a.ipAddresses.front() + "/" + a.ipMask + " gateway " + a.gateway +
             (a.dhcpEnabled ? " dhcp" : " static");
    }
    return "absent";
  }
  static std::filesystem::path Inf(const char* name) {
    return platform::WindowsDirectory() / "inf" / name;
  }
  static std::string FileText(const std::filesystem::path& path) {
    return platform::ReadFileBounded(path, 1 << 20).value_or("<unreadable>");
  }
  // The contents of the INF store's copies (oemN.inf).
  static std::multiset<std::string> StoredInfs() {
    std::multiset<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(Inf("").parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("oem", 0) == 0) out.insert(FileText(entry.path()));
    }
    return out;
  }
  // Installs the bridge and finds its adapter; the folder name is read as at start.
  void SetUpBridge() {
    ASSERT_TRUE(InstallBridge().Ok());
    ASSERT_TRUE(FindBridgeAdapter());
    ReadOsTexts();
  }

  platform::ScopedVirtualClock clock_;
  sim::testing::SimMachine sim_;
};

TEST_F(SharingSim, ListsTheMachinesConnectionsWithTheirNamesButNotTheIncomingOne) {
  ASSERT_EQ(World().Connections().back().guid, sim::kIncomingConnectionGuid);
  const std::string wired = Id(kWired).description, board = Id(kBoard).description;
  const std::vector<ConnectionEntry> expected = {
      {Guid(kWired), wired, "Local Area Connection"},
      {Guid(kBoard), board, "Wireless Network Connection"},
      {Guid(kBoard2), board + " #2", "Wireless Network Connection 2"},
      {Guid(kUsbBoard), Id(kUsbBoard).description, "Wireless Network Connection 3"},
  };
  EXPECT_EQ(ListConnections(), expected);
  for (const ConnectionEntry& e : expected) EXPECT_EQ(ConnectionNameOf(e.guid), e.name);
  // GUIDs are compared exactly; the incoming connection has a name but no place in the list.
  EXPECT_EQ(ConnectionNameOf(sim::kIncomingConnectionGuid), sim::kIncomingConnectionName);
  EXPECT_EQ(ConnectionNameOf("{nope}"), std::nullopt);
  std::string lower = Guid(kWired);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_NE(lower, Guid(kWired));
  EXPECT_EQ(ConnectionNameOf(lower), std::nullopt);

  // An unplugged board's connection leaves the list; the others keep their names.
  std::string error;
  ASSERT_TRUE(World().Unplug(kBoard, &error)) << error;
  const auto list = ListConnections();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1], expected[2]);
}

TEST_F(SharingSim, ReadsTheTextsOfTheSeededResources) {
  EXPECT_TRUE(Sharing().ConnectionsFolderName().empty());
  const OsTexts texts = ReadOsTexts();
  EXPECT_EQ(texts.sharingConfirmTitle, sim::kSharingConfirmTitle);
  EXPECT_EQ(texts.connectionsFolder, sim::kConnectionsFolderName);
  EXPECT_EQ(Sharing().SharingConfirmTitle(), sim::kSharingConfirmTitle);
  EXPECT_EQ(Sharing().ConnectionsFolderName(), sim::kConnectionsFolderName);
}

TEST_F(SharingSim, NetCfgBusyAnswersBusyOnlyForAnotherClientAfterFifteenSeconds) {
  std::string holder = "unset";
  uint64_t start = platform::NowMs();
  EXPECT_FALSE(NetCfgBusy(&holder));
  EXPECT_EQ(holder, "");
  EXPECT_EQ(platform::NowMs(), start);
  EXPECT_FALSE(World().NetCfgLockHolder()) << "the free lock is released at once";

  ASSERT_TRUE(World().TryLockNetCfg(kOtherClient, nullptr));
  start = platform::NowMs();
  EXPECT_TRUE(NetCfgBusy(&holder));
  EXPECT_EQ(holder, kOtherClient);
  EXPECT_EQ(platform::NowMs() - start, kNetCfgBusyWaitMs);
  ASSERT_TRUE(World().NetCfgLockHolder());
  EXPECT_EQ(World().NetCfgLockHolder()->client, kOtherClient);

  World().UnlockNetCfg(kOtherClient);
  EXPECT_FALSE(NetCfgBusy(&holder));
  EXPECT_FALSE(World().NetCfgLockHolder());
}

TEST_F(SharingSim, InstallsTheBridgeFromTheSeededInfsUnderTheWriteLock) {
  EXPECT_FALSE(FindBridgeAdapter());
  EXPECT_FALSE(Sharing().Bridge());
  EXPECT_EQ(ConnectionNameOfBridge(), std::nullopt);
  EXPECT_EQ(BridgeConnectionGuid(), std::nullopt);
  EXPECT_TRUE(StoredInfs().empty());

  // A lock held elsewhere ends the first install after five seconds; nothing is stored or
  // installed, and the holder keeps the lock.
  ASSERT_TRUE(World().TryLockNetCfg(kOtherClient, nullptr));
  uint64_t start = platform::NowMs();
  BridgeInstallResult r = InstallBridge();
  EXPECT_EQ(platform::NowMs() - start, kNetCfgInstallWaitMs);
  EXPECT_EQ(r.protocolResult, platform::kNetcfgNoWriteLock);
  EXPECT_EQ(r.miniportResult, platform::kHresultFail);
  EXPECT_FALSE(r.Ok());
  EXPECT_FALSE(World().Bridge().protocol);
  EXPECT_FALSE(World().Bridge().miniport);
  EXPECT_TRUE(StoredInfs().empty());
  EXPECT_EQ(World().NetCfgLockHolder()->client, kOtherClient);
  World().UnlockNetCfg(kOtherClient);

  const std::multiset<std::string> infs = {FileText(Inf(sim::kBridgeProtocolInf)),
                                           FileText(Inf(sim::kBridgeMiniportInf))};
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("install " + std::to_string(round));
    start = platform::NowMs();
    r = InstallBridge();
    EXPECT_EQ(platform::NowMs(), start);
    EXPECT_EQ(r.protocolResult, platform::kHresultOk);
    EXPECT_EQ(r.miniportResult, platform::kHresultOk);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.protocolId, sim::kBridgeProtocolId);
    EXPECT_EQ(r.miniportId, sim::kBridgeMiniportId);
    EXPECT_FALSE(World().NetCfgLockHolder());
    // Both INFs in the store (a second install reuses the copies), one bridge card.
    EXPECT_EQ(StoredInfs(), infs);
    EXPECT_TRUE(World().Bridge().protocol);
    EXPECT_EQ(World().Bridge().miniport, kBridge);
    EXPECT_EQ(World().Boards().size(), 5u);
    const auto bridge = Connection(sim::kBridgeConnectionName);
    ASSERT_TRUE(bridge);
    EXPECT_EQ(bridge->deviceName, sim::kBridgeMiniportDescription);
    EXPECT_EQ(bridge->guid, Guid(kBridge));
    const auto list = ListConnections();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list.back(), (ConnectionEntry{Guid(kBridge), sim::kBridgeMiniportDescription,
                                            sim::kBridgeConnectionName}));
  }
  EXPECT_EQ(ConnectionNameOfBridge(), sim::kBridgeConnectionName);
  EXPECT_EQ(BridgeConnectionGuid(), Guid(kBridge));
}

TEST_F(SharingSim, FindsTheBridgeAdapterAndTakesItsDescriptionFromTheDriverKey) {
  const size_t handles = World().OpenHandleCount();
  ASSERT_TRUE(InstallBridge().Ok());
  // A description that names no connection: the bridge connection is not found by it.
  Sharing().SetBridgeDescription("Stale Bridge Description");
  EXPECT_EQ(ConnectionNameOfBridge(), std::nullopt);

  ASSERT_TRUE(FindBridgeAdapter());
  const auto bridge = Sharing().Bridge();
  ASSERT_TRUE(bridge);
  EXPECT_EQ(bridge->cardNumber, Card(kBridge));
  EXPECT_EQ(bridge->deviceName, "\\Device\\" + Id(kBridge).serviceName);
  EXPECT_EQ(bridge->instanceId, Guid(kBridge));
  EXPECT_EQ(bridge->description, sim::kBridgeMiniportDescription);
  EXPECT_EQ(Sharing().BridgeDescription(), sim::kBridgeMiniportDescription);
  EXPECT_EQ(ConnectionNameOfBridge(), sim::kBridgeConnectionName);
  EXPECT_EQ(World().OpenHandleCount(), handles + 1) << "the bridge is held open";

  // A second lookup holds one handle, not two.
  ASSERT_TRUE(FindBridgeAdapter());
  EXPECT_EQ(World().OpenHandleCount(), handles + 1);
  ReleaseBridgeAdapter();
  EXPECT_FALSE(Sharing().Bridge());
  EXPECT_EQ(World().OpenHandleCount(), handles);
}

TEST_F(SharingSim, BridgeMembershipShowsInTheCardsLinkage) {
  ASSERT_TRUE(InstallBridge().Ok());
  ASSERT_TRUE(FindBridgeAdapter());
  // The folder's name comes from the resource texts; before they are read nothing is invoked.
  EXPECT_FALSE(AddToBridge("Local Area Connection"));
  EXPECT_TRUE(World().Bridge().members.empty());
  ReadOsTexts();

  auto bound = [&] {
    std::string out;
    for (int n = kWired; n <= kBridge; ++n) out += BoundToBridge(Card(n)) ? '1' : '0';
    return out;
  };
  EXPECT_EQ(bound(), "00000");
  ASSERT_TRUE(AddToBridge("Local Area Connection"));
  ASSERT_TRUE(AddToBridge("Wireless Network Connection"));
  EXPECT_EQ(World().Bridge().members,
            (Strings{"Local Area Connection", "Wireless Network Connection"}));
  EXPECT_EQ(bound(), "11000");

  struct Refused {
    const char* what;
    bool add;
    std::string connection;
  };
  const Refused refused[] = {
      {"a member added twice", true, "Local Area Connection"},
      {"a non-member removed", false, "Wireless Network Connection 2"},
      {"the bridge itself", true, sim::kBridgeConnectionName},
      {"the incoming connection", true, sim::kIncomingConnectionName},
      {"an unknown connection", true, "Local Area Connection 9"},
      {"no name", true, ""},
  };
  for (const Refused& r : refused) {
    EXPECT_FALSE(r.add ? AddToBridge(r.connection) : RemoveFromBridge(r.connection)) << r.what;
  }
  // Another client's write lock holds the change back.
  ASSERT_TRUE(World().TryLockNetCfg(kOtherClient, nullptr));
  EXPECT_FALSE(RemoveFromBridge("Local Area Connection"));
  EXPECT_EQ(bound(), "11000");
  World().UnlockNetCfg(kOtherClient);

  ASSERT_TRUE(RemoveFromBridge("Local Area Connection"));
  EXPECT_EQ(bound(), "01000");
  EXPECT_EQ(World().Bridge().members, Strings{"Wireless Network Connection"});

  // A card without a "Linkage" key: one that is not installed, and a member whose key went.
  EXPECT_FALSE(BoundToBridge(Card(42)));
  platform::RegKey driver;
  ASSERT_EQ(platform::RegOpenKey(RegRoot::LocalMachine, CardDriverKeyPath(Card(kBoard)), &driver),
            platform::RegResult::Ok);
  ASSERT_EQ(platform::RegDeleteTree(driver, "Linkage"), platform::RegResult::Ok);
  EXPECT_FALSE(BoundToBridge(Card(kBoard)));
}

TEST_F(SharingSim, EnablesAndResetsSharingByGuidAndByDeviceName) {
  const std::string board = Id(kBoard).description;
  EXPECT_EQ(Address(Guid(kBoard)), "0.0.0.0/0.0.0.0 gateway 0.0.0.0 dhcp");
  // The public side by GUID, the board's connection by its description as the private side.
  ASSERT_TRUE(EnableSharing(Guid(kWired), SharingType::Public, MatchBy::Guid));
  ASSERT_TRUE(EnableSharing(board, SharingType::Private, MatchBy::DeviceName));
  EXPECT_EQ(Sides(), "Local Area Connection=public Wireless Network Connection=private ");
  EXPECT_EQ(Address(Guid(kBoard)), "192.168.0.1/255.255.255.0 gateway 0.0.0.0 static");
  EXPECT_EQ(Address(Guid(kWired)), "10.0.2.15/255.255.255.0 gateway 10.0.2.2 static");

  // Texts that match nothing change nothing.
  std::string lowerGuid = Guid(kUsbBoard), lowerBoard = board;
  for (std::string* s : {&lowerGuid, &lowerBoard}) {
    for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  struct Refused {
    const char* what;
    std::string text;
    MatchBy match;
  };
  const Refused refused[] = {
      {"a GUID in another case", lowerGuid, MatchBy::Guid},
      {"a device name in another case", lowerBoard, MatchBy::DeviceName},
      {"a GUID as a device name", Guid(kUsbBoard), MatchBy::DeviceName},
      {"a device name as a GUID", board, MatchBy::Guid},
      {"an unknown GUID", "{nope}", MatchBy::Guid},
      {"the incoming connection, which the sharing manager refuses", sim::kIncomingConnectionGuid,
       MatchBy::Guid},
  };
  for (const Refused& r : refused) {
    EXPECT_FALSE(EnableSharing(r.text, SharingType::Private, r.match)) << r.what;
  }
  EXPECT_EQ(Sides(), "Local Area Connection=public Wireless Network Connection=private ");

  // The second board of the kind by its numbered device name: the private side moves there.
  ASSERT_TRUE(EnableSharing(board + " #2", SharingType::Private, MatchBy::DeviceName));
  EXPECT_EQ(Sides(), "Local Area Connection=public Wireless Network Connection 2=private ");
  EXPECT_EQ(Address(Guid(kBoard)), "0.0.0.0/0.0.0.0 gateway 0.0.0.0 dhcp");
  EXPECT_EQ(Address(Guid(kBoard2)), "192.168.0.1/255.255.255.0 gateway 0.0.0.0 static");

  EXPECT_TRUE(ResetPublicSharing());
  EXPECT_EQ(Sides(), "Wireless Network Connection 2=private ");
  EXPECT_TRUE(ResetPublicSharing());  // nothing left to reset
  EXPECT_TRUE(ResetPrivateSharing());
  EXPECT_EQ(Sides(), "");
  EXPECT_EQ(Address(Guid(kBoard2)), "0.0.0.0/0.0.0.0 gateway 0.0.0.0 dhcp");
}

// The read side of the administration pages, through a switch from access-point mode to
// gateway mode as the controller makes it.
TEST_F(SharingSim, AddressSettingsOfTheBridgeOrOfTheBoard) {
  EXPECT_EQ(ReadAddressSettings(false), std::nullopt) << "no bridge yet";
  EXPECT_EQ(ReadAddressSettings(true), std::nullopt) << "no board located yet";
  SetUpBridge();
  const AddressSettings none{"0.0.0.0", "0.0.0.0", "", true};
  // The bridge obtains the wired network's configuration by DHCP.
  const AddressSettings wired{"10.0.2.15", "255.255.255.0", "10.0.2.2", true};
  EXPECT_EQ(ReadAddressSettings(false), none);

  // Access-point mode: with the wired card bridged the bridge carries its address.
  ASSERT_TRUE(AddToBridge("Local Area Connection"));
  ASSERT_TRUE(AddToBridge("Wireless Network Connection"));
  EXPECT_EQ(ReadAddressSettings(false), wired);
  EXPECT_EQ(AddressSettingsOf(Guid(kWired)), (AddressSettings{"0.0.0.0", "0.0.0.0", "", false}));

  // Gateway mode: the members leave the bridge, the board located becomes the private side.
  ASSERT_TRUE(RemoveFromBridge("Local Area Connection"));
  ASSERT_TRUE(RemoveFromBridge("Wireless Network Connection"));
  EXPECT_EQ(ReadAddressSettings(false), none);
  EXPECT_EQ(AddressSettingsOf(Guid(kWired)),
            (AddressSettings{"10.0.2.15", "255.255.255.0", "10.0.2.2", false}));
  LocatedDevice located;
  ASSERT_TRUE(LocateDevice(0, Card(kBoard), &located));
  EXPECT_EQ(State().AdapterGuid(), Guid(kBoard));
  EXPECT_EQ(State().DevicePath(), "\\\\.\\" + Guid(kBoard));
  EXPECT_EQ(ReadAddressSettings(true), none);
  ASSERT_TRUE(EnableSharing(Guid(kWired), SharingType::Public, MatchBy::Guid));
  ASSERT_TRUE(EnableSharing(Id(kBoard).description, SharingType::Private, MatchBy::DeviceName));
  EXPECT_EQ(ReadAddressSettings(true),
            (AddressSettings{sim::kSharingPrivateAddress, sim::kSharingPrivateMask, "", false}));
  EXPECT_EQ(ReadAddressSettings(false), none) << "the bridge is still there, without members";
}

TEST_F(SharingSim, IpSharingDialogOffersTheMachinesConnectionsButTheBoards) {
  // A second wired card: its "#2" goes, yet it is no board and stays.
  ASSERT_EQ(sim_.Plug(sim::kWiredProduct), 4);
  const std::string wired = Id(kWired).description;
  ASSERT_FALSE(adapter::FindProductByDescription(wired));
  ASSERT_TRUE(adapter::FindProductByDescription(Id(kBoard).description));
  ASSERT_TRUE(common::WriteIcsConfig({1, 0, "saved device", Guid(4)}));

  IpSharingDialog dialog;
  const std::vector<IpSharingRow> rows = {
      {"Local Area Connection", wired, Guid(kWired)},
      {"Local Area Connection 2", wired, Guid(4)},
  };
  EXPECT_EQ(dialog.Rows(), rows);
  EXPECT_EQ(dialog.Selected(), 1) << "the saved GUID";
  EXPECT_TRUE(dialog.DontAsk());

  dialog.Select(0);
  dialog.SetDontAsk(false);
  ASSERT_TRUE(dialog.Ok());
  EXPECT_TRUE(dialog.Saved());
  EXPECT_EQ(dialog.Chosen(), rows[0]);

  // The record as stored: 520 bytes, the words, each text NUL-terminated and zero-filled.
  const auto value =
      platform::RegGetValue(RegRoot::CurrentUser, common::kIcsConfigKey, common::kIcsConfigValue);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, platform::REG_BINARY);
  ASSERT_EQ(value->data.size(), common::kIcsConfigSize);
  const std::span<const uint8_t> data(value->data);
  EXPECT_EQ(common::U32At(data, common::kIcsDontAskAt), 0u);
  EXPECT_EQ(common::U32At(data, common::kIcsGatewayAt), common::kIcsModeGateway);
  auto field = [&](size_t at) { return data.subspan(at, common::kIcsTextFieldSize); };
  const std::pair<size_t, std::string> texts[] = {{common::kIcsDeviceNameAt, wired},
                                                  {common::kIcsGuidAt, Guid(kWired)}};
  for (const auto& [at, text] : texts) {
    EXPECT_EQ(common::CText(field(at)), text);
    for (size_t i = text.size(); i < common::kIcsTextFieldSize; ++i) {
      ASSERT_EQ(field(at)[i], 0) << "offset " << at + i;
    }
  }

  // The saved GUID is the public side the simulator's sharing manager takes.
  ASSERT_TRUE(EnableSharing(dialog.Chosen()->guid, SharingType::Public, MatchBy::Guid));
  EXPECT_EQ(Sides(), "Local Area Connection=public ");

  // Cancel saves nothing.
  IpSharingDialog again;
  EXPECT_EQ(again.Selected(), 0);
  again.Select(1);
  again.Cancel();
  EXPECT_EQ(common::ReadIcsConfig()->guid, Guid(kWired));
}

// Stands in for netsh: records each command line and its wait, and carries
// the arguments (split by the Windows rules, as the real runner splits them) to the simulator's
// address state the way the netsh stand-in program does.
class NetshStandIn {
 public:
  explicit NetshStandIn(sim::World& world) : world_(world) {}

  CommandRunner Runner() {
    return [this](std::string_view line, uint32_t waitMs) {
      lines.emplace_back(line);
      waits.push_back(waitMs);
      return Run(platform::SplitCommandLine(line));
    };
  }

  Strings lines;
  std::vector<uint32_t> waits;

 private:
  platform::CommandResult Run(const Strings& a) {
    platform::CommandResult r;
    r.started = r.finished = true;
    r.exitCode = 1;
    if (a.size() < 7 || a[0] != "netsh" || a[1] != "interface" || a[2] != "ip" || a[3] != "set" ||
        a[4] != "address") {
      r.output = "The syntax supplied for this command is not valid.\r\n";
      return r;
    }
    sim::AddressSetting s;
    if (a[6] == "dhcp" && a.size() == 7) {
      s.source = sim::AddressSource::Dhcp;
    } else if (a[6] == "static" && (a.size() == 9 || a.size() == 11)) {
      s = {sim::AddressSource::Static, a[7], a[8], "", 0};
      if (a.size() == 11) {
        s.gateway = a[9];
        s.metric = static_cast<uint32_t>(std::stoul(a[10]));
      }
    } else {
      r.output = "The syntax supplied for this command is not valid.\r\n";
      return r;
    }
    std::string error;
    if (!world_.SetConnectionAddress(a[5], s, &error)) {
      r.output = error + "\r\n";
      return r;
    }
    r.exitCode = 0;
    r.output = "Ok.\r\n";
    return r;
  }

  sim::World& world_;
};

TEST_F(SharingSim, SetsTheBridgeConnectionsAddressThroughNetsh) {
  NetshStandIn netsh(World());
  EXPECT_EQ(SetBridgeIpAddress({"", "", "", true}, netsh.Runner()).status,
            IpSetStatus::NoBridgeConnection);
  EXPECT_TRUE(netsh.lines.empty());

  SetUpBridge();
  ASSERT_TRUE(AddToBridge("Local Area Connection"));
  // The bridge obtains the wired network's configuration by DHCP.
  const AddressSettings wired{"10.0.2.15", "255.255.255.0", "10.0.2.2", true};
  ASSERT_EQ(ReadAddressSettings(false), wired);

  struct Case {
    IpSettings settings;
    const char* line;  // nullptr: refused, nothing runs
    AddressSettings after;
  };
  const Case cases[] = {
      {{"192.168.5.1", "255.255.255.0", "192.168.5.254", false},
       "netsh interface ip set address \"Network Bridge\" static 192.168.5.1 255.255.255.0 "
       "192.168.5.254 20",
       {"192.168.5.1", "255.255.255.0", "192.168.5.254", false}},
      // Without a gateway the line ends in the mask and one blank.
      {{"192.168.7.3", "255.255.0.0", "", false},
       "netsh interface ip set address \"Network Bridge\" static 192.168.7.3 255.255.0.0 ",
       {"192.168.7.3", "255.255.0.0", "", false}},
      {{"192.168.9.1", "255.0.255.0", "", false},
       nullptr,
       {"192.168.7.3", "255.255.0.0", "", false}},
      {{"192.168.9.256", "255.255.255.0", "", false},
       nullptr,
       {"192.168.7.3", "255.255.0.0", "", false}},
      // DHCP: the bridge carries the wired card's configuration again.
      {{"", "", "", true}, "netsh interface ip set address \"Network Bridge\" dhcp", wired},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line ? c.line : c.settings.address + " " + c.settings.mask);
    netsh.lines.clear();
    netsh.waits.clear();
    const IpSetResult r = SetBridgeIpAddress(c.settings, netsh.Runner());
    if (c.line) {
      EXPECT_EQ(r.status, IpSetStatus::Done) << r.output;
      EXPECT_EQ(r.output, "Ok.\r\n");
      EXPECT_EQ(netsh.lines, Strings{c.line});
      EXPECT_EQ(netsh.waits, std::vector<uint32_t>{kNetshWaitMs});
    } else {
      EXPECT_EQ(r.status, IpSetStatus::Refused);
      EXPECT_TRUE(netsh.lines.empty());
    }
    const std::optional<AddressSettings> now = ReadAddressSettings(false);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->address, c.after.address);
    EXPECT_EQ(now->mask, c.after.mask);
    EXPECT_EQ(now->gateway, c.after.gateway);
    EXPECT_EQ(now->dhcp, c.settings.dhcp);
  }

  // What netsh refuses is the command's failure: the wired card is a member, not the bridge.
  const IpSetResult member = SetIpAddressOf(
      "Local Area Connection", {"192.168.5.1", "255.255.255.0", "", false}, netsh.Runner());
  EXPECT_EQ(member.status, IpSetStatus::Failed);
  EXPECT_EQ(member.exitCode, 1);
  EXPECT_NE(member.output.find("is part of the network bridge"), std::string::npos);
  EXPECT_EQ(ReadAddressSettings(false), wired);
}

}  // namespace
}  // namespace ap
