/*
 * Draws on a small transparent image through PainterCanvas and reads single pixels back, so fills,
 * pens, images and text are judged by what reaches the image. A probe is built, drawn on and ended
 * with done() before its pixels are looked at. Some tests compare two routes to one result
 * instead: a lone polygon against its path form, the point-based hit test against the path's own,
 * the toolkit measurer against fresh font metrics. Where text boxes matter, a measurer with fixed
 * figures keeps the expected numbers independent of the installed fonts.
 */
#include "platform/gfx/canvas.h"
#include "platform/gfx/canvas_qt.h"
#include "platform/gfx/canvas_recording.h"
#include "platform/text/qstring.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace platform::gfx;

namespace {

constexpr double kPi = 3.141592653589793;

// Keeps one QGuiApplication alive from before the first test to after the last, because Qt's fonts
// and font metrics need an application object.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QGuiApplication holds on to argc and argv for its whole life, so they are static; locals
    // would dangle once SetUp returns.
    static int argc = 1;
    static char name[] = "canvas_test";
    static char* argv[] = {name, nullptr};
    app_ = new QGuiApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  QGuiApplication* app_ = nullptr;
};
// Registered during static initialisation, before the tests are started. GoogleTest takes
// ownership of the environment and deletes it, so nothing here does.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// A 32×32 transparent probe and a canvas on it.
struct Probe {
  // The order of the members matters: canvas is initialised through begin(), which already uses
  // image and painter, so both must be declared before it.
  QImage image{32, 32, QImage::Format_ARGB32_Premultiplied};
  QPainter painter;
  PainterCanvas canvas;
  explicit Probe(bool antialias = false, TextMeasurer* m = nullptr) : painter(), canvas(begin(), m) {
    canvas.setAntialiasing(antialias);
  }
  QPainter& begin() {
    // A new QImage holds undefined pixels, so it is cleared before the painter opens on it.
    image.fill(Qt::transparent);
    painter.begin(&image);
    return painter;
  }
  QImage done() {
    painter.end();
    return image;
  }
};

// With whole coordinates the edges fall between pixels, so rectPath(8, 0, 8, 8) covers exactly
// columns 8 to 15 and needs no tolerance.
CanvasPath rectPath(double x, double y, double w, double h) {
  const QPointF pts[] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  CanvasPath p;
  p.addPolygon(pts, true);
  return p;
}

CanvasPath linePath(QPointF a, QPointF b) {
  const QPointF pts[] = {a, b};
  CanvasPath p;
  p.addPolygon(pts, false);
  return p;
}

int alphaAt(const QImage& img, int x, int y) { return qAlpha(img.pixel(x, y)); }

}  // namespace

TEST(CanvasBrushes, HatchZeroPaintsOneRowInEightOverItsBackground) {
  for (Argb back : {0xFFFFFFFFu, 0x00000000u}) {
    Probe p;
    p.canvas.fillPath(rectPath(0, 0, 32, 32), Brush::hatch(0, 0xFF000000, back));
    const QImage img = p.done();
    int foreRows = 0;
    for (int y = 0; y < 32; ++y) {
      // The first pixel of a row tells which colour the whole row must have, so the test demands
      // lines across the full width but leaves open on which row they start.
      const bool fore = img.pixel(0, y) == 0xFF000000u;
      for (int x = 0; x < 32; ++x) {
        ASSERT_EQ(img.pixel(x, y), fore ? 0xFF000000u : back) << x << "," << y;
      }
      foreRows += fore;
    }
    EXPECT_EQ(foreRows, 4) << std::hex << back;
  }
}

