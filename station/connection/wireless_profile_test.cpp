/*
 * Tests the profile record's byte layout, text limits and key handling. DistinctProfile gives
 * every field a value no other field carries and keeps a hand-written table of name, offset and
 * bytes, so a swapped or shifted field is reported by name. The layout tests check that the table
 * tiles the 472 bytes, that Encode puts each value at its offset and that Decode reads them back.
 * The key tests apply hex and pass-phrase entries, re-apply a profile's own stored entry, and
 * check that WipeKeys and the destructor clear the keys but keep the network.
 */
#include "station/connection/wireless_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace station {
namespace {

// One field of the stored record: where it sits and the bytes the test gave it.
struct Field {
  std::string name;
  size_t offset;
  std::vector<uint8_t> bytes;
};

// Gives every field of a profile its own value (u32 values whose four bytes differ, arrays of
// bytes no other field holds) and records where the record must carry it.
class DistinctProfile {
 public:
  DistinctProfile() {
    Array("ssid", 0, p.ssid);
    U32("privacy", 36, p.privacy);
    U32("keyFlag1", 40, p.keyFlag1);
    U32("keyFlag2", 44, p.keyFlag2);
    for (size_t i = 0; i < 4; ++i) {
      WepKeySlot& k = p.wepKeys[i];
      // Each slot is 56 bytes from offset 48, so slot 1 starts at 104 and slot 3 at 216; the four
      // slots end at 272.
      const size_t at = 48 + i * WepKeySlot::kSize;
      const std::string slot = "wepKeys[" + std::to_string(i) + "].";
      U32(slot + "asciiFlag", at, k.asciiFlag);
      U32(slot + "keyLength", at + 4, k.keyLength);
      Array(slot + "key", at + 8, k.key);
      U32(slot + "textLength", at + 24, k.textLength);
      Array(slot + "text", at + 28, k.text);
    }
    U32("defaultKeyIndex", 272, p.defaultKeyIndex);
    U32("adhoc", 276, p.adhoc);
    Array("bssid", 280, p.bssid);
    Array("bssidPad", 286, p.bssidPad);
    U32("stored", 288, p.stored);
    U32("seen", 292, p.seen);
    U32("authMode", 296, p.authMode);
    U32("cipher", 300, p.cipher);
    Array("psk", 304, p.psk);
    Array("pskZero", 336, p.pskZero);
    U32("keyValid", 368, p.keyValid);
    U32("passphraseLength", 372, p.passphraseLength);
    Array("passphrase", 376, p.passphrase);
    U32("dot1x", 444, p.dot1x);
    U32("reserved", 448, p.reserved);
    Array("authProfileName", 452, p.authProfileName);
  }

  // The record built from the table alone.
  std::vector<uint8_t> Expected() const {
    std::vector<uint8_t> out(WirelessProfile::kSize);
    for (const Field& f : fields) std::copy(f.bytes.begin(), f.bytes.end(), out.begin() + f.offset);
    return out;
  }

  WirelessProfile p;
  std::vector<Field> fields;

