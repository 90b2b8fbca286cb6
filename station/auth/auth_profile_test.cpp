/*
 * Tests the profile record codec, password handling and the profile list. Most codec tests encode
 * FullProfile, edit single values with Set and Erase, and check what DecodeAuthProfileRecord
 * returns. Table-driven cases stream a label into each failure message so a failing case names
 * itself. The password tests cover comparison in both orders, copy and move, and the raw storage a
 * destroyed profile leaves.
 */
#include "station/auth/auth_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/registry.h"
#include "station/auth/test_support.h"

namespace station::auth {
namespace {

using namespace station::auth::testing;
using platform::REG_BINARY;
using platform::REG_DWORD;

// A text as the encoder stores it: its bytes followed by one NUL.
Bytes Sz(std::string_view s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

// The 17-byte name field as stored, NUL-padded after the name.
Bytes NameField(std::string_view s) {
  Bytes b(kProfileNameFieldSize, 0);
  std::copy(s.begin(), s.end(), b.begin());
  return b;
}

// Every optional value present, and every value distinct from the others, so that a value
// written under another name or at another place shows.
AuthProfile FullProfile() {
  AuthProfile p;
  p.SetName("Corp");
  p.nAuthenType = kEapPeap;
  p.pUserName = "alice";
  p.pUserPW = "s3cret";
  p.bUseClientCert = 0x0C;
  p.pIssuedTo = "alice@corp";
  p.pIssuedBy = "Corp CA";
  p.pSN = Bytes{0x01, 0x02, 0x03};
  p.SnLen = 3;
  // Every byte of ExpireOn differs, so the encoding test shows their order.
  p.ExpireOn = 0x01D9A1B2C3D4E5F6;
  p.bValidateSrvCert = 0x0A;
  p.bAllowInterCert = 0x0B;
  return p;
}

// The first value of that name, the one the decoder reads; null when absent.
RecordValue* Value(RecordValues& values, std::string_view name) {
  for (RecordValue& v : values) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

// Removes every value of that name, duplicates included.
void Erase(RecordValues& values, std::string_view name) {
  std::erase_if(values, [&](const RecordValue& v) { return v.name == name; });
}

// Replaces the data of the first value of that name and keeps its type; a new name is appended as
// REG_BINARY.
void Set(RecordValues& values, std::string_view name, Bytes data) {
  if (RecordValue* v = Value(values, name)) {
    v->data = std::move(data);
  } else {
    values.push_back({std::string(name), REG_BINARY, std::move(data)});
  }
}

TEST(AuthProfileRecord, NewRecordHasTheDefaults) {
  AuthProfile p;
  EXPECT_EQ(Bytes(p.szProfileName.begin(), p.szProfileName.end()), NameField("Default"));
  EXPECT_EQ(p.Name(), "Default");
  EXPECT_EQ(p.nAuthenType, 4);
  EXPECT_EQ(p.pUserName, "My Name");
  EXPECT_FALSE(p.pUserPW || p.pIssuedTo || p.pIssuedBy || p.pSN || p.TrustedRoots);
  // ORing the numeric fields checks that all five are zero at once.
  EXPECT_EQ(p.bUseClientCert | p.SnLen | p.ExpireOn | p.bValidateSrvCert | p.bAllowInterCert, 0u);
}

TEST(AuthProfileRecord, SetNameKeepsSixteenBytesAndClearsTheRest) {
  AuthProfile p;
  p.SetName("ABCDEFGHIJKLMNOPQRS");
  EXPECT_EQ(p.Name(), "ABCDEFGHIJKLMNOP");
  // Byte 16 stays NUL even when 16 characters are stored.
  EXPECT_EQ(p.szProfileName[16], 0);
  p.SetName("ab");
  EXPECT_EQ(Bytes(p.szProfileName.begin(), p.szProfileName.end()), NameField("ab"));
}

TEST(AuthProfileRecord, EncodesEveryValueInTableOrderWithSaveFlagLast) {
  const RecordValues expected = {
      {"szProfileName", REG_BINARY, NameField("Corp")},
      {"nAuthenType", REG_DWORD, U32(25)},
      {"bValidateSrvCert", REG_DWORD, U32(0x0A)},
      {"bAllowInterCert", REG_DWORD, U32(0x0B)},
      {"pUserName", REG_BINARY, Sz("alice")},
      {"pUserPW", REG_BINARY, Sz("s3cret")},
      {"bUseClientCert", REG_DWORD, U32(0x0C)},
      {"pIssuedTo", REG_BINARY, Sz("alice@corp")},
      {"pIssuedBy", REG_BINARY, Sz("Corp CA")},
      {"pSN", REG_BINARY, {0x01, 0x02, 0x03}},
      {"SnLen", REG_DWORD, U32(3)},
      {"ExpireOn", REG_BINARY, {0xF6, 0xE5, 0xD4, 0xC3, 0xB2, 0xA1, 0xD9, 0x01}},
      {"SaveFlag", REG_DWORD, U32(0x11111)},
  };
  // 0x11111 in the expected table sets all five SaveFlag bits.
  EXPECT_EQ(EncodeAuthProfileRecord(FullProfile()), expected);
  // And the loader puts each value back into its own field.
  std::optional<AuthProfile> back = DecodeAuthProfileRecord(expected);
  ASSERT_TRUE(back);
  // Decoding the hand-written table, not only the encoder's output, shows each name goes to its
  // own field.
  EXPECT_EQ(*back, FullProfile());
}

TEST(AuthProfileRecord, SaveFlagNamesExactlyTheOptionalValuesWritten) {
  struct Case {
    const char* what;
    std::function<void(AuthProfile&)> edit;
    uint32_t flag;
    std::vector<std::string> optionalNames;
  };
  // Each case edits a default profile, whose user name is present, so bit 0x1 appears in every
  // case but the one that resets it; an empty password still counts as present and sets 0x10.
  const Case cases[] = {
      {"defaults", [](AuthProfile&) {}, 0x1, {"pUserName"}},
      {"nothing optional", [](AuthProfile& p) { p.pUserName.reset(); }, 0x0, {}},
      {"password", [](AuthProfile& p) { p.pUserPW = "pw"; }, 0x11, {"pUserName", "pUserPW"}},
      {"empty password", [](AuthProfile& p) { p.pUserPW = ""; }, 0x11, {"pUserName", "pUserPW"}},
      {"issued to", [](AuthProfile& p) { p.pIssuedTo = "me"; }, 0x101, {"pUserName", "pIssuedTo"}},
      {"issued by", [](AuthProfile& p) { p.pIssuedBy = "CA"; }, 0x1001, {"pUserName", "pIssuedBy"}},
      {"serial",
       [](AuthProfile& p) {
         p.pSN = Bytes{9, 8};
         p.SnLen = 2;
       },
       0x10001,
       {"pUserName", "pSN"}},
  };
  for (const Case& c : cases) {
    AuthProfile p;
    c.edit(p);
    RecordValues values = EncodeAuthProfileRecord(p);
    EXPECT_EQ(values.back().name, "SaveFlag") << c.what;
    EXPECT_EQ(values.back().data, U32(c.flag)) << c.what;
    std::vector<std::string> optional;
    for (const RecordValue& v : values) {
      // Every optional value name starts with 'p' and no fixed one does, so this collects the
      // optional values in written order.
      if (v.name[0] == 'p') optional.push_back(v.name);
    }
    EXPECT_EQ(optional, c.optionalNames) << c.what;
  }
}

TEST(AuthProfileRecord, SerialLengthFollowsTheSerialWhenWritten) {
  AuthProfile p;
  p.pSN = Bytes(4, 0xAA);
  p.SnLen = 9;  // disagrees with the serial: the record would never load back
  RecordValues values = EncodeAuthProfileRecord(p);
  // The encoder stores the serial's length, 4, not the field's 9, so the record loads with SnLen
  // 4.
  EXPECT_EQ(Value(values, "SnLen")->data, U32(4));
  ASSERT_TRUE(DecodeAuthProfileRecord(values));
  EXPECT_EQ(DecodeAuthProfileRecord(values)->SnLen, 4);

  p.pSN = Bytes(300, 0xBB);  // SnLen has 8 bits
  values = EncodeAuthProfileRecord(p);
  // 300 bytes are cut to 255, and SnLen follows.
  EXPECT_EQ(Value(values, "SnLen")->data, U32(255));
  EXPECT_EQ(Value(values, "pSN")->data.size(), 255u);
}

TEST(AuthProfileRecord, TextsLongerThanTheReadBufferAreCutSoTheRecordLoads) {
  AuthProfile p;
  // 5000 characters exceed the 4096-byte read buffer; the encoder keeps 4095 plus the NUL.
  p.pUserName = std::string(5000, 'u');
  std::optional<AuthProfile> back = DecodeAuthProfileRecord(EncodeAuthProfileRecord(p));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pUserName, std::string(kRecordReadBuffer - 1, 'u'));
}

TEST(AuthProfileRecord, RoundTripsThroughItsValues) {
  std::vector<AuthProfile> profiles;
  profiles.push_back(AuthProfile());
  profiles.push_back(FullProfile());
  // One profile per accepted EAP type, each named after its type so a failure names it.
  for (uint8_t type : {kEapMd5, kEapTls, kEapDefenderToken, kEapLeap, kEapPeap, kEapMake}) {
    AuthProfile p;
    p.SetName("type" + std::to_string(type));
    p.nAuthenType = type;
    profiles.push_back(p);
  }
  AuthProfile noPassword = FullProfile();
  noPassword.pUserPW.reset();
  profiles.push_back(noPassword);
  AuthProfile emptyTexts;
  emptyTexts.SetName("ABCDEFGHIJKLMNOP");
  emptyTexts.pUserName = "";
  emptyTexts.pUserPW = "";
  emptyTexts.pIssuedTo = "";
  // An empty serial is written as a zero-byte pSN with SnLen 0, which still matches on load; the
  // empty texts are stored as lone NULs.
  emptyTexts.pSN = Bytes{};
  // All-ones values show that no field is narrowed on the way through.
  emptyTexts.ExpireOn = ~uint64_t{0};
  emptyTexts.bAllowInterCert = 0xFFFFFFFF;
  profiles.push_back(emptyTexts);
  AuthProfile serialOnly;  // SnLen without a stored serial stays as it was
  serialOnly.SnLen = 8;
  profiles.push_back(serialOnly);

  for (const AuthProfile& p : profiles) {
    std::optional<AuthProfile> back = DecodeAuthProfileRecord(EncodeAuthProfileRecord(p));
    ASSERT_TRUE(back) << p.Name();
    EXPECT_EQ(*back, p) << p.Name();
  }
}

TEST(AuthProfileRecord, DropsTheRecordWhenAnyReadFails) {
  struct Case {
    const char* what;
    std::function<void(RecordValues&)> edit;
  };
  // Each case edits a fresh encoding of FullProfile, where every optional value is flagged, so
  // erasing any of them must fail.
  const Case cases[] = {
      {"SaveFlag missing", [](RecordValues& v) { Erase(v, "SaveFlag"); }},
      {"SaveFlag of 3 bytes",
       [](RecordValues& v) {
         // Three bytes where a DWORD needs four.
         Set(v, "SaveFlag", {0x11, 0x11, 0x01});
       }},
      {"name missing", [](RecordValues& v) { Erase(v, "szProfileName"); }},
      {"name of 1 byte", [](RecordValues& v) { Set(v, "szProfileName", {'A'}); }},
      {"name of 18 bytes", [](RecordValues& v) { Set(v, "szProfileName", Bytes(18, 'A')); }},
      {"EAP type 5", [](RecordValues& v) { Set(v, "nAuthenType", U32(5)); }},
      {"EAP type 0", [](RecordValues& v) { Set(v, "nAuthenType", U32(0)); }},
      {"EAP type 25 + 256", [](RecordValues& v) { Set(v, "nAuthenType", U32(281)); }},
      {"EAP type of 1 byte", [](RecordValues& v) { Set(v, "nAuthenType", {25}); }},
      {"validate flag missing", [](RecordValues& v) { Erase(v, "bValidateSrvCert"); }},
      {"intermediate flag of 8 bytes",
       [](RecordValues& v) { Set(v, "bAllowInterCert", Bytes(8, 0)); }},
      {"flagged user name missing", [](RecordValues& v) { Erase(v, "pUserName"); }},
      {"flagged user name empty", [](RecordValues& v) { Set(v, "pUserName", {}); }},
      {"flagged password empty", [](RecordValues& v) { Set(v, "pUserPW", {}); }},
      {"client certificate flag missing", [](RecordValues& v) { Erase(v, "bUseClientCert"); }},
      {"flagged issued-to missing", [](RecordValues& v) { Erase(v, "pIssuedTo"); }},
      {"issued-by over the read buffer",
       [](RecordValues& v) { Set(v, "pIssuedBy", Bytes(kRecordReadBuffer + 1, 'x')); }},
      {"SnLen missing", [](RecordValues& v) { Erase(v, "SnLen"); }},
      {"serial of 7 bytes, SnLen 8",
       [](RecordValues& v) {
         // pSN has 7 bytes while SnLen says 8.
         Set(v, "pSN", Bytes(7, 1));
         Set(v, "SnLen", U32(8));
       }},
      {"SnLen above 8 bits",
       [](RecordValues& v) {
         // The serial matches the length, so only the 8-bit range check on SnLen can reject it.
         Set(v, "pSN", Bytes(256, 1));
         Set(v, "SnLen", U32(256));
       }},
      {"flagged serial missing", [](RecordValues& v) { Erase(v, "pSN"); }},
      {"ExpireOn of 7 bytes", [](RecordValues& v) { Set(v, "ExpireOn", Bytes(7, 0)); }},
      {"ExpireOn of 9 bytes", [](RecordValues& v) { Set(v, "ExpireOn", Bytes(9, 0)); }},
  };
  // The unedited record must load, so each failure below comes from its edit alone.
  ASSERT_TRUE(DecodeAuthProfileRecord(EncodeAuthProfileRecord(FullProfile())));
  for (const Case& c : cases) {
    RecordValues values = EncodeAuthProfileRecord(FullProfile());
    c.edit(values);
    EXPECT_FALSE(DecodeAuthProfileRecord(values)) << c.what;
  }
}

TEST(AuthProfileRecord, ReadsWhatTheLoaderAccepts) {
  struct Case {
    const char* what;
    std::function<void(RecordValues&)> edit;
    std::function<bool(const AuthProfile&)> check;
  };
  const Case cases[] = {
      {"name of 2 bytes",
       [](RecordValues& v) {
         // The shortest accepted name: one character and its NUL.
         Set(v, "szProfileName", {'A', 0});
       },
       [](const AuthProfile& p) { return p.Name() == "A"; }},
      {"name without NUL does not pick up the default's bytes",
       [](RecordValues& v) {
         // Without the clearing in the decoder, byte 2 would still hold the 'f' of "Default".
         Set(v, "szProfileName", {'A', 'B'});
       },
       [](const AuthProfile& p) { return p.Name() == "AB" && p.szProfileName[2] == 0; }},
      {"17-byte name without NUL ends at 16",
       [](RecordValues& v) { Set(v, "szProfileName", Bytes(17, 'N')); },
       [](const AuthProfile& p) { return p.Name() == std::string(16, 'N'); }},
      {"unflagged password is ignored", [](RecordValues& v) { Set(v, "SaveFlag", U32(0x11101)); },
       [](const AuthProfile& p) { return !p.pUserPW && p.pUserName == "alice"; }},
      {"unflagged user name keeps the default",
       [](RecordValues& v) { Set(v, "SaveFlag", U32(0x11110)); },
       [](const AuthProfile& p) { return p.pUserName == "My Name"; }},
      {"text without NUL",
       [](RecordValues& v) {
         // No NUL in the stored text: it ends at its last byte.
         Set(v, "pUserPW", {'p', 'w'});
       },
       [](const AuthProfile& p) { return p.pUserPW == "pw"; }},
      {"text with an inner NUL",
       [](RecordValues& v) { Set(v, "pIssuedTo", Sz(std::string_view("ab\0cd", 5))); },
       [](const AuthProfile& p) { return p.pIssuedTo == "ab"; }},
      {"types are not checked",
       [](RecordValues& v) {
         // Every value marked REG_SZ, the DWORDs included; the decoder reads by size alone.
         for (RecordValue& r : v) r.type = platform::REG_SZ;
       },
       [](const AuthProfile& p) { return p == FullProfile(); }},
      {"value of the read buffer's size without NUL",
       [](RecordValues& v) { Set(v, "pIssuedBy", Bytes(kRecordReadBuffer, 'x')); },
       [](const AuthProfile& p) { return p.pIssuedBy == std::string(kRecordReadBuffer - 1, 'x'); }},
      {"unknown values are ignored",
       [](RecordValues& v) {
         // A name outside kRecordValueNames.
         v.push_back({"Extra", REG_DWORD, U32(7)});
       },
       [](const AuthProfile& p) { return p == FullProfile(); }},
  };
  for (const Case& c : cases) {
    RecordValues values = EncodeAuthProfileRecord(FullProfile());
    c.edit(values);
    std::optional<AuthProfile> p = DecodeAuthProfileRecord(values);
    // ASSERT ends the test at the first case that fails to load, and the label names it.
    ASSERT_TRUE(p) << c.what;
    EXPECT_TRUE(c.check(*p)) << c.what;
  }
}

TEST(AuthProfileRecord, AbsentUserNameLoadsAsTheDefault) {
  AuthProfile p = FullProfile();
  // With pUserName absent no 0x1 bit is stored, and the decoded profile keeps the constructor's
  // default.
  p.pUserName.reset();
  std::optional<AuthProfile> back = DecodeAuthProfileRecord(EncodeAuthProfileRecord(p));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pUserName, "My Name");
}

TEST(AuthProfileRecord, WipeClearsEveryValue) {
  RecordValues values = EncodeAuthProfileRecord(FullProfile());
  WipeRecordValues(values);
  // Sizes are kept, so each value must equal that many zero bytes.
  for (const RecordValue& v : values) EXPECT_EQ(v.data, Bytes(v.data.size(), 0)) << v.name;
}

TEST(AuthProfilePassword, TakesPartInComparisons) {
  struct Case {
    std::optional<std::string> a, b;
    bool equal;
  };
  // Passwords differing at the first byte, at the last byte and in length, plus an empty password
  // against none.
  const Case cases[] = {
      {"s3cret", "s3cret", true},
      {std::nullopt, std::nullopt, true},
      {"s3cret", "s3creT", false},  // differs only in the last byte
      {"s3cret", "X3cret", false},  // only in the first
      {"s3cret", "s3cret!", false},
      {"", std::nullopt, false},
      {std::string(40, 'p'), std::string(40, 'p'), true},
  };
  for (const Case& c : cases) {
    AuthProfile a = FullProfile(), b = FullProfile();
    a.pUserPW = c.a;
    b.pUserPW = c.b;
    EXPECT_EQ(a == b, c.equal) << c.a.value_or("-") << " / " << c.b.value_or("-");
    // Both orders, since each side's presence and value must be checked against the other.
    EXPECT_EQ(b == a, c.equal) << c.a.value_or("-") << " / " << c.b.value_or("-");
  }
  // The other fields still count.
  AuthProfile other = FullProfile();
  other.bAllowInterCert = 0;
  EXPECT_FALSE(other == FullProfile());
}

TEST(AuthProfilePassword, AssignmentsCarryEveryFieldAndThePassword) {
  AuthProfile target;
  target.pUserPW = std::string(40, 'o');  // a password on the heap, replaced below
  // Copy assignment over a held password.
  target = FullProfile();
  EXPECT_EQ(target, FullProfile());
  AuthProfile source = FullProfile();
  source.pUserPW = std::string(50, 'n');
  const AuthProfile expected = source;
  // Move assignment; the move constructor is tested next.
  target = std::move(source);
  EXPECT_EQ(target, expected);
  AuthProfile moved(std::move(target));
  EXPECT_EQ(moved, expected);
  moved.WipePassword();
  EXPECT_FALSE(moved.pUserPW);
}

TEST(AuthProfilePassword, ADestroyedProfileLeavesNoPasswordBehind) {
  // Placement storage lets the test read the object's bytes after its destructor has run.
  alignas(AuthProfile) uint8_t storage[sizeof(AuthProfile)];
  auto* p = new (storage) AuthProfile(FullProfile());  // "s3cret" sits in the object itself
  const std::span<const uint8_t> password = common::AsBytes("s3cret");
  const auto holds = [&](std::span<const uint8_t> what) {
    return std::search(std::begin(storage), std::end(storage), what.begin(), what.end()) !=
           std::end(storage);
  };
  // The password must be in the storage before destruction, or the check after it would prove
  // nothing.
  ASSERT_TRUE(holds(password));
  p->~AuthProfile();
  EXPECT_FALSE(holds(password));
  EXPECT_TRUE(holds(common::AsBytes("alice")));  // the user name is no secret
}

TEST(AuthProfileList, KeepsOrderAndAtMostTenRecords) {
  AuthProfileList list;
  for (int i = 0; i < 10; ++i) {
    AuthProfile p;
    p.SetName("P" + std::to_string(i));
    EXPECT_TRUE(list.Append(p));
  }
  // The eleventh record is refused by Append and Insert alike.
  EXPECT_FALSE(list.Append(AuthProfile()));
  EXPECT_FALSE(list.Insert(0, AuthProfile()));
  EXPECT_EQ(list.Size(), 10u);
  // An oversized Assign leaves the ten records in place.
  EXPECT_FALSE(list.Assign(std::vector<AuthProfile>(11)));
  EXPECT_EQ(list.Size(), 10u);

  EXPECT_TRUE(list.Remove(0));
  // After one removal only indices 0 to 8 exist.
  EXPECT_FALSE(list.Remove(9));
  EXPECT_TRUE(list.Insert(0, AuthProfile()));
  // Insert at 0 puts the new record in front and moves P1 to index 1.
  EXPECT_EQ(list.Records().front().Name(), "Default");
  EXPECT_EQ(list.Records()[1].Name(), "P1");
  AuthProfile changed;
  changed.SetName("Changed");
  // The list is full again, so 9 is the last valid index.
  EXPECT_TRUE(list.Replace(9, changed));
  EXPECT_FALSE(list.Replace(10, changed));
  EXPECT_EQ(list.Records().back().Name(), "Changed");
}

TEST(AuthProfileList, FindsTheFirstRecordOfExactlyThatName) {
  AuthProfileList list;
  AuthProfile a;
  a.SetName("Corp");
  a.nAuthenType = kEapTls;
  // Same name as a, so Find must return the first, the TLS one.
  AuthProfile b = a;
  b.nAuthenType = kEapLeap;
  ASSERT_TRUE(list.Assign({a, b}));
  ASSERT_TRUE(list.Find("Corp"));
  EXPECT_EQ(list.Find("Corp")->nAuthenType, kEapTls);
  // A different case, a prefix and a trailing space all fail to match.
  EXPECT_FALSE(list.Find("corp"));
  EXPECT_FALSE(list.Find("Cor"));
  EXPECT_FALSE(list.Find("Corp "));
}

}  // namespace
}  // namespace station::auth
