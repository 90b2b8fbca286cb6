// The snapshot the pages read, against an access-point board of the in-process simulator with a
// seeded profile, stations that joined it, an access list and a static address: each tag's text
// from it, that taking it changes nothing (registry, driver, service), and what it holds when a
// value cannot be read, there is no holder, or the holder mutex stays taken.
#include "ap/web/admin_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "adapter/driver_library.h"
#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "adapter/station_oids.h"
#include "ap/config/access_control.h"
#include "ap/config/admin_password.h"
#include "ap/config/ap_adapter.h"
#include "ap/config/ap_config.h"
#include "ap/config/driver_switch.h"
#include "ap/config/process_state.h"
#include "ap/config/profile_registry.h"
#include "ap/config/wep_keys.h"
#include "ap/web/tag_scanner.h"
#include "common/bytes.h"
#include "platform/clock.h"
#include "platform/fileinfo.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "sim/testing.h"
#include "sim/world.h"

namespace ap::web {
namespace {

using Values = std::map<std::string, std::string>;

class NoSink : public AdminPasswordSink {
 public:
  void ReplaceCurrentPassword(std::string_view) override {}
};

constexpr const char* kSsid = "Quay \"7\" <&>'s";
constexpr const char* kSsidHtml = "Quay &quot;7&quot; &lt;&amp;&gt;&#39;s";
constexpr const char* kKey1 = "0A1b2C3d4E";      // entered as hex digits
constexpr const char* kKey2 = "Quay<Key>&\"05";  // 13 ASCII characters, the key in use

// A profile as the web forms would have left it: channel 11, shared key with WEP on, key 2 in
// use, an emptied key 3 and no key 4, long preamble, own thresholds and rates.
Values Seed() {
  return {
      {"SSID", kSsid},        {"Channel", "11"},
      {"AuthenType", "1"},    {"Encryption", "1"},
      {"WEPKeyUse", "2"},     {"WEPKeyLen", "1"},
      {"WEPKeyType", "1"},    {"WEPKey1", kKey1},
      {"WEPKey1_TYPE", "HS"}, {"WEPKey2", AsciiToHex(kKey2)},
      {"WEPKey2_TYPE", "AL"}, {"WEPKey3", ""},
      {"PreambleType", "0"},  {"RtsThresh", "2000"},
      {"FragThresh", "1500"}, {"SAP_RATESET", "2"},
      {"SAP_RATE", "11"},     {"SAP_PASSWORD", "s3cret"},
  };
}

class AdminSnapshotSim : public ::testing::Test {
 protected:
  AdminSnapshotSim() {
    State().Reset();
    SetAdminPasswordSink(&sink_);
  }
  ~AdminSnapshotSim() override {
    ClearCurrentHolder();
    SetAdminPasswordSink(nullptr);
    State().Reset();
  }

  sim::World& World() { return machine_.world(); }
  static std::string Card(int number) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04d", number);
    return text;
  }
  std::string ProfileKey() const { return ProfileKeyPathOf(sim::DriverKeyPath(board_)); }

