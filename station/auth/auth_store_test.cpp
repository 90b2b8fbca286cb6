/*
 * Checks the authentication-profile store on a throwaway machine. Each test writes profiles with
 * WriteAuthProfiles, then inspects the raw registry subkeys and DATA0003.DAT through the fixture's
 * helpers, and reads them back with ReadAuthProfiles. SampleProfiles supplies records that differ
 * in password, user name, certificate, serial and root list. WithoutRoots and AsLoaded turn a
 * saved list into what a read is expected to return. The cases cover the profile-count gate,
 * malformed subkeys and data files, subkey removal after a shorter save, refused lists, a save
 * without a data folder, and the process-wide list.
 */
#include "station/auth/auth_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/testing/temp_machine.h"
#include "platform/trace.h"
#include "station/auth/test_support.h"
#include "station/auth/trusted_root_file.h"

namespace station::auth {
namespace {

namespace fs = std::filesystem;
using namespace station::auth::testing;
using platform::RegKey;
using platform::RegResult;
using platform::RegRoot;

// Builds a record that differs from AuthProfile's defaults only in name and EAP type, so each
// sample sets just the fields it is meant to exercise.
AuthProfile Named(std::string_view name, uint8_t type = kEapMd5) {
  AuthProfile p;
  p.SetName(name);
  p.nAuthenType = type;
  return p;
}

// Keeps list order, so comparisons of names check order as well as membership.
std::vector<std::string> Names(const std::vector<AuthProfile>& profiles) {
  std::vector<std::string> names;
  for (const AuthProfile& p : profiles) names.push_back(p.Name());
  return names;
}

// Home: password; Guest: no user name, no password; CorpTLS: client certificate with serial and
// two trusted roots; CorpPEAP: password, an empty root list, no serial.
std::vector<AuthProfile> SampleProfiles() {
  AuthProfile home = Named("Home");
  home.pUserName = "bob";
  home.pUserPW = "hunter2";
  AuthProfile guest = Named("Guest", kEapLeap);
  // Clearing the default user name leaves Guest with no optional string at all, and the round trip
  // then expects no value in its subkey whose name starts with 'p'.
  guest.pUserName.reset();
  AuthProfile tls = Named("CorpTLS", kEapTls);
  tls.bUseClientCert = 3;  // flags distinct from each other and from the other profiles'
  tls.pIssuedTo = "bob@corp.example";
  tls.pIssuedBy = "Corp Issuing CA";
  tls.pSN = Bytes{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  // SnLen matches the serial's eight bytes. A serial shorter than SnLen makes the subkey
  // malformed, as a case further down shows.
  tls.SnLen = 8;
  tls.ExpireOn = 0x01DA0000DEADBEEF;
  tls.bValidateSrvCert = 5;
  tls.bAllowInterCert = 6;
  tls.TrustedRoots =
      std::vector<TrustedRoot>{{"Brevant Root CA", {0x11, 0x22, 0x33}}, {"Other Root", {0x01}}};
  AuthProfile peap = Named("CorpPEAP", kEapPeap);
  peap.pUserName = "bob";
  peap.pUserPW = "pa ss\tword";
  peap.bValidateSrvCert = 1;
  // An engaged but empty root list, unlike Guest's absent one. Both still load as empty lists,
  // because the data file holds a record for every profile.
  peap.TrustedRoots = std::vector<TrustedRoot>{};
  return {home, guest, tls, peap};
}

// What the registry part loads: a record without a stored user name keeps the default one.
std::vector<AuthProfile> WithoutRoots(std::vector<AuthProfile> profiles) {
  for (AuthProfile& p : profiles) {
    // The expected user name is taken from a fresh AuthProfile rather than spelled out, so this
    // helper follows the default record. Roots are reset because the registry part holds no root
    // lists.
    if (!p.pUserName) p.pUserName = AuthProfile().pUserName;
    p.TrustedRoots.reset();
  }
  return profiles;
}

// What loading gives back whole: every profile has a root list too, since the data file holds a
// record for each, even an empty one.
std::vector<AuthProfile> AsLoaded(const std::vector<AuthProfile>& saved) {
  std::vector<AuthProfile> profiles = WithoutRoots(saved);
  for (size_t i = 0; i < profiles.size(); ++i) {
    // saved[i] pairs with profiles[i] because WithoutRoots keeps order and length. A saved record
    // with no root list is expected back with an empty one.
    profiles[i].TrustedRoots = saved[i].TrustedRoots.value_or(std::vector<TrustedRoot>{});
  }
  return profiles;
}

class AuthStoreTest : public ::testing::Test {
 protected:
  RegKey Key() {
    RegKey key;
    // Creating rather than opening makes any call to Key() bring the key into being, which is why
    // the fresh-machine test opens the key directly instead.
    EXPECT_EQ(platform::RegCreateKey(RegRoot::CurrentUser, kAuthProfilesKey, &key), RegResult::Ok);
    return key;
  }

  RegKey Subkey(int index) {
    RegKey sub;
    EXPECT_EQ(platform::RegOpenKey(Key(), "AuthenProf" + std::to_string(index), &sub),
              RegResult::Ok);
    return sub;
  }

  std::vector<std::string> Subkeys() {
    std::vector<std::string> names;
    std::string name;
    RegKey key = Key();
    // Enumerates by index until the registry reports anything but Ok, so a failure partway through
    // simply ends the list.
    for (uint32_t i = 0; platform::RegEnumKey(key, i, &name) == RegResult::Ok; ++i) {
      names.push_back(name);
    }
    return names;
  }

  // The values of a subkey in the order they were written.
  RecordValues Stored(int index) {
    RecordValues values;
    RegKey sub = Subkey(index);
    RecordValue v;
    // v is reused: each call overwrites its name, type and data before push_back copies it.
    for (uint32_t i = 0; platform::RegEnumValue(sub, i, &v.name, &v.type, &v.data) == RegResult::Ok;
         ++i) {
      values.push_back(v);
    }
    return values;
  }

  void Put(int index, std::string_view name, uint32_t type, const Bytes& data) {
    ASSERT_EQ(platform::RegSetValue(Subkey(index), name, type, data.data(),
                                    static_cast<uint32_t>(data.size())),
              RegResult::Ok);
  }

  // Writes raw bytes typed REG_DWORD, so tests can store counts of the wrong length, such as two
  // or eight bytes.
  void PutCount(const Bytes& data) {
    ASSERT_EQ(platform::RegSetValue(Key(), "nProfNum", platform::REG_DWORD, data.data(),
                                    static_cast<uint32_t>(data.size())),
              RegResult::Ok);
  }

  fs::path DataFile() { return platform::AppDataDirectory() / "TARSEL_WLAN" / "DATA0003.DAT"; }

  Bytes ReadDataFile() {
    std::ifstream in(DataFile(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  void WriteDataFile(const Bytes& bytes) {
    // Truncation makes a shorter case replace the earlier file wholly instead of leaving its tail
    // behind.
    std::ofstream out(DataFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  platform::testing::TempMachine machine_;
  testing::PlatformTestLibrary library_{true};
};

TEST_F(AuthStoreTest, AFreshMachineLoadsTheDefaultProfileAndCreatesNoKey) {
  EXPECT_EQ(ReadAuthProfiles(), std::vector<AuthProfile>{AuthProfile()});
  RegKey key;
  // Reading on a fresh machine must not create the key: opening it afterwards still reports
  // NotFound.
  EXPECT_EQ(platform::RegOpenKey(RegRoot::CurrentUser, kAuthProfilesKey, &key),
            RegResult::NotFound);
}

TEST_F(AuthStoreTest, RoundTripsByteForByte) {
  const std::vector<AuthProfile> profiles = SampleProfiles();
  // Collects the trace texts emitted during both the save and the read, which are checked for the
  // password at the end.
  platform::TraceCapture traces;
  ASSERT_TRUE(WriteAuthProfiles(profiles));

  EXPECT_EQ(platform::RegGetValue(RegRoot::CurrentUser, kAuthProfilesKey, "nProfNum")->data,
            U32(4));
  EXPECT_EQ(Subkeys(),
            (std::vector<std::string>{"AuthenProf0", "AuthenProf1", "AuthenProf2", "AuthenProf3"}));
  // Each subkey must match EncodeAuthProfileRecord value for value and in write order, since
  // Stored enumerates in the order the values were written.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Stored(i), EncodeAuthProfileRecord(profiles[i])) << i;

  // With and without a password, with and without a serial.
  RecordValues home = Stored(0);
  EXPECT_EQ(home[5].name, "pUserPW");
  // The password is stored with its terminating zero: eight bytes for seven characters.
  EXPECT_EQ(home[5].data, Str(std::string_view("hunter2\0", 8)));
  // SaveFlag, written last, differs between Home (0x11) and Guest (0), whose records hold
  // different optional strings.
  EXPECT_EQ(home.back().data, U32(0x11));
  RecordValues guest = Stored(1);
  EXPECT_TRUE(std::none_of(guest.begin(), guest.end(),
                           [](const RecordValue& v) { return v.name[0] == 'p'; }));
  EXPECT_EQ(guest.back().data, U32(0));
  const RecordValues tls = Stored(2);
  // CorpTLS's seven name characters are followed by ten zero bytes, 17 in all, while an 18-byte
  // name is refused as malformed below. pUserName holds the default user name, since CorpTLS sets
  // none, and ExpireOn is its eight bytes stored low byte first.
  const RecordValues tlsExpected = {
      {"szProfileName", platform::REG_BINARY, Cat({Str("CorpTLS"), Bytes(10, 0)})},
      {"nAuthenType", platform::REG_DWORD, U32(13)},
      {"bValidateSrvCert", platform::REG_DWORD, U32(5)},
      {"bAllowInterCert", platform::REG_DWORD, U32(6)},
      {"pUserName", platform::REG_BINARY, Str(std::string_view("My Name\0", 8))},
      {"bUseClientCert", platform::REG_DWORD, U32(3)},
      {"pIssuedTo", platform::REG_BINARY, Str(std::string_view("bob@corp.example\0", 17))},
      {"pIssuedBy", platform::REG_BINARY, Str(std::string_view("Corp Issuing CA\0", 16))},
      {"pSN", platform::REG_BINARY, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}},
      {"SnLen", platform::REG_DWORD, U32(8)},
      {"ExpireOn", platform::REG_BINARY, {0xEF, 0xBE, 0xAD, 0xDE, 0x00, 0x00, 0xDA, 0x01}},
      {"SaveFlag", platform::REG_DWORD, U32(0x11101)},
  };
  EXPECT_EQ(tls, tlsExpected);

  // One record per profile in list order: a length-prefixed block holding the length-prefixed
  // name, a root count, then each root's name and serial as blocks. Profiles without roots still
  // get a record with count 0, and the record count, 4, ends the file.
  const Bytes expectedFile = Cat({
      Block(Cat({Block(Str("Home")), U32(0)})),
      Block(Cat({Block(Str("Guest")), U32(0)})),
      Block(Cat({Block(Str("CorpTLS")), U32(2), Block(Str("Brevant Root CA")),
                 Block({0x11, 0x22, 0x33}), Block(Str("Other Root")), Block({0x01})})),
      Block(Cat({Block(Str("CorpPEAP")), U32(0)})),
      U32(4),
  });
  EXPECT_EQ(ReadDataFile(), expectedFile);
  // Written whole through a temporary file that is gone afterwards.
  EXPECT_EQ(std::distance(fs::directory_iterator(DataFile().parent_path()), {}), 1);

  // A read right after the write gives back the saved list, with AsLoaded's default user name and
  // empty root lists.
  EXPECT_EQ(ReadAuthProfiles(), AsLoaded(profiles));
  // The password must appear in no trace text from the write or the read.
  for (const std::string& text : traces.Texts()) {
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
  }
}

TEST_F(AuthStoreTest, ProfileCountDecidesWhetherTheRegistryIsRead) {
  struct Case {
    const char* what;
    std::optional<Bytes> count;
    std::vector<std::string> expected;
  };
  // Only the counts 2 and 10 lead to the subkeys being read. 0, 11, the maximum value, a missing
  // count and a two-byte count all fall back to the single default record. A count of 10 with four
  // subkeys loads the four that exist.
  const Case cases[] = {
      {"11", U32(11), {"Default"}},
      {"huge", U32(0xFFFFFFFF), {"Default"}},
      {"0", U32(0), {"Default"}},
      {"missing", std::nullopt, {"Default"}},
      {"2 bytes", Bytes{3, 0}, {"Default"}},
      {"2", U32(2), {"Home", "Guest"}},
      {"10 with 4 subkeys", U32(10), {"Home", "Guest", "CorpTLS", "CorpPEAP"}},
  };
  ASSERT_TRUE(WriteAuthProfiles(SampleProfiles()));
  for (const Case& c : cases) {
    // Deleting first makes the missing case truly missing, and every case starts from the same
    // subkeys written once before the loop.
    platform::RegDeleteValue(Key(), "nProfNum");
    if (c.count) PutCount(*c.count);
    std::vector<AuthProfile> loaded = ReadAuthProfiles();
    EXPECT_EQ(Names(loaded), c.expected) << c.what;
    // A fallback must return the default record whole, not just its name.
    if (c.expected.size() == 1) {
      EXPECT_EQ(loaded.front(), AuthProfile()) << c.what;
    }
  }
}

TEST_F(AuthStoreTest, MalformedSubkeyIsDroppedAndTheOthersKeepTheirOrder) {
  struct Case {
    const char* what;
    std::function<void()> spoil;  // acts on AuthenProf2 (CorpTLS)
  };
  // Every spoiling drops only CorpTLS, and Home, Guest and CorpPEAP still load in their order. The
  // spoilings are: EAP type 5, a serial shorter than SnLen, a missing SaveFlag, a four-byte
  // ExpireOn, an 18-byte name, or no subkey at all.
  const Case cases[] = {
      {"name of 18 bytes", [&] { Put(2, "szProfileName", platform::REG_BINARY, Bytes(18, 'N')); }},
      {"EAP type 5", [&] { Put(2, "nAuthenType", platform::REG_DWORD, U32(5)); }},
      {"serial of 7 bytes, SnLen 8", [&] { Put(2, "pSN", platform::REG_BINARY, Bytes(7, 1)); }},
      {"SaveFlag missing", [&] { platform::RegDeleteValue(Subkey(2), "SaveFlag"); }},
      {"ExpireOn of 4 bytes", [&] { Put(2, "ExpireOn", platform::REG_BINARY, U32(0)); }},
      {"subkey missing", [&] { platform::RegDeleteTree(Key(), "AuthenProf2"); }},
  };
  std::vector<AuthProfile> kept = AsLoaded(SampleProfiles());
  kept.erase(kept.begin() + 2);
  for (const Case& c : cases) {
    // Rewritten in each pass, so every case spoils a fresh copy rather than one an earlier case
    // already damaged.
    ASSERT_TRUE(WriteAuthProfiles(SampleProfiles()));
    c.spoil();
    EXPECT_EQ(ReadAuthProfiles(), kept) << c.what;
  }
}

TEST_F(AuthStoreTest, DataFileRecordsNamingMissingProfilesAreSkipped) {
  ASSERT_TRUE(WriteAuthProfiles(SampleProfiles()));
  const std::vector<TrustedRoot> first = {{"First", {0x01}}};
  const std::vector<TrustedRoot> gone = {{"Gone", {0x02, 0x03}}};
  const std::vector<TrustedRoot> last = {{"Last", {0x04}}, {"Last 2", {}}};
  // Root records are matched to profiles by name. Removed and Nobody name no profile and are
  // skipped, while Guest and CorpTLS, which have no record, load with no root list at all rather
  // than an empty one.
  const std::vector<TrustedRootRecord> records = {
      {"Home", first}, {"Removed", gone}, {"Nobody", {}}, {"CorpPEAP", last}};
  WriteDataFile(EncodeTrustedRootFile(records));

  std::vector<AuthProfile> loaded = ReadAuthProfiles();
  ASSERT_EQ(Names(loaded), (std::vector<std::string>{"Home", "Guest", "CorpTLS", "CorpPEAP"}));
  EXPECT_EQ(loaded[0].TrustedRoots, first);
  EXPECT_FALSE(loaded[1].TrustedRoots);
  EXPECT_FALSE(loaded[2].TrustedRoots);
  EXPECT_EQ(loaded[3].TrustedRoots, last);
}

TEST_F(AuthStoreTest, MalformedDataFilesLeaveTheRegistryPartIntact) {
  ASSERT_TRUE(WriteAuthProfiles(SampleProfiles()));
  const Bytes valid = ReadDataFile();
  struct Case {
    const char* what;
    Bytes file;
  };
  // Each damaged file, from empty or truncated to oversized counts or lengths, overlapping
  // records, noise or a file past kMaxTrustedRootFileSize, must leave the registry part as
  // written. Roots are not compared, because WithoutRoots discards them on both sides.
  const Case cases[] = {
      {"empty", {}},
      {"truncated", Bytes(valid.begin(), valid.begin() + static_cast<ptrdiff_t>(valid.size() / 2))},
      {"count huge", Cat({valid, U32(0x7FFFFFFF)})},
      {"record length huge", Cat({U32(0xFFFFFFF0), Bytes(valid.begin() + 4, valid.end())})},
      {"name length huge", Cat({U32(12), U32(0xFFFFFFFF), Str("Home"), U32(0), U32(1)})},
      {"item count huge naming a profile",
       Cat({Block(Cat({Block(Str("CorpTLS")), U32(0xFFFFFFFF), Block(Str("k")), Block({1})})),
            U32(1)})},
      {"key length huge",
       Cat({Block(Cat({Block(Str("CorpTLS")), U32(1), U32(0xFFFFFFFF), Str("k")})), U32(1)})},
      {"overlapping records",
       Cat({U32(8), Block(Str("Home")), U32(1), Block(Str("k")), Block({1}), U32(2)})},
      {"noise", Bytes(1000, 0xA5)},
      {"larger than any file we write", Bytes(kMaxTrustedRootFileSize + 1, 0)},
  };
  const std::vector<AuthProfile> registryPart = WithoutRoots(SampleProfiles());
  for (const Case& c : cases) {
    WriteDataFile(c.file);
    EXPECT_EQ(WithoutRoots(ReadAuthProfiles()), registryPart) << c.what;
  }
  fs::remove(DataFile());
  fs::create_directory(DataFile());
  // A folder where the file belongs cannot be read, and the read still returns the registry
  // records, every one with no root list.
  EXPECT_EQ(ReadAuthProfiles(), registryPart) << "a folder in place of the file";
}

TEST_F(AuthStoreTest, SavingThreeAfterFiveLeavesExactlySubkeysZeroToTwo) {
  std::vector<AuthProfile> five = SampleProfiles();
  five.push_back(Named("Fifth"));
  ASSERT_TRUE(WriteAuthProfiles(five));
  ASSERT_EQ(Subkeys().size(), 5u);

  // The last three of five, so CorpTLS, CorpPEAP and Fifth go to subkeys 0 to 2, and AuthenProf3
  // and AuthenProf4 must disappear.
  std::vector<AuthProfile> three(five.begin() + 2, five.end());
  ASSERT_TRUE(WriteAuthProfiles(three));
  EXPECT_EQ(Subkeys(), (std::vector<std::string>{"AuthenProf0", "AuthenProf1", "AuthenProf2"}));
  EXPECT_EQ(platform::RegGetDword(RegRoot::CurrentUser, kAuthProfilesKey, "nProfNum"), 3u);
  EXPECT_EQ(ReadAuthProfiles(), AsLoaded(three));
}

TEST_F(AuthStoreTest, OldCountDecidesWhichSubkeysAreRemoved) {
  struct Case {
    const char* what;
    std::optional<Bytes> oldCount;
    bool saved;
    std::vector<std::string> subkeys;
  };
  const Case cases[] = {
      // Counting up to a corrupt count would take forever; only existing subkeys are visited.
      {"huge", U32(0xFFFFFFFF), true, {"AuthenProf0", "authenprof01", "Other"}},
      {"missing: nothing removed",
       std::nullopt,
       true,
       {"AuthenProf0", "authenprof01", "AuthenProf1", "AuthenProf2", "AuthenProf3", "Other"}},
      {"8 bytes: unreadable",
       Bytes(8, 0),
       false,
       {"AuthenProf0", "authenprof01", "AuthenProf1", "AuthenProf2", "AuthenProf3", "Other"}},
  };
  // With a huge old count, only AuthenProf1 to AuthenProf3 are removed, and AuthenProf0 is
  // rewritten while "authenprof01" and "Other" stay. A missing count removes nothing but the save
  // succeeds. An eight-byte count cannot be read, so the save is refused and every subkey stays.
  for (const Case& c : cases) {
    platform::RegDeleteTree(Key(), "");
    ASSERT_TRUE(WriteAuthProfiles(SampleProfiles()));
    RegKey extra;
    ASSERT_EQ(platform::RegCreateKey(Key(), "Other", &extra), RegResult::Ok);
    ASSERT_EQ(platform::RegCreateKey(Key(), "authenprof01", &extra), RegResult::Ok);
    // Removing the count before PutCount lets the missing case store none at all.
    platform::RegDeleteValue(Key(), "nProfNum");
    if (c.oldCount) PutCount(*c.oldCount);

    EXPECT_EQ(WriteAuthProfiles(std::vector<AuthProfile>{Named("Only")}), c.saved) << c.what;
    EXPECT_EQ(Subkeys(), c.subkeys) << c.what;
  }
}

TEST_F(AuthStoreTest, RefusesAnEmptyOrOverlongList) {
  // A refused list writes nothing, neither count, subkey nor data file, even for eleven default
  // records.
  EXPECT_FALSE(WriteAuthProfiles({}));
  EXPECT_FALSE(platform::RegGetValue(RegRoot::CurrentUser, kAuthProfilesKey, "nProfNum"));
  EXPECT_FALSE(WriteAuthProfiles(std::vector<AuthProfile>(11)));
  EXPECT_FALSE(platform::RegGetValue(RegRoot::CurrentUser, kAuthProfilesKey, "nProfNum"));
  EXPECT_TRUE(Subkeys().empty());
  EXPECT_FALSE(fs::exists(DataFile()));
}

TEST_F(AuthStoreTest, WithoutADataFolderOnlyTheRegistryIsWritten) {
  // SetNewer(false) together with a 201-character install path leaves the save without a data
  // folder. The registry save still succeeds, nothing is created at that path, and the read
  // returns records with no root lists.
  library_.SetNewer(false);
  std::string tooLong = (machine_.Root() / "install").string();
  tooLong.resize(201, 'x');
  ASSERT_TRUE(platform::RegPutString(RegRoot::LocalMachine, "Software\\Brevant\\Linkwell",
                                     "InstallDir", tooLong));
  ASSERT_TRUE(WriteAuthProfiles(SampleProfiles()));
  EXPECT_FALSE(fs::exists(tooLong));
  EXPECT_EQ(Subkeys().size(), 4u);
  EXPECT_EQ(ReadAuthProfiles(), WithoutRoots(SampleProfiles()));
}

TEST_F(AuthStoreTest, ProcessWideListLoadsFindsAndSaves) {
  // The list is process-wide, so the test clears it at the end to leave later tests an empty one.
  AuthProfileList& list = TheAuthProfileList();
  ASSERT_TRUE(LoadAuthProfiles());
  EXPECT_EQ(list.Records(), std::vector<AuthProfile>{AuthProfile()});

  AuthProfile corp = SampleProfiles()[2];
  // Appending to the loaded default record gives two records, which are saved and later read back
  // as Default then CorpTLS.
  ASSERT_TRUE(list.Append(corp));
  ASSERT_TRUE(SaveAuthProfiles());
  list.Clear();
  // An empty list is refused, so the stored pair survives for the load below.
  EXPECT_FALSE(SaveAuthProfiles());

  ASSERT_TRUE(LoadAuthProfiles());
  EXPECT_EQ(Names(list.Records()), (std::vector<std::string>{"Default", "CorpTLS"}));
  // FindAuthProfile needs the whole name in the same case: neither "corptls" nor the prefix "Corp"
  // finds the record.
  ASSERT_TRUE(FindAuthProfile("CorpTLS"));
  EXPECT_EQ(*FindAuthProfile("CorpTLS"), corp);
  EXPECT_FALSE(FindAuthProfile("corptls"));
  EXPECT_FALSE(FindAuthProfile("Corp"));
  list.Clear();
}

}  // namespace
}  // namespace station::auth
