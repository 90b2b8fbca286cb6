// A connect pass across processes: wlansimd, Linkwell_Auth and a driver program that loads a
// WPA2-PSK preferred network and asks the connect worker to join it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/kernel_objects.h"
#include "platform/registry.h"
#include "station/auth/auth_link.h"
#include "station/connection/configuration.h"
#include "tests/e2e/process_fixture.h"

namespace e2e {
namespace {

// The driver key of board 0001, relative to HKLM. The profiles saved here are what
// connect_pass_driver loads for the first supported adapter.
constexpr const char* kDriverKey =
    "System\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\0001";

TEST(ConnectScenario, APassJoinsAWpa2PskNetworkAndTheServiceAuthorisesThePort) {
  Scenario s;
  ASSERT_EQ(s.Run("wlansim", "boards").status, 0);  // the default machine, its driver keys
  station::Configuration config;
  station::WirelessProfile home;
  home.SetSsid("HomeNet");
  home.authMode = 4;
  home.cipher = 4;
  ASSERT_TRUE(station::ApplyPskEntry(home, "linkwell-demo"));
  config.AddOrReplaceStored(home);
  station::WirelessProfile cafe;
  cafe.SetSsid("CafeOpen");
  config.AddOrReplaceStored(cafe);
  config.MoveDown(cafe);  // HomeNet first
  ASSERT_TRUE(config.Save(kDriverKey));

  ASSERT_TRUE(platform::RegPutString(platform::RegRoot::LocalMachine, "Software\\Brevant\\Linkwell",
                                     "InstallDir", platform::testing::BinDir().string() + "/"));
  ASSERT_TRUE(station::auth::StartAuthService());
  // The service counts as up once its shared mapping opens for reading. It is polled up to 200
  // times at 20 ms, about 4 s.
  bool up = false;
  for (int i = 0; i < 200 && !up; ++i) {
    platform::FileMapping m;
    up = platform::OpenFileMapping(platform::MappingAccess::Read, station::auth::kAuthMappingName,
                                   &m) == platform::KernelResult::Ok;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(up);

  Result pass = s.Run("connect_pass_driver");
  EXPECT_EQ(pass.status, 0) << pass.out << pass.err;
  // The driver program must join the first stored network, HomeNet, and read status byte 1 from
  // the service.
  EXPECT_EQ(pass.out, "joined HomeNet\nstatus 1\n");
  Result state = s.Run("wlansim", "state 1");
  // The simulated board's own state must show the association and the authorised port, not just
  // the driver program's report.
  EXPECT_NE(state.out.find("association:             \"HomeNet\""), std::string::npos) << state.out;
  EXPECT_NE(state.out.find("port authorised:         yes"), std::string::npos) << state.out;
  station::auth::ShutdownAuthService();
}

}  // namespace
}  // namespace e2e
