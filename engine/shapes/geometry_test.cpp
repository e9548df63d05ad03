#include "engine/shapes/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace VTXGlobalNS;

namespace {
constexpr double kPi = 3.141592653589793;

void expectNear(const CDPoint& a, const CDPoint& b, double eps = 1e-9) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
}
}  // namespace

TEST(Angles, CheckAngleAndAngleOfVector) {
  struct Case { double in, out; };
  const Case cases[] = {{0, 0}, {kTwoPi, kTwoPi}, {-kPi / 2, 3 * kPi / 2}, {5 * kPi, kPi}, {-7 * kTwoPi - 1, kTwoPi - 1}};
  for (const auto& c : cases) {
    double a = c.in;
    CheckAngle(a);
    EXPECT_NEAR(a, c.out, 1e-12) << c.in;
  }
  // Extreme values end in range instead of looping for ever.
  for (double v : {1e300, -1e300, std::numeric_limits<double>::infinity(), std::nan("")}) {
    double a = v;
    CheckAngle(a);
    EXPECT_TRUE(a >= 0 && a <= kTwoPi) << v;
  }
  EXPECT_NEAR(AngleOfVector({0, 0}, {0, -1}), kPi / 2, 1e-15);  // upwards on the screen
  EXPECT_NEAR(AngleOfVector({0, 0}, {0, 1}), 3 * kPi / 2, 1e-15);
  EXPECT_NEAR(AngleOfVector({0, 0}, {-1, 0}), kPi, 1e-15);
}

