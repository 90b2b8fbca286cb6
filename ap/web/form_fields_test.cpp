// The forms' field reader: pairs in handling order, percent-decoding with its bounds, whole
// numbers, answer page names and the origins a request names.
#include "ap/web/form_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ap::web {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Turns the views into owned strings so that a whole result can be compared with EXPECT_EQ against
// a table row.
Pairs Split(std::string_view args) {
  Pairs out;
  for (const RawField& f : SplitFormFields(args)) out.emplace_back(f.name, f.value);
  return out;
}

TEST(FormFields, PairsAreHandledFromTheLastToTheFirst) {
  struct Row {
    const char* args;
    Pairs pairs;
  };
  // Each expected list runs from the last pair in the args to the first. Empty texts between '&'s
  // and texts without '=' yield nothing, and repeated names are all kept.
  const Row rows[] = {
      {"", {}},
      {"&&", {}},
      {"a=1", {{"a", "1"}}},
      {"SSID=x&Channel=6", {{"Channel", "6"}, {"SSID", "x"}}},
      {"a=1&flag&b=2", {{"b", "2"}, {"a", "1"}}},  // a pair without '=' is skipped
      {"a=b=c", {{"a", "b=c"}}},                   // split at the first '='
      {"=v&n=", {{"n", ""}, {"", "v"}}},
      {"x=1&", {{"x", "1"}}},
      {"&x=1", {{"x", "1"}}},
      {"a=1&a=2", {{"a", "2"}, {"a", "1"}}},
      {"a%3D=1", {{"a%3D", "1"}}},  // names are not decoded
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args);
    EXPECT_EQ(Split(row.args), row.pairs);
  }
}

TEST(FormFields, AtMostTheLastPairsAreKept) {
  std::string args;
  // Builds "f0=0&f1=1&...&f73=73", ten pairs more than the cap.
  for (size_t i = 0; i < kMaxFormFields + 10; ++i) {
    args += (args.empty() ? "" : "&") + ("f" + std::to_string(i)) + "=" + std::to_string(i);
  }
  const std::vector<RawField> fields = SplitFormFields(args);
  ASSERT_EQ(fields.size(), kMaxFormFields);
  // Handling starts at f73 and stops once 64 pairs are kept, so f73 down to f10 survive and f0 to
  // f9 are dropped.
  EXPECT_EQ(fields.front().name, "f" + std::to_string(kMaxFormFields + 9));
  EXPECT_EQ(fields.back().name, "f10");
}

TEST(FormFields, ValuesArePercentDecoded) {
  struct Row {
    std::string raw;
    std::string decoded;
  };
  // Malformed escapes such as "%", "%4" and "%zz" stay literal, and a NUL, whether raw or written
  // "%00", ends the value.
  const Row rows[] = {
      {"My+Net%21", "My Net!"},
      {"%4a%4A", "JJ"},
      {"%2B", "+"},
      {"a%20b", "a b"},
      {"%25", "%"},
      {"%", "%"},
      {"%4", "%4"},
      {"%zz", "%zz"},
      {"%%41", "%A"},
      {"100%", "100%"},
      {"%3Cscript%3E", "<script>"},
      {"%FF%80", "\xFF\x80"},
      {"left%00right", "left"},
      {std::string("raw\0nul", 7), "raw"},
      {"%00", ""},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.raw);
    // The output starts non-empty to show that decoding replaces its content rather than appending
    // to it.
    std::string out = "previous";
    EXPECT_TRUE(DecodeFormValue(row.raw, &out));
    EXPECT_EQ(out, row.decoded);
  }
}

TEST(FormFields, DecodingIsBounded) {
  std::string out;
  // A room of 4 holds "abcd" exactly. A fifth byte, sent plain or escaped, makes the call return
  // false with the first four bytes kept.
  EXPECT_TRUE(DecodeFormValue("abcd", &out, 4));
  EXPECT_EQ(out, "abcd");
  EXPECT_FALSE(DecodeFormValue("abcde", &out, 4));
  EXPECT_EQ(out, "abcd");
  EXPECT_FALSE(DecodeFormValue("%41%42%43%44%45", &out, 4));
  EXPECT_EQ(out, "ABCD");
  // A NUL right after the room ends the value whole.
  EXPECT_TRUE(DecodeFormValue("abcd%00efg", &out, 4));
  EXPECT_EQ(out, "abcd");

  // 100000 bytes against the default room of kMaxFieldValue.
  const std::string huge(100000, 'x');
  EXPECT_FALSE(DecodeFormValue(huge, &out));
  EXPECT_EQ(out.size(), kMaxFieldValue);

  // The huge value is last in the args, so it is handled first and comes out as fields[0].
  const std::vector<FormField> fields = DecodeFormFields("short=a+b&long=" + huge);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].name, "long");
  EXPECT_TRUE(fields[0].cut);
  EXPECT_EQ(fields[0].value.size(), kMaxFieldValue);
  EXPECT_EQ(fields[1].name, "short");
  EXPECT_FALSE(fields[1].cut);
  EXPECT_EQ(fields[1].value.str(), "a b");
}

