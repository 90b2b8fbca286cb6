/*
 * Tests how DataFolder picks its base, its length limits, and its failure when the subfolder
 * cannot be made. A PlatformTestLibrary answers the platform test. The current directory is moved
 * into a fresh "work" folder under a temporary machine, so the fallback lands at a known place.
 * Each case sets the library's answer and the registry InstallDir before calling DataFolder.
 */
#include "station/auth/data_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/testing/temp_machine.h"
#include "station/auth/test_support.h"

namespace station::auth {
namespace {

namespace fs = std::filesystem;

// Runs the test inside `dir` and goes back afterwards.
class InDirectory {
 public:
  // The destructor restores the saved directory with an error_code, so a failed restore throws
  // nothing during teardown.
  explicit InDirectory(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() {
    std::error_code ec;
    fs::current_path(saved_, ec);
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path saved_;
};

class DataFolderTest : public ::testing::Test {
 protected:
  void SetInstallDir(const std::string& dir) {
    ASSERT_TRUE(platform::RegPutString(platform::RegRoot::LocalMachine, kLinkwellInstallKey,
                                       "InstallDir", dir));
  }
  // A folder path of exactly `length` characters under the machine root.
  std::string PathOfLength(size_t length) {
    // The root plus "i" is padded or cut with 'x' to the exact length, so 200 and 201 sit at and
    // just past the limit.
    std::string path = (machine_.Root() / "i").string();
    path.resize(length, 'x');
    return path;
  }

  platform::testing::TempMachine machine_;
  testing::PlatformTestLibrary library_{true};
  // Members initialise in order: work_ needs machine_'s root, and made_ creates it before in_
  // enters it. Destruction runs in reverse, so the old directory returns before the machine goes.
  fs::path work_ = machine_.Root() / "work";
  bool made_ = fs::create_directories(work_);
  InDirectory in_{work_};
};

TEST_F(DataFolderTest, BaseFollowsThePlatformThenInstallDirThenTheCurrentDirectory) {
  struct Case {
    const char* what;
    bool newer;
    std::optional<std::string> installDir;  // relative to the machine root
    fs::path expectedBase;                  // relative to the machine root
  };
  const Case cases[] = {
      {"newer platform", true, "programs/linkwell", "appdata"},
      {"newer platform without InstallDir", true, std::nullopt, "appdata"},
      {"older platform", false, "programs/linkwell", "programs/linkwell"},
      {"older platform, InstallDir with a trailing slash", false, "programs/linkwell/",
       "programs/linkwell"},
      {"older platform without InstallDir", false, std::nullopt, "work"},
      {"older platform, empty InstallDir", false, "", "work"},
  };
  for (const Case& c : cases) {
    library_.SetNewer(c.newer);
    platform::RegKey key;
    ASSERT_EQ(platform::RegCreateKey(platform::RegRoot::LocalMachine, kLinkwellInstallKey, &key),
              platform::RegResult::Ok);
    // Each case first clears InstallDir, so a value from the previous case cannot leak into a case
    // that wants none.
    platform::RegDeleteValue(key, "InstallDir");
    if (c.installDir) {
      // An empty value is stored as empty text, not a path under the root, to show that empty
      // falls back to the current directory.
      SetInstallDir(c.installDir->empty() ? "" : (machine_.Root() / *c.installDir).string());
    }
    std::optional<fs::path> folder = DataFolder();
    ASSERT_TRUE(folder) << c.what;
    const fs::path expected = machine_.Root() / c.expectedBase / "TARSEL_WLAN";
    // equivalent compares the real folders, so the trailing-slash InstallDir still matches its
    // expected base.
    EXPECT_TRUE(fs::equivalent(*folder, expected)) << c.what << ": " << *folder;
    EXPECT_TRUE(fs::is_directory(expected)) << c.what;
  }
}

TEST_F(DataFolderTest, BasePathMustBeTwoTo200Characters) {
  library_.SetNewer(false);
  struct Case {
    std::string base;
    bool accepted;
  };
  const Case cases[] = {
      {"x", false},
      {"ab", true},  // relative: under the current directory
      {PathOfLength(200), true},
      {PathOfLength(201), false},
  };
  for (const Case& c : cases) {
    SetInstallDir(c.base);
    std::optional<fs::path> folder = DataFolder();
    EXPECT_EQ(folder.has_value(), c.accepted) << c.base.size();
    // The relative "ab" resolves under the work directory, where the subfolder is checked.
    EXPECT_EQ(fs::is_directory(fs::path(c.base) / "TARSEL_WLAN"), c.accepted) << c.base.size();
  }
}

TEST_F(DataFolderTest, NothingWhenTheFolderCannotBeCreated) {
  library_.SetNewer(false);
  const fs::path file = machine_.Root() / "plain-file";
  ASSERT_TRUE(platform::RegPutString(platform::RegRoot::LocalMachine, kLinkwellInstallKey,
                                     "InstallDir", file.string()));
  { std::ofstream(file) << "not a folder"; }
  // The InstallDir names a plain file, so no subfolder can be created beneath it.
  EXPECT_FALSE(DataFolder());
}

}  // namespace
}  // namespace station::auth
