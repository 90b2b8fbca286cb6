// APC_SetOidFromReg against the scripted device: the requests of each step in their order, with
// their exact bytes, and the sets it leaves out when the driver already holds a value.
#include "ap/config/apply_profile.h"

#include <gtest/gtest.h>

#include <map>

#include "ap/config/testing/ap_fixture.h"

namespace ap {
namespace {

using testing::U32Hex;
using Values = std::map<std::string, std::string>;

// Ten hex digits make a 5-byte key, so its ADD_WEP block carries KeyLength 5 and Length 20 (5 +
// 15).
constexpr const char* kKey1 = "0a1b2c3d4e";
// Twenty-six hex digits make a 13-byte key, so its block carries KeyLength 13 and Length 28.
constexpr const char* kKey2 = "00112233445566778899aabbcc";

// Hex of a whole kSize-byte SSID block, the form in which the set of OID_802_11_SSID shows up in
// the log.
std::string SsidHex(const std::string& text) {
  std::vector<uint8_t> b(adapter::Ssid::kSize);
  adapter::Ssid::FromText(text).Encode(b.data());
  return common::HexEncode(b);
}

// Hex of a configuration block in which only dsConfig is set; tests compare logged sets against it
// and also store it in the fake.
std::string ConfigHex(uint32_t dsConfig) {
  adapter::Configuration c;
  c.dsConfig = dsConfig;
  std::vector<uint8_t> b(adapter::Configuration::kSize);
  c.Encode(b.data());
  return common::HexEncode(b);
}

// One scripted board per test: card_ is its index, channel_ reaches its device, and force_ is the
// flag every Apply hands in and reads back.
class ApplyProfile : public testing::ApFixture {
 protected:
  ApplyProfile() : card_(AddBoard(1)), channel_(fake_.DevicePath(card_)) {}

  // A failed store ends the test here. Later Seed calls overwrite single names on top of kSeeded.
  void Seed(const Values& values) {
    for (const auto& [name, text] : values) ASSERT_TRUE(PutDriverValue(card_, name.c_str(), text));
  }
  // force_ lives in the fixture, so a flag cleared by one apply stays cleared for the next.
  bool Apply(uint8_t mask, ApplyForm form = ApplyForm::Full) {
    return APC_SetOidFromReg(fake_.DriverKeyPath(card_), channel_, mask, form, &force_);
  }
  // Zero marks a stored configuration that does not decode.
  uint32_t DriverDsConfig() const {
    auto c = adapter::Configuration::Decode(fake_.Value(card_, adapter::OID_802_11_CONFIGURATION));
    return c ? c->dsConfig : 0;
  }
  // The trailing space in "_WEP " keeps ADD_WEP and REMOVE_WEP sets but drops WEP_STATUS, whose
  // name continues with an underscore.
  std::vector<std::string> KeySets() const {
    std::vector<std::string> out;
    for (const std::string& s : Sets()) {
      if (s.find("_WEP ") != std::string::npos) out.push_back(s);
    }
    return out;
  }
  // "?" marks an SSID held by the fake that does not decode.
  std::string DriverSsid() const {
    auto s = adapter::Ssid::Decode(fake_.Value(card_, adapter::OID_802_11_SSID));
    return s ? s->Text() : "?";
  }

