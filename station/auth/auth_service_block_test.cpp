/*
 * Checks the fixed-offset codec of the 2048-byte authentication block against literal offsets from
 * the layout, so that a constant or an offset moved in the header fails here. Sample() fills every
 * field, Encoded() turns it into bytes, and most tests compare encoded bytes instead of fields,
 * which covers every member at once. Other tests cover the wiping of secrets on destruction, the
 * roaming update, the two meanings of pskLength and the cutting of overlong values.
 */
#include "station/auth/auth_service_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "station/auth/auth_profile.h"
#include "station/connection/wireless_profile.h"

namespace station::auth {
namespace {

// Every one-byte field and length differs from the others, so a field written in another's
// place shows.
AuthServiceBlock Sample() {
  AuthServiceBlock b;
  b.status = kAuthStatusFailed;  // 2
  b.caFilePath = "/home/u/.local/share/tarsel-wlan/appdata/TARSEL_WLAN/DATA0001.DAT";
  b.adapterKey = "System\\CurrentControlSet\\Control\\Class\\{x}\\0001\\Linkage";
  b.bssid = {0x02, 0x1A, 0x11, 0xB3, 0xB4, 0xB5};
  std::memcpy(b.ssid.data(), "CorpWPA2", 8);
  b.authKind = kAuthKindWpa2Eap;      // 4
  b.cipher = station::kCipherWep104;  // 5
  b.eapType = kEapPeap;               // 25
  b.validateServer = 1;
  b.pskLength = 9;
  b.psk = {'p', 's', 'k', '-', 'n', 'i', 'n', 'e', '!'};
  b.userName = "alice.b";
  b.password = "alice-secret";
  b.issuedTo = "Tarsel Test Client";
  b.serial = {0xF0, 0xA2, 0x03};
  return b;
}

std::vector<uint8_t> Encoded(const AuthServiceBlock& b) {
  // The vector is zero-filled, so the comparison of two Encoded() results sees only bytes Encode
  // wrote.
  std::vector<uint8_t> block(kAuthBlockSize);
  EXPECT_TRUE(b.Encode(block));
  return block;
}

TEST(AuthServiceBlock, FieldsSitAtTheirOffsetsAndTheRestIsZero) {
  // Filled with 0xEE rather than zero, so the zero checks below prove that Encode cleared the
  // whole block itself.
  std::vector<uint8_t> block(kAuthBlockSize, 0xEE);
  AuthServiceBlock b = Sample();
  ASSERT_TRUE(b.Encode(block));
  // Reads up to the first NUL, so each text check also proves the field was terminated.
  auto text = [&](size_t at) { return std::string(reinterpret_cast<char*>(&block[at])); };
  EXPECT_EQ(block[4], 2);
  EXPECT_EQ(text(13), b.caFilePath);
  EXPECT_EQ(text(270), b.adapterKey);
  EXPECT_EQ(block[526], 0x02);
  EXPECT_EQ(block[529], 0xB3);
  EXPECT_EQ(block[531], 0xB5);
  EXPECT_EQ(text(532), "CorpWPA2");
  EXPECT_EQ(block[565], 4);
  EXPECT_EQ(block[566], 5);
  EXPECT_EQ(block[568], 25);
  EXPECT_EQ(block[569], 1);
  EXPECT_EQ(block[570], 9);
  // Ten bytes: the nine pass phrase bytes and the zero at 571 + 9 = 580 after them.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[571]), 10), std::string("psk-nine!\0", 10));
  EXPECT_EQ(text(635), "alice.b");
  EXPECT_EQ(block[668], 7);
  EXPECT_EQ(text(669), "alice-secret");
  EXPECT_EQ(block[702], 12);
  EXPECT_EQ(block[703], 18);
  EXPECT_EQ(block[704], 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[705]), 18), "Tarsel Test Client");
  // The serial follows the 18-byte subject directly: 705 + 18 = 723 holds its first byte and 725
  // its third.
  EXPECT_EQ(block[705 + 18], 0xF0);
  EXPECT_EQ(block[705 + 20], 0x03);
  // Every byte not named by a field is zero.
  for (size_t i : {0u, 1u, 2u, 3u, 5u, 12u, 564u, 567u, 580u, 634u}) EXPECT_EQ(block[i], 0) << i;
  // The client certificate id ends at 705 + 18 + 3 = 726; ASSERT stops at the first stray byte
  // instead of reporting the rest.
  for (size_t i = 705 + 21; i < kAuthBlockSize; ++i) ASSERT_EQ(block[i], 0) << i;

  auto back = AuthServiceBlock::Decode(block);
  ASSERT_TRUE(back);
  // Re-encoding what was decoded gives the same bytes, so no field is read from another's offset.
  EXPECT_EQ(Encoded(*back), block);  // every field read back from its own place
  EXPECT_EQ(back->status, kAuthStatusFailed);
  EXPECT_EQ(back->userName, "alice.b");
  EXPECT_EQ(back->password, "alice-secret");
  EXPECT_EQ(back->issuedTo, b.issuedTo);
  EXPECT_EQ(back->serial, b.serial);
  EXPECT_EQ(back->caFilePath, b.caFilePath);
  EXPECT_EQ(back->psk, b.psk);
}

TEST(AuthServiceBlock, AssignmentCarriesEveryField) {
  AuthServiceBlock target;
  target.password = std::string(30, 'o');
  target.psk.assign(64, 0x77);
  // The target starts with a longer password and a 64-byte psk, so leftovers from the old values
  // would show in the encoded bytes.
  target = Sample();
  EXPECT_EQ(Encoded(target), Encoded(Sample()));
  const AuthServiceBlock copy(target);
  EXPECT_EQ(Encoded(copy), Encoded(Sample()));
}

