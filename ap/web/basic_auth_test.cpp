// The Basic check of the administration site and the lenient Base64 decoding under it.
#include "ap/web/basic_auth.h"

#include <gtest/gtest.h>

#include <string>

namespace ap::web {
namespace {

// Standard Base64 with padding, as a browser writes a credential.
std::string Encode(std::string_view bytes) {
  // Index into this alphabet is the 6-bit value; for "f" (0x66) the tail gives g = 0x660000, g >>
  // 18 = 25 ('Z'), (g >> 12) & 63 = 32 ('g'), then "==", so "Zg==" as in the table below.
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Each whole group of three bytes becomes four characters; the cast to uint8_t before widening
  // keeps bytes above 127 from sign-extending into the higher bits.
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t g = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                       uint8_t(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(g >> shift) & 63]);
  }
  // rest is 0, 1 or 2 after the loop; with 0 no padding is written.
  const size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  uint32_t g = uint32_t(uint8_t(bytes[i])) << 16;
  if (rest == 2) g |= uint32_t(uint8_t(bytes[i + 1])) << 8;
  out.push_back(kAlphabet[(g >> 18) & 63]);
  out.push_back(kAlphabet[(g >> 12) & 63]);
  // Two leftover bytes give three characters and one '=', one leftover byte gives two characters
  // and "==".
  out += rest == 2 ? std::string(1, kAlphabet[(g >> 6) & 63]) + "=" : "==";
  return out;
}

// The Authorization value exactly as CheckBasic expects it: the case-sensitive scheme with one
// blank, then padded Base64.
std::string Basic(std::string_view userColonPassword) {
  return "Basic " + Encode(userColonPassword);
}

TEST(DecodeBase64Lenient, Table) {
  struct Row {
    std::string text;
    size_t max;
    std::optional<std::string> decoded;
  };
  // A limit row traced: "Zm9vYg" with max 4 decodes "foo" from the whole group (3 <= 4), then the
  // two-character tail adds one byte (3 + 1 <= 4), giving "foob"; with max 3 the tail no longer
  // fits and the result is nullopt. "====" with max 0 skips every byte and leaves "".
  const Row rows[] = {
      // The published test vectors.
      {"", 10, ""},
      {"Zg==", 10, "f"},
      {"Zm8=", 10, "fo"},
      {"Zm9v", 10, "foo"},
      {"Zm9vYg==", 10, "foob"},
      {"Zm9vYmE=", 10, "fooba"},
      {"Zm9vYmFy", 10, "foobar"},
      // Padding is optional; a lone trailing character carries nothing.
      {"Zg", 10, "f"},
      {"Zm8", 10, "fo"},
      {"Zm9vY", 10, "foo"},
      // Every byte outside the alphabet is skipped wherever it stands.
      {"=Z=m 9\tv\r\nYm\xC3\xA9"
       "Fy==",
       10, "foobar"},
      {"Zm9v-_Yg", 10, "foob"},
      {"+/+/", 10, "\xFB\xFF\xBF"},
      {"AAAA", 10, std::string(3, '\0')},
      // The limit is on decoded bytes, whole groups and tails alike.
      {"Zm9vYmFy", 6, "foobar"},
      {"Zm9vYmFy", 5, std::nullopt},
      {"Zm9vYg", 4, "foob"},
      {"Zm9vYg", 3, std::nullopt},
      {"Zm9vYmE", 5, "fooba"},
      {"Zm9vYmE", 4, std::nullopt},
      {"Zm9vY", 3, "foo"},  // the lone character needs no room
      {"Zg==", 0, std::nullopt},
      {"====", 0, ""},
  };
  for (const Row& row : rows) {
    // The row's text can hold control and high bytes, so the trace names the row in failure
    // messages.
    SCOPED_TRACE(row.text + " max " + std::to_string(row.max));
    EXPECT_EQ(DecodeBase64Lenient(row.text, row.max), row.decoded);
  }
}

// Cutting 0 to 3 bytes gives lengths 256, 255, 254 and 253, so tails of one, zero and two bytes
// are all decoded, each with the limit exactly at the decoded length.
TEST(DecodeBase64Lenient, EveryByteValueRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (size_t cut = 0; cut <= 3; ++cut) {
    const std::string bytes = all.substr(cut);
    EXPECT_EQ(DecodeBase64Lenient(Encode(bytes), bytes.size()), bytes);
  }
}

TEST(CheckBasic, Table) {
  // 500 - 5 - 1 = 494 bytes, so "ruvok:" plus it decodes to exactly 500 bytes (accepted) and one
  // more 'p' to 501 (rejected).
  const std::string longPassword(kMaxCredentialBytes - kAdminUser.size() - 1, 'p');
  struct Row {
    std::string what;
    std::string credential;
    std::string password;
    bool pass;
  };
  // The NUL row needs the length-taking string constructor; its password part "ab\0c" is four
  // bytes against "ab", so it fails. With an empty password every credential, even none, passes.
  const Row rows[] = {
      {"right user and password", Basic("ruvok:ruvok"), "ruvok", true},
      {"a changed password", Basic("ruvok:S3cret!"), "S3cret!", true},
      {"the old password after a change", Basic("ruvok:ruvok"), "S3cret!", false},
      {"padding, blanks and junk skipped", "Basic cnV2\r\nb2s6 cnV2b2s", "ruvok", true},
      {"extra blank after the scheme", "Basic  " + Encode("ruvok:ruvok"), "ruvok", true},
      {"lower-case scheme", "basic " + Encode("ruvok:ruvok"), "ruvok", false},
      {"upper-case scheme", "BASIC " + Encode("ruvok:ruvok"), "ruvok", false},
      {"scheme without its blank", "Basic" + Encode("ruvok:ruvok"), "ruvok", false},
      {"other scheme", "Digest " + Encode("ruvok:ruvok"), "ruvok", false},
      {"no credential", "", "ruvok", false},
      {"scheme only", "Basic ", "ruvok", false},
      {"no colon", Basic("ruvokruvok"), "ruvok", false},
      {"empty password part", Basic("ruvok:"), "ruvok", false},
      {"empty user part", Basic(":ruvok"), "ruvok", false},
      {"user case differs", Basic("Ruvok:ruvok"), "ruvok", false},
      {"password case differs", Basic("ruvok:Ruvok"), "ruvok", false},
      {"password one byte short", Basic("ruvok:ruvo"), "ruvok", false},
      {"password one byte long", Basic("ruvok:ruvok "), "ruvok", false},
      {"user one byte long", Basic("ruvokx:ruvok"), "ruvok", false},
      {"password prefix matches", Basic("ruvok:ruvok"), "ruvokruvok", false},
      {"colon inside the password", Basic("ruvok:a:b"), "a:b", true},
      {"NUL inside the password", Basic(std::string("ruvok:ab\0c", 10)), "ab", false},
      {"decoded text at the limit", Basic("ruvok:" + longPassword), longPassword, true},
      {"decoded text over the limit", Basic("ruvok:" + longPassword + "p"), longPassword + "p",
       false},
      // An empty administrator password lets every request through.
      {"empty password, empty password part", Basic("ruvok:"), "", true},
      {"empty password, any credential", "basic nonsense", "", true},
      {"empty password, no credential", "", "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(CheckBasic(row.credential, row.password), row.pass);
  }
}

}  // namespace
}  // namespace ap::web
