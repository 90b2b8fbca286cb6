/*
 * Tests the key rules by encoding a whole profile before and after each fill and comparing the
 * bytes. This checks both what a fill writes and that nothing outside its target moves. WEP cases
 * compare slot 2 against a layout built independently by SlotBytes. Pass-phrase cases check the
 * valid flag, the stored length and the zero-padded text, and two fixed keys check the derived PSK
 * itself. Table tests cover cipher capability and the printable-ASCII check.
 */
#include "station/ui/key_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "station/connection/wireless_profile.h"
#include "station/ui/testing/dialog_testing.h"

namespace station::ui {
namespace {

using namespace station::ui::testing;

// Raw bytes of a string, for comparison against encoded slices.
Bytes Str(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// The 56 bytes a slot must hold: flag, key length, key zero-filled to 16, typed length, typed
// text zero-filled to 28.
Bytes SlotBytes(uint32_t ascii, const Bytes& key, std::string_view typed) {
  // The fields add up to 4+4+16+4+28 = 56 bytes. For example, "abcde" gives flag 1, length 5, the
  // five bytes plus 11 zeros, length 5, and the text plus 23 zeros.
  Bytes out;
  common::ByteWriter w(&out);
  w.U32(ascii);
  w.U32(static_cast<uint32_t>(key.size()));
  w.Bytes(key);
  w.Zeros(16 - key.size());
  w.U32(static_cast<uint32_t>(typed.size()));
  w.Bytes(common::AsBytes(typed));
  w.Zeros(28 - typed.size());
  return out;
}

// A slot full of old, distinct bytes, so a fill that leaves some of them shows.
WepKeySlot OldSlot() {
  WepKeySlot s;
  s.asciiFlag = 0x0A0B0C0D;
  s.keyLength = 0x11121314;
  // The key bytes start at 0xC0 and the text bytes at 0x41, none of them zero, so any byte a fill
  // fails to clear stays visible in the comparison.
  for (size_t i = 0; i < s.key.size(); ++i) s.key[i] = static_cast<uint8_t>(0xC0 + i);
  s.textLength = 0x21222324;
  for (size_t i = 0; i < s.text.size(); ++i) s.text[i] = static_cast<uint8_t>(0x41 + i);
  return s;
}

// `ascii` and `key` are only checked when `accepted` is true.
struct WepCase {
  const char* name;
  std::string typed;
  bool accepted;
  uint32_t ascii;
  Bytes key;
};

class WepKeyRule : public ::testing::TestWithParam<WepCase> {};

TEST_P(WepKeyRule, FillsTheSlotExactlyOrLeavesItAlone) {
  const WepCase& c = GetParam();
  WirelessProfile p;
  // Every slot starts old, so a write into slot 0, 1 or 3 would show in the comparisons below.
  for (WepKeySlot& s : p.wepKeys) s = OldSlot();
  const Bytes before = Encoded(p);

  EXPECT_EQ(FillWepKeySlot(c.typed, &p.wepKeys[2]), c.accepted);

  const Bytes after = Encoded(p);
  // Offset of slot 2 in the encoding: the first slot's offset plus two slot sizes.
  const size_t at = kSlotAt + 2 * WepKeySlot::kSize;
  if (c.accepted) {
    EXPECT_EQ(Slice(after, at, WepKeySlot::kSize), SlotBytes(c.ascii, c.key, c.typed));
  }
  // Only slot 2 may change.
  EXPECT_EQ(Slice(after, 0, at), Slice(before, 0, at));
  // The bytes from the end of slot 2 to the end of the encoding.
  EXPECT_EQ(Slice(after, at + 56, after.size() - at - 56),
            Slice(before, at + 56, before.size() - at - 56));
  if (!c.accepted) {
    // A refusal must also leave slot 2 itself untouched, which the two slices above do not cover.
    EXPECT_EQ(after, before);
  }
}

// The accepted cases cover both lengths in both forms, with mixed-case hex. The refused cases
// cover non-hex digits, lengths near the allowed ones (0, 4, 12, 27) and control bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, WepKeyRule,
    ::testing::Values(
        WepCase{"Ascii5", "ab!d~", true, 1, Str("ab!d~")},
        WepCase{"Ascii13", "The key 13 ch", true, 1, Str("The key 13 ch")},
        WepCase{"Hex10", "0a1B2c3D4e", true, 0, {0x0A, 0x1B, 0x2C, 0x3D, 0x4E}},
        WepCase{"Hex26",
                "00112233445566778899AaBbCc",
                true,
                0,
                {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC}},
        WepCase{"Hex10WithG", "0123456G89", false, 0, {}},
        WepCase{"Hex26WithSpace", "00112233445566778899AaBb C", false, 0, {}},
        WepCase{"Twelve", "123456789012", false, 0, {}}, WepCase{"Empty", "", false, 0, {}},
        WepCase{"Four", "abcd", false, 0, {}},
        WepCase{"TwentySeven", std::string(27, 'a'), false, 0, {}},
        WepCase{"Tab", "ab\tcd", false, 0, {}},
        WepCase{"Nul", std::string("ab\0cd", 5), false, 0, {}},
        WepCase{"Del",
                "ab\x7f"
                "cd",
                false,
                0,
                {}},
        // Five bytes, four characters: refused (keys are ASCII), not taken as 5 key bytes.
        WepCase{"Utf8FiveBytes",
                "\xC3\xA9"
                "abc",
                false,
                0,
                {}},
        WepCase{"Utf8ThirteenBytes",
                "\xE2\x82\xAC"
                "0123456789",
                false,
                0,
                {}}),
    [](const auto& param) { return std::string(param.param.name); });

// A 13-byte hex key followed by a 5-character one: the zeros expected after "abcde" prove that no
// byte of the first key survives.
TEST(WepKeyRuleSlot, AShorterKeyClearsWhatALongerOneLeft) {
  WepKeySlot slot;
  ASSERT_TRUE(FillWepKeySlot("00112233445566778899AABBCC", &slot));
  ASSERT_TRUE(FillWepKeySlot("abcde", &slot));
  WirelessProfile p;
  p.wepKeys[0] = slot;
  EXPECT_EQ(Slice(Encoded(p), kSlotAt, 56), SlotBytes(1, Str("abcde"), "abcde"));
  EXPECT_EQ(SlotText(slot), "abcde");
}

// The result is capped by both limits: 1000 is capped at the 28-byte array, 5 gives five
// characters, and a NUL at index 3 cuts it to three.
TEST(SlotTextTest, StopsAtTheTypedLengthOrTheNul) {
  WepKeySlot s;
  s.text.fill('x');  // no NUL anywhere
  s.textLength = 1000;
  EXPECT_EQ(SlotText(s), std::string(28, 'x'));
  s.textLength = 5;
  EXPECT_EQ(SlotText(s), "xxxxx");
  s.text[3] = 0;
  EXPECT_EQ(SlotText(s), "xxx");
  s.textLength = 0;
  EXPECT_EQ(SlotText(s), "");
}

// IEEE 802.11i, H.4.1: pass phrase "password", SSID "IEEE".
constexpr std::array<uint8_t, 32> kIeeePsk = {
    0xf4, 0x2c, 0x6f, 0xc5, 0x2d, 0xf0, 0xeb, 0xef, 0x9e, 0xbb, 0x4b, 0x90, 0xb3, 0x8a, 0x5f, 0x90,
    0x2e, 0x83, 0xfe, 0x1b, 0x13, 0x5a, 0x70, 0xe2, 0x3a, 0xed, 0x76, 0x2e, 0x97, 0x10, 0xa1, 0x2e};

struct PskCase {
  const char* name;
  std::string typed;
  bool accepted;
};

class PassphraseRule : public ::testing::TestWithParam<PskCase> {};

TEST_P(PassphraseRule, AcceptsOnlyWhatTheMessageAsksFor) {
  const PskCase& c = GetParam();
  WirelessProfile p;
  p.SetSsid("IEEE");
  // Each field gets a distinct non-zero filler, so the unchanged-profile check after a refusal
  // would notice a partial write.
  p.psk.fill(0x5A);
  p.pskZero.fill(0xA5);
  p.passphrase.fill('q');
  const Bytes before = Encoded(p);

  EXPECT_EQ(FillPassphrase(c.typed, &p), c.accepted);

  const Bytes after = Encoded(p);
  if (!c.accepted) {
    EXPECT_EQ(after, before);
    return;
  }
  // The typed text is stored as-is in 68 bytes, zero-padded after it.
  EXPECT_EQ(U32At(after, kKeyValidAt), 1u);
  EXPECT_EQ(U32At(after, kPassphraseLengthAt), c.typed.size());
  Bytes text = Str(c.typed);
  text.resize(68, 0);
  EXPECT_EQ(Slice(after, kPassphraseAt, 68), text);
}

// Boundaries on both sides: 7/8 and 63/64/65, plus 64 characters with one non-hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, PassphraseRule,
    ::testing::Values(PskCase{"Seven", "1234567", false}, PskCase{"Eight", "12345678", true},
                      PskCase{"SixtyThree", std::string(63, '~'), true},
                      PskCase{"SixtyFourHex", std::string(32, 'a') + std::string(32, 'F'), true},
                      PskCase{"SixtyFourNotHex", std::string(63, 'a') + "g", false},
                      PskCase{"SixtyFive", std::string(65, 'a'), false},
                      PskCase{"Empty", "", false}, PskCase{"ControlCharacter", "pass\nword", false},
                      // Eight bytes but four characters: not ASCII.
                      PskCase{"Utf8", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", false},
                      PskCase{"Utf8SixtyFourBytes", std::string(62, 'a') + "\xC3\xA9", false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PassphraseRuleKey, APassPhraseIsHashedWithTheSsid) {
  WirelessProfile p;
  p.SetSsid("IEEE");
  p.pskZero.fill(0xA5);
  // pskZero is pre-filled here but only the PSK and the length are checked.
  ASSERT_TRUE(FillPassphrase("password", &p));
  const Bytes b = Encoded(p);
  EXPECT_EQ(Slice(b, kPskAt, 32), Bytes(kIeeePsk.begin(), kIeeePsk.end()));
  EXPECT_EQ(U32At(b, kPassphraseLengthAt), 8u);
}

TEST(PassphraseRuleKey, SixtyFourDigitsAreDecodedHighNibbleFirstAndClearTheWholeKeyArea) {
  WirelessProfile p;
  p.SetSsid("IEEE");
  p.pskZero.fill(0xA5);
  std::string hex;
  Bytes key;
  for (int i = 0; i < 32; ++i) {
    // Byte i has (i%16) as its high nibble and 15-(i%16) as its low nibble, so byte 1 is 0x1E.
    // Decoding "1E" must give 0x1E, not 0xE1.
    key.push_back(static_cast<uint8_t>(0x10 * (i % 16) + (15 - i % 16)));
    // The second argument alternates from byte to byte, so the input mixes both letter cases.
    hex += common::HexEncode(std::span(&key.back(), 1), i % 2 == 0);
  }
  ASSERT_TRUE(FillPassphrase(hex, &p));
  const Bytes b = Encoded(p);
  EXPECT_EQ(Slice(b, kPskAt, 32), key);
  // The 0xA5 filler must be gone, and all 32 bytes must read zero.
  EXPECT_EQ(Slice(b, kPskZeroAt, 32), Bytes(32, 0));
  EXPECT_EQ(U32At(b, kPassphraseLengthAt), 64u);
}

TEST(CipherCapability, TkipFromFourAesFromSix) {
  struct Row {
    uint32_t best;
    bool tkip, aes;
  };
  // Values 0 to 8 and the largest uint32_t, so the capability sets are pinned exactly.
  for (const Row& r :
       {Row{0, false, false}, Row{1, false, false}, Row{2, false, false}, Row{3, false, false},
        Row{4, true, false}, Row{5, true, false}, Row{6, true, true}, Row{7, true, true},
        Row{8, false, false}, Row{0xFFFFFFFF, false, false}}) {
    EXPECT_EQ(SupportsTkip(r.best), r.tkip) << r.best;
    EXPECT_EQ(SupportsAes(r.best), r.aes) << r.best;
  }
}

TEST(PrintableAsciiTest, SpaceToTildeOnly) {
  EXPECT_TRUE(PrintableAscii(" azAZ09~!"));
  EXPECT_TRUE(PrintableAscii(""));
  // 0x80 and 0xff show that bytes above 0x7E fail, not only control bytes.
  for (const char* bad : {"\x1f", "\x7f", "\x80", "\xff", "a\tb"}) {
    EXPECT_FALSE(PrintableAscii(bad)) << static_cast<int>(static_cast<unsigned char>(bad[0]));
  }
  // The explicit length keeps the embedded NUL inside the view.
  EXPECT_FALSE(PrintableAscii(std::string_view("a\0b", 3)));
}

}  // namespace
}  // namespace station::ui
