/*
 * Checks the byte helpers against hand-built inputs. It covers the endianness of every width, that
 * a failed read leaves the position unchanged, the division bound on counts, the limits of Seek
 * and Sub, and FixedWriter's lasting failure. Hex and MAC round trips are checked too. Case tables
 * use SCOPED_TRACE so a failing row names itself.
 */
#include "common/bytes.h"

#include <gtest/gtest.h>

namespace common {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ByteReaderTest, ReadsLittleAndBigEndianFieldsInOrder) {
  // Consecutive values make each expected field show which bytes it took and in which order.
  const Bytes in = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
                    0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19};
  ByteReader r(in);
  uint8_t u8 = 0;
  uint16_t u16 = 0, be16 = 0;
  uint32_t u32 = 0;
  uint64_t u64 = 0, be64 = 0;
  ASSERT_TRUE(r.U8(&u8) && r.U16(&u16) && r.U32(&u32) && r.U64(&u64) && r.U16Be(&be16) &&
              r.U64Be(&be64));
  EXPECT_EQ(u8, 0x01);
  // Bytes 1 and 2, low byte first: 0x02 | 0x03 << 8 = 0x0302.
  EXPECT_EQ(u16, 0x0302);
  EXPECT_EQ(u32, 0x07060504u);
  EXPECT_EQ(u64, 0x0F0E0D0C0B0A0908u);
  // Big-endian: byte 15 (0x10) comes first.
  EXPECT_EQ(be16, 0x1011);
  EXPECT_EQ(be64, 0x1213141516171819u);
  // 1 + 2 + 4 + 8 + 2 + 8 = 25 bytes, the whole input.
  EXPECT_TRUE(r.AtEnd());
}

