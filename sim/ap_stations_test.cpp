// Stations that join the soft access point: the verdict on each, its re-judging when the cell,
// the keys or the list change, the capacity, and the stations' JSON form.
#include <gtest/gtest.h>

#include "sim/ap_test_support.h"

namespace sim {
namespace {

using namespace adapter;
using testing::AclBytes;
using testing::ApKey;
using testing::ApTest;
using testing::Bytes;
using testing::MakeStation;

// A cell as the driver would start it; `keys` fill the slots from 0.
ApCell Cell(const std::string& ssid, uint32_t auth, bool wep, std::vector<std::string> keys = {}) {
  // Builds the cell by value only; nothing is registered with a driver, so the judgement test can
  // hand JudgeStation a cell that no running access point holds.
  ApCell c;
  c.ssid = Ssid::FromText(ssid);
  c.authMode = auth;
  c.wepOn = wep;
  // Each key string is copied byte for byte into slot i, so "11111" fills slot 0 with five bytes,
  // and "" leaves slot 2 of the automatic cell empty, which the "a slot the cell left empty" case
  // relies on.
  for (size_t i = 0; i < keys.size(); ++i) c.keys[i].assign(keys[i].begin(), keys[i].end());
  return c;
}

// Calls JudgeStation directly with no fixture, so every case is decided by the station, the cell
// pointer, the list policy and a one-entry list, with no clock or state.
TEST(StationJudgement, EachRefusalHasItsCause) {
  const ApCell open = Cell("TARSEL", kAuthOpen, false);
  const ApCell autoWep = Cell("TARSEL", kAuthAuto, true, {"11111", "ABCDEFGHIJKLM", "", "22222"});
  const ApCell sharedWep = Cell("TARSEL", kAuthShared, true, {"11111"});
  const ApCell sharedNoWep = Cell("TARSEL", kAuthShared, false);
  const ApCell autoNoWep = Cell("TARSEL", kAuthAuto, false);
  // An authentication mode that is none of the named constants; the "mode 8" case below expects
  // even an open station holding the matching key 1 to be refused for authentication.
  const ApCell passedThrough = Cell("TARSEL", 8, true, {"11111"});
  // The access-control list passed to every case holds only station 1's MAC, so the list cases
  // differ only by using station 1 or station 2.
  const Mac listed = MakeStation(1, "x").mac;
  struct Case {
    const char* what;
    ClientStation station;
    const ApCell* cell;
    uint32_t policy;
    StationRefusal expected;
  };
  // Takes the station by value and returns the changed copy, so a MakeStation result can be put
  // out of range inside the table initialiser.
  auto outOfRange = [](ClientStation s) {
    s.inRange = false;
    return s;
  };
  // MakeStation's extra arguments read as key, key index from 1 and shared; so "key 2" reaches
  // slot 1 of the automatic cell, and a ten-character key is read as hex, giving "3232323232" the
  // same bytes as "22222" in slot 4.
  const Case cases[] = {
      {"open station, open cell", MakeStation(2, "TARSEL"), &open, kAclDisabled,
       StationRefusal::None},
      {"out of range", outOfRange(MakeStation(2, "TARSEL")), &open, kAclDisabled,
       StationRefusal::OutOfRange},
      {"no cell", MakeStation(2, "TARSEL"), nullptr, kAclDisabled, StationRefusal::NoSuchNetwork},
      {"SSID in another case", MakeStation(2, "Tarsel"), &open, kAclDisabled,
       StationRefusal::NoSuchNetwork},
      {"SSID with a trailing space", MakeStation(2, "TARSEL "), &open, kAclDisabled,
       StationRefusal::NoSuchNetwork},
      {"SSID a prefix", MakeStation(2, "TARSE"), &open, kAclDisabled,
       StationRefusal::NoSuchNetwork},
      {"open station holding a key, WEP off", MakeStation(2, "TARSEL", "11111"), &open,
       kAclDisabled, StationRefusal::Key},
      {"shared station, shared cell, its key", MakeStation(2, "TARSEL", "11111", 1, true),
       &sharedWep, kAclDisabled, StationRefusal::None},
      {"shared station, open cell", MakeStation(2, "TARSEL", "11111", 1, true), &open, kAclDisabled,
       StationRefusal::Authentication},
      {"shared station, shared cell without WEP", MakeStation(2, "TARSEL", "11111", 1, true),
       &sharedNoWep, kAclDisabled, StationRefusal::Authentication},
      {"shared station, automatic cell without WEP", MakeStation(2, "TARSEL", "11111", 1, true),
       &autoNoWep, kAclDisabled, StationRefusal::Authentication},
      {"shared station, automatic cell, key 2", MakeStation(2, "TARSEL", "ABCDEFGHIJKLM", 2, true),
       &autoWep, kAclDisabled, StationRefusal::None},
      {"open station, shared cell", MakeStation(2, "TARSEL", "11111"), &sharedWep, kAclDisabled,
       StationRefusal::Authentication},
      {"open station, automatic cell, key 4 as hex", MakeStation(2, "TARSEL", "3232323232", 4),
       &autoWep, kAclDisabled, StationRefusal::None},
      {"the right key in the wrong slot", MakeStation(2, "TARSEL", "ABCDEFGHIJKLM", 1), &autoWep,
       kAclDisabled, StationRefusal::Key},
      {"a slot the cell left empty", MakeStation(2, "TARSEL", "ABCDEFGHIJKLM", 3), &autoWep,
       kAclDisabled, StationRefusal::Key},
      {"no key, WEP on", MakeStation(2, "TARSEL"), &autoWep, kAclDisabled, StationRefusal::Key},
      {"a key one byte off", MakeStation(2, "TARSEL", "11112"), &autoWep, kAclDisabled,
       StationRefusal::Key},
      {"mode 8 takes neither kind", MakeStation(2, "TARSEL", "11111"), &passedThrough, kAclDisabled,
       StationRefusal::Authentication},
      {"listed only, not listed", MakeStation(2, "TARSEL"), &open, kAclAllowListed,
       StationRefusal::AccessControl},
      {"listed only, listed", MakeStation(1, "TARSEL"), &open, kAclAllowListed,
       StationRefusal::None},
      {"listed refused, listed", MakeStation(1, "TARSEL"), &open, kAclDenyListed,
       StationRefusal::AccessControl},
      {"listed refused, not listed", MakeStation(2, "TARSEL"), &open, kAclDenyListed,
       StationRefusal::None},
      {"list disabled, listed", MakeStation(1, "TARSEL"), &open, kAclDisabled,
       StationRefusal::None},
      // The first cause counts: range before SSID before authentication before key before list.
      {"out of range and wrong SSID", outOfRange(MakeStation(1, "other")), &open, kAclDenyListed,
       StationRefusal::OutOfRange},
      {"authentication and key", MakeStation(1, "TARSEL", "", 1, true), &open, kAclDenyListed,
       StationRefusal::Authentication},
      {"key and list", MakeStation(1, "TARSEL", "99999"), &open, kAclDenyListed,
       StationRefusal::Key},
  };
  // Names are compared rather than enum values so a failure prints both causes as text; a null
  // cell stands for no running cell at all.
  for (const Case& c : cases) {
    EXPECT_EQ(StationRefusalName(JudgeStation(c.station, c.cell, c.policy, {&listed, 1})),
              std::string(StationRefusalName(c.expected)))
        << c.what;
  }
}

// Each test here starts with one access point plugged in as board 0 and no cell running until an
// SSID is set.
class ApStations : public ApTest {
 protected:
  void SetUp() override { ASSERT_EQ(PlugAccessPoint(1), 0); }
  // WEP on, shared or open by `auth`, key 1 "ABCDEFGHIJKLM" as transmit key, then the SSID.
  void StartWepCell(uint32_t auth = kAuthAuto) {
    // The order matters: authentication, WEP and key 1 are set before the SSID, so the cell starts
    // with its keys in place and stations are first judged against the finished cell; ApKey slot 0
    // is what stations call key index 1.
    ASSERT_EQ(SetU32(OID_802_11_AUTHENTICATION_MODE, auth), 0u);
    ASSERT_EQ(SetU32(OID_802_11_WEP_STATUS, kEncWepEnabled), 0u);
    ASSERT_EQ(Set(OID_802_11_ADD_WEP, ApKey(0, "ABCDEFGHIJKLM", true)), 0u);
    ASSERT_EQ(SetSsid("TARSEL"), 0u);
  }
};

// Stations are added before any cell exists, so all are refused as "no such network"; setting the
// SSID then admits them in list order until kMaxAssociatedStations are in.
TEST_F(ApStations, TheThirtyThirdStationFindsTheCellFullUntilOneLeaves) {
  std::vector<ClientStation> stations;
  for (uint8_t i = 1; i <= 33; ++i) stations.push_back(MakeStation(i, "TARSEL"));
  AddStations(stations);
  EXPECT_EQ(Status(1), "no such network");
  EXPECT_TRUE(StationList().empty());

  ASSERT_EQ(SetSsid("TARSEL"), 0u);
  std::vector<Mac> list = StationList();
  ASSERT_EQ(list.size(), kMaxAssociatedStations);
  // Association order follows the order the stations were added, so entry i is station i+1.
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i], stations[i].mac) << i;
  EXPECT_EQ(Status(32), "associated");
  EXPECT_EQ(Status(33), "full");

