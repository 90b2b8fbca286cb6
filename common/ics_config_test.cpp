// The saved sharing choice "SAP_ICS_CONFIG": its 520-byte layout and the registry value.
#include "common/ics_config.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/registry.h"
#include "platform/testing/temp_machine.h"

namespace common {
namespace {

using platform::RegRoot;

// Every field different, so a swapped or shifted field shows.
IcsConfig Distinct() {
  // Each byte of the two words differs from every other, and the two texts differ in length. A
  // swapped byte order, two swapped fields or a shift of a few bytes therefore changes what the
  // checks read.
  IcsConfig c;
  c.dontAsk = 0x11223344;
  c.gateway = 0x55667788;
  c.deviceName = "Realtek RTL8139 Family PCI Fast Ethernet NIC";
  c.guid = "{6B3C1D2E-0F4A-4B5C-9D8E-7F6A5B4C3D2E}";
  return c;
}

// A missing value gives an empty vector, so callers can compare or edit the bytes without first
// unwrapping an optional.
std::vector<uint8_t> Stored() {
  auto v = platform::RegGetValue(RegRoot::CurrentUser, kIcsConfigKey, kIcsConfigValue);
  return v ? v->data : std::vector<uint8_t>{};
}

// The ASSERT_TRUE sits in a void helper, so a failed write ends only this helper and the calling
// test goes on.
void Store(const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(platform::RegPutBinary(RegRoot::CurrentUser, kIcsConfigKey, kIcsConfigValue, bytes));
}

// The layout traced: dontAsk at 0, gateway at 4, the device name in the 256 bytes from 8 to 263,
// and the GUID in the 256 bytes from 264 to 519. That makes 4 + 4 + 256 + 256 = 520.
TEST(IcsConfigLayoutTest, FieldsSitAtTheirOffsets) {
  const IcsConfig c = Distinct();
  const IcsConfigBytes b = EncodeIcsConfig(c);
  EXPECT_EQ(common::U32At(b, 0), 0x11223344u);
  EXPECT_EQ(common::U32At(b, 4), 0x55667788u);
  EXPECT_EQ(common::CText(std::span(b).subspan(8, 256)), c.deviceName);
  EXPECT_EQ(common::CText(std::span(b).subspan(264, 256)), c.guid);
  // Behind each text only zeros.
  for (size_t i = 8 + c.deviceName.size(); i < 264; ++i) ASSERT_EQ(b[i], 0) << i;
  for (size_t i = 264 + c.guid.size(); i < 520; ++i) ASSERT_EQ(b[i], 0) << i;
  EXPECT_EQ(DecodeIcsConfig(b), c);
}

// A field of 256 bytes holds at most 255 characters and its NUL. The 300-character name keeps 255
// 'D's with its NUL at offset 263. The 256-character GUID also loses one character, to its NUL at
// 519.
TEST(IcsConfigLayoutTest, LongTextsAreCutAndTerminatedInTheirField) {
  IcsConfig c = Distinct();
  c.deviceName = std::string(300, 'D');
  c.guid = std::string(256, 'G');
  const IcsConfigBytes b = EncodeIcsConfig(c);
  EXPECT_EQ(b[8 + 254], 'D');
  EXPECT_EQ(b[8 + 255], 0);  // the device name's terminator, before the GUID field
  EXPECT_EQ(b[264], 'G');
  EXPECT_EQ(b[264 + 255], 0);
  const IcsConfig back = DecodeIcsConfig(b);
  EXPECT_EQ(back.deviceName, std::string(255, 'D'));
  EXPECT_EQ(back.guid, std::string(255, 'G'));
}

TEST(IcsConfigLayoutTest, ATextWithAnInnerNulEndsThere) {
  IcsConfig c = Distinct();
  // The length argument is needed here, because a plain literal would already end at the NUL
  // before anything is encoded.
  c.deviceName = std::string("Wired\0Hidden", 12);
  const IcsConfig back = DecodeIcsConfig(EncodeIcsConfig(c));
  EXPECT_EQ(back.deviceName, "Wired");
}

// b{} zero-fills both words. Both text fields are then filled with no NUL anywhere, yet each still
// decodes to exactly 255 characters.
TEST(IcsConfigLayoutTest, FieldsWithoutANulNeverRunIntoTheNextField) {
  // Another program filled both text fields to the last byte.
  IcsConfigBytes b{};
  std::fill(b.begin() + 8, b.begin() + 264, 'D');
  std::fill(b.begin() + 264, b.end(), 'G');
  const IcsConfig c = DecodeIcsConfig(b);
  EXPECT_EQ(c.deviceName, std::string(255, 'D'));
  EXPECT_EQ(c.guid, std::string(255, 'G'));
}

class IcsConfigStoreTest : public ::testing::Test {
 protected:
  platform::testing::TempMachine machine_;
};

TEST_F(IcsConfigStoreTest, WritesAll520BytesAsBinary) {
  ASSERT_TRUE(WriteIcsConfig(Distinct()));
  // Uses the literal key and value names instead of the constants, so the test pins down the names
  // stored in the registry.
  auto v = platform::RegGetValue(RegRoot::CurrentUser, "BREVANT ACCESSPOINT", "SAP_ICS_CONFIG");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, platform::REG_BINARY);
  const IcsConfigBytes expected = EncodeIcsConfig(Distinct());
  EXPECT_EQ(v->data, std::vector<uint8_t>(expected.begin(), expected.end()));
  EXPECT_EQ(ReadIcsConfig(), Distinct());
}

// The registry value is missing, so reading gives nullopt. Yet the key can be opened afterwards,
// which shows the read creates the key.
TEST_F(IcsConfigStoreTest, MissingValueReadsNothingButMakesTheKey) {
  EXPECT_EQ(ReadIcsConfig(), std::nullopt);
  platform::RegKey key;
  EXPECT_EQ(platform::RegOpenKey(RegRoot::CurrentUser, kIcsConfigKey, &key),
            platform::RegResult::Ok);
}

TEST_F(IcsConfigStoreTest, StoredValuesOfOtherSizes) {
  const IcsConfigBytes full = EncodeIcsConfig(Distinct());
  struct Case {
    const char* what;
    size_t size;
    bool read;
  };
  // Sizes up to 520 are read and sizes above 520 are refused. Size 0 counts as short and reads as
  // an all-zero record.
  const Case cases[] = {
      {"the two words only", 8, true},
      {"cut inside the device name", 20, true},
      {"cut inside the GUID", 300, true},
      {"exactly the record", 520, true},
      {"one byte too many", 521, false},
      {"twice the record", 1040, false},
      {"empty", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> stored(full.begin(), full.begin() + std::min(c.size, full.size()));
    stored.resize(c.size, 0x7E);
    Store(stored);
    const std::optional<IcsConfig> got = ReadIcsConfig();
    ASSERT_EQ(got.has_value(), c.read);
    if (!got) continue;
    // What was stored is read; the rest of the 520 bytes reads as zeros.
    std::vector<uint8_t> padded(stored);
    padded.resize(kIcsConfigSize, 0);
    IcsConfigBytes expected{};
    std::copy(padded.begin(), padded.end(), expected.begin());
    EXPECT_EQ(*got, DecodeIcsConfig(expected));
  }
  // A short record of the two words: the texts are empty, not garbage.
  Store(std::vector<uint8_t>(full.begin(), full.begin() + 8));
  const auto shortOne = ReadIcsConfig();
  ASSERT_TRUE(shortOne);
  EXPECT_EQ(shortOne->gateway, 0x55667788u);
  EXPECT_EQ(shortOne->deviceName, "");
  EXPECT_EQ(shortOne->guid, "");
}

TEST_F(IcsConfigStoreTest, TheModeWordTheStationWritesIsTheGatewayWord) {
  // linkwell changes bytes 4 to 7 of whatever record is there.
  ASSERT_TRUE(WriteIcsConfig(Distinct()));
  std::vector<uint8_t> bytes = Stored();
  // Overwrites bytes 4 to 7, the gateway field, in place. Every other field must read back
  // unchanged.
  common::StoreU32(bytes.data() + 4, kIcsModeGateway);
  Store(bytes);
  IcsConfig expected = Distinct();
  expected.gateway = kIcsModeGateway;
  EXPECT_EQ(ReadIcsConfig(), expected);
}

}  // namespace
}  // namespace common
