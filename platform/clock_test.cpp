#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>

namespace platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A flag other threads raise, with the mutex and condition variable a wait needs.
struct Flag {
  std::mutex mutex;
  std::condition_variable cv;
  bool raised = false;
  unsigned checks = 0;  // how often a wait looked at the flag

  void Raise() {
    std::lock_guard lock(mutex);
    raised = true;
    cv.notify_all();
  }
  bool WaitOn(Clock& clock, uint32_t ms) {
    std::unique_lock lock(mutex);
    return clock.WaitFor(cv, lock, ms, [this] {
      ++checks;
      return raised;
    });
  }
  // True once a wait found the flag down. The waiter holds the mutex from that check until it
  // blocks, so when this sees the check, the waiter is blocked (or still checking under it).
  bool WaiterBlocked() {
    std::lock_guard lock(mutex);
    return checks > 0 && !raised;
  }
};

// Lets `ms` of real time pass, watched on the real clock.
void LetRealTimePass(uint32_t ms) {
  RealClock real;
  const uint64_t until = real.NowMs() + ms;
  while (real.NowMs() < until) std::this_thread::sleep_for(milliseconds(1));
}

TEST(ClockVirtual, TimeMovesOnlyWithSleepsAndAdvance) {
  VirtualClock clock(5000);
  EXPECT_EQ(clock.NowMs(), 5000u);
  LetRealTimePass(20);
  EXPECT_EQ(clock.NowMs(), 5000u);

  clock.Sleep(250);
  EXPECT_EQ(clock.NowMs(), 5250u);
  clock.Advance(50);
  EXPECT_EQ(clock.NowMs(), 5300u);
  clock.Sleep(0);
  clock.Sleep(30000);
  EXPECT_EQ(clock.NowMs(), 35300u);
  EXPECT_EQ(clock.TotalSleptMs(), 30250u);
}

TEST(ClockVirtual, CalendarTimeStartsOnTheFixedDayAndMovesWithTheClock) {
  VirtualClock clock(5000);
  constexpr int64_t kStart = VirtualClock::kStartUnixMs;
  EXPECT_EQ(clock.UnixMs(), kStart);
  // Thu, 01 Jan 2026 00:00:00 GMT, so dates in tests are fixed.
  const time_t seconds = kStart / 1000;
  struct tm utc {};
  ASSERT_NE(gmtime_r(&seconds, &utc), nullptr);
  EXPECT_EQ(kStart % 1000, 0);
  EXPECT_EQ(utc.tm_year + 1900, 2026);
  EXPECT_EQ(utc.tm_mon, 0);
  EXPECT_EQ(utc.tm_mday, 1);
  EXPECT_EQ(utc.tm_wday, 4);
  EXPECT_EQ(utc.tm_hour + utc.tm_min + utc.tm_sec, 0);

  LetRealTimePass(20);
  EXPECT_EQ(clock.UnixMs(), kStart);
  clock.Advance(1500);
  EXPECT_EQ(clock.UnixMs(), kStart + 1500);
  clock.Sleep(250);
  EXPECT_EQ(clock.UnixMs(), kStart + 1750);
  Flag flag;
  EXPECT_FALSE(flag.WaitOn(clock, 120));
  EXPECT_EQ(clock.UnixMs(), kStart + 1870);
  EXPECT_EQ(clock.NowMs(), 5000u + 1870u);
}

TEST(ClockVirtual, TimedWaitThatTimesOutAdvancesByItsTimeoutQuickly) {
  VirtualClock clock;
  Flag flag;
  const auto realStart = steady_clock::now();
  const uint64_t start = clock.NowMs();
  // Not a multiple of the step: the last step must stop at the deadline.
  EXPECT_FALSE(flag.WaitOn(clock, 3010));
  EXPECT_EQ(clock.NowMs() - start, 3010u);
  EXPECT_LT(steady_clock::now() - realStart, milliseconds(2000));
  EXPECT_EQ(clock.TotalSleptMs(), 0u);
}

TEST(ClockVirtual, ZeroWaitOnlyChecksThePredicate) {
  VirtualClock clock;
  Flag flag;
  const uint64_t start = clock.NowMs();
  EXPECT_FALSE(flag.WaitOn(clock, 0));
  flag.Raise();
  EXPECT_TRUE(flag.WaitOn(clock, 0));
  EXPECT_EQ(clock.NowMs(), start);
}

