#include "platform/qt/icon_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <span>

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
const QColor kGlobe(0x00, 0x89, 0x7b);
const QColor kGlobeGrid(0xe0, 0xf2, 0xf1);

QPen RoundPen(const QColor& color, double width) {
  return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPen Outline(double width = 1.0) {
  return RoundPen(kOutline, width);
}

// Arcs of 80 degrees to the right and to the left of `centre`, one pair per radius.
void SideWaves(QPainter& p, const QPointF& centre, std::span<const double> radii) {
  for (double r : radii) {
    const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    p.drawArc(box, -40 * 16, 80 * 16);  // right
    p.drawArc(box, 140 * 16, 80 * 16);  // left
  }
}

// A transparent square image of `size` pixels that `draw` paints on a `grid`-unit grid.
template <typename Draw>
QImage PaintOnGrid(int size, double grid, Draw&& draw) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / grid, size / grid);
  draw(p);
  p.end();
  return image;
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
  p.setPen(RoundPen(kHalo, 2.8));
  p.drawLines(legs, 5);
  p.setPen(RoundPen(body, 1.5));
  p.drawLines(legs, 5);
  p.setPen(Outline(0.7));
  p.setBrush(on ? kWaves : kTowerOff);
  p.drawEllipse(QPointF(11, 6.5), 1.9, 1.9);
  if (!on) return;
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kWaves, 1.5, Qt::SolidLine, Qt::RoundCap));
  constexpr double kRadii[] = {4.3, 7.6};
  SideWaves(p, QPointF(11, 6.5), kRadii);
}

// The gateway: the mast moved to the left, and in front of its foot on the right a globe (the
// other network the shared connection reaches), ringed in white so it stands off the mast.
void Gateway(QPainter& p) {
  p.save();
  p.translate(-2.2, 0);
  Tower(p, true);
  p.restore();
  // Ring included, the globe ends half a unit inside the icon's right and bottom edges.
  const QPointF centre(16.2, 16.2);
  constexpr double kRadius = 4.3;
  p.setPen(QPen(Qt::white, 1.0));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, kRadius + 0.5, kRadius + 0.5);
  p.setPen(Outline(0.8));
  p.setBrush(kGlobe);
  p.drawEllipse(centre, kRadius, kRadius);
  // A meridian and the equator; the globe's own outline is the other meridians' edge.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kGlobeGrid, 0.9));
  p.drawEllipse(centre, kRadius * 0.42, kRadius - 0.4);
  p.drawLine(
      QLineF(centre.x() - kRadius + 0.4, centre.y(), centre.x() + kRadius - 0.4, centre.y()));
}

// ---- Application icons, drawn on a 48-unit grid ----
constexpr double kAppGrid = 48.0;

const QColor kLinkwellTop(0x42, 0xa5, 0xf5);
const QColor kLinkwellBottom(0x15, 0x65, 0xc0);
const QColor kLinkwellEdge(0x0d, 0x47, 0xa1);
const QColor kHubwellTop(0x26, 0xa6, 0x9a);
const QColor kHubwellBottom(0x00, 0x69, 0x5c);
const QColor kHubwellEdge(0x00, 0x4d, 0x40);
const QColor kGlyph(Qt::white);
const QColor kGlyphFill(0xff, 0xff, 0xff, 0x48);

// A rounded tile filling the grid but for a margin, shaded from top to bottom.
void Tile(QPainter& p, const QColor& top, const QColor& bottom, const QColor& edge) {
  QLinearGradient shade(0, 3, 0, 45);
  shade.setColorAt(0, top);
  shade.setColorAt(1, bottom);
  p.setPen(QPen(edge, 1.0));
  p.setBrush(shade);
  p.drawRoundedRect(QRectF(3.5, 3.5, 41, 41), 9, 9);
}

