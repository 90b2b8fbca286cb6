// ApConfig: the profile's defaults and stored forms, the setters with their checks and key
// masks, the activation, the load order, reset, and the construction-time load.
#include "ap/config/ap_config.h"
#include "ap/config/testing/registry_values.h"

#include <gtest/gtest.h>

#include <map>

#include "ap/config/driver_switch.h"
#include "ap/config/testing/ap_fixture.h"
#include "platform/fileinfo.h"
#include "platform/services.h"

namespace ap {
namespace {

using platform::RegRoot;
using testing::U32Hex;
using Values = std::map<std::string, std::string>;

// Drives ApConfig against the fixture's fake adapter and registry. Each test seeds profile values,
// builds a config for board 1 and runs a load, a setter or a reset. It then compares the profile
// key, the driver key, the set requests the fake logged (in order, through Sets()) and the
// passwords the sink received. Profile() and Driver() read whole keys as text so a test can
// compare them with a table. The fixture also holds the switched and temporary-holder flags that
// decide whether construction itself loads.
constexpr const char* kAsciiKey = "Harbour-Key13";
// The stored form of kAsciiKey. The tests expect SetWepKey to write an ASCII key as this hex text
// with kind AL, and the load to send the same 13 bytes to the driver.
constexpr const char* kAsciiKeyHex = "486172626f75722d4b65793133";

class ApConfigTest : public testing::ApFixture {
 protected:
  // Each test works on one board added by the fixture; card_ is its index for every profile,
  // driver-key and fake-adapter lookup.
  ApConfigTest() : card_(AddBoard(1)) {}

  // Every value of a key as text.
  static Values AllValues(const std::string& path) {
    const auto values = testing::ValueTexts(path);
    // The std::map orders the values by name, so comparing with a table ignores the order the
    // store returned them in.
    return Values(values.begin(), values.end());
  }
  // The profile key path is derived from the driver key path, so both helpers follow the same
  // board.
  Values Profile() const { return AllValues(ProfileKeyPathOf(fake_.DriverKeyPath(card_))); }
  Values Driver() const { return AllValues(fake_.DriverKeyPath(card_)); }
  void SeedProfile(const Values& values) const {
    // A failed ASSERT here returns from SeedProfile only: the remaining values are skipped but the
    // test goes on.
    for (const auto& [name, text] : values) ASSERT_TRUE(PutProfileValue(card_, name.c_str(), text));
  }
  std::string DriverSsid() const {
    auto s = adapter::Ssid::Decode(fake_.Value(card_, adapter::OID_802_11_SSID));
    // "?" stands for an SSID that cannot be decoded, so the comparison fails with a visible value
    // instead of crashing.
    return s ? s->Text() : "?";
  }
  uint32_t DriverU32(uint32_t oid) const {
    auto v = common::U32At(fake_.Value(card_, oid), 0);
    // 0xFFFFFFFF is returned when the fake holds fewer than four bytes, so a missing value never
    // matches an expected 0 or 1.
    return v ? *v : 0xFFFFFFFF;
  }
  bool Sent(const std::string& what) const {
    for (const std::string& s : Sets()) {
      // This is a substring match, so "ADD_WEP" also finds "OID_802_11_ADD_WEP" with any payload.
      if (s.find(what) != std::string::npos) return true;
    }
    return false;
  }