  int card_;
  DeviceChannel channel_;
  bool force_ = false;
};

// Channel 11 becomes 2412000 + 10 * 5000 = 2462000. The empty WEPKey3 leads to a REMOVE_WEP, no
// WEPKey4 is stored so its read fails and it is skipped, and WEPKeyUse 2 makes key 2 the transmit
// key.
const Values kSeeded = {
    {"CurProfile", "PROF1"}, {"PreambleType", "1"}, {"RtsThresh", "2000"}, {"FragThresh", "2200"},
    {"AuthenType", "1"},     {"Encryption", "1"},   {"WEPKeyUse", "2"},    {"WEPKeyLen", "1"},
    {"WEPKey1", kKey1},      {"WEPKey2", kKey2},    {"WEPKey3", ""},       {"Channel", "11"},
    {"SSID", "Harbour"},
};

TEST_F(ApplyProfile, FullFormSendsEveryStepInOrderWithTheSsidLast) {
  Seed(kSeeded);
  ASSERT_TRUE(Apply(kAllKeys));
  // Key 2's index 0x80000001 is slot 1 with the transmit bit set, since WEPKeyUse names key 2.
  const std::vector<std::string> expected = {
      "Q QV_OID_802_11_QUERY_PREAMBLE",
      "S QV_OID_802_11_SET_PREAMBLE " + U32Hex(1),
      "Q OID_802_11_RTS_THRESHOLD",
      "S OID_802_11_RTS_THRESHOLD " + U32Hex(2000),
      "Q OID_802_11_FRAGMENTATION_THRESHOLD",
      "S OID_802_11_FRAGMENTATION_THRESHOLD " + U32Hex(2200),
      "Q OID_802_11_AUTHENTICATION_MODE",
      "S OID_802_11_AUTHENTICATION_MODE " + U32Hex(1),
      "Q OID_802_11_WEP_STATUS",
      "S OID_802_11_WEP_STATUS " + U32Hex(0),
      // Length = key + 15, KeyIndex, KeyLength, key, zero to Length.
      "S OID_802_11_ADD_WEP " + U32Hex(20) + U32Hex(0) + U32Hex(5) + kKey1 + "000000",
      "S OID_802_11_ADD_WEP " + U32Hex(28) + U32Hex(0x80000001) + U32Hex(13) + kKey2 + "000000",
      "S OID_802_11_REMOVE_WEP " + U32Hex(2),  // key 4 is missing: skipped
      "Q OID_802_11_CONFIGURATION",
      "S OID_802_11_CONFIGURATION " + ConfigHex(2462000),
      "Q OID_802_11_SSID",
      "S OID_802_11_SSID " + SsidHex("Harbour"),
  };
  EXPECT_EQ(Requests(), expected);
}

TEST_F(ApplyProfile, StartFormLeavesOutPreambleAndThresholds) {
  Seed(kSeeded);
  // With mask 0 the key loop skips every slot, and the SSID still goes out because the
  // authentication and WEP status sets marked the apply as changed.
  ASSERT_TRUE(Apply(0, ApplyForm::Start));
  const std::vector<std::string> expected = {
      "Q OID_802_11_AUTHENTICATION_MODE",
      "S OID_802_11_AUTHENTICATION_MODE",
      "Q OID_802_11_WEP_STATUS",
      "S OID_802_11_WEP_STATUS",
      "Q OID_802_11_CONFIGURATION",
      "S OID_802_11_CONFIGURATION",
      "Q OID_802_11_SSID",
      "S OID_802_11_SSID",
  };
  // Passing false leaves the payload bytes out of each logged request.
  EXPECT_EQ(Requests(false), expected);
}

TEST_F(ApplyProfile, ValuesTheDriverHoldsSendNoSetUnlessKeysOrForceAskForTheSsid) {
  Seed(kSeeded);
  ASSERT_TRUE(Apply(kAllKeys));
  fake_.ClearLog();
  // Every value now matches, nothing changed, the mask is 0 and force_ is false, so ApplySsid
  // returns before its set.
  ASSERT_TRUE(Apply(0));
  EXPECT_EQ(Sets(), std::vector<std::string>{});
  // Preamble, RTS, fragmentation, authentication, WEP status, configuration and SSID.
  EXPECT_EQ(Requests(false).size(), 7u);  // the seven queries only

  fake_.ClearLog();
  force_ = true;
  ASSERT_TRUE(Apply(0));
  EXPECT_EQ(Sets(), std::vector<std::string>{"S OID_802_11_SSID " + SsidHex("Harbour")});
  EXPECT_FALSE(force_);  // cleared once the SSID went out

  // WEP off: a key mask still sends the SSID, and nothing else.
  Seed({{"Encryption", "0"}});
  // The first apply sends the WEP status change; the second finds it held and skips the keys, but
  // a nonzero mask bypasses the SSID shortcut.
  ASSERT_TRUE(Apply(kAllKeys));
  fake_.ClearLog();
  ASSERT_TRUE(Apply(kAllKeys));
  EXPECT_EQ(Sets(), std::vector<std::string>{"S OID_802_11_SSID " + SsidHex("Harbour")});
}

TEST_F(ApplyProfile, ChannelBecomesDsConfig) {
  struct Case {
    const char* stored;
    uint32_t dsConfig;
  };
  const Case cases[] = {
      {"1", 2412000}, {"13", 2472000}, {"14", 2484000}, {"0", 2412000}, {"6", 2437000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Each case starts from channel 6 so its result does not depend on the case before.
    fake_.SetValue(card_, adapter::OID_802_11_CONFIGURATION,
                   common::HexDecode(ConfigHex(2437000)).value());
    Seed({{"SSID", "Harbour"}, {"Channel", c.stored}});
    fake_.ClearLog();
    ASSERT_TRUE(Apply(0));
    EXPECT_EQ(DriverDsConfig(), c.dsConfig);
    const bool sent = c.dsConfig != 2437000;
    // A changed channel also sends the SSID again, which restarts the cell on the new channel.
    EXPECT_EQ(Sets().size(), sent ? 2u : 0u);
  }
}

TEST_F(ApplyProfile, ChannelOutsideOneToFourteenIsNotSent) {
  // 15 fails the 1 to 14 range, so ApplyChannel returns before even querying the configuration.
  Seed({{"SSID", "Harbour"}, {"Channel", "15"}});
  ASSERT_TRUE(Apply(0));
  for (const std::string& r : Requests(false))
    EXPECT_EQ(r.find("CONFIGURATION"), std::string::npos);
}

TEST_F(ApplyProfile, DriverFrequencyToChannel) {
  EXPECT_EQ(ChannelOfDsConfig(2484000), 14);
  EXPECT_EQ(ChannelOfDsConfig(2412000), 1);
  // (2472000 - 2412000) / 5000 + 1 = 13.
  EXPECT_EQ(ChannelOfDsConfig(2472000), 13);
  // Just below channel 1 and, at 420, above 2484000, both fall back to 1.
  EXPECT_EQ(ChannelOfDsConfig(2411999), 1);
  EXPECT_EQ(ChannelOfDsConfig(0), 1);
  EXPECT_EQ(ChannelOfDsConfig(5180000), 1);
}

TEST_F(ApplyProfile, EmptySsidTakesTheAddressesLastByte) {
  // An empty SSID makes ApplySsid query the current address and append its last byte as upper-case
  // hex to kEmptySsidPrefix.
  Seed({{"SSID", ""}});
  ASSERT_TRUE(Apply(0));
  EXPECT_EQ(DriverSsid(), "TARSEL SoftAP-A0");
}

TEST_F(ApplyProfile, StartFormComparesTheSsidWithoutCase) {
  Seed({{"SSID", "Harbour"}});
  std::vector<uint8_t> upper(adapter::Ssid::kSize);
  adapter::Ssid::FromText("HARBOUR").Encode(upper.data());
  fake_.SetValue(card_, adapter::OID_802_11_SSID, upper);
  // The start form compares with EqualNoCase, so "HARBOUR" counts as equal and no set goes out;
  // the full form compares exactly and sends "Harbour".
  ASSERT_TRUE(Apply(0, ApplyForm::Start));
  EXPECT_EQ(Sets(), std::vector<std::string>{});
  ASSERT_TRUE(Apply(0, ApplyForm::Full));
  EXPECT_EQ(DriverSsid(), "Harbour");
}

TEST_F(ApplyProfile, TheDriversSsidLengthIsBoundedByItsBuffer) {
  const std::string longest(32, 'x');
  Seed({{"SSID", longest}});
  // The driver claims 40 bytes in a 32-byte field: its SSID is the 32 bytes there.
  std::vector<uint8_t> answer(adapter::Ssid::kSize, 'x');
  common::StoreU32(answer.data(), 40);
  fake_.SetValue(card_, adapter::OID_802_11_SSID, answer);
  ASSERT_TRUE(Apply(0));
  // The decoded SSID, cut to the field, equals the 32 stored x's, so no set goes out.
  EXPECT_EQ(Sets(), std::vector<std::string>{});
}

TEST_F(ApplyProfile, KeyMaskBitsPickSingleKeys) {
  Seed(kSeeded);
  const std::string key1 =
      "S OID_802_11_ADD_WEP " + U32Hex(20) + U32Hex(0) + U32Hex(5) + kKey1 + "000000";
  const std::string key2 =
      "S OID_802_11_ADD_WEP " + U32Hex(28) + U32Hex(0x80000001) + U32Hex(13) + kKey2 + "000000";
  const std::string remove3 = "S OID_802_11_REMOVE_WEP " + U32Hex(2);
  struct Case {
    uint8_t mask;
    std::vector<std::string> keySets;
  };
  const Case cases[] = {
      {0x01, {key1}}, {0x02, {key2}}, {0x04, {remove3}}, {0x08, {}}, {0x06, {key2, remove3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    fake_.ClearLog();
    ASSERT_TRUE(Apply(c.mask));
    EXPECT_EQ(KeySets(), c.keySets);
  }
}

TEST_F(ApplyProfile, EachKeyTakesItsLengthFromItsOwnText) {
  // "WEPKeyLen" says 64-bit keys; key 2 is 128-bit and goes out whole.
  Seed(kSeeded);
  // ApplyKeys never reads WEPKeyLen; StoredKeyBytes gives nothing for the twelve-digit key 3, so
  // Note(false) fails the apply while keys 1 and 2 still go out.
  Seed({{"WEPKeyLen", "0"}, {"WEPKey3", "0a1b2c3d4e5f"}});
  EXPECT_FALSE(Apply(kAllKeys));  // key 3 has no valid length: not sent, and reported
  EXPECT_EQ(KeySets(),
            (std::vector<std::string>{
                "S OID_802_11_ADD_WEP " + U32Hex(20) + U32Hex(0) + U32Hex(5) + kKey1 + "000000",
                "S OID_802_11_ADD_WEP " + U32Hex(28) + U32Hex(0x80000001) + U32Hex(13) + kKey2 +
                    "000000"}));
}

TEST_F(ApplyProfile, TransmitKeyNumberOutsideOneToFourNamesKeyOne) {
  Seed(kSeeded);
  // 7 is outside 1 to 4, so key 1 becomes the transmit key (0x80000000) and key 2 goes out with
  // plain index 1.
  Seed({{"WEPKeyUse", "7"}});
  ASSERT_TRUE(Apply(0x03));
  const std::vector<std::string> keys = KeySets();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(keys[0].find(U32Hex(20) + U32Hex(0x80000000)), std::string::npos);
  EXPECT_NE(keys[1].find(U32Hex(28) + U32Hex(1)), std::string::npos);
}

TEST_F(ApplyProfile, AuthenticationModesPassedThroughAndSkipped) {
  struct Case {
    const char* stored;
    bool sent;
  };
  const Case cases[] = {{"2", true}, {"8", true}, {"5", false}, {"x", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Storing 0 first makes 2 and 8 differ from the driver, so they are sent; 5 fails the allowed
    // set and "x" does not parse.
    fake_.SetU32(card_, adapter::OID_802_11_AUTHENTICATION_MODE, 0);
    Seed({{"SSID", "Harbour"}, {"AuthenType", c.stored}});
    fake_.ClearLog();
    // The result is not checked; only the logged sets matter here.
    Apply(0);
    bool sent = false;
    for (const std::string& s : Sets()) sent |= s.find("AUTHENTICATION") != std::string::npos;
    EXPECT_EQ(sent, c.sent);
  }
}

TEST_F(ApplyProfile, RefusedSetIsReportedAndTheRestStillGoesOut) {
  Seed(kSeeded);
  // The query, then all five attempts of the set.
  fake_.FailNext(card_, adapter::OID_802_11_RTS_THRESHOLD, 6);
  // The failed set only clears the result flag, so the later steps still run and the SSID reaches
  // the driver.
  EXPECT_FALSE(Apply(0));
  EXPECT_EQ(DriverSsid(), "Harbour");
}

TEST_F(ApplyProfile, MissingKeyOrSsidEndsTheApply) {
  // The key path does not open, so the apply returns before sending any request.
  EXPECT_FALSE(APC_SetOidFromReg("System\\Nowhere", channel_, kAllKeys, ApplyForm::Full, &force_));
  EXPECT_TRUE(fake_.Log().empty());

  Seed({{"Channel", "3"}});  // no "SSID"
  EXPECT_FALSE(Apply(0));
  for (const std::string& r : Requests(false)) EXPECT_EQ(r.find("SSID"), std::string::npos);
  // Channel 3 was set before the SSID read failed: 2412000 + 2 * 5000 = 2422000.
  EXPECT_EQ(DriverDsConfig(), 2422000u);  // the steps before it still ran
}

}  // namespace
}  // namespace ap
