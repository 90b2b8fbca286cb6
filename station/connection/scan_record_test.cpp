/*
 * Checks that the element parser and the record builder summarise each surveyed network's
 * security, using one-network BSSID lists from the adapter's encoder paired with hand-made
 * information elements. Table-driven cases compare every summary field at once. Other cases copy
 * each element into a heap block of exactly its size, so AddressSanitizer catches any read past
 * the end. A plain-form list checks the defaults and the byte offsets Encode writes.
 */
#include "station/connection/scan_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace station {
namespace {

using Bytes = std::vector<uint8_t>;

// Fixed fields (timestamp, interval, capability) then the given elements.
Bytes Elements(std::initializer_list<Bytes> elements) {
  // The twelve zero bytes stand for the 8-byte timestamp, 2-byte interval and 2-byte capability
  // that the builder skips before the elements start.
  Bytes out(12, 0);
  for (const Bytes& e : elements) out.insert(out.end(), e.begin(), e.end());
  return out;
}

struct Built {
  std::vector<ScanRecord> records;
};

// A one-network list with the given privacy, built in the extended form.
ScanRecord Survey(uint32_t privacy, const Bytes& ies, bool adhoc = false) {
  // Only the privacy, the mode and the elements vary between cases. infrastructureMode 0 is the ad
  // hoc value, as the plain-form test below shows: an entry with mode 0 gets adhoc 1.
  adapter::BssidEntry e;
  e.mac = {2, 0, 0, 0, 0, 9};
  e.ssid = adapter::Ssid::FromText("Net");
  e.privacy = privacy;
  e.infrastructureMode = adhoc ? 0 : 1;
  std::vector<uint8_t> list(adapter::kBssidListSize);
  adapter::EncodeBssidList({e}, list.data());
  adapter::SurveyElements elements;
  elements.extended = true;
  elements.ies.push_back(ies);
  // The extended form pairs the list's entries with elements.ies in order. A missing record yields
  // a default one, so the field checks fail instead of indexing an empty vector.
  auto records = BuildScanRecords(list, elements);
  EXPECT_EQ(records.size(), 1u);
  return records.empty() ? ScanRecord{} : records[0];
}

// Each constant is one whole element, id byte and length byte first, as the builder's walk reads
// it.
const Bytes kWpaTkipNoSuites = {0xDD, 0x10, 0x00, 0x50, 0xF2, 0x01, 0x01, 0x00, 0x00,
                                0x50, 0xF2, 0x02, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02};
const Bytes kWpaPsk = {0xDD, 0x16, 0x00, 0x50, 0xF2, 0x01, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02,
                       0x01, 0x00, 0x00, 0x50, 0xF2, 0x02, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02};
const Bytes kRsnCcmpUnknownPairwise = {0x30, 0x14, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04,
                                       0x01, 0x00, 0x00, 0x11, 0x22, 0x07, 0x01, 0x00,
                                       0x00, 0x0F, 0xAC, 0x01, 0x00, 0x00};
// WPA2-PSK as networks send it: group and pairwise CCMP, key management 00-0F-AC:2 (PSK).
const Bytes kRsnPsk = {0x30, 0x14, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04, 0x01, 0x00, 0x00,
                       0x0F, 0xAC, 0x04, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x02, 0x00, 0x00};
// Both key managements: 802.1X first, then PSK; the first one read is the mode.
const Bytes kRsnEapAndPsk = {0x30, 0x18, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04, 0x01,
                             0x00, 0x00, 0x0F, 0xAC, 0x04, 0x02, 0x00, 0x00, 0x0F,
                             0xAC, 0x01, 0x00, 0x0F, 0xAC, 0x02, 0x00, 0x00};
const Bytes kWpaNone = {0xDD, 0x16, 0x00, 0x50, 0xF2, 0x01, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02,
                        0x01, 0x00, 0x00, 0x50, 0xF2, 0x00, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x00};

TEST(ElementParser, SummarisesWhatTheElementsSay) {
  struct Case {
    const char* what;
    uint32_t privacy;
    Bytes ies;
    uint32_t found, mode, summary, group;
    uint16_t pairwiseCount, suiteCount;
    std::array<uint32_t, 4> pairwise;
  };
  // The initialisers follow the Case field order: found, mode, summary, group, pairwise count,
  // suite count, pairwise codes. With the header's codes, 2 is TKIP, 4 is CCMP and 1 is WEP-40.
  // The rejected RSN version expects the same values as the WPA case without suites, so those
  // values are the parser's defaults.
  const Case cases[] = {
      {"WPA with only TKIP and no suite list",
       1,
       Elements({kWpaTkipNoSuites}),
       1,
       3,
       2,
       2,
       1,
       1,
       {2, 0, 0, 0}},
      {"WPA-PSK with TKIP", 1, Elements({kWpaPsk}), 1, 4, 2, 2, 1, 1, {2, 0, 0, 0}},
      {"RSN with group CCMP and an unknown pairwise suite",
       1,
       Elements({kRsnCcmpUnknownPairwise}),
       1,
       6,
       4,
       4,
       1,
       1,
       {4, 0, 0, 0}},
      {"RSN with the PSK key management is WPA-PSK, not 802.1X",
       1,
       Elements({kRsnPsk}),
       1,
       4,
       4,
       4,
       1,
       1,
       {4, 0, 0, 0}},
      {"RSN with 802.1X then PSK: the first one",
       1,
       Elements({kRsnEapAndPsk}),
       1,
       6,
       4,
       4,
       1,
       2,
       {4, 0, 0, 0}},
      {"RSN of another version: the defaults",
       1,
       Elements({{0x30, 0x06, 0x02, 0x00, 0x00, 0x0F, 0xAC, 0x04}}),
       1,
       3,
       2,
       2,
       1,
       1,
       {2, 0, 0, 0}},
      {"WPA-None: no pairwise cipher, no key management",
       1,
       Elements({kWpaNone}),
       1,
       5,
       2,
       2,
       1,
       1,
       {0, 0, 0, 0}},
      {"privacy without elements is WEP",
       1,
       Elements({{0x00, 0x03, 'N', 'e', 't'}}),
       0,
       0,
       1,
       0,
       0,
       0,
       {0, 0, 0, 0}},
      {"no privacy, no elements", 0, Elements({}), 0, 0, 0, 0, 0, 0, {0, 0, 0, 0}},
      {"WPA element of version 2 is not accepted",
       1,
       Elements(
           {{0xDD, 0x0C, 0x00, 0x50, 0xF2, 0x01, 0x02, 0x00, 0x00, 0x50, 0xF2, 0x02, 0x00, 0x00}}),
       0,
       0,
       1,
       0,
       0,
       0,
       {0, 0, 0, 0}},
      {"vendor element before WPA is passed over",
       1,
       Elements({{0xDD, 0x04, 0x00, 0x11, 0x22, 0x33}, kWpaPsk}),
       1,
       4,
       2,
       2,
       1,
       1,
       {2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ScanRecord r = Survey(c.privacy, c.ies);
    EXPECT_EQ(r.elementFound, c.found) << c.what;
    EXPECT_EQ(r.authMode, c.mode) << c.what;
    EXPECT_EQ(r.summary, c.summary) << c.what;
    EXPECT_EQ(r.group, c.group) << c.what;
    EXPECT_EQ(r.pairwiseCount, c.pairwiseCount) << c.what;
    EXPECT_EQ(r.suiteCount, c.suiteCount) << c.what;
    EXPECT_EQ(r.pairwise, c.pairwise) << c.what;
    // The builder sets filled for every record, whether or not an element was accepted.
    EXPECT_EQ(r.filled, 1);
  }
}

// Each case checks acceptance and that both counts stay within four, the record's pairwise slots,
// even when the element claims 0xFFFF suites.
TEST(ElementParser, TruncatedAndOversizedElementsStayInBounds) {
  struct Case {
    const char* what;
    Bytes element;
    bool accepted;
  };
  const Case cases[] = {
      {"length byte past the end", {0xDD, 0xFF, 0x00, 0x50, 0xF2, 0x01, 0x01, 0x00}, false},
      {"just an id", {0xDD}, false},
      {"zero length", {0x30, 0x00}, false},
      {"RSN cut after the group suite", {0x30, 0x06, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04}, true},
      {"huge pairwise count",
       {0xDD, 0x10, 0x00, 0x50, 0xF2, 0x01, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02, 0xFF, 0xFF, 0x00,
        0x50, 0xF2, 0x02},
       true},
      {"RSN with huge counts",
       {0x30, 0x12, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04, 0xFF, 0xFF,
        0x00, 0x0F, 0xAC, 0x04, 0xFF, 0xFF, 0x00, 0x0F, 0xAC, 0x02},
       true},
  };
  for (const Case& c : cases) {
    ScanRecord r;
    // A heap copy of exactly the element, so AddressSanitizer sees any read past it.
    auto heap = std::make_unique<uint8_t[]>(c.element.size());
    std::memcpy(heap.get(), c.element.data(), c.element.size());
    EXPECT_EQ(ParseSecurityElement(std::span(heap.get(), c.element.size()), &r), c.accepted)
        << c.what;
    EXPECT_LE(r.pairwiseCount, 4) << c.what;
    EXPECT_LE(r.suiteCount, 4) << c.what;
  }
  // A walk whose last element claims more than is left ends at the copied length.
  ScanRecord r = Survey(1, Elements({{0x00, 0x02, 'a', 'b'}, {0xDD, 0x40, 0x00, 0x50}}));
  EXPECT_EQ(r.elementFound, 0u);
  EXPECT_EQ(r.summary, 1u);
}

// Without elements, each record counts one suite and one pairwise cipher. Privacy alone sets
// summary 1.
TEST(ScanRecords, PlainFormCountsOneOfEachAndTakesPrivacyAsWep) {
  adapter::BssidEntry open, wep;
  open.ssid = adapter::Ssid::FromText("Open");
  open.mac = {2, 0, 0, 0, 0, 1};
  wep.ssid = adapter::Ssid::FromText(std::string(40, 'W'));
  // The SSID field holds 33 bytes, so at most 32 are copied and byte 32 stays zero.
  wep.ssid.length = 40;  // a driver length above 32 is cut
  wep.privacy = 1;
  wep.infrastructureMode = 0;
  std::vector<uint8_t> list(adapter::kBssidListSize);
  adapter::EncodeBssidList({open, wep}, list.data());
  auto records = BuildScanRecords(list, adapter::SurveyElements{});
  ASSERT_EQ(records.size(), 2u);
  // Building a string from the raw SSID works because the field is zero-padded.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(records[0].ssid.data())), "Open");
  EXPECT_EQ(records[0].summary, 0u);
  EXPECT_EQ(records[0].suiteCount, 1);
  EXPECT_EQ(records[0].pairwiseCount, 1);
  EXPECT_EQ(records[0].bssid[5], 1);
  EXPECT_EQ(records[1].summary, 1u);
  EXPECT_EQ(records[1].adhoc, 1u);
  EXPECT_EQ(records[1].ssid[31], 'W');
  EXPECT_EQ(records[1].ssid[32], 0);

  // The offsets follow the header's layout: 33 filled, 40 ad hoc, 50 suites read, 56 pairwise
  // read, 80 summary. A 1 at each start offset shows the low byte comes first.
  uint8_t bytes[ScanRecord::kSize];
  records[1].Encode(bytes);
  EXPECT_EQ(bytes[33], 1);
  EXPECT_EQ(bytes[40], 1);  // ad hoc
  EXPECT_EQ(bytes[50], 1);  // suites read
  EXPECT_EQ(bytes[56], 1);  // pairwise read
  EXPECT_EQ(bytes[80], 1);  // summary
}

}  // namespace
}  // namespace station
