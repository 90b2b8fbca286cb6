/*
 * Tests files.cpp against a temporary machine and the real kernel: whole-file copies and their
 * refusals, removal of stale temporaries, read-only attributes, bounded reads at and around the
 * limit, and the two descriptor-owning classes. DescriptorsOn inspects /proc/self/fd, so tests can
 * check which descriptors are open and with which flags, and that refusals and destructors leave
 * none behind. ReadAll drains a ReadOnlyFile in chunks of a chosen size.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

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
  // An embedded NUL and a source shorter than the old target show that the copy is binary and
  // leaves no tail of the longer file.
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
  // A folder as the source is refused as well.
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

TEST_F(FilesTest, OnlyTemporariesOfWritersThatAreGoneAreRemoved) {
  // A child that has ended stands for a writer killed mid-write; this process still writes.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  // Reaping the child frees its id, so kill(pid, 0) on it finds no process.
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string dead = target_.string() + ".tmp-" + std::to_string(gone) + "-0";
  const std::string live = target_.string() + ".tmp-" + std::to_string(getpid()) + "-3";
  const std::filesystem::path kept[] = {
      live,
      target_.string() + ".tmp-x-1",                                          // not a writer's name
      DriversDirectory() / ("other.sys.tmp-" + std::to_string(gone) + "-0"),  // another file's
      target_,
  };
  ASSERT_TRUE(WriteFileWhole(dead, "half"));
  for (const auto& file : kept) ASSERT_TRUE(WriteFileWhole(file, "x"));
  // Exactly one is removed: only dead matches "service.sys.tmp-" with a pid that no longer runs.
  // live names this process, the "x" tail has no pid, and other.sys has another prefix.
  EXPECT_EQ(RemoveLeftoverTemporaries(target_), 1);
  EXPECT_FALSE(std::filesystem::exists(dead));
  for (const auto& file : kept) EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

TEST_F(FilesTest, AttributesOfAMissingFileFail) {
  EXPECT_FALSE(SetFileAttributesNormal(target_));
  EXPECT_FALSE(SetFileReadOnly(target_));
  EXPECT_FALSE(IsFileReadOnly(target_));
}

TEST_F(FilesTest, BoundedReadsTakeRegularFilesUpToTheLimit) {
  constexpr size_t kLimit = 10000;  // over one read buffer, so the cut falls between reads
  // A leading NUL and exactly kLimit bytes in all make the at-limit content binary.
  const std::string atLimit = std::string("\0start", 6) + std::string(kLimit - 6, 'x');
  const auto file = DriversDirectory() / "data.bin";

  ASSERT_TRUE(WriteFileWhole(file, "short"));
  EXPECT_EQ(ReadFileBounded(file, kLimit), "short");
  ASSERT_TRUE(WriteFileWhole(file, ""));
  EXPECT_EQ(ReadFileBounded(file, kLimit), "");
  ASSERT_TRUE(WriteFileWhole(file, atLimit));
  EXPECT_EQ(ReadFileBounded(file, kLimit), atLimit);
  // Trace: with bound 9999 the reads ask for 8192 and then 1808 bytes, which reaches 10000, one
  // over the bound, so nothing is returned.
  EXPECT_EQ(ReadFileBounded(file, kLimit - 1), std::nullopt);
  ASSERT_TRUE(WriteFileWhole(file, atLimit + "y"));
  EXPECT_EQ(ReadFileBounded(file, kLimit), std::nullopt);
  // Raising the bound by one lets the extra byte in.
  EXPECT_EQ(ReadFileBounded(file, kLimit + 1), atLimit + "y");
  // The largest bound does not wrap around.
  EXPECT_EQ(ReadFileBounded(file, SIZE_MAX), atLimit + "y");
  ASSERT_TRUE(WriteFileWhole(file, "z"));
  // A zero bound accepts only an empty file; a single byte already exceeds it.
  EXPECT_EQ(ReadFileBounded(file, 0), std::nullopt);
}

TEST_F(FilesTest, BoundedReadsRefuseWhatIsNoRegularFile) {
  EXPECT_EQ(ReadFileBounded(DriversDirectory() / "missing.bin", 100), std::nullopt);
  EXPECT_EQ(ReadFileBounded(DriversDirectory(), 100), std::nullopt);  // a folder
  // A FIFO with no writer: opening it must not wait for one, nor reading for data.
  const auto fifo = DriversDirectory() / "pipe.inf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The kind check refuses the FIFO, so the call returns instead of hanging.
  EXPECT_EQ(ReadFileBounded(fifo, 100), std::nullopt);
  // A link to a regular file is read through.
  ASSERT_TRUE(WriteFileWhole(source_, "linked"));
  std::filesystem::create_symlink(source_, DriversDirectory() / "link.sys");
  EXPECT_EQ(ReadFileBounded(DriversDirectory() / "link.sys", 100), "linked");
}

// The descriptors this process has open on files whose path begins with `prefix`. /proc shows
// them with links resolved, and an unlinked file as "<path> (deleted)".
std::vector<int> DescriptorsOn(const std::filesystem::path& prefixPath) {
  std::vector<int> fds;
  std::error_code ec;
  // weakly_canonical resolves links the way /proc shows them, so both sides compare in the same
  // form, and a prefix match also covers the " (deleted)" suffix.
  const std::string prefix = std::filesystem::weakly_canonical(prefixPath, ec).string();
  // The iterator's own descriptor on /proc/self/fd is listed too, but it never matches a file
  // prefix.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && target.string().starts_with(prefix)) {
      fds.push_back(std::stoi(entry.path().filename().string()));
    }
  }
  return fds;
}

std::string ReadAll(ReadOnlyFile& file, size_t chunk) {
  std::string out;
  std::vector<uint8_t> buffer(chunk);
  // Stops at end of file (0) or on a read error (nullopt).
  while (std::optional<size_t> n = file.Read(buffer)) {
    if (*n == 0) break;
    out.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
  }
  return out;
}

TEST_F(FilesTest, ReadOnlyFileReadsARegularFileWithItsSizeAndTime) {
  const std::string content = std::string("\0head", 5) + std::string(3000, 'b');
  ASSERT_TRUE(WriteFileWhole(source_, content));
  // times[1] is the modification time. Its half second is dropped because only whole seconds are
  // kept, so 1234567890 is expected.
  const struct timespec times[2] = {{1'000'000'000, 0}, {1'234'567'890, 500'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source_.c_str(), times, 0), 0);

  std::optional<ReadOnlyFile> file = ReadOnlyFile::Open(source_);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Size(), content.size());
  EXPECT_EQ(file->LastWriteUnixSeconds(), 1'234'567'890);
  EXPECT_EQ(ReadAll(*file, 1024), content);
  uint8_t byte = 0;
  EXPECT_EQ(file->Read(std::span(&byte, 1)), 0u);  // stays at the end

  // Opened for reading only, blocking again after the open, and not inherited by children.
  const std::vector<int> fds = DescriptorsOn(source_);
  ASSERT_EQ(fds.size(), 1u);
  const int flags = ::fcntl(fds[0], F_GETFL);
  EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(flags & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(fds[0], F_GETFD) & FD_CLOEXEC, 0);

  // The size is the one at opening.
  ASSERT_TRUE(WriteFileWhole(source_, "other"));
  EXPECT_EQ(file->Size(), content.size());
  std::optional<ReadOnlyFile> empty = ReadOnlyFile::Open(source_);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Size(), 5u);
}

TEST_F(FilesTest, ReadOnlyFileOpensOnlyRegularFiles) {
  const auto fifo = DriversDirectory() / "pipe.htm";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(WriteFileWhole(source_, "linked"));
  std::filesystem::create_symlink(source_, DriversDirectory() / "link.htm");
  struct Case {
    const char* what;
    std::filesystem::path path;
    bool opens;
  };
  const Case cases[] = {
      {"missing", DriversDirectory() / "missing.htm", false},
      {"folder", DriversDirectory(), false},
      {"FIFO without a writer (must not wait for one)", fifo, false},
      {"link to a regular file", DriversDirectory() / "link.htm", true},
  };
  for (const Case& c : cases) {
    std::optional<ReadOnlyFile> file = ReadOnlyFile::Open(c.path);
    // Each iteration's file is destroyed before the next, so the count is 1 only for the case that
    // opened. The link counts because /proc shows the resolved source_.
    EXPECT_EQ(file.has_value(), c.opens) << c.what;
    // Nothing stays open after a refusal.
    EXPECT_EQ(DescriptorsOn(DriversDirectory()).size(), c.opens ? 1u : 0u) << c.what;
  }
}

TEST_F(FilesTest, ReadOnlyFileMovesItsDescriptor) {
  ASSERT_TRUE(WriteFileWhole(source_, "first file"));
  ASSERT_TRUE(WriteFileWhole(target_, "second"));
  std::optional<ReadOnlyFile> first = ReadOnlyFile::Open(source_);
  std::optional<ReadOnlyFile> second = ReadOnlyFile::Open(target_);
  ASSERT_TRUE(first && second);
  uint8_t head[6];
  // This reads "first " and leaves "file" for the moved object.
  ASSERT_EQ(first->Read(head), 6u);

  ReadOnlyFile moved(std::move(*first));
  first.reset();  // the moved-from object closes nothing
  EXPECT_EQ(moved.Size(), 10u);
  EXPECT_EQ(ReadAll(moved, 3), "file");  // where the reading had got to

  moved = std::move(*second);  // closes the first file
  second.reset();
  EXPECT_EQ(DescriptorsOn(source_).size(), 0u);
  EXPECT_EQ(DescriptorsOn(target_).size(), 1u);
  EXPECT_EQ(moved.Size(), 6u);
  EXPECT_EQ(ReadAll(moved, 4), "second");
}

TEST_F(FilesTest, ScratchFileLeavesNothingInTheTemporaryFolder) {
  const std::filesystem::path prefix = TempDirectory() / "CGI";
  std::optional<ScratchFile> file = ScratchFile::Create("CGI");
  ASSERT_TRUE(file);
  // The folder is already empty after Create because the name is unlinked at once.
  EXPECT_TRUE(std::filesystem::is_empty(TempDirectory()));
  // Open as "<temp>/CGI<unique> (deleted)", for reading and writing, not inherited.
  const std::vector<int> fds = DescriptorsOn(prefix);
  ASSERT_EQ(fds.size(), 1u);
  EXPECT_EQ(::fcntl(fds[0], F_GETFL) & O_ACCMODE, O_RDWR);
  EXPECT_NE(::fcntl(fds[0], F_GETFD) & FD_CLOEXEC, 0);
  std::optional<ScratchFile> other = ScratchFile::Create("CGI");
  ASSERT_TRUE(other);
  EXPECT_EQ(DescriptorsOn(prefix).size(), 2u);
  file.reset();
  other.reset();
  EXPECT_EQ(DescriptorsOn(prefix).size(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(TempDirectory()));
}

TEST_F(FilesTest, ScratchFileReadsBackWhatWasWrittenAfterRewind) {
  std::optional<ScratchFile> file = ScratchFile::Create("CGI");
  std::optional<ScratchFile> other = ScratchFile::Create("CGI");
  ASSERT_TRUE(file && other);
  // Many read buffers long, with every byte value.
  std::vector<uint8_t> content(200'000);
  // The i/256 term shifts the pattern from one 256-byte block to the next, so a chunk read back
  // from the wrong offset does not compare equal.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7 + i / 256);
  // Written as one byte, then the rest, then an empty span, which must succeed without writing
  // anything.
  ASSERT_TRUE(file->Write(std::span(content).first(1)));
  ASSERT_TRUE(file->Write(std::span(content).subspan(1)));
  ASSERT_TRUE(file->Write({}));
  ASSERT_TRUE(other->Write(std::span(content).first(3)));

  // Two passes show that Rewind lets the same content be read again.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_TRUE(file->Rewind());
    std::vector<uint8_t> back;
    std::vector<uint8_t> buffer(1024);
    while (std::optional<size_t> n = file->Read(buffer)) {
      if (*n == 0) break;
      back.insert(back.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
    }
    EXPECT_EQ(back, content);
  }
  // A write after a rewind overwrites from the start.
  ASSERT_TRUE(other->Rewind());
  const uint8_t x[] = {'x'};
  // Writing 'x' at offset 0 replaces the first byte only. The file stays 3 bytes long, as the read
  // of up to 8 bytes below shows.
  ASSERT_TRUE(other->Write(x));
  ASSERT_TRUE(other->Rewind());
  uint8_t three[8];
  ASSERT_EQ(other->Read(three), 3u);
  EXPECT_EQ(three[0], 'x');
  EXPECT_EQ(three[1], content[1]);

  ScratchFile moved(std::move(*other));
  other.reset();
  ASSERT_TRUE(moved.Rewind());
  EXPECT_EQ(moved.Read(three), 3u);
  // Assigning closes the three-byte file and takes the long one, whose read then fills all 8
  // bytes.
  moved = std::move(*file);
  ASSERT_TRUE(moved.Rewind());
  EXPECT_EQ(moved.Read(three), sizeof three);
  EXPECT_EQ(three[7], content[7]);
}

TEST_F(FilesTest, ScratchFileRefusesAPrefixThatIsAPathOrAMissingFolder) {
  // A '/' or an embedded NUL is refused before anything is created, so the folder stays empty.
  EXPECT_FALSE(ScratchFile::Create("../CGI"));
  EXPECT_FALSE(ScratchFile::Create(std::string_view("CG\0I", 4)));
  EXPECT_TRUE(std::filesystem::is_empty(TempDirectory()));
  std::filesystem::remove_all(TempDirectory());
  // Without the temporary folder mkostemp fails and Create returns nullopt.
  EXPECT_FALSE(ScratchFile::Create("CGI"));
}

TEST(IsHiddenName, ANameBeginningWithADotIsHidden) {
  struct Case {
    const char* path;
    bool hidden;
  };
  // "html/.git/" uses its last real component. "..name" is hidden because only exactly "." and
  // ".." are excluded, and "dir.d/file" is judged only by its last component.
  const Case cases[] = {
      {".hidden", true},      {"/srv/html/.htpasswd", true},
      {"html/.git/", true},   {"..name", true},
      {"visible.htm", false}, {"/srv/html/a.b", false},
      {"dir.d/file", false},  {".", false},
      {"..", false},          {"html/..", false},
      {"html/.", false},      {"", false},
      {"/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsHiddenName(c.path), c.hidden) << c.path;
}

}  // namespace
}  // namespace platform
