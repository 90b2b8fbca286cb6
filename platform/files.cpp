#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

namespace platform {
namespace {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadFileBounded(const std::filesystem::path& file, size_t maxBytes) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> result;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string data;
    char buffer[8192];
    bool ok = true;
    // One byte past `maxBytes` at most: enough to tell an oversized file (and no overflow even
    // for the largest bound).
    while (data.size() <= maxBytes) {
      const size_t want = std::min(sizeof buffer - 1, maxBytes - data.size()) + 1;
      const ssize_t n = ::read(fd, buffer, want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      data.append(buffer, static_cast<size_t>(n));
    }
    if (ok && data.size() <= maxBytes) result = std::move(data);
  }
  ::close(fd);
  return result;
}

bool WriteFileWhole(const std::filesystem::path& file, std::string_view data) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temp = file;
  temp += ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data) && fdatasync(fd) == 0;
  ok = close(fd) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(temp, file, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

bool CopyFileOverwrite(const std::filesystem::path& source, const std::filesystem::path& target) {
  if (IsFileReadOnly(target)) return false;
  const std::optional<std::string> data = ReadFileBounded(source, kMaxCopiedFileSize);
  return data && WriteFileWhole(target, *data);
}

namespace {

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

}  // namespace platform