TEST(CanvasBrushes, HatchesFollowTheBrushOriginAndAllDiffer) {
  // Finds the row, 0 to 7, on which the horizontal hatch draws its line for a given origin, or -1
  // if there is none. The pattern repeats after eight rows, so one period is enough to search.
  auto firstRow = [](QPointF origin) {
    Probe p;
    p.canvas.setBrushOrigin(origin);
    p.canvas.fillPath(rectPath(0, 0, 32, 32), Brush::hatch(0, 0xFF000000, 0xFFFFFFFF));
    const QImage img = p.done();
    for (int y = 0; y < 8; ++y) {
      if (img.pixel(0, y) == 0xFF000000u) return y;
    }
    return -1;
  };
  const int at0 = firstRow({0, 0});
  ASSERT_GE(at0, 0);
  // Moving the origin down by 3 moves the line by 3 and wraps at the pattern's height: from row 6
  // it would land on (6 + 3) % 8 = 1.
  EXPECT_EQ(firstRow({0, 3}), (at0 + 3) % 8);

  std::set<std::array<std::uint8_t, 8>> seen;
  for (int s = 0; s < kHatchStyleCount; ++s) {
    const auto rows = hatchPattern(s);
    int bits = 0;
    for (auto r : rows) bits += __builtin_popcount(r);
    EXPECT_GT(bits, 0) << s;
    EXPECT_LT(bits, 64) << s;
    EXPECT_TRUE(seen.insert(rows).second) << "style " << s << " repeats another";
  }
  // The line hatches: a vertical line is one column, a cross both.
  EXPECT_EQ(hatchPattern(1)[0], hatchPattern(1)[5]);
  // The row found on the image for style 0 must be a full line in the cross as well, which ties
  // the pattern's rows to image rows.
  EXPECT_EQ(__builtin_popcount(hatchPattern(4)[at0]), 8);
  EXPECT_EQ(hatchPattern(99), hatchPattern(0));  // unknown styles draw as horizontal
}

TEST(CanvasBrushes, GradientEndsCarryBothColoursAndTexturesTile) {
  Probe p;
  // Pixel centres lie half a pixel in, so column 0 sits at 0.5 ÷ 32 ≈ 1.6 % of the way: red about
  // 251, blue about 4. The limits 240 and 15 leave room for rounding.
  p.canvas.fillPath(rectPath(0, 0, 32, 32), Brush::gradient({0, 0}, {32, 0}, 0xFFFF0000, 0xFF0000FF));
  const QImage img = p.done();
  EXPECT_GT(qRed(img.pixel(0, 16)), 240);
  EXPECT_LT(qBlue(img.pixel(0, 16)), 15);
  EXPECT_GT(qBlue(img.pixel(31, 16)), 240);
  EXPECT_LT(qRed(img.pixel(31, 16)), 15);

  QImage tex(4, 4, QImage::Format_ARGB32_Premultiplied);
  tex.fill(0xFF00FF00);
  // One red pixel in the tile's corner marks where each copy starts. With the origin at (1, 1) and
  // a 4 pixel tile, copies start at 1 and 5, while pixel (0, 0) shows the tile's (3, 3), which is
  // green.
  tex.setPixel(0, 0, 0xFFFF0000);
  Probe t;
  t.canvas.fillPath(rectPath(0, 0, 32, 32), Brush::textured(tex, {1, 1}));
  const QImage timg = t.done();
  EXPECT_EQ(timg.pixel(1, 1), 0xFFFF0000u);
  EXPECT_EQ(timg.pixel(5, 5), 0xFFFF0000u);
  EXPECT_EQ(timg.pixel(0, 0), 0xFF00FF00u);
}

TEST(CanvasPaths, OddEvenStarHasAnEmptyCentreAndIncompleteBeziersDrawNothing) {
  QPointF star[5];
  for (int i = 0; i < 5; ++i) {
    // Each step turns by 144°, from -90° at the top to 54°, 198° and so on, so the outline winds
    // round the centre twice. Two is even, hence outside under the odd-even rule.
    const double a = -kPi / 2 + i * 4 * kPi / 5;  // every second vertex of a pentagon
    star[i] = {16 + 15 * std::cos(a), 16 + 15 * std::sin(a)};
  }
  CanvasPath path;
  path.addPolygon(star, true);
  EXPECT_FALSE(path.contains({16, 16}));
  EXPECT_TRUE(path.contains({16, 4}));
  Probe p;
  p.canvas.fillPath(path, Brush::solid(0xFF000000));
  const QImage img = p.done();
  EXPECT_EQ(alphaAt(img, 16, 16), 0);
  EXPECT_EQ(alphaAt(img, 16, 4), 255);

  CanvasPath bez;
  // A chain of curves takes one point and then three for each curve, so 4 points make one curve
  // and 5 leave a remainder. The refused call must leave the path empty rather than keep the first
  // curve.
  const QPointF five[] = {{0, 0}, {10, 0}, {20, 10}, {30, 30}, {5, 5}};
  EXPECT_FALSE(bez.addBeziers(five, true));
  EXPECT_TRUE(bez.isEmpty());
  EXPECT_TRUE(bez.addBeziers(std::span(five, 4), false));
  EXPECT_FALSE(bez.isEmpty());
}

