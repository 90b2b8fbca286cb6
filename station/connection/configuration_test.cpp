/*
 * Checks WirelessProfile's bounded text fields and PSK entry, then Configuration's registry round
 * trip and list editing. Store tests run against a platform::testing::TempMachine held by the
 * fixture, whose SetUp creates the key each test writes to; list tests need no registry. Net
 * builds a profile from SSID, mode and auth mode, and Ssids renders the list in order with a
 * trailing * on temporary entries, so one vector comparison checks both order and kind.
 */
#include "station/connection/configuration.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/registry.h"
#include "platform/testing/temp_machine.h"

namespace station {
namespace {

using platform::RegRoot;

constexpr const char* kKey = "System\\CurrentControlSet\\Control\\Class\\{Test}\\0001";

WirelessProfile Net(std::string_view ssid, bool adhoc = false, uint32_t authMode = 0) {
  WirelessProfile p;
  p.SetSsid(ssid);
  p.adhoc = adhoc;
  p.authMode = authMode;
  return p;
}

std::vector<std::string> Ssids(const Configuration& c) {
  std::vector<std::string> out;
  for (const auto& p : c.Profiles()) out.push_back(p.SsidText() + (p.stored ? "" : "*"));
  return out;
}

TEST(WirelessProfileLayout, TextsAreBoundedByTheirFields) {
  WirelessProfile p;
  // SetSsid keeps at most 32 characters, and the auth profile name keeps at most 19.
  p.SetSsid(std::string(40, 'S'));
  EXPECT_EQ(p.SsidText().size(), 32u);
  // A stored record without NULs still reads as at most 32 characters.
  p.ssid.fill('X');
  EXPECT_EQ(p.SsidText().size(), 32u);
  p.SetAuthProfileName(std::string(30, 'n'));
  EXPECT_EQ(p.AuthProfileNameText().size(), 19u);
  EXPECT_TRUE(p.SameNetwork(p));
}

TEST(PskEntry, PassPhrasesAndHexKeys) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Valid entries are 8 to 63 characters of pass phrase or exactly 64 hex digits; 64 characters
  // ending in a non-hex g, 65 characters, 7 characters and empty text are refused, and keyValid
  // follows each outcome.
  const Case cases[] = {
      {"1234567", false},
      {"12345678", true},
      {std::string(63, 'p'), true},
      {std::string(64, 'a'), true},
      {std::string(63, 'a') + "g", false},
      {std::string(65, 'a'), false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValidPskEntry(c.text), c.valid) << c.text;
    WirelessProfile p = Net("IEEE");
    EXPECT_EQ(ApplyPskEntry(p, c.text), c.valid) << c.text;
    EXPECT_EQ(p.keyValid, c.valid ? 1u : 0u);
  }

  WirelessProfile p = Net("IEEE");
  ASSERT_TRUE(ApplyPskEntry(p, "password"));
  const uint8_t expected[32] = {0xf4, 0x2c, 0x6f, 0xc5, 0x2d, 0xf0, 0xeb, 0xef, 0x9e, 0xbb, 0x4b,
                                0x90, 0xb3, 0x8a, 0x5f, 0x90, 0x2e, 0x83, 0xfe, 0x1b, 0x13, 0x5a,
                                0x70, 0xe2, 0x3a, 0xed, 0x76, 0x2e, 0x97, 0x10, 0xa1, 0x2e};
  EXPECT_EQ(std::memcmp(p.psk.data(), expected, 32), 0);
  EXPECT_EQ(p.passphraseLength, 8u);
  EXPECT_EQ(p.PassphraseText(), "password");

