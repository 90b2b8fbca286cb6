// The status page's signal history graph: the last ten minutes of the link's signal level (dBm,
// left axis, over the shaded level bands Very Low .. Excellent) and, where the status page read
// it, the link rate (Mbit/s, right axis, dashed), with gaps where there was no link. The time
// axis runs from "10 min ago" to "now".
//
// It draws what it was last given (SetSamples) and repaints only then: it has no timer of its
// own. Its accessible description states the latest level and rate in words, so a screen reader
// user learns what the picture shows. Keyboard users reach it with Tab.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "station/ui/signal_history.h"

class QPainter;

namespace station::ui::qt {

class SignalGraphWidget final : public QWidget {
 public:
  explicit SignalGraphWidget(QWidget* parent = nullptr);

  // The samples to draw, oldest first (as SignalHistory::Samples gives them), and the moment the
  // graph ends at ("now"). Samples outside the ten minutes before `nowMs` are left out.
  void SetSamples(std::vector<SignalSample> samples, uint64_t nowMs);
  // The language changed: the axis texts and the description anew.
  void Relabel();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // For tests: the plotting area within the widget, and the colours of the two lines.
  QRectF PlotArea() const;
  static QColor SignalColor();
  static QColor RateColor();
  // The dBm range of the left axis.
  static constexpr int kMinDbm = -100;
  static constexpr int kMaxDbm = -20;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Describe();
  void DrawSignal(QPainter& p, const QRectF& area);
  void DrawRate(QPainter& p, const QRectF& area);
  void FlushLine(QPainter& p);
  double XOf(uint64_t atMs, const QRectF& area) const;

  std::vector<SignalSample> samples_;
  uint64_t nowMs_ = 0;
  // The points of the line being drawn; kept between paints so painting allocates nothing more.
  std::vector<QPointF> points_;
  // The fastest rate the right axis shows, in 100 bit/s units (54 Mbit/s, or more when seen).
  uint32_t rateTop_;
  QString startText_, nowText_, dbmText_, rateUnitText_, rateTopText_, emptyText_;
  std::vector<QString> dbmTicks_;
};

}  // namespace station::ui::qt