TEST(CanvasPaths, OnePolygonPaintsAsItsPathForm) {
  // A lone polygon is filled from its points, any other path from its path form: both must give
  // the same pixels, whatever the brush, its origin and the smoothing.
  QPointF star[5];
  for (int i = 0; i < 5; ++i) {
    const double a = -kPi / 2 + i * 4 * kPi / 5;
    // Centre and radius are off the pixel grid, so edge rounding and partial cover would differ if
    // the two forms were painted differently.
    star[i] = {16.3 + 14.6 * std::cos(a), 15.8 + 14.6 * std::sin(a)};
  }
  QImage texture(5, 3, QImage::Format_ARGB32_Premultiplied);
  texture.fill(0xFF3366CCu);
  texture.setPixel(1, 1, 0xFFFFFF00u);
  const Brush brushes[] = {Brush::solid(0xFF000000), Brush::solid(0x80FF0000), Brush::hatch(7, 0xFF0000FF, 0x4000FF00),
                           Brush::gradient({2, 3}, {27, 20}, 0xFFFF0000, 0xFF0000FF), Brush::textured(texture, {1, 2})};
  for (const bool closed : {true, false}) {
    CanvasPath plain;
    plain.addPolygon(star, closed);
    CanvasPath general;
    // addPath() turns the same outline into a general path whose plainPolygon() is null. The
    // checks below make sure that two different forms are really being compared.
    general.addPath(plain);
    ASSERT_NE(plain.plainPolygon(), nullptr);
    ASSERT_EQ(general.plainPolygon(), nullptr);
    EXPECT_EQ(plain.path(), general.path());
    for (const bool antialias : {false, true}) {
      for (std::size_t b = 0; b < std::size(brushes); ++b) {
        SCOPED_TRACE(::testing::Message() << "closed " << closed << ", smooth " << antialias << ", brush " << b);
        Probe one(antialias), two(antialias);
        one.canvas.setBrushOrigin({3, 5});
        two.canvas.setBrushOrigin({3, 5});
        one.canvas.fillPath(plain, brushes[b]);
        two.canvas.fillPath(general, brushes[b]);
        const QImage a = one.done(), c = two.done();
        EXPECT_EQ(a, c);
        EXPECT_EQ(alphaAt(a, 16, 16), 0) << "odd-even: the centre stays empty";
      }
    }
  }
  // Figures added to a lone polygon go to the path form, the polygon first.
  CanvasPath two = rectPath(0, 0, 4, 4);
  // The rectangle takes 5 elements, a start, three lines and the closing line; the triangle takes
  // 4 in the same way, 9 together.
  two.addPolygon(std::span<const QPointF>(star, 3), true);
  EXPECT_EQ(two.plainPolygon(), nullptr);
  EXPECT_EQ(two.path().elementCount(), 9);
  EXPECT_TRUE(two.contains({2, 2}));
}