// Every kind of read that does not fit fails, consumes nothing, and the reader goes on.
TEST(ByteReaderTest, AFailedReadConsumesNothing) {
  const Bytes in = {0xAA, 0xBB, 0xCC};
  struct Case {
    const char* name;
    bool (*read)(ByteReader&);
  };
  // After the loop's Skip(1) only two bytes remain, and each lambda asks for more: 4, 8, 8, 3, 3
  // or 4 bytes, a 4-byte length, a 4-byte count, or 3 bytes.
  const Case cases[] = {
      {"U32",
       [](ByteReader& r) {
         uint32_t v;
         return r.U32(&v);
       }},
      {"U64",
       [](ByteReader& r) {
         uint64_t v;
         return r.U64(&v);
       }},
      {"U64Be",
       [](ByteReader& r) {
         uint64_t v;
         return r.U64Be(&v);
       }},
      {"Take",
       [](ByteReader& r) {
         std::span<const uint8_t> s;
         return r.Take(3, &s);
       }},
      {"Skip", [](ByteReader& r) { return r.Skip(3); }},
      {"Array",
       [](ByteReader& r) {
         std::array<uint8_t, 4> a;
         return r.Array(&a);
       }},
      {"BlockU32",
       [](ByteReader& r) {
         std::span<const uint8_t> s;
         return r.BlockU32(&s);
       }},
      {"CountU32",
       [](ByteReader& r) {
         uint32_t n;
         return r.CountU32(1, &n);
       }},
      {"Sub",
       [](ByteReader& r) {
         ByteReader s;
         return r.Sub(3, &s);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteReader r(in);
    // Starting at 1 checks that a failure restores a nonzero position, not just zero.
    ASSERT_TRUE(r.Skip(1));
    EXPECT_FALSE(c.read(r));
    EXPECT_EQ(r.Position(), 1u);
    uint16_t v = 0;
    // Reading on proves the reader stays usable: 0xBB, 0xCC little-endian give 0xCCBB.
    ASSERT_TRUE(r.U16(&v));
    EXPECT_EQ(v, 0xCCBB);
  }
}

TEST(ByteReaderTest, ABlockWhoseLengthRunsPastTheEndIsRefusedWhole) {
  // Length 5 with 4 bytes behind it.
  const Bytes in = {5, 0, 0, 0, 'a', 'b', 'c', 'd'};
  ByteReader r(in);
  std::span<const uint8_t> block;
  EXPECT_FALSE(r.BlockU32(&block));
  EXPECT_EQ(r.Position(), 0u);
  const Bytes ok = {2, 0, 0, 0, 'x', 'y', 'z'};
  ByteReader r2(ok);
  ASSERT_TRUE(r2.BlockU32(&block));
  EXPECT_EQ(CText(block), "xy");
  // 'z' is left behind; the block has no NUL, so CText gives all of it, "xy".
  EXPECT_EQ(r2.Remaining(), 1u);
}

TEST(ByteReaderTest, ACountIsBoundedByTheBytesPresent) {
  struct Case {
    uint32_t count;
    size_t itemSize;
    size_t trailing;
    bool ok;
  };
  // Rows are count, item size, bytes after the count, and expected result. 3 x 8 needs 24 of 16
  // bytes. 0x20000001 x 8 wraps to 8 in 32 bits, so only the division check refuses it. Item size
  // 0 is refused outright.
  const Case cases[] = {
      {0, 8, 0, true},           {2, 8, 16, true}, {3, 8, 16, false}, {0xFFFFFFFF, 1, 16, false},
      {0x20000001, 8, 8, false},  // count * size wraps in 32 bits
      {1, 0, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " x " << c.itemSize);
    Bytes in(4 + c.trailing, 0);
    StoreU32(in.data(), c.count);
    ByteReader r(in);
    uint32_t n = 7;
    EXPECT_EQ(r.CountU32(c.itemSize, &n), c.ok);
    // On success only the four count bytes are consumed; on failure none are.
    EXPECT_EQ(r.Position(), c.ok ? 4u : 0u);
    if (c.ok) {
      EXPECT_EQ(n, c.count);
    }
  }
}

TEST(ByteReaderTest, SeekAndSubStayInsideTheInput) {
  const Bytes in = {1, 2, 3, 4, 5};
  ByteReader r(in);
  // Seeking to the size, 5, is allowed; 6 is not.
  EXPECT_FALSE(r.Seek(6));
  ASSERT_TRUE(r.Seek(5));
  EXPECT_TRUE(r.AtEnd());
  ASSERT_TRUE(r.Seek(1));
  ByteReader sub;
  ASSERT_TRUE(r.Sub(2, &sub));
  EXPECT_EQ(sub.Remaining(), 2u);
  uint32_t v = 0;
  EXPECT_FALSE(sub.U32(&v));  // the sub-reader ends where its part ends
  // Sub moved the outer reader from 1 past its two bytes to 3.
  EXPECT_EQ(r.Position(), 3u);
}

TEST(ByteAtTest, BigEndianWordsKeepTheirMostSignificantByteFirst) {
  uint8_t b[4];
  StoreU32Be(b, 0x01020304);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(LoadU32Be(b), 0x01020304u);
  // The same bytes read little-endian give the reversed word.
  EXPECT_EQ(LoadU32(b), 0x04030201u);
}

TEST(ByteAtTest, FieldsAtAnOffsetMustFit) {
  const Bytes in = {1, 2, 3, 4, 5};
  EXPECT_EQ(U32At(in, 1), 0x05040302u);
  EXPECT_EQ(U32At(in, 2), std::nullopt);
  // SIZE_MAX + 4 would wrap if added, so the bound must still refuse it.
  EXPECT_EQ(U32At(in, SIZE_MAX), std::nullopt);
}

TEST(ByteWriterTest, WritesWhatTheReaderReads) {
  Bytes out;
  ByteWriter w(&out);
  w.U8(0xFE);
  w.U16(0x1234);
  w.U32(0xDEADBEEF);
  w.U64(0x0102030405060708u);
  w.U16Be(0x888E);
  w.U64Be(42);
  w.BlockU32(AsBytes("key"));
  w.Zeros(2);
  w.U32(0);
  // The placeholder U32(0) is the last four bytes and becomes 99. Only three bytes remain at size
  // - 3, so the second patch fails and changes nothing.
  ASSERT_TRUE(w.PatchU32(out.size() - 4, 99));
  EXPECT_FALSE(w.PatchU32(out.size() - 3, 1));

  ByteReader r(out);
  uint8_t a;
  uint16_t b, e;
  uint32_t c, last;
  uint64_t d, f;
  std::span<const uint8_t> block;
  ASSERT_TRUE(r.U8(&a) && r.U16(&b) && r.U32(&c) && r.U64(&d) && r.U16Be(&e) && r.U64Be(&f) &&
              r.BlockU32(&block) && r.Skip(2) && r.U32(&last));
  EXPECT_EQ(a, 0xFE);
  EXPECT_EQ(b, 0x1234);
  EXPECT_EQ(c, 0xDEADBEEF);
  EXPECT_EQ(d, 0x0102030405060708u);
  EXPECT_EQ(e, 0x888E);
  // Offset 15 = 1 + 2 + 4 + 8, the first byte of the U16Be field, which holds the high byte 0x88.
  EXPECT_EQ(out[15], 0x88);  // network order on the wire
  EXPECT_EQ(f, 42u);
  EXPECT_EQ(CText(block), "key");
  EXPECT_EQ(last, 99u);
  EXPECT_TRUE(r.AtEnd());
}

TEST(FixedWriterTest, AWriteThatDoesNotFitWritesNothingAndSticks) {
  std::array<uint8_t, 6> buf{};
  buf.fill(0xEE);
  FixedWriter w(buf);
  w.U32(0x04030201);
  // With only two bytes left the whole U32 is refused, and bytes 4 and 5 keep their 0xEE fill.
  w.U32(0x08070605);  // two bytes too many
  w.U8(9);            // refused after a failure
  EXPECT_FALSE(w.Ok());
  EXPECT_EQ(buf, (std::array<uint8_t, 6>{1, 2, 3, 4, 0xEE, 0xEE}));

  std::array<uint8_t, 4> exact{};
  FixedWriter ok(exact);
  ok.U16(0xBBAA);
  ok.Zeros(1);
  ok.U8(7);
  EXPECT_TRUE(ok.Ok());
  // 0xBBAA is stored low byte first.
  EXPECT_EQ(exact, (std::array<uint8_t, 4>{0xAA, 0xBB, 0, 7}));
}

TEST(HexTest, DecodesEvenDigitStringsOnly) {
  struct Case {
    const char* text;
    std::optional<Bytes> bytes;
  };
  // "" gives an empty vector; "ABC" fails on odd length, "0g" on a bad digit, "12 4" on the space.
  const Case cases[] = {
      {"", Bytes{}},          {"00fF7a", Bytes{0x00, 0xFF, 0x7A}},
      {"ABC", std::nullopt},  {"0g", std::nullopt},
      {"12 4", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HexDecode(c.text), c.bytes);
  }
  const Bytes b = {0x0A, 0xBC, 0xFF};
  EXPECT_EQ(HexEncode(b), "0abcff");
  EXPECT_EQ(HexEncode(b, true), "0ABCFF");
  EXPECT_EQ(HexDecode(HexEncode(b)), b);
}

TEST(MacTest, FormatsUpperCaseAndParsesEitherSeparator) {
  // Lower-case 0xab still formats as "AB" because FormatMac uses %02X.
  const Mac mac = {0x00, 0x0E, 0x2E, 0x5A, 0xab, 0x01};
  EXPECT_EQ(FormatMac(mac), "00:0E:2E:5A:AB:01");
  struct Case {
    const char* text;
    bool ok;
  };
  // Refused rows: 14 characters, a non-hex digit, a '.' separator, and 18 characters with a
  // trailing colon.
  const Case cases[] = {
      {"00:0E:2E:5A:AB:01", true},  {"00-0e-2e-5a-ab-01", true},  {"00:0E:2E:5A:AB", false},
      {"00:0E:2E:5A:AB:0G", false}, {"00.0E:2E:5A:AB:01", false}, {"00:0E:2E:5A:AB:01:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Mac parsed{};
    EXPECT_EQ(ParseMac(c.text, &parsed), c.ok);
    if (c.ok) {
      EXPECT_EQ(parsed, mac);
    }
  }
}

}  // namespace
}  // namespace common
