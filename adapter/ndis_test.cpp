// The buffer layouts: every field of every layout gets its own value, and the expected bytes are
// built at the offsets the driver uses, so a swapped, shifted or dropped field shows.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>

#include "adapter/driver_library.h"
#include "adapter/ndis.h"
#include "common/bytes.h"

namespace adapter {
namespace {

using common::LoadU32;

// A buffer of `size` zero bytes with fields placed at their offsets.
class Expected {
 public:
  // The buffer starts zeroed, so padding and reserved bytes that no field sets must come out of an
  // encoder as zero.
  explicit Expected(size_t size) : bytes_(size, 0) {}
  Expected& U8(size_t at, uint8_t v) {
    bytes_.at(at) = v;
    return *this;
  }
  Expected& U32(size_t at, uint32_t v) {
    common::StoreU32(Place(at, 4), v);
    return *this;
  }
  Expected& U64(size_t at, uint64_t v) {
    common::StoreU64(Place(at, 8), v);
    return *this;
  }
  Expected& Span(size_t at, std::span<const uint8_t> v) {
    for (size_t i = 0; i < v.size(); ++i) bytes_.at(at + i) = v[i];
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  // The first of `n` bytes at `at`, all inside the buffer (at() throws otherwise).
  uint8_t* Place(size_t at, size_t n) {
    // at() on the field's last byte throws std::out_of_range before StoreU32/StoreU64 write
    // through the raw pointer. For example, in a 36-byte buffer, U32(34, v) checks at(37) and
    // throws.
    bytes_.at(at + n - 1);
    return &bytes_.at(at);
  }
  std::vector<uint8_t> bytes_;
};

// `n` bytes counting up from `first`.
template <size_t N>
std::array<uint8_t, N> Counting(uint8_t first) {
  std::array<uint8_t, N> a{};
  std::iota(a.begin(), a.end(), first);
  return a;
}
std::vector<uint8_t> CountingVector(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

// Length 0x15 (21) is below the 32 distinct bytes, so decoding must keep the stored length and all
// 32 bytes rather than trimming them.
Ssid TestSsid(uint8_t first) {
  Ssid s;
  s.length = 0x15;
  s.bytes = Counting<32>(first);
  return s;
}

// Each field is base plus its own offset, so two swapped fields show up as a mismatch. length is
// not kSize, which shows that decoding keeps it as given.
Configuration TestConfiguration(uint32_t base) {
  Configuration c;
  c.length = base + 1;
  c.beaconPeriod = base + 2;
  c.atimWindow = base + 3;
  c.dsConfig = base + 4;
  c.fh = {base + 5, base + 6, base + 7, base + 8};
  return c;
}

void PutSsid(Expected* e, size_t at, const Ssid& s) {
  e->U32(at, s.length).Span(at + 4, s.bytes);
}

void PutConfiguration(Expected* e, size_t at, const Configuration& c) {
  e->U32(at, c.length).U32(at + 4, c.beaconPeriod).U32(at + 8, c.atimWindow);
  e->U32(at + 12, c.dsConfig);
  for (size_t i = 0; i < 4; ++i) e->U32(at + 16 + 4 * i, c.fh[i]);
}

// Each field is seeded apart from the others. rssi is negative, so its sign must survive the u32
// store and the load back.
BssidEntry TestEntry(uint8_t seed) {
  BssidEntry e;
  e.length = 0x68u + seed;  // decoded as given
  e.mac = Counting<6>(static_cast<uint8_t>(0x10 + seed));
  e.reserved = {static_cast<uint8_t>(0xA0 + seed), static_cast<uint8_t>(0xA1 + seed)};
  e.ssid = TestSsid(static_cast<uint8_t>(0x20 + seed));
  e.privacy = 0x31000000u + seed;
  e.rssi = -61 - seed;
  e.networkType = 0x32000000u + seed;
  e.config = TestConfiguration(0x33000000u + seed);
  e.infrastructureMode = 0x34000000u + seed;
  e.rates = Counting<8>(static_cast<uint8_t>(0xC0 + seed));
  return e;
}

// The fields before the rates, at the offsets both list forms share.
void PutCommon(Expected* x, size_t at, const BssidEntry& e, uint32_t length) {
  // Offsets: Length 0, MAC 4, reserved 10, SSID 12 (36 bytes), privacy 48, RSSI 52, network type
  // 56, configuration 60 (32 bytes), infrastructure mode 92. Both list forms place their rates at
  // 96.
  x->U32(at, length).Span(at + 4, e.mac).Span(at + 10, e.reserved);
  PutSsid(x, at + 12, e.ssid);
  x->U32(at + 48, e.privacy).U32(at + 52, static_cast<uint32_t>(e.rssi));
  x->U32(at + 56, e.networkType);
  PutConfiguration(x, at + 60, e.config);
  x->U32(at + 92, e.infrastructureMode);
}

// The plain entry ends with 8 rate bytes at 96, giving 104 bytes.
void PutEntry(Expected* x, size_t at, const BssidEntry& e) {
  PutCommon(x, at, e, e.length);
  x->Span(at + 96, e.rates);
}

ExtendedBssidEntry TestExtendedEntry(uint8_t seed, size_t ies) {
  ExtendedBssidEntry e;
  e.rates = Counting<16>(static_cast<uint8_t>(0xD0 + seed));
  e.base = TestEntry(seed);
  // A decoded entry holds the first 8 of the 16 rates in base.rates, so the test value must hold
  // them too for equality to work.
  std::copy_n(e.rates.begin(), 8, e.base.rates.begin());
  e.ies = CountingVector(ies, static_cast<uint8_t>(0x50 + seed));
  return e;
}

// Writes the entry as the driver would, with Length = the padded size; returns that size.
size_t PutExtendedEntry(Expected* x, size_t at, const ExtendedBssidEntry& e) {
  // The fixed part plus the IEs, rounded up to 4. Five IEs give (116 + 5 + 3) / 4 x 4 = 124, zero
  // IEs give 116, and twelve give 128.
  const size_t size = (116 + e.ies.size() + 3) / 4 * 4;
  PutCommon(x, at, e.base, static_cast<uint32_t>(size));
  // The 16 rate bytes sit at 96, IELength at 112 and the IEs from 116. The 0 to 3 padding bytes
  // after them stay zero.
  x->Span(at + 96, e.rates).U32(at + 112, static_cast<uint32_t>(e.ies.size()));
  x->Span(at + 116, e.ies);
  return size;
}

template <typename T>
std::vector<uint8_t> EncodeFixed(const T& value) {
  // Pre-filling with 0xEE makes any byte the encoder skips differ from the zero that Expected
  // holds there.
  std::vector<uint8_t> out(T::kSize, 0xEE);
  value.Encode(out.data());
  return out;
}

TEST(NdisLayouts, EveryFieldLandsAtItsOffsetAndDecodesBack) {
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>()> encode;
    std::vector<uint8_t> expected;
    std::function<bool(const std::vector<uint8_t>&)> decodesBack;
  };
  const Ssid ssid = TestSsid(0x40);
  Expected ssidBytes(Ssid::kSize);
  PutSsid(&ssidBytes, 0, ssid);

  const Configuration config = TestConfiguration(0x0A000000u);
  Expected configBytes(Configuration::kSize);
  PutConfiguration(&configBytes, 0, config);

  const BssidEntry entry = TestEntry(1);
  Expected entryBytes(BssidEntry::kSize);
  PutEntry(&entryBytes, 0, entry);

  // With 5 IEs the entry takes 124 bytes, and the ASSERT checks that PutExtendedEntry and
  // EncodedSize agree on that size.
  ExtendedBssidEntry extended = TestExtendedEntry(2, 5);
  Expected extendedBytes(124);
  ASSERT_EQ(PutExtendedEntry(&extendedBytes, 0, extended), extended.EncodedSize());
  // This is set before any case runs. Encode writes 124 whatever base.length holds, and decoding
  // reads Length back, so the value must be 124 for equality to hold.
  extended.base.length = 124;  // what a decode reads back

  const WepKey wep{0x80000002u, CountingVector(13, 0x61)};
  Expected wepBytes(25);
  // Length 25 is the 12-byte header plus the 13-byte key.
  wepBytes.U32(0, 25).U32(4, wep.keyIndex).U32(8, 13).Span(12, wep.key);

  AddKey add16;
  add16.keyIndex = 0x80000001u;
  add16.bssid = Counting<6>(0x02);
  add16.keyRsc = 0x0807060504030201u;
  add16.key = CountingVector(16, 0x90);
  // 48 = 28 + the 20-byte key block. A 16-byte key leaves bytes 44 to 47 zero.
  Expected add16Bytes(48);
  add16Bytes.U32(0, 48).U32(4, add16.keyIndex).U32(8, 16).Span(12, add16.bssid);
  add16Bytes.U64(20, add16.keyRsc).Span(28, add16.key);

  AddKey add32 = add16;
  add32.key = CountingVector(32, 0xB0);
  // 64 = 28 + the 36-byte block, which a 32-byte key fills exactly.
  Expected add32Bytes(64);
  add32Bytes.U32(0, 64).U32(4, add32.keyIndex).U32(8, 32).Span(12, add32.bssid);
  add32Bytes.U64(20, add32.keyRsc).Span(28, add32.key);

  // A key longer than the 32-byte layout still fits the buffer its KeyLength describes.
  AddKey add40 = add16;
  add40.key = CountingVector(40, 0x70);
  // 68 = 28 + 40, so the buffer grows to hold the whole key instead of being cut at 64.
  Expected add40Bytes(68);
  add40Bytes.U32(0, 68).U32(4, add40.keyIndex).U32(8, 40).Span(12, add40.bssid);
  add40Bytes.U64(20, add40.keyRsc).Span(28, add40.key);

  RemoveKey remove;
  remove.keyIndex = 0x40000003u;
  remove.bssid = Counting<6>(0x12);
  Expected removeBytes(RemoveKey::kSize);
  // Length 16, KeyIndex at 4, BSSID at 8, and bytes 14 and 15 stay zero.
  removeBytes.U32(0, 16).U32(4, remove.keyIndex).Span(8, remove.bssid);

  TxRateSets tx;
  tx.count1 = 8;
  tx.rates1 = Counting<12>(0x81);
  tx.count2 = 4;
  tx.rates2 = Counting<12>(0xA1);
  Expected txBytes(TxRateSets::kSize);
  // count1 sits at 0, rates1 at 1 to 12, count2 at 13 and rates2 at 14 to 25. The test rates have
  // bit 7 set, so the basic-rate flag must pass through unchanged.
  txBytes.U8(0, 8).Span(1, tx.rates1).U8(13, 4).Span(14, tx.rates2);

  StaConfig sta;
  for (uint32_t i = 0; i < 8; ++i) sta.field[i] = 0x01020300u + i;
  Expected staBytes(StaConfig::kSize);
  for (uint32_t i = 0; i < 8; ++i) staBytes.U32(4 * i, sta.field[i]);

  // The access-point driver's WEP key: Length = key length + 15, zero after the key.
  const WepKey apWep{0x80000001u, CountingVector(5, 0x31)};
  // Length 20 is 5 + 15. The key ends at 17, and bytes 17 to 19 must be zero.
  Expected apWepBytes(20);
  apWepBytes.U32(0, 20).U32(4, apWep.keyIndex).U32(8, 5).Span(12, apWep.key);

  AccessControlBlock acl;
  acl.policy = 0x02000001u;
  acl.entries = {Counting<6>(0x10), Counting<6>(0x20), Counting<6>(0x30)};
  Expected aclBytes(AccessControlBlock::kSize);
  // Num is 3, the number of entries written. Entries follow from 8 at a stride of 8, each with 2
  // zero bytes after its address, and unused slots are zero.
  aclBytes.U32(0, acl.policy).U32(4, 3);
  for (size_t i = 0; i < 3; ++i) aclBytes.Span(8 + 8 * i, acl.entries[i]);

  StationListBlock stations;
  stations.stations = {Counting<6>(0x40), Counting<6>(0x50)};
  Expected stationBytes(StationListBlock::kSize);
  // Num is 2, with the stations at 4 and 12 and the rest of the 260 bytes zero.
  stationBytes.U32(0, 2).Span(4, stations.stations[0]).Span(12, stations.stations[1]);

  const Case cases[] = {
      {"SSID", [&] { return EncodeFixed(ssid); }, ssidBytes.Bytes(),
       [&](const auto& b) { return Ssid::Decode(b) == ssid; }},
      {"configuration", [&] { return EncodeFixed(config); }, configBytes.Bytes(),
       [&](const auto& b) { return Configuration::Decode(b) == config; }},
      {"plain BSSID entry", [&] { return EncodeFixed(entry); }, entryBytes.Bytes(),
       [&](const auto& b) { return BssidEntry::Decode(b) == entry; }},
      {"extended BSSID entry",
       [&] {
         std::vector<uint8_t> out(extended.EncodedSize(), 0xEE);
         extended.Encode(out.data());
         return out;
       },
       extendedBytes.Bytes(),
       [&](const auto& b) {
         // The extended entry has no decoder of its own, so it is wrapped in a list with a count
         // of 1 and decoded through the list walk.
         std::vector<uint8_t> list(4);
         common::StoreU32(list.data(), 1);
         list.insert(list.end(), b.begin(), b.end());
         return DecodeExtendedBssidList(list) == std::vector{extended};
       }},
      {"WEP key", [&] { return wep.Encode(); }, wepBytes.Bytes(),
       [&](const auto& b) { return WepKey::Decode(b) == wep; }},
      {"ADD_KEY, 16-byte key", [&] { return add16.Encode(); }, add16Bytes.Bytes(),
       [&](const auto& b) { return AddKey::Decode(b) == add16; }},
      {"ADD_KEY, 32-byte key", [&] { return add32.Encode(); }, add32Bytes.Bytes(),
       [&](const auto& b) { return AddKey::Decode(b) == add32; }},
      {"ADD_KEY, 40-byte key", [&] { return add40.Encode(); }, add40Bytes.Bytes(),
       [&](const auto& b) { return AddKey::Decode(b) == add40; }},
      {"remove key", [&] { return EncodeFixed(remove); }, removeBytes.Bytes(),
       [&](const auto& b) { return RemoveKey::Decode(b) == remove; }},
      {"transmit rate sets", [&] { return EncodeFixed(tx); }, txBytes.Bytes(),
       [&](const auto& b) { return TxRateSets::Decode(b) == tx; }},
      {"station configuration", [&] { return EncodeFixed(sta); }, staBytes.Bytes(),
       [&](const auto& b) { return StaConfig::Decode(b) == sta; }},
      {"access-point WEP key", [&] { return EncodeApWepKey(apWep); }, apWepBytes.Bytes(),
       [&](const auto& b) { return WepKey::Decode(b) == apWep; }},
      {"access control", [&] { return EncodeFixed(acl); }, aclBytes.Bytes(),
       [&](const auto& b) { return AccessControlBlock::Decode(b) == acl; }},
      {"station list", [&] { return EncodeFixed(stations); }, stationBytes.Bytes(),
       [&](const auto& b) { return StationListBlock::Decode(b) == stations; }},
  };
  // Decoding runs on the hand-built bytes, not on the encoder's output, so a layout error shared
  // by both directions still fails.
  for (const Case& c : cases) {
    EXPECT_EQ(c.encode(), c.expected) << c.what;
    EXPECT_TRUE(c.decodesBack(c.expected)) << c.what;
  }
}

// 70 entries are passed in but only 64 are written, at 4 + i x 104, and the count is capped to 64.
TEST(NdisLayouts, PlainListsHoldAtMost64EntriesAtFixedStrides) {
  std::vector<BssidEntry> entries;
  for (uint8_t i = 0; i < 70; ++i) entries.push_back(TestEntry(i));
  std::vector<uint8_t> list(kBssidListSize, 0xEE);
  EncodeBssidList(entries, list.data());
  Expected expected(kBssidListSize);
  expected.U32(0, 64);
  for (size_t i = 0; i < 64; ++i) PutEntry(&expected, 4 + i * BssidEntry::kSize, entries[i]);
  EXPECT_EQ(list, expected.Bytes());
  entries.resize(64);
  EXPECT_EQ(DecodeBssidList(list), entries);

  std::vector<BssidEntry> two = {TestEntry(7), TestEntry(9)};
  // The buffer still holds the earlier 64 entries. Only the count of 2 keeps decoding from
  // returning the stale entries 2 to 63.
  EncodeBssidList(two, list.data());
  EXPECT_EQ(LoadU32(list.data()), 2u);
  EXPECT_EQ(DecodeBssidList(list), two);
}

TEST(NdisLayouts, ExtendedListsStopAtTheRoomGiven) {
  const std::vector<ExtendedBssidEntry> entries = {TestExtendedEntry(1, 7), TestExtendedEntry(2, 0),
                                                   TestExtendedEntry(3, 12)};
  // Sizes: 4-byte count, the first entry with 7 IEs padded to 124, the second with none at 116, so
  // at ends at 244.
  Expected expected(4 + 124 + 116);
  expected.U32(0, 2);
  size_t at = 4;
  at += PutExtendedEntry(&expected, at, entries[0]);
  at += PutExtendedEntry(&expected, at, entries[1]);
  // Room for the first two entries and not the third.
  std::vector<uint8_t> out(at + 127, 0);
  ASSERT_EQ(EncodeExtendedBssidList(entries, out.data(), out.size()), at);
  out.resize(at);
  EXPECT_EQ(out, expected.Bytes());

  auto decoded = DecodeExtendedBssidList(out);
  ASSERT_EQ(decoded.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    ExtendedBssidEntry want = entries[i];
    // Decoding returns the Length from the bytes, which is the padded size, not the seed-based
    // length of TestEntry.
    want.base.length = static_cast<uint32_t>(want.EncodedSize());
    EXPECT_EQ(decoded[i], want) << i;
  }
  // Room for 3 bytes cannot even hold the 4-byte count, so nothing is encoded and 0 is returned.
  EXPECT_EQ(EncodeExtendedBssidList(entries, out.data(), 3), 0u);
}

TEST(NdisLayouts, AccessPointListsHoldAtMost32Entries) {
  AccessControlBlock acl;
  acl.policy = kAclDenyListed;
  for (uint8_t i = 0; i < 40; ++i) acl.entries.push_back(Counting<6>(i));
  std::vector<uint8_t> out = EncodeFixed(acl);
  // Of the 40 entries only 32 fit the block, so Num reads 32 and the last one decoded is
  // entries[31].
  EXPECT_EQ(LoadU32(out.data() + 4), 32u);
  auto back = AccessControlBlock::Decode(out);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->entries.size(), 32u);
  EXPECT_EQ(back->entries.back(), acl.entries[31]);