  int card_;
};

// The exact profile a load leaves when nothing was stored. Tests compare whole keys with it, so an
// extra or missing value fails them too.
const Values kDefaults = {
    {"SSID", "TARSEL"},   {"APMode", "TRUE"},        {"AntennaTx", "1"},    {"AntennaRx", "2"},
    {"Channel", "1"},     {"PreambleType", "2"},     {"RtsThresh", "2347"}, {"FragThresh", "2346"},
    {"TransPower", "0"},  {"TransRate", "0"},        {"Encryption", "0"},   {"AuthenType", "0"},
    {"WEPKeyUse", "1"},   {"WEPKeyLen", "0"},        {"WEPKeyType", "0"},   {"SAP_RATE", "-1"},
    {"SAP_RATESET", "1"}, {"SAP_PASSWORD", "ruvok"},
};

// A profile as the web forms would have left it: channel 11, shared key, 128-bit ASCII key 2 as
// the transmit key.
const Values kSeeded = {
    {"SSID", "Harbour"},   {"Channel", "11"},         {"AuthenType", "1"},
    {"Encryption", "1"},   {"WEPKeyUse", "2"},        {"WEPKeyLen", "1"},
    {"WEPKeyType", "1"},   {"WEPKey2", kAsciiKeyHex}, {"WEPKey2_TYPE", "AL"},
    {"PreambleType", "2"}, {"RtsThresh", "2347"},     {"FragThresh", "2346"},
    {"SAP_RATESET", "1"},  {"SAP_RATE", "-1"},        {"SAP_PASSWORD", "s3cret"},
    {"APMode", "TRUE"},    {"AntennaTx", "1"},        {"AntennaRx", "2"},
    {"TransPower", "0"},   {"TransRate", "0"},
};

// A first load on an empty profile writes every default and copies each value into the driver key
// with the same registry type and data. It then ends with the SSID request.
TEST_F(ApConfigTest, LoadOnAFreshMachineWritesEveryDefault) {
  ApConfig config(1, Card(card_));
  EXPECT_TRUE(Profile().empty());  // not yet switched: nothing loaded
  ASSERT_TRUE(config.LoadConfiguration());

  EXPECT_EQ(Profile(), kDefaults);
  const Values driver = Driver();
  EXPECT_EQ(driver.at("CurProfile"), "PROF1");
  for (const auto& [name, text] : kDefaults) {
    SCOPED_TRACE(name);
    auto copy = platform::RegGetValue(RegRoot::LocalMachine, fake_.DriverKeyPath(card_), name);
    auto original = platform::RegGetValue(RegRoot::LocalMachine, config.ProfileKeyPath(), name);
    ASSERT_TRUE(copy && original);
    EXPECT_EQ(copy->type, original->type);
    EXPECT_EQ(copy->data, original->data);
  }
  EXPECT_EQ(sink_.passwords.back(), "ruvok");
  EXPECT_EQ(DriverSsid(), "TARSEL");
  EXPECT_EQ(
      Sets().back(), "S OID_802_11_SSID " + [] {
        // The SSID is encoded into a 36-byte buffer and hex-encoded, the same text the fake logs
        // for the request.
        std::vector<uint8_t> b(36);
        adapter::Ssid::FromText("TARSEL").Encode(b.data());
        return common::HexEncode(b);
      }());
}

TEST_F(ApConfigTest, SeededProfileActivatesWithTheSsidLast) {
  SeedProfile(kSeeded);
  ApConfig config(1, Card(card_));
  // Clearing the log leaves only this load's requests in Sets(); construction's requests are
  // dropped.
  fake_.ClearLog();
  ASSERT_TRUE(config.LoadConfiguration());

  const std::vector<std::string> sets = Sets();
  std::vector<uint8_t> ssid(36);
  adapter::Ssid::FromText("Harbour").Encode(ssid.data());
  const std::string ssidSet = "S OID_802_11_SSID " + common::HexEncode(ssid);
  adapter::Configuration channel11;
  // The DS configuration is in kHz, and 2462000 is channel 11's 2462 MHz. The other fields stay as
  // default-constructed.
  channel11.dsConfig = 2462000;
  std::vector<uint8_t> config11(32);
  channel11.Encode(config11.data());
  // The payload holds the length 28, then index 1 with the top bit marking the transmit key, then
  // key length 13, then the 13 key bytes and three zero bytes: 12 + 13 + 3 = 28.
  const std::string key2 = "S OID_802_11_ADD_WEP " + U32Hex(28) + U32Hex(0x80000001) + U32Hex(13) +
                           kAsciiKeyHex + "000000";
  // The first activation: every setting the driver lacks, the SSID last.
  const std::vector<std::string> first = {
      "S QV_OID_802_11_SET_PREAMBLE " + U32Hex(2),
      "S OID_802_11_AUTHENTICATION_MODE " + U32Hex(1),
      "S OID_802_11_WEP_STATUS " + U32Hex(0),
      key2,
      "S OID_802_11_CONFIGURATION " + common::HexEncode(config11),
      ssidSet,
  };
  // Asserting first keeps the six-element slice below from reading past the end.
  ASSERT_GE(sets.size(), first.size());
  EXPECT_EQ(std::vector<std::string>(sets.begin(), sets.begin() + 6), first);
  // Later activations find the driver in that state: only the keys, the access-control block
  // and the SSID go out again, and the SSID is the last request of the load.
  for (size_t i = first.size(); i < sets.size(); ++i) {
    SCOPED_TRACE(sets[i]);
    // rfind with position 0 is a prefix test, so any ACL payload is accepted.
    EXPECT_TRUE(sets[i] == ssidSet || sets[i] == key2 ||
                sets[i].rfind("S QV_OID_802_11_SET_ACL ", 0) == 0);
  }
  EXPECT_EQ(sets.back(), ssidSet);

  EXPECT_EQ(DriverSsid(), "Harbour");
  EXPECT_EQ(DriverU32(adapter::OID_802_11_AUTHENTICATION_MODE), 1u);
  EXPECT_EQ(DriverU32(adapter::OID_802_11_WEP_STATUS), 0u);
  // The stored numbers count from 1 and the fields from 0: WEPKeyUse "2" gives transmitKey 1.
  EXPECT_EQ(config.Fields().transmitKey, 1);
  EXPECT_EQ(config.Fields().keyLength, 1u);
  EXPECT_EQ(config.Fields().keyType, 1u);
  EXPECT_EQ(sink_.passwords.back(), "s3cret");
  // The profile is as it was.
  Values profile = Profile();
  // operator[] yields empty text for a name the load dropped, so a lost value shows as a mismatch
  // instead of throwing.
  for (const auto& [name, text] : kSeeded) EXPECT_EQ(profile[name], text) << name;
}

// Key 3 (64-bit hex) becomes the transmit key, and the profile's preamble 0 differs from the
// driver's 2. The load must keep the profile's values and push them to the driver.
TEST_F(ApConfigTest, LoadKeepsTheTransmitKeyAndThePreamble) {
  SeedProfile(kSeeded);
  SeedProfile({{"WEPKeyUse", "3"},
               {"WEPKey3", "0a1b2c3d4e"},
               {"WEPKey3_TYPE", "HS"},
               {"PreambleType", "0"}});
  fake_.SetU32(card_, adapter::QV_OID_802_11_QUERY_PREAMBLE, 2);
  ApConfig config(1, Card(card_));
  // Three rounds show that what one load writes back reads the same on the next, without drifting.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(config.LoadConfiguration());
    EXPECT_EQ(ProfileValue(card_, "WEPKeyUse"), "3");
    EXPECT_EQ(ProfileValue(card_, "PreambleType"), "0");
    EXPECT_EQ(config.Fields().transmitKey, 2);
    EXPECT_EQ(config.Fields().preamble, 0u);
    // Key length and kind follow the transmit key (64-bit hex), not the last key read.
    EXPECT_EQ(ProfileValue(card_, "WEPKeyLen"), "0");
    EXPECT_EQ(ProfileValue(card_, "WEPKeyType"), "0");
  }
  EXPECT_EQ(DriverU32(adapter::QV_OID_802_11_QUERY_PREAMBLE), 0u);
  auto key = adapter::WepKey::Decode(fake_.Value(card_, adapter::OID_802_11_ADD_WEP));
  ASSERT_TRUE(key);
  // The index is slot 2 with the top bit, matching WEPKeyUse "3".
  EXPECT_EQ(key->keyIndex, 0x80000002u);
  // Both keys keep their own length.
  EXPECT_EQ(ProfileValue(card_, "WEPKey2"), kAsciiKeyHex);
  EXPECT_EQ(ProfileValue(card_, "WEPKey3"), "0a1b2c3d4e");
}

TEST_F(ApConfigTest, LoadTakesATransmitKeyNumberOnlyFromOneToFour) {
  // Values "0" and "5" lie outside 1..4 and "x" is no number. Each falls back to slot 0 and writes
  // "1" back, which is why every round seeds again.
  for (const char* stored : {"0", "5", "x"}) {
    SCOPED_TRACE(stored);
    SeedProfile(kSeeded);
    SeedProfile({{"WEPKeyUse", stored}});
    ApConfig config(1, Card(card_));
    ASSERT_TRUE(config.LoadConfiguration());
    EXPECT_EQ(config.Fields().transmitKey, 0);
    EXPECT_EQ(ProfileValue(card_, "WEPKeyUse"), "1");
  }
}

TEST_F(ApConfigTest, SettersSendKeysOnlyWhereTheyConcernThem) {
  SeedProfile(kSeeded);
  ApConfig config(1, Card(card_));
  ASSERT_TRUE(config.LoadConfiguration());
  struct Case {
    const char* what;
    std::function<bool()> call;
    bool keys;
  };
  // keys marks the setters that touch encryption or keys; only those may resend ADD_WEP.
  const Case cases[] = {
      {"SSID", [&] { return config.SetSSID("Other"); }, false},
      {"channel", [&] { return config.SetChannel(3); }, false},
      {"preamble", [&] { return config.SetPreamble(1); }, false},
      {"RTS", [&] { return config.SetRtsThreshold(1000); }, false},
      {"fragmentation", [&] { return config.SetFragThreshold(1000); }, false},
      {"rate set", [&] { return config.SetRateSet(2); }, false},
      {"fixed rate", [&] { return config.SetFixedRate(2); }, false},
      {"encryption", [&] { return config.SetEncryption(adapter::kEncWepEnabled); }, true},
      {"authentication", [&] { return config.SetAuthenticationMode(0); }, true},
      {"key", [&] { return config.SetWepKey(0, "abcde"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.ClearLog();
    ASSERT_TRUE(c.call());
    EXPECT_EQ(Sent("OID_802_11_ADD_WEP"), c.keys);
    EXPECT_EQ(Driver().at("CurProfile"), "PROF1");
    const std::vector<std::string> sets = Sets();
    // The i + 1 bound lets the last request be the SSID and also avoids underflow when no request
    // was sent; an SSID request anywhere earlier fails.
    for (size_t i = 0; i + 1 < sets.size(); ++i)
      EXPECT_EQ(sets[i].find("OID_802_11_SSID"), std::string::npos);
  }
  EXPECT_EQ(DriverSsid(), "Other");
  EXPECT_EQ(ProfileValue(card_, "Channel"), "3");
  EXPECT_EQ(ProfileValue(card_, "SAP_RATESET"), "2");
  // SetFixedRate takes an index and stores the rate's text, so index 2 is stored as "5.5".
  EXPECT_EQ(ProfileValue(card_, "SAP_RATE"), "5.5");
  EXPECT_EQ(DriverU32(adapter::OID_802_11_RTS_THRESHOLD), 1000u);
}

TEST_F(ApConfigTest, RefusedInputChangesNothing) {
  ApConfig config(1, Card(card_));
  ASSERT_TRUE(config.LoadConfiguration());
  // The whole registry is exported so that a write to any key, not only the profile, shows as a
  // difference.
  const std::string before = platform::RegExportAll();
  fake_.ClearLog();
  sink_.passwords.clear();
  struct Case {
    const char* what;
    std::function<bool()> call;
  };
  // Each value sits just outside a range another test accepts. For example, a password of 259
  // characters passes but 260 does not, and keys of 5 and 10 characters pass but 4 and 11 do not.
  const Case cases[] = {
      {"RTS 2348", [&] { return config.SetRtsThreshold(2348); }},
      {"fragmentation 255", [&] { return config.SetFragThreshold(255); }},
      {"fragmentation 2347", [&] { return config.SetFragThreshold(2347); }},
      {"rate set 0", [&] { return config.SetRateSet(0); }},
      {"rate set 4", [&] { return config.SetRateSet(4); }},
      {"fixed rate -2", [&] { return config.SetFixedRate(-2); }},
      {"fixed rate 10", [&] { return config.SetFixedRate(10); }},
      {"WEP status 2", [&] { return config.SetEncryption(2); }},
      {"preamble 3", [&] { return config.SetPreamble(3); }},
      {"key slot 4", [&] { return config.SetWepKey(4, "abcde"); }},
      {"key slot -1", [&] { return config.SetWepKey(-1, "abcde"); }},
      {"key of 4", [&] { return config.SetWepKey(0, "abcd"); }},
      {"key of 11", [&] { return config.SetWepKey(0, "0123456789a"); }},
      {"hex key not hex", [&] { return config.SetWepKey(0, "012345678z"); }},
      {"key not printable",
       [&] {
         // Splitting the literal stops the escape from swallowing the following hex digits:
         // "\x02de" would form one escape.
         return config.SetWepKey(0, std::string("ab\x02"
                                                "de"));
       }},
      {"SSID of 33", [&] { return config.SetSSID(std::string(33, 'x')); }},
      {"SSID with a NUL", [&] { return config.SetSSID(std::string("ab\0c", 4)); }},
      {"channel 12 in region 0", [&] { return config.SetChannel(12); }},
      {"channel 0", [&] { return config.SetChannel(0); }},
      {"password of 260", [&] { return config.SetPassword(std::string(260, 'p')); }},
      {"password with a NUL", [&] { return config.SetPassword(std::string("pa\0ss", 5)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case is compared with the same snapshot, so a case that wrote anything would also fail
    // the cases after it.
    EXPECT_FALSE(c.call());
    EXPECT_EQ(platform::RegExportAll(), before);
    EXPECT_TRUE(fake_.Log().empty());
    EXPECT_TRUE(sink_.passwords.empty());
  }
}

// No load runs here: the setters write the profile on a config that was never loaded.
TEST_F(ApConfigTest, WepKeysAreStoredAsHexWithTheirKind) {
  ApConfig config(1, Card(card_));
  // WEP is enabled first because with WEP off the key text is not written (see the next test).
  ASSERT_TRUE(config.SetEncryption(adapter::kEncWepEnabled));
  ASSERT_TRUE(config.SetWepKey(1, kAsciiKey));
  EXPECT_EQ(ProfileValue(card_, "WEPKey2_TYPE"), "AL");
  EXPECT_EQ(ProfileValue(card_, "WEPKey2"), kAsciiKeyHex);
  EXPECT_EQ(ProfileValue(card_, "WEPKeyUse"), "2");
  // 13 ASCII characters give key length 1 and type 1; the 10 hex digits below give 0 and 0.
  EXPECT_EQ(ProfileValue(card_, "WEPKeyLen"), "1");
  EXPECT_EQ(ProfileValue(card_, "WEPKeyType"), "1");
  common::SecretString text;
  ASSERT_TRUE(config.GetWepKey(1, &text));
  EXPECT_EQ(text.str(), kAsciiKey);

  ASSERT_TRUE(config.SetWepKey(2, "0A1B2C3D4E"));
  EXPECT_EQ(ProfileValue(card_, "WEPKey3_TYPE"), "HS");
  EXPECT_EQ(ProfileValue(card_, "WEPKey3"), "0A1B2C3D4E");
  EXPECT_EQ(ProfileValue(card_, "WEPKeyUse"), "3");
  EXPECT_EQ(ProfileValue(card_, "WEPKeyLen"), "0");
  EXPECT_EQ(ProfileValue(card_, "WEPKeyType"), "0");
  ASSERT_TRUE(config.GetWepKey(2, &text));
  EXPECT_EQ(text.str(), "0A1B2C3D4E");
  // Key 2 kept its own 13 bytes.
  EXPECT_EQ(ProfileValue(card_, "WEPKey2"), kAsciiKeyHex);

  // A slot that was never set makes the getter fail rather than return empty text.
  EXPECT_FALSE(config.GetWepKey(3, &text));  // never set

  // Changing a slot's kind keeps the text of its other kind.
  ASSERT_TRUE(config.SetWepKey(1, "00112233445566778899aabbcc"));
  ASSERT_TRUE(config.SetWepKey(1, kAsciiKey));
  EXPECT_EQ(config.Fields().keys[1].texts[static_cast<size_t>(KeyKind::HexLong)].str(),
            "00112233445566778899aabbcc");
}

// With WEP off the key's kind is still stored but not its text, and no key goes to the driver.
TEST_F(ApConfigTest, WithWepOffKeysAreNotWrittenButTheirKindsAre) {
  ApConfig config(1, Card(card_));
  ASSERT_TRUE(config.SetEncryption(adapter::kEncDisabled));
  ASSERT_TRUE(config.SetWepKey(0, "abcde"));
  EXPECT_EQ(ProfileValue(card_, "WEPKey1"), std::nullopt);
  EXPECT_EQ(ProfileValue(card_, "WEPKey1_TYPE"), "AS");
  EXPECT_EQ(ProfileValue(card_, "Encryption"), "0");
  EXPECT_FALSE(Sent("ADD_WEP"));
}

TEST_F(ApConfigTest, GettersReadTheirStoredForms) {
  ApConfig config(1, Card(card_));
  struct Case {
    const char* encryption;
    uint32_t status;  // 7: left alone
  };
  // A stored "1" reads as status 0 and "0" as 1. The unknown "2" leaves the caller's 7 untouched,
  // yet the getter still succeeds.
  for (const Case& c : {Case{"1", 0}, Case{"0", 1}, Case{"2", 7}}) {
    SeedProfile({{"Encryption", c.encryption}});
    uint32_t status = 7;
    ASSERT_TRUE(config.GetEncryption(&status));
    EXPECT_EQ(status, c.status) << c.encryption;
  }
  SeedProfile({{"PreambleType", "2"}});
  uint32_t preamble = 9;
  // The getter maps the stored preamble 2 to 1, while Fields() keeps the stored 2.
  ASSERT_TRUE(config.GetPreamble(&preamble));
  EXPECT_EQ(preamble, 1u);
  EXPECT_EQ(config.Fields().preamble, 2u);

  SeedProfile({{"SAP_RATE", "5.5"}, {"SAP_RATESET", "3"}});
  int32_t rate = 0;
  // The stored "5.5" maps back to index 2, the reverse of SetFixedRate(2).
  ASSERT_TRUE(config.GetFixedRate(&rate));
  EXPECT_EQ(rate, 2);
  uint32_t rateSet = 0;
  ASSERT_TRUE(config.GetRateSet(&rateSet));
  EXPECT_EQ(rateSet, 3u);
  EXPECT_TRUE(config.Fields().g54);
  SeedProfile({{"SAP_RATE", "7"}});
  // The getter refuses "7" as a rate text.
  EXPECT_FALSE(config.GetFixedRate(&rate));

  // A value longer than the getter's buffer cannot be read.
  SeedProfile({{"SSID", std::string(33, 's')}, {"Channel", "100"}});
  std::string ssid;
  EXPECT_FALSE(config.GetSSID(&ssid));
  int channel = 0;
  EXPECT_FALSE(config.GetChannel(&channel));
}

// The password goes straight to the profile and to the sink, with no request to the driver.
TEST_F(ApConfigTest, PasswordIsWrittenDirectlyAndHandedToTheSite) {
  ApConfig config(1, Card(card_));
  fake_.ClearLog();
  ASSERT_TRUE(config.SetPassword("n3w-pass"));
  EXPECT_EQ(ProfileValue(card_, "SAP_PASSWORD"), "n3w-pass");
  EXPECT_EQ(sink_.passwords, std::vector<std::string>{"n3w-pass"});
  EXPECT_TRUE(fake_.Log().empty());  // no activation
  common::SecretString read;
  ASSERT_TRUE(config.GetPassword(&read));
  EXPECT_EQ(read.str(), "n3w-pass");

  // 259 characters are accepted here; 260 are refused in RefusedInputChangesNothing.
  const std::string longest(259, 'p');
  ASSERT_TRUE(config.SetPassword(longest));
  ASSERT_TRUE(config.GetPassword(&read));
  EXPECT_EQ(read.str(), longest);
}

// Stored values longer than the load accepts are treated as absent, so the defaults are written
// over them.
TEST_F(ApConfigTest, TooLongStoredValuesCountAsMissing) {
  SeedProfile(kSeeded);
  SeedProfile({{"SSID", std::string(33, 's')}, {"SAP_PASSWORD", std::string(300, 'p')}});
  ApConfig config(1, Card(card_));
  ASSERT_TRUE(config.LoadConfiguration());
  EXPECT_EQ(ProfileValue(card_, "SSID"), "TARSEL");
  EXPECT_EQ(ProfileValue(card_, "SAP_PASSWORD"), "ruvok");
}

TEST_F(ApConfigTest, AFailingStoreEndsTheLoadBeforeAnythingIsWritten) {
  SeedProfile(kSeeded);
  ApConfig config(1, Card(card_));
  const std::string before = platform::RegExportAll();
  fake_.ClearLog();
  // Each round makes one read fail. The load must then stop before any write, request or password
  // hand-off, so the snapshot taken before the loop holds every time.
  for (const char* value : {"SAP_PASSWORD", "SSID", "WEPKey2", "SAP_RATE"}) {
    SCOPED_TRACE(value);
    // The lambda cannot capture, so the failing name lives in a static the lambda can still see.
    static std::string failing;
    failing = value;
    SetStoreFaultForTesting([](std::string_view name) { return name == failing; });
    EXPECT_FALSE(config.LoadConfiguration());
    // The fault is removed before the checks so a failed expectation cannot leave it active for
    // later rounds.
    SetStoreFaultForTesting(nullptr);
    EXPECT_EQ(platform::RegExportAll(), before);
    EXPECT_TRUE(sink_.passwords.empty());  // the password never went back to the default
    EXPECT_TRUE(fake_.Log().empty());
  }
  // Once the store answers, the stored password stands.
  ASSERT_TRUE(config.LoadConfiguration());
  EXPECT_EQ(sink_.passwords.back(), "s3cret");
}

// The seeded keys, the ACL entry and the password reach the driver key first, so the reset has old
// values to remove.
TEST_F(ApConfigTest, ResetRemovesOldKeysAndThePasswordFromTheDriverKey) {
  SeedProfile(kSeeded);
  SeedProfile({{"WEPKey1", "0a1b2c3d4e"}, {"WEPKey1_TYPE", "HS"}});
  ApConfig config(1, Card(card_));
  ASSERT_TRUE(config.LoadConfiguration());
  ASSERT_TRUE(config.Acl().SetPolicy(kPolicyDeny));
  ASSERT_TRUE(config.Acl().Add("00:0E:2E:11:22:33"));
  ASSERT_EQ(DriverValue(card_, "WEPKey2"), kAsciiKeyHex);
  ASSERT_EQ(DriverValue(card_, "SAP_PASSWORD"), "s3cret");

  ASSERT_TRUE(config.Reset());
  const Values driver = Driver();
  for (const char* gone : {"WEPKey1", "WEPKey2", "WEPKey3", "WEPKey4", "AccessControlList"}) {
    EXPECT_EQ(driver.count(gone), 0u) << gone;
  }
  // The reset loads again, which writes the default policy "0" but no list.
  EXPECT_EQ(driver.at("AccessControlPolicy"), "0");  // the load sets the policy again
  EXPECT_EQ(driver.at("SAP_PASSWORD"), "ruvok");
  EXPECT_EQ(driver.at("Encryption"), "0");
  const Values profile = Profile();
  EXPECT_EQ(profile.at("SAP_RATE"), "-1");
  EXPECT_EQ(profile.at("SSID"), "TARSEL");
  EXPECT_EQ(profile.count("WEPKey2"), 0u);
  EXPECT_EQ(sink_.passwords.back(), "ruvok");
  // The default Encryption "0" reaches the driver as WEP status 1.
  EXPECT_EQ(DriverU32(adapter::OID_802_11_WEP_STATUS), 1u);
}

// With CountryRegion 3 the stored channel 6 is corrected to 10 when the config is constructed. A
// later SetChannel(6) is refused, while 11 is accepted and reaches the driver key.
TEST_F(ApConfigTest, AChannelOutsideTheRegionIsCorrectedAndRefused) {
  ASSERT_TRUE(PutDriverValue(card_, "CountryRegion", "3"));
  SeedProfile(kSeeded);
  SeedProfile({{"Channel", "6"}});
  ApConfig config(1, Card(card_));
  EXPECT_EQ(ProfileValue(card_, "Channel"), "10");
  EXPECT_FALSE(config.SetChannel(6));
  EXPECT_TRUE(config.SetChannel(11));
  EXPECT_EQ(DriverValue(card_, "Channel"), "11");
}

TEST_F(ApConfigTest, ConstructionLoadsOnlyAfterTheSwitchAndNotForATemporaryHolder) {
  struct Case {
    const char* what;
    bool switched;
    bool temporary;
    bool loads;
  };
  const Case cases[] = {
      {"before the switch", false, false, false},
      {"a temporary holder", true, true, false},
      {"after the switch", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The flag is negated because the fixture names the not-yet-switched state.
    State().SetNotYetSwitched(!c.switched);
    State().SetTemporaryHolder(c.temporary);
    fake_.ClearLog();
    ApConfig config(1, Card(card_));
    // Nothing was seeded, so a profile equal to kDefaults shows that construction loaded.
    EXPECT_EQ(Profile() == kDefaults, c.loads);
    EXPECT_EQ(Sent("OID_802_11_SSID"), c.loads);
    // Never the access-control block: that belongs to the explicit load.
    EXPECT_FALSE(Sent("SET_ACL"));
  }
}

TEST_F(ApConfigTest, DriverFactsAndTheWirelessService) {
  // The wireless service is running before construction; constructing the config stops it and
  // records that it was running.
  ASSERT_TRUE(platform::EnsureWirelessService());
  platform::VersionInfo info;
  info.fileVersion = {5, 0, 2, 14};
  // The version resource is written into the driver file the config reads for
  // ServiceDriverVersion.
  ASSERT_TRUE(platform::WriteVersionFile(platform::DriversDirectory() / "qv50.sys", info));

  ApConfig config(1, Card(card_));
  EXPECT_TRUE(config.WirelessServiceWasRunning());
  EXPECT_EQ(platform::QueryServiceState(platform::kWirelessServiceName),
            platform::ServiceState::Stopped);
  EXPECT_EQ(config.DriverVersion(), 0x0376);
  EXPECT_EQ(config.Fields().antennaTx, 1u);
  EXPECT_EQ(config.Fields().antennaRx, 2u);
  EXPECT_EQ(config.ServiceDriverVersion(), "5.0.2.14");

  ApConfig again(1, Card(card_));
  // The second config finds the service already stopped.
  EXPECT_FALSE(again.WirelessServiceWasRunning());
  ApConfig usb(3, Card(card_));  // no such board: its file has no version either
  EXPECT_EQ(usb.ServiceDriverVersion(), std::nullopt);
}

// After the switch Force() is set, and the next load sends the SSID even though the driver already
// holds it, then clears the flag.
TEST_F(ApConfigTest, AfterTheSwitchTheLoadSendsTheSsidEvenWhenTheDriverHoldsIt) {
  InstallDriverFiles();
  SeedProfile(kSeeded);
  ApConfig config(1, Card(card_));
  ASSERT_TRUE(config.LoadConfiguration());
  ASSERT_TRUE(SwitchToAccessPoint(config));
  EXPECT_TRUE(config.Force());
  ASSERT_TRUE(config.LoadConfiguration());
  EXPECT_FALSE(config.Force());  // cleared once the SSID went out
  EXPECT_EQ(DriverSsid(), "Harbour");
}

}  // namespace
}  // namespace ap
