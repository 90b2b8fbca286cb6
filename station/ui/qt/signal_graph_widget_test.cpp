// Smoke test of the signal history graph, offscreen: ten virtual minutes of poll ticks in which
// the signal rises from -90 to -45 dBm and falls again, with a minute without a link, drawn and
// described.
#include "station/ui/qt/signal_graph_widget.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "station/ui/qt/test_support.h"
#include "station/ui/signal_history.h"

namespace station::ui::qt {
namespace {

using testing::SaveShot;

constexpr int kTicks = 600;     // one a second
constexpr int kGapFrom = 360;   // no link from minute six ...
constexpr int kGapUntil = 420;  // ... to minute seven

bool Near(QRgb pixel, const QColor& color) {
  return std::abs(qRed(pixel) - color.red()) < 40 && std::abs(qGreen(pixel) - color.green()) < 40 &&
         std::abs(qBlue(pixel) - color.blue()) < 40;
}

// Pixels of `color` in the column at `x` within the plotting area.
int ColumnHits(const QImage& image, const QRectF& area, double x, const QColor& color) {
  int hits = 0;
  for (int y = static_cast<int>(area.top()); y <= static_cast<int>(area.bottom()); ++y) {
    hits += Near(image.pixel(static_cast<int>(x), y), color);
  }
  return hits;
}

class SignalGraphWindow : public testing::StationWindowTest {
 protected:
  // The signal of tick `s`: rising to -45 dBm over five minutes, then falling, with the gap.
  static std::optional<int32_t> RssiAt(int s) {
    if (s >= kGapFrom && s < kGapUntil) return std::nullopt;
    if (s < 300) return -90 + 45 * s / 300;
    return -45 - 35 * (s - 300) / 300;
  }
  static uint32_t SpeedOf(int32_t rssi) {
    return rssi >= -60 ? 540000u : rssi >= -75 ? 240000u : 110000u;
  }
  // The monitor's poll ticks, and the status page's link-speed reads every fourth second.
  void Script() {
    start_ = platform::NowMs();
    for (int s = 0; s < kTicks; ++s) {
      const uint64_t now = platform::NowMs();
      const std::optional<int32_t> rssi = RssiAt(s);
      history_.RecordSignal(now, rssi);
      if (rssi && s % 4 == 0) history_.RecordLinkSpeed(now, SpeedOf(*rssi));
      clock_->Advance(1000);
    }
  }
  double XOfTick(const SignalGraphWidget& graph, int s) const {
    const QRectF area = graph.PlotArea();
    const uint64_t now = platform::NowMs();
    const uint64_t at = start_ + static_cast<uint64_t>(s) * 1000;
    return area.right() - static_cast<double>(now - at) / SignalHistory::kSpanMs * area.width();
  }

  SignalHistory history_;
  uint64_t start_ = 0;
};

TEST_F(SignalGraphWindow, ARiseAndFallWithAGapIsDrawnAndTheLatestLevelDescribed) {
  Script();
  SignalGraphWidget graph;
  EXPECT_GE(graph.minimumSizeHint().height(), 120);
  graph.resize(420, 150);
  graph.show();
  const uint64_t now = platform::NowMs();
  graph.SetSamples(history_.Samples(now), now);

  EXPECT_EQ(graph.accessibleName().toStdString(), "Signal history");
  const std::string description = graph.accessibleDescription().toStdString();
  EXPECT_EQ(description,
            "Signal now: Low(-79 dBm). Link rate: 11 Mbit/s. Last ten minutes: -90 .. -45 dBm.");
  SaveShot(graph, "signal-graph-rise-and-fall");

  const QImage image = graph.grab().toImage();
  const QRectF area = graph.PlotArea();
  // The signal line crosses the rising and the falling part, not the minute without a link.
  for (int s : {30, 150, 290, 330, 480, 590}) {
    EXPECT_GT(ColumnHits(image, area, XOfTick(graph, s), SignalGraphWidget::SignalColor()), 0)
        << "tick " << s;
  }
  for (int s : {kGapFrom + 15, kGapFrom + 30, kGapFrom + 45}) {
    EXPECT_EQ(ColumnHits(image, area, XOfTick(graph, s), SignalGraphWidget::SignalColor()), 0)
        << "tick " << s;
    EXPECT_EQ(ColumnHits(image, area, XOfTick(graph, s), SignalGraphWidget::RateColor()), 0)
        << "tick " << s;
  }
  // The rising line climbs: at the top of the rise it is higher than at its start.
  auto topOf = [&](int s) {
    const int x = static_cast<int>(XOfTick(graph, s));
    for (int y = static_cast<int>(area.top()); y <= static_cast<int>(area.bottom()); ++y) {
      if (Near(image.pixel(x, y), SignalGraphWidget::SignalColor())) return y;
    }
    return -1;
  };
  EXPECT_LT(topOf(290), topOf(30));
  EXPECT_LT(topOf(290), topOf(590));
  // The rate line is drawn too.
  int ratePixels = 0;
  for (int x = static_cast<int>(area.left()); x < static_cast<int>(area.right()); ++x) {
    ratePixels += ColumnHits(image, area, x, SignalGraphWidget::RateColor()) > 0;
  }
  EXPECT_GT(ratePixels, static_cast<int>(area.width() / 4));  // dashed
}

TEST_F(SignalGraphWindow, WithoutSamplesOrLinkTheDescriptionSaysSo) {
  SignalGraphWidget graph;
  graph.resize(360, 130);
  EXPECT_EQ(graph.accessibleDescription().toStdString(),
            "No signal recorded in the last ten minutes.");
  SaveShot(graph, "signal-graph-empty");

  const uint64_t now = platform::NowMs();
  graph.SetSamples({{now - 5000, -60, 540000}, {now - 1000, std::nullopt, std::nullopt}}, now);
  EXPECT_EQ(graph.accessibleDescription().toStdString(),
            "No link now. Last ten minutes: -60 .. -60 dBm.");
  // Samples older than ten minutes are left out.
  graph.SetSamples({{now - SignalHistory::kSpanMs - 1, -40, 10000}, {now, -70, 55000}}, now);
  EXPECT_EQ(graph.accessibleDescription().toStdString(),
            "Signal now: Good(-70 dBm). Link rate: 5.5 Mbit/s. Last ten minutes: -70 .. -70 dBm.");
}

}  // namespace
}  // namespace station::ui::qt
