// The wlansimd path: the built wlansim and wlansimd on a private machine root, and the daemon's
// IP helper backend in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "adapter/driver_library.h"
#include "platform/devices.h"
#include "platform/iphelper.h"
#include "platform/testing/temp_machine.h"
#include "sim/client.h"

namespace sim {
namespace {

struct Result {
  int status = -1;
  std::string out, err;
};

class WlansimCli : public ::testing::Test {
 protected:
  ~WlansimCli() override {
    Run("shutdown");
    SimClient::Instance().Disconnect();
  }

  Result Run(const std::string& args) {
    Result r;
    const auto errFile = machine_.Root() / "cli-stderr.txt";
    const std::string cmd = "TARSEL_MACHINE='" + machine_.Root().string() + "' '" +
                            (platform::testing::BinDir() / "wlansim").string() + "' " + args +
                            " 2>'" + errFile.string() + "'";
    r.status = platform::testing::RunCommand(cmd, &r.out);
    std::ifstream in(errFile);
    std::stringstream s;
    s << in.rdbuf();
    r.err = s.str();
    return r;
  }

  platform::testing::TempMachine machine_;
};

TEST_F(WlansimCli, NetworksAndDriverStateThroughTheDaemon) {
  Result r =
      Run("net add Attic --security wep --key 0102030405 --channel 2 --rssi -77 --wep-shared");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("added Attic (02:1A:11:00:01:00)"), std::string::npos) << r.out;

  r = Run("net range CafeOpen out");
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run("net");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Attic                             02:1A:11:00:01:00  ch  2   -77 dBm  "
                       "infrastructure  wep (shared)       in range"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("CafeOpen"), std::string::npos);
  EXPECT_NE(r.out.find("out of range"), std::string::npos);

  EXPECT_EQ(Run("probe 2 incapable --cipher 4").status, 0);
  r = Run("state 2");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line :
       {"board 0002\n", "  radio:                   on\n", "  association:             none\n",
        "  WPA probe:               incapable, best cipher 4\n",
        "  IP address:              0.0.0.0 (DHCP, no lease)\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
  r = Run("authorize 1 yes");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("has no link"), std::string::npos) << r.err;

  r = Run("net remove Attic");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Run("net").out.find("Attic"), std::string::npos);
  EXPECT_EQ(Run("net remove Attic").status, 1);
}

TEST_F(WlansimCli, BadArgumentsGetOneLineAndStatusTwo) {
  const char* cases[] = {
      "state x",
      "state 1 2",
      "net frob",
      "net add",
      "net add X --channel 15",
      "net add X --rssi loud",
      "net add X --security wpa3",
      "net add X --security wep --key abc",
      "net add X --passphrase short",
      "net add X --bssid 02:00",
      "net add 123456789012345678901234567890123",
      "net add X --delay",
      "net remove",
      "net rssi X",
      "net rssi X 5",
      "net range X sideways",
      "probe 1",
      "probe 1 maybe",
      "probe 1 capable --cipher 5",
      "probe 1 capable --cipher",
      "authorize 1",
      "authorize 1 perhaps",
  };
  for (const char* args : cases) {
    Result r = Run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
  }
  Result help = Run("--help");
  for (const char* command : {"state [N]", "net add SSID", "net remove", "net rssi", "net range",
                              "probe N", "authorize N"}) {
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  }
}

TEST_F(WlansimCli, DaemonIpHelperAnswersForTheBoards) {
  UseSimulatorDaemon();
  auto adapters = platform::GetAdaptersInfo();
  ASSERT_EQ(adapters.size(), 3u);  // the default machine: wired card and two boards
  EXPECT_EQ(adapters[0].ipAddresses, std::vector<std::string>{"10.0.2.15"});
  EXPECT_FALSE(adapters[0].dhcpEnabled);
  EXPECT_EQ(adapters[1].index, 3u);
  EXPECT_EQ(adapters[1].ipAddresses, std::vector<std::string>{"0.0.0.0"});
  EXPECT_EQ(adapters[1].dhcpServer, "255.255.255.255");
  EXPECT_TRUE(adapters[1].dhcpEnabled);
  EXPECT_FALSE(adapters[1].name.empty());
  EXPECT_TRUE(platform::IpReleaseAddress(3));
  EXPECT_FALSE(platform::IpRenewAddress(3));  // no link
  EXPECT_FALSE(platform::IpReleaseAddress(2));
  adapter::InstallDriverLibrary(nullptr);
  platform::SetDeviceBackend(nullptr);
  platform::SetIpHelperBackend(nullptr);
}

}  // namespace
}  // namespace sim