  // As the controller brings the access point up: the board's profile seeded, the switch to the
  // access-point driver, the profile loaded, the holder made current. Then two stations join,
  // the access list denies a third, and the board's connection gets a static address.
  void BringUp() {
    board_ = machine_.Plug(1);
    ASSERT_GE(board_, 0);
    for (const auto& [name, text] : Seed()) {
      ASSERT_TRUE(
          platform::RegPutString(platform::RegRoot::LocalMachine, ProfileKey(), name, text));
    }
    ApConfig config(1, Card(board_));
    ASSERT_TRUE(SwitchToAccessPoint(config));
    ASSERT_TRUE(config.LoadConfiguration());
    ASSERT_TRUE(config.Acl().Add("02:5A:00:00:00:0C"));
    ASSERT_TRUE(config.Acl().SetPolicy(kPolicyDeny));
    ASSERT_TRUE(SetCurrentHolder(std::make_unique<ApAdapter>(1, Card(board_))));

    ASSERT_TRUE(World().EditEnvironment([](sim::RadioEnvironment& env) {
      for (uint8_t last : {0x21, 0x22}) {
        sim::ClientStation s;
        s.mac = sim::Mac{0x02, 0x5A, 0x00, 0x00, 0x00, last};
        s.ssid = kSsid;
        s.shared = true;
        s.key = kKey2;
        s.keyIndex = 2;
        s.rssi = last == 0x21 ? -47 : -63;
        env.stations.push_back(s);
      }
      return true;
    }));
    for (const auto& b : World().Boards()) {
      if (b.number == board_) mac_ = b.mac;
    }
    std::string connection, error;
    for (const auto& c : World().Connections()) {
      if (c.guid == Guid()) connection = c.name;
    }
    sim::AddressSetting a{sim::AddressSource::Static, "192.168.1.10", "255.255.254.0",
                          "192.168.7.254", 20};
    ASSERT_TRUE(World().SetConnectionAddress(connection, a, &error)) << error;
  }
  std::string Guid() {
    for (const auto& b : World().Boards()) {
      if (b.number == board_) return b.netCfgInstanceId;
    }
    return {};
  }
  // The set requests the board received since its log was cleared.
  std::vector<uint32_t> Sets() {
    std::vector<uint32_t> sets;
    World().WithBoard(board_, [&](sim::Board& b) {
      for (const auto& e : b.Log()) {
        if (e.kind == sim::LogKind::Request && e.direction == adapter::kDirSet) {
          sets.push_back(e.oid);
        }
      }
    });
    return sets;
  }
  void ClearLog() {
    World().WithBoard(board_, [](sim::Board& b) { b.ClearLog(); });
  }

