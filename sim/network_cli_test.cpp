// The network side through wlansimd: wlansim's connections, bridge, share, netcfg and ip
// commands, the daemon's sharing backend in this process (its write lock going with its
// connection), the netsh stand-in, the stations' addresses in `sta list` and the neighbour table
// (`arp`, and the daemon's IP helper in this process).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "adapter/station_oids.h"
#include "common/bytes.h"
#include "platform/devices.h"
#include "platform/iphelper.h"
#include "platform/machine.h"
#include "platform/sharing.h"
#include "platform/testing/temp_machine.h"
#include "sim/cli_testing.h"
#include "sim/client.h"
#include "sim/daemon_device_testing.h"
#include "sim/network_side.h"

namespace sim {
namespace {

using Result = testing::CliResult;

using testing::LineStarting;

// Substring match, so assertions can check a column or message without pinning the whole line's
// padding.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each test gets a fresh temporary machine, and every CLI run is pointed at its root.
class NetworkCli : public ::testing::Test {
 protected:
  // Stops the daemon and drops the in-process client, then resets the process-wide driver library
  // and the device, IP helper and sharing backends to nullptr. A later test then starts without
  // this one's.
  ~NetworkCli() override {
    Wlansim("shutdown");
    SimClient::Instance().Disconnect();
    adapter::InstallDriverLibrary(nullptr);
    platform::SetDeviceBackend(nullptr);
    platform::SetIpHelperBackend(nullptr);
    platform::SetSharingBackend(nullptr);
  }

  Result Wlansim(const std::string& args) {
    // Result carries the exit status and the captured stdout and stderr.
    return testing::RunCli(machine_.Root(), "wlansim", args);
  }
  // netsh reports refusals on stdout, which is why the netsh test checks r.out rather than r.err.
  Result Netsh(const std::string& args) { return testing::RunCli(machine_.Root(), "netsh", args); }
  // Picks one adapter's row from `wlansim ip`. For example, number 3 gives the prefix "0003  ",
  // and the eight-byte buffer holds its seven characters.
  std::string IpLine(int number) {
    char prefix[8];
    std::snprintf(prefix, sizeof(prefix), "%04d  ", number);
    return LineStarting(Wlansim("ip").out, prefix);
  }

