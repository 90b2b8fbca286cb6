/*
 * Exercises the named kernel objects against the Win32 rules the header promises, from one process
 * and from forked children. Each fixture test holds a testing::TempMachine. Cross-process steps
 * are ordered with Signal (the child reports a point it has reached), Eventually (polling a
 * condition such as Waiters()) and the child's exit code, which carries its verdict back because a
 * forked child's EXPECTs and counters stay in its own copy of memory. Object lifetime is checked
 * through the result of a later Open and through the files left in the objects folder.
 */
#include "platform/kernel_objects.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "platform/process_test_child.h"
#include "platform/testing/temp_machine.h"

namespace platform {
namespace {

using testing::Child;
using testing::Eventually;
using testing::Signal;

// kStart also names a mapping in one test, to show that each kind has its own namespace.
constexpr const char* kMapping = "TARSEL_WLAN_AUTHENTICATION_SERVICES_MAPPING_FILE";
constexpr const char* kStart = "TARSEL_WLAN_AUTHENTICATION_START_EVENT";

class KernelObjectsTest : public ::testing::Test {
 protected:
  // Files of the objects folder other than its lock file.
  static std::vector<std::string> ObjectFiles() {
    // Lists the names under RunDirectory()/objects. With the error_code overload, a missing folder
    // gives an empty list instead of an exception.
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(RunDirectory() / "objects", ec)) {
      // The lock file that serialises create, open and remove stays after every object is gone.
      // Leaving it out lets tests state "no object survives" as ObjectFiles().empty().
      if (e.path().filename() != ".lock") names.push_back(e.path().filename().string());
    }
    return names;
  }

  testing::TempMachine machine_;
};

// A child that opens the event and waits on it: exit 0 when released, 1 on timeout, 2 when it
// cannot open it.
int WaitInChild(const char* name, uint32_t ms) {
  NamedEvent e;
  // The child opens the event by name, so the test covers lookup from another process.
  if (OpenEvent(name, &e) != KernelResult::Ok) return 2;
  return e.Wait(ms) == WaitResult::Signaled ? 0 : 1;
}

TEST_F(KernelObjectsTest, OpenFailsWhenNobodyCreatedTheObject) {
  FileMapping m;
  NamedEvent e;
  NamedMutex x;
  // Opening never creates: each Open gives NotFound and leaves its handle closed, for both mapping
  // accesses.
  EXPECT_EQ(OpenFileMapping(MappingAccess::Write, kMapping, &m), KernelResult::NotFound);
  EXPECT_EQ(OpenFileMapping(MappingAccess::Read, kMapping, &m), KernelResult::NotFound);
  EXPECT_EQ(OpenEvent(kStart, &e), KernelResult::NotFound);
  EXPECT_EQ(OpenMutex("TARSEL_HUBWELL", &x), KernelResult::NotFound);
  EXPECT_FALSE(m.IsOpen());
  EXPECT_FALSE(e.IsOpen());
  EXPECT_FALSE(x.IsOpen());
  // Kinds have their own names: a mapping does not make an event of the same name.
  FileMapping created;
  // Any positive size will do; the mapping only needs to be alive while the event Open is tried.
  ASSERT_EQ(CreateFileMapping(kStart, 16, &created), KernelResult::Ok);
  EXPECT_EQ(OpenEvent(kStart, &e), KernelResult::NotFound);
}

TEST_F(KernelObjectsTest, InvalidArgumentsAreRefused) {
  FileMapping m;
  NamedEvent e;
  NamedMutex x;
  EXPECT_EQ(CreateFileMapping("", 16, &m), KernelResult::InvalidArgument);
  EXPECT_EQ(CreateFileMapping("Zero", 0, &m), KernelResult::InvalidArgument);
  EXPECT_EQ(OpenFileMapping(MappingAccess::Read, "", &m), KernelResult::InvalidArgument);
  EXPECT_EQ(CreateEvent(true, false, "", &e), KernelResult::InvalidArgument);
  EXPECT_EQ(CreateMutex(false, "", &x), KernelResult::InvalidArgument);
  // Calls on closed handles fail instead of crashing.
  EXPECT_FALSE(m.Map(16).IsMapped());
  EXPECT_FALSE(SetEvent(e));
  EXPECT_FALSE(ResetEvent(e));
  EXPECT_FALSE(PulseEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), WaitResult::Failed);
  EXPECT_EQ(WaitForSingleObject(x, 0), WaitResult::Failed);
  EXPECT_FALSE(ReleaseMutex(x));
}

