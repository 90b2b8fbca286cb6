/*
 * Table-driven checks of the three conversions. Accepted quads are paired with their values.
 * Refused texts are grouped by cause: leading zeros, range, count of parts, and characters around
 * or inside.
 */
#include "common/ipv4.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(Ipv4Test, DottedQuadsAreFourDecimalOctetsWithoutLeadingZeros) {
  struct Case {
    const char* text;
    std::optional<uint32_t> value;
  };
  const Case cases[] = {
      {"10.0.2.15", 0x0A00020F},
      {"192.168.1.10", 0xC0A8010A},
      {"255.255.255.255", 0xFFFFFFFF},
      {"0.0.0.0", 0},
      {"1.20.199.250", 0x0114C7FA},
      // Leading zeros read as octal to some parsers: refused rather than guessed.
      {"010.001.000.009", std::nullopt},
      {"01.2.3.4", std::nullopt},
      {"1.2.3.007", std::nullopt},
      {"1.2.3.00", std::nullopt},
      // Out of range, too many digits.
      {"256.0.0.1", std::nullopt},
      {"1.2.3.1000", std::nullopt},
      {"1.2.3.0255", std::nullopt},
      // Not four parts.
      {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1.2.3.", std::nullopt},
      {".1.2.3", std::nullopt},
      {"1..2.3", std::nullopt},
      {"...", std::nullopt},
      {"", std::nullopt},
      // Anything else around or inside.
      {"1.2.3.4 ", std::nullopt},
      {" 1.2.3.4", std::nullopt},
      {"1.2.3.0x4", std::nullopt},
      {"1.2.3.-4", std::nullopt},
      {"1.2.3.+4", std::nullopt},
      {"+1.2.3.4", std::nullopt},
      {"1.2.3.4x", std::nullopt},
      {"a.b.c.d", std::nullopt},
      {"1.2.3.4;rm", std::nullopt},
      {"1.2.3.4\"", std::nullopt},
      {"1.2.3.\xD9\xA4", std::nullopt},  // an Arabic-Indic digit
  };
  // Comparing optionals makes a refused text match only nullopt, and an accepted one match only
  // its exact value.
  for (const Case& c : cases) EXPECT_EQ(ParseDottedQuad(c.text), c.value) << c.text;
  // The explicit length 8 keeps the NUL in the view. Built from the C string alone, the view would
  // end before the NUL and parse.
  EXPECT_EQ(ParseDottedQuad(std::string_view("1.2.3.4\0", 8)), std::nullopt);  // a NUL after it
}

TEST(Ipv4Test, FormattingReadsBackTheSameValue) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0xC0A80065, "192.168.0.101"}, {0, "0.0.0.0"},          {0xFFFFFFFF, "255.255.255.255"},
      {0x0A00020F, "10.0.2.15"},     {0x01020304, "1.2.3.4"},
  };
  // Each pair is checked both ways, so formatting and parsing must agree on which octet is the
  // highest byte.
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(FormatDottedQuad(value), text);
    EXPECT_EQ(ParseDottedQuad(text), value) << text;
  }
}

TEST(Ipv4Test, MasksAreOnesThenZerosAndNotEmpty) {
  for (uint32_t mask : {0xFFFFFF00u, 0xFFFFFFFFu, 0x80000000u, 0xFFFE0000u, 0xFFFFFFFCu}) {
    EXPECT_TRUE(IsContiguousMask(mask)) << std::hex << mask;
  }
  // 0x7FFFFFFF and 0x00FFFFFF have their ones at the bottom. 0xFFFFFD00 has a hole at bit 9, and
  // 1u has a single low bit.
  for (uint32_t mask : {0u, 0xFF00FF00u, 0x00FFFFFFu, 0xFFFFFF01u, 0x7FFFFFFFu, 0xFFFFFD00u, 1u}) {
    EXPECT_FALSE(IsContiguousMask(mask)) << std::hex << mask;
  }
}

}  // namespace
}  // namespace common