TEST(CanvasPaths, PolygonContainmentWithoutAPathAgreesWithThePath) {
  // Hit tests skip the path and count crossings on the points; any disagreement would change which
  // shape a click finds. Each polygon is probed on its vertices, on its edges' midpoints, just
  // either side of them and on a grid through its box, against the path's own answer.
  struct Case {
    const char* name;
    std::vector<QPointF> points;
  };
  std::vector<QPointF> star;
  for (int i = 0; i < 5; ++i) {
    const double a = -kPi / 2 + i * 4 * kPi / 5;
    star.push_back({16 + 15 * std::cos(a), 16 + 15 * std::sin(a)});
  }
  // Multiplied by the coordinate it is added to, which keeps the relative difference at 1e-13,
  // below the 1e-12 at which qFuzzyCompare tells doubles apart. A relative measure fails at zero,
  // hence a case of its own for zero coordinates.
  const double tiny = 1e-13;  // fuzzily the same coordinate
  const std::vector<Case> cases = {
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
      {"concave", {{0, 0}, {10, 0}, {10, 10}, {5, 4}, {0, 10}}},
      {"self-crossing bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}},
      {"star with an empty centre", star},
      {"hole joined by a seam", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {3, 3}, {3, 7}, {7, 7}, {7, 3}, {3, 3}}},
      {"closing point repeated", {{1, 1}, {9, 2}, {5, 8}, {1, 1}}},
      {"duplicate and near-duplicate points", {{1, 1}, {9, 2}, {9, 2}, {9 + tiny * 9, 2}, {5, 8}, {5, 8 - tiny * 8}}},
      {"last point fuzzily the first", {{2, 2}, {8, 2}, {8, 8}, {2 + tiny * 2, 2}}},
      {"zero coordinates nearly repeated", {{0, 0}, {0, tiny}, {6, 0}, {6, 6}, {tiny, 0}}},
      {"nearly horizontal edge", {{0, 5}, {10, 5 + tiny * 5}, {10, 9}, {0, 9}}},
      {"flat: all on one line", {{0, 0}, {5, 5}, {10, 10}}},
      {"one point repeated", {{3, 3}, {3, 3}, {3, 3}}},
      {"two points", {{0, 0}, {4, 4}}},
      {"negative and fractional", {{-3.25, -1.5}, {2.75, -4.125}, {6.5, 3.3}, {-1.1, 5.9}}},
      {"a point the path cannot hold", {{0, 0}, {10, 0}, {std::nan(""), 3}, {10, 10}, {0, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasPath path;
    path.addPolygon(c.points, true);
    std::vector<QPointF> probes;
    QRectF box;
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      const QPointF a = c.points[i], b = c.points[(i + 1) % c.points.size()];
      // Leaves out both edges that touch the point that is not a number, since a probe made from
      // it would have no place.
      if (!std::isfinite(a.x()) || !std::isfinite(b.x())) continue;
      const QPointF mid = (a + b) / 2;
      // Five offsets, the point itself and 1e-9 to each side, for a vertex and a midpoint: ten
      // probes for each edge. They fall where inclusive and exclusive comparisons give different
      // answers.
      for (const QPointF d : {QPointF(0, 0), QPointF(1e-9, 0), QPointF(-1e-9, 0), QPointF(0, 1e-9), QPointF(0, -1e-9)}) {
        probes.push_back(a + d);
        probes.push_back(mid + d);
      }
      box = box.united(QRectF(a, QSizeF(0, 0))).united(QRectF(b, QSizeF(0, 0)));
    }
    for (int gx = -2; gx <= 22; ++gx) {
      for (int gy = -2; gy <= 22; ++gy) probes.push_back({box.left() + box.width() * gx / 20, box.top() + box.height() * gy / 20});
    }
    int inside = 0;
    for (const QPointF& q : probes) {
      const bool expected = path.contains(q);
      inside += expected;
      EXPECT_EQ(closedPolygonContains(c.points, q), expected) << "at " << q.x() << ", " << q.y();
    }
    if (std::string(c.name) == "square" || std::string(c.name).starts_with("star")) {
      EXPECT_GT(inside, 0) << "the probes reach the inside";
    }
  }
  // Known answers, so that a fault shared with the path would show too.
  const std::vector<QPointF> bowTie = cases[2].points, holed = cases[4].points;
  EXPECT_TRUE(closedPolygonContains(bowTie, {2, 5}));
  EXPECT_FALSE(closedPolygonContains(bowTie, {5, 2})) << "between the crossing edges";
  // The seam from (0, 0) to (3, 3) is walked there and back, so its two crossings cancel and the
  // inner square stays a hole.
  EXPECT_TRUE(closedPolygonContains(holed, {1, 5}));
  EXPECT_FALSE(closedPolygonContains(holed, {5, 5})) << "inside the hole";
  EXPECT_FALSE(closedPolygonContains(star, {16, 16}));
  EXPECT_FALSE(closedPolygonContains({}, {0, 0}));

  // Seeded random polygons, many self-crossing, probed at random and on their vertices.
  std::uint32_t seed = 20261218;
  // A linear congruential generator: the unsigned product wraps at 2^32, and the upper 24 bits
  // divided by 2^24 give a value from 0 up to but not including 1. The fixed start value makes a
  // reported polygon number repeatable.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24);
  };
  for (int n = 0; n < 300; ++n) {
    // 3 to 14 points on quarter units from 0 to 10. The coarse grid makes vertices share rows and
    // columns, where crossing counts are delicate.
    std::vector<QPointF> poly(3 + n % 12);
    for (QPointF& q : poly) q = {std::round(next() * 40) / 4, std::round(next() * 40) / 4};  // shared coordinates
    CanvasPath path;
    path.addPolygon(poly, true);
    for (int k = 0; k < 60; ++k) {
      const QPointF q = k < int(poly.size()) ? poly[k] : QPointF(std::round(next() * 48) / 4 - 1, next() * 12 - 1);
      ASSERT_EQ(closedPolygonContains(poly, q), path.contains(q)) << "polygon " << n << " at " << q.x() << ", " << q.y();
    }
  }
}

TEST(CanvasPens, DashesThinWidthsAndStrokeContainment) {
  // A flat-capped dashed pen of 10 px: dashes of 30 px, gaps of 10.
  Pen dashed = Pen::solid(0xFF000000, 10);
  // The pattern starts at the line's first point: 0 to 30 is painted and 30 to 40 is a gap, so 28
  // is inked and 31 is not.
  dashed.dash = DashStyle::Dash;
  Probe p;
  p.canvas.strokePath(linePath({0, 16}, {40, 16}), dashed);
  const QImage img = p.done();
  EXPECT_EQ(alphaAt(img, 1, 16), 255);
  EXPECT_EQ(alphaAt(img, 28, 16), 255);
  EXPECT_EQ(alphaAt(img, 31, 16), 0);
  EXPECT_EQ(alphaAt(img, 28, 10), 0);  // 10 px wide: rows 11..20

  // Widths below one pixel draw one pixel wide.
  for (double w : {0.0, 0.2, -3.0, std::nan("")}) {
    Probe t(true);
    t.canvas.strokePath(linePath({0, 10.5}, {32, 10.5}), Pen::solid(0xFF000000, w));
    const QImage timg = t.done();
    EXPECT_EQ(alphaAt(timg, 16, 10), 255) << w;
    EXPECT_EQ(alphaAt(timg, 16, 12), 0) << w;
  }

  const CanvasPath line = linePath({0, 16}, {40, 16});
  EXPECT_TRUE(line.strokeContains({20, 20}, Pen::solid(0xFF000000, 10)));
  EXPECT_FALSE(line.strokeContains({20, 22}, Pen::solid(0xFF000000, 10)));
  EXPECT_FALSE(line.strokeContains({34, 16}, dashed));  // in a gap
}

TEST(CanvasPens, MiterJoinsAreClippedAtTenWidths) {
  // Two arms meeting at V with the given angle between them; the miter points along +x.
  auto tipCoverage = [](double angleDeg, double distance) {
    // Degrees times π ÷ 360 gives half the angle in radians. Each arm leaves V at that half angle
    // and ends left of the image, so its cap does not disturb the reading.
    const double w = 4, half = angleDeg * kPi / 360;
    const QPointF v(4, 16.5);
    const QPointF pts[] = {v + QPointF(-40 * std::cos(half), -40 * std::sin(half)), v,
                           v + QPointF(-40 * std::cos(half), 40 * std::sin(half))};
    CanvasPath path;
    path.addPolygon(pts, false);
    Probe p(true);
    p.canvas.strokePath(path, Pen::solid(0xFF000000, w));
    const QImage img = p.done();
    return alphaAt(img, int(v.x() + distance), 16);
  };
  // 20°: the miter ratio 1 ÷ sin 10° ≈ 5.8 is inside the limit; the tip reaches 2 ÷ sin 10° ≈ 11.5.
  EXPECT_GT(tipCoverage(20, 10.2), 0);
  // 8°: ratio ≈ 14.3 exceeds 10; the tip (≈ 28.7) is cut at 10 half-widths = 20 px, not bevelled
  // (a bevel would end about 2 px past V).
  EXPECT_GT(tipCoverage(8, 18), 0);
  // Column 22, read above, covers 18 to 19 px past V and is still inked; column 25 starts at 21,
  // beyond the cut.
  EXPECT_EQ(tipCoverage(8, 21), 0);
}

TEST(CanvasImages, ImageFillsTheParallelogram) {
  QImage red(2, 2, QImage::Format_ARGB32_Premultiplied);
  red.fill(0xFFFF0000);
  for (ImageQuality q : {ImageQuality::Default, ImageQuality::High}) {
    Probe p;
    // The points are the images of the top left, top right and bottom left corners; the fourth
    // follows as 20 + 12 - 4 = 28, at y 20. At row 18 the figure spans about x 11 to 27.
    p.canvas.drawImage(red, QRectF(0, 0, 2, 2), {QPointF(4, 4), QPointF(20, 4), QPointF(12, 20)}, q);
    const QImage img = p.done();
    EXPECT_EQ(img.pixel(24, 18), 0xFFFF0000u);  // inside the sheared figure, right of its box
    EXPECT_EQ(alphaAt(img, 6, 18), 0);          // left of the sheared edge
    EXPECT_EQ(alphaAt(img, 2, 2), 0);
  }
  Probe p;
  p.canvas.drawImage(red, QRectF(0, 0, 2, 2), {QPointF(4, 4), QPointF(4, 4), QPointF(4, 20)}, ImageQuality::High);
  EXPECT_EQ(alphaAt(p.done(), 4, 10), 0);  // a degenerate figure draws nothing
}

namespace {
// Ten units wide for each byte, 10 high with an ascent of 8, whatever the font. The Cyrillic
// letters are one byte each, so two of them measure 20.
struct FixedMeasurer : TextMeasurer {
  TextExtent measure(const Font&, std::string_view text) override { return {10.0 * text.size(), 10, 8}; }
};
}  // namespace

TEST(CanvasText, GroundBoxFollowsTheMeasurerAndEscapement) {
  FixedMeasurer m;
  TextRun run;
  run.text = "\xC0\xC1";  // two Cyrillic letters
  run.font.height = -9;
  // The 20 × 10 box at (4, 20) spans x 4 to 24 and y 20 to 30, which places the three probes
  // below.
  run.origin = {4, 20};
  run.ground = 0xFF00FF00;
  run.color = 0xFF000000;
  {
    Probe p(false, &m);
    p.canvas.drawText(run);
    const QImage img = p.done();
    EXPECT_EQ(img.pixel(22, 25), 0xFF00FF00u);  // inside the 20 × 10 box, right of the glyphs
    EXPECT_EQ(alphaAt(img, 26, 25), 0);
    EXPECT_EQ(alphaAt(img, 10, 31), 0);
  }
  run.font.escapement = 900;  // a quarter turn counter-clockwise: the box goes up from the origin
  {
    Probe p(false, &m);
    p.canvas.drawText(run);
    const QImage img = p.done();
    // After the turn the text's width of 20 runs up from y 20 to 0 and its height of 10 runs right
    // from x 4 to 14.
    EXPECT_EQ(img.pixel(13, 3), 0xFF00FF00u);
    EXPECT_EQ(alphaAt(img, 13, 22), 0);
  }
  // Outlined text paints glyph edges only, in the outline pen's colour.
  run.font.escapement = 0;
  run.ground.reset();
  run.font.height = -24;
  run.origin = {0, 0};
  run.outline = Pen::solid(0xFFFF0000, 1);
  Probe p(false, &m);
  p.canvas.drawText(run);
  const QImage img = p.done();
  // Smoothing is off, so each inked pixel must be exactly the pen's red; black from run.color
  // would count as other.
  int red = 0, other = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (qAlpha(img.pixel(x, y)) == 0) continue;
      (img.pixel(x, y) == 0xFFFF0000u ? red : other)++;
    }
  }
  EXPECT_GT(red, 20);
  EXPECT_EQ(other, 0);
}

