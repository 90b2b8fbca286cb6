// Whole-file writes and copies: readers see the old file or the new one, never a half-written
// one. A file without its owner's write permission stands for a Windows read-only file. Bounded
// reads of files whose size and kind nobody vouches for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The whole content of `file` when it is a regular file of at most `maxBytes` bytes; nullopt when
// it is missing, unreadable, larger, or not a regular file (a folder, a FIFO, a device). The kind
// is checked on the opened descriptor, and the open does not block, so neither a FIFO nor a file
// swapped in after an earlier check can hang the reader.
std::optional<std::string> ReadFileBounded(const std::filesystem::path& file, size_t maxBytes);

// Writes `data` to a temporary file beside `file`, syncs it and renames it over `file`.
// False (and no temporary left behind) on any failure.
bool WriteFileWhole(const std::filesystem::path& file, std::string_view data);
// A process killed inside WriteFileWhole leaves its temporary file ("<file>.tmp-<pid>-<n>").
// Removes those of `file` whose process no longer runs; the number removed.
int RemoveLeftoverTemporaries(const std::filesystem::path& file);

// CopyFileA(source, target, FALSE): copies `source` over `target` (temporary file, then rename).
// False when the source cannot be read (ReadFileBounded: a regular file of at most
// kMaxCopiedFileSize bytes; the files copied are drivers, which are small) or the target is
// read-only (Windows refuses to replace a read-only file; clear its attributes first); the target
// is then left as it was.
inline constexpr size_t kMaxCopiedFileSize = 16 * 1024 * 1024;
bool CopyFileOverwrite(const std::filesystem::path& source, const std::filesystem::path& target);
// SetFileAttributesA(file, FILE_ATTRIBUTE_NORMAL): clears the read-only attribute. False when the
// file is missing.
bool SetFileAttributesNormal(const std::filesystem::path& file);
// Sets the read-only attribute (the installer does this for driver files). False when missing.
bool SetFileReadOnly(const std::filesystem::path& file);
// True when the file exists and is read-only.
bool IsFileReadOnly(const std::filesystem::path& file);

// A file opened for sequential reading (CreateFile with shared read): only a regular file opens
// (the kind checked on the opened descriptor, the open never blocks on a FIFO). Move-only.
class ReadOnlyFile {
 public:
  static std::optional<ReadOnlyFile> Open(const std::filesystem::path& file);
  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // Reads at most buffer.size() bytes at the current position: the count read, 0 at the end,
  // nullopt on a read error.
  std::optional<size_t> Read(std::span<uint8_t> buffer);
  // Size and last-write time (seconds since 1970, UTC) when it was opened.
  uint64_t Size() const { return size_; }
  int64_t LastWriteUnixSeconds() const { return mtime_; }

 private:
  ReadOnlyFile(int fd, uint64_t size, int64_t mtime) : fd_(fd), size_(size), mtime_(mtime) {}
  int fd_ = -1;
  uint64_t size_ = 0;
  int64_t mtime_ = 0;
};

// A temporary file in the machine's temporary folder named <prefix> and a unique tail, opened
// for reading and writing and deleted when closed (it is unlinked at once, so nothing is left
// behind even when the process dies). Move-only.
class ScratchFile {
 public:
  // nullopt when the file cannot be made.
  static std::optional<ScratchFile> Create(std::string_view prefix);
  ScratchFile(ScratchFile&& other) noexcept;
  ScratchFile& operator=(ScratchFile&& other) noexcept;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile();

  // Writes all of `data` at the current position; false on failure (disk full ...).
  bool Write(std::span<const uint8_t> data);
  // Back to the start, for reading what was written.
  bool Rewind();
  // As ReadOnlyFile::Read.
  std::optional<size_t> Read(std::span<uint8_t> buffer);

 private:
  explicit ScratchFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// FILE_ATTRIBUTE_HIDDEN: a file or folder whose name starts with a dot.
bool IsHiddenName(const std::filesystem::path& item);

}  // namespace platform
