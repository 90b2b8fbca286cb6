// hubwell's command line, run as scripts/install lays it out: help, version, the port and
// command options and their bad values, unknown arguments, and a command posted while no
// hubwell runs. (Running hubwell itself is the scenarios' part, hubwell_e2e_test.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/process_fixture.h"

namespace e2e {
namespace {

// Every case runs the installed hubwell and compares status, standard output and standard error
// exactly, so a change of one character in a message fails here.
TEST(HubwellCli, ArgumentsGiveTheirStatusAndOutput) {
  struct Case {
    std::string args;
    int status;
    std::string out;  // standard output, exactly
    std::string err;  // standard error, exactly
  };
  Scenario s;
  // The cases run the program from the installed tree, so the install must succeed first.
  ASSERT_EQ(s.Install().status, 0);
  const std::string version = std::string("hubwell ") + TARSEL_VERSION + "\n";
  // No newline here: port cases append ", not <value>\n", or only "\n" when --port has no value.
  const std::string badPort = "hubwell: --port needs a port number from 1 to 65535";
  // Ending in "not " puts the rejected ID right after it, so an empty ID gives "not \n".
  const std::string badId = "hubwell: --command needs a command id from 3000 to 3025, not ";
  const std::string oneId = "hubwell: --command takes one ID and nothing else (see --help)\n";
  // Status 1 with this message: in this scenario no hubwell was started on this root.
  const std::string notRunning = "hubwell: hubwell is not running on " + s.Root().string() + "\n";
  // Arguments are given as shell words, so '' is an empty argument and ' 80' keeps its space. The
  // cases fix an order: --version ends the reading before a later unknown argument, while an
  // earlier unknown one, or a bad --port before --help, fails with status 2. 18446744073709551697
  // is 2^64 + 81, so a parse that wrapped to 81 would wrongly accept it.
  const Case cases[] = {
      {"--version", 0, version, ""},
      {"--version --bogus", 0, version, ""},
      {"--port 8080 --version", 0, version, ""},
      {"--bogus", 2, "", "hubwell: unknown argument --bogus (see --help)\n"},
      {"extra", 2, "", "hubwell: unknown argument extra (see --help)\n"},
      {"-x --help", 2, "", "hubwell: unknown argument -x (see --help)\n"},
      {"--Version", 2, "", "hubwell: unknown argument --Version (see --help)\n"},
      {"''", 2, "", "hubwell: unknown argument  (see --help)\n"},
      {"--port 8080 --bogus", 2, "", "hubwell: unknown argument --bogus (see --help)\n"},
      // The port: 1..65535 in plain digits.
      {"--port", 2, "", badPort + "\n"},
      {"--port 0", 2, "", badPort + ", not 0\n"},
      {"--port 65536", 2, "", badPort + ", not 65536\n"},
      {"--port -1", 2, "", badPort + ", not -1\n"},
      {"--port +80", 2, "", badPort + ", not +80\n"},
      {"--port ' 80'", 2, "", badPort + ", not  80\n"},
      {"--port 80x", 2, "", badPort + ", not 80x\n"},
      {"--port ''", 2, "", badPort + ", not \n"},
      {"--port 18446744073709551697", 2, "", badPort + ", not 18446744073709551697\n"},
      {"--port 0 --help", 2, "", badPort + ", not 0\n"},
      // A command: one id of the controller's, and nothing else on the line.
      {"--command", 2, "", oneId},
      {"--command 3025 extra", 2, "", oneId},
      {"--port 8080 --command 3025", 2, "", oneId},
      {"--command 2999", 2, "", badId + "2999\n"},
      {"--command 3026", 2, "", badId + "3026\n"},
      {"--command 2017", 2, "", badId + "2017\n"},
      {"--command exit", 2, "", badId + "exit\n"},
      {"--command -3025", 2, "", badId + "-3025\n"},
      {"--command ''", 2, "", badId + "\n"},
      {"--command 3025", 1, "", notRunning},
      {"--command 3000", 1, "", notRunning},
  };
  const auto hubwell = s.Root() / "programs" / "hubwell" / "hubwell";
  for (const Case& c : cases) {
    // The trace names the failing case's arguments, since all cases share one test.
    SCOPED_TRACE("hubwell " + c.args);
    Result r = s.RunAt(hubwell, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(HubwellCli, HelpSaysWhatItDoesAndHowToDriveIt) {
  Scenario s;
  // Help also wins over a later unknown argument and follows a valid --port.
  for (const char* args : {"--help", "-h", "--help --bogus", "--port 8080 -h"}) {
    SCOPED_TRACE(std::string("hubwell ") + args);
    Result r = s.Run("hubwell", args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // rfind at position 0 tests only for the prefix.
    EXPECT_EQ(r.out.rfind("usage: hubwell", 0), 0u) << r.out;
    for (const char* part :
         {"access point", "gateway", "administration site", "--port N", "--command ID", "3025",
          "--version", "tray: icon=", "msgbox:", "headless", "$TARSEL_MACHINE"}) {
      EXPECT_NE(r.out.find(part), std::string::npos) << part << " in\n" << r.out;
    }
    EXPECT_EQ(r.out.find("later version"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace e2e
