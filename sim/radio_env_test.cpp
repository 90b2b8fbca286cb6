/*
 * Checks the radio environment's JSON reading and writing from outside: what the default
 * environment covers, a round trip that keeps its fields, the omissions that keep older files
 * readable unchanged, the reasons FromJson gives for malformed or self-contradicting input, the
 * count and size limits, UTF-8 replacement and MAC text. The table-driven tests feed FromJson a
 * text and look for a fragment of the error with find, not the whole message, so wording around
 * each fragment may change. Environments at the limits come from QuoteHeavy in the test support
 * header.
 */
#include "sim/radio_env.h"

#include <gtest/gtest.h>

#include <set>

#include "sim/radio_env_testing.h"

namespace sim {
namespace {

// The default must hold every security kind, both ad hoc and infrastructure networks, unique SSIDs
// and only networks in range.
TEST(RadioEnv, DefaultCoversEverySecurityKindInBothModes) {
  RadioEnvironment env = RadioEnvironment::Default();
  std::set<Security> kinds;
  bool adhoc = false, infra = false;
  std::set<std::string> ssids;
  for (const Network& n : env.networks) {
    kinds.insert(n.security);
    (n.adhoc ? adhoc : infra) = true;
    // insert's second member is false when the SSID was already in the set, so a repeated SSID
    // fails here and is named.
    EXPECT_TRUE(ssids.insert(n.ssid).second) << n.ssid;
    EXPECT_TRUE(n.inRange);
  }
  // Security has seven enumerators, so a set of size 7 proves that each kind appears at least
  // once.
  EXPECT_EQ(kinds.size(), 7u);
  EXPECT_TRUE(adhoc);
  EXPECT_TRUE(infra);
}

// Several fields are moved off their defaults first, so the round trip also proves that
// non-default inRange, delay and each traffic value survive writing and reading.
TEST(RadioEnv, JsonRoundTripKeepsEveryField) {
  RadioEnvironment env = RadioEnvironment::Default();
  // Indexes 0 to 3 exist because the default covers seven security kinds and so holds at least
  // seven networks.
  env.networks[0].inRange = false;
  env.networks[0].associationDelayMs = 3500;
  env.networks[1].traffic = Traffic::Send;
  env.networks[2].traffic = Traffic::Receive;
  env.networks[3].traffic = Traffic::Idle;
  std::string error;
  // FromJson runs with Checks::All by default, so the default environment must also pass every
  // consistency rule, not just the format.
  auto back = RadioEnvironment::FromJson(env.ToJson(), &error);
  ASSERT_TRUE(back) << error;
  // Order is kept: network i written is network i read, which lets the loop compare by index.
  ASSERT_EQ(back->networks.size(), env.networks.size());
  for (size_t i = 0; i < env.networks.size(); ++i) {
    const Network &a = env.networks[i], &b = back->networks[i];
    EXPECT_EQ(a.ssid, b.ssid);
    EXPECT_EQ(a.bssid, b.bssid);
    EXPECT_EQ(a.channel, b.channel);
    EXPECT_EQ(a.rssi, b.rssi);
    EXPECT_EQ(a.adhoc, b.adhoc);
    EXPECT_EQ(a.security, b.security);
    EXPECT_EQ(a.wepShared, b.wepShared);
    EXPECT_EQ(a.cipher, b.cipher);
    EXPECT_EQ(a.key, b.key);
    EXPECT_EQ(a.passphrase, b.passphrase);
    EXPECT_EQ(a.eap.method, b.eap.method);
    EXPECT_EQ(a.eap.identity, b.eap.identity);
    EXPECT_EQ(a.eap.password, b.eap.password);
    EXPECT_EQ(a.eap.certSubject, b.eap.certSubject);
    EXPECT_EQ(a.inRange, b.inRange);
    EXPECT_EQ(a.associationDelayMs, b.associationDelayMs);
    EXPECT_EQ(a.traffic, b.traffic);
  }
}

TEST(RadioEnv, TrafficIsWrittenOnlyWhenItIsNotBoth) {
  // Environments from before the setting existed read and write as they did.
  EXPECT_EQ(RadioEnvironment::Default().ToJson().find("traffic"), std::string::npos);
  struct Case {
    const char* json;  // the "traffic" member, or nothing
    Traffic traffic;
    const char* written;  // what ToJson writes, or nullptr for nothing
  };
  // An absent member and an explicit "both" read the same and both write nothing; the other three
  // words are written back with the pretty printer's space after the colon.
  const Case cases[] = {
      {"", Traffic::Both, nullptr},
      {R"(,"traffic":"both")", Traffic::Both, nullptr},
      {R"(,"traffic":"send")", Traffic::Send, R"("traffic": "send")"},
      {R"(,"traffic":"receive")", Traffic::Receive, R"("traffic": "receive")"},
      {R"(,"traffic":"idle")", Traffic::Idle, R"("traffic": "idle")"},
  };
  for (const Case& c : cases) {
    std::string error;
    // The member text is spliced in after the bssid, so the empty case yields a network with only
    // ssid and bssid.
    auto env = RadioEnvironment::FromJson(
        std::string(R"({"networks":[{"ssid":"A","bssid":"02:00:00:00:00:01")") + c.json + "}]}",
        &error);
    ASSERT_TRUE(env) << c.json << " -> " << error;
    EXPECT_EQ(env->networks[0].traffic, c.traffic) << c.json;
    const std::string out = env->ToJson();
    if (c.written) {
      EXPECT_NE(out.find(c.written), std::string::npos) << out;
    } else {
      // For Both the word must be missing from the whole output, not only from this network's
      // object.
      EXPECT_EQ(out.find("traffic"), std::string::npos) << out;
    }
  }
}

// wpa2-psk with no cipher gets ccmp; an explicit cipher wins over the default, as network B shows
// with wpa-psk, whose own default would be tkip.
TEST(RadioEnv, SecurityGivesTheDefaultCipher) {
  std::string error;
  auto env = RadioEnvironment::FromJson(
      R"({"networks":[{"ssid":"A","bssid":"02:00:00:00:00:01","security":"wpa2-psk",
                       "passphrase":"passphrase-a"},
                      {"ssid":"B","bssid":"02-00-00-00-00-02","security":"wpa-psk","cipher":"ccmp",
                       "passphrase":"passphrase-b"}]})",
      &error);
  ASSERT_TRUE(env) << error;
  EXPECT_EQ(env->networks[0].cipher, Cipher::Ccmp);
  EXPECT_EQ(env->networks[1].cipher, Cipher::Ccmp);
  // Network B's BSSID uses '-' separators, which ParseMac accepts; its last byte reads back as 2.
  EXPECT_EQ(env->networks[1].bssid[5], 2);
  // A network with no "channel" gets 6.
  EXPECT_EQ(env->networks[0].channel, 6);
}