TEST(Transforms, RotateScaleTransformAndItsInverse) {
  CDPoint p[] = {{1, 0}};
  RotatePoints(kPi / 2, {0, 0}, p);  // counter-clockwise on the screen: towards negative y
  expectNear(p[0], {0, -1});
  ScalePoints(2, 3, {1, 1}, p);
  expectNear(p[0], {-1, -5});

  const TRANSINFO t{5, -2, 2, kPi / 2, 0, nullptr};
  const CDPoint src[] = {{1, 0}, {0.5, 2}};
  CDPoint dst[2], back[2];
  ASSERT_TRUE(TransformPoints(t, src, dst));
  expectNear(dst[0], {5, -4});
  ASSERT_TRUE(UnTransformPoints(t, dst, back));
  expectNear(back[0], src[0]);
  expectNear(back[1], src[1]);

  for (double bad : {0.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    TRANSINFO z = t;
    z.scale = bad;
    CDPoint untouched[2] = {{7, 7}, {7, 7}};
    EXPECT_FALSE(TransformPoints(z, src, untouched)) << bad;
    EXPECT_FALSE(UnTransformPoints(z, src, untouched)) << bad;
    expectNear(untouched[1], {7, 7});
  }
}

TEST(HitTests, BranchLineAndPolygon) {
  const double tol = 0.2;
  const CDPoint a{0, 0}, b{10, 0};
  EXPECT_FALSE(PtOnBranch({10 + 1.5 * tol, 0}, a, b, tol));
  EXPECT_TRUE(PtOnBranch({10 + 0.5 * tol, 0}, a, b, tol));
  EXPECT_TRUE(PtOnBranch({5, 0.19}, a, b, tol));
  EXPECT_FALSE(PtOnBranch({5, 0.2}, a, b, tol));  // strictly less than the tolerance
  EXPECT_FALSE(PtOnBranch(a, a, a, tol));         // a segment of no length is never hit

  const CDPoint square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  struct Case { CDPoint p; bool inside; int onPolygon; };
  const Case cases[] = {
      {{5, 5}, true, -1},  {{15, 5}, false, -1}, {{5, -1}, false, -1},
      {{0, 5}, false, 3},  {{10, 5}, false, 1},
      {{5, 10}, true, 2},  // only the edge above it crosses: the lower edge counts as inside
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PtInPolygon(c.p, square), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_EQ(PtOnPolygon(c.p, square, 0.1), c.onPolygon) << c.p.x << "," << c.p.y;
  }
  EXPECT_EQ(PtOnLine({0, 5}, square, 0.1), -1);  // the closing segment belongs to polygons only
  EXPECT_EQ(PtOnLine({10, 5}, square, 0.1), 1);
  EXPECT_FALSE(PtInPolygon({1, 1}, std::span(square, 2)));
  EXPECT_EQ(PtOnLine({0, 0}, std::span(square, 1), 1), -1);
}

TEST(Beziers, BoundsTouchTheCurveNotTheControls) {
  // Controls far above: the top of the curve is 3/4 of the way to them.
  const CDRect r = BezierRect({0, 0}, {0, -4}, {4, -4}, {4, 0});
  EXPECT_NEAR(r.left, 0, 1e-12);
  EXPECT_NEAR(r.right, 4, 1e-12);
  EXPECT_NEAR(r.top, -3, 1e-12);
  EXPECT_NEAR(r.bottom, 0, 1e-12);
  // An S-curve whose x overshoots on both sides (cubic term present).
  const CDRect s = BezierRect({0, 0}, {-3, 1}, {5, 2}, {2, 3});
  EXPECT_LT(s.left, 0);
  EXPECT_GT(s.right, 2);
  EXPECT_GT(s.left, -3);
  EXPECT_LT(s.right, 5);
  // A straight segment is its own box.
  EXPECT_EQ(BezierRect({0, 0}, {1, 1}, {2, 2}, {3, 3}), (CDRect{0, 0, 3, 3}));
}

TEST(Beziers, LineAndContourHitTests) {
  // Two straight segments along y = 0, then a contour made of the square's edges.
  const CDPoint line[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}};
  EXPECT_EQ(PtOnBezierLine({1.5, 0.05}, line, 0.1), 0);
  EXPECT_EQ(PtOnBezierLine({4.5, 0.05}, line, 0.1), 1);
  EXPECT_EQ(PtOnBezierLine({4.5, 1}, line, 0.1), -1);
  EXPECT_EQ(PtOnBezierLine({1, 0}, std::span(line, 3), 0.1), -1);
  // An incomplete tail is never read: five points are one segment and a spare.
  EXPECT_EQ(PtOnBezierLine({3.5, 0}, std::span(line, 5), 0.1), -1);

  auto third = [](CDPoint a, CDPoint b, double t) { return CDPoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; };
  const CDPoint n[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  std::vector<CDPoint> contour;
  for (int i = 0; i < 4; ++i) {
    contour.push_back(n[i]);
    contour.push_back(third(n[i], n[(i + 1) % 4], 1.0 / 3));
    contour.push_back(third(n[i], n[(i + 1) % 4], 2.0 / 3));
  }
  EXPECT_EQ(PtOnBezierContour({0, 5}, contour, 0.1), 3);  // the closing segment
  EXPECT_EQ(PtOnBezierContour({5, 0}, contour, 0.1), 0);
  EXPECT_EQ(PtOnBezierContour({5, 5}, contour, 0.1), -1);
  EXPECT_TRUE(PtInBezierContour({5.5, 5.5}, contour));
  EXPECT_FALSE(PtInBezierContour({11, 5}, contour));
  EXPECT_EQ(PtOnBezierContour({5, 0}, std::span(contour.data(), 6), 0.1), -1);
  EXPECT_FALSE(PtInBezierContour({5, 5}, std::span(contour.data(), 11)));
}

TEST(Beziers, CardinalityCheck) {
  // Closed lists of six or ten points are not whole contours of three nodes and stay unchanged.
  for (std::size_t n : {6u, 10u}) {
    CDPointList pts;
    for (std::size_t i = 0; i < n; ++i) pts.push_back({double(i), double(i * i)});
    const CDPointList before = pts;
    CardinalityCheck(pts, 0.5, true);
    EXPECT_EQ(pts, before) << n;
  }
  // One open segment: controls at the thirds whatever the tension.
  for (double tension : {0.0, 0.5, -3.0}) {
    CDPointList seg = {{0, 0}, {9, 9}, {9, 9}, {3, 6}};
    ASSERT_TRUE(CardinalityCheck(seg, tension, false));
    expectNear(seg[1], {1, 2});
    expectNear(seg[2], {2, 4});
  }
  // Closed triangle with k = 1/6: around (0,0) the controls are (-1,1) before and (1,-1) after.
  CDPointList tri = {{0, 0}, {}, {}, {6, 0}, {}, {}, {0, 6}, {}, {}};
  ASSERT_TRUE(CardinalityCheck(tri, 0.5, true));
  expectNear(tri[8], {-1, 1});
  expectNear(tri[1], {1, -1});
  // Open line of three nodes.
  CDPointList open = {{0, 0}, {}, {}, {6, 0}, {}, {}, {6, 6}};
  ASSERT_TRUE(CardinalityCheck(open, 0.5, false));
  expectNear(open[1], {1, 0});   // N0 + k(N1 − N0)
  expectNear(open[2], {5, -1});  // N1 − k(N2 − N0)
  expectNear(open[4], {7, 1});   // mirrored
  expectNear(open[5], {6, 5});   // N2 + k(N1 − N2)
  CDPointList tooShort = {{0, 0}, {1, 1}, {2, 2}};
  EXPECT_FALSE(CardinalityCheck(tooShort, 0.5, false));
  CDPointList incomplete = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  EXPECT_FALSE(CardinalityCheck(incomplete, 0.5, false));
}

TEST(Ellipses, InsideOutlineAndApproximations) {
  // Width edge c0→c1 of 10 along x, height 4; the same rectangle turned by 90°.
  const CDPoint flat[4] = {{0, 0}, {10, 0}, {10, 4}, {0, 4}};
  const CDPoint turned[4] = {{0, 0}, {0, -10}, {4, -10}, {4, 0}};
  EXPECT_TRUE(PtInEllipse({5, 2}, flat));
  EXPECT_FALSE(PtInEllipse({0.2, 0.2}, flat));
  EXPECT_TRUE(PtOnEllipse({10, 2}, flat, 0.1));
  EXPECT_FALSE(PtOnEllipse({5, 2}, flat, 0.1));
  EXPECT_TRUE(PtInEllipse({2, -5}, turned));
  EXPECT_TRUE(PtOnEllipse({2, -10}, turned, 0.1));
  // A tolerance larger than both half-axes: every point of the enlarged ellipse, the centre too.
  EXPECT_TRUE(PtOnEllipse({5, 2}, flat, 6));

  CDPoint e[13];
  RectToEllipse(flat, e);
  expectNear(e[0], {5, 0});
  expectNear(e[3], {10, 2});
  expectNear(e[12], e[0]);
  EXPECT_NEAR(e[1].x, 5 + 5 * 0.5485837703549, 1e-9);

  EXPECT_NEAR(ParamToAngle(flat, AngleToParam(flat, 1.0)), 1.0, 1e-12);
}

TEST(Ellipses, RectToArc) {
  const CDPoint sq[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};  // unit circle about the origin
  CDPoint out[14];
  const double start = 0.3;
  RectToArc(sq, start, start - 0.1, out);
  expectNear(out[0], {0, 0});
  auto onScreen = [](double a) { return CDPoint{std::cos(a), -std::sin(a)}; };  // y grows downwards
  expectNear(out[1], onScreen(start));
  const double h = (kTwoPi - 0.1) / 4;
  expectNear(out[4], onScreen(start + h));  // counter-clockwise, the long way round
  expectNear(out[7], onScreen(start + 2 * h));
  expectNear(out[13], onScreen(start - 0.1));
  // The middle of the first segment lies on the circle.
  const double r = std::hypot(0.125 * out[1].x + 0.375 * out[2].x + 0.375 * out[3].x + 0.125 * out[4].x,
                              0.125 * out[1].y + 0.375 * out[2].y + 0.375 * out[3].y + 0.125 * out[4].y);
  EXPECT_NEAR(r, 1, 1e-3);

  RectToArc(sq, start, start, out);
  for (int i = 1; i <= 13; ++i) expectNear(out[i], onScreen(start));
}

TEST(Rects, IntersectUnionAndContain) {
  const CDRect a{0, 0, 10, 10};
  EXPECT_TRUE(a.IntersectsRect({5, 5, 15, 15}));
  EXPECT_FALSE(a.IntersectsRect({10, 0, 20, 10}));  // touching edges
  CDRect u;
  EXPECT_TRUE(u.UnionRect(a, {20, -5, 30, 0}));
  EXPECT_EQ(u, (CDRect{0, -5, 30, 10}));
  EXPECT_FALSE(u.UnionRect({0, 0, 0, 5}, {0, 1, 0, 2}));
  EXPECT_TRUE(a.PtInRect(0, 0));
  EXPECT_FALSE(a.PtInRect(10, 5));
  EXPECT_FALSE(a.PtInRect(5, 10));
}
