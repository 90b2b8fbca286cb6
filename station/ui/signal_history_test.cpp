// The signal history: the ten-minute window, the bound on samples, and link speeds joining the
// poll tick of the same moment.
#include "station/ui/signal_history.h"

#include <gtest/gtest.h>

namespace station::ui {
namespace {

constexpr uint64_t kStart = 1'000'000;

TEST(SignalHistory, KeepsTenMinutesOldestFirst) {
  SignalHistory h;
  for (uint64_t s = 0; s <= 900; s += 60) h.RecordSignal(kStart + s * 1000, -60 - int32_t(s / 60));
  const uint64_t now = kStart + 900'000;
  const std::vector<SignalSample> samples = h.Samples(now);
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(samples.front().atMs, now - SignalHistory::kSpanMs);
  EXPECT_EQ(samples.back().atMs, now);
  for (const SignalSample& s : samples) EXPECT_GE(s.atMs + SignalHistory::kSpanMs, now);
  // Asked later, the older part has left the window.
  EXPECT_EQ(h.Samples(now + 300'000).size(), 6u);
}

TEST(SignalHistory, AShortPollPeriodCannotGrowItBeyondItsBound) {
  SignalHistory h;
  for (uint64_t t = 0; t < 5 * SignalHistory::kCapacity; ++t) h.RecordSignal(kStart + t * 10, -50);
  const std::vector<SignalSample> samples = h.Samples(kStart + 5 * SignalHistory::kCapacity * 10);
  EXPECT_EQ(samples.size(), SignalHistory::kCapacity);
  EXPECT_EQ(samples.back().atMs, kStart + (5 * SignalHistory::kCapacity - 1) * 10);
}

TEST(SignalHistory, ALinkSpeedJoinsTheTickOfTheSameMomentElseStandsAlone) {
  SignalHistory h;
  h.RecordSignal(kStart, -55);
  h.RecordLinkSpeed(kStart + 300, 540000);   // the status page read it just after the tick
  h.RecordLinkSpeed(kStart + 4000, 110000);  // no tick in that second: a sample of its own
  h.RecordSignal(kStart + 5000, std::nullopt);
  EXPECT_EQ(h.Samples(kStart + 5000),
            (std::vector<SignalSample>{{kStart, -55, 540000},
                                       {kStart + 4000, -55, 110000},
                                       {kStart + 5000, std::nullopt, std::nullopt}}));
}

}  // namespace
}  // namespace station::ui
