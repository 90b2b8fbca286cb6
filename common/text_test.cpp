#include "common/text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace common {
namespace {

using namespace std::string_view_literals;

TEST(EqualNoCaseTest, IgnoresTheCaseOfAsciiLettersOnly) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"HKEY_LOCAL_MACHINE", "hkey_local_machine", true},
      {"Hubwell.EXE", "hubwell.exe", true},
      {"", "", true},
      {"abc", "abcd", false},
      {"a\0b"sv, "a\0c"sv, false},      // bytes after a NUL still count
      {"\xC3\x84", "\xC3\xA4", false},  // Ä and ä: only ASCII letters fold
      {"[", "{", false},                // '[' is 'Z' + 1, not a letter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " / " << c.b);
    EXPECT_EQ(EqualNoCase(c.a, c.b), c.equal);
    EXPECT_EQ(EqualNoCase(c.b, c.a), c.equal);
  }
}

// Header names and file extensions: ASCII letters lowered, every other byte (NUL, the
// neighbours of the letter ranges, non-ASCII bytes) kept.
TEST(LowerAsciiTest, LowersAsciiLettersOnly) {
  EXPECT_EQ(LowerAscii("Content-Length"sv), "content-length");
  EXPECT_EQ(LowerAscii("@AZ[`az{\0\xC3\x84.GIF"sv), "@az[`az{\0\xC3\x84.gif"sv);
  EXPECT_EQ(LowerAscii(""sv), "");
}

}  // namespace
}  // namespace common