  // Mixed-case hex is accepted and read byte by byte: psk[26] is 0x1A from the uppercase pair 1A.
  // pskZero is filled first to show that applying the key clears it.
  std::string hex = "000102030405060708090a0b0c0d0e0f101112131415161718191A1B1C1D1E1F";
  p.pskZero.fill(0x55);
  ASSERT_TRUE(ApplyPskEntry(p, hex));
  EXPECT_EQ(p.psk[0], 0x00);
  EXPECT_EQ(p.psk[26], 0x1A);
  EXPECT_EQ(p.psk[31], 0x1F);
  EXPECT_EQ(p.pskZero[0], 0);
  EXPECT_EQ(p.passphraseLength, 64u);
  EXPECT_EQ(p.PassphraseText(), hex);
}

class ConfigurationStore : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::RegKey key;
    ASSERT_EQ(platform::RegCreateKey(RegRoot::LocalMachine, kKey, &key), platform::RegResult::Ok);
  }
  platform::testing::TempMachine machine_;
};

TEST_F(ConfigurationStore, SavesTailFirstAndLoadsBackInOrder) {
  Configuration c;
  c.netToAcc = kNetToAccInfrastructure;
  c.autoCon = 1;
  // Each newly stored network goes to the head: store Z, Y, X to get X, Y, Z.
  for (const char* ssid : {"Z", "Y", "X"}) c.AddOrReplaceStored(Net(ssid));
  c.AddTemporary(Net("Temp"));
  ASSERT_EQ(Ssids(c), (std::vector<std::string>{"X", "Y", "Z", "Temp*"}));
  ASSERT_TRUE(c.Save(kKey));

  // Prof1 holds Z, the tail, and Prof3 holds X, the head; the temporary entry is neither counted
  // nor written, so no Prof4 exists.
  EXPECT_EQ(platform::RegGetDword(RegRoot::LocalMachine, kKey, "ProfNum"), 3u);
  EXPECT_EQ(platform::RegGetDword(RegRoot::LocalMachine, kKey, "NetToAcc"), 1u);
  EXPECT_EQ(platform::RegGetDword(RegRoot::LocalMachine, kKey, "AutoCon"), 1u);
  for (auto [k, ssid] : {std::pair{1, "Z"}, {2, "Y"}, {3, "X"}}) {
    auto v = platform::RegGetValue(RegRoot::LocalMachine, kKey, "Prof" + std::to_string(k));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, platform::REG_BINARY);
    ASSERT_EQ(v->data.size(), WirelessProfile::kSize);
    EXPECT_EQ(WirelessProfile::Decode(v->data)->SsidText(), ssid);
  }
  EXPECT_FALSE(platform::RegGetValue(RegRoot::LocalMachine, kKey, "Prof4"));

  // Loading inserts Prof1, Prof2 and Prof3 each at the head, rebuilding X, Y, Z, and leaves no
  // current profile.
  Configuration loaded;
  ASSERT_TRUE(loaded.Load(kKey));
  EXPECT_EQ(Ssids(loaded), (std::vector<std::string>{"X", "Y", "Z"}));
  EXPECT_EQ(loaded.netToAcc, 1u);
  EXPECT_EQ(loaded.autoCon, 1u);
  EXPECT_EQ(loaded.Current(), nullptr);
}

TEST_F(ConfigurationStore, FewerProfilesHideTheOldHigherValues) {
  Configuration c;
  for (const char* ssid : {"C", "B", "A"}) c.AddOrReplaceStored(Net(ssid));
  ASSERT_TRUE(c.Save(kKey));
  // The second save writes Prof1 = C, Prof2 = A and ProfNum 2; the old Prof3 stays, but Load stops
  // at ProfNum so it never reappears.
  c.Remove(Net("B"));
  ASSERT_TRUE(c.Save(kKey));
  EXPECT_EQ(platform::RegGetDword(RegRoot::LocalMachine, kKey, "ProfNum"), 2u);
  EXPECT_TRUE(platform::RegGetValue(RegRoot::LocalMachine, kKey, "Prof3"));  // left in place
  Configuration loaded;
  ASSERT_TRUE(loaded.Load(kKey));
  EXPECT_EQ(Ssids(loaded), (std::vector<std::string>{"A", "C"}));
}

