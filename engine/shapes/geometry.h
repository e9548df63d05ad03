#pragma once
// Geometry of the engine in document units (nominally metres; the y axis grows downwards, as on the
// screen) and the pure functions that every shape uses for placing, hit-testing and approximating
// its outline. Angles are radians counter-clockwise as seen on the screen, kept in [0, 2π].

#include <cstdint>
#include <span>
#include <vector>

struct CDPoint {
  double x = 0, y = 0;
  friend bool operator==(const CDPoint&, const CDPoint&) = default;
};

struct CDSize {
  double cx = 0, cy = 0;
  friend bool operator==(const CDSize&, const CDSize&) = default;
};

struct CDRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const CDRect&, const CDRect&) = default;

  double Width() const { return right - left; }
  double Height() const { return bottom - top; }
  // Overlap with a positive area; touching edges do not count.
  bool IntersectsRect(const CDRect& r) const {
    return right > r.left && left < r.right && bottom > r.top && top < r.bottom;
  }
  // This becomes the bounds of a and b; true when they have a positive width and height.
  bool UnionRect(const CDRect& a, const CDRect& b);
  // Right and bottom edges are outside.
  bool PtInRect(double x, double y) const { return left <= x && x < right && top <= y && y < bottom; }
};

// Device pixels.
struct CPoint {
  std::int32_t x = 0, y = 0;
  friend bool operator==(const CPoint&, const CPoint&) = default;
};
struct CSize {
  std::int32_t cx = 0, cy = 0;
  friend bool operator==(const CSize&, const CSize&) = default;
};
struct CRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const CRect&, const CRect&) = default;
};

namespace VTXGlobalNS {
struct DrawPatternData;
}

// Placement of a composition, also handed to shapes drawn as part of one. 40 bytes in files: the
// pattern pointer's slot is reserved there.
struct TRANSINFO {
  double dx = 0;
  double dy = 0;
  double scale = 1;
  double angle = 0;
  std::int32_t useAsContour = 0;
  VTXGlobalNS::DrawPatternData* pattern = nullptr;  // set only while a composition draws
};

using CDPointList = std::vector<CDPoint>;

namespace VTXGlobalNS {

inline constexpr double kTwoPi = 6.283185307179586;

// Brings the angle into [0, 2π]; 2π itself stays. A non-finite angle has no direction and becomes 0.
void CheckAngle(double& angle);
// Screen angle of the direction from a to b.
double AngleOfVector(const CDPoint& a, const CDPoint& b);

void RotatePoints(double angle, const CDPoint& centre, std::span<CDPoint> points);
void ScalePoints(double sx, double sy, const CDPoint& centre, std::span<CDPoint> points);
// Scale about the origin, rotate, shift. A scale of 0 or a non-finite scale cannot be undone and is
// refused: false, destination untouched. Destination must hold as many points as the source.
bool TransformPoints(const TRANSINFO& t, std::span<const CDPoint> src, std::span<CDPoint> dst);
bool UnTransformPoints(const TRANSINFO& t, std::span<const CDPoint> src, std::span<CDPoint> dst);

bool PtOnBranch(const CDPoint& p, const CDPoint& a, const CDPoint& b, double tol);
// Index of the first segment p lies on; −1 when none or fewer than two points.
int PtOnLine(const CDPoint& p, std::span<const CDPoint> points, double tol);
// As PtOnLine, the closing segment (index count − 1) last.
int PtOnPolygon(const CDPoint& p, std::span<const CDPoint> points, double tol);
// Crossing test; fewer than three points are never hit.
bool PtInPolygon(const CDPoint& p, std::span<const CDPoint> points);

// Exact bounds of one cubic segment (not its control points).
CDRect BezierRect(const CDPoint& p0, const CDPoint& p1, const CDPoint& p2, const CDPoint& p3);
bool PtOnBezier(const CDPoint& p, const CDPoint& p0, const CDPoint& p1, const CDPoint& p2, const CDPoint& p3,
                double tol);
// Open line: node, control, control, node, … (3k + 1 points). Only whole segments are tested.
int PtOnBezierLine(const CDPoint& p, std::span<const CDPoint> points, double tol);
// Closed contour: 3n points, the closing segment last; −1 for fewer than nine points or an
// incomplete layout.
int PtOnBezierContour(const CDPoint& p, std::span<const CDPoint> points, double tol);
bool PtInBezierContour(const CDPoint& p, std::span<const CDPoint> points);

// Recomputes every control point from the nodes as a cardinal spline. False for an open list that
// is not a whole Bezier line of at least one segment; closed lists too short or incomplete are
// left as they are.
bool CardinalityCheck(CDPointList& points, double tension, bool closed);

// Ellipse inscribed in a rotated rectangle given by corners c0..c3 (c0→c1 the width edge).
bool PtOnEllipse(const CDPoint& p, const CDPoint corners[4], double tol);
bool PtInEllipse(const CDPoint& p, const CDPoint corners[4]);
// Closed four-segment Bezier approximation, out[12] == out[0].
void RectToEllipse(const CDPoint corners[4], CDPoint out[13]);
double AngleToParam(const CDPoint corners[4], double angle);
double ParamToAngle(const CDPoint corners[4], double param);
// out[0] the centre, out[1..13] four Bezier segments from start counter-clockwise to end. A zero
// sweep gives the start point thirteen times.
void RectToArc(const CDPoint corners[4], double start, double end, CDPoint out[14]);

}  // namespace VTXGlobalNS