TEST(CanvasText, LevelTextSitsOnTheFontsAscent) {
  // Capital letters end on the baseline: the lowest inked row follows the measurer's ascent.
  struct AscentMeasurer : TextMeasurer {
    double a = 0;
    TextExtent measure(const Font&, std::string_view text) override { return {6.0 * text.size(), 14, a}; }
  };
  auto lowestRow = [](double ascent, bool ground) {
    AscentMeasurer m;
    m.a = ascent;
    TextRun run;
    run.text = "\xC5\xCD";  // two Cyrillic capitals without descenders
    run.font.height = -12;
    run.origin = {2, 3};
    if (ground) run.ground = 0xFFFFFFFF;
    Probe p(false, &m);
    p.canvas.drawText(run);
    const QImage img = p.done();
    int lowest = -1;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        if (qAlpha(img.pixel(x, y)) && img.pixel(x, y) != 0xFFFFFFFFu) lowest = y;
      }
    }
    return lowest;
  };
  for (const bool ground : {false, true}) {
    SCOPED_TRACE(ground);
    const int at10 = lowestRow(10, ground);
    ASSERT_GE(at10, 0);
    // Ten more units of ascent must lower the letters by exactly ten rows. The absolute place,
    // origin 3 plus ascent 10, gets one row of tolerance because fonts differ in how letters meet
    // the baseline.
    EXPECT_EQ(lowestRow(20, ground), at10 + 10);
    EXPECT_NEAR(at10, 3 + 10, 1);
  }
}