TEST_F(KernelObjectsTest, MappingIsSharedBetweenProcessesBothWays) {
  FileMapping m;
  ASSERT_EQ(CreateFileMapping(kMapping, 2048, &m), KernelResult::Ok);
  MappedView view = MapViewOfFile(m, 2048);
  ASSERT_TRUE(view.IsMapped());
  // Create gives write access, so WritableBytes is the whole 2048 bytes; "parent" fills bytes 4 to
  // 9.
  std::memcpy(view.WritableBytes().data() + 4, "parent", 6);
  Signal childWrote;
  Child child([&] {
    FileMapping c;
    // Exit codes: 2 when the open fails, 3 when the parent's bytes are not seen.
    if (OpenFileMapping(MappingAccess::Write, kMapping, &c) != KernelResult::Ok) return 2;
    MappedView v = c.Map(2048);
    if (!v.IsMapped() || std::memcmp(v.Bytes().data() + 4, "parent", 6) != 0) return 3;
    // Writes bytes 2040 to 2044, the end of the 2048-byte object, from the child's own view.
    std::memcpy(v.WritableBytes().data() + 2040, "child", 5);
    childWrote.Notify();
    return 0;
  });
  // The Signal is waited first, so a child stuck before its write fails within 5 s instead of
  // hanging in child.Wait().
  ASSERT_TRUE(childWrote.Wait(5000));
  EXPECT_EQ(child.Wait(), 0);
  // The child has exited, but the parent's handle and view still hold the object, so the child's
  // write is still there.
  EXPECT_EQ(std::memcmp(view.Bytes().data() + 2040, "child", 5), 0);
  // The rest of the block starts zeroed.
  EXPECT_EQ(view.Bytes()[100], 0);
}

TEST_F(KernelObjectsTest, ViewsFollowTheAccessAndTheObjectSize) {
  FileMapping creator;
  ASSERT_EQ(CreateFileMapping(kMapping, 2048, &creator), KernelResult::Ok);
  FileMapping reader;
  ASSERT_EQ(OpenFileMapping(MappingAccess::Read, kMapping, &reader), KernelResult::Ok);
  EXPECT_EQ(reader.Size(), 2048u);
  // A 512-byte request maps a prefix; read access leaves WritableBytes empty.
  MappedView small = MapViewOfFile(reader, 512);
  ASSERT_TRUE(small.IsMapped());
  EXPECT_EQ(small.Size(), 512u);
  EXPECT_TRUE(small.WritableBytes().empty());
  // 2049 is one byte past Size(), so Map refuses it.
  EXPECT_FALSE(MapViewOfFile(reader, 2049).IsMapped());
  EXPECT_EQ(MapViewOfFile(reader, 0).Size(), 2048u);  // 0: the whole object
  MappedView writer = MapViewOfFile(creator, 2048);
  // Both views map the same object, so a byte written through the creator's view shows through the
  // reader's.
  writer.WritableBytes()[4] = 2;
  EXPECT_EQ(small.Bytes()[4], 2);
  UnmapViewOfFile(small);
  EXPECT_FALSE(small.IsMapped());
}

TEST_F(KernelObjectsTest, CreatingALiveObjectOpensItAndReportsAlreadyExists) {
  FileMapping first;
  ASSERT_EQ(CreateFileMapping(kMapping, 2048, &first), KernelResult::Ok);
  MappedView v1 = first.Map(0);
  v1.WritableBytes()[0] = 0x5A;
  FileMapping second;
  // The second Create asks for 4096 bytes but opens the live 2048-byte object instead.
  ASSERT_EQ(CreateFileMapping(kMapping, 4096, &second), KernelResult::AlreadyExists);
  EXPECT_TRUE(second.IsOpen());
  EXPECT_EQ(second.Size(), 2048u);  // the existing object's size stands
  // The 0x5A written through the first handle's view is read through a view of the second handle.
  EXPECT_EQ(second.Map(0).Bytes()[0], 0x5A);

  NamedEvent e1, e2;
  ASSERT_EQ(CreateEvent(true, true, kStart, &e1), KernelResult::Ok);
  // The second call asks for auto-reset and initially reset. The two zero waits below both
  // succeeding show that the first call's manual-reset, set state was kept.
  ASSERT_EQ(CreateEvent(false, false, kStart, &e2), KernelResult::AlreadyExists);
  EXPECT_TRUE(e2.IsSet());  // the creation parameters of the second call are ignored
  EXPECT_EQ(e2.Wait(0), WaitResult::Signaled);
  EXPECT_EQ(e2.Wait(0), WaitResult::Signaled);  // still manual-reset
}