  // Station 5 leaves range: 33 takes its place, last in the order of association.
  EditStation(5, [](ClientStation& s) { s.inRange = false; });
  list = StationList();
  ASSERT_EQ(list.size(), kMaxAssociatedStations);
  // stations[32] is station 33, which was waiting as "full" and is appended at the end rather than
  // taking station 5's position.
  EXPECT_EQ(list.back(), stations[32].mac);
  EXPECT_EQ(std::count(list.begin(), list.end(), stations[4].mac), 0);
  EXPECT_EQ(Status(5), "out of range");
  // Back in range, it waits for room.
  EditStation(5, [](ClientStation& s) { s.inRange = true; });
  // Coming back in range does not displace a station already associated; with the cell full again,
  // station 5 is refused for room.
  EXPECT_EQ(Status(5), "full");
}

TEST_F(ApStations, KeysAndAuthenticationTakeEffectInTheRunningCell) {
  // Station 1 holds the cell's key 1, station 2 a different 13-byte key, and station 3 uses shared
  // authentication with key 1, so the automatic cell admits 1 and 3 and refuses 2 for its key.
  AddStations({MakeStation(1, "TARSEL", "ABCDEFGHIJKLM"), MakeStation(2, "TARSEL", "NEWKEY-NEWKEY"),
               MakeStation(3, "TARSEL", "ABCDEFGHIJKLM", 1, true)});
  StartWepCell();
  EXPECT_EQ(Status(1), "associated");
  EXPECT_EQ(Status(2), "key");
  EXPECT_EQ(Status(3), "associated");

  // A new key 1 drops the stations holding the old one and lets the waiting one in.
  ASSERT_EQ(Set(OID_802_11_ADD_WEP, ApKey(0, "NEWKEY-NEWKEY", true)), 0u);
  EXPECT_EQ(Status(1), "key");
  EXPECT_EQ(Status(2), "associated");
  EXPECT_EQ(Status(3), "key");
  // Replacing slot 0 re-judges every station at once: both holders of the old key leave and
  // station 2 is the only one associated.
  EXPECT_EQ(StationList(), std::vector<Mac>{MakeStation(2, "").mac});

  // Open authentication only: the shared-key station is refused for that first.
  ASSERT_EQ(SetU32(OID_802_11_AUTHENTICATION_MODE, kAuthOpen), 0u);
  // Station 3's key is now also wrong, but authentication is checked before the key, so that is
  // the cause it shows.
  EXPECT_EQ(Status(3), "authentication");
  EXPECT_EQ(Status(2), "associated");

  // WEP off: every station holding a key is refused.
  ASSERT_EQ(SetU32(OID_802_11_WEP_STATUS, kEncDisabled), 0u);
  EXPECT_EQ(Status(2), "key");
  // All three stations hold a key, so with WEP off none is left in the list.
  EXPECT_TRUE(StationList().empty());
}

