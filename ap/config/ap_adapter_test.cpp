// The holder: copies build their own ApConfig, product 0 stands for a USB or newer board, and
// the holder mutex's 3000 ms waits.
#include "ap/config/ap_adapter.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "ap/config/testing/ap_fixture.h"

namespace ap {
namespace {

class ApAdapterTest : public testing::ApFixture {};

TEST_F(ApAdapterTest, CopyingBuildsANewConfigForTheSameBoard) {
  AddBoard(1);
  // The second board is used so that the driver key check proves the card number picks the board,
  // not merely the first one added.
  const int second = AddBoard(1);
  EXPECT_EQ(CopyCurrentHolder(), nullptr);
  EXPECT_FALSE(HasCurrentHolder());

  ASSERT_TRUE(SetCurrentHolder(std::make_unique<ApAdapter>(1, Card(second))));
  EXPECT_TRUE(HasCurrentHolder());
  auto a = CopyCurrentHolder();
  auto b = CopyCurrentHolder();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Product(), 1);
  EXPECT_EQ(a->CardNumber(), Card(second));
  // Each copy owns its own ApConfig object.
  EXPECT_NE(&a->Config(), &b->Config());
  EXPECT_TRUE(a->Config().Located());
  EXPECT_EQ(a->Config().DriverKeyPath(), fake_.DriverKeyPath(second));

  // A copy reads the registry afresh.
  ASSERT_TRUE(a->Config().SetSSID("Fresh"));
  // The SSID written through copy a is read back through a later copy, so each copy reads the
  // registry anew.
  auto c = CopyCurrentHolder();
  ASSERT_TRUE(c);
  std::string ssid;
  ASSERT_TRUE(c->Config().GetSSID(&ssid));
  EXPECT_EQ(ssid, "Fresh");

  ASSERT_TRUE(ClearCurrentHolder());
  EXPECT_EQ(CopyCurrentHolder(), nullptr);
}

// A reader of the holder itself: no copy is built, so nothing reaches the driver or the registry,
// and the mutex stays held while it reads.
TEST_F(ApAdapterTest, WithCurrentHolderLendsTheHolderItselfUnderTheMutex) {
  const int card = AddBoard(1);
  bool called = false;
  // Without a holder the callback is never run.
  EXPECT_FALSE(WithCurrentHolder([&](const ApAdapter&) { called = true; }));
  EXPECT_FALSE(called);

  auto holder = std::make_unique<ApAdapter>(1, Card(card));
  const ApAdapter* current = holder.get();
  ASSERT_TRUE(SetCurrentHolder(std::move(holder)));
  // A built copy would send driver requests and write the registry; the log size and registry
  // export taken here show the lent holder does neither.
  const size_t requests = fake_.Log().size();
  const std::string registry = platform::RegExportAll();

  const ApAdapter* lent = nullptr;
  bool takenElsewhere = true;
  ASSERT_TRUE(WithCurrentHolder([&](const ApAdapter& h) {
    lent = &h;
    // The holder mutex may be taken again by its owning thread, so the check runs on another
    // thread; a zero wait fails at once while the lend is in progress.
    std::thread other([&] { takenElsewhere = HolderLock(0).Held(); });
    other.join();
  }));
  EXPECT_EQ(lent, current);
  EXPECT_FALSE(takenElsewhere);
  EXPECT_EQ(fake_.Log().size(), requests);
  EXPECT_EQ(platform::RegExportAll(), registry);
  // The mutex is free again afterwards.
  std::thread after([&] { takenElsewhere = HolderLock(0).Held(); });
  after.join();
  EXPECT_TRUE(takenElsewhere);
}

TEST_F(ApAdapterTest, ProductZeroStandsForAUsbOrNewerCurrentBoard) {
  const int usb = AddBoard(3);
  struct Case {
    int boardIndex;
    int configProduct;
  };
  // Boards 3 and 5 pass through, while 1 and -1 leave product 0; the copy repeats the same mapping
  // because it is rebuilt from product 0.
  for (const Case& c : {Case{3, 3}, Case{5, 5}, Case{1, 0}, Case{-1, 0}}) {
    SCOPED_TRACE(c.boardIndex);
    State().SetBoard("", c.boardIndex);
    ApAdapter holder(0, Card(usb));
    EXPECT_EQ(holder.Product(), 0);
    EXPECT_EQ(holder.Config().Product(), c.configProduct);
    ApAdapter copy(holder);
    EXPECT_EQ(copy.Product(), 0);
    EXPECT_EQ(copy.Config().Product(), c.configProduct);
  }
}

TEST_F(ApAdapterTest, AHeldMutexTimesOutAfter3000Ms) {
  const int card = AddBoard(1);
  ASSERT_TRUE(SetCurrentHolder(std::make_unique<ApAdapter>(1, Card(card))));

  std::promise<void> taken, release;
  std::thread other([&] {
    // This thread keeps the mutex until release is set, so each accessor below waits the full
    // kHolderWaitMs before giving up.
    HolderLock lock;
    taken.set_value();
    release.get_future().wait();
  });
  taken.get_future().wait();

  const uint64_t start = platform::NowMs();
  EXPECT_EQ(CopyCurrentHolder(), nullptr);
  EXPECT_GE(platform::NowMs() - start, kHolderWaitMs);
  bool called = false;
  const uint64_t again = platform::NowMs();
  EXPECT_FALSE(WithCurrentHolder([&](const ApAdapter&) { called = true; }));
  EXPECT_GE(platform::NowMs() - again, kHolderWaitMs);
  EXPECT_FALSE(called);
  // Clearing fails too, so the holder stays, as HasCurrentHolder shows once the mutex is free.
  EXPECT_FALSE(SetCurrentHolder(nullptr));  // the holder stays
  release.set_value();
  other.join();

  EXPECT_TRUE(HasCurrentHolder());
  EXPECT_NE(CopyCurrentHolder(), nullptr);
}

}  // namespace
}  // namespace ap
