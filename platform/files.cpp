/*
 * Implements whole-file replacement, bounded reads, cleanup of stale temporaries, read-only
 * attributes, two move-only descriptor owners and the hidden-name rule. WriteFileWhole writes a
 * uniquely named temporary beside the target and renames it over the target. CopyFileOverwrite
 * reuses it after a bounded read of the source, and RemoveLeftoverTemporaries recognises the same
 * names. ReadOnlyFile and ScratchFile each own one descriptor; a move hands it over and leaves -1
 * behind, and CloseDescriptor closes only non-negative ones.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "platform/machine.h"

namespace platform {
namespace {

// Loops because write may accept fewer bytes than asked; the span is advanced past each accepted
// part.
bool WriteAll(int fd, std::span<const uint8_t> data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    // 0 for a non-empty write means no progress is possible (it would loop forever).
    if (n <= 0) return false;
    data = data.subspan(static_cast<size_t>(n));
  }
  return true;
}

bool WriteAll(int fd, std::string_view data) {
  return WriteAll(fd, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

// Retries only EINTR; a short count is returned as is, and 0 means end of file.
std::optional<size_t> ReadSome(int fd, std::span<uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return std::nullopt;
  }
}

// Storing -1 afterwards makes a repeated call a no-op.
void CloseDescriptor(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

}  // namespace

std::optional<std::string> ReadFileBounded(const std::filesystem::path& file, size_t maxBytes) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> result;
  struct stat st {};
  // The check is made on the descriptor, so a folder, FIFO or device is refused without being
  // read, and O_NONBLOCK kept the open of a FIFO from waiting.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string data;
    char buffer[8192];
    bool ok = true;
    // One byte past `maxBytes` at most: enough to tell an oversized file (and no overflow even
    // for the largest bound).
    while (data.size() <= maxBytes) {
      // Asks for at most one byte beyond what is left under the bound. With maxBytes 10000 the
      // first read asks 8192 and the next min(8191, 1808) + 1 = 1809, so a larger file reaches
      // 10001, ends the loop and is refused. With maxBytes 0 a single byte is asked for, so any
      // non-empty file is refused.
      const size_t want = std::min(sizeof buffer - 1, maxBytes - data.size()) + 1;
      const ssize_t n = ::read(fd, buffer, want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      data.append(buffer, static_cast<size_t>(n));
    }
    // A read error throws away everything read so far.
    if (ok && data.size() <= maxBytes) result = std::move(data);
  }
  ::close(fd);
  return result;
}

bool WriteFileWhole(const std::filesystem::path& file, std::string_view data) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temp = file;
  // The pid and the shared atomic counter give each writer, in another process or another thread,
  // its own temporary name, and they give RemoveLeftoverTemporaries the pid to probe. O_EXCL
  // refuses a name that already exists.
  temp += ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // The data is synced before the rename, so the name is switched only after the new content has
  // been flushed.
  bool ok = WriteAll(fd, data) && fdatasync(fd) == 0;
  // close is placed first so that it runs even after a failed write, and its own failure also
  // counts.
  ok = close(fd) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(temp, file, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

int RemoveLeftoverTemporaries(const std::filesystem::path& file) {
  const std::string prefix = file.filename().string() + ".tmp-";
  std::error_code ec;
  std::filesystem::directory_iterator it(file.parent_path().empty() ? "." : file.parent_path(), ec);
  int removed = 0;
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    // "<pid>-<n>": the writer's process id comes first.
    const std::string rest = name.substr(prefix.size());
    char* end = nullptr;
    const long pid = std::strtol(rest.c_str(), &end, 10);
    // Skips tails with no leading digits, no '-' after them or a non-positive pid, for example
    // "x-1".
    if (end == rest.c_str() || *end != '-' || pid <= 0) continue;
    // kill with signal 0 only probes: success, or EPERM for another user's process, both mean a
    // process with that id exists.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;  // still writing
    std::error_code removeError;
    if (std::filesystem::remove(it->path(), removeError)) ++removed;
  }
  return removed;
}

bool CopyFileOverwrite(const std::filesystem::path& source, const std::filesystem::path& target) {
  // Checked here because rename replaces the target whatever its own permission bits are, so
  // WriteFileWhole alone would overwrite a read-only file.
  if (IsFileReadOnly(target)) return false;
  const std::optional<std::string> data = ReadFileBounded(source, kMaxCopiedFileSize);
  return data && WriteFileWhole(target, *data);
}

namespace {

// Both owner and group write bits are changed, while IsFileReadOnly looks only at the owner's.
constexpr auto kWriteBits =
    std::filesystem::perms::owner_write | std::filesystem::perms::group_write;

bool ChangeWriteBits(const std::filesystem::path& file, std::filesystem::perm_options how) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  std::filesystem::permissions(file, kWriteBits, how, ec);
  return !ec;
}

}  // namespace

bool SetFileAttributesNormal(const std::filesystem::path& file) {
  return ChangeWriteBits(file, std::filesystem::perm_options::add);
}

bool SetFileReadOnly(const std::filesystem::path& file) {
  return ChangeWriteBits(file, std::filesystem::perm_options::remove);
}

bool IsFileReadOnly(const std::filesystem::path& file) {
  std::error_code ec;
  auto status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return false;
  return (status.permissions() & std::filesystem::perms::owner_write) ==
         std::filesystem::perms::none;
}

// ---- ReadOnlyFile ----

std::optional<ReadOnlyFile> ReadOnlyFile::Open(const std::filesystem::path& file) {
  // O_NONBLOCK so that opening a FIFO does not wait for a writer; the kind is then checked on
  // the descriptor itself, so nothing swapped in after an earlier check gets through.
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // flags stays -1 when fstat fails or the file is not regular, which leads to the
  // close-and-refuse branch below.
  const int flags = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::fcntl(fd, F_GETFL) : -1;
  // Back to blocking reads for the file itself.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    CloseDescriptor(&fd);
    return std::nullopt;
  }
  // Size and modification seconds come from the same fstat and stay fixed for the object's life;
  // the nanoseconds are dropped.
  return ReadOnlyFile(fd, static_cast<uint64_t>(st.st_size),
                      static_cast<int64_t>(st.st_mtim.tv_sec));
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), mtime_(other.mtime_) {}

// The self check keeps self-assignment from closing the very descriptor it would then keep.
ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    CloseDescriptor(&fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    mtime_ = other.mtime_;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  CloseDescriptor(&fd_);
}

std::optional<size_t> ReadOnlyFile::Read(std::span<uint8_t> buffer) {
  if (fd_ < 0) return std::nullopt;
  return ReadSome(fd_, buffer);
}

// ---- ScratchFile ----

std::optional<ScratchFile> ScratchFile::Create(std::string_view prefix) {
  // The prefix is part of a name in the temporary folder, never a path of its own.
  if (prefix.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    // An embedded NUL would also cut the C string passed to mkostemp, so it is refused together
    // with '/'.
    return std::nullopt;
  }
  std::string name = (TempDirectory() / std::string(prefix)).string() + "XXXXXX";
  // mkostemp replaces the six X's in place and creates the file exclusively, open for reading and
  // writing.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // Gone from the folder at once: the open descriptor keeps the content until it is closed.
  ::unlink(name.c_str());
  return ScratchFile(fd);
}

ScratchFile::ScratchFile(ScratchFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
  if (this != &other) {
    CloseDescriptor(&fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ScratchFile::~ScratchFile() {
  CloseDescriptor(&fd_);
}

bool ScratchFile::Write(std::span<const uint8_t> data) {
  return fd_ >= 0 && WriteAll(fd_, data);
}

bool ScratchFile::Rewind() {
  return fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0;
}

std::optional<size_t> ScratchFile::Read(std::span<uint8_t> buffer) {
  if (fd_ < 0) return std::nullopt;
  return ReadSome(fd_, buffer);
}

bool IsHiddenName(const std::filesystem::path& item) {
  std::filesystem::path name = item.filename();
  // "folder/.git/" names .git too.
  if (name.empty() && item.has_relative_path()) name = item.parent_path().filename();
  const std::string& text = name.native();
  // "." and ".." stand for folders by their place, not for entries with a name.
  return text.starts_with('.') && text != "." && text != "..";
}

}  // namespace platform