// The driver applies its access-control list to every association as it stands.
TEST_F(ApStations, TheListTakesEffectAtOnce) {
  const Mac one = MakeStation(1, "").mac, two = MakeStation(2, "").mac;
  AddStations({MakeStation(1, "TARSEL"), MakeStation(2, "TARSEL")});
  ASSERT_EQ(SetSsid("TARSEL"), 0u);
  EXPECT_EQ(StationList(), (std::vector<Mac>{one, two}));

  // Each change of list policy re-judges the stations already associated, not just new ones.
  ASSERT_EQ(Set(QV_OID_802_11_SET_ACL, AclBytes(kAclDenyListed, {one})), 0u);
  EXPECT_EQ(Status(1), "access control");
  EXPECT_EQ(StationList(), std::vector<Mac>{two});
  ASSERT_EQ(Set(QV_OID_802_11_SET_ACL, AclBytes(kAclAllowListed, {one})), 0u);
  EXPECT_EQ(Status(2), "access control");
  EXPECT_EQ(StationList(), std::vector<Mac>{one});
  ASSERT_EQ(Set(QV_OID_802_11_SET_ACL, AclBytes(kAclDisabled, {one})), 0u);
  // With the list disabled its entries are ignored; station 2 rejoins after station 1, keeping
  // association order.
  EXPECT_EQ(StationList(), (std::vector<Mac>{one, two}));
}

