// The wlansimd path: the built wlansim and wlansimd on a private machine root, and the daemon's
// IP helper backend in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "adapter/driver_library.h"
#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "common/bytes.h"
#include "platform/devices.h"
#include "platform/iphelper.h"
#include "platform/testing/temp_machine.h"
#include "sim/cli_testing.h"
#include "sim/client.h"
#include "sim/daemon_device_testing.h"
#include "sim/radio_env_testing.h"

namespace sim {
namespace {

using Result = testing::CliResult;

// Runs the wlansim command line against a private machine root; each Result holds the exit status
// and the stdout and stderr texts.
class WlansimCli : public ::testing::Test {
 protected:
  // Stops the daemon and drops the SimClient connection after each test, so the next test starts
  // with neither.
  ~WlansimCli() override {
    Run("shutdown");
    SimClient::Instance().Disconnect();
  }

  // `args` is one command-line string; the Bytes helper below builds /bin/sh words for it.
  Result Run(const std::string& args) { return testing::RunCli(machine_.Root(), "wlansim", args); }

  // As a member, the machine root is destroyed only after the destructor body has run, so shutdown
  // still finds it.
  platform::testing::TempMachine machine_;
};

TEST_F(WlansimCli, NetworksAndDriverStateThroughTheDaemon) {
  // A WEP network with a 5-byte key on channel 2 using shared-key authentication.
  Result r =
      Run("net add Attic --security wep --key 0102030405 --channel 2 --rssi -77 --wep-shared");
  ASSERT_EQ(r.status, 0) << r.err;
  // The reply names the BSSID the daemon gave the new network.
  EXPECT_NE(r.out.find("added Attic (02:1A:11:00:01:00)"), std::string::npos) << r.out;

  // An out-of-range network stays in the `net` listing, marked out of range.
  r = Run("net range CafeOpen out");
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run("net");
  ASSERT_EQ(r.status, 0) << r.err;
  // The columns are SSID padded to width, BSSID, channel, RSSI, mode, security with its
  // authentication, and range.
  EXPECT_NE(r.out.find("Attic                             02:1A:11:00:01:00  ch  2   -77 dBm  "
                       "infrastructure  wep (shared)       in range"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("CafeOpen"), std::string::npos);
  EXPECT_NE(r.out.find("out of range"), std::string::npos);

  // Sets board 2's answer to the WPA probe; `state 2` then reports it.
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
  // A well-formed request the board cannot carry out exits with status 1, unlike bad arguments,
  // which exit with 2.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("has no link"), std::string::npos) << r.err;

  r = Run("net remove Attic");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Run("net").out.find("Attic"), std::string::npos);
  // Removing a network that is already gone exits with status 1.
  EXPECT_EQ(Run("net remove Attic").status, 1);
}

// The line of `net` output that lists `ssid`.
std::string NetLine(const std::string& out, const std::string& ssid) {
  // The trailing space keeps an SSID from matching the line of a longer SSID it is a prefix of.
  return testing::LineStarting(out, ssid + " ");
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The size check comes first so the subtraction cannot wrap around below zero.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(WlansimCli, NetTrafficSetsWhichWayFramesFlow) {
  Result r = Run("net traffic CafeOpen send");
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run("net add Quiet --traffic idle");
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run("net add Loud");
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run("net traffic Loud receive");
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run("net");
  ASSERT_EQ(r.status, 0) << r.err;
  // HomeNet was never changed, so it shows the default direction, both.
  const std::pair<const char*, const char*> lines[] = {
      {"CafeOpen", "in range      traffic send"},
      {"Quiet", "in range      traffic idle"},
      {"Loud", "in range      traffic receive"},
      {"HomeNet", "in range      traffic both"},
  };
  for (const auto& [ssid, end] : lines) {
    EXPECT_TRUE(EndsWith(NetLine(r.out, ssid), end)) << ssid << ":\n" << r.out;
  }
  r = Run("net range HomeNet out");
  // Changing the range keeps the traffic setting.
  EXPECT_TRUE(EndsWith(NetLine(Run("net").out, "HomeNet"), "out of range  traffic both"));
  r = Run("env");
  // The environment JSON records the direction as a "traffic" field.
  EXPECT_NE(r.out.find(R"("traffic": "send")"), std::string::npos) << r.out;

  r = Run("net traffic Nowhere idle");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no network Nowhere"), std::string::npos) << r.err;

  // A network that refuses every association, and back to accepting.
  ASSERT_EQ(Run("net refuse CafeOpen 17").status, 0);
  ASSERT_EQ(Run("net add Full --refuse 12").status, 0);
  r = Run("net");
  EXPECT_TRUE(EndsWith(NetLine(r.out, "CafeOpen"), "traffic send  refuses 17")) << r.out;
  EXPECT_TRUE(EndsWith(NetLine(r.out, "Full"), "traffic both  refuses 12")) << r.out;
  // A code of 0 turns refusing off, and the refusal column disappears.
  ASSERT_EQ(Run("net refuse CafeOpen 0").status, 0);
  EXPECT_TRUE(EndsWith(NetLine(Run("net").out, "CafeOpen"), "traffic send"));
  // 65536 is out of the 16-bit range of an 802.11 status code and counts as a bad argument.
  r = Run("net refuse CafeOpen 65536");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("net refuse needs SSID and an 802.11 status code from 0 to 65535"),
            std::string::npos)
      << r.err;
}

TEST_F(WlansimCli, BadArgumentsGetOneLineAndStatusTwo) {
  // Each of these is malformed: a missing or extra word, an unknown subcommand, or a value out of
  // range or of the wrong form.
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
      "net traffic X",
      "net traffic X sideways",
      "net traffic X send now",
      "net add X --traffic loud",
      "net add X --traffic",
      "probe 1",
      "probe 1 maybe",
      "probe 1 capable --cipher 5",
      "probe 1 capable --cipher",
      "authorize 1",
      "authorize 1 perhaps",
      "fail restart many",
      "sta frob",
      "sta list now",
      "sta add",
      "sta add 02:00",
      "sta add 02:5A:00:00:00:01",
      "sta add 02:5A:00:00:00:01 --ssid",
      "sta add 02:5A:00:00:00:01 --ssid X --auth wpa",
      "sta add 02:5A:00:00:00:01 --ssid X --auth shared",
      "sta add 02:5A:00:00:00:01 --ssid X --key abc",
      "sta add 02:5A:00:00:00:01 --ssid X --key-index 5",
      "sta add 02:5A:00:00:00:01 --ssid X --rssi 3",
      "sta add 02:5A:00:00:00:01 --ssid 123456789012345678901234567890123",
      "sta add 02:5A:00:00:00:01 --ssid X --frob",
      "sta remove",
      "sta remove 02:5A",
      "sta range 02:5A:00:00:00:01",
      "sta range 02:5A:00:00:00:01 sideways",
  };
  for (const char* args : cases) {
    Result r = Run(args);
    EXPECT_EQ(r.status, 2) << args;
    // Exactly one newline on stderr: a single message line per bad invocation.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
  }
  // The help text must list each of these command forms.
  Result help = Run("--help");
  for (const char* command :
       {"state [N]", "net add SSID", "net remove", "net rssi", "net range",
        "net traffic SSID both|send|receive|idle", "[--traffic T]", "probe N", "authorize N",
        "env load FILE", "env reset", "'restart'", "sta [list]",
        "sta add MAC --ssid SSID [--auth open|shared]", "[--key TEXT] [--key-index N]",
        "sta remove MAC", "sta range MAC in|out", "refused: REASON"}) {
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  }
}

// A shell word of the bytes `octal` gives (printf escapes such as \377): /bin/sh has no $'...'.
std::string Bytes(const std::string& octal) {
  // printf turns the octal escapes into bytes, and the double quotes keep the substitution one
  // word. For example, Bytes("\\377") gives "$(printf '\377')", the single byte 0xFF. Command
  // substitution drops only trailing newlines, so the newline inside "fr\\nob" is kept.
  return "\"$(printf '" + octal + "')\"";
}

TEST_F(WlansimCli, RefusalsSayWhatIsWrong) {
  struct Case {
    std::string args;
    const char* says;
  };
  // Each case pairs arguments with text its one-line error must contain.
  const Case cases[] = {
      // Board numbers
      {"unplug 99999999999", "board number must be 0 to 9999, not '99999999999'"},
      {"replug -1", "board number must be 0 to 9999, not '-1'"},
      {"state 10000", "board number must be 0 to 9999"},
      {"log --board x", "board number must be 0 to 9999, not 'x'"},
      {"fail OID_802_11_SSID --board 123456789012345678901", "board number must be 0 to 9999"},
      // Random failures
      {"fail --rate 101", "--rate must be 0 to 100"},
      {"fail --rate -1", "--rate must be 0 to 100"},
      {"fail --rate 10 --seed x", "--seed must be 0 to 2147483647"},
      {"fail --seed 3", "fail --rate PERCENT [--seed N] takes no OID"},
      {"fail OID_802_11_SSID --rate 10", "fail --rate PERCENT [--seed N] takes no OID"},
      {"probe 99999 capable", "board number must be 0 to 9999"},
      {"authorize 1x yes", "board number must be 0 to 9999, not '1x'"},
      // Texts that are not UTF-8 cannot travel as JSON
      {"net add " + Bytes("\\377"), "'\\xFF' is not UTF-8 text"},
      {"net remove " + Bytes("\\377"), "'\\xFF' is not UTF-8 text"},
      {"net rssi " + Bytes("\\300\\257") + " -50", "'\\xC0\\xAF' is not UTF-8 text"},
      {"net range " + Bytes("a\\355\\240\\200") + " out", "is not UTF-8 text"},
      {"net traffic " + Bytes("\\377") + " idle", "'\\xFF' is not UTF-8 text"},
      {"net traffic CafeOpen sent", "net traffic needs SSID and both, send, receive or idle"},
      {"net add X --traffic sent", "\"traffic\" must be both, send, receive or idle"},
      {"plug 0 --description " + Bytes("\\377"), "is not UTF-8 text"},
      {"net add X --security wpa2-psk --passphrase " + Bytes("pass\\377word"), "not UTF-8"},
      {"net " + Bytes("fr\\nob"), "unknown net command fr\\x0Aob"},
      // Networks nobody could join as described
      {"net add X --security wpa2-psk", "wpa2-psk needs a pass phrase"},
      {"net add X --security wpa-psk --cipher ccmp", "wpa-psk needs a pass phrase"},
      {"net add X --security wpa-none --adhoc", "wpa-none needs a pass phrase"},
      {"net add X --security wpa-none --passphrase 12345678", "for ad hoc networks only"},
      {"net add X --security wpa2-psk --passphrase 12345678 --adhoc",
       "infrastructure networks only"},
      {"net add X --security wpa2-psk --passphrase 1234567", "8 to 63 characters"},
      {"net add X --security wpa2-psk --passphrase 12345678 --key 0102030405", "not a key"},
      {"net add X --security wep", "wep needs a key"},
      {"net add X --security wep --key 0102030405 --passphrase 12345678", "not a pass phrase"},
      {"net add X --security wep --key 0102030405 --cipher wep104", "needs cipher wep40"},
      {"net add X --cipher tkip", "open network takes no cipher"},
      {"net add X --security open --key 0102030405", "open network takes no key"},
      {"net add X --passphrase 12345678", "open network takes no pass phrase"},
      {"net add X --wep-shared", "shared is for wep networks only"},
      {"net add X --security wpa --passphrase 12345678", "wpa takes EAP credentials"},
      {"env frob", "env takes no argument, load FILE or reset"},
      {"env reset now", "env takes no argument, load FILE or reset"},
  };
  for (const Case& c : cases) {
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
  // None of the refused `net add X` cases left a network X behind.
  EXPECT_EQ(Run("net").out.find("X  "), std::string::npos);
}

TEST_F(WlansimCli, EnvironmentsWithinTheLimitsLoadAndStayListable) {
  // Writes the text in binary mode so the file holds exactly those bytes, and returns its path.
  auto write = [this](const std::string& name, const std::string& text) {
    const auto path = machine_.Root() / "temp" / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  };
  struct Refused {
    std::string text;
    const char* says;
  };
  const std::string largest = testing::LargestEnvironment().ToJson();
  // One file for each limit (network count, JSON size, total text size) and one with a WEP network
  // that has no key.
  const Refused refused[] = {
      {testing::QuoteHeavy(kMaxNetworks + 1, 0).ToJson(), "257 networks; at most 256"},
      {testing::QuoteHeavy(4, kMaxEnvironmentJson / 8).ToJson(), "at most 524288"},
      {largest + std::string(kMaxEnvironmentText, ' '), "more than 1048576 bytes"},
      {R"({"networks":[{"ssid":"A","bssid":"02:00:00:00:00:01","security":"wep"}]})",
       "wep needs a key"},
  };
  for (const Refused& c : refused) {
    // The path is single-quoted so the shell passes it as one word.
    Result r = Run("env load '" + write("refused.json", c.text) + "'");
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // wlansimd makes the same checks for a client that skips them.
  for (const Refused& c : refused) {
    nlohmann::json reply;
    std::string error;
    // Sending the same texts to the daemon directly fails with the same messages.
    EXPECT_FALSE(
        SimClient::Instance().Call({{"op", "envLoad"}, {"json", c.text}}, &reply, true, &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }

  Result r = Run("env load '" + write("largest.json", largest) + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run("env");
  EXPECT_EQ(r.status, 0) << r.err;
  // Listing the loaded environment gives back the loaded text byte for byte, plus a newline.
  EXPECT_EQ(r.out, largest + "\n");
  r = Run("net");
  EXPECT_EQ(r.status, 0) << r.err;
  // One line per network and no header, so the count equals kMaxNetworks.
  EXPECT_EQ(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')), kMaxNetworks);
  r = Run("net add OneMore");
  // Adding a network past the cap is refused with status 1, not treated as a bad argument.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("256 networks, the most it may have"), std::string::npos) << r.err;

  r = Run("env reset");
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run("net");
  // Reset restores the 8 default networks, HomeNet listed first.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 8) << r.out;
  EXPECT_EQ(r.out.rfind("HomeNet ", 0), 0u) << r.out;
}

// The line of `sta list` output of `mac`.
std::string StationLine(const std::string& out, const std::string& mac) {
  // The trailing space keeps one MAC from matching a longer text that begins with it.
  return testing::LineStarting(out, mac + " ");
}

// Board 5 of the default machine becomes an access point through DeviceIoControl on the daemon's
// device backend; stations join it, and wlansim shows the cell, the stations and the log.
TEST_F(WlansimCli, SoftAccessPointThroughTheDaemon) {
  Result r = Run("plug 5");
  ASSERT_EQ(r.status, 0) << r.err;
  // Board product 5 is plugged as adapter number 0003, the number DaemonDevice and `state` use
  // below.
  ASSERT_EQ(r.out, "plugged adapter 0003\n");
  UseSimulatorDaemon();
  testing::DaemonDevice device(3);
  ASSERT_TRUE(device.Valid());
  // Puts board 3 into access-point mode, then sets automatic authentication, WEP on, a 13-byte
  // transmit key and the SSID.
  ASSERT_TRUE(device.SetU32(adapter::QV_OID_802_11_SET_AP_MODE, 1));
  ASSERT_TRUE(device.SetU32(adapter::OID_802_11_AUTHENTICATION_MODE, adapter::kAuthAuto));
  ASSERT_TRUE(device.SetU32(adapter::OID_802_11_WEP_STATUS, adapter::kEncWepEnabled));
  const std::string key = "ABCDEFGHIJKLM";
  ASSERT_TRUE(
      device.Set(adapter::OID_802_11_ADD_WEP,
                 adapter::EncodeApWepKey({adapter::kTransmitKey, {key.begin(), key.end()}})));
  ASSERT_TRUE(device.SetSsid("TARSEL"));
  // WEP status 5 is refused; the log shows it as status 0xC0010015.
  EXPECT_FALSE(device.SetU32(adapter::OID_802_11_WEP_STATUS, 5));
  // Both buffers are filled with 0xEE so that any bytes written into them show.
  std::vector<uint8_t> rts(4, 0xEE), cut(3, 0xEE);
  uint32_t returned = 0;
  ASSERT_TRUE(device.File().IoControl(platform::kIoctlNdisQueryGlobalStats,
                                      testing::Word(adapter::OID_802_11_RTS_THRESHOLD), rts,
                                      &returned));
  EXPECT_EQ(rts, testing::Word(2347));
  EXPECT_EQ(returned, 4u);
  // A 3-byte buffer is too small for the 4-byte threshold: the call fails and leaves the buffer
  // untouched.
  EXPECT_FALSE(device.File().IoControl(platform::kIoctlNdisQueryGlobalStats,
                                       testing::Word(adapter::OID_802_11_RTS_THRESHOLD), cut,
                                       &returned));
  EXPECT_EQ(cut, std::vector<uint8_t>(3, 0xEE));
  EXPECT_NE(Run("boards").out.find("0003  product 5  "), std::string::npos);
  EXPECT_NE(Run("boards").out.find("present    ap       "), std::string::npos) << Run("boards").out;

  // Station 1 has the cell's key; station 2 a wrong key; station 3 shared authentication with key
  // index 2, while the cell has only key 0; station 4 a lowercase SSID. The lowercase MAC of
  // station 2 is accepted and listed in uppercase.
  for (const char* args : {"sta add 02:5A:00:00:00:01 --ssid TARSEL --key ABCDEFGHIJKLM",
                           "sta add 02:5a:00:00:00:02 --ssid TARSEL --key WRONGKEY12345",
                           "sta add 02:5A:00:00:00:03 --ssid TARSEL --auth shared --key "
                           "4142434445464748494A4B4C4D --key-index 2",
                           "sta add 02:5A:00:00:00:04 --ssid tarsel"}) {
    r = Run(args);
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
  }
  // Adding a MAC already present exits with status 1.
  EXPECT_EQ(Run("sta add 02:5A:00:00:00:04 --ssid TARSEL").status, 1);
  r = Run("sta list");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "02:5A:00:00:00:01  associated\n"
            "02:5A:00:00:00:02  refused: key\n"
            "02:5A:00:00:00:03  refused: key\n"
            "02:5A:00:00:00:04  refused: no such network\n");
  // State shows the cell and the key length, but never the key text, as checked after the loop.
  r = Run("state 3");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line :
       {"  driver:                  access point\n",
        "  cell:                    \"TARSEL\" channel 1\n",
        "  cell authentication:     2 (automatic)\n", "  cell WEP:                on\n",
        "  cell transmit key:       0\n", "  cell WEP key 0:          13 bytes (transmit)\n",
        "  access control:          0 (disabled)\n",
        "  associated stations:     1: 02:5A:00:00:00:01\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
  EXPECT_EQ(r.out.find(key), std::string::npos);

  // A station moved out of range loses its association and is listed as refused.
  EXPECT_EQ(Run("sta range 02:5A:00:00:00:01 out").status, 0);
  EXPECT_EQ(Run("sta remove 02:5A:00:00:00:02").status, 0);
  // Removing the same station twice fails the second time.
  r = Run("sta remove 02:5A:00:00:00:02");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no station 02:5A:00:00:00:02"), std::string::npos) << r.err;
  EXPECT_EQ(StationLine(Run("sta").out, "02:5A:00:00:00:01"),
            "02:5A:00:00:00:01  refused: out of range");

  // Restarts in the log, one of them failed on purpose; the board comes back as a station.
  ASSERT_EQ(Run("fail restart --board 3").status, 0);
  platform::DeviceBackend* devices = platform::GetDeviceBackend();
  const std::string driverKey = std::string(platform::kNetClassGuid) + "\\0003";
  EXPECT_EQ(devices->ChangeState(driverKey, platform::DeviceStateChange::Disable),
            platform::DeviceChangeResult::Failed);
  EXPECT_EQ(devices->ChangeState(driverKey, platform::DeviceStateChange::Disable),
            platform::DeviceChangeResult::Done);
  EXPECT_EQ(devices->ChangeState(driverKey, platform::DeviceStateChange::Enable),
            platform::DeviceChangeResult::Done);
  r = Run("log --board 3");
  ASSERT_EQ(r.status, 0) << r.err;
  // The log numbers ioctls and restarts in one sequence; the refused WEP status keeps its failing
  // status.
  for (const char* line :
       {"#1 ioctl   S 0x0DF10126 QV_OID_802_11_SET_AP_MODE 01000000 -> ok\n",
        "#6 ioctl   S 0x0D01011B OID_802_11_WEP_STATUS 05000000 -> status 0xC0010015\n",
        "#7 ioctl   Q 0x0D01020A OID_802_11_RTS_THRESHOLD 2b090000 -> ok\n",
        "#9 restart disable -> failed\n", "#10 restart disable -> ok\n",
        "#11 restart enable -> ok\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
  // After the restart the board is a station again, so its cell is gone and station 3 finds no
  // such network.
  EXPECT_NE(Run("state 3").out.find("  driver:                  station\n"), std::string::npos);
  EXPECT_EQ(StationLine(Run("sta list").out, "02:5A:00:00:00:03"),
            "02:5A:00:00:00:03  refused: no such network");

  // The stations stay with the machine when the daemon goes.
  Run("shutdown");
  SimClient::Instance().Disconnect();
  r = Run("sta list");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
  // Station 3's key index is kept in the environment.
  EXPECT_NE(Run("env").out.find("\"keyIndex\": 2"), std::string::npos);
  // Clears the process-wide driver library and device and IP helper backends before the next test.
  adapter::InstallDriverLibrary(nullptr);
  platform::SetDeviceBackend(nullptr);
  platform::SetIpHelperBackend(nullptr);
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
  // Release succeeds on board 3, but renew fails because the board has no link.
  EXPECT_TRUE(platform::IpReleaseAddress(3));
  EXPECT_FALSE(platform::IpRenewAddress(3));  // no link
  EXPECT_FALSE(platform::IpReleaseAddress(2));
  adapter::InstallDriverLibrary(nullptr);
  platform::SetDeviceBackend(nullptr);
  platform::SetIpHelperBackend(nullptr);
}

}  // namespace
}  // namespace sim
