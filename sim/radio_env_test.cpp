#include "sim/radio_env.h"

#include <gtest/gtest.h>

#include <set>

namespace sim {
namespace {

TEST(RadioEnv, DefaultCoversEverySecurityKindInBothModes) {
  RadioEnvironment env = RadioEnvironment::Default();
  std::set<Security> kinds;
  bool adhoc = false, infra = false;
  std::set<std::string> ssids;
  for (const Network& n : env.networks) {
    kinds.insert(n.security);
    (n.adhoc ? adhoc : infra) = true;
    EXPECT_TRUE(ssids.insert(n.ssid).second) << n.ssid;
    EXPECT_TRUE(n.inRange);
  }
  EXPECT_EQ(kinds.size(), 7u);
  EXPECT_TRUE(adhoc);
  EXPECT_TRUE(infra);
}

TEST(RadioEnv, JsonRoundTripKeepsEveryField) {
  RadioEnvironment env = RadioEnvironment::Default();
  env.networks[0].inRange = false;
  env.networks[0].associationDelayMs = 3500;
  std::string error;
  auto back = RadioEnvironment::FromJson(env.ToJson(), &error);
  ASSERT_TRUE(back) << error;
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
  }
}

TEST(RadioEnv, SecurityGivesTheDefaultCipher) {
  std::string error;
  auto env = RadioEnvironment::FromJson(
      R"({"networks":[{"ssid":"A","bssid":"02:00:00:00:00:01","security":"wpa2-psk"},
                      {"ssid":"B","bssid":"02-00-00-00-00-02","security":"wpa-psk","cipher":"ccmp"}]})",
      &error);
  ASSERT_TRUE(env) << error;
  EXPECT_EQ(env->networks[0].cipher, Cipher::Ccmp);
  EXPECT_EQ(env->networks[1].cipher, Cipher::Ccmp);
  EXPECT_EQ(env->networks[1].bssid[5], 2);
  EXPECT_EQ(env->networks[0].channel, 6);
}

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
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(RadioEnvironment::FromJson(c.json, &error)) << c.json;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << " -> " << error;
  }
}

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