TEST_F(ApStations, EndingTheCellOrTheDriverLetsEveryStationGo) {
  AddStations({MakeStation(1, "TARSEL")});
  ASSERT_EQ(SetSsid("TARSEL"), 0u);
  EXPECT_EQ(Status(1), "associated");
  EXPECT_EQ(StateLine("associated stations"), "1: 02:5A:00:00:00:01");
  // Ending the cell removes every association and the state report falls back to "none".
  ASSERT_EQ(EndCell(), 0u);
  EXPECT_EQ(Status(1), "no such network");
  EXPECT_EQ(StateLine("associated stations"), "none");

  // Another SSID is another network.
  ASSERT_EQ(SetSsid("TARSEL2"), 0u);
  EXPECT_EQ(Status(1), "no such network");
  ASSERT_EQ(SetSsid("TARSEL"), 0u);
  EXPECT_EQ(Status(1), "associated");
  // A restart of board 0 ends its running cell as well, so the station again finds no network.
  Restart(0);
  EXPECT_EQ(Status(1), "no such network");
}

// A station joins the first running cell with its SSID; two access points serve their own.
TEST_F(ApStations, EachStationJoinsTheCellWithItsSsid) {
  // The second plugged access point is board 1; station 1 goes to board 1 because only that board
  // has a cell named "TARSEL" at first.
  ASSERT_EQ(PlugAccessPoint(1), 1);
  AddStations({MakeStation(1, "TARSEL"), MakeStation(2, "Attic")});
  ASSERT_EQ(SetSsid("TARSEL", 1), 0u);
  EXPECT_EQ(StationList(1), std::vector<Mac>{MakeStation(1, "").mac});
  EXPECT_EQ(Status(2), "no such network");
  ASSERT_EQ(SetSsid("Attic", 0), 0u);
  EXPECT_EQ(StationList(0), std::vector<Mac>{MakeStation(2, "").mac});
  EXPECT_EQ(StationList(1), std::vector<Mac>{MakeStation(1, "").mac});
  // StationStatuses lists stations in the order they were added, each with the board that serves
  // it.
  auto statuses = world_->StationStatuses();
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0].board, 1);
  EXPECT_EQ(statuses[1].board, 0);

  // Both cells named alike: the first board serves the stations looking for that name.
  ASSERT_EQ(SetSsid("TARSEL", 0), 0u);
  EXPECT_EQ(StationList(0), std::vector<Mac>{MakeStation(1, "").mac});
  EXPECT_TRUE(StationList(1).empty());
  EXPECT_EQ(Status(2), "no such network");
  ASSERT_EQ(EndCell(0), 0u);
  // Ending board 0's cell hands station 1 back to board 1, the next running cell with its SSID.
  EXPECT_EQ(StationList(1), std::vector<Mac>{MakeStation(1, "").mac});
  EXPECT_EQ(world_->StationStatuses()[0].board, 1);
}

