// hubwell's command line, run as scripts/install lays it out: help, version, unknown arguments,
// and the plain start that reports the missing controller.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/process_fixture.h"

namespace e2e {
namespace {

TEST(HubwellCli, ArgumentsGiveTheirStatusAndOutput) {
  struct Case {
    const char* args;
    int status;
    std::string out;  // standard output, exactly
    std::string err;  // standard error, exactly
  };
  const std::string version = std::string("hubwell ") + TARSEL_VERSION + "\n";
  const std::string notAvailable =
      "hubwell: the access-point controller is not available in this build\n";
  const Case cases[] = {
      {"", 1, "", notAvailable},
      {"--version", 0, version, ""},
      {"--version --bogus", 0, version, ""},
      {"--bogus", 2, "", "hubwell: unknown argument --bogus (see --help)\n"},
      {"extra", 2, "", "hubwell: unknown argument extra (see --help)\n"},
      {"-x --help", 2, "", "hubwell: unknown argument -x (see --help)\n"},
      {"--Version", 2, "", "hubwell: unknown argument --Version (see --help)\n"},
      {"''", 2, "", "hubwell: unknown argument  (see --help)\n"},
  };
  Scenario s;
  ASSERT_EQ(s.Install().status, 0);
  const auto hubwell = s.Root() / "programs" / "hubwell" / "hubwell";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("hubwell ") + c.args);
    Result r = s.RunAt(hubwell, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(HubwellCli, HelpSaysWhatItIsAndThatTheControllerComesLater) {
  Scenario s;
  for (const char* args : {"--help", "-h", "--help --bogus"}) {
    SCOPED_TRACE(std::string("hubwell ") + args);
    Result r = s.Run("hubwell", args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("usage: hubwell", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("access point"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("later version"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace e2e