// A laptop (the station) under a signal fan rising from the top of its screen. Below 32 pixels
// the screen is left out and the strokes are thicker, so the fan stays legible.
void Station(QPainter& p, bool small) {
  p.setBrush(kGlyph);
  p.setPen(Qt::NoPen);
  if (small) {
    p.drawRoundedRect(QRectF(10, 36.5, 28, 5), 1.5, 1.5);
  } else {
    p.drawRoundedRect(QRectF(9, 39, 30, 3), 1.2, 1.2);
    p.setPen(RoundPen(kGlyph, 2.4));
    p.setBrush(kGlyphFill);
    p.drawRoundedRect(QRectF(14, 29, 20, 9), 1.5, 1.5);
  }
  const QPointF centre(24, small ? 29 : 25.5);
  p.setPen(Qt::NoPen);
  p.setBrush(kGlyph);
  p.drawEllipse(centre, small ? 3.6 : 2.4, small ? 3.6 : 2.4);
  p.setBrush(Qt::NoBrush);
  p.setPen(RoundPen(kGlyph, small ? 4.6 : 3.2));
  constexpr double kSmallRadii[] = {10.5, 18.5};
  constexpr double kRadii[] = {6.5, 11.5, 16.5};
  for (double r : small ? std::span<const double>(kSmallRadii) : std::span<const double>(kRadii)) {
    p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 50 * 16, 80 * 16);
  }
}

// A mast with a radio at its top sending waves to both sides; below 32 pixels with one wave a
// side, one cross bar and thicker strokes.
void Mast(QPainter& p, bool small) {
  const QLineF frame[] = {{24, 21, 16.5, 41},
                          {24, 21, 31.5, 41},
                          {19.9, 32, 28.1, 32},
                          {18.2, 36.5, 29.8, 36.5},
                          {12, 41, 36, 41}};
  const QLineF smallFrame[] = {{24, 21, 16, 41}, {24, 21, 32, 41}, {18.8, 34, 29.2, 34}};
  p.setBrush(Qt::NoBrush);
  p.setPen(RoundPen(kGlyph, small ? 3.8 : 2.6));
  if (small) {
    p.drawLines(smallFrame, 3);
  } else {
    p.drawLines(frame, 5);
  }
  const QPointF radio(24, 17);
  p.setPen(Qt::NoPen);
  p.setBrush(kGlyph);
  p.drawEllipse(radio, small ? 4 : 3, small ? 4 : 3);
  p.setBrush(Qt::NoBrush);
  p.setPen(RoundPen(kGlyph, small ? 4.2 : 3.0));
  constexpr double kSmallRadii[] = {11.5};
  constexpr double kRadii[] = {7.5, 13.0};
  SideWaves(p, radio,
            small ? std::span<const double>(kSmallRadii) : std::span<const double>(kRadii));
}

// ---- List icons, drawn on a 16-unit grid ----
constexpr double kListGrid = 16.0;

const QColor kScreen(0xbb, 0xde, 0xfb);
const QColor kScreenOff(0xec, 0xef, 0xf1);
const QColor kBadge(0x2e, 0x7d, 0x32);

// The colours of one list icon: blue and dark for a network seen, greys for one not seen.
struct ListColours {
  QColor body, accent, screen;
};

ListColours ListPalette(bool seen) {
  if (seen) return {kTower, kWaves, kScreen};
  return {kTowerOff, kBarsOff, kScreenOff};
}

// A mast with its radio on top sending one wave a side.
void ListMast(QPainter& p, const ListColours& c) {
  const QLineF frame[] = {
      {8, 5, 4, 15}, {8, 5, 12, 15}, {6.4, 9.5, 9.6, 9.5}, {5.3, 12.3, 10.7, 12.3}};
  p.setBrush(Qt::NoBrush);
  // The halo keeps the dark mast visible in a list of a dark theme.
  p.setPen(RoundPen(kHalo, 2.3));
  p.drawLines(frame, 4);
  p.setPen(RoundPen(c.body, 1.3));
  p.drawLines(frame, 4);
  p.setPen(Qt::NoPen);
  p.setBrush(c.accent);
  p.drawEllipse(QPointF(8, 4), 1.6, 1.6);
  p.setBrush(Qt::NoBrush);
  p.setPen(RoundPen(c.accent, 1.2));
  constexpr double kRadii[] = {3.6, 6.2};
  SideWaves(p, QPointF(8, 4), kRadii);
}

