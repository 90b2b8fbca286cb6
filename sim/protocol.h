// The wire between wlansimd and its clients: a Unix stream socket at <machine root>/run/
// wlansimd.sock carrying frames of a u32 little-endian length and that many bytes of JSON. Every
// request is an object with "op"; every reply an object with "ok" and, when false, "error".
// Byte strings travel as lowercase hex (common::HexEncode).
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace sim::wire {

// Frames above this are refused (a driver buffer is at most a few KiB).
inline constexpr uint32_t kMaxFrame = 1u << 22;
// The length prefix of a frame.
inline constexpr size_t kFramePrefixSize = 4;

std::filesystem::path SocketPath();
std::filesystem::path LockPath();
std::filesystem::path LogPath();

// True while a daemon holds LockPath(): it keeps the lock until its process has ended, so a
// false here means it has really gone (its socket closed, its state written).
bool DaemonHoldsLock();

// A connected client socket to the current machine's wlansimd (close-on-exec), or -1 when
// nobody listens there. Works for a machine root of any depth (see ListenSocket).
int ConnectSocket();
// The daemon's listening socket (non-blocking, close-on-exec) at SocketPath(), replacing a stale
// socket file; -1 with *error naming the path and the reason. A socket address holds at most
// 107 bytes of path; a deeper run folder is reached through /proc/self/fd/N of the folder
// opened O_PATH, which Linux resolves for bind and connect alike.
int ListenSocket(std::string* error);

// Blocking whole-frame I/O; false on error, end of stream or an oversized frame. Writing to a
// peer that went away fails (EPIPE) and never raises SIGPIPE.
bool WriteFrame(int fd, std::string_view payload);
bool ReadFrame(int fd, std::string* payload);
// The bytes of a frame: the length prefix, then the payload (at most kMaxFrame bytes).
std::vector<uint8_t> EncodeFrame(std::string_view payload);

// Collects bytes read without blocking and hands out whole frames.
class FrameReader {
 public:
  void Feed(const char* data, size_t size) { buffer_.append(data, size); }
  // The next whole frame; nullopt when incomplete. *bad is set for an oversized frame.
  std::optional<std::string> Next(bool* bad);

 private:
  std::string buffer_;
};

// JSON strings hold UTF-8 only: true when `text` is well-formed UTF-8 (no overlong forms, no
// UTF-16 surrogates, nothing past U+10FFFF), the same rule nlohmann::json applies when it dumps.
bool IsUtf8(std::string_view text);
// `value` as compact JSON text. Never throws: text that is not UTF-8 (raw bytes a driver request
// left in a reply) comes out with U+FFFD in place of each bad sequence.
std::string Dump(const nlohmann::json& value);
// The first text of `j` (object key or string value, at any depth) that is not UTF-8, or nullptr.
// JSON carries UTF-8 only, so a request holding one cannot be sent.
const std::string* NonUtf8Text(const nlohmann::json& j);

// A field of a message from another process, read without trusting its type (json::value
// throws on a field of another type): `fallback` when it is missing or not of T's kind.
template <typename T>
T Field(const nlohmann::json& object, const char* name, T fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(name);
  if (it == object.end()) return fallback;
  if constexpr (std::is_same_v<T, std::string>) {
    return it->is_string() ? it->template get<std::string>() : fallback;
  } else if constexpr (std::is_same_v<T, bool>) {
    return it->is_boolean() ? it->template get<bool>() : fallback;
  } else {
    return it->is_number_integer() ? it->template get<T>() : fallback;
  }
}
// A field that is an array, or an empty array.
const nlohmann::json& List(const nlohmann::json& object, const char* name);

}  // namespace sim::wire
