// A small HTTP client for the scenarios that talk to the administration server on 127.0.0.1:
// blocking connections, whole sends, reads to the server's close with a bound, and the answer
// split into status line, headers and body.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace e2e {

// An owned descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  void Reset();

 private:
  int fd_ = -1;
};

// A blocking connection to 127.0.0.1:port; invalid when the connect failed. The send time-out
// also bounds the connect (a full backlog drops the handshake instead of refusing it).
Fd Connect(uint16_t port);
bool SendAll(int fd, const std::string& bytes);

// How a connection ended, as the client saw it.
struct Ending {
  std::string bytes;                           // everything received
  bool closed = false;                         // EOF or a reset came within the bound
  bool reset = false;                          // it was a reset
  std::chrono::steady_clock::time_point at{};  // when
};

// Reads until the server closes (EOF or reset), at most `bound`.
Ending ReadToClose(int fd, std::chrono::milliseconds bound = std::chrono::milliseconds(5000));

struct Answer {
  std::string statusLine;                      // "" when nothing came back
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string headerBlock;                     // as sent, up to the blank line
  std::string body;
  bool closed = false;
};

Answer Parse(const Ending& e);

// One request on a fresh connection, read to the server's close.
Answer Exchange(uint16_t port, const std::string& request);

}  // namespace e2e
