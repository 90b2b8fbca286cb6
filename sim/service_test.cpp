// wlansimd's request handling, in process: what Serve accepts and what its replies weigh on the
// wire.
#include "sim/service.h"

#include <gtest/gtest.h>

#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "platform/testing/temp_machine.h"
#include "sim/protocol.h"
#include "sim/radio_env_testing.h"

namespace sim {
namespace {

using nlohmann::json;
using testing::LargestEnvironment;
using testing::QuoteHeavy;

class ServiceTest : public ::testing::Test {
 protected:
  ~ServiceTest() override { EndSession(*world_, session_); }

  json Call(const json& request) {
    bool shutdown = false;
    return Serve(*world_, request, session_, &shutdown);
  }
  // The networks' names, as the `env` reply gives them.
  std::vector<std::string> Ssids() {
    std::string error;
    auto env = RadioEnvironment::FromJson(Call({{"op", "env"}})["json"].get<std::string>(), &error);
    EXPECT_TRUE(env) << error;
    std::vector<std::string> names;
    if (env) {
      for (const Network& n : env->networks) names.push_back(n.ssid);
    }
    return names;
  }

  platform::testing::TempMachine machine_;
  std::unique_ptr<World> world_ = World::CreateEmpty();
  Session session_;
};

TEST_F(ServiceTest, EnvLoadRefusesWhatWouldOutgrowAReply) {
  const std::vector<std::string> before = Ssids();
  struct Case {
    RadioEnvironment env;
    const char* reason;
  };
  const Case cases[] = {
      {QuoteHeavy(kMaxNetworks + 1, 0), "at most 256"},
      {QuoteHeavy(4, kMaxEnvironmentJson / 8), "at most 524288"},
  };
  for (const Case& c : cases) {
    json reply = Call({{"op", "envLoad"}, {"json", c.env.ToJson()}});
    EXPECT_FALSE(reply["ok"].get<bool>());
    EXPECT_NE(reply["error"].get<std::string>().find(c.reason), std::string::npos) << reply;
    EXPECT_EQ(Ssids(), before);
  }
}

TEST_F(ServiceTest, TheLargestEnvironmentStaysWellBelowTheFrameLimit) {
  const RadioEnvironment largest = LargestEnvironment();
  const size_t quotes = largest.networks[0].eap.identity.size();
  std::string error;
  ASSERT_TRUE(largest.WithinLimits(&error)) << error;
  ASSERT_GT(largest.ToJson().size(), kMaxEnvironmentJson - 2 * kMaxNetworks);

  json reply = Call({{"op", "envLoad"}, {"json", largest.ToJson()}});
  ASSERT_TRUE(reply["ok"].get<bool>()) << reply["error"];
  const size_t replySize = wire::Dump(Call({{"op", "env"}})).size();
  EXPECT_GT(replySize, kMaxEnvironmentJson * 7 / 4);  // escaping really doubled most of it
  EXPECT_LT(replySize, wire::kMaxFrame / 2);
  EXPECT_EQ(Ssids().size(), kMaxNetworks);

  // Full: no network more, by count ...
  reply = Call({{"op", "netAdd"}, {"network", {{"ssid", "OneMore"}}}});
  EXPECT_FALSE(reply["ok"].get<bool>());
  EXPECT_NE(reply["error"].get<std::string>().find("256 networks, the most"), std::string::npos)
      << reply;
  // ... nor by size, once there is room for one.
  ASSERT_TRUE(Call({{"op", "netRemove"}, {"ssid", "Net0"}})["ok"].get<bool>());
  reply = Call({{"op", "netAdd"},
                {"network",
                 {{"ssid", "Heavy"},
                  {"security", "wpa2"},
                  {"eap", {{"method", "peap"}, {"identity", std::string(4 * quotes, '"')}}}}}});
  EXPECT_FALSE(reply["ok"].get<bool>());
  EXPECT_NE(reply["error"].get<std::string>().find("at most 524288"), std::string::npos) << reply;
  EXPECT_EQ(Ssids().size(), kMaxNetworks - 1);
  reply = Call({{"op", "netAdd"}, {"network", {{"ssid", "Light"}}}});
  EXPECT_TRUE(reply["ok"].get<bool>()) << reply;
}

TEST_F(ServiceTest, EnvResetGivesBackTheBuiltInEnvironment) {
  ASSERT_TRUE(Call({{"op", "envLoad"}, {"json", QuoteHeavy(3, 1).ToJson()}})["ok"].get<bool>());
  ASSERT_TRUE(Call({{"op", "netAdd"}, {"network", {{"ssid", "Extra"}}}})["ok"].get<bool>());
  EXPECT_EQ(Ssids(), (std::vector<std::string>{"Net0", "Net1", "Net2", "Extra"}));
  EXPECT_TRUE(Call({{"op", "envReset"}})["ok"].get<bool>());
  std::vector<std::string> defaults;
  for (const Network& n : RadioEnvironment::Default().networks) defaults.push_back(n.ssid);
  EXPECT_EQ(Ssids(), defaults);
}

TEST_F(ServiceTest, RawSsidBytesFromADriverRequestLeaveRepliesValid) {
  std::string error;
  ASSERT_TRUE(world_->Plug({0, std::nullopt, std::nullopt}, &error)) << error;
  json opened = Call({{"op", "open"}, {"name", "\\Device\\" + world_->Boards()[0].serviceName}});
  const uint64_t handle = opened["handle"].get<uint64_t>();
  ASSERT_NE(handle, adapter::kInvalidDriverHandle);

  adapter::Ssid ssid;
  const uint8_t raw[] = {0xFF, 0xFE, 'N', 0xC0, 0xAF};
  ssid.length = sizeof(raw);
  std::copy(std::begin(raw), std::end(raw), ssid.bytes.begin());
  uint8_t bytes[adapter::Ssid::kSize];
  ssid.Encode(bytes);
  json set = Call({{"op", "request"},
                   {"handle", handle},
                   {"dir", 1},
                   {"oid", adapter::OID_802_11_SSID},
                   {"len", sizeof(bytes)},
                   {"data", wire::Hex(bytes, sizeof(bytes))}});
  ASSERT_TRUE(set["ok"].get<bool>()) << set;
  ASSERT_EQ(set["status"], 0u);

  const std::string text = wire::Dump(Call({{"op", "state"}, {"board", 0}}));
  json state = json::parse(text, nullptr, false);
  ASSERT_FALSE(state.is_discarded()) << text;
  bool shown = false;
  for (const auto& line : state["lines"]) {
    if (line[0] == "desired SSID") shown = line[1].get<std::string>().find("\\xFF\\xFEN") == 1;
  }
  EXPECT_TRUE(shown) << text;
}

}  // namespace
}  // namespace sim
