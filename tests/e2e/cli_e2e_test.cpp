#include <gtest/gtest.h>

#include "tests/e2e/process_fixture.h"

namespace e2e {
namespace {

TEST(Cli, EveryProgramAnswersHelp) {
  Scenario s;
  for (const char* program : {"linkwell", "hubwell", "wlansimd", "wlansim", "wlreg"}) {
    Result r = s.Run(program, "--help");
    EXPECT_EQ(r.status, 0) << program;
    EXPECT_NE(r.out.find("usage"), std::string::npos) << program;
  }
}

TEST(Cli, BadArgumentsGetOneLineAndStatusTwo) {
  struct Case {
    const char* program;
    const char* args;
  };
  const Case cases[] = {
      {"linkwell", "--bogus"},
      {"wlansimd", "--idle x"},
      {"wlansim", ""},
      {"wlansim", "frobnicate"},
      {"wlansim", "plug 6"},
      {"wlansim", "plug 0 --mac 00:11"},
      {"wlansim", "unplug"},
      {"wlansim", "unplug x"},
      {"wlansim", "fail NOT_AN_OID"},
      {"wlansim", "fail OID_802_11_SSID many"},
      {"wlansim", "log --board"},
      {"wlansim", "env load /nonexistent/file.json"},
      {"wlansim", "boards extra"},
  };
  Scenario s;
  for (const Case& c : cases) {
    Result r = s.Run(c.program, c.args);
    EXPECT_EQ(r.status, 2) << c.program << " " << c.args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1)
        << c.program << " " << c.args << ": " << r.err;
  }
}

}  // namespace
}  // namespace e2e