 private:
  void U32(const std::string& name, size_t offset, uint32_t& field) {
    const uint32_t n = next_++;
    // Field n gets the bytes 0x80, n, n + 0x40 and n + 1 from the high end down; n = 2 gives
    // 0x80024203, four different bytes, so a u32 stored in the other byte order or shifted by a
    // byte does not match.
    field = 0x80000000u | n << 16 | (n + 0x40) << 8 | (n + 1);
    std::vector<uint8_t> bytes(4);
    common::StoreU32(bytes.data(), field);
    fields.push_back({name, offset, bytes});
  }
  template <size_t N>
  void Array(const std::string& name, size_t offset, std::array<uint8_t, N>& field) {
    const uint32_t n = next_++;
    // Byte j of array field n is 0x10 + 3n + 5j modulo 256; the SSID, field 0, starts 0x10, 0x15,
    // 0x1A.
    for (size_t j = 0; j < N; ++j) field[j] = static_cast<uint8_t>(0x10 + n * 3 + j * 5);
    fields.push_back({name, offset, {field.begin(), field.end()}});
  }
  // One counter serves both helpers, so a u32 field and an array field never share a number n.
  uint32_t next_ = 0;
};

TEST(WirelessProfileLayout, EveryFieldSitsAtItsOwnOffset) {
  const DistinctProfile d;
  // The table covers the whole record once, so every byte below is checked.
  size_t covered = 0;
  for (const Field& f : d.fields) {
    // Each field must start where the one before it ended, and the last must end at kSize, so no
    // byte is left out or claimed twice.
    ASSERT_EQ(f.offset, covered) << f.name;
    covered += f.bytes.size();
  }
  ASSERT_EQ(covered, WirelessProfile::kSize);

  // Prefilled with 0xEE so that a byte Encode left unwritten shows up as 0xEE.
  std::vector<uint8_t> encoded(WirelessProfile::kSize, 0xEE);
  d.p.Encode(encoded.data());
  for (const Field& f : d.fields) {
    EXPECT_EQ(std::vector<uint8_t>(encoded.begin() + f.offset,
                                   encoded.begin() + f.offset + f.bytes.size()),
              f.bytes)
        << f.name << " at " << f.offset;
  }

  // Decoding the table's record gives back exactly those fields.
  const std::vector<uint8_t> expected = d.Expected();
  std::optional<WirelessProfile> back = WirelessProfile::Decode(expected);
  ASSERT_TRUE(back);
  std::vector<uint8_t> again(WirelessProfile::kSize);
  back->Encode(again.data());
  for (const Field& f : d.fields) {
    EXPECT_TRUE(std::equal(f.bytes.begin(), f.bytes.end(), again.begin() + f.offset)) << f.name;
  }
}

TEST(WirelessProfileLayout, OnlyAWholeRecordDecodes) {
  const std::vector<uint8_t> record = DistinctProfile().Expected();
  for (size_t size : {size_t{0}, size_t{4}, WirelessProfile::kSize - 1, WirelessProfile::kSize + 1,
                      2 * WirelessProfile::kSize}) {
    // Shorter inputs are a prefix of the good record and longer ones pad it with 0x41, so only the
    // size can cause the refusal.
    std::vector<uint8_t> bytes(size, 0x41);
    std::copy_n(record.begin(), std::min(size, record.size()), bytes.begin());
    EXPECT_FALSE(WirelessProfile::Decode(bytes)) << size;
  }
  EXPECT_TRUE(WirelessProfile::Decode(record));
}

TEST(WirelessProfileLayout, TextsOfAFullFieldStopAtTheirLimits) {
  const DistinctProfile d;  // no NUL in any text field
  // Each text therefore stops at its limit, not at the end of its array.
  EXPECT_EQ(d.p.SsidText().size(), 32u);
  EXPECT_EQ(d.p.AuthProfileNameText().size(), 19u);
  EXPECT_EQ(d.p.PassphraseText().size(), 67u);
}

TEST(WirelessProfileKeys, HexKeysOfEitherCaseBecomeThePreSharedKey) {
  WirelessProfile p;
  p.SetSsid("Lab");
  std::string hex;
  // Builds 32 pairs alternating "0f" and "aB", 64 digits in both letter cases, so byte i becomes
  // 0x0F or 0xAB.
  for (int i = 0; i < 32; ++i) hex += (i % 2 ? "aB" : "0f");
  ASSERT_TRUE(ApplyPskEntry(p, hex));
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(p.psk[i], i % 2 ? 0xAB : 0x0F) << i;
  EXPECT_EQ(p.PassphraseText(), hex);
  EXPECT_EQ(p.passphraseLength, 64u);
}

// PassphraseText is a view into the profile, so applying it again reads the field it rewrites.
TEST(WirelessProfileKeys, TheStoredEntryAppliesAgainToItsOwnProfile) {
  for (const std::string& entry : {std::string("lab-passphrase"), std::string(64, 'c')}) {
    WirelessProfile p;
    p.SetSsid("Lab");
    ASSERT_TRUE(ApplyPskEntry(p, entry)) << entry;
    const std::array<uint8_t, 32> psk = p.psk;
    // The entry passed is a view into p.passphrase, which ApplyPskEntry rewrites; the PSK must
    // still come out the same because the SSID is unchanged.
    ASSERT_TRUE(ApplyPskEntry(p, p.PassphraseText())) << entry;
    EXPECT_EQ(p.PassphraseText(), entry);
    EXPECT_EQ(p.passphraseLength, entry.size());
    EXPECT_EQ(p.psk, psk) << entry;
  }
}

TEST(WirelessProfileKeys, WipeKeysClearsEveryKeyAndNothingElse) {
  DistinctProfile d;
  WirelessProfile& p = d.p;
  const WirelessProfile before = p;
  p.WipeKeys();
  for (const WepKeySlot& k : p.wepKeys) {
    EXPECT_EQ(k.key, decltype(k.key){});
    EXPECT_EQ(k.text, decltype(k.text){});
    EXPECT_EQ(k.asciiFlag | k.keyLength | k.textLength, 0u);
  }
  EXPECT_EQ(p.psk, decltype(p.psk){});
  EXPECT_EQ(p.pskZero, decltype(p.pskZero){});
  EXPECT_EQ(p.passphrase, decltype(p.passphrase){});
  EXPECT_EQ(p.keyValid | p.passphraseLength, 0u);
  // The network itself stays.
  EXPECT_EQ(p.ssid, before.ssid);
  EXPECT_EQ(p.bssid, before.bssid);
  EXPECT_EQ(p.authMode, before.authMode);
  EXPECT_EQ(p.cipher, before.cipher);
  EXPECT_EQ(p.authProfileName, before.authProfileName);
}

bool Contains(std::span<const uint8_t> haystack, std::span<const uint8_t> needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

TEST(WirelessProfileKeys, ADestroyedProfileLeavesNoKeyBehind) {
  alignas(WirelessProfile) uint8_t storage[sizeof(WirelessProfile)];
  // Constructed in raw storage so its bytes can still be searched after the destructor runs.
  auto* p = new (storage) WirelessProfile;
  p->SetSsid("IEEE");
  ASSERT_TRUE(ApplyPskEntry(*p, "password"));
  const std::array<uint8_t, 32> psk = p->psk;
  // Thirteen bytes go into slot 2; the other three bytes of the 16-byte key stay zero.
  p->wepKeys[2].key = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,
                       0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD};
  const std::array<uint8_t, 13> wep = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,
                                       0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD};
  // Each secret is present before destruction, so its absence afterwards shows that the destructor
  // wiped it.
  ASSERT_TRUE(Contains(storage, common::AsBytes("password")));
  ASSERT_TRUE(Contains(storage, psk));
  ASSERT_TRUE(Contains(storage, wep));

  p->~WirelessProfile();
  EXPECT_FALSE(Contains(storage, common::AsBytes("password")));
  EXPECT_FALSE(Contains(storage, psk));
  EXPECT_FALSE(Contains(storage, wep));
  // The SSID is not a key, so it is still in the storage.
  EXPECT_TRUE(Contains(storage, common::AsBytes("IEEE")));
}

}  // namespace
}  // namespace station