TEST(ClockVirtual, TimedWaitEndsWhenThePredicateHolds) {
  VirtualClock clock;
  Flag flag;
  const uint64_t start = clock.NowMs();
  // Raise once the waiter has moved the clock, so the wait is surely under way.
  std::thread raiser([&] {
    while (clock.NowMs() < start + 500) std::this_thread::sleep_for(milliseconds(1));
    flag.Raise();
  });
  EXPECT_TRUE(flag.WaitOn(clock, 60000));
  raiser.join();
  const uint64_t waited = clock.NowMs() - start;
  EXPECT_GE(waited, 500u);
  EXPECT_LT(waited, 60000u);
}

TEST(ClockVirtual, InfiniteWaitDoesNotMoveTime) {
  VirtualClock clock;
  Flag flag;
  const uint64_t start = clock.NowMs();
  std::thread raiser([&] {
    // Raise once the waiter is blocked and has stayed so for a while of real time: a wait that
    // stepped the clock would move it meanwhile.
    for (int i = 0; i < 10000 && !flag.WaiterBlocked(); ++i) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    LetRealTimePass(20);
    flag.Raise();
  });
  EXPECT_TRUE(flag.WaitOn(clock, kInfinite));
  raiser.join();
  EXPECT_EQ(clock.NowMs(), start);
}

TEST(ClockVirtual, OtherThreadsSleepsCountAgainstATimedWait) {
  VirtualClock clock;
  Flag flag;
  const uint64_t start = clock.NowMs();
  std::thread waiter([&] { EXPECT_FALSE(flag.WaitOn(clock, 60000)); });
  while (clock.NowMs() == start) std::this_thread::sleep_for(milliseconds(1));
  clock.Sleep(100000);
  waiter.join();
  // The sleep passed the waiter's deadline, so it stopped without adding its whole timeout.
  EXPECT_LT(clock.NowMs() - start, 100000u + 60000u);
}

TEST(ClockReal, SleepAndTimedWaitTakeRealTime) {
  RealClock clock;
  const uint64_t start = clock.NowMs();
  clock.Sleep(20);
  EXPECT_GE(clock.NowMs() - start, 20u);

  Flag flag;
  const auto realStart = steady_clock::now();
  EXPECT_FALSE(flag.WaitOn(clock, 30));
  EXPECT_GE(steady_clock::now() - realStart, milliseconds(30));
  flag.Raise();
  EXPECT_TRUE(flag.WaitOn(clock, kInfinite));
}

TEST(ClockReal, CalendarTimeIsTheSystemClock) {
  RealClock clock;
  const auto systemMs = [] {
    return std::chrono::duration_cast<milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const int64_t before = systemMs();
  const int64_t unixMs = clock.UnixMs();
  const int64_t after = systemMs();
  EXPECT_GE(unixMs, before);
  EXPECT_LE(unixMs, after);
}

TEST(ClockGlobal, ScopedVirtualClockReplacesAndRestoresTheRealClock) {
  EXPECT_NE(dynamic_cast<RealClock*>(&GetClock()), nullptr);
  {
    ScopedVirtualClock scoped;
    EXPECT_EQ(&GetClock(), &*scoped);
    const uint64_t start = NowMs();
    Sleep(3000);
    EXPECT_EQ(NowMs() - start, 3000u);
    EXPECT_EQ(scoped->TotalSleptMs(), 3000u);
    EXPECT_EQ(UnixMs(), VirtualClock::kStartUnixMs + 3000);
  }
  EXPECT_NE(dynamic_cast<RealClock*>(&GetClock()), nullptr);
}

TEST(ClockGlobal, SwappingWhileOtherThreadsReadIsSafe) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i) {
    readers.emplace_back([&] {
      while (!stop) EXPECT_GT(NowMs(), 0u);
    });
  }
  VirtualClock a, b;
  for (int i = 0; i < 1000; ++i) SetClock(i % 2 ? &a : &b);
  SetClock(nullptr);
  stop = true;
  for (auto& t : readers) t.join();
}

}  // namespace
}  // namespace platform