TEST(CanvasText, ToolkitMeasurerAnswersEachFontAsAFreshMeasurementWould) {
  // The measurer keeps the last font's metrics: every field the toolkit font depends on must
  // make it measure afresh, and coming back to an earlier font must give that font's figures.
  const std::string text = "\xCA\xEE\xEC\xED\xE0\xF2\xE0 12";
  Font base;
  base.height = -13;
  std::vector<Font> fonts{base};
  auto with = [&](auto change) {
    Font f = base;
    change(f);
    fonts.push_back(f);
  };
  with([](Font& f) { f.face = "Tahoma"; });
  with([](Font& f) { f.height = -20; });
  with([](Font& f) { f.weight = 700; });
  with([](Font& f) { f.italic = true; });
  // Once to return to a font after others were measured, and once more for two equal fonts in a
  // row.
  fonts.push_back(base);
  fonts.push_back(base);
  for (const Font& f : fonts) {
    SCOPED_TRACE(f.face + " " + std::to_string(f.height) + " " + std::to_string(f.weight) + (f.italic ? " italic" : ""));
    const QFontMetricsF fresh(toQFont(f));
    const TextExtent e = defaultTextMeasurer().measure(f, text);
    EXPECT_DOUBLE_EQ(e.width, fresh.horizontalAdvance(platform::text::toQString(text)));
    EXPECT_DOUBLE_EQ(e.height, fresh.height());
    EXPECT_DOUBLE_EQ(e.ascent, fresh.ascent());
  }
}

