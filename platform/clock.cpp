/*
 * Gives the program a replaceable time source. RealClock uses the steady and system clocks and
 * real sleeps and waits. VirtualClock keeps its own millisecond counter: Sleep and Advance move it
 * forward, and WaitFor steps it toward the deadline so timed waits end without real delay.
 * GetClock returns the clock installed with SetClock, or a process-wide RealClock when none is
 * installed.
 */
#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

// The steady clock never goes backwards, but its epoch is arbitrary, so this value is only good
// for measuring intervals.
uint64_t RealClock::NowMs() {
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

int64_t RealClock::UnixMs() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

void RealClock::Sleep(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The predicate is rechecked after every wake-up; the result is false only when the time ran out
// with the predicate still false.
bool RealClock::WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lk, uint32_t ms,
                        const std::function<bool()>& pred) {
  if (ms == kInfinite) {
    cv.wait(lk, pred);
    return true;
  }
  return cv.wait_for(lk, std::chrono::milliseconds(ms), pred);
}

VirtualClock::VirtualClock(uint64_t startMs) : start_(startMs), now_(startMs) {}

uint64_t VirtualClock::NowMs() {
  std::lock_guard lock(mutex_);
  return now_;
}

// Wall time is kStartUnixMs plus the virtual time passed since construction.
int64_t VirtualClock::UnixMs() {
  std::lock_guard lock(mutex_);
  return kStartUnixMs + static_cast<int64_t>(now_ - start_);
}

void VirtualClock::Sleep(uint32_t ms) {
  {
    std::lock_guard lock(mutex_);
    now_ += ms;
    slept_ += ms;
  }
  // Nothing actually sleeps; yielding lets other threads run after the counter has moved.
  std::this_thread::yield();
}

bool VirtualClock::WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lk,
                           uint32_t ms, const std::function<bool()>& pred) {
  if (ms == kInfinite) {
    cv.wait(lk, pred);
    return true;
  }
  // The deadline is on this clock, so a wait also ends when other threads' sleeps pass it,
  // as it would in real time.
  const uint64_t deadline = NowMs() + ms;
  // Each pass waits at most 1 ms of real time for a notification, then moves virtual time forward
  // by StepMs, never past the deadline. mutex_ is taken only after the real wait returns.
  while (!pred()) {
    if (NowMs() >= deadline) return false;
    if (cv.wait_for(lk, std::chrono::milliseconds(1), pred)) return true;
    std::lock_guard lock(mutex_);
    if (now_ < deadline) now_ = std::min<uint64_t>(now_ + StepMs(), deadline);
  }
  return true;
}

// Moves time forward like Sleep, but it is not counted in TotalSleptMs.
void VirtualClock::Advance(uint64_t ms) {
  std::lock_guard lock(mutex_);
  now_ += ms;
}

uint64_t VirtualClock::TotalSleptMs() const {
  std::lock_guard lock(mutex_);
  return slept_;
}

namespace {

std::atomic<Clock*> g_clock{nullptr};

// Never destroyed: threads still running at exit may keep asking for the time.
Clock& RealClockInstance() {
  static Clock* real = new RealClock;
  return *real;
}

}  // namespace

Clock& GetClock() {
  Clock* installed = g_clock.load(std::memory_order_acquire);
  return installed ? *installed : RealClockInstance();
}

// Only the pointer is stored, so the caller keeps the clock alive while it is installed; passing
// nullptr falls back to the real clock.
void SetClock(Clock* clock) {
  g_clock.store(clock, std::memory_order_release);
}

}  // namespace platform