TEST_F(ConfigurationStore, LoadKeepsWhatIsMissingAndSkipsBadValues) {
  Configuration c;
  c.AddOrReplaceStored(Net("Kept"));
  // A key that cannot be opened makes Load fail before Clear, so Kept survives.
  EXPECT_FALSE(c.Load("System\\NoSuchKey"));
  EXPECT_EQ(Ssids(c), std::vector<std::string>{"Kept"});

  c.netToAcc = 2;
  c.autoCon = 1;
  // ProfNum claims 3 values: Prof1 is valid, Prof2 is 3 bytes and Prof3 does not exist, so only
  // Good loads, and Clear has already dropped Kept.
  platform::RegPutDword(RegRoot::LocalMachine, kKey, "ProfNum", 3);
  uint8_t good[WirelessProfile::kSize];
  Net("Good").Encode(good);
  platform::RegPutBinary(RegRoot::LocalMachine, kKey, "Prof1", {good, good + sizeof(good)});
  platform::RegPutBinary(RegRoot::LocalMachine, kKey, "Prof2", {1, 2, 3});  // wrong size
  ASSERT_TRUE(c.Load(kKey));
  EXPECT_EQ(Ssids(c), std::vector<std::string>{"Good"});
  EXPECT_EQ(c.netToAcc, 2u);  // missing values leave the policies alone
  EXPECT_EQ(c.autoCon, 1u);
  EXPECT_EQ(c.RegistryPath(), kKey);
}

TEST(ConfigurationList, NetworksDifferBySsidAndMode) {
  Configuration c;
  // The same SSID in the two modes counts as two networks; a different auth mode does not make a
  // new one.
  c.AddOrReplaceStored(Net("Shared", false, 0));
  c.AddOrReplaceStored(Net("Shared", true, 0));
  EXPECT_EQ(c.Count(), 2u);
  c.AddOrReplaceStored(Net("Shared", false, 4));  // replaces the infrastructure one in place
  EXPECT_EQ(c.Count(), 2u);
  // The infrastructure entry sits at the tail because the ad hoc one was inserted at the head
  // after it, so back() shows the replacement done in place.
  EXPECT_EQ(c.Profiles().back().authMode, 4u);

  // A temporary profile is refused when any profile has its SSID, whatever the mode.
  EXPECT_FALSE(c.AddTemporary(Net("Shared", true)));
  EXPECT_TRUE(c.AddTemporary(Net("Other", true)));
  EXPECT_FALSE(c.AddTemporary(Net("Other", false)));
  EXPECT_EQ(c.CountTemporary(), 1u);
  EXPECT_EQ(c.CountStored(), 2u);
}

TEST(ConfigurationList, TemporaryProfilesGoButTheCurrentOneStays) {
  Configuration c;
  c.AddOrReplaceStored(Net("Stored"));
  c.AddTemporary(Net("T1"));
  c.AddTemporary(Net("T2"));
  // current_ points at the T2 node, so RemoveTempProfiles keeps that node and drops T1.
  c.SetCurrent(c.FindBySsid("T2"));
  c.RemoveTempProfiles();
  EXPECT_EQ(Ssids(c), (std::vector<std::string>{"Stored", "T2*"}));
  ASSERT_NE(c.Current(), nullptr);
  EXPECT_EQ(c.Current()->SsidText(), "T2");
  // Making it preferred flags it stored and keeps it where it is.
  c.AddTemporary(Net("T3"));
  WirelessProfile t3 = Net("T3");
  c.AddOrReplaceStored(t3);
  // AddOrReplaceStored searches stored entries only, so the temporary T3 stays at the tail and a
  // stored copy is inserted at the head.
  EXPECT_EQ(Ssids(c), (std::vector<std::string>{"T3", "Stored", "T2*", "T3*"}));
}

