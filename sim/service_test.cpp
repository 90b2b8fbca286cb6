// wlansimd's request handling, in process: what Serve accepts and what its replies weigh on the
// wire.
#include "sim/service.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "common/bytes.h"
#include "platform/devices.h"
#include "platform/testing/temp_machine.h"
#include "sim/protocol.h"
#include "sim/radio_env_testing.h"

namespace sim {
namespace {

using nlohmann::json;
using testing::LargestEnvironment;
using testing::QuoteHeavy;

// Fixture for driving Serve in process. Members initialise in declaration order, so the temporary
// machine exists before World::CreateEmpty runs, and it is destroyed after the world.
class ServiceTest : public ::testing::Test {
 protected:
  // Ends the session while world_ still exists, so the handles it opened and any network
  // configuration write lock it took are let go before the world goes.
  ~ServiceTest() override { EndSession(*world_, session_); }

  // The shutdown flag is local and thrown away. The shutdown test calls Serve itself so it can
  // look at the flag.
  json Call(const json& request) {
    bool shutdown = false;
    return Serve(*world_, request, session_, &shutdown);
  }
  // The networks' names, as the `env` reply gives them.
  std::vector<std::string> Ssids() {
    // Reads the networks back through the `env` op rather than world_->Environment(), so the check
    // covers what a client would see. A reply that does not parse fails the test and yields an
    // empty list.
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
  // Starts with no boards; EachOpAnswersWithItsOwnRefusals relies on that by asserting Boards() is
  // still empty at the end.
  std::unique_ptr<World> world_ = World::CreateEmpty();
  Session session_;
};

// An environment too large in count or in size is refused with a reason naming the limit, and the
// loaded environment stays exactly as it was.
TEST_F(ServiceTest, EnvLoadRefusesWhatWouldOutgrowAReply) {
  const std::vector<std::string> before = Ssids();
  struct Case {
    RadioEnvironment env;
    const char* reason;
  };
  // The first case is one network over kMaxNetworks. The second has only four networks, so its
  // refusal has to come from the size limit rather than the count.
  const Case cases[] = {
      {QuoteHeavy(kMaxNetworks + 1, 0), "at most 256"},
      {QuoteHeavy(4, kMaxEnvironmentJson / 8), "at most 524288"},
  };
  for (const Case& c : cases) {
    json reply = Call({{"op", "envLoad"}, {"json", c.env.ToJson()}});
    EXPECT_FALSE(reply["ok"].get<bool>());
    EXPECT_NE(reply["error"].get<std::string>().find(c.reason), std::string::npos) << reply;
    // Comparing with the names taken before the loop shows a refused envLoad replaces nothing, not
    // even partly.
    EXPECT_EQ(Ssids(), before);
  }
}

TEST_F(ServiceTest, TheLargestEnvironmentStaysWellBelowTheFrameLimit) {
  const RadioEnvironment largest = LargestEnvironment();
  // The first network's identity length is kept so the netAdd further down can carry four times as
  // many quotes.
  const size_t quotes = largest.networks[0].eap.identity.size();
  std::string error;
  ASSERT_TRUE(largest.WithinLimits(&error)) << error;
  // The environment sits within 2 * kMaxNetworks bytes of kMaxEnvironmentJson, so a heavier
  // network has no room left once one slot is freed.
  ASSERT_GT(largest.ToJson().size(), kMaxEnvironmentJson - 2 * kMaxNetworks);

  json reply = Call({{"op", "envLoad"}, {"json", largest.ToJson()}});
  ASSERT_TRUE(reply["ok"].get<bool>()) << reply["error"];
  // The whole `env` reply is measured as it goes on the wire. The environment JSON travels as a
  // string inside it, so every quote it holds is escaped again.
  const size_t replySize = wire::Dump(Call({{"op", "env"}})).size();
  // The reply must exceed 1.75 times kMaxEnvironmentJson, which shows the quote-heavy content
  // really grew under escaping.
  EXPECT_GT(replySize, kMaxEnvironmentJson * 7 / 4);  // escaping really doubled most of it
  // Even so, the reply stays under half of wire::kMaxFrame, which leaves headroom for the largest
  // environment a load can accept.
  EXPECT_LT(replySize, wire::kMaxFrame / 2);
  EXPECT_EQ(Ssids().size(), kMaxNetworks);

  // Full: no network more, by count ...
  reply = Call({{"op", "netAdd"}, {"network", {{"ssid", "OneMore"}}}});
  EXPECT_FALSE(reply["ok"].get<bool>());
  EXPECT_NE(reply["error"].get<std::string>().find("256 networks, the most"), std::string::npos)
      << reply;
  // ... nor by size, once there is room for one.
  ASSERT_TRUE(Call({{"op", "netRemove"}, {"ssid", "Net0"}})["ok"].get<bool>());
  // The identity holds four times the first network's quotes, far more than the 2 * kMaxNetworks
  // bytes of slack asserted above.
  reply = Call({{"op", "netAdd"},
                {"network",
                 {{"ssid", "Heavy"},
                  {"security", "wpa2"},
                  {"eap", {{"method", "peap"}, {"identity", std::string(4 * quotes, '"')}}}}}});
  EXPECT_FALSE(reply["ok"].get<bool>());
  EXPECT_NE(reply["error"].get<std::string>().find("at most 524288"), std::string::npos) << reply;
  // The refused add leaves the count at kMaxNetworks - 1.
  EXPECT_EQ(Ssids().size(), kMaxNetworks - 1);
  // A light network fits in the freed slot, which confirms the previous refusal was about size,
  // not count.
  reply = Call({{"op", "netAdd"}, {"network", {{"ssid", "Light"}}}});
  EXPECT_TRUE(reply["ok"].get<bool>()) << reply;
}

TEST_F(ServiceTest, EnvResetGivesBackTheBuiltInEnvironment) {
  ASSERT_TRUE(Call({{"op", "envLoad"}, {"json", QuoteHeavy(3, 1).ToJson()}})["ok"].get<bool>());
  ASSERT_TRUE(Call({{"op", "netAdd"}, {"network", {{"ssid", "Extra"}}}})["ok"].get<bool>());
  // netAdd appends after the loaded networks, so envReset has both a load and an addition to undo.
  EXPECT_EQ(Ssids(), (std::vector<std::string>{"Net0", "Net1", "Net2", "Extra"}));
  EXPECT_TRUE(Call({{"op", "envReset"}})["ok"].get<bool>());
  std::vector<std::string> defaults;
  // The expected list comes from RadioEnvironment::Default(), so "built in" here means whatever
  // Default returns.
  for (const Network& n : RadioEnvironment::Default().networks) defaults.push_back(n.ssid);
  EXPECT_EQ(Ssids(), defaults);
}

// Each malformed or unmatched request must get back exactly ok false and its error, with no other
// field. No board is plugged, so board and adapter number 7 never exist.
TEST_F(ServiceTest, EachOpAnswersWithItsOwnRefusals) {
  struct Case {
    json request;
    const char* error;
  };
  // A non-object request and a non-string op both count as missing op. In hsMsg4 and ioctl, hex
  // with an odd number of digits, an out buffer whose length differs from len, and an out buffer
  // over kMaxWireBuffer are all refused. A short MAC is "bad" for plug but a missing argument for
  // staRemove.
  const Case cases[] = {
      {json::array(), "request without \"op\""},
      {{{"op", 5}}, "request without \"op\""},
      {{{"op", "frob"}}, "unknown op frob"},
      {{{"op", "open"}}, "open needs name"},
      {{{"op", "close"}}, "close needs handle"},
      {{{"op", "request"}, {"handle", 1}}, "request needs handle, dir, oid, len and data"},
      {{{"op", "openPath"}}, "openPath needs path"},
      {{{"op", "changeState"}, {"driverKeyName", "x"}},
       "changeState needs driverKeyName and enable"},
      {{{"op", "plug"}}, "plug needs product"},
      {{{"op", "plug"}, {"product", 0}, {"mac", "02:00"}}, "bad MAC address 02:00"},
      {{{"op", "plug"}, {"product", 6}}, "product must be 0 to 5 or wired"},
      {{{"op", "unplug"}}, "unplug needs number"},
      {{{"op", "replug"}}, "replug needs number"},
      {{{"op", "unplug"}, {"number", 7}}, "no plugged board with adapter number 7"},
      {{{"op", "replug"}, {"number", 7}}, "no unplugged board with adapter number 7"},
      {{{"op", "log"}, {"board", 7}}, "no board 7"},
      {{{"op", "fail"}, {"oid", "OID_NOTHING"}}, "fail needs an OID, open or restart"},
      {{{"op", "fail"}, {"rate", 101}}, "fail rate must be 0 to 100"},
      {{{"op", "fail"}, {"rate", -1}}, "fail rate must be 0 to 100"},
      {{{"op", "fail"}, {"rate", 10}, {"seed", "x"}}, "bad fail seed"},
      {{{"op", "fail"}, {"rate", 10}, {"board", 7}}, "no board 7"},
      {{{"op", "state"}, {"board", 7}}, "no board 7"},
      {{{"op", "probe"}, {"board", 7}},
       "probe needs board and wpa (capable, incapable or mismatch)"},
      {{{"op", "probe"}, {"board", 7}, {"wpa", "capable"}},
       "no supported board with adapter number 7"},
      {{{"op", "authorize"}, {"board", 7}}, "authorize needs board and yes"},
      {{{"op", "netAdd"}}, "netAdd needs network"},
      {{{"op", "netRemove"}}, "needs ssid"},
      {{{"op", "netRemove"}, {"ssid", "Nowhere"}}, "no network Nowhere"},
      {{{"op", "netRssi"}, {"ssid", "CafeOpen"}, {"rssi", 5}}, "netRssi needs rssi from -120 to 0"},
      {{{"op", "netRssi"}, {"ssid", "Nowhere"}, {"rssi", -5}}, "no network Nowhere"},
      {{{"op", "netRange"}, {"ssid", "CafeOpen"}}, "netRange needs inRange"},
      {{{"op", "netTraffic"}, {"ssid", "CafeOpen"}, {"traffic", "sent"}},
       "netTraffic needs traffic: both, send, receive or idle"},
      {{{"op", "netTraffic"}, {"traffic", "idle"}}, "needs ssid"},
      {{{"op", "netTraffic"}, {"ssid", "Nowhere"}, {"traffic", "idle"}}, "no network Nowhere"},
      {{{"op", "ioctl"}, {"path", "\\\\.\\x"}, {"code", 0x00170002}, {"in", "00"}, {"out", ""}},
       "ioctl needs path, code, in, out and len"},
      {{{"op", "ioctl"}, {"path", "x"}, {"code", 0x00170002}, {"in", "0"}, {"out", ""}, {"len", 0}},
       "bad ioctl buffers"},
      {{{"op", "ioctl"},
        {"path", "x"},
        {"code", 0x00170002},
        {"in", "00"},
        {"out", "0000"},
        {"len", 3}},
       "bad ioctl buffers"},
      {{{"op", "ioctl"},
        {"path", "x"},
        {"code", 0x00170002},
        {"in", "00"},
        {"out", std::string(2 * (kMaxWireBuffer + 1), '0')},
        {"len", kMaxWireBuffer + 1}},
       "bad ioctl buffers"},
      {{{"op", "staAdd"}}, "staAdd needs station"},
      {{{"op", "staAdd"},
        {"station", {{"mac", "02:00:00:00:00:01"}, {"ssid", "A"}, {"keyIndex", 5}}}},
       "station 0: \"keyIndex\" must be an integer from 1 to 4"},
      {{{"op", "staRemove"}, {"mac", "02:00"}}, "needs mac"},
      {{{"op", "staRemove"}, {"mac", "02:00:00:00:00:01"}}, "no station 02:00:00:00:00:01"},
      {{{"op", "staRange"}, {"mac", "02:00:00:00:00:01"}}, "staRange needs inRange"},
      {{{"op", "staRange"}, {"mac", "02:00:00:00:00:01"}, {"inRange", false}},
       "no station 02:00:00:00:00:01"},
      {{{"op", "ipRelease"}}, "ipRelease needs index"},
      {{{"op", "ipRenew"}}, "ipRenew needs index"},
      {{{"op", "envLoad"}}, "envLoad needs json"},
      {{{"op", "hsBegin"}}, "hsBegin needs board"},
      {{{"op", "hsBegin"}, {"board", 7}}, "no board 7"},
      {{{"op", "hsMsg2"}, {"board", 7}}, "hsMsg2 needs message"},
      {{{"op", "hsMsg2"}, {"board", 7}, {"message", "00"}}, "no handshake under way on board 7"},
      {{{"op", "hsMsg4"}, {"message", "00"}}, "hsMsg4 needs board"},
      {{{"op", "hsMsg4"}, {"board", 7}, {"message", "0"}}, "hsMsg4 needs message"},
      {{{"op", "hsMsg4"}, {"board", 7}, {"message", "00"}}, "no confirmed handshake on board 7"},
      {{{"op", "eapAuth"}}, "eapAuth needs board"},
      {{{"op", "eapAuth"}, {"board", 7}, {"certSerial", "x"}}, "bad certSerial"},
      {{{"op", "eapAuth"}, {"board", 7}}, "no board 7"},
  };
  for (const Case& c : cases) {
    const json reply = Call(c.request);
    // Comparing the whole reply, not just its error field, shows refusals carry nothing more.
    EXPECT_EQ(reply, json({{"ok", false}, {"error", c.error}})) << c.request;
  }
  // What every request leaves as it was.
  EXPECT_EQ(Ssids().size(), RadioEnvironment::Default().networks.size());
  EXPECT_TRUE(world_->Boards().empty());
}

// The board 5 of a test switches to its access-point driver and starts a cell through "ioctl";
// a query's answer comes back, a set's data never does; the log tells the channels apart and
// shows restarts.
TEST_F(ServiceTest, IoctlStationsAndTheLogOnTheWire) {
  std::string error;
  // Plugs product 5 and leaves the two optional fields unset.
  ASSERT_TRUE(world_->Plug({5, std::nullopt, std::nullopt}, &error)) << error;
  const std::string path = "\\\\.\\" + world_->Boards()[0].netCfgInstanceId;
  // Sends the 4-byte OID word as input. The out hex sets both the buffer's contents and its
  // length, since len is half the hex length.
  auto ioctl = [&](uint32_t word, const std::string& outHex) {
    uint8_t in[4];
    common::StoreU32(in, word);
    return Call({{"op", "ioctl"},
                 {"path", path},
                 {"code", 0x00170002},
                 {"in", common::HexEncode(in)},
                 {"out", outHex},
                 {"len", outHex.size() / 2}});
  };
  // A set reply reports the bytes taken but carries no "out".
  EXPECT_EQ(ioctl(adapter::QV_OID_802_11_SET_AP_MODE, "01000000"),
            json({{"ok", true}, {"done", true}, {"returned", 4}}));
  uint8_t ssid[adapter::Ssid::kSize];
  adapter::Ssid::FromText("TARSEL").Encode(ssid);
  // The bit OR'd into the word does not reach the OID. The log below shows entry 1 as plain
  // OID_802_11_SSID with dir 1.
  EXPECT_EQ(ioctl(adapter::OID_802_11_SSID | 0x00800000, common::HexEncode(ssid)),
            json({{"ok", true}, {"done", true}, {"returned", 36}}));
  // For a query, the filler bytes are replaced by the answer, which comes back as "out".
  EXPECT_EQ(ioctl(adapter::OID_802_11_RTS_THRESHOLD, "eeeeeeee"),
            json({{"ok", true}, {"done", true}, {"returned", 4}, {"out", "2b090000"}}));
  // A 3-byte buffer is too short for the answer, so the reply has done false, returned 0 and no
  // out.
  EXPECT_EQ(ioctl(adapter::OID_802_11_RTS_THRESHOLD, "eeeeee"),
            json({{"ok", true}, {"done", false}, {"returned", 0}}));

  // The MAC is given in lowercase. The reply returns it in uppercase.
  json station = {{"mac", "02:5a:00:00:00:01"}, {"ssid", "TARSEL"}};
  EXPECT_EQ(Call({{"op", "staAdd"}, {"station", station}}),
            json({{"ok", true}, {"mac", "02:5A:00:00:00:01"}}));
  // Adding the same lowercase MAC again collides with the uppercase one stored, so duplicates are
  // found after the MAC is normalised.
  EXPECT_EQ(Call({{"op", "staAdd"}, {"station", station}})["error"],
            "a station with MAC 02:5A:00:00:00:01 is there already");
  // The second station carries a key. The list below shows it not associated, in state "key",
  // while the keyless one associates.
  ASSERT_TRUE(Call(
      {{"op", "staAdd"},
       {"station", {{"mac", "02:5A:00:00:00:02"}, {"ssid", "TARSEL"}, {"key", "abcde"}}}})["ok"]);
  EXPECT_EQ(Call({{"op", "staList"}}), json({{"ok", true},
                                             {"stations",
                                              {{{"mac", "02:5A:00:00:00:01"},
                                                {"ssid", "TARSEL"},
                                                {"associated", true},
                                                {"state", "associated"},
                                                {"board", 0}},
                                               {{"mac", "02:5A:00:00:00:02"},
                                                {"ssid", "TARSEL"},
                                                {"associated", false},
                                                {"state", "key"},
                                                {"board", 0}}}}}));
  ASSERT_TRUE(Call({{"op", "staRange"}, {"mac", "02:5A:00:00:00:01"}, {"inRange", false}})["ok"]);
  // staRemove accepts the dash-separated form of the MAC.
  ASSERT_TRUE(Call({{"op", "staRemove"}, {"mac", "02-5A-00-00-00-02"}})["ok"]);
  const json list = Call({{"op", "staList"}})["stations"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["state"], "out of range");
  // Stations live in the radio environment, so its JSON still names the station that remains.
  EXPECT_NE(world_->Environment().ToJson().find("02:5A:00:00:00:01"), std::string::npos);

  // Arms a restart failure on board 0. The first disable below fails and the second succeeds, so
  // the armed failure is used up once.
  ASSERT_TRUE(Call({{"op", "fail"}, {"board", 0}, {"oid", "restart"}})["ok"]);
  const std::string key = std::string(platform::kNetClassGuid) + "\\0000";
  EXPECT_EQ(Call({{"op", "changeState"}, {"driverKeyName", key}, {"enable", false}})["result"],
            static_cast<int>(platform::DeviceChangeResult::Failed));
  EXPECT_EQ(Call({{"op", "changeState"}, {"driverKeyName", key}, {"enable", false}})["result"],
            static_cast<int>(platform::DeviceChangeResult::Done));
  const json log = Call({{"op", "log"}, {"board", 0}})["entries"];
  // Six entries: the four ioctl requests, then the two restarts. Station operations add nothing to
  // the board's log.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0]["kind"], "request");
  EXPECT_EQ(log[0]["channel"], "ioctl");
  EXPECT_EQ(log[0]["oid"], adapter::QV_OID_802_11_SET_AP_MODE);
  EXPECT_EQ(log[1]["oid"], adapter::OID_802_11_SSID);
  EXPECT_EQ(log[1]["dir"], 1);
  // The failed restart is logged too, with failed true, and the seq numbers run on from the
  // requests.
  EXPECT_EQ(log[4],
            json({{"seq", 5}, {"kind", "restart"}, {"change", "disable"}, {"failed", true}}));
  EXPECT_EQ(log[5],
            json({{"seq", 6}, {"kind", "restart"}, {"change", "disable"}, {"failed", false}}));
}

// Random failures: about the rate asked for on both channels, the same draws for one seed, other
// draws for another, none at rate 0, and the rate and the count in the board's state.
TEST_F(ServiceTest, RandomFailuresFollowTheRateAndTheSeed) {
  std::string error;
  // Plugs product 3 and opens a handle on its device directly through the world rather than
  // through the `open` op.
  ASSERT_TRUE(world_->Plug({3, std::nullopt, std::nullopt}, &error)) << error;
  const uint64_t handle = world_->OpenHandle("\\Device\\" + world_->Boards()[0].serviceName);
  const std::string path = "\\\\.\\" + world_->Boards()[0].netCfgInstanceId;
  // Which of `count` requests failed, alternating library queries and DeviceIoControl queries of
  // the RTS threshold.
  auto draw = [&](int count) {
    std::vector<bool> failed;
    for (int i = 0; i < count; ++i) {
      uint8_t value[4] = {};
      uint32_t got = 0;
      if (i % 2 == 0) {
        failed.push_back(world_->Request(handle, adapter::kDirQuery,
                                         adapter::OID_802_11_RTS_THRESHOLD, value, 4,
                                         &got) != NDIS_STATUS_SUCCESS);
      } else {
        uint8_t in[4];
        common::StoreU32(in, adapter::OID_802_11_RTS_THRESHOLD);
        std::vector<uint8_t> out(4);
        failed.push_back(!world_->DeviceIoControl(path, 0x00170002, in, out, &got));
      }
    }
    return failed;
  };
  auto setRate = [&](int rate, int seed) {
    return Call({{"op", "fail"}, {"rate", rate}, {"seed", seed}});
  };
  // No board is named in the request, and the reply reports board 0, the only board plugged.
  ASSERT_EQ(setRate(10, 7), json({{"ok", true}, {"board", 0}}));
  const std::vector<bool> first = draw(2000);
  const auto failures = std::count(first.begin(), first.end(), true);
  // At 10 %, 2000 draws expect about 200 failures. The bounds allow 60 either side.
  EXPECT_GT(failures, 140);
  EXPECT_LT(failures, 260);
  // Failures land on both channels.
  int library = 0, ioctl = 0;
  for (size_t i = 0; i < first.size(); ++i) (i % 2 == 0 ? library : ioctl) += first[i];
  // Each channel has 1000 draws, about 100 expected failures, so more than 50 shows the rate
  // applies on both.
  EXPECT_GT(library, 50);
  EXPECT_GT(ioctl, 50);

  // Setting the same rate and seed again restarts the same sequence of draws.
  ASSERT_TRUE(setRate(10, 7)["ok"]);
  EXPECT_EQ(draw(2000), first);
  ASSERT_TRUE(setRate(10, 8)["ok"]);
  EXPECT_NE(draw(2000), first);
  ASSERT_TRUE(setRate(0, 8)["ok"]);
  const std::vector<bool> none = draw(500);
  EXPECT_EQ(std::count(none.begin(), none.end(), true), 0);
  ASSERT_TRUE(setRate(100, 1)["ok"]);
  const std::vector<bool> all = draw(20);
  EXPECT_EQ(std::count(all.begin(), all.end(), true), 20);

  // The count runs on across rate changes; the state names the rate and its seed.
  uint64_t counted = 0;
  // The count has run across both seed-7 runs, each with `failures` failures, plus the seed-8 run
  // and the 20 at rate 100. That is why it must exceed 2 * failures.
  world_->WithBoard(0, [&](Board& b) { counted = b.RandomFailures(); });
  EXPECT_GT(counted, static_cast<uint64_t>(2 * failures));
  const json state = Call({{"op", "state"}, {"board", 0}});
  EXPECT_TRUE(std::find(state["lines"].begin(), state["lines"].end(),
                        json::array({"random failures",
                                     "100 % of requests (seed 1), " + std::to_string(counted) +
                                         " failed so far"})) != state["lines"].end())
      << state;
  // Rate 0 turns failures off, but the state still reports the count so far.
  ASSERT_TRUE(setRate(0, 1)["ok"]);
  const json off = Call({{"op", "state"}, {"board", 0}});
  EXPECT_TRUE(std::find(off["lines"].begin(), off["lines"].end(),
                        json::array({"random failures",
                                     "off, " + std::to_string(counted) + " failed so far"})) !=
              off["lines"].end())
      << off;
}

TEST_F(ServiceTest, NetTrafficSetsEveryNetworkOfTheSsid) {
  // Adds a second network named CafeOpen, on channel 2, beside the built-in one.
  ASSERT_TRUE(Call({{"op", "netAdd"}, {"network", {{"ssid", "CafeOpen"}, {"channel", 2}}}})["ok"]);
  // A count of 2 shows netTraffic updates every network with the SSID. The loop checks that all
  // the others keep Traffic::Both.
  EXPECT_EQ(Call({{"op", "netTraffic"}, {"ssid", "CafeOpen"}, {"traffic", "receive"}}),
            json({{"ok", true}, {"count", 2}}));
  for (const Network& n : world_->Environment().networks) {
    EXPECT_EQ(n.traffic, n.ssid == "CafeOpen" ? Traffic::Receive : Traffic::Both) << n.ssid;
  }
}

TEST_F(ServiceTest, OnlyTheShutdownRequestStopsTheDaemon) {
  // Queries and even an unknown op leave the flag false.
  for (const char* op : {"ping", "boards", "env", "devices", "changeCount", "ipAdapters", "frob"}) {
    bool shutdown = false;
    Serve(*world_, {{"op", op}}, session_, &shutdown);
    EXPECT_FALSE(shutdown) << op;
  }
  bool shutdown = false;
  // The shutdown reply holds only ok, and the flag is set for the caller to act on.
  EXPECT_EQ(Serve(*world_, {{"op", "shutdown"}}, session_, &shutdown), json({{"ok", true}}));
  EXPECT_TRUE(shutdown);
}

TEST_F(ServiceTest, RawSsidBytesFromADriverRequestLeaveRepliesValid) {
  std::string error;
  ASSERT_TRUE(world_->Plug({0, std::nullopt, std::nullopt}, &error)) << error;
  // Opening through the `open` op records the handle in session_, so the fixture's EndSession lets
  // it go.
  json opened = Call({{"op", "open"}, {"name", "\\Device\\" + world_->Boards()[0].serviceName}});
  const uint64_t handle = opened["handle"].get<uint64_t>();
  ASSERT_NE(handle, adapter::kInvalidDriverHandle);

  adapter::Ssid ssid;
  // These bytes are not valid UTF-8, so the state reply has to carry them in a form the JSON dump
  // accepts.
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
                   {"data", common::HexEncode(bytes)}});
  ASSERT_TRUE(set["ok"].get<bool>()) << set;
  // Status 0 means the driver took the set.
  ASSERT_EQ(set["status"], 0u);

  const std::string text = wire::Dump(Call({{"op", "state"}, {"board", 0}}));
  // The parse is done with exceptions off, so a reply that is not valid JSON shows up as discarded
  // instead of throwing.
  json state = json::parse(text, nullptr, false);
  ASSERT_FALSE(state.is_discarded()) << text;
  bool shown = false;
  for (const auto& line : state["lines"]) {
    // The raw bytes appear as \x escapes and the printable N as itself, beginning after one
    // leading character of the shown value.
    if (line[0] == "desired SSID") shown = line[1].get<std::string>().find("\\xFF\\xFEN") == 1;
  }
  EXPECT_TRUE(shown) << text;
}

}  // namespace
}  // namespace sim
