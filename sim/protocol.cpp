#include "sim/protocol.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

bool WriteAll(int fd, const char* p, size_t n) {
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

bool ReadAll(int fd, char* p, size_t n) {
  while (n > 0) {
    ssize_t r = ::read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

uint32_t DecodeLength(const char* p) {
  auto b = reinterpret_cast<const uint8_t*>(p);
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

}  // namespace

bool WriteFrame(int fd, std::string_view payload) {
  if (payload.size() > kMaxFrame) return false;
  auto n = static_cast<uint32_t>(payload.size());
  std::string frame;
  frame.reserve(4 + payload.size());
  for (int i = 0; i < 4; ++i) frame.push_back(static_cast<char>(n >> (8 * i)));
  frame.append(payload);
  return WriteAll(fd, frame.data(), frame.size());
}

bool ReadFrame(int fd, std::string* payload) {
  char head[4];
  if (!ReadAll(fd, head, 4)) return false;
  uint32_t n = DecodeLength(head);
  if (n > kMaxFrame) return false;
  payload->assign(n, '\0');
  return ReadAll(fd, payload->data(), n);
}

std::optional<std::string> FrameReader::Next(bool* bad) {
  *bad = false;
  if (buffer_.size() < 4) return std::nullopt;
  uint32_t n = DecodeLength(buffer_.data());
  if (n > kMaxFrame) {
    *bad = true;
    return std::nullopt;
  }
  if (buffer_.size() < 4 + static_cast<size_t>(n)) return std::nullopt;
  std::string frame = buffer_.substr(4, n);
  buffer_.erase(0, 4 + static_cast<size_t>(n));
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

std::string Hex(const uint8_t* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 15]);
  }
  return out;
}

bool Unhex(std::string_view text, std::vector<uint8_t>* out) {
  if (text.size() % 2 != 0) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out->clear();
  out->reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return true;
}

}  // namespace sim::wire