TEST(ConfigurationList, SeenFlagsAndLookups) {
  Configuration c;
  c.AddOrReplaceStored(Net("B"));
  c.AddOrReplaceStored(Net("A", true));
  c.AddTemporary(Net("T"));
  // Lookups by network need the mode to match: the infrastructure T is found, the ad hoc one is
  // not.
  EXPECT_TRUE(c.MarkSeen(Net("T"), 1));
  EXPECT_FALSE(c.MarkSeen(Net("T", true), 1));
  EXPECT_EQ(c.FindBySsid("T")->seen, 1u);
  c.ClearSeen();
  EXPECT_EQ(c.FindBySsid("T")->seen, 0u);

  WirelessProfile out;
  EXPECT_TRUE(c.FindStored("A", true, &out));
  EXPECT_FALSE(c.FindStored("A", false, &out));
  EXPECT_FALSE(c.FindStored("T", false, &out));  // temporary
  // Inserted at the head, this 32-character SSID becomes FirstStored, while LastStored skips the
  // temporary T at the tail and returns B.
  c.AddOrReplaceStored(Net(std::string(32, 'L')));
  EXPECT_TRUE(c.FindStored(std::string(40, 'L'), false, &out));  // compared over 32 bytes
  // 31 characters differ in length from the stored 32, so there is no match.
  EXPECT_FALSE(c.FindStored(std::string(31, 'L'), false, &out));
  ASSERT_TRUE(c.FirstStored(&out));
  EXPECT_EQ(out.SsidText(), std::string(32, 'L'));
  ASSERT_TRUE(c.LastStored(&out));
  EXPECT_EQ(out.SsidText(), "B");
  EXPECT_EQ(c.FindBySsid("nope"), nullptr);
  Configuration empty;
  EXPECT_FALSE(empty.FirstStored(&out));
  EXPECT_FALSE(empty.LastStored(&out));
}

TEST(ConfigurationList, MovesAndSwapsKeepTheCurrentProfile) {
  Configuration c;
  // Inserting D, C, B, A at the head yields A, B, C, D; A cannot move up, D cannot move down, and
  // Z is absent.
  for (const char* s : {"D", "C", "B", "A"}) c.AddOrReplaceStored(Net(s));
  c.SetCurrent(c.FindBySsid("B"));
  EXPECT_FALSE(c.MoveUp(Net("A")));
  EXPECT_FALSE(c.MoveDown(Net("D")));
  EXPECT_FALSE(c.MoveUp(Net("Z")));
  EXPECT_TRUE(c.MoveUp(Net("B")));
  EXPECT_EQ(Ssids(c), (std::vector<std::string>{"B", "A", "C", "D"}));
  EXPECT_TRUE(c.MoveDown(Net("A")));
  EXPECT_EQ(Ssids(c), (std::vector<std::string>{"B", "C", "A", "D"}));
  EXPECT_EQ(c.Current()->SsidText(), "B");

  struct Case {
    const char *a, *b;
    std::vector<std::string> after;
  };
  // Cases run in sequence on the same list: swap B and C, swap them back, swap D and B, then A
  // with itself, which changes nothing. After each, Current still names B because Swap redirects
  // the pointer.
  for (const Case& s :
       {Case{"B", "C", {"C", "B", "A", "D"}}, Case{"B", "C", {"B", "C", "A", "D"}},
        Case{"D", "B", {"D", "C", "A", "B"}}, Case{"A", "A", {"D", "C", "A", "B"}}}) {
    EXPECT_TRUE(c.Swap(s.a, s.b));
    EXPECT_EQ(Ssids(c), s.after) << s.a << s.b;
    EXPECT_EQ(c.Current()->SsidText(), "B");
  }
  EXPECT_FALSE(c.Swap("A", "Z"));
}