  platform::ScopedVirtualClock clock_;
  sim::testing::SimMachine machine_;
  NoSink sink_;
  int board_ = -1;
  sim::Mac mac_{};
};

TEST_F(AdminSnapshotSim, TagsShowTheProfileTheDriverAndTheAddresses) {
  BringUp();
  ASSERT_TRUE(platform::EnsureWirelessService());
  platform::StartService("WZCSVC");
  const std::string registry = platform::RegExportAll();
  ClearLog();

  const AdminSnapshot s = TakeAdminSnapshot(true);
  // Read only: no registry value, no set request, no service touched.
  EXPECT_EQ(platform::RegExportAll(), registry);
  EXPECT_EQ(Sets(), std::vector<uint32_t>{});
  EXPECT_EQ(platform::QueryServiceState("WZCSVC"), platform::ServiceState::Running);
  ASSERT_TRUE(s.haveAdapter);

  struct Row {
    const char* name;
    std::optional<std::string> text;  // nullopt: the tag disappears
    bool part = false;                // `text` is a part of the expansion
  };
  const std::string mac = common::FormatMac(mac_);
  const Row rows[] = {
      {"SSID", std::string(kSsidHtml) + "'"},
      {"CHANNEL", "11"},
      {"CHANNEL_SELECT", "<option>10</option><option selected>11</option><option>12</option>",
       true},
      {"DRIVER_VERSION", "2.1.0.40"},  // the access-point driver now under the service's name
      {"IP_ADDRESS", "192.168.1.10"},
      {"IP_ADDRESS_WITH_PORT", "192.168.1.10:8080"},
      {"GW_AP_HOME", "indexG.asp"},
      {"W_MENU_HTM", "w_menu.asp"},
      {"NET_MASK", "255.255.254.0"},
      {"DHCP_STATUS", "OFF"},
      {"MAC_ADDRESS", mac},
      {"AUTHENTICATION_TYPE", "Shared Authentication"},
      {"WEP_STATUS", "ON"},
      {"LINK_SPEED", "11Mbps"},
      {"ASSC_CLIENT_COUNT", "2"},
      {"ASSC_LIST",
       "<tr><td align=\"center\">0</td><td align=\"center\">02:5A:00:00:00:21</td>"
       "<td align=\"center\">Associated</td></tr>"
       "<tr><td align=\"center\">1</td><td align=\"center\">02:5A:00:00:00:22</td>"
       "<td align=\"center\">Associated</td></tr>"},
      // The details come from the driver's own request: each station with its signal.
      {"ASSC_DETAILS", "<th scope=\"row\" class=\"mono\">02:5A:00:00:00:21</th>", true},
      {"ASSC_DETAILS", "<td>-47 dBm</td>", true},
      {"ASSC_DETAILS", "<th scope=\"row\" class=\"mono\">02:5A:00:00:00:22</th>", true},
      {"ASSC_DETAILS", "<td>-63 dBm</td>", true},
      {"PREAMBLE_TYPE", "<option selected value = \"0\">", true},
      {"RTS_THRESHOLD", "2000"},
      {"FRAG_THRESHOLD", "1500"},
      {"LINK_SPEED_SELECT", "<option value=\"3\" selected>11Mbps</option>", true},
      {"RATE_SET_SELECT_2", "selected"},
      {"RATE_SET_SELECT_3", ""},
      {"54G_MODE_SELECT", std::nullopt},
      {"WEP_STATUS_RADIO", "checked value=\"1\"> Enable", true},
      {"AUTHENTICATION_SELECT", "<option value=\"1\" name=\"auth_mode\" selected>", true},
      {"WL_KEY_SELECT_2", "checked"},
      {"WL_KEY_SELECT_1", ""},
      {"WL_KEY_VALUE1", kKey1},
      {"WL_KEY_VALUE2", "Quay&lt;Key&gt;&amp;&quot;05"},
      {"WL_KEY_VALUE3", ""},
      {"WL_KEY_VALUE4", std::nullopt},
      {"WL_KEY_LENTH_SELECT_64BIT_1", "selected"},
      {"WL_KEY_LENTH_SELECT_128BIT_1", ""},
      {"WL_KEY_LENTH_SELECT_128BIT_2", "selected"},
      {"wl_maclist", "var wl_mac = new Array();wl_mac[0] = \"02:5A:00:00:00:0C\";"},
      {"MAC_MODE", "deny"},
      {"WEP_ENABLE_SELECT", "selected"},
      {"WEP_DISABLE_SELECT", ""},
      {"OPEN_SYSTEM_SELECT", ""},
      {"SHARED_SYSTEM_SELECT", "selected"},
      {"DHCP_CHECK", ""},
      {"IPAddr1", "192"},
      {"IPAddr4", "10"},
      {"Subnet3", "254"},
      {"Gateway3", "7"},
      {"PASSWORD", ""},
  };
  for (const Row& row : rows) {
    const std::optional<std::string> text = ExpandTag(row.name, s, true, 8080);
    if (row.part) {
      ASSERT_TRUE(text) << row.name;
      EXPECT_NE(text->find(*row.text), std::string::npos) << row.name << ": " << *text;
    } else {
      EXPECT_EQ(text, row.text) << row.name;
    }
  }

  // Access-point mode reads the bridge's address; there is no bridge here.
  const AdminSnapshot ap = TakeAdminSnapshot(false);
  EXPECT_FALSE(ap.ipAddress);
  EXPECT_EQ(ExpandTag("IP_ADDRESS", ap, false, 8080), std::nullopt);
  EXPECT_EQ(ExpandTag("CHANNEL", ap, false, 8080), "11");

  // The scanner takes the same snapshot by itself.
  TagScanner scanner(TagEnvironment{[] { return true; }, [] { return uint16_t{8080}; }, {}});
  const std::string page = "<input name=\"SSID\" value=\"<%SSID%>\"> <%CHANNEL%> <%GW_AP_HOME%>";
  const auto out = ExpandWhole(scanner, common::AsBytes(page), false);
  EXPECT_EQ(std::string(out.begin(), out.end()),
            "<input name=\"SSID\" value='" + std::string(kSsidHtml) + "'\"> 11 indexG.asp");
  EXPECT_EQ(platform::RegExportAll(), registry);
  EXPECT_EQ(Sets(), std::vector<uint32_t>{});
}

// A value that cannot be read is empty, and only its tags disappear.
TEST_F(AdminSnapshotSim, ValuesThatCannotBeReadStayEmpty) {
  BringUp();
  for (const char* name : {"SAP_RATE", "WEPKeyUse", "PreambleType"}) {
    ASSERT_TRUE(DeleteValue(ProfileKey(), name));
  }
  World().WithBoard(board_, [](sim::Board& b) {
    b.InjectFailure(adapter::QV_OID_802_11_QUERY_STA_LIST, -1);
    b.InjectFailure(adapter::QV_OID_802_11_QUERY_STA_DETAILS, -1);
    b.InjectFailure(adapter::OID_802_3_CURRENT_ADDRESS, -1);
  });
  const AdminSnapshot s = TakeAdminSnapshot(true);
  ASSERT_TRUE(s.haveAdapter);
  for (const char* gone : {"LINK_SPEED", "LINK_SPEED_SELECT", "WL_KEY_SELECT_2", "PREAMBLE_TYPE",
                           "ASSC_CLIENT_COUNT", "ASSC_LIST", "ASSC_DETAILS", "MAC_ADDRESS"}) {
    EXPECT_EQ(ExpandTag(gone, s, true, 8080), std::nullopt) << gone;
  }
  EXPECT_EQ(ExpandTag("CHANNEL", s, true, 8080), "11");
  EXPECT_EQ(ExpandTag("WL_KEY_VALUE1", s, true, 8080), kKey1);
}

// The QR code's snapshot: the profile's values, and no request to the driver at all.
TEST_F(AdminSnapshotSim, TheProfileSnapshotAsksTheDriverNothing) {
  BringUp();
  const std::string registry = platform::RegExportAll();
  ClearLog();
  const AdminSnapshot s = TakeProfileSnapshot();
  ASSERT_TRUE(s.haveAdapter);
  EXPECT_EQ(s.ssid, kSsid);
  EXPECT_EQ(s.wepStatus, 0u);
  EXPECT_EQ(s.keyInUse, 1);
  ASSERT_TRUE(s.wepKeys[1]);
  EXPECT_EQ(s.wepKeys[1]->view(), kKey2);
  EXPECT_FALSE(s.stations || s.stationDetails || s.macList || s.macAddress || s.ipAddress ||
               s.driverVersion);
  size_t requests = 0;
  World().WithBoard(board_, [&](sim::Board& b) {
    for (const auto& e : b.Log()) requests += e.kind == sim::LogKind::Request ? 1 : 0;
  });
  EXPECT_EQ(requests, 0u);
  EXPECT_EQ(platform::RegExportAll(), registry);
  ASSERT_TRUE(ClearCurrentHolder());
  EXPECT_FALSE(TakeProfileSnapshot().haveAdapter);
}

TEST_F(AdminSnapshotSim, NoHolderGivesNoValues) {
  EXPECT_FALSE(TakeAdminSnapshot(false).haveAdapter);
  BringUp();
  ASSERT_TRUE(ClearCurrentHolder());
  const AdminSnapshot s = TakeAdminSnapshot(true);
  EXPECT_FALSE(s.haveAdapter);
  EXPECT_FALSE(s.ssid || s.channel || s.ipAddress || s.stations || s.macList);
  for (const char* name : {"SSID", "CHANNEL", "IP_ADDRESS", "PASSWORD"}) {
    EXPECT_EQ(ExpandTag(name, s, true, 8080), std::nullopt) << name;
  }
  EXPECT_EQ(ExpandTag("GW_AP_HOME", s, true, 8080), "indexG.asp");
}

TEST_F(AdminSnapshotSim, AHeldMutexGivesUpAfter3000Ms) {
  BringUp();
  std::promise<void> taken, release;
  std::thread other([&] {
    HolderLock lock;
    taken.set_value();
    release.get_future().wait();
  });
  taken.get_future().wait();
  const uint64_t start = platform::NowMs();
  EXPECT_FALSE(TakeAdminSnapshot(true).haveAdapter);
  EXPECT_GE(platform::NowMs() - start, kHolderWaitMs);
  release.set_value();
  other.join();
  EXPECT_TRUE(TakeAdminSnapshot(true).haveAdapter);
}

// APPLICATION_VERSION: the running program's version resource, the sidecar the installer writes.
TEST_F(AdminSnapshotSim, ApplicationVersionFromTheProgramsSidecar) {
  BringUp();
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  ASSERT_FALSE(ec);
  const std::filesystem::path sidecar = platform::VersionSidecar(self);
  struct Remove {
    std::filesystem::path path;
    ~Remove() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  } remove{sidecar};
  // Only this test writes the sidecar (the others may run at the same time).
  EXPECT_EQ(ExpandTag("APPLICATION_VERSION", TakeAdminSnapshot(false), false, 80), std::nullopt);
  platform::VersionInfo info;
  info.fileVersion = {3, 1, 0, 12};
  info.productVersion = info.fileVersion;
  ASSERT_TRUE(platform::WriteVersionFile(sidecar, info));
  EXPECT_EQ(ExpandTag("APPLICATION_VERSION", TakeAdminSnapshot(false), false, 80), "3.1.0.12");
}

}  // namespace
}  // namespace ap::web