TEST(FormFields, EveryByteSurvivesEncodingAndDecoding) {
  std::string all;
  // Starts at 1 because a NUL would end the decoded value, so the round trip could not give it
  // back.
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  const std::string encoded = EncodeFormValue(all);
  // Every encoded byte must be a letter, a digit, one of "-._~", '+' or '%'.
  for (char c : encoded) {
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) ||
                std::string("-._~+%").find(c) != std::string::npos)
        << c;
  }
  std::string back;
  EXPECT_TRUE(DecodeFormValue(encoded, &back));
  EXPECT_EQ(back, all);
  // The space becomes '+', while '&' and '=' are escaped so they cannot split the args.
  EXPECT_EQ(EncodeFormValue("a b&c=d"), "a+b%26c%3Dd");
  // Encoding stops at the NUL, so "cd" is lost.
  EXPECT_EQ(EncodeFormValue(std::string("ab\0cd", 5)), "ab");
}

TEST(FormFields, NumbersMustBeWhole) {
  struct Row {
    const char* text;
    bool negative;
    std::optional<int32_t> value;
  };
  // Ten digits are refused by length alone. "-0" gives 0, and a '-' is read only when negatives
  // are allowed.
  const Row rows[] = {
      {"0", false, 0},
      {"6", false, 6},
      {"007", false, 7},
      {"2347", false, 2347},
      {"999999999", false, 999999999},
      {"1000000000", false, std::nullopt},  // ten digits: outside every range, never overflows
      {"", false, std::nullopt},
      {"abc", false, std::nullopt},
      {"6abc", false, std::nullopt},
      {"6.5", false, std::nullopt},
      {" 6", false, std::nullopt},
      {"6 ", false, std::nullopt},
      {"+6", false, std::nullopt},
      {"-1", false, std::nullopt},
      {"-1", true, -1},
      {"-0", true, 0},
      {"-", true, std::nullopt},
      {"--1", true, std::nullopt},
      {"1-", true, std::nullopt},
      {"0x10", false, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseWholeNumber(row.text, row.negative), row.value);
  }
}

TEST(FormFields, PageNamesArePlainFileNames) {
  for (const char* ok : {"w_done.asp", "a", "x.y.z", "page-2.asp"}) {
    EXPECT_TRUE(IsPlainPageName(ok)) << ok;
  }
  // One byte over kMaxPageName is refused, while exactly kMaxPageName bytes is accepted below.
  const std::string tooLong(kMaxPageName + 1, 'a');
  for (std::string_view bad :
       {std::string_view(""), std::string_view("../x.asp"), std::string_view("a/b.asp"),
        std::string_view("a\\b.asp"), std::string_view(".."), std::string_view("a..b"),
        std::string_view(".hidden"), std::string_view("/etc/passwd"), std::string_view("a\nb"),
        std::string_view("a\x7f"), std::string_view(tooLong)}) {
    EXPECT_FALSE(IsPlainPageName(bad)) << bad;
  }
  EXPECT_TRUE(IsPlainPageName(std::string(kMaxPageName, 'a')));
}

TEST(FormFields, OriginsAreSchemeHostAndPort) {
  struct Row {
    const char* text;
    std::optional<WebOrigin> origin;
  };
  const Row rows[] = {
      {"http://127.0.0.1:8080", WebOrigin{"http", "127.0.0.1", 8080}},
      {"HTTP://LocalHost:8080/", WebOrigin{"http", "localhost", 8080}},
      {"http://example.org", WebOrigin{"http", "example.org", 80}},
      {"https://example.org", WebOrigin{"https", "example.org", 443}},
      {"http://example.org/a/b?c=d#e", WebOrigin{"http", "example.org", 80}},
      {"http://example.org?x", WebOrigin{"http", "example.org", 80}},
      {"http://[::1]:8080/x", WebOrigin{"http", "[::1]", 8080}},
      {"http://[::1]", WebOrigin{"http", "[::1]", 80}},
      {"null", std::nullopt},
      {"", std::nullopt},
      {"ftp://example.org", std::nullopt},
      {"://example.org", std::nullopt},
      {"http://", std::nullopt},
      {"http://:8080", std::nullopt},
      {"http://host:", std::nullopt},
      {"http://host:0", std::nullopt},
      {"http://host:65536", std::nullopt},
      {"http://host:80x", std::nullopt},
      {"http://user@host", std::nullopt},
      {"http://a:b:c", std::nullopt},
      {"http://ho st", std::nullopt},
      {"http://[::1", std::nullopt},
      {"http://[zz]", std::nullopt},
      {"http://[::1]x", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseOriginOf(row.text), row.origin);
  }
  // ParseAuthority is given the scheme directly, as for a Host header. A space or an empty
  // authority is refused.
  EXPECT_EQ(ParseAuthority("127.0.0.1:8080", "http"), (WebOrigin{"http", "127.0.0.1", 8080}));
  EXPECT_EQ(ParseAuthority("Router", "http"), (WebOrigin{"http", "router", 80}));
  EXPECT_EQ(ParseAuthority("a b", "http"), std::nullopt);
  EXPECT_EQ(ParseAuthority("", "http"), std::nullopt);
}

}  // namespace
}  // namespace ap::web
