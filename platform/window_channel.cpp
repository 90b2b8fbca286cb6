/*
 * Gives each titled window a Unix datagram socket in the run directory's windows folder, so other
 * processes can find it and post fixed-size commands to it. Register binds the socket under a
 * folder lock, taking over a socket file whose window no longer answers, and remembers the file's
 * device and inode; Close unlinks the file under the same lock only when it is still that file.
 * FindWindow and PostCommand simply connect, which succeeds only while a bound socket is alive.
 * Receive drains the non-blocking socket and drops every datagram that is not exactly one command.
 */
#include "platform/window_channel.h"

#include "platform/folder_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

#include "common/bytes.h"
#include "platform/kernel_objects.h"
#include "platform/machine.h"

namespace platform {
namespace {

std::filesystem::path WindowsDir() {
  return RunDirectory() / "windows";
}

std::string SocketName(std::string_view title) {
  return KernelObjectFileName(title) + ".sock";
}

// The address of a title's socket. When the full path does not fit sun_path (a deep machine
// root), it goes through /proc/self/fd of the open folder instead.
class SocketAddress {
 public:
  explicit SocketAddress(std::string_view title) {
    std::string full = (WindowsDir() / SocketName(title)).string();
    // sun_path must hold the path and its terminator; a longer path is reached through the open
    // folder's descriptor, which keeps it short however deep the root is.
    if (full.size() >= sizeof(addr_.sun_path)) {
      dirFd_ = ::open(WindowsDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      // On failure ok_ stays false and every user of the address gives up.
      if (dirFd_ < 0) return;
      full = "/proc/self/fd/" + std::to_string(dirFd_) + "/" + SocketName(title);
      if (full.size() >= sizeof(addr_.sun_path)) return;
    }
    addr_.sun_family = AF_UNIX;
    std::memcpy(addr_.sun_path, full.c_str(), full.size() + 1);
    path_ = full;
    ok_ = true;
  }
  ~SocketAddress() {
    if (dirFd_ >= 0) ::close(dirFd_);
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;

  bool Ok() const { return ok_; }
  const sockaddr* Addr() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  // The length is the whole structure; the terminator copied in the constructor ends the path.
  socklen_t Len() const { return sizeof(addr_); }
  const char* Path() const { return path_.c_str(); }

 private:
  sockaddr_un addr_{};
  std::string path_;
  int dirFd_ = -1;
  bool ok_ = false;
};

// Serialises registration and removal, so two starters never both take a stale title.
FolderLock WindowsLock() {
  // The lock file sits in the sockets' own folder, which Register creates before taking the lock.
  return FolderLock(WindowsDir() / ".lock");
}

// A socket connected to the title's window, or -1 when no live window has it (a stale socket
// file refuses the connection).
int ConnectTo(const SocketAddress& address) {
  if (!address.Ok()) return -1;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int rc;
  do {
    // On a datagram socket connect only sets the peer; it is refused when the file exists but
    // nothing is bound to it, which tells a dead window's leftover file from a live one.
    rc = ::connect(fd, address.Addr(), address.Len());
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A command on the wire: the id, then the parameter.
using CommandBytes = std::array<uint8_t, kWindowCommandSize>;

CommandBytes EncodeCommand(const WindowCommand& command) {
  CommandBytes bytes{};
  common::FixedWriter out(bytes);
  out.U32(command.id);
  out.U32(command.param);
  return bytes;
}

// Nothing for a datagram of another size.
std::optional<WindowCommand> DecodeCommand(std::span<const uint8_t> datagram) {
  common::ByteReader in(datagram);
  WindowCommand command;
  // The size is checked before reading, so a short or long datagram yields nothing instead of a
  // partial command.
  if (datagram.size() != kWindowCommandSize || !in.U32(&command.id) || !in.U32(&command.param)) {
    return std::nullopt;
  }
  return command;
}

}  // namespace

// The moved-from channel is left with fd -1, so its Close does nothing; dev_ and ino_ are plain
// numbers and are simply copied.
WindowChannel::WindowChannel(WindowChannel&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      title_(std::move(other.title_)),
      dev_(other.dev_),
      ino_(other.ino_) {}

WindowChannel& WindowChannel::operator=(WindowChannel&& other) noexcept {
  if (this != &other) {
    // This channel's own socket is unlinked and closed before it takes over the other's.
    Close();
    fd_ = std::exchange(other.fd_, -1);
    title_ = std::move(other.title_);
    dev_ = other.dev_;
    ino_ = other.ino_;
  }
  return *this;
}

WindowResult WindowChannel::Register(std::string_view title, WindowChannel* out) {
  // Any earlier registration held by out is closed first, so after a failure out is left closed.
  out->Close();
  if (title.empty()) return WindowResult::InvalidArgument;
  std::error_code ec;
  std::filesystem::create_directories(WindowsDir(), ec);
  FolderLock lock = WindowsLock();
  SocketAddress address(title);
  // Folder creation errors are ignored; a missing folder shows up as the lock not being held or a
  // failing bind.
  if (!lock.Held() || !address.Ok()) return WindowResult::SystemError;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return WindowResult::SystemError;
  if (::bind(fd, address.Addr(), address.Len()) != 0) {
    if (errno != EADDRINUSE) {
      ::close(fd);
      return WindowResult::SystemError;
    }
    // EADDRINUSE means a file with that name exists; a successful connect means a live window owns
    // the title.
    if (int live = ConnectTo(address); live >= 0) {
      ::close(live);
      ::close(fd);
      return WindowResult::Exists;
    }
    // Left by a window that died without closing.
    ::unlink(address.Path());
    if (::bind(fd, address.Addr(), address.Len()) != 0) {
      ::close(fd);
      return WindowResult::SystemError;
    }
  }
  struct stat st {};
  // The bound file's device and inode let Close recognise it later.
  if (::stat(address.Path(), &st) != 0) {
    ::close(fd);
    return WindowResult::SystemError;
  }
  out->fd_ = fd;
  out->title_ = std::string(title);
  out->dev_ = st.st_dev;
  out->ino_ = st.st_ino;
  return WindowResult::Ok;
}

std::vector<WindowCommand> WindowChannel::Receive() {
  std::vector<WindowCommand> commands;
  if (fd_ < 0) return commands;
  // Room for more than a command: a longer datagram, cut to a command's size, would pass for one.
  std::array<uint8_t, 2 * kWindowCommandSize> buf;
  while (true) {
    // Loops until recv fails with EAGAIN or another error, retrying on EINTR; an empty datagram
    // returns 0 and the size check drops it.
    ssize_t n = ::recv(fd_, buf.data(), buf.size(), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (auto command = DecodeCommand(std::span(buf).first(static_cast<size_t>(n)))) {
      commands.push_back(*command);
    }
  }
  return commands;
}

void WindowChannel::Close() {
  if (fd_ < 0) return;
  {
    FolderLock lock = WindowsLock();
    SocketAddress address(title_);
    struct stat st {};
    // After a stale take-over the file may be another window's; leave that one alone.
    if (lock.Held() && address.Ok() && ::stat(address.Path(), &st) == 0 && st.st_dev == dev_ &&
        st.st_ino == ino_) {
      ::unlink(address.Path());
    }
  }
  ::close(fd_);
  // The descriptor is closed even when the lock or stat failed, leaving the file for a later
  // Register to take over as stale.
  fd_ = -1;
  title_.clear();
}

bool FindWindow(std::string_view title) {
  if (title.empty()) return false;
  SocketAddress address(title);
  int fd = ConnectTo(address);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool PostCommand(std::string_view title, uint32_t id, uint32_t param) {
  if (title.empty()) return false;
  SocketAddress address(title);
  int fd = ConnectTo(address);
  if (fd < 0) return false;
  timeval tv{};
  // kPostWaitMs is split into whole seconds and microseconds (1500 gives 1 and 500000), bounding
  // how long send may block on a full receiver queue.
  tv.tv_sec = kPostWaitMs / 1000;
  tv.tv_usec = static_cast<suseconds_t>(kPostWaitMs % 1000) * 1000;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  const CommandBytes bytes = EncodeCommand({id, param});
  ssize_t n;
  do {
    // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE; success requires the whole datagram
    // to have been sent.
    n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n == static_cast<ssize_t>(bytes.size());
}

int PostCommandLine(std::string_view program, std::string_view title, const char* idText,
                    uint32_t first, uint32_t last) {
  const std::string name(program);
  char* end = nullptr;
  errno = 0;
  // The first character must be a digit, since strtoul alone accepts leading spaces and a sign, so
  // "-1" would wrap to a large value.
  const bool digits = *idText >= '0' && *idText <= '9';
  const unsigned long id = digits ? std::strtoul(idText, &end, 10) : 0;
  // Rejected: trailing characters such as the x of "12x", overflow reported through errno, and ids
  // outside first..last. The exit codes are 2 for a bad id, 1 when no window answers and 0 on
  // success.
  if (!digits || *end || errno || id < first || id > last) {
    std::fprintf(stderr, "%s: --command needs a command id from %u to %u, not %s\n", name.c_str(),
                 first, last, idText);
    return 2;
  }
  if (!PostCommand(title, static_cast<uint32_t>(id))) {
    std::fprintf(stderr, "%s: %s is not running on %s\n", name.c_str(), name.c_str(),
                 MachineRoot().c_str());
    return 1;
  }
  return 0;
}

}  // namespace platform