  platform::testing::TempMachine machine_;
};

TEST_F(NetworkCli, ConnectionsSharingAndTheCliLock) {
  Result r = Wlansim("connections");
  ASSERT_EQ(r.status, 0) << r.err;
  // A new machine lists four connections, one per line.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4) << r.out;
  // The wired connection is found by its GUID prefix, because other names begin with the same
  // words.
  const std::string lan = LineStarting(r.out, "{5A2E0E00-0000-");
  EXPECT_TRUE(Has(lan, "  Gigabit Ethernet Adapter ")) << lan;
  EXPECT_TRUE(Has(lan, "  Local Area Connection ")) << lan;
  // The last column is the sharing state.
  EXPECT_TRUE(lan.ends_with("  not shared")) << lan;
  EXPECT_TRUE(Has(r.out, "  Wireless Network Connection 2 ")) << r.out;
  // The adapterless connection shows "incoming only" where the others show their sharing state.
  EXPECT_TRUE(Has(r.out, "  Incoming Connections            incoming only\n")) << r.out;

  EXPECT_EQ(Wlansim("bridge").out,
            "bridge: not installed\nprotocol: not installed\nmembers: none\n");
  EXPECT_EQ(Wlansim("share").out, "public: none\nprivate: none\n");
  // Quotes keep a name with spaces as one argument.
  ASSERT_EQ(Wlansim("share public 'Local Area Connection'").status, 0);
  r = Wlansim("share private 'Wireless Network Connection'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Wlansim("share").out,
            "public: Local Area Connection\nprivate: Wireless Network Connection\n");
  EXPECT_TRUE(LineStarting(Wlansim("connections").out, "{5A2E0E00-0000-").ends_with("  public"));
  // Adapter 0001 is the private side, so it takes the fixed private address and mask with no
  // gateway, marked static.
  const std::string board = IpLine(1);
  EXPECT_TRUE(Has(board,
                  "  Wireless Network Connection     192.168.0.1      255.255.255.0  "
                  "  gateway 0.0.0.0          static"))
      << board;
  ASSERT_EQ(Wlansim("share off 'Wireless Network Connection'").status, 0);
  EXPECT_EQ(Wlansim("share").out, "public: Local Area Connection\nprivate: none\n");
  // Turning sharing off puts the board back on DHCP.
  EXPECT_TRUE(IpLine(1).ends_with("DHCP")) << IpLine(1);
  // An unknown name and the adapterless connection are both refused with status 1 and a message.
  r = Wlansim("share public Nowhere");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, "no connection named \"Nowhere\"")) << r.err;
  r = Wlansim("share private 'Incoming Connections'");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, "cannot be shared")) << r.err;

  EXPECT_EQ(Wlansim("netcfg").out, "network configuration lock: free\n");
  ASSERT_EQ(Wlansim("netcfg lock 'Test Tool'").status, 0);
  // wlansim's connection has ended; the lock stays until netcfg unlock.
  EXPECT_EQ(Wlansim("netcfg").out,
            "network configuration lock: held by Test Tool (wlansim, until netcfg unlock)\n");
  // A second lock attempt fails while the first holder keeps the lock, and the holder's name is
  // reported.
  r = Wlansim("netcfg lock Another");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, "held by Test Tool")) << r.err;
  // From here platform calls in this process go to the daemon, so they see the lock the CLI took.
  UseSimulatorDaemon();
  std::string holder;
  // With a timeout of 0 the call fails at once and reports the current holder.
  EXPECT_FALSE(platform::AcquireNetCfgWriteLock("HUBWELL", 0, &holder));
  EXPECT_EQ(holder, "Test Tool");
  ASSERT_EQ(Wlansim("netcfg unlock").status, 0);
  EXPECT_EQ(Wlansim("netcfg").out, "network configuration lock: free\n");
  // Unlocking a lock that is already free prints a note rather than changing anything.
  EXPECT_EQ(Wlansim("netcfg unlock").out, "the lock was free\n");
  EXPECT_TRUE(platform::AcquireNetCfgWriteLock("HUBWELL", 0));
}

