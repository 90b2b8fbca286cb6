#include "sim/protocol.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "common/bytes.h"
#include "platform/machine.h"

namespace sim::wire {

std::filesystem::path SocketPath() {
  return platform::RunDirectory() / "wlansimd.sock";
}
std::filesystem::path LockPath() {
  return platform::RunDirectory() / "wlansimd.lock";
}
std::filesystem::path LogPath() {
  return platform::RunDirectory() / "wlansimd.log";
}

bool DaemonHoldsLock() {
  int fd = ::open(LockPath().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;  // no lock file: no daemon ever ran here
  int rc;
  do {
    rc = ::flock(fd, LOCK_SH | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  const bool held = rc != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

namespace {

// The address of the daemon's socket. The folder descriptor, when one was needed, stays open
// while the address is in use and is closed with it.
class SocketAddress {
 public:
  SocketAddress() = default;
  ~SocketAddress() {
    if (folder_ >= 0) ::close(folder_);
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;

  // False with *error when the socket file cannot be named.
  bool Make(const std::filesystem::path& socket, std::string* error) {
    addr_.sun_family = AF_UNIX;
    std::string path = socket.string();
    if (path.size() >= sizeof(addr_.sun_path)) {
      const std::filesystem::path folder = socket.parent_path();
      folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (folder_ < 0) {
        *error = folder.string() + ": " + std::strerror(errno);
        return false;
      }
      path = "/proc/self/fd/" + std::to_string(folder_) + "/" + socket.filename().string();
      if (path.size() >= sizeof(addr_.sun_path)) {
        *error = "socket name " + socket.filename().string() + " is too long";
        return false;
      }
    }
    std::memcpy(addr_.sun_path, path.c_str(), path.size() + 1);
    return true;
  }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t Size() const { return sizeof(addr_); }
  // Removes what is at the address (a stale socket), also through the folder descriptor.
  int Unlink(const std::filesystem::path& socket) const {
    return folder_ >= 0 ? ::unlinkat(folder_, socket.filename().c_str(), 0)
                        : ::unlink(socket.c_str());
  }

 private:
  sockaddr_un addr_{};
  int folder_ = -1;
};

}  // namespace

int ConnectSocket() {
  SocketAddress addr;
  std::string error;
  if (!addr.Make(SocketPath(), &error)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, addr.Get(), addr.Size()) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int ListenSocket(std::string* error) {
  const std::filesystem::path path = SocketPath();
  SocketAddress addr;
  std::string why;
  if (!addr.Make(path, &why)) {
    *error = "cannot name the socket " + path.string() + ": " + why;
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *error = "socket: " + std::string(std::strerror(errno));
    return -1;
  }
  if (addr.Unlink(path) != 0 && errno != ENOENT) {
    *error = "cannot remove the old socket " + path.string() + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (::bind(fd, addr.Get(), addr.Size()) != 0 || ::listen(fd, 32) != 0) {
    *error = path.string() + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

namespace {

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    // MSG_NOSIGNAL: a peer that went away is an error here, not a signal that ends the process.
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == ENOTSOCK) w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Reads exactly `n` bytes, however the stream hands them out; false at end of stream or error.
bool ReadAll(int fd, void* out, size_t n) {
  auto* p = static_cast<uint8_t*>(out);
  while (n > 0) {
    ssize_t r = ::read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeFrame(std::string_view payload) {
  std::vector<uint8_t> frame;
  frame.reserve(kFramePrefixSize + payload.size());
  common::ByteWriter w(&frame);
  w.U32(static_cast<uint32_t>(payload.size()));
  w.Text(payload);
  return frame;
}

bool WriteFrame(int fd, std::string_view payload) {
  if (payload.size() > kMaxFrame) return false;
  const std::vector<uint8_t> frame = EncodeFrame(payload);
  return WriteAll(fd, frame.data(), frame.size());
}

bool ReadFrame(int fd, std::string* payload) {
  std::array<uint8_t, kFramePrefixSize> prefix{};
  if (!ReadAll(fd, prefix.data(), prefix.size())) return false;
  const uint32_t n = common::LoadU32(prefix.data());
  if (n > kMaxFrame) return false;
  // The payload grows as its bytes arrive: a peer that claims a large frame and stops short
  // costs one step of memory, not the whole claim.
  constexpr size_t kStep = 64 * 1024;
  payload->clear();
  while (payload->size() < n) {
    const size_t at = payload->size();
    const size_t step = std::min<size_t>(kStep, n - at);
    payload->resize(at + step);
    if (!ReadAll(fd, payload->data() + at, step)) return false;
  }
  return true;
}

std::optional<std::string> FrameReader::Next(bool* bad) {
  *bad = false;
  const std::optional<uint32_t> n = common::U32At(common::AsBytes(buffer_), 0);
  if (!n) return std::nullopt;
  if (*n > kMaxFrame) {
    *bad = true;
    return std::nullopt;
  }
  const size_t end = kFramePrefixSize + *n;
  if (buffer_.size() < end) return std::nullopt;
  std::string frame = buffer_.substr(kFramePrefixSize, *n);
  buffer_.erase(0, end);
  return frame;
}

bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The lead byte gives the number of continuation bytes and the smallest code point that
    // needs that many (anything below is an overlong form).
    size_t more = 0;
    uint32_t code = 0, least = 0;
    if ((lead & 0xE0) == 0xC0) {
      more = 1;
      code = lead & 0x1Fu;
      least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      more = 2;
      code = lead & 0x0Fu;
      least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      more = 3;
      code = lead & 0x07u;
      least = 0x10000;
    } else {
      return false;  // a continuation byte, or 0xF8..0xFF
    }
    if (text.size() - i - 1 < more) return false;
    for (size_t k = 1; k <= more; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3Fu);
    }
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    i += 1 + more;
  }
  return true;
}

std::string Dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const std::string* NonUtf8Text(const nlohmann::json& j) {
  if (j.is_string()) {
    const auto& text = j.get_ref<const std::string&>();
    return IsUtf8(text) ? nullptr : &text;
  }
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (!IsUtf8(it.key())) return &it.key();
      if (const std::string* bad = NonUtf8Text(it.value())) return bad;
    }
  }
  if (j.is_array()) {
    for (const auto& e : j) {
      if (const std::string* bad = NonUtf8Text(e)) return bad;
    }
  }
  return nullptr;
}

const nlohmann::json& List(const nlohmann::json& object, const char* name) {
  static const nlohmann::json kEmpty = nlohmann::json::array();
  if (!object.is_object()) return kEmpty;
  auto it = object.find(name);
  return it != object.end() && it->is_array() ? *it : kEmpty;
}

}  // namespace sim::wire