// Each case must fail and its error must contain the fragment. The SSID case has 33 characters and
// is refused; channel 15 and the string "6" are both refused for channel, as a positive rssi is
// for rssi. An empty traffic string gets the same message as a wrong word, and the longer
// fragments pin the "network 0:" prefix that names the index.
TEST(RadioEnv, RejectsMalformedInputWithAReason) {
  struct Case {
    const char* json;
    const char* reason;
  };
  const Case cases[] = {
      {"", "not a JSON object"},
      {"[1,2]", "not a JSON object"},
      {R"({"networks":{}})", "must be an array"},
      {R"({"networks":[{"bssid":"02:00:00:00:00:01"}]})", "ssid"},
      {R"({"networks":[{"ssid":"123456789012345678901234567890123","bssid":"02:00:00:00:00:01"}]})",
       "ssid"},
      {R"({"networks":[{"ssid":"A","bssid":"02:00:00:00:00"}]})", "bssid"},
      {R"({"networks":[{"ssid":"A","bssid":"02:00:00:00:00:0g"}]})", "bssid"},
      {R"({"networks":[{"ssid":"A","bssid":"02:00:00:00:00:01","channel":15}]})", "channel"},
      {R"({"networks":[{"ssid":"A","bssid":"02:00:00:00:00:01","channel":"6"}]})", "channel"},
      {R"({"networks":[{"ssid":"A","bssid":"02:00:00:00:00:01","rssi":5}]})", "rssi"},
      {R"({"networks":[{"ssid":"A","bssid":"02:00:00:00:00:01","security":"wpa3"}]})", "security"},
      {R"({"networks":[{"ssid":"A","bssid":"02:00:00:00:00:01","cipher":"gcmp"}]})", "cipher"},
      {R"({"networks":[{"ssid":"A","bssid":"02:00:00:00:00:01","mode":"mesh"}]})", "mode"},
      {R"({"networks":[{"ssid":"A","bssid":"02:00:00:00:00:01","eap":5}]})", "eap"},
      {R"({"networks":[{"ssid":"A","bssid":"02:00:00:00:00:01","inRange":1}]})", "inRange"},
      {R"({"networks":[{"ssid":"A","bssid":"02:00:00:00:00:01","traffic":"sent"}]})",
       "network 0: \"traffic\" must be both, send, receive or idle"},
      {R"({"networks":[{"ssid":"A","bssid":"02:00:00:00:00:01","traffic":""}]})",
       "\"traffic\" must be both, send, receive or idle"},
      {R"({"networks":[{"ssid":"A","bssid":"02:00:00:00:00:01","traffic":true}]})",
       "network 0: \"traffic\" must be a string"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(RadioEnvironment::FromJson(c.json, &error)) << c.json;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << " -> " << error;
  }
}

// The fields text must be a non-empty member list, since a comma already follows the bssid it is
// appended to.
std::string OneNetwork(const std::string& fields) {
  return R"({"networks":[{"ssid":"A","bssid":"02:00:00:00:00:01",)" + fields + "}]}";
}

// Each consistent network must be accepted with the expected cipher, and what ToJson writes from
// it must be accepted again.
TEST(RadioEnv, AcceptsEveryConsistentNetwork) {
  struct Case {
    std::string fields;
    Security security;
    Cipher cipher;
  };
  // WEP key lengths choose the cipher: 10 hex digits or 5 characters give wep40, 13 characters or
  // 26 hex digits wep104. A pass phrase of 63 characters is the longest text accepted, and 64 hex
  // digits count as the key itself. Without a cipher, wpa-none, wpa-psk and wpa default to tkip,
  // wpa2-psk and wpa2 to ccmp.
  const Case cases[] = {
      {R"("security":"open")", Security::Open, Cipher::None},
      {R"("security":"open","cipher":"none","wepAuth":"open")", Security::Open, Cipher::None},
      {R"("security":"wep","key":"0102030405")", Security::Wep, Cipher::Wep40},
      {R"("security":"wep","key":"abcde","wepAuth":"shared")", Security::Wep, Cipher::Wep40},
      {R"("security":"wep","key":"Tarsel-WEP-13")", Security::Wep, Cipher::Wep104},
      {R"("security":"wep","key":"0102030405060708090a0b0c0d","cipher":"wep104")", Security::Wep,
       Cipher::Wep104},
      {R"("security":"wpa-none","mode":"adhoc","passphrase":"adhoc-secret")", Security::WpaNone,
       Cipher::Tkip},
      {R"("security":"wpa-psk","passphrase":"12345678")", Security::WpaPsk, Cipher::Tkip},
      {R"("security":"wpa2-psk","cipher":"tkip","passphrase":")" + std::string(63, 'p') + "\"",
       Security::Wpa2Psk, Cipher::Tkip},
      {R"("security":"wpa2-psk","passphrase":")" + std::string(64, 'f') + "\"", Security::Wpa2Psk,
       Cipher::Ccmp},
      {R"("security":"wpa")", Security::Wpa, Cipher::Tkip},
      {R"("security":"wpa2","eap":{"method":"leap","identity":"bob","password":"pw"})",
       Security::Wpa2, Cipher::Ccmp},
  };
  for (const Case& c : cases) {
    std::string error;
    auto env = RadioEnvironment::FromJson(OneNetwork(c.fields), &error);
    ASSERT_TRUE(env) << c.fields << " -> " << error;
    EXPECT_EQ(env->networks[0].security, c.security) << c.fields;
    // The cipher checked is the one FromJson settled on, default or explicit.
    EXPECT_EQ(env->networks[0].cipher, c.cipher) << c.fields;
    // What comes out goes back in.
    EXPECT_TRUE(RadioEnvironment::FromJson(env->ToJson(), &error)) << c.fields << " -> " << error;
  }
}

