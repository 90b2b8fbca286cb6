#include "platform/qt/icon_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace platform::qt {
namespace {

// Everything is drawn on a 22-unit grid and scaled, so both sizes share one design.
constexpr double kGrid = 22.0;

const QColor kOutline(0x26, 0x32, 0x38);
const QColor kBars(0x1e, 0x88, 0xe5);
const QColor kBarsOff(0xb0, 0xbe, 0xc5);
const QColor kArrowActive(0x43, 0xa0, 0x47);
const QColor kArrowIdle(0xcf, 0xd8, 0xdc);
const QColor kRed(0xe5, 0x39, 0x35);
const QColor kGold(0xfb, 0xc0, 0x2d);
const QColor kShackle(0x78, 0x90, 0x9c);
const QColor kWaves(0x1e, 0x88, 0xe5);
const QColor kTower(0x37, 0x47, 0x4f);
const QColor kTowerOff(0x90, 0xa4, 0xae);
const QColor kHalo(0xec, 0xef, 0xf1, 0xc0);

QPen Outline(double width = 1.0) {
  return QPen(kOutline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Four rising bars over x 1..12.5, bottoms on y 20.
void Bars(QPainter& p, const QColor& fill) {
  p.setPen(Outline(0.8));
  p.setBrush(fill);
  for (int i = 0; i < 4; ++i) {
    const double height = 5 + 4 * i;
    p.drawRect(QRectF(1 + 3 * i, 20 - height, 2.4, height));
  }
}

// An arrow in a 4-unit column centred on x, from y `from` (tail) to `to` (head).
void Arrow(QPainter& p, double x, double from, double to, const QColor& fill) {
  const double dir = to < from ? -1 : 1;
  const double neck = to - dir * 3.2;
  QPainterPath path;
  path.moveTo(x - 0.9, from);
  path.lineTo(x - 0.9, neck);
  path.lineTo(x - 2.2, neck);
  path.lineTo(x, to);
  path.lineTo(x + 2.2, neck);
  path.lineTo(x + 0.9, neck);
  path.lineTo(x + 0.9, from);
  path.closeSubpath();
  p.setPen(Outline(0.7));
  p.setBrush(fill);
  p.drawPath(path);
}

void Traffic(QPainter& p, bool sent, bool received) {
  Bars(p, kBars);
  Arrow(p, 16, 13, 2.5, sent ? kArrowActive : kArrowIdle);
  Arrow(p, 19.6, 8.5, 19.5, received ? kArrowActive : kArrowIdle);
}

void Cross(QPainter& p) {
  const QLineF lines[] = {{13, 11, 20.5, 18.5}, {20.5, 11, 13, 18.5}};
  p.setPen(QPen(kOutline, 3.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLines(lines, 2);
  p.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLines(lines, 2);
}

void Padlock(QPainter& p) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kOutline, 2.6, Qt::SolidLine, Qt::FlatCap));
  p.drawArc(QRectF(14.2, 7.5, 5.6, 7), 0, 180 * 16);
  p.drawLine(QLineF(14.2, 11, 14.2, 13));
  p.drawLine(QLineF(19.8, 11, 19.8, 13));
  p.setPen(QPen(kShackle, 1.2, Qt::SolidLine, Qt::FlatCap));
  p.drawArc(QRectF(14.2, 7.5, 5.6, 7), 0, 180 * 16);
  p.drawLine(QLineF(14.2, 11, 14.2, 13));
  p.drawLine(QLineF(19.8, 11, 19.8, 13));
  p.setPen(Outline(0.8));
  p.setBrush(kGold);
  p.drawRoundedRect(QRectF(12.8, 12.5, 8.4, 7.5), 1, 1);
  p.setBrush(kOutline);
  p.drawEllipse(QPointF(17, 15.6), 0.9, 0.9);
  p.drawRect(QRectF(16.7, 15.6, 0.6, 2.4));
}

// A red disc with a white exclamation mark, top right.
void FailureMark(QPainter& p) {
  p.setPen(Outline(0.8));
  p.setBrush(kRed);
  p.drawEllipse(QPointF(17.2, 5.2), 4.4, 4.4);
  p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QLineF(17.2, 2.7, 17.2, 5.9));
  p.drawPoint(QPointF(17.2, 7.9));
}

void Tower(QPainter& p, bool on) {
  const QColor body = on ? kTower : kTowerOff;
  p.setBrush(Qt::NoBrush);
  const QLineF legs[] = {{11, 8, 6.5, 20.5},
                         {11, 8, 15.5, 20.5},
                         {8.6, 14.5, 13.4, 14.5},
                         {7.6, 17.5, 14.4, 17.5},
                         {4.5, 20.5, 17.5, 20.5}};
  // A light halo keeps the dark mast visible on dark panels.
  p.setPen(QPen(kHalo, 2.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLines(legs, 5);
  p.setPen(QPen(body, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLines(legs, 5);
  p.setPen(Outline(0.7));
  p.setBrush(on ? kWaves : kTowerOff);
  p.drawEllipse(QPointF(11, 6.5), 1.9, 1.9);
  if (!on) return;
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kWaves, 1.5, Qt::SolidLine, Qt::RoundCap));
  for (double r : {4.3, 7.6}) {
    const QRectF box(11 - r, 6.5 - r, 2 * r, 2 * r);
    p.drawArc(box, -40 * 16, 80 * 16);  // right
    p.drawArc(box, 140 * 16, 80 * 16);  // left
  }
}

}  // namespace

QImage PaintTrayIcon(TrayIcon icon, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / kGrid, size / kGrid);
  switch (icon) {
    case TrayIcon::None:
      break;
    case TrayIcon::Connected:
      Traffic(p, false, false);
      break;
    case TrayIcon::TrafficBoth:
      Traffic(p, true, true);
      break;
    case TrayIcon::TrafficSent:
      Traffic(p, true, false);
      break;
    case TrayIcon::TrafficReceived:
      Traffic(p, false, true);
      break;
    case TrayIcon::NotConnected:
      Bars(p, kBarsOff);
      Cross(p);
      break;
    case TrayIcon::Authenticating:
      Bars(p, kBars);
      Padlock(p);
      break;
    case TrayIcon::AuthFailed:
      Bars(p, kBars);
      Padlock(p);
      FailureMark(p);
      break;
    case TrayIcon::AccessPoint:
      Tower(p, true);
      break;
    case TrayIcon::AccessPointOff:
      Tower(p, false);
      break;
  }
  p.end();
  return image;
}

}  // namespace platform::qt
