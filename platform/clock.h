// The platform clock: the time base of every wait in the system (Sleep, timed locks, timers).
//
// The real clock is the default. Tests install a VirtualClock, on which time moves only when
// somebody sleeps or waits, so waits of seconds cost nothing. Times are milliseconds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace platform {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic milliseconds since an arbitrary start.
  virtual uint64_t NowMs() = 0;
  // Calendar time: milliseconds since 1970-01-01 00:00:00 UTC (GetSystemTime), for dates people
  // and peers read (HTTP Date headers). Not monotonic on the real clock; never use it for waits.
  virtual int64_t UnixMs() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  // Waits on `cv` (with `lk` held) until `pred` holds or `ms` of this clock's time have passed
  // (kInfinite: no limit). Returns pred(). Callers notify `cv` whenever pred may have changed.
  virtual bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lk, uint32_t ms,
                       const std::function<bool()>& pred) = 0;
};

class RealClock final : public Clock {
 public:
  uint64_t NowMs() override;
  int64_t UnixMs() override;
  void Sleep(uint32_t ms) override;
  bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lk, uint32_t ms,
               const std::function<bool()>& pred) override;
};

// Sleep(ms) advances the time by ms at once (and yields). A timed wait advances the time in steps
// of at most `StepMs()` and gives other threads a short real slice (about 1 ms) per step, so a
// thread that holds a lock for a moment of real time can still release it inside the wait.
// A kInfinite wait never advances the time and blocks until pred holds.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint64_t startMs = 1'000'000);
  uint64_t NowMs() override;
  // Starts at kStartUnixMs and moves with NowMs.
  int64_t UnixMs() override;
  static constexpr int64_t kStartUnixMs = 1'767'225'600'000;  // Thu, 01 Jan 2026 00:00:00 GMT
  void Sleep(uint32_t ms) override;
  bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lk, uint32_t ms,
               const std::function<bool()>& pred) override;

  void Advance(uint64_t ms);
  uint64_t TotalSleptMs() const;  // sum of every Sleep() so far
  static constexpr uint32_t StepMs() { return 50; }

 private:
  mutable std::mutex mutex_;
  const uint64_t start_;
  uint64_t now_;
  uint64_t slept_ = 0;
};

// The process-wide clock.
Clock& GetClock();
// Installs a clock (tests); nullptr restores the real clock. The caller keeps ownership.
void SetClock(Clock* clock);

inline uint64_t NowMs() {
  return GetClock().NowMs();
}
inline void Sleep(uint32_t ms) {
  GetClock().Sleep(ms);
}
inline int64_t UnixMs() {
  return GetClock().UnixMs();
}

// Installs a VirtualClock for a scope.
class ScopedVirtualClock {
 public:
  ScopedVirtualClock() { SetClock(&clock_); }
  ~ScopedVirtualClock() { SetClock(nullptr); }
  VirtualClock& operator*() { return clock_; }
  VirtualClock* operator->() { return &clock_; }

 private:
  VirtualClock clock_;
};

}  // namespace platform