// A laptop whose screen's top left corner is at (x, y).
void ListLaptop(QPainter& p, const ListColours& c, double x, double y) {
  p.setPen(RoundPen(c.body, 1.0));
  p.setBrush(c.screen);
  p.drawRoundedRect(QRectF(x, y, 5.6, 4.2), 0.6, 0.6);
  p.setPen(Qt::NoPen);
  p.setBrush(c.body);
  p.drawRoundedRect(QRectF(x - 0.9, y + 4.6, 7.4, 1.5), 0.5, 0.5);
}

// Two laptops joined by an arc: computers that talk to each other directly.
void ListPeers(QPainter& p, const ListColours& c) {
  ListLaptop(p, c, 1.1, 8.3);
  ListLaptop(p, c, 9.3, 8.3);
  QPainterPath link;
  link.moveTo(3.9, 6.6);
  link.quadTo(8, 0.6, 12.1, 6.6);
  p.setBrush(Qt::NoBrush);
  p.setPen(RoundPen(c.accent, 1.3));
  p.drawPath(link);
  p.setPen(Qt::NoPen);
  p.setBrush(c.accent);
  p.drawEllipse(QPointF(3.9, 6.6), 1.1, 1.1);
  p.drawEllipse(QPointF(12.1, 6.6), 1.1, 1.1);
}

// A green disc with a white check mark, bottom right, ringed in white so it stands off the
// drawing under it.
void InUseBadge(QPainter& p) {
  p.setPen(QPen(Qt::white, 1.0));
  p.setBrush(kBadge);
  p.drawEllipse(QPointF(12, 12), 3.7, 3.7);
  QPainterPath check;
  check.moveTo(10.1, 12.1);
  check.lineTo(11.5, 13.5);
  check.lineTo(14, 10.7);
  p.setBrush(Qt::NoBrush);
  p.setPen(RoundPen(Qt::white, 1.3));
  p.drawPath(check);
}

}  // namespace

QImage PaintAppIcon(AppIcon icon, int size) {
  return PaintOnGrid(size, kAppGrid, [&](QPainter& p) {
    switch (icon) {
      case AppIcon::Linkwell:
        Tile(p, kLinkwellTop, kLinkwellBottom, kLinkwellEdge);
        Station(p, size < 32);
        break;
      case AppIcon::Hubwell:
        Tile(p, kHubwellTop, kHubwellBottom, kHubwellEdge);
        Mast(p, size < 32);
        break;
    }
  });
}

QImage PaintListIcon(ListIcon icon, int size) {
  return PaintOnGrid(size, kListGrid, [&](QPainter& p) {
    switch (icon) {
      case ListIcon::AccessPoint:
        ListMast(p, ListPalette(true));
        break;
      case ListIcon::AccessPointInUse:
        ListMast(p, ListPalette(true));
        InUseBadge(p);
        break;
      case ListIcon::AccessPointNotSeen:
        ListMast(p, ListPalette(false));
        break;
      case ListIcon::AdHoc:
        ListPeers(p, ListPalette(true));
        break;
      case ListIcon::AdHocInUse:
        ListPeers(p, ListPalette(true));
        InUseBadge(p);
        break;
      case ListIcon::AdHocNotSeen:
        ListPeers(p, ListPalette(false));
        break;
    }
  });
}

QImage PaintTrayIcon(TrayIcon icon, int size) {
  return PaintOnGrid(size, kGrid, [&](QPainter& p) {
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
      case TrayIcon::Gateway:
        Gateway(p);
        break;
      case TrayIcon::AccessPointOff:
        Tower(p, false);
        break;
    }
  });
}

}  // namespace platform::qt
