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
  EXPECT_NE(&a->Config(), &b->Config());
  EXPECT_TRUE(a->Config().Located());
  EXPECT_EQ(a->Config().DriverKeyPath(), fake_.DriverKeyPath(second));

  // A copy reads the registry afresh.
  ASSERT_TRUE(a->Config().SetSSID("Fresh"));
  auto c = CopyCurrentHolder();
  ASSERT_TRUE(c);
  std::string ssid;
  ASSERT_TRUE(c->Config().GetSSID(&ssid));
  EXPECT_EQ(ssid, "Fresh");

  ASSERT_TRUE(ClearCurrentHolder());
  EXPECT_EQ(CopyCurrentHolder(), nullptr);
}

TEST_F(ApAdapterTest, ProductZeroStandsForAUsbOrNewerCurrentBoard) {
  const int usb = AddBoard(3);
  struct Case {
    int boardIndex;
    int configProduct;
  };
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
    HolderLock lock;
    taken.set_value();
    release.get_future().wait();
  });
  taken.get_future().wait();

  const uint64_t start = platform::NowMs();
  EXPECT_EQ(CopyCurrentHolder(), nullptr);
  EXPECT_GE(platform::NowMs() - start, kHolderWaitMs);
  EXPECT_FALSE(SetCurrentHolder(nullptr));  // the holder stays
  release.set_value();
  other.join();

  EXPECT_TRUE(HasCurrentHolder());
  EXPECT_NE(CopyCurrentHolder(), nullptr);
}

}  // namespace
}  // namespace ap