TEST_F(KernelObjectsTest, ObjectLivesWhileAnyHandleOrViewHoldsIt) {
  FileMapping creator;
  ASSERT_EQ(CreateFileMapping(kMapping, 64, &creator), KernelResult::Ok);
  FileMapping other;
  ASSERT_EQ(OpenFileMapping(MappingAccess::Write, kMapping, &other), KernelResult::Ok);
  // Only the creator's handle closes; `other` still holds the object, so the probe opens it.
  CloseHandle(creator);
  FileMapping probe;
  EXPECT_EQ(OpenFileMapping(MappingAccess::Read, kMapping, &probe), KernelResult::Ok);
  probe.Close();
  MappedView view = other.Map(64);
  // After this the view is the last holder.
  CloseHandle(other);
  // A view keeps the object, as on Windows.
  EXPECT_EQ(OpenFileMapping(MappingAccess::Read, kMapping, &probe), KernelResult::Ok);
  probe.Close();
  // Unmapping the last holder ends the object. Its file is gone either at the unmap or through the
  // failing Open that follows.
  view.Unmap();
  EXPECT_EQ(OpenFileMapping(MappingAccess::Read, kMapping, &probe), KernelResult::NotFound);
  // A new creation starts from zeros, not from the dead object's bytes.
  EXPECT_TRUE(ObjectFiles().empty());
}

TEST_F(KernelObjectsTest, NothingCanBeOpenedAfterTheCreatorIsKilled) {
  Signal ready;
  Child creator([&] {
    FileMapping m;
    NamedEvent e;
    NamedMutex x;
    bool ok = CreateFileMapping(kMapping, 2048, &m) == KernelResult::Ok &&
              CreateEvent(false, false, kStart, &e) == KernelResult::Ok &&
              CreateMutex(true, "TARSEL_HUBWELL", &x) == KernelResult::Ok;
    // Byte 0 is set to 7 only when all three creates succeeded; the mutex is created owned.
    MappedView v = m.Map(2048);
    if (ok && v.IsMapped()) v.WritableBytes()[0] = 7;
    ready.Notify();
    ::pause();
    return ok ? 0 : 1;
  });
  ASSERT_TRUE(ready.Wait(5000));
  {
    FileMapping m;
    ASSERT_EQ(OpenFileMapping(MappingAccess::Read, kMapping, &m), KernelResult::Ok);
    EXPECT_EQ(m.Map(1).Bytes()[0], 7);
  }
  creator.Kill();
  FileMapping m;
  NamedEvent e;
  NamedMutex x;
  EXPECT_EQ(OpenFileMapping(MappingAccess::Read, kMapping, &m), KernelResult::NotFound);
  EXPECT_EQ(OpenEvent(kStart, &e), KernelResult::NotFound);
  EXPECT_EQ(OpenMutex("TARSEL_HUBWELL", &x), KernelResult::NotFound);
  // The killed process's locks are gone, so the leftover files count as holderless and are removed
  // by the failing opens above.
  EXPECT_TRUE(ObjectFiles().empty());
  // A new creation is a new object.
  ASSERT_EQ(CreateFileMapping(kMapping, 2048, &m), KernelResult::Ok);
  EXPECT_EQ(m.Map(1).Bytes()[0], 0);
  // Ok rather than AlreadyExists: the killed owner's mutex does not survive as an abandoned
  // object, because no handle held it.
  EXPECT_EQ(CreateMutex(false, "TARSEL_HUBWELL", &x), KernelResult::Ok);
}

// Scripts of event operations in one process: s set, r reset, p pulse, + a zero wait that must
// succeed, - one that must time out.
struct EventScript {
  bool manual;
  bool initial;
  const char* steps;
};

