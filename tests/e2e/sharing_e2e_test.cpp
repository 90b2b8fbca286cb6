// The network side across processes, with the programs as scripts/install lays them out: the
// bridge installed from its INF files, the wired card and the board joined in it with the
// addresses following, connection sharing with the board as the private side, the netsh
// stand-in, and a held network configuration lock holding a bridge change back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/e2e/process_fixture.h"

namespace e2e {
namespace {

constexpr const char* kWired = "Local Area Connection";
constexpr const char* kBoard = "Wireless Network Connection";
constexpr const char* kStation = "02:5A:00:00:00:01";

class SharingScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    Result installed = s_.Install();
    ASSERT_EQ(installed.status, 0) << installed.err;
    // As ./run does: the simulator starts, and sets up the new machine's system files.
    ASSERT_EQ(Wlansim("boards").status, 0);
  }
  // The installed tools.
  Result Wlansim(const std::string& args) {
    return s_.RunAt(s_.Root() / "programs/bin/wlansim", args);
  }
  Result Netsh(const std::string& args) { return s_.RunAt(s_.Root() / "system/netsh", args); }
  Result Driver(const std::string& args) { return s_.Run("sharing_driver", args); }
  std::string IpOf(const std::string& connection) {
    return LineWith(Wlansim("ip").out, connection + "  ");
  }
  std::string StationLine() { return LineWith(Wlansim("sta list").out, kStation); }

  Scenario s_;
};

TEST_F(SharingScenario, TheBridgeCarriesTheWiredAddressAndGatewayModeSharesTheBoard) {
  // Install: both INFs go to the store, the bridge card and its connection exist.
  Result install = Driver("install-bridge find-bridge");
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  const std::filesystem::path inf = s_.Root() / "windows/inf";
  int stored = 0;
  for (const auto& e : std::filesystem::directory_iterator(inf)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("oem", 0) != 0) continue;
    const std::string bytes = ReadFile(e.path());
    stored += bytes == ReadFile(inf / "netbrdgs.inf") || bytes == ReadFile(inf / "netbrdgm.inf");
  }
  EXPECT_EQ(stored, 2);
  EXPECT_TRUE(Contains(Wlansim("connections").out, "Network Bridge"));
  EXPECT_TRUE(Contains(LineWith(Wlansim("boards").out, "MAC Bridge Miniport"), "bridge"));

  // The board runs a cell and a station joins it.
  ASSERT_EQ(s_.Run("ap_profile_driver", "0001 to-ap ssid=Attic").status, 0);
  ASSERT_EQ(Wlansim(std::string("sta add ") + kStation + " --ssid Attic").status, 0);
  EXPECT_EQ(StationLine(), std::string(kStation) + "  associated");

  // Access-point mode: the wired card and the board in the bridge, the bridge on the wired
  // address, the members without one, the station on the wired subnet.
  Result added =
      Driver(std::string("add '") + kWired + "' add '" + kBoard + "' bound 0000 bound 0001");
  ASSERT_EQ(added.status, 0) << added.out << added.err;
  EXPECT_TRUE(Contains(added.out, "0000 bound\n0001 bound\n")) << added.out;
  EXPECT_TRUE(Contains(IpOf("Network Bridge"), "10.0.2.15")) << Wlansim("ip").out;
  EXPECT_TRUE(Contains(IpOf(kWired), "0.0.0.0"));
  EXPECT_EQ(StationLine(), std::string(kStation) + "  associated 10.0.2.101");

  // A static bridge address through the installed netsh; a bad one is refused and changes
  // nothing; back to DHCP through the controller's command line.
  Result netsh =
      Netsh("interface ip set address 'Network Bridge' static 10.0.2.50 255.255.255.0 10.0.2.2 20");
  EXPECT_EQ(netsh.status, 0) << netsh.out;
  EXPECT_EQ(netsh.out, "Ok.\n");
  EXPECT_TRUE(Contains(IpOf("Network Bridge"), "10.0.2.50"));
  for (const char* bad :
       {"static 10.0.2.300 255.255.255.0", "static 10.0.2.51 255.0.255.0", "static 10.0.2.52"}) {
    Result refused = Netsh(std::string("interface ip set address 'Network Bridge' ") + bad);
    EXPECT_NE(refused.status, 0) << bad;
    EXPECT_TRUE(Contains(IpOf("Network Bridge"), "10.0.2.50")) << bad;
  }
  Result dhcp = Driver("ip-dhcp");
  EXPECT_EQ(dhcp.status, 0) << dhcp.out << dhcp.err;
  EXPECT_TRUE(Contains(IpOf("Network Bridge"), "10.0.2.15"));
  EXPECT_NE(Driver("ip-static 10.0.2.300 255.255.255.0").status, 0);
  EXPECT_TRUE(Contains(IpOf("Network Bridge"), "10.0.2.15"));

  // Out of the bridge: the wired card has its address again.
  Result removed =
      Driver(std::string("remove '") + kWired + "' remove '" + kBoard + "' bound 0001");
  ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
  EXPECT_TRUE(Contains(removed.out, "0001 not bound"));
  EXPECT_TRUE(Contains(IpOf(kWired), "10.0.2.15"));
  EXPECT_TRUE(Contains(IpOf("Network Bridge"), "0.0.0.0"));
  EXPECT_EQ(StationLine(), std::string(kStation) + "  associated");

  // Gateway mode: the wired card public, the board private at 192.168.0.1.
  Result shared = Driver(
      "public 'Gigabit Ethernet Adapter' private '802.11g MiniPCI Wireless Network Adapter'");
  ASSERT_EQ(shared.status, 0) << shared.out << shared.err;
  EXPECT_EQ(Wlansim("share").out, std::string("public: ") + kWired + "\nprivate: " + kBoard + "\n");
  EXPECT_TRUE(Contains(IpOf(kBoard), "192.168.0.1 "));
  EXPECT_EQ(StationLine(), std::string(kStation) + "  associated 192.168.0.101");
  ASSERT_EQ(Driver("reset").status, 0);
  EXPECT_EQ(Wlansim("share").out, "public: none\nprivate: none\n");
}

TEST_F(SharingScenario, AHeldNetworkConfigurationLockHoldsTheBridgeChangeBack) {
  ASSERT_EQ(Driver("install-bridge").status, 0);
  ASSERT_EQ(Wlansim("netcfg lock Tester").status, 0);

  const std::filesystem::path out = s_.Root() / "temp" / "driver.out";
  Result waited;
  std::thread driver(
      [&] { waited = Driver(std::string("add '") + kWired + "' > " + ShellQuote(out.string())); });
  // The driver is asking for the lock; while Tester holds it the bridge stays as it was.
  bool asking = false;
  for (int i = 0; i < 500 && !asking; ++i) {
    asking = Contains(ReadFile(out), "asking for the network configuration lock");
    if (!asking) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(asking);
  EXPECT_TRUE(Contains(Wlansim("netcfg").out, "held by Tester"));
  EXPECT_TRUE(Contains(Wlansim("bridge").out, "members: none"));

  ASSERT_EQ(Wlansim("netcfg unlock").status, 0);
  driver.join();
  EXPECT_EQ(waited.status, 0) << ReadFile(out) << waited.err;
  EXPECT_TRUE(Contains(ReadFile(out), std::string("add ") + kWired + " ok"));
  EXPECT_TRUE(Contains(Wlansim("bridge").out, std::string("members: ") + kWired));
}

}  // namespace
}  // namespace e2e
