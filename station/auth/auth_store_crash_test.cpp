// The authentication-profile save cut short at each of its steps (the state a killed process
// leaves), then the next read: the old list or the new one whole, records and trusted roots of
// one save, and nothing of the save left behind for the next one to trip over.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/testing/temp_machine.h"
#include "station/auth/auth_store.h"
#include "station/auth/data_folder.h"
#include "station/auth/test_support.h"
#include "station/auth/trusted_root_file.h"

namespace station::auth {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

AuthProfile Profile(std::string_view name, uint8_t type, std::vector<TrustedRoot> roots) {
  AuthProfile p;
  p.SetName(name);
  p.nAuthenType = type;
  p.pUserName = "user-" + std::string(name);
  p.TrustedRoots = std::move(roots);
  return p;
}

// Both lists hold "CorpTLS" with other roots, so records of one save with the file of the other
// do not pass for either.
const std::vector<AuthProfile> kOld = {
    Profile("Home", kEapMd5, {}),
    Profile("CorpTLS", kEapTls, {{"Old Root CA", {0x11, 0x22, 0x33}}, {"Old Two", {0x01}}})};
const std::vector<AuthProfile> kNew = {Profile("CorpTLS", kEapTls, {{"New Root CA", {0x44, 0x55}}}),
                                       Profile("Guest", kEapLeap, {}),
                                       Profile("Lab", kEapPeap, {{"Lab Root", {7, 8, 9}}})};

class AuthStoreCrashTest : public ::testing::Test {
 protected:
  fs::path Folder() { return platform::AppDataDirectory() / kDataSubFolder; }
  fs::path DataFile() { return Folder() / kTrustedRootFileName; }
  fs::path PendingFile() { return Folder() / (std::string(kTrustedRootFileName) + ".new"); }

  static Bytes Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  static void SetMarker() {
    ASSERT_TRUE(platform::RegPutDword(platform::RegRoot::CurrentUser, kAuthProfilesKey,
                                      "DataFilePending", 1));
  }
  static bool MarkerSet() {
    return platform::RegGetDword(platform::RegRoot::CurrentUser, kAuthProfilesKey,
                                 "DataFilePending")
        .has_value();
  }
  // Every file of the data folder that is not DATA0003.DAT itself but named after it.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(Folder())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(kTrustedRootFileName) && name != kTrustedRootFileName) {
        left.push_back(name);
      }
    }
    return left;
  }

  platform::testing::TempMachine machine_;
  testing::PlatformTestLibrary library_{true};
};

TEST_F(AuthStoreCrashTest, ASaveCutShortAtEachStepReadsAsOneSaveWhole) {
  // The two data files as whole saves write them.
  ASSERT_TRUE(WriteAuthProfiles(kNew));
  const Bytes newFile = Read(DataFile());
  ASSERT_TRUE(WriteAuthProfiles(kOld));
  const Bytes oldFile = Read(DataFile());
  ASSERT_NE(newFile, oldFile);

  struct Case {
    const char* what;
    std::function<void()> leave;  // from the old list saved whole to what the kill left
    const std::vector<AuthProfile>* expected;
  };
  // A child that has ended stands for the writer killed mid-write (a fixed number could be a
  // process that runs, whose temporary file is rightly kept).
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string temporary =
      std::string(kTrustedRootFileName) + ".new.tmp-" + std::to_string(gone) + "-0";
  const Case cases[] = {
      {"killed while writing the new file (its temporary file left)",
       [&] {
         Write(Folder() / temporary, {1, 2});
       },
       &kOld},
      {"the new file written, the records not committed", [&] { Write(PendingFile(), newFile); },
       &kOld},
      {"the records and the marker committed, the file not renamed",
       [&] {
         ASSERT_TRUE(WriteAuthProfiles(kNew));
         Write(DataFile(), oldFile);
         Write(PendingFile(), newFile);
         SetMarker();
       },
       &kNew},
      {"the file renamed, the marker not cleared",
       [&] {
         ASSERT_TRUE(WriteAuthProfiles(kNew));
         SetMarker();
       },
       &kNew},
      {"the first save of the machine committed, the file not renamed",
       [&] {
         ASSERT_TRUE(WriteAuthProfiles(kNew));
         fs::remove(DataFile());
         Write(PendingFile(), newFile);
         SetMarker();
       },
       &kNew},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : Leftovers()) fs::remove(Folder() / name);  // a case before
    ASSERT_TRUE(WriteAuthProfiles(kOld));
    ASSERT_NO_FATAL_FAILURE(c.leave());
    EXPECT_EQ(ReadAuthProfiles(), *c.expected);
    EXPECT_FALSE(MarkerSet());
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    // Read again: the repair is done once and for all.
    EXPECT_EQ(ReadAuthProfiles(), *c.expected);
  }
}

// A save after one cut short finishes or undoes the earlier one first, and then stores its own
// list whole.
TEST_F(AuthStoreCrashTest, TheNextSaveAfterACutShortSaveIsWhole) {
  ASSERT_TRUE(WriteAuthProfiles(kNew));
  const Bytes newFile = Read(DataFile());
  ASSERT_TRUE(WriteAuthProfiles(kOld));
  const Bytes oldFile = Read(DataFile());
  // The new records committed, the old file still in place.
  ASSERT_TRUE(WriteAuthProfiles(kNew));
  Write(DataFile(), oldFile);
  Write(PendingFile(), newFile);
  SetMarker();

  ASSERT_TRUE(WriteAuthProfiles(kOld));
  EXPECT_EQ(ReadAuthProfiles(), kOld);
  EXPECT_EQ(Read(DataFile()), oldFile);
  EXPECT_FALSE(MarkerSet());
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// An earlier save whose file cannot be put in place keeps its file and marker: a save now is
// refused rather than write its own file where the earlier records' file waits.
TEST_F(AuthStoreCrashTest, ASaveIsRefusedWhileAnEarlierOnesFileCannotBePutInPlace) {
  ASSERT_TRUE(WriteAuthProfiles(kNew));
  const Bytes newFile = Read(DataFile());
  Write(PendingFile(), newFile);
  SetMarker();
  fs::remove(DataFile());
  ASSERT_TRUE(fs::create_directory(DataFile()));  // a rename over it fails
  Write(DataFile() / "x", {1});

  EXPECT_FALSE(WriteAuthProfiles(kOld));
  EXPECT_EQ(Read(PendingFile()), newFile);
  EXPECT_TRUE(MarkerSet());
  fs::remove_all(DataFile());
  EXPECT_EQ(ReadAuthProfiles(), kNew);
  EXPECT_EQ(Read(DataFile()), newFile);
  EXPECT_FALSE(MarkerSet());
}

}  // namespace
}  // namespace station::auth