TEST(CanvasState, SuccessiveCallsKeepTheirOwnColoursAndTheCallerGetsItsPainterBack) {
  QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  const QPen pen(QColor(1, 2, 3), 3);
  const QBrush brush(QColor(4, 5, 6), Qt::Dense3Pattern);
  QFont font("Liberation Serif");
  font.setPixelSize(17);
  painter.setPen(pen);
  painter.setBrush(brush);
  painter.setFont(font);
  {
    // The inner block destroys the canvas before the painter's state is compared.
    FixedMeasurer m;
    PainterCanvas canvas(painter, &m);
    // Reused toolkit pens and brushes must follow each call's colour.
    canvas.fillPath(rectPath(0, 0, 8, 8), Brush::solid(0xFFFF0000));
    canvas.fillPath(rectPath(8, 0, 8, 8), Brush::solid(0xFF0000FF));
    canvas.fillPath(rectPath(16, 0, 8, 8), Brush::solid(0xFFFF0000));
    // Both hatch colours are equal, so the check does not depend on which row carries a line.
    canvas.fillPath(rectPath(24, 0, 8, 8), Brush::hatch(4, 0xFF00FF00, 0xFF00FF00));
    TextRun run;
    run.text = "\xC0\xC0";
    run.font.height = -12;
    run.ground = 0xFFFFFFFF;
    // The boxes start at (0, 10), (16, 26) and (8, 18). The last covers part of the first with its
    // ground, so only the second and third are read back.
    for (const auto& [x, colour] : {std::pair{0, 0xFF00FF00u}, std::pair{16, 0xFF0000FFu}, std::pair{8, 0xFF00FF00u}}) {
      run.origin = {double(x), double(10 + x)};
      run.color = colour;
      canvas.drawText(run);
    }
  }
  EXPECT_EQ(painter.pen(), pen);
  EXPECT_EQ(painter.brush(), brush);
  EXPECT_EQ(painter.font(), font);
  painter.end();
  EXPECT_EQ(image.pixel(4, 4), 0xFFFF0000u);
  EXPECT_EQ(image.pixel(12, 4), 0xFF0000FFu);
  EXPECT_EQ(image.pixel(20, 4), 0xFFFF0000u);
  EXPECT_EQ(image.pixel(28, 4), 0xFF00FF00u);
  // Each text's glyphs in its own colour, inside its 20 × 10 ground box.
  auto colours = [&](int x0, int y0) {
    std::set<QRgb> seen;
    for (int y = y0; y < std::min(y0 + 10, 32); ++y) {
      for (int x = x0; x < std::min(x0 + 20, 32); ++x) {
        if (image.pixel(x, y) != 0xFFFFFFFFu) seen.insert(image.pixel(x, y));
      }
    }
    return seen;
  };
  for (const auto& [x, channel] : {std::pair{16, 2}, std::pair{8, 1}}) {
    const std::set<QRgb> seen = colours(x, 10 + x);
    ASSERT_FALSE(seen.empty());
    for (QRgb c : seen) {
      // Smoothed glyph edges blend with the white ground, so the other channels vary; the text's
      // own channel is 255 both in its colour and in white, so it must stay 255.
      const int own = channel == 2 ? qBlue(c) : qGreen(c);
      EXPECT_EQ(own, 255) << std::hex << c;
    }
  }
}

