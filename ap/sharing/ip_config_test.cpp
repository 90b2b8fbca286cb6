// The IP configuration: input checks, the exact netsh command lines, the result as the command's
// exit status, and the read side of the administration pages.
#include "ap/sharing/ip_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "ap/config/process_state.h"
#include "ap/sharing/connections.h"
#include "ap/sharing/testing/sharing_fixture.h"
#include "platform/iphelper.h"

namespace ap {
namespace {

using testing::Connection;
using Strings = std::vector<std::string>;

// Valid means exactly four decimal octets, each 0 to 255 with no leading zero, and nothing around
// them: blanks, signs, hex, extra dots and trailing text are all refused.
TEST(IpInputTest, Addresses) {
  const std::pair<const char*, bool> cases[] = {
      {"192.168.1.10", true}, {"0.0.0.0", true},     {"255.255.255.255", true},
      {"10.0.0.1", true},     {"256.1.1.1", false},  {"1.2.3", false},
      {"1.2.3.4.5", false},   {"1.2.3.", false},     {".1.2.3", false},
      {"1..2.3", false},      {"01.2.3.4", false},   {"1.2.3.007", false},
      {"1.2.3.4 ", false},    {" 1.2.3.4", false},   {"1.2.3.-4", false},
      {"1.2.3.4x", false},    {"1.2.3.1000", false}, {"", false},
      {"...", false},         {"a.b.c.d", false},    {"1.2.3.4;rm", false},
      {"1.2.3.4\"", false},   {"+1.2.3.4", false},   {"1.2.3.0x1", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(ValidAddress(text), valid) << text;
}

TEST(IpInputTest, Masks) {
  const std::pair<const char*, bool> cases[] = {
      {"255.255.255.0", true},  {"255.255.0.0", true},      {"255.0.0.0", true},
      {"128.0.0.0", true},      {"255.255.255.255", true},  {"255.255.255.252", true},
      {"255.255.254.0", true},  {"0.0.0.0", false},         {"255.0.255.0", false},
      {"255.255.255.1", false}, {"0.255.255.255", false},   {"255.255.253.0", false},
      {"255.255.255", false},   {"255.255.255.256", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(ValidMask(text), valid) << text;
}

// The embedded NUL case is built with an explicit length of 5 so the control byte is really in the
// string; 255 bytes is the longest name accepted.
TEST(IpInputTest, ConnectionNames) {
  const std::pair<std::string, bool> cases[] = {
      {"Local Area Connection", true},
      {"Network Bridge", true},
      {"LAN-Verbindung 2", true},
      {"C:\\inner", true},
      {"", false},
      {"Bad \"quoted\" name", false},
      {"trailing\\", false},
      {"new\nline", false},
      {std::string("nul\0x", 5), false},
      {std::string(255, 'n'), true},
      {std::string(256, 'n'), false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(ValidConnectionName(name), valid) << name;
}

// Compares whole strings, so the trailing blank of a static line without a gateway and the metric
// "20" after a gateway are both pinned.
TEST(IpCommandLineTest, ExactLines) {
  struct Case {
    const char* what;
    std::string name;
    IpSettings s;
    std::string line;
  };
  const Case cases[] = {
      {"DHCP",
       "Network Bridge",
       {"", "", "", true},
       "netsh interface ip set address \"Network Bridge\" dhcp"},
      {"DHCP ignores the address fields",
       "LAN",
       {"...", "x", "y", true},
       "netsh interface ip set address \"LAN\" dhcp"},
      {"static with gateway",
       "Network Bridge",
       {"192.168.1.10", "255.255.255.0", "192.168.1.1", false},
       "netsh interface ip set address \"Network Bridge\" static 192.168.1.10 255.255.255.0 "
       "192.168.1.1 20"},
      {"static without gateway ends in the mask followed by one blank",
       "Network Bridge",
       {"10.0.0.2", "255.0.0.0", "", false},
       "netsh interface ip set address \"Network Bridge\" static 10.0.0.2 255.0.0.0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IpCommandLine(c.name, c.s), c.line);
  }
}

// A runner that records what it was asked to run.
struct Recorder {
  // The default answer is a started, finished run with exit status 0, so a test that does not set
  // `answer` sees success.
  platform::CommandResult answer{true, true, 0, "Ok.\r\n"};
  std::vector<std::pair<std::string, uint32_t>> calls;
  CommandRunner Runner() {
    // The lambda captures `this`, so the Recorder must outlive every runner it hands out; each
    // call logs the line and the wait, then returns the canned answer.
    return [this](std::string_view line, uint32_t waitMs) {
      calls.emplace_back(std::string(line), waitMs);
      return answer;
    };
  }
};

// Each refused case is checked twice: IpCommandLine gives nullopt, and SetIpAddressOf reports
// Refused without calling the runner at all.
TEST(IpCommandLineTest, RefusedInputsRunNothing) {
  struct Case {
    const char* what;
    std::string name;
    IpSettings s;
  };
  // `good` is a valid static setting, so the name cases fail only because of the name.
  const IpSettings good{"192.168.1.10", "255.255.255.0", "192.168.1.1", false};
  const Case cases[] = {
      {"quote in the name", "LAN\" & del", good},
      {"quote in a DHCP name", "LAN\"", {"", "", "", true}},
      {"empty name", "", good},
      {"name ending in a backslash", "LAN\\", good},
      {"octet over 255", "LAN", {"192.168.1.300", "255.255.255.0", "", false}},
      {"empty address", "LAN", {"", "255.255.255.0", "", false}},
      {"empty fields of the form", "LAN", {"...", "...", "", false}},
      {"letters in the address", "LAN", {"192.168.one.1", "255.255.255.0", "", false}},
      {"an option smuggled in", "LAN", {"1.2.3.4 store=persistent", "255.0.0.0", "", false}},
      {"holes in the mask", "LAN", {"192.168.1.10", "255.0.255.0", "", false}},
      {"zero mask", "LAN", {"192.168.1.10", "0.0.0.0", "", false}},
      {"bad gateway", "LAN", {"192.168.1.10", "255.255.255.0", "192.168.1", false}},
      {"gateway of the form's empty fields",
       "LAN",
       {"192.168.1.10", "255.255.255.0", "...", false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IpCommandLine(c.name, c.s), std::nullopt);
    Recorder rec;
    const IpSetResult r = SetIpAddressOf(c.name, c.s, rec.Runner());
    EXPECT_EQ(r.status, IpSetStatus::Refused);
    EXPECT_TRUE(rec.calls.empty());
  }
}

// Any non-zero exit status maps to Failed; not started and not finished map to their own statuses,
// and the output is passed through in every case.
TEST(IpCommandLineTest, TheResultIsTheCommandsExitStatus) {
  struct Case {
    const char* what;
    platform::CommandResult answer;
    IpSetStatus status;
  };
  const Case cases[] = {
      {"ended with 0", {true, true, 0, "Ok.\r\n"}, IpSetStatus::Done},
      {"ended with 1", {true, true, 1, "The parameter is incorrect.\r\n"}, IpSetStatus::Failed},
      {"killed by a signal", {true, true, 128 + 9, ""}, IpSetStatus::Failed},
      {"not found", {false, false, -1, ""}, IpSetStatus::NotStarted},
      {"still running after the wait", {true, false, -1, "partial"}, IpSetStatus::TimedOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder rec;
    rec.answer = c.answer;
    const IpSetResult r = SetIpAddressOf("LAN", {"10.0.0.2", "255.0.0.0", "", false}, rec.Runner());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.Ok(), c.status == IpSetStatus::Done);
    EXPECT_EQ(r.output, c.answer.output);
    ASSERT_EQ(rec.calls.size(), 1u);
    // Every run is given the 10000 ms kNetshWaitMs wait.
    EXPECT_EQ(rec.calls[0].second, 10000u);
  }
}

class BridgeAddressTest : public testing::SharingFixture {};

// Only a wired connection exists, so no bridge name is found and the runner is never called, even
// for a DHCP setting that needs no address checks.
TEST_F(BridgeAddressTest, NoBridgeConnectionIsAFailureAndRunsNothing) {
  backend_.SetConnections({Connection("{W}", "Wired Adapter", "Local Area Connection")});
  Recorder rec;
  const IpSetResult r = SetBridgeIpAddress({"", "", "", true}, rec.Runner());
  EXPECT_EQ(r.status, IpSetStatus::NoBridgeConnection);
  EXPECT_FALSE(r.Ok());
  EXPECT_TRUE(rec.calls.empty());
}

// The bridge's display name "Network Bridge" becomes the quoted name in the line that is run.
TEST_F(BridgeAddressTest, SetsTheBridgeConnection) {
  backend_.SetConnections({
      Connection("{W}", "Wired Adapter", "Local Area Connection"),
      Connection("{BR}", "MAC Bridge Miniport", "Network Bridge"),
  });
  Recorder rec;
  EXPECT_TRUE(
      SetBridgeIpAddress({"192.168.1.10", "255.255.255.0", "192.168.1.1", false}, rec.Runner())
          .Ok());
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].first,
            "netsh interface ip set address \"Network Bridge\" static 192.168.1.10 "
            "255.255.255.0 192.168.1.1 20");
}

// The real runner with a netsh stand-in in the system directory that writes down its argv.
TEST_F(BridgeAddressTest, TheNameReachesNetshAsOneArgument) {
  // The script placed as netsh writes each argument in brackets to this file, and exits 1 after
  // printing "Error." when its fifth argument (the connection name) is "bad".
  const auto args = machine_.Root() / "netsh-args";
  const auto netsh = platform::SystemDirectory() / "netsh";
  platform::WriteFileWhole(netsh, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"" +
                                      args.string() +
                                      "\"\nif [ \"$5\" = bad ]; then echo 'Error.'; exit 1; fi\n"
                                      "echo Ok.\n");
  // The script must be executable for the real runner to start it; otherwise the result would be
  // NotStarted.
  ASSERT_EQ(::chmod(netsh.c_str(), 0755), 0);

  // No runner is passed, so the default platform::RunCommand is the one used.
  const IpSetResult r =
      SetIpAddressOf("Local Area Connection 2", {"10.0.0.2", "255.0.0.0", "", false});
  EXPECT_TRUE(r.Ok()) << r.output;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.output.find("Ok."), std::string::npos);
  std::ifstream in(args);
  const std::string seen((std::istreambuf_iterator<char>(in)), {});
  // The name arrives as one argument with its blanks kept and its quotes removed, and the trailing
  // blank of a gatewayless line adds no empty argument: eight arguments in all.
  EXPECT_EQ(seen,
            "[interface]\n[ip]\n[set]\n[address]\n[Local Area Connection 2]\n[static]\n"
            "[10.0.0.2]\n[255.0.0.0]\n");

  // A DHCP line puts "bad" in the fifth argument, so the script exits 1, giving Failed with exit
  // code 1.
  const IpSetResult failed = SetIpAddressOf("bad", {"", "", "", true});
  EXPECT_EQ(failed.status, IpSetStatus::Failed);
  EXPECT_EQ(failed.exitCode, 1);
}

// The operating system's adapters as IP Helper reports them.
class FakeIpHelper : public platform::IpHelperBackend {
 public:
  // The fake installs itself as the IP Helper backend for its lifetime; the destructor clears it
  // so later calls cannot reach a destroyed object.
  FakeIpHelper() { platform::SetIpHelperBackend(this); }
  ~FakeIpHelper() override { platform::SetIpHelperBackend(nullptr); }
  std::vector<platform::IpAdapterInfo> Adapters() override { return adapters; }
  bool ReleaseAddress(uint32_t) override { return false; }
  bool RenewAddress(uint32_t) override { return false; }
  std::vector<platform::IpAdapterInfo> adapters;
};

// Builds an adapter record keyed by `guid`, the same value AddressSettingsOf compares against the
// instance id.
platform::IpAdapterInfo Adapter(const std::string& guid, std::vector<std::string> addresses,
                                const std::string& mask, const std::string& gateway, bool dhcp) {
  platform::IpAdapterInfo a;
  a.name = guid;
  a.ipAddresses = std::move(addresses);
  a.ipMask = mask;
  a.gateway = gateway;
  a.dhcpEnabled = dhcp;
  return a;
}

// The bridge connection's GUID is "{BR}" but its adapter is listed as "{br}", so the access-point
// read passes only through the case-insensitive match.
TEST_F(BridgeAddressTest, ReadSideFollowsTheMode) {
  FakeIpHelper ip;
  ip.adapters = {
      Adapter("{W}", {"0.0.0.0"}, "0.0.0.0", "0.0.0.0", false),
      Adapter("{br}", {"192.168.1.10", "192.168.1.11"}, "255.255.255.0", "192.168.1.1", false),
      Adapter("{BOARD}", {"192.168.0.1"}, "255.255.255.0", "0.0.0.0", true),
  };
  backend_.SetConnections({
      Connection("{W}", "Wired Adapter", "Local Area Connection"),
      Connection("{BR}", "MAC Bridge Miniport", "Network Bridge"),
  });
  // Gateway mode reads whichever adapter has this GUID in the process state.
  State().SetAdapterGuid("{BOARD}");

  // Access-point mode: the bridge's adapter (GUIDs compared without case).
  EXPECT_EQ(ReadAddressSettings(false),
            (AddressSettings{"192.168.1.10", "255.255.255.0", "192.168.1.1", false}));
  // Gateway mode: the board's, whose "0.0.0.0" gateway is none.
  EXPECT_EQ(ReadAddressSettings(true), (AddressSettings{"192.168.0.1", "255.255.255.0", "", true}));

  // An adapter without addresses reads as 0.0.0.0.
  ip.adapters[1].ipAddresses.clear();
  EXPECT_EQ(ReadAddressSettings(false)->address, "0.0.0.0");
}

// Each read fails at a different step: no bridge connection, no board GUID set, then a bridge that
// IP Helper does not list.
TEST_F(BridgeAddressTest, ReadSideWithoutItsAdapter) {
  FakeIpHelper ip;
  ip.adapters = {Adapter("{W}", {"10.1.1.1"}, "255.0.0.0", "10.0.0.1", true)};
  backend_.SetConnections({Connection("{W}", "Wired Adapter", "Local Area Connection")});
  EXPECT_EQ(ReadAddressSettings(false), std::nullopt);  // no bridge connection
  EXPECT_EQ(ReadAddressSettings(true), std::nullopt);   // no board located
  backend_.AddConnection(Connection("{BR}", "MAC Bridge Miniport", "Network Bridge"));
  // The bridge connection now exists, but no adapter named "{BR}" does, so the lookup in
  // AddressSettingsOf finds nothing.
  EXPECT_EQ(ReadAddressSettings(false), std::nullopt);  // IP Helper does not know it
  // "{w}" matches the adapter "{W}" without regard to case.
  EXPECT_EQ(AddressSettingsOf("{w}")->address, "10.1.1.1");
}

}  // namespace
}  // namespace ap