TEST_F(NetworkCli, BadNetworkArgumentsGetOneLineAndStatusTwo) {
  for (const char* args :
       {"connections x", "bridge now", "share public", "share sideways X", "share off",
        "share public A B", "netcfg frob", "netcfg lock", "netcfg unlock X", "ip 1"}) {
    // Wrong argument counts, unknown subcommands and an argument to `ip` all give usage status 2
    // with exactly one line on stderr.
    Result r = Wlansim(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
  }
  Result help = Wlansim("--help");
  for (const char* command : {"connections", "bridge", "share public|private NAME",
                              "share off NAME", "netcfg lock NAME", "netcfg unlock", "  ip  "}) {
    EXPECT_TRUE(Has(help.out, command)) << command;
  }
}

// The program's side: its lock belongs to its connection, installs the bridge under it, and
// bridge changes wait until it is freed.
TEST_F(NetworkCli, AProgramInstallsAndFillsTheBridgeUnderItsLock) {
  UseSimulatorDaemon();
  const auto inf = platform::WindowsDirectory() / "inf";
  // Installing without the write lock is refused with kNetcfgNoWriteLock.
  EXPECT_EQ(platform::InstallNetComponent("HUBWELL", platform::kNetClassGuid, kBridgeMiniportId,
                                          inf / kBridgeMiniportInf),
            platform::kNetcfgNoWriteLock);
  ASSERT_TRUE(platform::AcquireNetCfgWriteLock("HUBWELL", 0));
  // A program's lock is shown as lasting until its connection ends, unlike the CLI's.
  EXPECT_EQ(Wlansim("netcfg").out,
            "network configuration lock: held by HUBWELL (a program, until its connection ends)\n");
  EXPECT_EQ(platform::InstallNetComponent("HUBWELL", platform::kNetTransClassGuid,
                                          kBridgeProtocolId, inf / kBridgeProtocolInf),
            platform::kHresultOk);
  EXPECT_EQ(platform::InstallNetComponent("HUBWELL", platform::kNetClassGuid, kBridgeMiniportId,
                                          inf / kBridgeMiniportInf),
            platform::kHresultOk);
  // The bridge miniport becomes adapter 0003, after the three boards.
  EXPECT_EQ(Wlansim("bridge").out,
            "bridge: installed (adapter 0003)\nprotocol: installed\n"
            "members: none\n");
  EXPECT_TRUE(Has(Wlansim("boards").out, "0003  bridge     ")) << Wlansim("boards").out;
  const auto devices = platform::GetDeviceBackend()->ListDevices();
  // The fourth device is the bridge, carrying the hardware id its INF declares.
  ASSERT_EQ(devices.size(), 4u);
  EXPECT_EQ(devices[3].hardwareIds, std::vector<std::string>{"ms_bridgemp"});

  // Held: the change waits.
  EXPECT_FALSE(platform::InvokeConnectionCommand(kConnectionsFolderName, "Local Area Connection",
                                                 platform::kBridgeAddCommand));
  // Once the lock is released, the same bridge add goes through.
  platform::ReleaseNetCfgWriteLock("HUBWELL");
  for (const char* name : {"Local Area Connection", "Wireless Network Connection"}) {
    EXPECT_TRUE(platform::InvokeConnectionCommand(kConnectionsFolderName, name,
                                                  platform::kBridgeAddCommand))
        << name;
  }
  EXPECT_EQ(Wlansim("bridge").out,
            "bridge: installed (adapter 0003)\nprotocol: installed\n"
            "members: Local Area Connection, Wireless Network Connection\n");
  // The bridge takes the DHCP address, and the wired card, now a member, shows 0.0.0.0.
  EXPECT_TRUE(Has(IpLine(3),
                  "  Network Bridge                  10.0.2.15        255.255.255.0    "
                  "gateway 10.0.2.2         DHCP"))
      << IpLine(3);
  EXPECT_TRUE(Has(IpLine(0), "  0.0.0.0  ")) << IpLine(0);
  const auto connections = platform::EnumEveryConnection();
  // The bridge connection is listed fourth, and the incoming-only connection last.
  ASSERT_EQ(connections.size(), 5u);
  EXPECT_EQ(connections[3].name, kBridgeConnectionName);
  EXPECT_EQ(connections[3].deviceName, kBridgeMiniportDescription);
  EXPECT_EQ(connections[4].characteristics & platform::kNccfIncomingOnly,
            platform::kNccfIncomingOnly);
  ASSERT_TRUE(
      platform::EnableConnectionSharing(connections[2].guid, platform::SharingType::Public));
  EXPECT_TRUE(platform::EnumEveryConnection()[2].sharingEnabled);

  // A program that goes away holding the lock does not keep it.
  ASSERT_TRUE(platform::AcquireNetCfgWriteLock("HUBWELL", 0));
  // The daemon frees a departed program's lock on its own time, so this polls for up to 100 × 20
  // ms = 2 s.
  SimClient::Instance().Disconnect();
  std::string state;
  for (int i = 0; i < 100; ++i) {
    state = Wlansim("netcfg").out;
    if (Has(state, "free")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(state, "network configuration lock: free\n");
  // Taken out of the bridge, the wired card gets its own address back.
  EXPECT_TRUE(platform::InvokeConnectionCommand(kConnectionsFolderName, "Local Area Connection",
                                                platform::kBridgeRemoveCommand));
  EXPECT_TRUE(Has(IpLine(0), "  10.0.2.15  ")) << IpLine(0);
}

TEST_F(NetworkCli, NetshSetsAnAddressOrChangesNothing) {
  Result r = Netsh(
      "interface ip set address 'Local Area Connection' static 192.168.9.5 "
      "255.255.255.0 192.168.9.1 20");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "Ok.\n");
  EXPECT_TRUE(Has(IpLine(0), "  192.168.9.5      255.255.255.0    gateway 192.168.9.1  "))
      << IpLine(0);
  EXPECT_TRUE(IpLine(0).ends_with("static"));
  // Keywords are matched without regard to case. With no gateway given, the gateway shows as
  // 0.0.0.0.
  r = Netsh(
      "INTERFACE IP SET ADDRESS 'Wireless Network Connection 2' STATIC 10.9.0.1 "
      "255.255.0.0");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(IpLine(2), "10.9.0.1         255.255.0.0      gateway 0.0.0.0  ")) << IpLine(2);

  // Snapshot taken before the refused cases, so the check after them proves none changed anything.
  const std::string before = Wlansim("ip").out;
  struct Refused {
    const char* args;
    const char* says;
  };
  // Each case expects status 1 and one line of output. A gateway without a metric, extra words, a
  // shortened keyword and a quoted command are all syntax errors. A newline in a name comes back
  // as '?'.
  const Refused refused[] = {
      {"interface ip set address 'Local Area Connection' static 192.168.9.256 255.255.255.0",
       "'192.168.9.256' is not a valid IP address"},
      {"interface ip set address 'Local Area Connection' static 192.168.9.6 255.255.0.255",
       "'255.255.0.255' is not a contiguous subnet mask"},
      {"interface ip set address 'Local Area Connection' static 192.168.9.6 255.255.255.0 "
       "192.168.9.1 x",
       "'x' is not a valid gateway metric"},
      {"interface ip set address 'Local Area Connection' static 192.168.9.6 255.255.255.0 "
       "1.2.3 20",
       "'1.2.3' is not a valid gateway address"},
      {"interface ip set address 'Local Area Connection 7' dhcp",
       "no connection named \"Local Area Connection 7\""},
      {"interface ip set address 'Incoming Connections' dhcp", "has no network adapter"},
      {"interface ip set address 'Local Area Connection' static 192.168.9.6",
       "The syntax is not valid"},
      {"interface ip set address 'Local Area Connection' static 192.168.9.6 255.255.255.0 "
       "192.168.9.1",
       "The syntax is not valid"},
      {"interface ip set address 'Local Area Connection' dhcp now", "The syntax is not valid"},
      {"interface ip set address 'Local Area Connection' manual", "The syntax is not valid"},
      {"interface ip set addr 'Local Area Connection' dhcp", "The syntax is not valid"},
      {"", "The syntax is not valid"},
      {"'interface ip set address' 'Local Area Connection' dhcp", "The syntax is not valid"},
      {"interface ip set address 'Local Area Connection\n' dhcp",
       "no connection named \"Local Area Connection?\""},
  };
  for (const Refused& c : refused) {
    r = Netsh(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.args << ": " << r.out;
    EXPECT_TRUE(Has(r.out, c.says)) << c.args << ": " << r.out;
  }
  EXPECT_EQ(Wlansim("ip").out, before);

  // DHCP restores the default DHCP address.
  r = Netsh("interface ip set address 'Local Area Connection' dhcp");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "Ok.\n");
  EXPECT_TRUE(Has(IpLine(0), "10.0.2.15        255.255.255.0    gateway 10.0.2.2  ")) << IpLine(0);
  EXPECT_TRUE(IpLine(0).ends_with("DHCP"));
  EXPECT_EQ(Netsh("--help").status, 0);

  // Installed as <root>/system/netsh it serves that machine root without being told.
  const auto installed = platform::SystemDirectory() / "netsh";
  // The copy runs with the machine variable unset and XDG_DATA_HOME pointing elsewhere. The change
  // landing here, with nothing created elsewhere, shows netsh found the machine from its own
  // location.
  std::filesystem::copy_file(platform::testing::BinDir() / "netsh", installed);
  const auto elsewhere = machine_.Root() / "temp" / "elsewhere";
  r = testing::RunCli(machine_.Root(), installed,
                      "interface ip set address 'Wireless Network Connection 2' dhcp",
                      "env -u TARSEL_MACHINE XDG_DATA_HOME='" + elsewhere.string() + "'");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(IpLine(2).ends_with("DHCP")) << IpLine(2);
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

TEST_F(NetworkCli, StationsShowTheAddressTheyObtained) {
  // The new board becomes adapter 0003, which DaemonDevice(3) opens through the daemon.
  ASSERT_EQ(Wlansim("plug 5").status, 0);
  UseSimulatorDaemon();
  testing::DaemonDevice device(3);
  ASSERT_TRUE(device.Valid());
  // Access-point mode and the SSID must be set before stations can associate, and they show no
  // address yet.
  ASSERT_TRUE(device.SetU32(adapter::QV_OID_802_11_SET_AP_MODE, 1));
  ASSERT_TRUE(device.SetSsid("TARSEL"));
  ASSERT_EQ(Wlansim("sta add 02:5A:00:00:00:01 --ssid TARSEL").status, 0);
  ASSERT_EQ(Wlansim("sta add 02:5A:00:00:00:02 --ssid TARSEL").status, 0);
  EXPECT_EQ(Wlansim("sta list").out,
            "02:5A:00:00:00:01  associated\n02:5A:00:00:00:02  associated\n");

  // Only the miniport is installed here. It becomes adapter 0004, under which arp lists the
  // stations.
  ASSERT_TRUE(platform::AcquireNetCfgWriteLock("HUBWELL", 0));
  ASSERT_EQ(
      platform::InstallNetComponent("HUBWELL", platform::kNetClassGuid, kBridgeMiniportId,
                                    platform::WindowsDirectory() / "inf" / kBridgeMiniportInf),
      platform::kHresultOk);
  platform::ReleaseNetCfgWriteLock("HUBWELL");
  // The bridge has an address (and its stations theirs) while the wired card is a member.
  for (const char* member : {"Wireless Network Connection 3", "Local Area Connection"}) {
    // arp is still empty after only the wireless board has joined, so neighbours appear only once
    // the wired card is a member too.
    EXPECT_EQ(Wlansim("arp").out, "");
    ASSERT_TRUE(platform::InvokeConnectionCommand(kConnectionsFolderName, member,
                                                  platform::kBridgeAddCommand));
  }
  // The stations get addresses on the bridge's 10.0.2 subnet.
  EXPECT_EQ(Wlansim("sta list").out,
            "02:5A:00:00:00:01  associated 10.0.2.101\n02:5A:00:00:00:02  associated 10.0.2.102\n");
  EXPECT_EQ(Wlansim("arp").out,
            "0004  10.0.2.101       02:5A:00:00:00:01\n"
            "0004  10.0.2.102       02:5A:00:00:00:02\n");
  const std::vector<platform::IpNetEntry> bridged = {{6, "10.0.2.101", {2, 0x5A, 0, 0, 0, 1}},
                                                     {6, "10.0.2.102", {2, 0x5A, 0, 0, 0, 2}}};
  // The in-process IP helper returns the same two neighbours as the `arp` listing.
  EXPECT_EQ(platform::GetIpNetTable(), bridged);
  for (const char* member : {"Wireless Network Connection 3", "Local Area Connection"}) {
    ASSERT_TRUE(platform::InvokeConnectionCommand(kConnectionsFolderName, member,
                                                  platform::kBridgeRemoveCommand));
  }
  // As the private side, board 0003 hands its stations addresses in the private 192.168.0 subnet.
  ASSERT_EQ(Wlansim("share private 'Wireless Network Connection 3'").status, 0);
  EXPECT_EQ(Wlansim("sta list").out,
            "02:5A:00:00:00:01  associated 192.168.0.101\n"
            "02:5A:00:00:00:02  associated 192.168.0.102\n");
  EXPECT_EQ(Wlansim("arp").out,
            "0003  192.168.0.101    02:5A:00:00:00:01\n"
            "0003  192.168.0.102    02:5A:00:00:00:02\n");

  // The drop request reaches the driver through the daemon as it is (the hold-off that follows
  // runs on the daemon's real clock and is checked in process); a station that is not there is
  // refused.
  ASSERT_TRUE(
      device.Set(adapter::QV_OID_802_11_DROP_STA, std::vector<uint8_t>{2, 0x5A, 0, 0, 0, 1, 0, 0}));
  EXPECT_FALSE(
      device.Set(adapter::QV_OID_802_11_DROP_STA, std::vector<uint8_t>{2, 0x5A, 0, 0, 0, 9, 0, 0}));
}

}  // namespace
}  // namespace sim
