// In-process synchronisation on the platform clock: a Win32-style mutex with timed acquisition
// and unnamed events. (Named objects shared between processes live in kernel_objects.h.)
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace platform {

// A mutex like a Win32 mutex object: the owning thread may take it again (counted), and a taker
// can give up after a time measured on the platform clock.
class TimedMutex {
 public:
  void Lock();
  // True when acquired within `ms` (kInfinite: wait for ever).
  bool TryLockFor(uint32_t ms);
  void Unlock();
  // Whether any thread holds it (a hint; may change at once).
  bool IsLocked() const;
  // Threads waiting in Lock or TryLockFor now (a hint; tests use it to know a taker is blocked).
  unsigned Waiters() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::thread::id owner_;
  unsigned count_ = 0;
  unsigned waiters_ = 0;
};

// An unnamed event (CreateEvent with no name).
class Event {
 public:
  explicit Event(bool manualReset = true, bool initialState = false);
  void Set();
  void Reset();
  // Releases the waiters present now and leaves the event reset (PulseEvent). An auto-reset
  // event releases one of them, as on Windows.
  void Pulse();
  // True when signalled within `ms` on the platform clock. An auto-reset event is reset by the
  // wait that sees it.
  bool Wait(uint32_t ms);
  bool IsSet() const;
  // Threads inside Wait now (a hint; tests use it to know a waiter is blocked).
  unsigned Waiters() const;

 private:
  bool PulseReleases(uint64_t waitStart) const;

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool manual_;
  bool state_;
  uint64_t pulses_ = 0;
  unsigned waiters_ = 0;
  // Auto-reset pulses not yet taken; only a thread already waiting at the last pulse takes one.
  unsigned pulseReleases_ = 0;
};

}  // namespace platform
