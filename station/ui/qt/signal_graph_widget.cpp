/*
 * Draws the status page's signal graph and keeps its spoken description in step with it.
 * SetSamples drops samples outside the span before `nowMs`, lifts the right axis to the fastest
 * rate seen and rewrites the description; Relabel reloads the language file's texts and does the
 * same. paintEvent then draws bands, grid, frame and axis texts, and finally the rate and signal
 * lines, both collected in the shared `points_` buffer and emitted run by run through FlushLine.
 * Nothing repaints except through these calls.
 */
#include "station/ui/qt/signal_graph_widget.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "common/language_file.h"
#include "station/ui/qt/widget_support.h"
#include "station/ui/status_page.h"

namespace station::ui::qt {

namespace {

// Width of the time axis: a sample this old sits on the left edge.
constexpr uint64_t kSpanMs = SignalHistory::kSpanMs;
// Two samples further apart than this have a gap between them: nothing was recorded (the link's
// signal is read every second, the rate every four while the status page is open).
constexpr uint64_t kGapMs = 10000;
// The right axis reaches at least 54 Mbit/s (100 bit/s units).
constexpr uint32_t kRateTopMin = 540000;
// Speeds are in 100 bit/s units, so 10000 of them make one Mbit/s (540000 is 54 Mbit/s).
constexpr uint32_t kSpeedPerMbit = 10000;
// The fastest rate is drawn this far up the plot, below the frame's top edge.
constexpr double kRateHeadroom = 0.9;
// The dBm labels of the left axis.
constexpr int kDbmTickStep = 20;
// Faint vertical lines every two minutes.
constexpr uint64_t kTimeGridMs = 2 * 60 * 1000;

// The level bands, weakest first: the dBm where each ends (exclusive) and its tint.
struct Band {
  // Each band starts where the one before ends; the first starts at kMinDbm.
  int top;
  QColor tint;
};
// Built once, on the first call.
const std::array<Band, 5>& Bands() {
  static const std::array<Band, 5> bands = {{
      {-80, QColor(200, 40, 40, 34)},                         // Very Low
      {-70, QColor(230, 140, 30, 34)},                        // Low
      {-60, QColor(220, 200, 40, 34)},                        // Good
      {-50, QColor(120, 190, 60, 34)},                        // Very Good
      {SignalGraphWidget::kMaxDbm, QColor(40, 160, 70, 34)},  // Excellent
  }};
  return bands;
}

// A rate in Mbit/s as people write it: "54", "5.5".
std::string RateText(uint32_t speed) {
  // Parts finer than a tenth are cut, not rounded: 55900 gives 5, then 5900 / 1000 = 5, so "5.5";
  // 540000 leaves no tenths and gives "54".
  std::string text = std::to_string(speed / kSpeedPerMbit);
  const uint32_t tenths = speed % kSpeedPerMbit / (kSpeedPerMbit / 10);
  if (tenths != 0) text += "." + std::to_string(tenths);
  return text;
}

}  // namespace

// The axis starts at its minimum so that its text and the right margin exist before any samples
// arrive.
SignalGraphWidget::SignalGraphWidget(QWidget* parent) : QWidget(parent), rateTop_(kRateTopMin) {
  setObjectName(QStringLiteral("signal-graph"));
  // Reached with Tab, so a screen reader reads its description.
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Labels -100, -80, ..., -20; paintEvent places the i-th at kMinDbm + i * kDbmTickStep, so the
  // order must stay.
  for (int dbm = kMinDbm; dbm <= kMaxDbm; dbm += kDbmTickStep) {
    dbmTicks_.push_back(QString::number(dbm));
  }
  // PlotArea sizes the right margin from this text, so it must be set before the first layout.
  rateTopText_ = Q(RateText(rateTop_));
  Relabel();
}

QColor SignalGraphWidget::SignalColor() {
  return QColor(20, 90, 200);
}

QColor SignalGraphWidget::RateColor() {
  return QColor(190, 90, 0);
}

QSize SignalGraphWidget::sizeHint() const {
  return QSize(380, 140);
}

QSize SignalGraphWidget::minimumSizeHint() const {
  return QSize(220, 120);
}

void SignalGraphWidget::Relabel() {
  // Describe runs after these texts are set because the description is built from emptyText_,
  // dbmText_ and rateUnitText_.
  startText_ = Q(common::Text("SIGNAL_GRAPH_START", "10 min ago"));
  nowText_ = Q(common::Text("SIGNAL_GRAPH_NOW", "now"));
  dbmText_ = Q(common::Text("SIGNAL_GRAPH_DBM", "dBm"));
  rateUnitText_ = Q(common::Text("SIGNAL_GRAPH_MBPS", "Mbit/s"));
  emptyText_ = Q(common::Text("SIGNAL_GRAPH_EMPTY", "No signal recorded in the last ten minutes."));
  setAccessibleName(Q(common::Text("SIGNAL_GRAPH_NAME", "Signal history")));
  Describe();
  update();
}

void SignalGraphWidget::SetSamples(std::vector<SignalSample> samples, uint64_t nowMs) {
  std::erase_if(samples, [nowMs](const SignalSample& s) {
    // Keeps nowMs - kSpanMs <= atMs <= nowMs; adding to atMs instead of subtracting from nowMs
    // avoids unsigned wrap-around when nowMs < kSpanMs.
    return s.atMs > nowMs || s.atMs + kSpanMs < nowMs;
  });
  samples_ = std::move(samples);
  nowMs_ = nowMs;
  // The axis top never drops below 54 Mbit/s, but shrinks back once faster samples age out of the
  // span.
  uint32_t top = kRateTopMin;
  for (const SignalSample& s : samples_) top = std::max(top, s.linkSpeed.value_or(0));
  if (top != rateTop_) {
    rateTop_ = top;
    rateTopText_ = Q(RateText(rateTop_));
  }
  // Sized here so painting does not allocate.
  points_.reserve(samples_.size());
  Describe();
  update();
}

void SignalGraphWidget::Describe() {
  if (samples_.empty()) {
    setAccessibleDescription(emptyText_);
    return;
  }
  // Samples are oldest first, so the newest is at the back.
  const SignalSample& latest = samples_.back();
  std::string text;
  if (latest.rssi) {
    text = common::Text("SIGNAL_GRAPH_SIGNAL", "Signal now:") + " " + SignalText(latest.rssi) + ".";
  } else {
    text = common::Text("SIGNAL_GRAPH_NO_LINK", "No link now.");
  }
  // The rate last read on the link that still holds.
  for (auto it = samples_.rbegin(); it != samples_.rend() && it->rssi; ++it) {
    if (!it->linkSpeed) continue;
    text += " " + common::Text("SIGNAL_GRAPH_RATE", "Link rate:") + " " + RateText(*it->linkSpeed) +
            " " + rateUnitText_.toStdString() + ".";
    break;
  }
  std::optional<int32_t> low, high;
  for (const SignalSample& s : samples_) {
    if (!s.rssi) continue;
    // value_or seeds both bounds with the first sample that has a level.
    low = std::min(low.value_or(*s.rssi), *s.rssi);
    high = std::max(high.value_or(*s.rssi), *s.rssi);
  }
  if (low) {
    text += " " + common::Text("SIGNAL_GRAPH_RANGE", "Last ten minutes:") + " " +
            std::to_string(*low) + " .. " + std::to_string(*high) + " " + dbmText_.toStdString() +
            ".";
  }
  setAccessibleDescription(Q(text));
}

QRectF SignalGraphWidget::PlotArea() const {
  const QFontMetrics fm(font());
  // The front tick ("-100") is the widest dBm label; top leaves half a line for the top label,
  // bottom a line for the time texts.
  const double left = fm.horizontalAdvance(dbmTicks_.front()) + 8;
  const double right = std::max(fm.horizontalAdvance(rateTopText_), fm.horizontalAdvance('0')) + 8;
  const double top = fm.height() / 2.0 + 2;
  const double bottom = fm.height() + 4;
  // Held at 1 or more so a tiny widget never yields an empty or negative area.
  return QRectF(left, top, std::max(1.0, width() - left - right),
                std::max(1.0, height() - top - bottom));
}

double SignalGraphWidget::XOf(uint64_t atMs, const QRectF& area) const {
  const double fromEnd = static_cast<double>(nowMs_) - static_cast<double>(atMs);
  // "Now" lies on the right edge: with a 300-pixel-wide area, a sample half the span old lands 150
  // pixels left of it.
  return area.right() - fromEnd / static_cast<double>(kSpanMs) * area.width();
}

void SignalGraphWidget::FlushLine(QPainter& p) {
  // A run of one sample is drawn as a dot, since a polyline needs two points; clearing keeps the
  // capacity.
  if (points_.size() == 1) {
    p.drawPoint(points_.front());
  } else if (points_.size() > 1) {
    p.drawPolyline(points_.data(), static_cast<int>(points_.size()));
  }
  points_.clear();
}

void SignalGraphWidget::DrawSignal(QPainter& p, const QRectF& area) {
  QPen pen(SignalColor(), 2);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  const double span = kMaxDbm - kMinDbm;
  std::optional<uint64_t> last;
  for (const SignalSample& s : samples_) {
    // A run ends at a sample without a level or after a silence longer than kGapMs; `last` also
    // advances over levelless samples.
    if (!s.rssi || (last && s.atMs - *last > kGapMs)) FlushLine(p);
    last = s.atMs;
    if (!s.rssi) continue;
    // -60 dBm gives (-60 + 100) / 80 = 0.5, mid-height; levels outside the axis sit on its edge.
    const double level = (std::clamp(*s.rssi, kMinDbm, kMaxDbm) - kMinDbm) / span;
    points_.emplace_back(XOf(s.atMs, area), area.bottom() - level * area.height());
  }
  FlushLine(p);
}

void SignalGraphWidget::DrawRate(QPainter& p, const QRectF& area) {
  QPen pen(RateColor(), 1.5, Qt::DashLine);
  p.setPen(pen);
  std::optional<uint64_t> lastRate;
  for (const SignalSample& s : samples_) {
    // The link went, or the rate was not read for a while: the line breaks.
    if (!s.rssi || (s.linkSpeed && lastRate && s.atMs - *lastRate > kGapMs)) FlushLine(p);
    if (!s.rssi) {
      lastRate.reset();
      continue;
    }
    if (!s.linkSpeed) continue;
    lastRate = s.atMs;
    const double level =
        std::clamp(static_cast<double>(*s.linkSpeed) / rateTop_, 0.0, 1.0) * kRateHeadroom;
    points_.emplace_back(XOf(s.atMs, area), area.bottom() - level * area.height());
  }
  FlushLine(p);
}

void SignalGraphWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  p.fillRect(rect(), pal.base());
  const QRectF area = PlotArea();
  const QFontMetrics fm(font());
  const double dbmSpan = kMaxDbm - kMinDbm;
  auto yOfDbm = [&](int dbm) { return area.bottom() - (dbm - kMinDbm) / dbmSpan * area.height(); };

