/*
 * Exercises TimedMutex and Event with a virtual clock that each test fixture holds. The timed
 * waits are expected to advance NowMs by exactly their timeout, while waits that end because
 * another thread acted stop short of it. Threads that must be blocked before the test acts are
 * found by polling Waiters() through Eventually, which uses real time only as a failure bound. The
 * Event cases are table-driven: one row per manual or auto-reset kind, each under SCOPED_TRACE so
 * a failure names its row.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "platform/testing/hold_on_thread.h"

namespace platform {
namespace {

using std::chrono::milliseconds;

// Polls a condition in real time; the bound only matters when the code under test is broken.
bool Eventually(const std::function<bool()>& cond) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    // Sleeping a millisecond between checks keeps the poll from spinning while the other thread
    // makes progress.
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

class SyncTest : public ::testing::Test {
 protected:
  // Each test runs under its own ScopedVirtualClock, and the NowMs differences checked below are
  // read from it.
  ScopedVirtualClock clock_;
};

// Holds a TimedMutex on a thread of its own from construction, which returns once it is held,
// until Release() or destruction.
class Holder : public platform::testing::HoldOnThread {
 public:
  explicit Holder(TimedMutex& m) {
    // The held callback runs while m is locked on the holder's thread. Unlock must follow on that
    // same thread, because TimedMutex ignores an unlock from a thread that does not own it.
    Start([&m](const std::function<void()>& held) {
      m.Lock();
      held();
      m.Unlock();
    });
  }
};

using TimedMutexTest = SyncTest;
using EventTest = SyncTest;

TEST_F(TimedMutexTest, OwnerTakesItAgainAndOthersWaitForTheLastUnlock) {
  TimedMutex m;
  // The try runs on a fresh thread so that it is not the owner's counted re-take. TryLockFor(0)
  // does not wait, and a success is undone at once so the mutex is left as it was.
  auto otherGets = [&] {
    return std::async(std::launch::async,
                      [&] {
                        bool got = m.TryLockFor(0);
                        if (got) m.Unlock();
                        return got;
                      })
        .get();
  };
  m.Lock();
  // The owner's zero-time try succeeds although the mutex is held, raising the count to 2; the
  // Lock below makes it 3.
  EXPECT_TRUE(m.TryLockFor(0));
  m.Lock();
  // Two unlocks bring the count from 3 to 1, so the mutex is still held and another thread is
  // refused.
  m.Unlock();
  m.Unlock();
  EXPECT_TRUE(m.IsLocked());
  EXPECT_FALSE(otherGets());
  // The third unlock drops the count to 0, which clears the owner and frees the mutex.
  m.Unlock();
  EXPECT_FALSE(m.IsLocked());
  EXPECT_TRUE(otherGets());
}

TEST_F(TimedMutexTest, UnlockFromAThreadThatDoesNotOwnItIsRefused) {
  TimedMutex m;
  m.Lock();
  // This thread never locked m, so its Unlock is ignored and m stays held by the test thread.
  std::thread([&] { m.Unlock(); }).join();
  EXPECT_TRUE(m.IsLocked());
  m.Unlock();
  EXPECT_FALSE(m.IsLocked());
  m.Unlock();  // unlocking a free mutex changes nothing
  EXPECT_FALSE(m.IsLocked());
}

TEST_F(TimedMutexTest, TimesOutAfterItsVirtualTimeWhileAnotherThreadHoldsIt) {
  TimedMutex m;
  Holder holder(m);
  const uint64_t start = NowMs();
  // The holder never releases during this wait, so the predicate stays false and the full 3000 ms
  // of virtual time must pass.
  EXPECT_FALSE(m.TryLockFor(3000));
  EXPECT_EQ(NowMs() - start, 3000u);
  holder.Release();
  EXPECT_TRUE(m.TryLockFor(0));
  m.Unlock();
}

TEST_F(TimedMutexTest, TakenWhenTheHolderReleasesWithinTheTimeout) {
  TimedMutex m;
  std::promise<uint64_t> locked;
  std::thread holder([&] {
    m.Lock();
    // The base is read while m is held, so the taker's start equals it. The holder unlocks only
    // after the taker's wait has moved the virtual clock by 1000 ms.
    const uint64_t base = NowMs();
    locked.set_value(base);
    // Release once the waiter has spent a second of virtual time.
    Eventually([&] { return NowMs() >= base + 1000; });
    m.Unlock();
  });
  const uint64_t start = locked.get_future().get();
  EXPECT_TRUE(m.TryLockFor(3000));
  holder.join();
  const uint64_t waited = NowMs() - start;
  // It is at least 1000 because the unlock came only after that much virtual time, and below 3000
  // because the unlock ended the wait before its deadline.
  EXPECT_GE(waited, 1000u);
  EXPECT_LT(waited, 3000u);
  m.Unlock();
}

TEST_F(TimedMutexTest, LockWaitsWithoutMovingTime) {
  TimedMutex m;
  std::promise<void> locked;
  std::thread holder([&] {
    m.Lock();
    locked.set_value();
    // Release only once the taker is blocked, and keep it blocked for a while of real time: a
    // wait that stepped the virtual clock would move it meanwhile.
    EXPECT_TRUE(Eventually([&] { return m.Waiters() == 1; }));
    std::this_thread::sleep_for(milliseconds(20));
    m.Unlock();
  });
  locked.get_future().wait();
  const uint64_t start = NowMs();
  m.Lock();
  EXPECT_EQ(NowMs(), start);
  EXPECT_EQ(m.Waiters(), 0u);
  m.Unlock();
  holder.join();
}

TEST_F(TimedMutexTest, OnlyTakersThatWaitCountAsWaiters) {
  TimedMutex m;
  Holder holder(m);
  // A zero-time try on a held mutex returns before waiters_ is incremented, so it never shows as a
  // waiter.
  EXPECT_FALSE(m.TryLockFor(0));
  EXPECT_EQ(m.Waiters(), 0u);
  std::promise<bool> taken;
  std::thread taker([&] {
    taken.set_value(m.TryLockFor(kInfinite));
    m.Unlock();
  });
  EXPECT_TRUE(Eventually([&] { return m.Waiters() == 1; }));
  holder.Release();
  EXPECT_TRUE(taken.get_future().get());
  taker.join();
  // waiters_ is decremented as soon as the wait ends, so it is back to 0 once the taker has
  // returned.
  EXPECT_EQ(m.Waiters(), 0u);
}

TEST_F(EventTest, SetAndResetByKind) {
  struct Case {
    const char* name;
    bool manual;
    bool initial;
    bool set;
    bool firstWait;
    bool secondWait;
  };
  // In each row the second Wait(0) must match IsSet: the first successful wait clears an
  // auto-reset event but leaves a manual one set.
  const Case cases[] = {
      {"manual stays set", true, false, true, true, true},
      {"auto resets on the wait that sees it", false, false, true, true, false},
      {"manual initially set", true, true, false, true, true},
      {"auto initially set", false, true, false, true, false},
      {"manual never set", true, false, false, false, false},
      {"auto never set", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Event e(c.manual, c.initial);
    if (c.set) e.Set();
    EXPECT_EQ(e.Wait(0), c.firstWait);
    EXPECT_EQ(e.Wait(0), c.secondWait);
    EXPECT_EQ(e.IsSet(), c.secondWait);
    // Set followed by Reset leaves every kind unsignalled, whatever the row did before.
    e.Set();
    e.Reset();
    EXPECT_FALSE(e.Wait(0));
  }
}

TEST_F(EventTest, WaitTimesOutAfterItsVirtualTime) {
  Event e;
  const uint64_t start = NowMs();
  EXPECT_FALSE(e.Wait(500));
  // Nothing sets the event, so the wait runs its full 500 ms of virtual time.
  EXPECT_EQ(NowMs() - start, 500u);
}

TEST_F(EventTest, SetAndPulseReleaseBlockedWaitersByKind) {
  struct Case {
    const char* name;
    bool manual;
    bool pulse;
    int released;
    bool setAfter;
  };
  const Case cases[] = {
      {"manual set releases all", true, false, 2, true},
      {"manual pulse releases all", true, true, 2, false},
      {"auto set releases one", false, false, 1, false},
      {"auto pulse releases one", false, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Event e(c.manual);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
      waiters.emplace_back([&] {
        if (e.Wait(kInfinite)) ++released;
      });
    }
    // Both threads must be inside Wait before the Set or Pulse. An auto Pulse caps its releases at
    // the waiters present, so an early pulse would release fewer.
    EXPECT_TRUE(Eventually([&] { return e.Waiters() == 2; }));
    if (c.pulse) {
      e.Pulse();
    } else {
      e.Set();
    }
    // The two values are checked together: a released thread has left Wait, so 2 minus released
    // must still be blocked.
    EXPECT_TRUE(
        Eventually([&] { return released == c.released && e.Waiters() == 2u - c.released; }));
    // Only a manual Set leaves the event set. A manual Pulse releases both waiters but resets the
    // event, and an auto Set is taken by the waiter it releases.
    EXPECT_EQ(e.IsSet(), c.setAfter);
    if (c.released < 2) {
      // One more Set for the waiter left behind. It takes that Set, so the event ends reset;
      // had the first step released both, nobody would take it and the event would stay set.
      e.Set();
      EXPECT_TRUE(Eventually([&] { return released == 2; }));
    }
    for (auto& t : waiters) t.join();
    EXPECT_EQ(released, 2);
    EXPECT_EQ(e.IsSet(), c.setAfter);
  }
}

TEST_F(EventTest, PulseReachesOnlyThreadsAlreadyWaiting) {
  for (bool manual : {true, false}) {
    SCOPED_TRACE(manual ? "manual" : "auto");
    Event e(manual, true);
    // Pulse resets the initially set event. With no waiters an auto pulse keeps min(1, 0) = 0
    // releases, and the later Wait starts from the current pulse count, so it sees neither.
    e.Pulse();
    EXPECT_FALSE(e.IsSet());
    const uint64_t start = NowMs();
    EXPECT_FALSE(e.Wait(200));
    EXPECT_EQ(NowMs() - start, 200u);
  }
}

TEST_F(EventTest, AutoPulseIsNotKeptForLaterWaiters) {
  Event e(false);
  std::promise<bool> first;
  std::thread early([&] { first.set_value(e.Wait(kInfinite)); });
  EXPECT_TRUE(Eventually([&] { return e.Waiters() == 1; }));
  e.Pulse();
  EXPECT_TRUE(first.get_future().get());
  early.join();
  // The early waiter took the single release, and the count was zeroed when waiters_ fell to 0;
  // this later wait also starts after the pulse, so it times out.
  EXPECT_FALSE(e.Wait(100));
}

}  // namespace
}  // namespace platform