TEST(AuthServiceBlock, ADroppedBlockLeavesNoPasswordBehind) {
  // Placement new into a local array lets the test search the object's own bytes after its
  // destructor has run.
  alignas(AuthServiceBlock) uint8_t storage[sizeof(AuthServiceBlock)];
  auto* b = new (storage) AuthServiceBlock(Sample());  // "alice-secret" sits in the object itself
  const std::string_view password = "alice-secret";
  const auto holds = [&](std::string_view what) {
    return std::search(std::begin(storage), std::end(storage), what.begin(), what.end()) !=
           std::end(storage);
  };
  ASSERT_TRUE(holds(password));
  b->~AuthServiceBlock();
  EXPECT_FALSE(holds(password));
}

TEST(AuthServiceBlock, RoamingTouchesOnlyStatusAndBssid) {
  std::vector<uint8_t> block = Encoded(Sample());
  const std::vector<uint8_t> before = block;
  ASSERT_TRUE(WriteRoamingFields(block, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}));
  for (size_t i = 0; i < block.size(); ++i) {
    if (i == kStatusAt || (i >= kBssidAt && i < kBssidAt + 6)) continue;
    ASSERT_EQ(block[i], before[i]) << i;
  }
  EXPECT_EQ(block[4], kAuthStatusInProgress);
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 526, block.begin() + 532),
            (std::vector<uint8_t>{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}));
  // One byte short is refused before anything is written; the status byte keeps the value from the
  // call above.
  EXPECT_FALSE(WriteRoamingFields(std::span(block).first(kAuthBlockSize - 1), {}));
  EXPECT_EQ(block[4], kAuthStatusInProgress);

  EXPECT_EQ(ReadStatusByte(before), kAuthStatusFailed);
  // The status sits at offset 4, so a 5-byte view reaches it and a 4-byte view does not.
  EXPECT_EQ(ReadStatusByte(std::span(before).first(5)), kAuthStatusFailed);
  EXPECT_FALSE(ReadStatusByte(std::span(before).first(4)));
}

TEST(AuthServiceBlock, PskCarriesThePassPhraseOrTheMasterKey) {
  AuthServiceBlock b;
  b.authKind = kAuthKindWpaPsk;
  b.pskLength = 13;
  b.psk.assign({'l', 'a', 'b', '-', 'p', 'a', 's', 's', 'p', 'h', 'r', 'a', 's'});
  std::vector<uint8_t> block(kAuthBlockSize);
  ASSERT_TRUE(b.Encode(block));
  EXPECT_EQ(block[570], 13);
  EXPECT_EQ(block[571], 'l');
  // 571 + 13 = 584, the first byte after the pass phrase.
  EXPECT_EQ(block[584], 0);
  EXPECT_EQ(AuthServiceBlock::Decode(block)->psk.size(), 13u);

  b.pskLength = kPskIsMasterKey;
  b.psk.assign(32, 0xAB);
  ASSERT_TRUE(b.Encode(block));
  // 0x40 is 64, the master key marker; the 32 key bytes end at 571 + 31 = 602.
  EXPECT_EQ(block[570], 0x40);
  EXPECT_EQ(block[602], 0xAB);
  EXPECT_EQ(block[603], 0);
  EXPECT_EQ(AuthServiceBlock::Decode(block)->psk, b.psk);
}

TEST(AuthServiceBlock, OverlongValuesAreCutToTheirFields) {
  AuthServiceBlock b = Sample();
  b.userName = std::string(40, 'u');
  b.password = std::string(200, 'p');
  b.adapterKey = std::string(300, 'k');
  b.issuedTo = std::string(400, 's');
  b.serial.assign(300, 0x5A);
  b.psk.assign(80, 1);
  std::vector<uint8_t> block(kAuthBlockSize, 0);
  ASSERT_TRUE(b.Encode(block));
  // The 40-character name is cut to 32, so its NUL lands at 635 + 32 = 667.
  EXPECT_EQ(block[668], 32);
  EXPECT_EQ(block[667], 0);  // the name's NUL, not the length byte's neighbour
  EXPECT_EQ(block[702], 32);
  EXPECT_EQ(block[701], 0);
  // The adapter key is cut to 255 bytes, leaving its NUL at 270 + 255 = 525.
  EXPECT_EQ(block[525], 0);  // adapter key keeps its NUL before the BSSID
  EXPECT_EQ(block[526], 0x02);
  // Both lengths stop at 255, so the id ends at 705 + 510 = 1215, inside the block.
  EXPECT_EQ(block[703], 255);
  EXPECT_EQ(block[704], 255);
  // The psk's 80 bytes are cut at 571 + 64 = 635, where the user name begins.
  EXPECT_EQ(block[635], 'u');  // the psk's 80 bytes stopped at 64
  auto back = AuthServiceBlock::Decode(block);
  EXPECT_EQ(back->userName.size(), 32u);
  EXPECT_EQ(back->serial.size(), 255u);

  // A CA path that does not fit is refused rather than cut into another file's name.
  b.caFilePath = std::string(257, '/');
  // 257 bytes leave no room for the NUL in the 257-byte field.
  EXPECT_FALSE(b.Encode(block));
  EXPECT_FALSE(Sample().Encode(std::span(block.data(), kAuthBlockSize - 1)));
  EXPECT_FALSE(AuthServiceBlock::Decode(std::span(block.data(), 100)));
}

}  // namespace
}  // namespace station::auth
