// Test support for cross-process tests: a forked child running a function, and a one-way signal
// between processes. A child never outlives its test: the destructor kills and reaps it.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace platform::testing {

// Polls a condition in real time; the bound only matters when the code under test is broken.
inline bool Eventually(const std::function<bool()>& cond, int timeoutMs = 5000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A pipe that one process writes a byte to and the other waits on.
class Signal {
 public:
  Signal() {
    if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Signal() {
    for (int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  void Notify() {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(fds_[1], &c, 1);
  }
  // True when a notification arrived within `ms` real milliseconds (and consumes it).
  bool Wait(int ms) {
    pollfd p{fds_[0], POLLIN, 0};
    if (::poll(&p, 1, ms) != 1) return false;
    char c;
    return ::read(fds_[0], &c, 1) == 1;
  }

 private:
  int fds_[2] = {-1, -1};
};

// A forked child that runs `body` and exits with its result (no destructors, no gtest).
class Child {
 public:
  explicit Child(const std::function<int()>& body) {
    pid_ = ::fork();
    if (pid_ == 0) ::_exit(body());
  }
  ~Child() { Kill(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int Pid() const { return pid_; }
  bool Started() const { return pid_ > 0; }

  // The exit code once the child ends within `ms` (128 + signal when killed); -1 on timeout.
  int Wait(int ms = 5000) {
    if (code_ >= 0) return code_;
    bool done = Eventually([&] { return Exited(); }, ms);
    return done ? code_ : -1;
  }
  // Non-blocking: whether the child has ended.
  bool Exited() {
    if (code_ >= 0) return true;
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  // Whether the child sleeps in a system call now (state S in /proc/<pid>/stat): for a child with
  // nothing else to wait on, the sign that it is blocked where the test expects.
  bool Sleeping() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');  // the program name may hold spaces and parentheses
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
  }
  // kill -9 and reap.
  void Kill() {
    if (pid_ <= 0 || code_ >= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    code_ = 128 + SIGKILL;
  }

 private:
  pid_t pid_ = -1;
  int code_ = -1;
};

}  // namespace platform::testing
