/*
 * Checks arcs mostly on the unit circle about the origin, where angle and parameter are the same
 * and expected points are plain sines and cosines. Document y grows downwards, so a point at
 * direction θ is (cos θ, -sin θ) and the upper half has negative y. The fixture builds the arcs;
 * the tests then compare points, bounds, hits and the calls a recording canvas received.
 */
#include "engine/shapes/arc.h"

#include "engine/shapes/primitives_testing.h"

using namespace primitives_testing;
using platform::gfx::CanvasCall;
using platform::gfx::RecordingCanvas;

namespace {

class Arcs : public PrimitivesTest {
 protected:
  // An arc of the unit circle about the origin between the given directions.
  CVTXArc* unitArc(double from, double to, KvtArcTypeEnum kind, bool nullBrush = false) {
    auto* arc = make<CVTXArc>(makeClass<CVTXArcType>(0, 0.02, nullBrush));
    // Before the angles, because setting an angle converts it with the current corners.
    arc->SetRect({-1, -1, 1, 1});
    arc->SetBeginAngle(from);
    arc->SetEndAngle(to);
    arc->SetShape(kind);
    return arc;
  }
};

TEST_F(Arcs, NewArcIsTheWholeEllipse) {
  auto* arc = make<CVTXArc>(makeClass<CVTXArcType>());
  arc->SetRect({0, 0, 4, 2});
  EXPECT_EQ(arc->GetBeginParam(), 0);
  // The parameters are compared exactly, as the defaults are stored untouched, while the end angle
  // goes through a conversion and gets a tolerance.
  EXPECT_EQ(arc->GetEndParam(), VTXGlobalNS::kTwoPi);
  EXPECT_EQ(arc->GetBeginAngle(), 0);
  EXPECT_NEAR(arc->GetEndAngle(), VTXGlobalNS::kTwoPi, 1e-12);
  expectNear(arc->GetCenter(), {2, 1});
  expectNear(arc->GetArcPoints()[1], {4, 1});
  expectNear(arc->GetArcPoints()[13], {4, 1});
  // P1, P4, P7, P10 and P13 lie on the curve at quarters of the sweep, so P7 is the halfway point,
  // here the leftmost.
  expectNear(arc->GetArcPoints()[7], {0, 1});
  EXPECT_EQ(arc->GetSmallestArea(), (CDRect{0, 0, 4, 2}));
}

TEST_F(Arcs, ParametersRunCounterClockwiseAndWrap) {
  struct Case {
    double t, s, e;
    bool inside;
  } cases[] = {
      {0, kPi / 2, kPi / 4, true},       // the long way round through 0: a sweep of 7π/4
      {kPi / 3, kPi / 2, kPi / 4, false},
      {kPi, kPi / 2, kPi / 4, true},
      {1, 1, 1, false},                  // start = end holds nothing
      {1.5, 1, 1, false},
      {0.5, 0, VTXGlobalNS::kTwoPi, true},
      {-kPi / 2, 0, VTXGlobalNS::kTwoPi, true},
      {0.5, -1e300, 1, false},           // far-off values end without stepping forever
      {-1e300, 0, 1e300, true},
      {-1e17, 0, 1, false},
      {0.5, std::nan(""), 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.t << " in " << c.s << ".." << c.e);
    EXPECT_EQ(CVTXArc::IsParamInside(c.t, c.s, c.e), c.inside);
  }
  CVTXArc* arc = unitArc(kPi / 2, kPi / 4, atSimple);
  // P1 is up, P13 up-right; the long arc passes the left and the bottom.
  expectNear(arc->GetArcPoints()[1], {0, -1});
  expectNear(arc->GetArcPoints()[13], {std::sqrt(0.5), -std::sqrt(0.5)});
  // P4 is one quarter of the sweep from the start: 7π/4 / 4 = 7π/16 beyond π/2.
  expectNear(arc->GetArcPoints()[4], {std::cos(kPi / 2 + 7 * kPi / 16), -std::sin(kPi / 2 + 7 * kPi / 16)});
}

TEST_F(Arcs, SectorsAndSegmentsOfAQuarterCircle) {
  CVTXArc* sector = unitArc(0, kPi / 2, atSector);
  CVTXArc* segment = unitArc(0, kPi / 2, atSegment);
  struct Case {
    CDPoint p;
    bool inSector, inSegment;
  } cases[] = {
      {{0.6, -0.6}, true, true},
      {{0.5, -0.5}, true, false},  // on the chord
      {{-0.5, -0.5}, false, false},
      {{0.1, 0.1}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y);
    EXPECT_EQ(sector->PtInSector(c.p), c.inSector);
    EXPECT_EQ(segment->PtInSegment(c.p), c.inSegment);
    // The sector has a brush and these points keep clear of its outline, so HitTest must agree
    // with the interior test.
    EXPECT_EQ(sector->HitTest(c.p), c.inSector);
  }
  CVTXArc* empty = unitArc(1, 1, atSegment);
  EXPECT_FALSE(empty->PtInSegment({0.3, -0.8}));
  // On the circle, but away from the point at direction 1 to which this arc has shrunk. That point
  // itself still counts as on the arc.
  EXPECT_FALSE(empty->PtOnArc({std::cos(2.0), -std::sin(2.0)}, 0.01));
  EXPECT_TRUE(empty->PtOnArc({std::cos(1.0), -std::sin(1.0)}, 0.01));
}

TEST_F(Arcs, SmallestAreaHoldsOnlyTheArc) {
  CVTXArc* quarter = unitArc(0, kPi / 2, atSimple);
  auto expectBox = [](const CDRect& box) {
    EXPECT_NEAR(box.left, 0, 1e-12);
    EXPECT_NEAR(box.top, -1, 1e-12);
    EXPECT_NEAR(box.right, 1, 1e-12);
    EXPECT_NEAR(box.bottom, 0, 1e-12);
  };
  expectBox(quarter->GetSmallestArea());
  quarter->SetShape(atSector);  // the centre is a corner of the same box
  expectBox(quarter->GetSmallestArea());
  // The area comes from the whole ellipse, not from the quarter: 1 plus half the contour width of
  // 0.02 on every side.
  EXPECT_EQ(quarter->GetArea(), (CDRect{-1.01, -1.01, 1.01, 1.01}));
  // Running from π to 2π, the arc passes 3π/2, where y reaches 1; both ends have y = 0.
  CVTXArc* bottom = unitArc(kPi, 2 * kPi, atSimple);  // through the lowest point
  EXPECT_NEAR(bottom->GetSmallestArea().bottom, 1, 1e-12);
  EXPECT_NEAR(bottom->GetSmallestArea().top, 0, 1e-12);
}

TEST_F(Arcs, AnglesRoundTripOnATurnedEllipse) {
  auto* arc = make<CVTXArc>(makeClass<CVTXArcType>());
  arc->SetRect({0, 0, 6, 2});
  // Turned about its own centre. The angles are measured in the ellipse's frame, so they must read
  // back without the 0.6.
  arc->Rotate(0.6, {3, 1});
  for (double theta : {0.3, 1.2, 2.9, 4.0, 5.9}) {
    SCOPED_TRACE(theta);
    arc->SetBeginAngle(theta);
    EXPECT_NEAR(arc->GetBeginAngle(), theta, 1e-12);
    // One turn lower, hence negative; it has to read back as the same direction within [0, 2π].
    arc->SetEndAngle(theta - VTXGlobalNS::kTwoPi);
    EXPECT_NEAR(arc->GetEndAngle(), theta, 1e-12);
  }
}

TEST_F(Arcs, OpenArcsAreNeverFilledNorHitInside) {
  CVTXArc* open = unitArc(0, kPi, atSimple);
  // The point lies between the arc and its chord and the arc's class has a brush, yet an open arc
  // has no interior to hit.
  EXPECT_FALSE(open->HitTest({0, -0.5}));
  EXPECT_TRUE(open->HitTest({0, -1}));
  RecordingCanvas canvas;
  open->GetType()->DrawPlus(canvas, nullptr, {}, false, nullptr);
  EXPECT_TRUE(canvas.of(CanvasCall::Kind::Fill).empty());
  const CanvasCall& stroke = only(canvas, CanvasCall::Kind::Stroke);
  // The canvas gets 10 device units per document unit.
  EXPECT_EQ(stroke.path.path().elementAt(0), QPointF(10, 0));  // P1 at (1, 0)

  open->SetClockWise(true);
  RecordingCanvas reversed;
  open->GetType()->DrawPlus(reversed, nullptr, {}, false, nullptr);
  const QPointF start = only(reversed, CanvasCall::Kind::Stroke).path.path().elementAt(0);
  EXPECT_NEAR(start.x(), -10, 1e-9);  // from P13 at (−1, 0)
  EXPECT_NEAR(start.y(), 0, 1e-9);

  CVTXArc* sector = unitArc(0, kPi, atSector);
  RecordingCanvas filled;
  sector->GetType()->DrawPlus(filled, nullptr, {}, false, nullptr);
  const CanvasCall& fill = only(filled, CanvasCall::Kind::Fill);
  // Device coordinates: (0, -5) is 0.5 above the centre, inside the upper half disc.
  EXPECT_TRUE(fill.path.contains({0, -5}));
  EXPECT_FALSE(fill.path.contains({0, 5}));
}

TEST_F(Arcs, CopiesAndRecordsKeepTheArc) {
  CVTXArc* arc = unitArc(0.5, 2.5, atSegment);
  std::unique_ptr<CVTXObject> copied(arc->Clone(nullptr, nullptr));
  auto* copy = dynamic_cast<CVTXArc*>(copied.get());
  ASSERT_NE(copy, nullptr);
  // Exact equality holds because the copy computes its points from the same corners and
  // parameters.
  EXPECT_EQ(copy->GetArcPoints(), arc->GetArcPoints());
  EXPECT_EQ(copy->GetShape(), atSegment);
  // Moving the copy must carry its centre along, which shows that its points are rebuilt from its
  // own corners.
  copy->Move({1, 2});
  expectNear(copy->GetCenter(), {1, 2});
}

}  // namespace
