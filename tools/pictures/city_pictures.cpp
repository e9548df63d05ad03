// The pictures of the program folder: the weather tile's icons (html/weather/<name>_d.png), the
// city picture it shows before its first report and the two map signs (html/misc/).

#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>
#include <set>

#include "tools/pictures/pictures.h"

namespace pictures {

namespace {

using namespace look;

constexpr double kPi = 3.14159265358979323846;

// The tile writes pressure, temperature and wind over the lower part of its 128 × 160 box: the
// pictogram keeps to the upper 120 rows.
void sun(QPainter& p, QPointF c, double r) {
  // Restored at the end, so the caller's pen and brush survive; the other helpers here leave
  // theirs changed.
  p.save();
  p.setPen(QPen(QColor(246, 176, 32), r * 0.16, Qt::SolidLine, Qt::RoundCap));
  // Twelve rays, 30 degrees apart, run from 1.25 to 1.6 radii, which leaves a gap around the disc.
  // For a radius of 26 that is 32.5 to 41.6 pixels.
  for (int i = 0; i < 12; ++i) {
    const double a = i * kPi / 6;
    p.drawLine(QPointF(c.x() + std::cos(a) * r * 1.25, c.y() + std::sin(a) * r * 1.25),
               QPointF(c.x() + std::cos(a) * r * 1.6, c.y() + std::sin(a) * r * 1.6));
  }
  // The bright centre sits up and to the left of the disc's own, so the sun looks lit from that
  // side.
  QRadialGradient g(c - QPointF(r * 0.3, r * 0.3), r * 1.3);
  g.setColorAt(0, QColor(255, 240, 140));
  g.setColorAt(0.6, QColor(252, 200, 40));
  g.setColorAt(1, QColor(240, 150, 20));
  p.setBrush(g);
  p.setPen(QPen(QColor(220, 130, 20), 1.2));
  p.drawEllipse(c, r, r);
  p.restore();
}

// Joins three ellipses and a rounded bar into one outline. It reaches from 0.72 sizes left of the
// centre to 0.68 right, and from 0.52 above to 0.34 below: size 70 at (64, 50) covers about x 14
// to 112 and y 14 to 74.
void cloud(QPainter& p, QPointF c, double size, QColor top, QColor bottom) {
  QPainterPath path;
  // With the default odd-even rule the places where two parts overlap would become holes.
  path.setFillRule(Qt::WindingFill);
  path.addEllipse(QPointF(c.x() - size * 0.42, c.y() + size * 0.08), size * 0.3, size * 0.26);
  path.addEllipse(QPointF(c.x() - size * 0.05, c.y() - size * 0.14), size * 0.4, size * 0.38);
  path.addEllipse(QPointF(c.x() + size * 0.38, c.y() + size * 0.04), size * 0.3, size * 0.3);
  path.addRoundedRect(QRectF(c.x() - size * 0.72, c.y(), size * 1.4, size * 0.34), size * 0.17, size * 0.17);
  // Merges the parts, so that the stroke below follows only the outer edge and draws no lines
  // inside the cloud.
  path = path.simplified();
  // The translucent shadow, slightly lower than the cloud, must come before the body, which hides
  // all but its lower rim.
  p.fillPath(path.translated(0, size * 0.05), QColor(40, 60, 80, 40));
  QLinearGradient g(0, c.y() - size * 0.5, 0, c.y() + size * 0.34);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillPath(path, g);
  p.setPen(QPen(bottom.darker(125), 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

// The point lies 9 pixels above `at` and the round bottom 7 below it, so a drop is 16 high and 10
// wide.
void drop(QPainter& p, QPointF at) {
  QPainterPath d;
  d.moveTo(at.x(), at.y() - 9);
  d.cubicTo(at.x() + 2, at.y() - 4, at.x() + 5, at.y() - 1, at.x() + 5, at.y() + 2);
  // Starts at the right end of the circle, exactly where the first curve stopped, and sweeps
  // through the bottom to the left end, where the second curve goes on.
  d.arcTo(QRectF(at.x() - 5, at.y() - 3, 10, 10), 0, -180);
  d.cubicTo(at.x() - 5, at.y() - 1, at.x() - 2, at.y() - 4, at.x(), at.y() - 9);
  QLinearGradient g(at.x(), at.y() - 9, at.x(), at.y() + 7);
  g.setColorAt(0, QColor(120, 180, 250));
  g.setColorAt(1, QColor(30, 100, 210));
  p.fillPath(d, g);
}

void flake(QPainter& p, QPointF at, double size) {
  const QRectF box(at.x() - size / 2, at.y() - size / 2, size, size);
  // Blue flakes with a white rim, so that they read on the tile's pale ground and on white clouds.
  const QPainterPath f = glyph("snowflake-o", box);
  // The stroke is centred on the edge, and the fill that follows covers its inner half, so about
  // 1.1 pixels of white remain outside.
  p.setPen(QPen(QColor(255, 255, 255, 220), 2.2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(f);
  p.fillPath(f, QColor(70, 130, 210));
}

void bolt(QPainter& p, QRectF box) {
  const QPainterPath b = glyph("bolt", box);
  p.setPen(QPen(QColor(170, 110, 0), 1.2));
  QLinearGradient g(box.topLeft(), box.bottomLeft());
  g.setColorAt(0, QColor(255, 236, 90));
  g.setColorAt(1, QColor(250, 170, 20));
  p.setBrush(g);
  p.drawPath(b);
}

void bars(QPainter& p, int count, QColor colour) {
  // The gradient spans the whole picture rather than one bar, so bars of different lengths have
  // the same shade at the same column.
  QLinearGradient g(0, 0, 128, 0);
  g.setColorAt(0, colour.lighter(125));
  g.setColorAt(0.5, colour);
  g.setColorAt(1, colour.darker(115));
  p.setPen(QPen(QBrush(g), 7, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < count; ++i) {
    const double y = 38 + i * 15;
    // Odd bars start further in, and the second one also ends 18 pixels earlier, running from 22
    // to 88, so the stack looks ragged like drifting mist.
    const double inset = (i % 2) ? 22 : 12;
    p.drawLine(QPointF(inset, y), QPointF(128 - inset - (i == 1 ? 18 : 0), y));
  }
}

}  // namespace

QImage drawWeatherIcon(const std::string& name) {
  static const std::set<std::string> known = {"tstorm1", "tstorm2", "tstorm3", "rain1",   "rain2",   "rain3",
                                              "snow1",   "snow2",   "snow3",   "rainsnow", "sgrains", "fog",
                                              "mist",    "clear",   "cloudy1", "cloudy2", "cloudy3", "cloudyoc"};
  // Checked before any drawing, because an unknown name would otherwise end in the last branch and
  // come out as a bare cloud. It also rules out an empty name, on which back() below would be
  // invalid.
  if (!known.count(name)) throw PictureError("no drawing for the weather icon " + name);
  ensureToolkit();
  QImage img = canvas(128, 160, Qt::transparent);
  QPainter p(&img);
  prepare(p);
  // The trailing digit gives the strength: "rain3" is 3, while names without a digit, such as
  // "sgrains", count as 2.
  const int level = name.back() >= '1' && name.back() <= '3' ? name.back() - '0' : 2;
  const QColor white(255, 255, 255), light(226, 232, 240), grey(176, 184, 196), dark(112, 120, 136), storm(84, 90, 108);
  if (name == "clear") {
    sun(p, QPointF(64, 56), 26);
  } else if (name.rfind("cloudy", 0) == 0 && name != "cloudyoc") {
    // More cloud over the sun with each level.
    sun(p, QPointF(50, 44), 20);
    // Level 1 puts a cloud of size 46 at (72, 74), level 3 one of size 66 at (64, 66): it grows
    // and moves up and left over the sun.
    cloud(p, QPointF(72 - (level - 1) * 4, 66 + (3 - level) * 4), 36 + level * 10, white, light);
  } else if (name == "cloudyoc") {
    cloud(p, QPointF(50, 48), 48, light, grey);
    cloud(p, QPointF(72, 68), 62, white, grey);
  } else if (name == "fog" || name == "mist") {
    // The sun is drawn first, so the bars pass in front of it.
    if (name == "mist") sun(p, QPointF(64, 46), 18);
    bars(p, name == "fog" ? 5 : 3, name == "fog" ? QColor(150, 160, 174, 230) : QColor(180, 190, 204, 210));
  } else {
    const bool thunder = name.rfind("tstorm", 0) == 0;
    cloud(p, QPointF(64, 50), 70, thunder ? grey : light, thunder ? storm : dark);
    const int count = level * 2;
    for (int i = 0; i < count; ++i) {
      // Centres the row on x = 64 with a step of 16: four items stand at 40, 56, 72 and 88. Odd
      // ones hang 12 pixels lower.
      const double x = 64 - (count - 1) * 8 + i * 16;
      const double y = 96 + (i % 2) * 12;
      // "rainsnow" also begins with "rain"; without the exclusion it would get drops at the places
      // of its flakes.
      if (name.rfind("rain", 0) == 0 && name != "rainsnow") drop(p, QPointF(x, y));
      if (name.rfind("snow", 0) == 0) flake(p, QPointF(x, y), 15);
      if (name == "rainsnow") i % 2 ? flake(p, QPointF(x, y), 14) : drop(p, QPointF(x, y));
      // Only every second place gets a drop, so the levels have one, two and three, leaving room
      // for the bolt.
      if (thunder && i % 2) drop(p, QPointF(x, y + 4));
    }
    if (name == "rainsnow" && count < 4) flake(p, QPointF(80, 100), 14);
    if (name == "sgrains")
      for (int i = 0; i < 9; ++i) {
        p.setPen(QPen(QColor(90, 110, 140), 1));
        p.setBrush(QColor(236, 244, 255));
        // The remainders scatter the nine grains without random numbers, so each run gives the
        // same picture: grain 0 is at (36, 92), grain 1 at (59, 99), grain 3 at (47, 113).
        p.drawEllipse(QPointF(36 + (i * 23) % 58, 92 + (i * 7) % 22), 3, 3);
      }
    // Drawn last, over cloud and drops. Its box starts at row 68, inside the cloud, so the bolt
    // seems to come out of it, and grows from 48 to 56 pixels with the level.
    if (thunder) bolt(p, QRectF(48, 68, 30, 44 + level * 4));
  }
  return img;
}

// Paints from back to front: sky, sun, houses, tower, embankment, river. The sky and the houses
// end at row 122, where the embankment strip begins, and the river takes over at 128.
QImage drawCityPicture() {
  ensureToolkit();
  QImage img = canvas(128, 160, kWindow);
  QPainter p(&img);
  prepare(p);
  QLinearGradient sky(0, 0, 0, 120);
  sky.setColorAt(0, QColor(120, 170, 220));
  sky.setColorAt(1, QColor(222, 236, 246));
  p.fillRect(QRectF(0, 0, 128, 122), sky);
  sun(p, QPointF(30, 30), 11);
  // The skyline with the TV tower, the embankment and the river.
  const int tops[] = {96, 82, 100, 72, 90, 78, 98, 86};
  for (int i = 0; i < 8; ++i) {
    // Eight columns of 16 pixels fill the width of 128, and a house 15 wide leaves a one-pixel
    // gap. A smaller top means a taller house: 72 gives 50 pixels, 100 gives 22.
    const QRectF house(i * 16, tops[i], 15, 122 - tops[i]);
    QLinearGradient wall(house.topLeft(), house.topRight());
    wall.setColorAt(0, i % 2 ? QColor(132, 140, 156) : QColor(162, 168, 180));
    wall.setColorAt(1, i % 2 ? QColor(112, 120, 134) : QColor(140, 146, 160));
    p.fillRect(house, wall);
    // The rows start 4 pixels under the roof and stop short of the ground; the inner loop fits two
    // windows in each. A top of 72 gives six rows, at 76 to 111.
    for (double y = tops[i] + 4; y < 116; y += 7)
      for (double x = house.left() + 3; x < house.right() - 2; x += 5) p.fillRect(QRectF(x, y, 2, 3), QColor(250, 226, 150));
  }
  p.setPen(QPen(QColor(200, 60, 50), 2.2));
  p.drawLine(QPointF(96, 20), QPointF(89, 80));
  p.drawLine(QPointF(96, 20), QPointF(103, 80));
  p.setPen(QPen(QColor(240, 240, 240), 1.4));
  // The factor is the slope of the legs, 7 pixels out over 60 down, so each strut ends on both
  // legs; change it together with their end points.
  for (int y = 32; y < 80; y += 10) p.drawLine(QPointF(96 - (y - 20) * 0.117, y), QPointF(96 + (y - 20) * 0.117, y));
  p.setBrush(QColor(250, 90, 40));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(96, 19), 2.2, 2.2);
  p.fillRect(QRectF(0, 122, 128, 6), QColor(150, 150, 140));
  QLinearGradient river(0, 128, 0, 160);
  river.setColorAt(0, QColor(80, 130, 180));
  river.setColorAt(1, QColor(50, 96, 150));
  p.fillRect(QRectF(0, 128, 128, 32), river);
  p.setPen(QPen(QColor(255, 255, 255, 90), 1.2));
  // Five strokes of 14 pixels, 24 apart, alternate between rows 136 and 146.
  for (int i = 0; i < 5; ++i) p.drawLine(QPointF(8 + i * 24, 136 + (i % 2) * 10), QPointF(22 + i * 24, 136 + (i % 2) * 10));
  return img;
}

QImage drawStela() {
  ensureToolkit();
  QImage img = canvas(48, 52, Qt::transparent);
  QPainter p(&img);
  prepare(p);
  // A granite plinth and a red stele with the city's initial.
  QLinearGradient plinth(0, 44, 0, 52);
  plinth.setColorAt(0, QColor(160, 160, 156));
  plinth.setColorAt(1, QColor(110, 110, 106));
  p.fillRect(QRectF(4, 44, 40, 8), plinth);
  QPainterPath stele;
  // The outline is symmetric about x = 24, the middle of the canvas, and its foot at row 44 rests
  // on the top edge of the plinth.
  stele.moveTo(14, 44);
  stele.lineTo(14, 6);
  stele.lineTo(24, 1);
  stele.lineTo(34, 6);
  stele.lineTo(34, 44);
  stele.closeSubpath();
  QLinearGradient g(14, 0, 34, 0);
  g.setColorAt(0, QColor(230, 96, 76));
  g.setColorAt(1, QColor(170, 44, 40));
  p.fillPath(stele, g);
  p.setPen(QPen(QColor(120, 30, 26), 1));
  p.drawPath(stele);
  caption(p, QRectF(14, 10, 20, 22), QString::fromUtf8("Т"), Qt::white, 18);
  p.fillRect(QRectF(16, 36, 16, 2), QColor(255, 220, 120));
  return img;
}

QImage drawTowerSign() {
  ensureToolkit();
  QImage img = canvas(76, 111, Qt::transparent);
  QPainter p(&img);
  prepare(p);
  // The television tower over a plate with its name.
  p.setPen(QPen(QColor(200, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(38, 6), QPointF(25, 68));
  p.drawLine(QPointF(38, 6), QPointF(51, 68));
  p.setPen(QPen(QColor(236, 236, 236), 2));
  // As in the city picture, the factor follows the legs, here 13 pixels out over 62 down: the
  // strut at row 18 reaches about 2.5 pixels to each side.
  for (int y = 18; y < 68; y += 12) p.drawLine(QPointF(38 - (y - 6) * 0.21, y), QPointF(38 + (y - 6) * 0.21, y));
  p.setBrush(QColor(230, 230, 236));
  p.setPen(QPen(QColor(120, 120, 130), 1));
  p.drawEllipse(QRectF(33, 26, 10, 6));
  QRadialGradient light(QPointF(38, 5), 5);
  light.setColorAt(0, QColor(255, 200, 120));
  light.setColorAt(1, QColor(255, 70, 30));
  p.setBrush(light);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(38, 5), 4, 4);
  // The post goes in before the plate, which covers its top two rows and so hides the joint.
  p.fillRect(QRectF(36, 100, 4, 11), QColor(90, 90, 96));
  QPainterPath plate;
  plate.addRoundedRect(QRectF(7, 70, 62, 32), 5, 5);
  QLinearGradient pg(0, 70, 0, 102);
  pg.setColorAt(0, QColor(52, 112, 192));
  pg.setColorAt(1, QColor(26, 76, 150));
  p.fillPath(plate, pg);
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(Qt::NoBrush);
  // The frame runs 2.5 pixels inside the plate's edge on all sides, so a change to the plate's
  // rectangle must be repeated here.
  p.drawRoundedRect(QRectF(9.5, 72.5, 57, 27), 3, 3);
  caption(p, QRectF(10, 74, 56, 24), QString::fromUtf8("ТВ 35"), Qt::white, 17);
  return img;
}

}  // namespace pictures