  // A driver's count is cut to the 32 entries of the block and to the entries its bytes hold.
  struct Case {
    uint32_t num;
    size_t bytes;
    size_t want;
  };
  // Rows: an all-ones count in a full reply gives 32, and 33 gives 32. A count of 5 in 23 bytes
  // gives 2, since a third entry would need 28. A count of 3 gives 3. A 3-byte reply is shorter
  // than the count itself and decodes to nothing.
  for (const Case c : {Case{0xFFFFFFFFu, 260, 32}, Case{33, 260, 32}, Case{5, 4 + 2 * 8 + 3, 2},
                       Case{3, 260, 3}, Case{1, 3, 0}}) {
    // At least 4 bytes are allocated so StoreU32 has room for the count before the reply is cut to
    // c.bytes.
    std::vector<uint8_t> reply(std::max<size_t>(c.bytes, 4), 0x5A);
    common::StoreU32(reply.data(), c.num);
    reply.resize(c.bytes);
    auto list = StationListBlock::Decode(reply);
    EXPECT_EQ(list ? list->stations.size() : 0, c.want) << c.num << " in " << c.bytes;
  }
}

// The channel numbers the pages show for a frequency, both bands; 2484 MHz (channel 14) lies off
// the 5 MHz step, and the DSConfig of each 2.4 GHz channel maps back to it.
TEST(NdisChannels, KhzToTheChannelThePagesShow) {
  struct Row {
    uint32_t khz;
    int channel;
  };
  // Traced values: 2477000 gives (2477 - 2407) / 5 = 14. 2484000 gives 77 / 5 = 15, which maps to
  // 14. 5180000 gives (5180 - 5000) / 5 = 36.
  for (const Row& r : {Row{2412000, 1},
                       {2437000, 6},
                       {2472000, 13},
                       {2477000, 14},
                       {2484000, 14},
                       {5180000, 36},
                       {5200000, 40},
                       {5320000, 64},
                       {5745000, 149},
                       {5825000, 165}}) {
    EXPECT_EQ(ChannelOfKhz(r.khz), r.channel) << r.khz;
  }
  for (int channel = 1; channel <= 13; ++channel) {
    EXPECT_EQ(ChannelOfKhz(ChannelToDsConfig(channel)), channel);
  }
  // 0 kHz falls in the 2.4 GHz branch and gives (0 - 2407) / 5 = -481.
  EXPECT_LT(ChannelOfKhz(0), 0);  // no channel: nothing a list holds
}

// Every field gets a distinct value, so overlapping offsets would show.
TEST(DriverLibraryBlocks, RequestFieldsLandAtTheirOffsets) {
  RequestBlock block;
  uint8_t buffer[1];
  block.SetDirection(0x11121314u);
  block.SetOid(0x21222324u);
  block.SetBuffer(buffer, 0x31323334u);
  block.SetBytesReturned(0x41424344u);
  const uint8_t* b = block.Bytes();
  // The expected offsets are direction 20, OID 24, buffer address (8 bytes) 28, buffer length 36,
  // bytes returned 40.
  EXPECT_EQ(LoadU32(b + 20), 0x11121314u);
  EXPECT_EQ(LoadU32(b + 24), 0x21222324u);
  EXPECT_EQ(common::LoadU64(b + 28), reinterpret_cast<uintptr_t>(buffer));
  EXPECT_EQ(LoadU32(b + 36), 0x31323334u);
  EXPECT_EQ(LoadU32(b + 40), 0x41424344u);
  EXPECT_EQ(block.Direction(), 0x11121314u);
  EXPECT_EQ(block.Oid(), 0x21222324u);
  EXPECT_EQ(block.BufferAddress(), reinterpret_cast<uintptr_t>(buffer));
  EXPECT_EQ(block.BufferLength(), 0x31323334u);
  EXPECT_EQ(block.BytesReturned(), 0x41424344u);
  // Byte 44 is made nonzero so the test can check that ClearCounters also zeroes the u32 at 44.
  block.Bytes()[44] = 0x55;
  block.ClearCounters();
  EXPECT_EQ(LoadU32(b + 40), 0u);
  EXPECT_EQ(LoadU32(b + 44), 0u);
  EXPECT_EQ(block.BufferLength(), 0x31323334u);             // the counters only
  // The first 20 bytes must still be zero after all the setters and ClearCounters.
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(b[i], 0) << i;  // the library's part is untouched
}

TEST(DriverLibraryBlocks, NameFieldsStayInsideTheirBytes) {
  NamesBlock names;
  names.SetField(0, "Description");
  // A 300-character value is cut to kNameFieldSize - 1 characters, so it stays inside its field.
  names.SetField(1, std::string(300, 'a'));
  names.SetField(2, "{SERVICE}");
  EXPECT_EQ(names.Description(), "Description");
  EXPECT_EQ(names.AltDescription(), std::string(kNameFieldSize - 1, 'a'));
  EXPECT_EQ(names.ServiceName(), "{SERVICE}");
  // A library that fills a field without its NUL: the field ends at its 260 bytes.
  std::fill_n(names.Bytes(), kNameFieldSize, uint8_t{'d'});
  EXPECT_EQ(names.Description(), std::string(kNameFieldSize, 'd'));
  EXPECT_EQ(names.AltDescription(), std::string(kNameFieldSize - 1, 'a'));
}

}  // namespace
}  // namespace adapter