// Each self-contradicting network must be refused with its reason.
TEST(RadioEnv, RefusesNetworksThatContradictThemselves) {
  struct Case {
    std::string fields;
    const char* reason;
  };
  // An empty pass phrase counts as none given. Sixty-four 'x' characters are neither hex nor
  // within 8 to 63, so they fail on length. An eap object without a method and one with an unknown
  // method get the same message.
  const Case cases[] = {
      {R"("security":"open","cipher":"tkip")", "open network takes no cipher"},
      {R"("security":"open","cipher":"wep40")", "open network takes no cipher"},
      {R"("security":"open","key":"0102030405")", "open network takes no key"},
      {R"("security":"open","passphrase":"12345678")", "open network takes no pass phrase"},
      {R"("security":"open","wepAuth":"shared")", "\"wepAuth\" shared is for wep"},
      {R"("security":"wep")", "wep needs a key"},
      {R"("security":"wep","key":"0102030405","passphrase":"12345678")", "not a pass phrase"},
      {R"("security":"wep","key":"0102030405","cipher":"wep104")",
       "40-bit wep key needs cipher wep40"},
      {R"("security":"wep","key":"Tarsel-WEP-13","cipher":"wep40")",
       "104-bit wep key needs cipher wep104"},
      {R"("security":"wep","key":"abcde","cipher":"tkip")", "needs cipher wep40"},
      {R"("security":"wep","key":"abcdef")", "\"key\" must have 5 or 13"},
      {R"("security":"wep","key":"0102030405","eap":{"method":"peap"})",
       "\"eap\" is for wpa and wpa2"},
      {R"("security":"wpa-none","mode":"adhoc")", "wpa-none needs a pass phrase"},
      {R"("security":"wpa-none","passphrase":"12345678")", "wpa-none is for ad hoc networks only"},
      {R"("security":"wpa-none","mode":"adhoc","passphrase":"12345678","cipher":"none")",
       "wpa-none needs cipher tkip or ccmp"},
      {R"("security":"wpa-psk")", "wpa-psk needs a pass phrase"},
      {R"("security":"wpa-psk","passphrase":"")", "wpa-psk needs a pass phrase"},
      {R"("security":"wpa-psk","passphrase":"1234567")", "\"passphrase\" must have 8 to 63"},
      {R"("security":"wpa-psk","passphrase":")" + std::string(64, 'x') + "\"",
       "\"passphrase\" must have 8 to 63"},
      {R"("security":"wpa-psk","passphrase":"12345678","key":"0102030405")",
       "wpa-psk takes a pass phrase, not a key"},
      {R"("security":"wpa-psk","passphrase":"12345678","cipher":"wep104")",
       "wpa-psk needs cipher tkip or ccmp"},
      {R"("security":"wpa-psk","passphrase":"12345678","mode":"adhoc")",
       "wpa-psk is for infrastructure networks only"},
      {R"("security":"wpa2-psk")", "wpa2-psk needs a pass phrase"},
      {R"("security":"wpa2-psk","passphrase":"12345678","wepAuth":"shared")", "\"wepAuth\" shared"},
      {R"("security":"wpa2-psk","passphrase":"12345678","eap":{"method":"peap"})",
       "\"eap\" is for wpa and wpa2"},
      {R"("security":"wpa","passphrase":"12345678")", "wpa takes EAP credentials"},
      {R"("security":"wpa2","key":"0102030405")", "wpa2 takes EAP credentials"},
      {R"("security":"wpa2","cipher":"none")", "wpa2 needs cipher tkip or ccmp"},
      {R"("security":"wpa2","mode":"adhoc")", "wpa2 is for infrastructure networks only"},
      {R"("security":"wpa2","eap":{"identity":"alice"})", "\"eap\" needs a \"method\""},
      {R"("security":"wpa","eap":{"method":"gtc"})", "\"eap\" needs a \"method\""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(RadioEnvironment::FromJson(OneNetwork(c.fields), &error)) << c.fields;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.fields << " -> " << error;
    // Every reason must fit on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Exercises both bounds: the count bound, which FromJson and WithinLimits both enforce, and the
// JSON size bound, which only WithinLimits enforces.
TEST(RadioEnv, LimitsOnSizeAndNetworks) {
  using testing::QuoteHeavy;
  std::string error;
  // Exactly kMaxNetworks networks with no quotes pass WithinLimits and read back with the same
  // count.
  RadioEnvironment full = QuoteHeavy(kMaxNetworks, 0);
  ASSERT_TRUE(full.WithinLimits(&error)) << error;
  auto back = RadioEnvironment::FromJson(full.ToJson(), &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->networks.size(), kMaxNetworks);

  // One more network, 257, is refused by WithinLimits and by FromJson, whose default Checks::All
  // bounds the count too.
  RadioEnvironment tooMany = QuoteHeavy(kMaxNetworks + 1, 0);
  EXPECT_FALSE(tooMany.WithinLimits(&error));
  EXPECT_NE(error.find("257 networks; at most 256"), std::string::npos) << error;
  EXPECT_FALSE(RadioEnvironment::FromJson(tooMany.ToJson(), &error));
  EXPECT_NE(error.find("at most 256"), std::string::npos) << error;

  // Few networks, but too much JSON: FromJson takes it (a stored environment always loads), the
  // limit check does not.
  RadioEnvironment tooLarge = QuoteHeavy(4, kMaxEnvironmentJson / 8);
  // Four networks with kMaxEnvironmentJson / 8 = 65536 quotes each: every quote is written as two
  // bytes, so the identities alone come to 4 × 131072 = 524288 bytes, and the rest of the JSON
  // pushes the total past the bound.
  EXPECT_FALSE(tooLarge.WithinLimits(&error));
  EXPECT_NE(error.find("at most 524288"), std::string::npos) << error;
  EXPECT_TRUE(RadioEnvironment::FromJson(tooLarge.ToJson(), &error)) << error;

  // A valid document followed by kMaxEnvironmentText spaces is refused on its size alone, even
  // though trailing whitespace would parse.
  const std::string padded = full.ToJson() + std::string(kMaxEnvironmentText, ' ');
  EXPECT_FALSE(RadioEnvironment::FromJson(padded, &error));
  EXPECT_NE(error.find("more than 1048576 bytes"), std::string::npos) << error;
}

// Bytes 0xFF and 0xC0 never appear in valid UTF-8, so ToJson writes each as U+FFFD, three bytes
// apiece, and the SSID reads back as "Raw" with two replacement characters.
TEST(RadioEnv, TextThatIsNotUtf8ComesOutReplaced) {
  RadioEnvironment env;
  Network n;
  n.ssid = "Raw\xFF\xC0";
  env.networks.push_back(n);
  std::string error;
  auto back = RadioEnvironment::FromJson(env.ToJson(), &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->networks[0].ssid, "Raw\xEF\xBF\xBD\xEF\xBF\xBD");
}

// ParseMac takes mixed-case hex and FormatMac writes upper case. Refused are the empty text, five
// bytes, a trailing separator, '.' separators and digits without separators.
TEST(RadioEnv, MacTextBothWays) {
  Mac mac;
  ASSERT_TRUE(ParseMac("00:0e:2E:5a:00:FF", &mac));
  EXPECT_EQ(FormatMac(mac), "00:0E:2E:5A:00:FF");
  for (const char* bad :
       {"", "00:0e:2E:5a:00", "00:0e:2E:5a:00:FF:", "00.0e.2E.5a.00.FF", "000e2E5a00FF00000"}) {
    EXPECT_FALSE(ParseMac(bad, &mac)) << bad;
  }
}

}  // namespace
}  // namespace sim
