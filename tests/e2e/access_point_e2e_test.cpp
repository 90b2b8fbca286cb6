// The access-point side across processes: the driver switch of a board's service file, a cell
// set up from the access-point profile, stations of the radio environment joining it or refused,
// and the newer board switched by its OID.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/e2e/process_fixture.h"

namespace e2e {
namespace {

// The line of `text` that starts with `prefix`, or "".
std::string LineStarting(const std::string& text, const std::string& prefix) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return "";
}

class AccessPointScenario : public ::testing::Test {
 protected:
  std::filesystem::path Driver(const char* name) { return s_.Root() / "system/drivers" / name; }
  std::string Board(const std::string& number) {
    return LineStarting(s_.Run("wlansim", "boards").out, number);
  }
  std::string Stations() { return s_.Run("wlansim", "sta list").out; }
  static std::string DriverKey(const std::string& number) {
    return "HKLM\\System\\CurrentControlSet\\Control\\Class\\"
           "{4D36E972-E325-11CE-BFC1-08002BE10318}\\" +
           number;
  }
  std::string APMode(const std::string& number) {
    return s_.Run("wlreg", "query '" + DriverKey(number) + "' APMode").out;
  }

  Scenario s_;
};

TEST_F(AccessPointScenario, BoardOneSwitchesByItsDriverFileAndServesStations) {
  ASSERT_EQ(s_.Run("wlansim", "boards").status, 0);
  EXPECT_NE(Board("0001").find("station"), std::string::npos) << Board("0001");
  const std::string stationFile = ReadFile(Driver("nq5ksta.sys"));
  const std::string apFile = ReadFile(Driver("nq5kap.sys"));
  ASSERT_FALSE(apFile.empty());
  ASSERT_NE(apFile, stationFile);
  // The installed service file is read-only: the switch clears its attributes first.
  std::filesystem::permissions(Driver("qv50.sys"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);

  // Country region 3 (channels 10 and 11): the channel list of the driver's parameters follows.
  ASSERT_EQ(s_.Run("wlreg", "set '" + DriverKey("0001") + "' CountryRegion REG_SZ 3").status, 0);

  // Shared key, a 128-bit key 2 as the transmit key, channel 11, and one station denied.
  const std::string key = "0123456789ABCDEF0123456789";
  Result up =
      s_.Run("ap_profile_driver", "0001 to-ap ssid=Attic channel=11 wep=on auth=1 key=2:" + key +
                                      " acl=deny acl-add=02:5A:00:00:00:03");
  ASSERT_EQ(up.status, 0) << up.out << up.err;
  EXPECT_EQ(ReadFile(Driver("qv50.sys")), apFile);
  EXPECT_NE(Board("0001").find(" ap "), std::string::npos) << Board("0001");
  EXPECT_NE(APMode("0001").find("TRUE"), std::string::npos) << APMode("0001");

  Result state = s_.Run("wlansim", "state 1");
  EXPECT_EQ(StateValue(state.out, "cell"), "\"Attic\" channel 11") << state.out;
  EXPECT_EQ(StateValue(state.out, "cell authentication"), "1 (shared)");
  EXPECT_EQ(StateValue(state.out, "cell transmit key"), "1");  // key 2, counted from 0
  EXPECT_EQ(StateValue(state.out, "cell WEP key 1"), "13 bytes (transmit)");
  EXPECT_EQ(StateValue(state.out, "access-control list"), "02:5A:00:00:00:03");
  EXPECT_EQ(StateValue(state.out, "country region"), "3 (channels 10 to 11)");
  Result channels = s_.Run("wlreg", "export '" + DriverKey("0001") + "\\Ndi\\params\\Channel'");
  // The installed channel 6 is outside the region: its default channel 10 took its place.
  EXPECT_NE(channels.out.find("\"default\"=\"10\""), std::string::npos) << channels.out;
  EXPECT_NE(channels.out.find("\"10\"=\"10\"\n\"11\"=\"11\"\n"), std::string::npos) << channels.out;
  EXPECT_EQ(channels.out.find("\"9\"="), std::string::npos) << channels.out;
  // The requests went over the device channel, with the board restarted around the file copy.
  Result log = s_.Run("wlansim", "log --board 1");
  EXPECT_NE(log.out.find("restart disable -> ok"), std::string::npos) << log.out;
  EXPECT_NE(log.out.find("restart enable -> ok"), std::string::npos) << log.out;
  EXPECT_NE(log.out.find("ioctl   S 0x0D010102 OID_802_11_SSID"), std::string::npos) << log.out;

  struct Station {
    const char* mac;
    const char* args;
    const char* want;
  };
  const Station stations[] = {
      {"02:5A:00:00:00:01", "--auth shared --key-index 2 --key 0123456789abcdef0123456789",
       "associated"},
      {"02:5A:00:00:00:02", "--auth shared --key-index 2 --key 0123456789ABCDEF0123456788",
       "refused: key"},
      {"02:5A:00:00:00:03", "--auth shared --key-index 2 --key 0123456789ABCDEF0123456789",
       "refused: access control"},
      {"02:5A:00:00:00:04", "--auth open", "refused: authentication"},
  };
  for (const Station& st : stations) {
    ASSERT_EQ(
        s_.Run("wlansim", std::string("sta add ") + st.mac + " --ssid Attic " + st.args).status, 0);
  }
  const std::string list = Stations();
  for (const Station& st : stations) {
    EXPECT_NE(LineStarting(list, st.mac).find(st.want), std::string::npos) << st.mac << " in\n"
                                                                           << list;
  }

  // The access point's own list: the station that joined.
  Result joined = s_.Run("ap_profile_driver", "0001 stations");
  EXPECT_NE(joined.out.find("station 02:5A:00:00:00:01"), std::string::npos) << joined.out;

  Result down = s_.Run("ap_profile_driver", "0001 to-sta");
  ASSERT_EQ(down.status, 0) << down.out << down.err;
  EXPECT_EQ(ReadFile(Driver("qv50.sys")), stationFile);
  EXPECT_NE(Board("0001").find("station"), std::string::npos) << Board("0001");
  EXPECT_NE(APMode("0001").find("FALSE"), std::string::npos) << APMode("0001");
  EXPECT_NE(LineStarting(Stations(), "02:5A:00:00:00:01").find("refused: no such network"),
            std::string::npos);
}

TEST_F(AccessPointScenario, BoardFiveSwitchesByOidWithoutARestart) {
  ASSERT_EQ(s_.Run("wlansim", "plug 5").status, 0);
  const std::string serviceFile = ReadFile(Driver("qv70.sys"));
  ASSERT_EQ(s_.Run("wlansim", "log --board 3 --clear").status, 0);

  Result up = s_.Run("ap_profile_driver", "0003 to-ap ssid=Five");
  ASSERT_EQ(up.status, 0) << up.out << up.err;
  EXPECT_NE(Board("0003").find(" ap "), std::string::npos) << Board("0003");
  EXPECT_EQ(ReadFile(Driver("qv70.sys")), serviceFile);
  Result log = s_.Run("wlansim", "log --board 3");
  EXPECT_NE(log.out.find("QV_OID_802_11_SET_AP_MODE 01000000 -> ok"), std::string::npos) << log.out;
  EXPECT_EQ(log.out.find("restart"), std::string::npos) << log.out;

  ASSERT_EQ(s_.Run("wlansim", "sta add 02:5A:00:00:00:05 --ssid Five").status, 0);
  EXPECT_NE(LineStarting(Stations(), "02:5A:00:00:00:05").find("associated"), std::string::npos)
      << Stations();

  // Back: the OID with 0, then a restart.
  Result down = s_.Run("ap_profile_driver", "0003 to-sta");
  ASSERT_EQ(down.status, 0) << down.out << down.err;
  EXPECT_NE(Board("0003").find("station"), std::string::npos) << Board("0003");
  log = s_.Run("wlansim", "log --board 3");
  EXPECT_NE(log.out.find("QV_OID_802_11_SET_AP_MODE 00000000 -> ok"), std::string::npos) << log.out;
  EXPECT_NE(log.out.find("restart enable -> ok"), std::string::npos) << log.out;
}

}  // namespace
}  // namespace e2e