TEST(CanvasState, ClipSaveRestoreAndRecording) {
  Probe p;
  p.canvas.save();
  p.canvas.setClipRect(QRectF(0, 0, 16, 32));
  p.canvas.fillPath(rectPath(0, 0, 32, 32), Brush::solid(0xFF000000));
  p.canvas.restore();
  p.canvas.fillPath(rectPath(0, 28, 32, 4), Brush::solid(0xFF0000FF));
  const QImage img = p.done();
  EXPECT_EQ(alphaAt(img, 8, 8), 255);
  EXPECT_EQ(alphaAt(img, 24, 8), 0);
  EXPECT_EQ(img.pixel(24, 30), 0xFF0000FFu);  // the clip ended with restore

  FixedMeasurer m;
  RecordingCanvas rec(&m);
  rec.setAntialiasing(true);
  rec.strokePath(rectPath(0, 0, 4, 4), Pen::solid(0xFF112233, 2));
  TextRun run;
  run.text = "ab";
  rec.drawText(run);
  ASSERT_EQ(rec.calls.size(), 3u);
  EXPECT_TRUE(rec.calls[0].flag);
  ASSERT_EQ(rec.of(CanvasCall::Kind::Stroke).size(), 1u);
  EXPECT_EQ(rec.of(CanvasCall::Kind::Stroke)[0]->pen.brush.color, 0xFF112233u);
  EXPECT_EQ(rec.of(CanvasCall::Kind::Text)[0]->text.text, "ab");
  EXPECT_EQ(rec.measurer().measure(run.font, "abc").width, 30);
}