class EventScriptTest : public KernelObjectsTest,
                        public ::testing::WithParamInterface<EventScript> {};

TEST_P(EventScriptTest, FollowsTheWin32Rules) {
  const EventScript& s = GetParam();
  NamedEvent e;
  ASSERT_EQ(CreateEvent(s.manual, s.initial, "Script", &e), KernelResult::Ok);
  std::istringstream steps(s.steps);
  std::string step;
  for (int i = 0; steps >> step; ++i) {
    SCOPED_TRACE("step " + std::to_string(i) + " '" + step + "'");
    if (step == "s") {
      EXPECT_TRUE(SetEvent(e));
    } else if (step == "r") {
      EXPECT_TRUE(ResetEvent(e));
    } else if (step == "p") {
      EXPECT_TRUE(PulseEvent(e));
    } else {
      // Any token other than s, r or p is a zero wait: "+" must give Signaled and anything else
      // Timeout.
      EXPECT_EQ(WaitForSingleObject(e, 0),
                step == "+" ? WaitResult::Signaled : WaitResult::Timeout);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Events, EventScriptTest,
    ::testing::Values(EventScript{true, false, "- s + + r - s s + r -"},
                      EventScript{true, true, "+ + r -"},
                      EventScript{true, true, "p -"},        // a pulse leaves it reset
                      EventScript{true, false, "p -"},       // with nobody waiting it is lost
                      EventScript{false, true, "+ -"},       // a wait resets an auto event
                      EventScript{false, false, "s s + -"},  // sets do not count up
                      EventScript{false, false, "s r - p - s + -"}));

TEST_F(KernelObjectsTest, SetReleasesAWaiterInAnotherProcess) {
  NamedEvent e;
  ASSERT_EQ(CreateEvent(true, false, kStart, &e), KernelResult::Ok);
  Child waiter([] { return WaitInChild(kStart, 5000); });
  // Waiting until the child is counted as blocked makes the Set release a waiter already inside
  // Wait, not one that arrives later.
  ASSERT_TRUE(Eventually([&] { return e.Waiters() == 1; }));
  EXPECT_TRUE(SetEvent(e));
  EXPECT_EQ(waiter.Wait(), 0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WaitResult::Signaled);  // manual: stays set
}

TEST_F(KernelObjectsTest, AutoResetSetReleasesOneWaiterAtATime) {
  NamedEvent e;
  ASSERT_EQ(CreateEvent(false, false, kStart, &e), KernelResult::Ok);
  Child a([] { return WaitInChild(kStart, 5000); });
  Child b([] { return WaitInChild(kStart, 5000); });
  // Both children must be blocked before the first Set, or one Set could be taken by a child
  // before the other starts waiting.
  ASSERT_TRUE(Eventually([&] { return e.Waiters() == 2; }));
  SetEvent(e);
  // After one Set exactly one child gets out. The released waiter consumed the set, so the event
  // is reset and the other child is still counted as waiting.
  ASSERT_TRUE(Eventually([&] { return a.Exited() || b.Exited(); }));
  EXPECT_EQ(e.Waiters(), 1u);
  EXPECT_FALSE(e.IsSet());
  EXPECT_FALSE(a.Exited() && b.Exited());
  SetEvent(e);
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  // The second Set went to the remaining waiter, so it leaves the event reset too.
  EXPECT_EQ(WaitForSingleObject(e, 0), WaitResult::Timeout);
}

TEST_F(KernelObjectsTest, PulseReleasesTheWaitersPresentAndLeavesTheEventReset) {
  struct Case {
    bool manual;
    unsigned released;  // of two waiters
  };
  // With two waiters, a manual-reset pulse releases both and an auto-reset pulse releases one.
  for (Case c : {Case{true, 2}, Case{false, 1}}) {
    SCOPED_TRACE(c.manual ? "manual" : "auto");
    NamedEvent e;
    ASSERT_EQ(CreateEvent(c.manual, false, kStart, &e), KernelResult::Ok);
    Child a([] { return WaitInChild(kStart, 5000); });
    Child b([] { return WaitInChild(kStart, 5000); });
    ASSERT_TRUE(Eventually([&] { return e.Waiters() == 2; }));
    PulseEvent(e);
    ASSERT_TRUE(
        Eventually([&] { return a.Exited() + b.Exited() == static_cast<int>(c.released); }));
    EXPECT_EQ(e.Waiters(), 2 - c.released);
    EXPECT_EQ(WaitForSingleObject(e, 0), WaitResult::Timeout);
    // For the manual case both children have already exited and this Set only leaves the event
    // set.
    SetEvent(e);  // lets a waiter left behind go
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    // An auto-reset event's Set went to the waiter the pulse left behind; had the pulse released
    // both, nobody would have taken it.
    EXPECT_EQ(WaitForSingleObject(e, 0), c.manual ? WaitResult::Signaled : WaitResult::Timeout);
  }
}

TEST_F(KernelObjectsTest, WaitTimesOutAfterItsRealMilliseconds) {
  NamedEvent e;
  ASSERT_EQ(CreateEvent(true, false, kStart, &e), KernelResult::Ok);
  const auto start = std::chrono::steady_clock::now();
  // 60 ms is a lower bound on the wait; 2000 ms only guards against a wait that ignores its
  // timeout.
  EXPECT_EQ(WaitForSingleObject(e, 60), WaitResult::Timeout);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(60));
  EXPECT_LT(waited, std::chrono::milliseconds(2000));
  // The timed-out waiter has been taken off the count.
  EXPECT_EQ(e.Waiters(), 0u);
}

TEST_F(KernelObjectsTest, NamedMutexKeepsASingleInstance) {
  NamedMutex first;
  ASSERT_EQ(CreateMutex(false, "TARSEL_HUBWELL", &first), KernelResult::Ok);
  // The child reports 0 for Ok, 1 for AlreadyExists and 2 for any other result.
  auto createInChild = [] {
    Child c([] {
      NamedMutex m;
      switch (CreateMutex(false, "TARSEL_HUBWELL", &m)) {
        case KernelResult::Ok:
          return 0;
        case KernelResult::AlreadyExists:
          return 1;
        case KernelResult::NotFound:
        case KernelResult::InvalidArgument:
        case KernelResult::SystemError:
          break;
      }
      return 2;
    });
    return c.Wait();
  };
  EXPECT_EQ(createInChild(), 1);
  // Closing the only handle ends the mutex, so the next Create makes a new one and returns Ok.
  CloseHandle(first);
  EXPECT_EQ(createInChild(), 0);
}

TEST_F(KernelObjectsTest, NamedMutexExcludesAnotherProcessUntilReleased) {
  NamedMutex m;
  // The parent creates the mutex owned, so every Lock in the child must wait.
  ASSERT_EQ(CreateMutex(true, "TARSEL_AP_MAIN_UTILITY", &m), KernelResult::Ok);
  EXPECT_EQ(m.Waiters(), 0u);
  Signal triedOnce;
  Child other([&] {
    NamedMutex c;
    if (OpenMutex("TARSEL_AP_MAIN_UTILITY", &c) != KernelResult::Ok) return 2;
    // Lock(0) tries once; Lock(30) waits 30 ms. Both must time out while the parent owns the
    // mutex.
    if (c.Lock(0) != WaitResult::Timeout || c.Lock(30) != WaitResult::Timeout) return 3;
    triedOnce.Notify();
    if (c.Lock(5000) != WaitResult::Signaled) return 4;
    return c.Unlock() ? 0 : 5;
  });
  ASSERT_TRUE(triedOnce.Wait(5000));
  // Released only once the other process waits in its second Lock.
  ASSERT_TRUE(Eventually([&] { return m.Waiters() == 1; }));
  EXPECT_FALSE(other.Exited());
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_EQ(m.Waiters(), 0u);
}

TEST_F(KernelObjectsTest, NamedMutexIsRecursiveAndOnlyItsOwnerReleasesIt) {
  NamedMutex m;
  ASSERT_EQ(CreateMutex(false, "Recursive", &m), KernelResult::Ok);
  // Runs fn on a new thread and joins it, so the call comes from a thread that does not own the
  // mutex. The result type is the type fn returns.
  auto fromOtherThread = [&](auto fn) {
    decltype(fn()) result{};
    std::thread([&] { result = fn(); }).join();
    return result;
  };
  // When the other thread does take the mutex, it releases it before exiting, so it does not leave
  // the mutex abandoned.
  auto tryLock = [&] {
    WaitResult r = m.Lock(0);
    if (r == WaitResult::Signaled) m.Unlock();
    return r;
  };
  // Two levels are taken by this thread; each Unlock below drops one.
  EXPECT_EQ(m.Lock(0), WaitResult::Signaled);
  EXPECT_EQ(m.Lock(0), WaitResult::Signaled);
  EXPECT_EQ(fromOtherThread(tryLock), WaitResult::Timeout);
  EXPECT_FALSE(fromOtherThread([&] { return m.Unlock(); }));
  EXPECT_TRUE(m.Unlock());
  // After one Unlock, one level remains and the mutex is still owned.
  EXPECT_EQ(fromOtherThread(tryLock), WaitResult::Timeout);
  EXPECT_TRUE(m.Unlock());
  EXPECT_EQ(fromOtherThread(tryLock), WaitResult::Signaled);
  // With no level left, Unlock refuses.
  EXPECT_FALSE(m.Unlock());
}

TEST_F(KernelObjectsTest, MutexOfAKilledOwnerIsAbandonedToTheNextTaker) {
  Signal owned;
  Child owner([&] {
    NamedMutex m;
    if (CreateMutex(true, "Abandoned", &m) != KernelResult::Ok) return 1;
    owned.Notify();
    ::pause();
    return 0;
  });
  ASSERT_TRUE(owned.Wait(5000));
  NamedMutex m;
  ASSERT_EQ(OpenMutex("Abandoned", &m), KernelResult::Ok);
  EXPECT_EQ(m.Lock(0), WaitResult::Timeout);
  owner.Kill();
  // The Abandoned result also hands over ownership, so the Lock(0) after it is a second level.
  // That is why two Unlocks succeed and the third fails.
  EXPECT_EQ(m.Lock(1000), WaitResult::Abandoned);
  EXPECT_EQ(m.Lock(0), WaitResult::Signaled);
  EXPECT_TRUE(m.Unlock());
  EXPECT_TRUE(m.Unlock());
  EXPECT_FALSE(m.Unlock());
}

TEST_F(KernelObjectsTest, ClosingAnOwnedMutexReleasesIt) {
  // `keep` holds the object past the inner block, so the child opens the same mutex rather than
  // finding none.
  NamedMutex keep;
  ASSERT_EQ(CreateMutex(false, "Owned", &keep), KernelResult::Ok);
  {
    NamedMutex m;
    ASSERT_EQ(OpenMutex("Owned", &m), KernelResult::Ok);
    ASSERT_EQ(m.Lock(0), WaitResult::Signaled);
    ASSERT_EQ(m.Lock(0), WaitResult::Signaled);
  }
  Child other([] {
    NamedMutex c;
    if (OpenMutex("Owned", &c) != KernelResult::Ok) return 2;
    // Lock(0) succeeds only if the close released every level.
    return c.Lock(0) == WaitResult::Signaled ? 0 : 1;
  });
  EXPECT_EQ(other.Wait(), 0);
}

TEST_F(KernelObjectsTest, TwoMachineRootsDoNotSeeEachOthersObjects) {
  const std::filesystem::path first = MachineRoot();
  std::string templ = (std::filesystem::temp_directory_path() / "tarsel-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX of templ in place and creates the folder.
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  const std::filesystem::path second = templ;

  FileMapping inFirst;
  NamedEvent eventInFirst;
  ASSERT_EQ(CreateFileMapping(kMapping, 16, &inFirst), KernelResult::Ok);
  ASSERT_EQ(CreateEvent(true, true, kStart, &eventInFirst), KernelResult::Ok);
  inFirst.Map(0).WritableBytes()[0] = 1;

  SetMachineRoot(second);
  {
    FileMapping m;
    NamedEvent e;
    EXPECT_EQ(OpenFileMapping(MappingAccess::Read, kMapping, &m), KernelResult::NotFound);
    EXPECT_EQ(OpenEvent(kStart, &e), KernelResult::NotFound);
    // Ok, not AlreadyExists: the first root's live mapping is not visible here.
    ASSERT_EQ(CreateFileMapping(kMapping, 16, &m), KernelResult::Ok);
    m.Map(0).WritableBytes()[0] = 2;
    // A child on the first root still finds the first root's object.
    Child child([&] {
      // The child starts on the second root and switches to the first; reading 1 rather than 2
      // shows it found the first root's object.
      SetMachineRoot(first);
      FileMapping c;
      if (OpenFileMapping(MappingAccess::Read, kMapping, &c) != KernelResult::Ok) return 2;
      return c.Map(1).Bytes()[0] == 1 ? 0 : 1;
    });
    EXPECT_EQ(child.Wait(), 0);
  }
  SetMachineRoot(first);
  FileMapping again;
  ASSERT_EQ(OpenFileMapping(MappingAccess::Read, kMapping, &again), KernelResult::Ok);
  // The second root's mapping ended with m when its block closed; the first root's mapping still
  // holds its 1.
  EXPECT_EQ(again.Map(1).Bytes()[0], 1);
  std::error_code ec;
  std::filesystem::remove_all(second, ec);
}

TEST_F(KernelObjectsTest, ConcurrentCreateOpenAndCloseNeverSplitAnObject) {
  FileMapping anchor;
  ASSERT_EQ(CreateFileMapping("Anchor", 64, &anchor), KernelResult::Ok);
  // The anchor keeps "Anchor" alive for the whole run, so every worker Create must return
  // AlreadyExists and see 0xA5. A second, split object would read 0.
  anchor.Map(0).WritableBytes()[0] = 0xA5;
  std::atomic<int> faults{0};
  auto worker = [&] {
    for (int i = 0; i < 150; ++i) {
      FileMapping m;
      if (CreateFileMapping("Anchor", 64, &m) != KernelResult::AlreadyExists ||
          m.Map(1).Bytes()[0] != 0xA5) {
        ++faults;
      }
      // "Churn" is created and dropped in each iteration by five workers (four threads and the
      // child process), so Create may give Ok or AlreadyExists. The Open must succeed because
      // `churn` is still held.
      FileMapping churn;
      KernelResult r = CreateFileMapping("Churn", 64, &churn);
      if (r != KernelResult::Ok && r != KernelResult::AlreadyExists) ++faults;
      FileMapping reopened;
      if (OpenFileMapping(MappingAccess::Read, "Churn", &reopened) != KernelResult::Ok) ++faults;
    }
  };
  // Forked before the threads start: a child forked while they run may inherit a held lock of
  // the sanitizer's allocator.
  Child otherProcess([&] {
    worker();
    return faults.load() == 0 ? 0 : 1;
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  // Allows the child 30 s; its exit code reports its own fault count.
  EXPECT_EQ(otherProcess.Wait(30000), 0);
  EXPECT_EQ(faults.load(), 0);
  anchor.Close();
  // Once the anchor is closed, no object file is left: every Churn object died with its last
  // holder.
  EXPECT_TRUE(ObjectFiles().empty());
}

TEST(KernelObjectFileNameTest, EscapesEverythingButSafeCharacters) {
  struct Case {
    std::string name;
    std::string file;
  };
  // Letters, digits, '_' and '-' are kept; every other byte becomes uppercase %XX. Escaping the
  // dots keeps "../x" from starting with '.' or reaching another folder, '%' itself is escaped,
  // and a two-byte sequence becomes two escapes.
  for (const Case& c : std::vector<Case>{
           {"TARSEL_HUBWELL", "TARSEL_HUBWELL"},
           {"a-b_C9", "a-b_C9"},
           {"Global\\Name", "Global%5CName"},
           {"../x", "%2E%2E%2Fx"},
           {"Wireless LAN", "Wireless%20LAN"},
           {"%", "%25"},
           {std::string("\xC3\xA9", 2), "%C3%A9"},
       }) {
    EXPECT_EQ(KernelObjectFileName(c.name), c.file) << c.name;
  }
  const std::string longA(300, 'a');
  const std::string longB = std::string(299, 'a') + "b";
  // 300 'a' would not fit in 120 characters, so the name is cut to a prefix plus a hash.
  EXPECT_LE(KernelObjectFileName(longA).size(), 120u);
  // The two names differ only in their last byte, past the kept prefix, so only the hash of the
  // whole name tells them apart.
  EXPECT_NE(KernelObjectFileName(longA), KernelObjectFileName(longB));
}

}  // namespace
}  // namespace platform
