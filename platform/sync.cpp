#include "platform/sync.h"

#include <algorithm>

namespace platform {

void TimedMutex::Lock() {
  TryLockFor(kInfinite);
}

bool TimedMutex::TryLockFor(uint32_t ms) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock lk(mutex_);
  if (count_ > 0 && owner_ == self) {
    ++count_;
    return true;
  }
  if (ms == 0 && count_ > 0) return false;  // a try does not wait
  ++waiters_;
  const bool free = GetClock().WaitFor(cv_, lk, ms, [this] { return count_ == 0; });
  --waiters_;
  if (!free) return false;
  owner_ = self;
  count_ = 1;
  return true;
}

void TimedMutex::Unlock() {
  std::lock_guard lk(mutex_);
  // Like ReleaseMutex from a thread that does not own it: refused, nothing changes.
  if (count_ == 0 || owner_ != std::this_thread::get_id()) return;
  if (--count_ > 0) return;
  owner_ = std::thread::id();
  // Every waiter has its own deadline; wake them all so none sleeps past a free mutex.
  cv_.notify_all();
}

bool TimedMutex::IsLocked() const {
  std::lock_guard lk(mutex_);
  return count_ > 0;
}

unsigned TimedMutex::Waiters() const {
  std::lock_guard lk(mutex_);
  return waiters_;
}

Event::Event(bool manualReset, bool initialState) : manual_(manualReset), state_(initialState) {}

void Event::Set() {
  std::lock_guard lk(mutex_);
  state_ = true;
  cv_.notify_all();
}

void Event::Reset() {
  std::lock_guard lk(mutex_);
  state_ = false;
}

void Event::Pulse() {
  std::lock_guard lk(mutex_);
  ++pulses_;
  state_ = false;
  // Only threads already waiting may take a pulse; with none, it is lost.
  if (!manual_) pulseReleases_ = std::min(pulseReleases_ + 1, waiters_);
  cv_.notify_all();
}

bool Event::PulseReleases(uint64_t waitStart) const {
  if (waitStart == pulses_) return false;
  return manual_ || pulseReleases_ > 0;
}

bool Event::Wait(uint32_t ms) {
  std::unique_lock lk(mutex_);
  const uint64_t start = pulses_;
  ++waiters_;
  const bool signalled =
      GetClock().WaitFor(cv_, lk, ms, [&] { return state_ || PulseReleases(start); });
  if (signalled && !manual_) {
    if (PulseReleases(start)) {
      --pulseReleases_;
    } else {
      state_ = false;
    }
  }
  if (--waiters_ == 0) pulseReleases_ = 0;
  return signalled;
}

bool Event::IsSet() const {
  std::lock_guard lk(mutex_);
  return state_;
}

unsigned Event::Waiters() const {
  std::lock_guard lk(mutex_);
  return waiters_;
}

}  // namespace platform
