/*
 * Opens TCP connections to the loopback address, sends a request in full, reads until the peer
 * closes or a time bound passes, and splits what came back into status line, lower-cased headers
 * and body. Exchange chains Connect, SendAll, ReadToClose and Parse on one fresh connection, and
 * its Fd closes the socket when it returns.
 */
#include "tests/e2e/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/text.h"

namespace e2e {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

Fd& Fd::operator=(Fd&& o) noexcept {
  // Without this check a self-move would close the descriptor it then keeps.
  if (this != &o) {
    Reset();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

void Fd::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Fd Connect(uint16_t port) {
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return Fd();
  timeval send{5, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // On failure the socket is closed by fd's destructor.
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return Fd();
  return fd;
}

bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the test process.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

Ending ReadToClose(int fd, milliseconds bound) {
  Ending e;
  const auto end = Clock::now() + bound;
  char buffer[8192];
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
    // The remaining time can round down to 0 ms, so poll waits at least 1 ms; a poll time-out or
    // error just loops until the bound ends, leaving closed false.
    if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left, 1))) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      e.bytes.append(buffer, static_cast<size_t>(n));
      continue;
    }
    // Only n == 0 (EOF) or any other recv error ends the read, and only the error counts as a
    // reset.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    e.closed = true;
    e.reset = n < 0;
    e.at = Clock::now();
    return e;
  }
  return e;
}

Answer Parse(const Ending& e) {
  Answer a;
  a.closed = e.closed;
  const size_t end = e.bytes.find("\r\n\r\n");
  // With no blank line, only the text before the first CRLF is kept, or all of it when there is
  // none.
  if (end == std::string::npos) {
    a.statusLine = e.bytes.substr(0, e.bytes.find("\r\n"));
    return a;
  }
  // The header block keeps its last CRLF so every line has a terminator; for "HTTP/1.0 200
  // OK\r\nA: b\r\n\r\nhi", end is 21, the block is 23 bytes, the body is "hi", and the one line
  // gives headers["a"] = "b".
  a.headerBlock = e.bytes.substr(0, end + 2);
  a.body = e.bytes.substr(end + 4);
  size_t at = a.headerBlock.find("\r\n");
  a.statusLine = a.headerBlock.substr(0, at);
  while (at + 2 < a.headerBlock.size()) {
    const size_t next = a.headerBlock.find("\r\n", at + 2);
    const std::string line = a.headerBlock.substr(at + 2, next - at - 2);
    const size_t colon = line.find(": ");
    // Lines without ": " are dropped, and a repeated name keeps its last value.
    if (colon != std::string::npos) {
      a.headers[common::LowerAscii(line.substr(0, colon))] = line.substr(colon + 2);
    }
    at = next;
  }
  return a;
}

Answer Exchange(uint16_t port, const std::string& request) {
  Fd fd = Connect(port);
  // A failed connect or send gives a default Answer: empty status line, closed false.
  if (fd.get() < 0 || !SendAll(fd.get(), request)) return {};
  // ReadToClose's default bound of 5000 ms applies.
  return Parse(ReadToClose(fd.get()));
}

}  // namespace e2e
