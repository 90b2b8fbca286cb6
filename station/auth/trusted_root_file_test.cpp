/*
 * Checks the DATA0003.DAT codec and the moves between profiles and records. Files are built by
 * hand with test_support's byte builders. kRecordA and kRecordB are the encoded forms of kA and
 * kB. They serve as well-formed neighbours of damaged records, showing whether the parser drops
 * one record or stops walking.
 */
#include "station/auth/trusted_root_file.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "station/auth/test_support.h"

namespace station::auth {
namespace {

using namespace station::auth::testing;
using Records = std::vector<TrustedRootRecord>;

Bytes Item(std::string_view key, const Bytes& blob) {
  return Cat({Block(Str(key)), Block(blob)});
}

// kRecordA's L is 24: name block 5, N 4, key block 10, blob block 5; kRecordB's is 9, 13 bytes in
// all.
const Bytes kRecordA = Block(Cat({Block(Str("A")), U32(1), Item("Root A", {0x01})}));
const Bytes kRecordB = Block(Cat({Block(Str("B")), U32(0)}));
const TrustedRootRecord kA = {"A", {{"Root A", {0x01}}}};
const TrustedRootRecord kB = {"B", {}};

TEST(TrustedRootFile, KnownAnswerBytes) {
  // Every length and count differs from the others, so a field written in another's place shows.
  const Records records = {{"Corp", {{"Root A", {0x01, 0x02, 0x03}}}}, {"Guest", {}}};
  // Corp's L of 29 sums name 8, N 4, key 10 and blob 7; Guest's 13 is name 9 plus N 4.
  const Bytes expected = {
      0x1D, 0x00, 0x00, 0x00,                                   // L = 29
      0x04, 0x00, 0x00, 0x00, 'C',  'o',  'r',  'p',            // name
      0x01, 0x00, 0x00, 0x00,                                   // N = 1
      0x06, 0x00, 0x00, 0x00, 'R',  'o',  'o',  't', ' ', 'A',  // key
      0x03, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03,                 // blob
      0x0D, 0x00, 0x00, 0x00,                                   // L = 13
      0x05, 0x00, 0x00, 0x00, 'G',  'u',  'e',  's', 't',       // name
      0x00, 0x00, 0x00, 0x00,                                   // N = 0
      0x02, 0x00, 0x00, 0x00,                                   // two records
  };
  EXPECT_EQ(EncodeTrustedRootFile(records), expected);
  EXPECT_EQ(ParseTrustedRootFile(expected), records);
}

TEST(TrustedRootFile, RoundTrips) {
  // Record i holds 20*i items, up to 180, with serials of 0 to 20 bytes, filling the largest
  // accepted count of 10.
  Records ten;
  for (int i = 0; i < 10; ++i) {
    TrustedRootRecord r{"Profile" + std::to_string(i), {}};
    for (int k = 0; k < i * 20; ++k) {
      r.items.push_back({"Root " + std::to_string(k), Bytes(static_cast<size_t>(k % 21), 0)});
    }
    ten.push_back(r);
  }
  // These cover a name of exactly 16 bytes, so nothing is cut, an empty key and blob, and an empty
  // name.
  const Records cases[] = {
      {{"Default", {}}},
      {{"ABCDEFGHIJKLMNOP", {{"", {}}, {"Key", {0x00, 0xFF, 0x00}}}}},
      {{"", {{"Only", {0x7F}}}}},
      ten,
  };
  for (const Records& records : cases) {
    EXPECT_EQ(ParseTrustedRootFile(EncodeTrustedRootFile(records)), records)
        << records.front().name;
  }
  // No records: only the count, which the loader refuses.
  EXPECT_EQ(EncodeTrustedRootFile({}), U32(0));
  // A count of 0 fails the 1..10 check, so only the count gives no records.
  EXPECT_EQ(ParseTrustedRootFile(U32(0)), Records{});
}

TEST(TrustedRootFile, MalformedFilesDecodeWithinTheirBounds) {
  struct Case {
    const char* what;
    Bytes file;
    Records expected;
  };
  // L drops from 24 to 21, so the blob length falls outside the body and A is dropped. The next
  // record starts at offset 25, where bytes 00 00 01 09 form a length far past the area, ending
  // the walk with nothing.
  const Bytes recordA21 = [] {
    Bytes r = kRecordA;
    r[0] = static_cast<uint8_t>(r[0] - 3);  // contents run 3 bytes past the record's length
    return r;
  }();
  // With count 3 but two records, the third read fails and the walk ends with A and B. A
  // zero-length record fails on its name and is skipped, and B follows at offset 4. An item count
  // of 0x7FFFFFFF is refused because the record cannot hold that many 8-byte items. A record whose
  // L of 100 runs past the file ends the walk after A.
  const Case cases[] = {
      {"empty", {}, {}},
      {"three bytes", {1, 0, 0}, {}},
      {"count only", U32(1), {}},
      {"count 0", Cat({kRecordA, U32(0)}), {}},
      {"count 11", Cat({kRecordA, kRecordB, U32(11)}), {}},
      {"count huge", Cat({kRecordA, U32(0xFFFFFFFF)}), {}},
      {"count above the records present", Cat({kRecordA, kRecordB, U32(3)}), {kA, kB}},
      {"count below the records present", Cat({kRecordA, kRecordB, U32(1)}), {kA}},
      {"truncated inside a record", Bytes(kRecordA.begin(), kRecordA.end() - 2), {}},
      {"record length past the file", Cat({kRecordA, U32(100), Str("xy"), U32(2)}), {kA}},
      {"record length reaching into the count", Cat({U32(9), Block(Str("B")), U32(1)}), {}},
      {"record length wrapping around", Cat({U32(0xFFFFFFFC), kRecordB, U32(2)}), {}},
      {"zero-length record", Cat({U32(0), kRecordB, U32(2)}), {kB}},
      {"name length past the record",
       Cat({Block(Cat({U32(0xFFFFFFF0), Str("A"), U32(0)})), kRecordB, U32(2)}),
       {kB}},
      {"item count huge",
       Cat({Block(Cat({Block(Str("A")), U32(0x7FFFFFFF), Item("Root A", {1})})), kRecordB, U32(2)}),
       {kB}},
      {"key length into the next record",
       Cat({Block(Cat({Block(Str("A")), U32(1), U32(20), Str("Root")})), kRecordB, U32(2)}),
       {kB}},
      {"blob length past the file",
       Cat({Block(Cat({Block(Str("A")), U32(1), Block(Str("K")), U32(1000)})), U32(1)}),
       {}},
      {"items beyond the record's length are not read",
       Cat({Block(Cat({Block(Str("A")), U32(1)})), kRecordB, U32(2)}),
       {kB}},
      {"overlapping records", Cat({recordA21, kRecordB, U32(2)}), {}},
      {"trailing bytes inside a record",
       Cat({Block(Cat({Block(Str("A")), U32(0), Bytes{9, 9, 9}})), kRecordB, U32(2)}),
       {{"A", {}}, kB}},
      {"bytes between the last record and the count",
       Cat({kRecordA, Bytes{1, 2, 3}, U32(1)}),
       {kA}},
      {"name of 20 bytes",
       Cat({Block(Cat({Block(Bytes(20, 'N')), U32(0)})), U32(1)}),
       {{std::string(16, 'N'), {}}}},
      {"name with a NUL",
       Cat({Block(Cat({Block(Str(std::string_view("Co\0rp", 5))), U32(0)})), U32(1)}),
       {{"Co", {}}}},
      {"key with a NUL",
       Cat({Block(Cat({Block(Str("A")), U32(1), Item(std::string_view("Ro\0ot", 5), {})})),
            U32(1)}),
       {{"A", {{"Ro", {}}}}}},
      {"the same name twice", Cat({kRecordA, kRecordA, U32(2)}), {kA, kA}},
  };
  // Each case names what it damages.
  for (const Case& c : cases) EXPECT_EQ(ParseTrustedRootFile(c.file), c.expected) << c.what;
}

// Records go only to the first profile with their name, so profiles[2] stays without a list.
// "Gone" and B match no profile, and C's new item is appended after its old one.
TEST(TrustedRootFile, RecordsGoToTheFirstProfileOfTheirName) {
  std::vector<AuthProfile> profiles(3);
  profiles[0].SetName("A");
  profiles[1].SetName("C");
  profiles[2].SetName("A");
  profiles[1].TrustedRoots = std::vector<TrustedRoot>{{"Old", {0x05}}};
  const Records records = {kA, {"Gone", {{"Lost", {0x09}}}}, {"C", {{"New", {0x06}}}}, kB};
  ApplyTrustedRootRecords(records, &profiles);

  EXPECT_EQ(profiles[0].TrustedRoots, kA.items);
  EXPECT_EQ(profiles[1].TrustedRoots, (std::vector<TrustedRoot>{{"Old", {0x05}}, {"New", {0x06}}}));
  EXPECT_FALSE(profiles[2].TrustedRoots);

  // A record without items still gives its profile an (empty) list.
  ApplyTrustedRootRecords(Records{{"A", {}}}, &profiles);
  // Appending no items leaves the existing list as it was.
  EXPECT_EQ(profiles[0].TrustedRoots, kA.items);
}

TEST(TrustedRootFile, ProfilesWithoutAListAreWrittenWithNoItems) {
  std::vector<AuthProfile> profiles(2);
  profiles[0].SetName("A");
  profiles[0].TrustedRoots = kA.items;
  profiles[1].SetName("B");
  // A profile without a list gets a record with no items, so encoding matches the hand-built
  // records and a count of 2.
  EXPECT_EQ(TrustedRootRecordsOf(profiles), (Records{kA, kB}));
  EXPECT_EQ(EncodeTrustedRootFile(TrustedRootRecordsOf(profiles)),
            Cat({kRecordA, kRecordB, U32(2)}));
}

}  // namespace
}  // namespace station::auth
