#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
  // Nor does a source that is no regular file; a FIFO does not hang the copy.
  const auto fifo = DriversDirectory() / "fifo.sys";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(CopyFileOverwrite(fifo, target_));
  EXPECT_FALSE(CopyFileOverwrite(DriversDirectory(), target_));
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

TEST_F(FilesTest, BoundedReadsTakeRegularFilesUpToTheLimit) {
  constexpr size_t kLimit = 10000;  // over one read buffer, so the cut falls between reads
  const std::string atLimit = std::string("\0start", 6) + std::string(kLimit - 6, 'x');
  const auto file = DriversDirectory() / "data.bin";

  ASSERT_TRUE(WriteFileWhole(file, "short"));
  EXPECT_EQ(ReadFileBounded(file, kLimit), "short");
  ASSERT_TRUE(WriteFileWhole(file, ""));
  EXPECT_EQ(ReadFileBounded(file, kLimit), "");
  ASSERT_TRUE(WriteFileWhole(file, atLimit));
  EXPECT_EQ(ReadFileBounded(file, kLimit), atLimit);
  EXPECT_EQ(ReadFileBounded(file, kLimit - 1), std::nullopt);
  ASSERT_TRUE(WriteFileWhole(file, atLimit + "y"));
  EXPECT_EQ(ReadFileBounded(file, kLimit), std::nullopt);
  EXPECT_EQ(ReadFileBounded(file, kLimit + 1), atLimit + "y");
  // The largest bound does not wrap around.
  EXPECT_EQ(ReadFileBounded(file, SIZE_MAX), atLimit + "y");
  ASSERT_TRUE(WriteFileWhole(file, "z"));
  EXPECT_EQ(ReadFileBounded(file, 0), std::nullopt);
}

TEST_F(FilesTest, BoundedReadsRefuseWhatIsNoRegularFile) {
  EXPECT_EQ(ReadFileBounded(DriversDirectory() / "missing.bin", 100), std::nullopt);
  EXPECT_EQ(ReadFileBounded(DriversDirectory(), 100), std::nullopt);  // a folder
  // A FIFO with no writer: opening it must not wait for one, nor reading for data.
  const auto fifo = DriversDirectory() / "pipe.inf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadFileBounded(fifo, 100), std::nullopt);
  // A link to a regular file is read through.
  ASSERT_TRUE(WriteFileWhole(source_, "linked"));
  std::filesystem::create_symlink(source_, DriversDirectory() / "link.sys");
  EXPECT_EQ(ReadFileBounded(DriversDirectory() / "link.sys", 100), "linked");
}

}  // namespace
}  // namespace platform