  // The level bands, weakest at the bottom.
  int bottom = kMinDbm;
  for (const Band& b : Bands()) {
    // y grows downwards, so yOfDbm(bottom) exceeds yOfDbm(b.top) and the height is positive.
    p.fillRect(QRectF(area.left(), yOfDbm(b.top), area.width(), yOfDbm(bottom) - yOfDbm(b.top)),
               b.tint);
    bottom = b.top;
  }

  // Faint time grid, then the frame.
  QColor grid = pal.color(QPalette::Mid);
  grid.setAlpha(90);
  p.setPen(QPen(grid, 1, Qt::DotLine));
  // Both ends are skipped: the frame is drawn there.
  for (uint64_t ms = kTimeGridMs; ms < kSpanMs; ms += kTimeGridMs) {
    const double x = area.right() - static_cast<double>(ms) / kSpanMs * area.width();
    p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
  }
  p.setPen(pal.color(QPalette::Mid));
  p.drawRect(area);

  // The axes' texts.
  p.setPen(pal.color(QPalette::Text));
  // Lowers each baseline by half the ascent so a label is centred on its y.
  const double half = fm.ascent() / 2.0 - 1;
  int dbm = kMinDbm;
  for (const QString& tick : dbmTicks_) {
    p.drawText(QPointF(area.left() - 4 - fm.horizontalAdvance(tick), yOfDbm(dbm) + half), tick);
    dbm += kDbmTickStep;
  }
  const double textLine = area.bottom() + fm.ascent() + 2;
  p.drawText(QPointF(area.left(), textLine), startText_);
  p.drawText(QPointF(area.right() - fm.horizontalAdvance(nowText_), textLine), nowText_);
  p.setPen(RateColor());
  // Placed at the height where a rate equal to rateTop_ is drawn.
  p.drawText(QPointF(area.right() + 4, area.bottom() - kRateHeadroom * area.height() + half),
             rateTopText_);
  p.drawText(QPointF(area.right() + 4, area.bottom() + half), QStringLiteral("0"));
  p.drawText(
      QPointF(area.right() - 3 - fm.horizontalAdvance(rateUnitText_), area.top() + fm.ascent() + 1),
      rateUnitText_);
  p.setPen(SignalColor());
  p.drawText(QPointF(area.left() + 3, area.top() + fm.ascent() + 1), dbmText_);

  if (samples_.empty()) {
    p.setPen(pal.color(QPalette::PlaceholderText));
    p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
  } else {
    p.setRenderHint(QPainter::Antialiasing);
    // The clip reaches one pixel past the frame so lines on the top or bottom edge keep their full
    // width; the rate goes first so the signal lies over it.
    p.setClipRect(area.adjusted(-1, -1, 1, 1));
    DrawRate(p, area);
    DrawSignal(p, area);
    p.setClipping(false);
  }

  // The widget takes focus with Tab, so it shows where focus is.
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.backgroundColor = pal.color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
}

}  // namespace station::ui::qt