TEST(ClientStations, JsonRoundTripKeepsEveryField) {
  RadioEnvironment env;
  // Covers a non-ASCII UTF-8 SSID, a shared station with key 3, and a hex key at index 4, so each
  // field takes a value other than its default at least once.
  env.stations = {MakeStation(1, "TARSEL"), MakeStation(2, "Caf\xC3\xA9", "ABCDEFGHIJKLM", 3, true),
                  MakeStation(3, "x", "0102030405", 4)};
  env.stations[2].inRange = false;
  env.stations[1].rssi = -71;
  std::string error;
  auto back = RadioEnvironment::FromJson(env.ToJson(), &error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->stations.size(), env.stations.size());
  for (size_t i = 0; i < env.stations.size(); ++i) {
    const ClientStation &a = env.stations[i], &b = back->stations[i];
    EXPECT_EQ(a.mac, b.mac);
    EXPECT_EQ(a.ssid, b.ssid);
    EXPECT_EQ(a.shared, b.shared);
    EXPECT_EQ(a.key, b.key);
    EXPECT_EQ(a.keyIndex, b.keyIndex);
    EXPECT_EQ(a.inRange, b.inRange);
    EXPECT_EQ(a.rssi, b.rssi);
  }
  // Defaults for what is left out; no "stations" when there are none.
  auto minimal = RadioEnvironment::FromJson(
      R"({"stations":[{"mac":"02:5A:00:00:00:09","ssid":"TARSEL"}]})", &error);
  ASSERT_TRUE(minimal) << error;
  const ClientStation& m = minimal->stations.at(0);
  // The station gave only mac and ssid, so these values are what FromJson fills in for the rest.
  EXPECT_FALSE(m.shared);
  EXPECT_TRUE(m.key.empty());
  EXPECT_EQ(m.keyIndex, 1);
  EXPECT_TRUE(m.inRange);
  EXPECT_EQ(m.rssi, -50);
  // The default environment has no stations, and its JSON then leaves the "stations" key out
  // entirely.
  EXPECT_EQ(RadioEnvironment::Default().ToJson().find("stations"), std::string::npos);
}

// Each malformed input must fail, and its error must contain the expected phrase and fit on one
// line.
TEST(ClientStations, MalformedStationsAreRefusedWithTheirCause) {
  struct Case {
    std::string json;
    const char* says;
  };
  auto one = [](const std::string& fields) {
    return R"({"stations":[{"mac":"02:5A:00:00:00:01","ssid":"TARSEL")" + fields + "}]}";
  };
  std::string many = R"({"stations":[)";
  // Builds kMaxStations + 1 stations, one more than the limit, with distinct MACs so only the
  // count can be refused.
  for (int i = 0; i <= static_cast<int>(kMaxStations); ++i) {
    char mac[32];
    // The high and low bytes of i fill the last two octets, so i = 256 gives 02:5A:00:00:01:00 and
    // no two entries collide.
    std::snprintf(mac, sizeof(mac), "02:5A:00:00:%02X:%02X", i >> 8, i & 0xFF);
    many += std::string(i ? "," : "") + R"({"mac":")" + mac + R"(","ssid":"S"})";
  }
  many += "]}";
  const Case cases[] = {
      {R"({"stations":{}})", "\"stations\" must be an array"},
      {R"({"stations":[1]})", "station 0: not an object"},
      {R"({"stations":[{"mac":"02:5A:00:00:01","ssid":"A"}]})", "\"mac\" must look like"},
      {R"({"stations":[{"ssid":"A"}]})", "\"mac\" must look like"},
      {one(R"(,"ssid":"")"), "\"ssid\" must have 1 to 32"},
      {R"({"stations":[{"mac":"02:5A:00:00:00:01"}]})", "\"ssid\" must have 1 to 32"},
      {one(R"(,"ssid":"123456789012345678901234567890123")"), "\"ssid\" must have 1 to 32"},
      {one(R"(,"auth":"wpa")"), "\"auth\" must be open or shared"},
      {one(R"(,"key":"123456")"), "\"key\" must have 5 or 13"},
      {one(R"(,"key":"zz23456789")"), "\"key\" must have 5 or 13"},
      {one(R"(,"keyIndex":0)"), "\"keyIndex\" must be an integer from 1 to 4"},
      {one(R"(,"keyIndex":5)"), "\"keyIndex\" must be an integer from 1 to 4"},
      {one(R"(,"rssi":3)"), "\"rssi\" must be an integer from -120 to 0"},
      {one(R"(,"inRange":"yes")"), "\"inRange\" must be true or false"},
      {one(R"(,"auth":"shared")"), "a shared-key station needs a key"},
      {R"({"stations":[{"mac":"02:5A:00:00:00:01","ssid":"A"},)"
       R"({"mac":"02-5a-00-00-00-01","ssid":"B"}]})",
       "station 1: MAC 02:5A:00:00:00:01 is taken"},
      {many, "257 stations; at most 256"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(RadioEnvironment::FromJson(c.json, &error)) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.says << ": " << error;
    // The error must stay on one line, with no newline in the message.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace sim
