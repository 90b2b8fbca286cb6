/*
 * Checks how simulated boards appear through the platform's IP helper. The board takes its
 * identity from the world's board list, and the wired card has a static address. The board holds a
 * DHCP lease only while its station driver has a usable link. Each test plugs the wired card and
 * then one board, and programs the board's driver with OID requests on a handle to its device. It
 * then reads the adapters back through GetAdaptersInfo, IpReleaseAddress and IpRenewAddress, which
 * take interface indexes.
 */
#include <gtest/gtest.h>

#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "common/bytes.h"
#include "platform/clock.h"
#include "platform/iphelper.h"
#include "sim/testing.h"

namespace sim {
namespace {

using namespace adapter;

// A wired card (adapter 0, interface 2) and one board (adapter 1, interface 3), seen through the
// platform's IP helper as the programs see them.
class StationIp : public ::testing::Test {
 protected:
  void SetUp() override {
    // Plug order fixes the numbering: the wired card becomes adapter 0 (interface 2) and the board
    // adapter 1 (interface 3).
    ASSERT_EQ(m_.Plug(kWiredProduct), 0);
    ASSERT_EQ(m_.Plug(0), 1);
    // Requests reach the board through a handle on its device name, built from the service name
    // the world gives board 1.
    handle_ = m_.world().OpenHandle("\\Device\\" + m_.world().Boards()[1].serviceName);
  }

  void SetU32(uint32_t oid, uint32_t v) {
    uint8_t b[4];
    common::StoreU32(b, v);
    uint32_t got = 0;
    ASSERT_EQ(m_.world().Request(handle_, 1, oid, b, 4, &got), 0u);
  }
  void Join(const std::string& ssid, uint32_t auth, uint32_t encryption) {
    // The SSID is set last, so the association is judged against the mode, authentication and
    // encryption already in place.
    SetU32(OID_802_11_INFRASTRUCTURE_MODE, 1);
    SetU32(OID_802_11_AUTHENTICATION_MODE, auth);
    SetU32(OID_802_11_WEP_STATUS, encryption);
    uint8_t b[Ssid::kSize];
    Ssid::FromText(ssid).Encode(b);
    uint32_t got = 0;
    ASSERT_EQ(m_.world().Request(handle_, 1, OID_802_11_SSID, b, sizeof(b), &got), 0u);
  }
  platform::IpAdapterInfo Board() {
    auto all = platform::GetAdaptersInfo();
    EXPECT_EQ(all.size(), 2u);
    // On a wrong count an empty record is returned, so the caller's checks fail instead of
    // indexing past the list.
    return all.size() == 2 ? all[1] : platform::IpAdapterInfo{};
  }
  void ExpectNoAddress() {
    auto a = Board();
    // A zero address, DHCP on and the broadcast address as server is how the helper shows a board
    // without a lease.
    EXPECT_EQ(a.ipAddresses, std::vector<std::string>{"0.0.0.0"});
    EXPECT_EQ(a.dhcpServer, "255.255.255.255");
    EXPECT_TRUE(a.dhcpEnabled);
  }

  platform::ScopedVirtualClock clock_;
  testing::SimMachine m_;
  uint64_t handle_ = 0;
};

TEST_F(StationIp, AdaptersCarryTheirIdentityAndTheWiredCardIsStatic) {
  auto all = platform::GetAdaptersInfo();
  ASSERT_EQ(all.size(), 2u);
  const auto boards = m_.world().Boards();
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(all[i].index, i + 2);
    EXPECT_EQ(all[i].name, boards[i].netCfgInstanceId);
    EXPECT_EQ(all[i].description, boards[i].description);
    EXPECT_EQ(all[i].address, boards[i].mac);
  }
  EXPECT_EQ(all[0].ipAddresses, std::vector<std::string>{"10.0.2.15"});
  EXPECT_EQ(all[0].ipMask, "255.255.255.0");
  EXPECT_EQ(all[0].gateway, "10.0.2.2");
  EXPECT_FALSE(all[0].dhcpEnabled);
  // The static wired card takes neither release nor renew, just as an index no adapter has.
  EXPECT_FALSE(platform::IpReleaseAddress(2));
  EXPECT_FALSE(platform::IpRenewAddress(2));
  EXPECT_FALSE(platform::IpRenewAddress(9));
  ExpectNoAddress();

  // An unplugged board is no adapter of the system.
  std::string error;
  ASSERT_TRUE(m_.world().Unplug(1, &error));
  EXPECT_EQ(platform::GetAdaptersInfo().size(), 1u);
  EXPECT_FALSE(platform::IpReleaseAddress(3));
}

TEST_F(StationIp, AnAssociationObtainsALeaseThatReleaseAndRenewMove) {
  Join("CafeOpen", kAuthOpen, kEncDisabled);  // the environment's second network
  auto a = Board();
  EXPECT_EQ(a.ipAddresses, std::vector<std::string>{"192.168.11.101"});
  EXPECT_EQ(a.ipMask, "255.255.255.0");
  EXPECT_EQ(a.gateway, "192.168.11.1");
  EXPECT_EQ(a.dhcpServer, "192.168.11.1");

  // Release clears the address, and renew brings the same one back while the link stays up.
  EXPECT_TRUE(platform::IpReleaseAddress(3));
  ExpectNoAddress();
  EXPECT_TRUE(platform::IpRenewAddress(3));
  EXPECT_EQ(Board().ipAddresses, std::vector<std::string>{"192.168.11.101"});

  // Out of range: no address and nothing to renew from; back in range: a new lease.
  m_.world().EditEnvironment([](RadioEnvironment& env) {
    env.Find("CafeOpen")->inRange = false;
    return true;
  });
  // Leaving range drops the link and the lease with it, so renew fails, yet release still succeeds
  // on the listed adapter.
  ExpectNoAddress();
  EXPECT_FALSE(platform::IpRenewAddress(3));
  EXPECT_TRUE(platform::IpReleaseAddress(3));
  m_.world().EditEnvironment([](RadioEnvironment& env) {
    env.Find("CafeOpen")->inRange = true;
    return true;
  });
  // No renew is needed here: the rejoin after the edit obtains a new lease by itself.
  EXPECT_EQ(Board().ipAddresses, std::vector<std::string>{"192.168.11.101"});
}

TEST_F(StationIp, WpaLinksGetTheirAddressOnceThePortIsAuthorised) {
  Join("LabWPA", kAuthWpaPsk, kEncTkipEnabled);
  // Until the port is authorised the WPA link is not usable, so no lease comes and renew fails.
  ExpectNoAddress();
  EXPECT_FALSE(platform::IpRenewAddress(3));
  std::string error;
  ASSERT_TRUE(m_.world().AuthorizePort(1, true, &error)) << error;
  EXPECT_EQ(Board().ipAddresses, std::vector<std::string>{"192.168.13.101"});
}

TEST_F(StationIp, AnIbssOfOurOwnHasNoDhcpServer) {
  SetU32(OID_802_11_INFRASTRUCTURE_MODE, 0);
  uint8_t b[Ssid::kSize];
  Ssid::FromText("Lonely").Encode(b);
  uint32_t got = 0;
  ASSERT_EQ(m_.world().Request(handle_, 1, OID_802_11_SSID, b, sizeof(b), &got), 0u);
  // Mode 0 with an SSID nobody has starts an IBSS of the board's own, which links but has no DHCP
  // server to lease from.
  ExpectNoAddress();
  EXPECT_FALSE(platform::IpRenewAddress(3));
}

}  // namespace
}  // namespace sim
