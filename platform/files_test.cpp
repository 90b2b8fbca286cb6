#include "platform/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/machine.h"
#include "platform/testing/temp_machine.h"

namespace platform {
namespace {

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FilesTest : public ::testing::Test {
 protected:
  testing::TempMachine machine_;
  std::filesystem::path source_ = DriversDirectory() / "ap.sys";
  std::filesystem::path target_ = DriversDirectory() / "service.sys";
};

TEST_F(FilesTest, CopyReplacesTheTargetWhole) {
  ASSERT_TRUE(WriteFileWhole(source_, std::string("new\0bytes", 9)));
  ASSERT_TRUE(WriteFileWhole(target_, "an older and longer file"));
  EXPECT_TRUE(CopyFileOverwrite(source_, target_));
  EXPECT_EQ(ReadFile(target_), std::string("new\0bytes", 9));
  EXPECT_EQ(ReadFile(source_), std::string("new\0bytes", 9));
}

TEST_F(FilesTest, CopyRefusalsLeaveTheTargetAsItWas) {
  ASSERT_TRUE(WriteFileWhole(target_, "station"));
  // A missing source never empties the target.
  EXPECT_FALSE(CopyFileOverwrite(DriversDirectory() / "missing.sys", target_));
  EXPECT_EQ(ReadFile(target_), "station");

  // A read-only target is refused until its attributes are cleared.
  ASSERT_TRUE(WriteFileWhole(source_, "access point"));
  ASSERT_TRUE(SetFileReadOnly(target_));
  EXPECT_TRUE(IsFileReadOnly(target_));
  EXPECT_FALSE(CopyFileOverwrite(source_, target_));
  EXPECT_EQ(ReadFile(target_), "station");
  ASSERT_TRUE(SetFileAttributesNormal(target_));
  EXPECT_FALSE(IsFileReadOnly(target_));
  EXPECT_TRUE(CopyFileOverwrite(source_, target_));
  EXPECT_EQ(ReadFile(target_), "access point");
}

TEST_F(FilesTest, AttributesOfAMissingFileFail) {
  EXPECT_FALSE(SetFileAttributesNormal(target_));
  EXPECT_FALSE(SetFileReadOnly(target_));
  EXPECT_FALSE(IsFileReadOnly(target_));
}

}  // namespace
}  // namespace platform
