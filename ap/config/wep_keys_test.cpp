// Key texts of the access-point profile: which texts are keys, and the conversions between the
// entered, stored and driver forms.
#include "ap/config/wep_keys.h"

#include <gtest/gtest.h>

namespace ap {
namespace {

TEST(WepKeyText, KindFollowsLengthAndCharacters) {
  struct Case {
    std::string text;
    std::optional<KeyKind> kind;
  };
  const Case cases[] = {
      {"Tars3", KeyKind::AsciiShort},
      {"Harbour-Key13", KeyKind::AsciiLong},
      {"0a1B2c3D4e", KeyKind::HexShort},
      {"00112233445566778899AABBCC", KeyKind::HexLong},
      {" ~!@#", KeyKind::AsciiShort},                  // every printable character counts
      {"abcd", std::nullopt},                          // 4
      {"abcdef", std::nullopt},                        // 6
      {"0123456789a", std::nullopt},                   // 11
      {"0123456789ABCDEF0123456789ab", std::nullopt},  // 28
      {"012345678g", std::nullopt},                    // 10 but not hex
      {"00112233445566778899AABBCZ", std::nullopt},    // 26 but not hex
      {std::string("ab\x01"
                   "de"),
       std::nullopt},  // a control character
      {std::string("abc\x7F"
                   "e"),
       std::nullopt},  // DEL
      {std::string("ab\xE9"
                   "de"),
       std::nullopt},                            // not ASCII
      {std::string("ab\0de", 5), std::nullopt},  // an embedded NUL
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(KindOfKeyText(c.text), c.kind);
  }
}

TEST(WepKeyText, CodesRoundTrip) {
  for (KeyKind k : {KeyKind::AsciiShort, KeyKind::AsciiLong, KeyKind::HexShort, KeyKind::HexLong}) {
    EXPECT_EQ(KindFromCode(KindCode(k)), k);
  }
  EXPECT_EQ(KindFromCode(""), std::nullopt);
  EXPECT_EQ(KindFromCode("as"), std::nullopt);
  EXPECT_EQ(KindFromCode("AX"), std::nullopt);
}

TEST(WepKeyText, AsciiToHexWritesTwoLowerCaseDigitsPerCharacter) {
  EXPECT_EQ(AsciiToHex("Tars3"), "5461727333");
  EXPECT_EQ(AsciiToHex(" ~"), "207e");
  // Bytes below 0x10 keep their leading zero, so the text stays two digits per byte.
  EXPECT_EQ(AsciiToHex(std::string("\x01\x0a\x0f", 3)), "010a0f");
}

TEST(WepKeyText, HexToAsciiTakesEitherCaseAndRefusesOtherText) {
  EXPECT_EQ(HexToAscii("5461727333"), "Tars3");
  EXPECT_EQ(HexToAscii("4A4b"), "JK");
  EXPECT_EQ(HexToAscii("546"), std::nullopt);
  EXPECT_EQ(HexToAscii("54zz"), std::nullopt);
}

TEST(WepKeyText, DriverBytesCountANonDigitAsFifteen) {
  EXPECT_EQ(HexToKeyBytes("0a1B2c3D4e", 5), (std::vector<uint8_t>{0x0A, 0x1B, 0x2C, 0x3D, 0x4E}));
  EXPECT_EQ(HexToKeyBytes("0g1", 2), (std::vector<uint8_t>{0x0F, 0x1F}));
  // Only the first 2 x count digits are taken.
  EXPECT_EQ(HexToKeyBytes("01020304", 2), (std::vector<uint8_t>{0x01, 0x02}));
}

TEST(WepKeyText, StoredKeyLengthComesFromItsOwnText) {
  EXPECT_EQ(StoredKeyBytes("0a1b2c3d4e"), 5u);
  EXPECT_EQ(StoredKeyBytes("00112233445566778899aabbcc"), 13u);
  EXPECT_EQ(StoredKeyBytes("0a1b2c3d4e5f"), std::nullopt);
  EXPECT_EQ(StoredKeyBytes(""), std::nullopt);
}

}  // namespace
}  // namespace ap