// The chosen network changes places with the first stored one; a network of the same name in the
// other mode stays put, and the current profile keeps naming its own network.
TEST(ConfigurationList, SwapWithFirstStoredMovesTheSameNetwork) {
  auto modes = [](const Configuration& c) {
    std::vector<std::string> out;
    for (const auto& p : c.Profiles()) out.push_back(p.SsidText() + (p.adhoc ? "(adhoc)" : ""));
    return out;
  };
  struct Case {
    const char* ssid;
    bool adhoc;
    bool found;
    std::vector<std::string> after;
  };
  for (const Case& t : {
           // For A, already the first stored entry, the list is unchanged; for Nobody the call
           // fails and changes nothing.
           Case{"Twin", false, true, {"Twin", "A", "Twin(adhoc)", "B"}},
           Case{"Twin", true, true, {"Twin(adhoc)", "Twin", "A", "B"}},
           Case{"A", false, true, {"A", "Twin", "Twin(adhoc)", "B"}},
           Case{"B", false, true, {"B", "Twin", "Twin(adhoc)", "A"}},
           Case{"Nobody", false, false, {"A", "Twin", "Twin(adhoc)", "B"}},
       }) {
    // Built as A, Twin, Twin(adhoc), B, with temporary Seen at the tail, which no case moves.
    // Current is the infrastructure Twin node, and because SwapWithFirstStored splices nodes, the
    // same pointer still names that network in every case.
    Configuration c;
    c.AddOrReplaceStored(Net("B"));
    c.AddOrReplaceStored(Net("Twin", true));
    c.AddOrReplaceStored(Net("Twin"));
    c.AddOrReplaceStored(Net("A"));
    c.AddTemporary(Net("Seen"));
    WirelessProfile* infraTwin = c.FindSameNetwork(Net("Twin"));
    c.SetCurrent(infraTwin);
    EXPECT_EQ(c.SwapWithFirstStored(Net(t.ssid, t.adhoc)), t.found) << t.ssid;
    std::vector<std::string> want = t.after;
    want.push_back("Seen");
    EXPECT_EQ(modes(c), want) << t.ssid << t.adhoc;
    EXPECT_EQ(c.Current(), infraTwin);
    EXPECT_FALSE(c.Current()->adhoc);
  }
}

TEST(ConfigurationList, CopyFromBringsPoliciesProfilesAndTheCurrentOne) {
  Configuration source;
  source.netToAcc = 2;
  source.autoCon = 1;
  source.AddOrReplaceStored(Net("S"));
  source.AddTemporary(Net("T"));
  source.SetCurrent(source.FindBySsid("T"));

  Configuration storedOnly;
  storedOnly.AddOrReplaceStored(Net("Mine"));
  // Without replace or temporaries, S is appended after Mine and T is skipped, so no copy of
  // source's current profile exists and Current stays null.
  storedOnly.CopyFrom(source, false, false);
  EXPECT_EQ(Ssids(storedOnly), (std::vector<std::string>{"Mine", "S"}));
  EXPECT_EQ(storedOnly.Current(), nullptr);
  EXPECT_EQ(storedOnly.netToAcc, 2u);

  Configuration all;
  all.AddOrReplaceStored(Net("Mine"));
  // Replacing drops Mine; the copy of T becomes current, at a different address from source's T.
  all.CopyFrom(source, true, true);
  EXPECT_EQ(Ssids(all), (std::vector<std::string>{"S", "T*"}));
  ASSERT_NE(all.Current(), nullptr);
  EXPECT_EQ(all.Current()->SsidText(), "T");
  EXPECT_NE(all.Current(), source.Current());

  // The copy constructor maps Current by position into the new list.
  Configuration copy = all;  // a copy points into its own list
  ASSERT_NE(copy.Current(), nullptr);
  EXPECT_EQ(copy.Current()->SsidText(), "T");
  EXPECT_NE(copy.Current(), all.Current());
}

TEST(ConfigurationList, RemovingTheCurrentProfileClearsIt) {
  Configuration c;
  c.AddOrReplaceStored(Net("A"));
  c.SetCurrent(c.FindBySsid("A"));
  EXPECT_TRUE(c.Remove(Net("A")));
  EXPECT_EQ(c.Current(), nullptr);
  EXPECT_FALSE(c.Remove(Net("A")));
}

}  // namespace
}  // namespace station
