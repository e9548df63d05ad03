/*
 * Does the plane geometry for shapes: rotating, scaling and placing points, and testing whether a
 * point lies on or in polygons, Bezier curves and rotated ellipses. The Bezier hit tests replace
 * curves by short chords and hand them to PtOnBranch or PtInPolygon. Ellipses and arcs are given
 * by the four corners of their rectangle, listed in order around it, which may be turned. Angles
 * are in radians and run counterclockwise on a y axis that points down, so the sine terms carry
 * the opposite signs from the textbook form.
 */
#include "engine/shapes/geometry.h"

#include <algorithm>
#include <cmath>

// Each side is computed from the same side of both inputs, so `a` or `b` may be this very
// rectangle. The result is stored even when false is returned, which means it has no area.
bool CDRect::UnionRect(const CDRect& a, const CDRect& b) {
  left = std::min(a.left, b.left);
  top = std::min(a.top, b.top);
  right = std::max(a.right, b.right);
  bottom = std::max(a.bottom, b.bottom);
  return right > left && bottom > top;
}

namespace VTXGlobalNS {

namespace {

// Angles further out than this are reduced with fmod first; stepping by 2π would take too long.
constexpr double kStepLimit = 64 * kTwoPi;
// Chords per Bezier segment in the hit tests and in the flattened contour.
constexpr int kChords = 10;

// At t = 0 this gives p0 and at t = 1 it gives p3.
CDPoint bezierAt(const CDPoint& p0, const CDPoint& p1, const CDPoint& p2, const CDPoint& p3, double t) {
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// Widens [lo, hi] by the extremes of one coordinate of a cubic segment.
void bezierExtent(double p0, double p1, double p2, double p3, double& lo, double& hi) {
  // Rewrites the segment as p0 + a1·t + a2·t² + a3·t³, whose derivative is easy to solve for the
  // turning points.
  double a2 = 3 * (p0 - 2 * p1 + p2);
  const double a1 = 3 * (p1 - p0);
  double a3 = p3 - p0 - (a2 + a1);
  // Starts afresh from the two end points, whatever the caller passed in.
  lo = std::min(p0, p3);
  hi = std::max(p0, p3);
  auto widen = [&](double t) {
    // Turning points outside the segment do not count; written this way round, the test drops NaN
    // as well.
    if (!(t > 0 && t < 1)) return;
    const double v = p0 + t * (a1 + t * (a2 + t * a3));
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  // A tiny cubic term would make the divisions by a3 below unreliable, so the curve is treated as
  // quadratic.
  if (a2 != 0 && std::fabs(a3 / a2) < 1e-9) a3 = 0;
  if (a3 == 0) {
    // For 0, 1, 1, 0: a1 = 3, a2 = -3 and a3 = 0, so t = 0.5 and the extreme is 0.75, well short
    // of the control value 1. With a2 also 0 the coordinate is linear and its ends suffice.
    if (a2 != 0) widen(-a1 / (2 * a2));
    return;
  }
  const double d = 4 * a2 * a2 - 12 * a1 * a3;
  // Without two distinct roots the coordinate does not turn back, so the end points are the
  // extremes.
  if (d <= 0) return;
  const double r = std::sqrt(d);
  widen((r - 2 * a2) / (6 * a3));
  widen((-2 * a2 - r) / (6 * a3));
}

// A scale of 0 cannot be undone and would divide by zero in UnTransformPoints. Negative scales
// pass.
bool validScale(const TRANSINFO& t) { return std::isfinite(t.scale) && t.scale != 0; }

void flattenSegment(const CDPoint& p0, const CDPoint& p1, const CDPoint& p2, const CDPoint& p3,
                    std::vector<CDPoint>& out) {
  // Stops at t = 0.9: the end point is left to the next segment, which starts there, so a closed
  // contour has no doubled points.
  for (int i = 0; i < kChords; ++i) out.push_back(bezierAt(p0, p1, p2, p3, i / double(kChords)));
}

}  // namespace

// Brings an angle into 0 to 2π, both included: -π/2 becomes 3π/2. A full turn stays 2π and does
// not fall to 0, which RectToArc needs to tell a whole ellipse from an empty sweep. Infinity must
// be caught first, because stepping would not bring it down.
void CheckAngle(double& angle) {
  if (!std::isfinite(angle)) {
    angle = 0;
    return;
  }
  if (std::fabs(angle) > kStepLimit) angle = std::fmod(angle, kTwoPi);
  while (angle < 0) angle += kTwoPi;
  while (angle > kTwoPi) angle -= kTwoPi;
}

double AngleOfVector(const CDPoint& a, const CDPoint& b) {
  // The y difference is reversed because y points down: from (0, 0) to (0, -1) the angle is π/2.
  // Two equal points give 0.
  double angle = std::atan2(a.y - b.y, b.x - a.x);
  CheckAngle(angle);
  return angle;
}

// Turns in the sense of AngleOfVector: π/2 about the origin takes (1, 0) to (0, -1).
void RotatePoints(double angle, const CDPoint& c, std::span<CDPoint> points) {
  const double co = std::cos(angle), si = std::sin(angle);
  for (auto& p : points) {
    const double x = p.x - c.x, y = p.y - c.y;
    p = {c.x + co * x + si * y, c.y + co * y - si * x};
  }
}

void ScalePoints(double sx, double sy, const CDPoint& c, std::span<CDPoint> points) {
  for (auto& p : points) p = {c.x + sx * (p.x - c.x), c.y + sy * (p.y - c.y)};
}

// Scales, then rotates, then shifts. Both coordinates are read before the target is written, so
// `src` and `dst` may be the same points. On false, `dst` is untouched.
bool TransformPoints(const TRANSINFO& t, std::span<const CDPoint> src, std::span<CDPoint> dst) {
  if (!validScale(t) || dst.size() < src.size()) return false;
  const double co = std::cos(t.angle), si = std::sin(t.angle), s = t.scale;
  for (std::size_t i = 0; i < src.size(); ++i) {
    const double x = s * src[i].x, y = s * src[i].y;
    dst[i] = {t.dx + co * x + si * y, t.dy + co * y - si * x};
  }
  return true;
}

// Undoes TransformPoints in reverse order: the shift comes off first, then the rotation, then the
// scale.
bool UnTransformPoints(const TRANSINFO& t, std::span<const CDPoint> src, std::span<CDPoint> dst) {
  if (!validScale(t) || dst.size() < src.size()) return false;
  const double co = std::cos(t.angle), si = std::sin(t.angle), s = t.scale;
  for (std::size_t i = 0; i < src.size(); ++i) {
    const double x = src[i].x - t.dx, y = src[i].y - t.dy;
    dst[i] = {(co * x - si * y) / s, (si * x + co * y) / s};
  }
  return true;
}

bool PtOnBranch(const CDPoint& p, const CDPoint& a, const CDPoint& b, double tol) {
  // The distance below is measured to the endless line, so this box, widened by `tol`, confines
  // the hit to the stretch between a and b.
  if (p.x < std::min(a.x, b.x) - tol || p.x > std::max(a.x, b.x) + tol) return false;
  if (p.y < std::min(a.y, b.y) - tol || p.y > std::max(a.y, b.y) + tol) return false;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len = std::sqrt(dy * dy + dx * dx);
  // Two equal ends have no direction to measure from, so such a branch is not hit, even at that
  // point.
  if (len == 0) return false;
  // The cross product over the length is the distance: for (5, 1) and a branch from (0, 0) to (10,
  // 0) it is 10 / 10 = 1. It must be strictly below `tol`.
  return std::fabs(dx * (p.y - a.y) - dy * (p.x - a.x)) / len < tol;
}

int PtOnLine(const CDPoint& p, std::span<const CDPoint> points, double tol) {
  if (points.size() < 2) return -1;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    if (PtOnBranch(p, points[i], points[i + 1], tol)) return static_cast<int>(i);
  }
  return -1;
}

int PtOnPolygon(const CDPoint& p, std::span<const CDPoint> points, double tol) {
  if (points.size() < 2) return -1;
  const int i = PtOnLine(p, points, tol);
  if (i >= 0) return i;
  // The edge from the last point back to the first has the index of the last point.
  return PtOnBranch(p, points.back(), points.front(), tol) ? static_cast<int>(points.size() - 1) : -1;
}

// Counts the edges that cross the vertical through p at a smaller y; an odd number means inside.
// For (1, 1) in the square from (0, 0) to (4, 4), the edge at y = 0 counts and the one at y = 4
// does not, so the point is inside.
bool PtInPolygon(const CDPoint& p, std::span<const CDPoint> points) {
  if (points.size() < 3) return false;
  bool inside = false;
  for (std::size_t j = 0; j < points.size(); ++j) {
    const CDPoint& a = points[j];
    const CDPoint& b = points[(j + 1) % points.size()];
    const bool between = (a.x < p.x && p.x < b.x) || (b.x < p.x && p.x < a.x);
    // Vertical edges are skipped here too, so the division below has a divisor other than 0.
    if (!between) continue;
    const double y = ((p.x - a.x) * (b.y - a.y) + (b.x - a.x) * a.y) / (b.x - a.x);
    if (y < p.y) inside = !inside;
  }
  return inside;
}

// Measures the curve itself and not its control points, so the box can be smaller than theirs.
CDRect BezierRect(const CDPoint& p0, const CDPoint& p1, const CDPoint& p2, const CDPoint& p3) {
  CDRect r;
  bezierExtent(p0.x, p1.x, p2.x, p3.x, r.left, r.right);
  bezierExtent(p0.y, p1.y, p2.y, p3.y, r.top, r.bottom);
  return r;
}

bool PtOnBezier(const CDPoint& p, const CDPoint& p0, const CDPoint& p1, const CDPoint& p2, const CDPoint& p3,
                double tol) {
  CDPoint from = p0;
  for (int i = 0; i < kChords; ++i) {
    const CDPoint to = bezierAt(p0, p1, p2, p3, (i + 1) / double(kChords));
    if (PtOnBranch(p, from, to, tol)) return true;
    from = to;
  }
  return false;
}

// Neighbouring segments share a node, so n segments take 3n + 1 points. Points left over at the
// end are ignored: of 8 points the first 7 are used.
int PtOnBezierLine(const CDPoint& p, std::span<const CDPoint> points, double tol) {
  if (points.size() < 4) return -1;
  for (std::size_t i = 0; 3 * i + 3 < points.size(); ++i) {
    const std::size_t k = 3 * i;
    if (PtOnBezier(p, points[k], points[k + 1], points[k + 2], points[k + 3], tol)) return static_cast<int>(i);
  }
  return -1;
}

int PtOnBezierContour(const CDPoint& p, std::span<const CDPoint> points, double tol) {
  if (points.size() < 9 || points.size() % 3 != 0) return -1;
  const std::size_t n = points.size() / 3;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = 3 * i;
    // A closed contour does not repeat its first point; with 9 points the third segment runs from
    // point 6 back to point 0.
    const CDPoint& end = points[(k + 3) % points.size()];
    if (PtOnBezier(p, points[k], points[k + 1], points[k + 2], end, tol)) return static_cast<int>(i);
  }
  return -1;
}

bool PtInBezierContour(const CDPoint& p, std::span<const CDPoint> points) {
  if (points.size() < 4 || points.size() % 3 != 0) return false;
  std::vector<CDPoint> flat;
  flat.reserve(points.size() / 3 * kChords);
  for (std::size_t k = 0; k < points.size(); k += 3) {
    flattenSegment(points[k], points[k + 1], points[k + 2], points[(k + 3) % points.size()], flat);
  }
  return PtInPolygon(p, flat);
}

// Places the control points anew from the nodes, which sit at every third index and stay where
// they are. A closed list of unsuitable length is left alone with true, an open one with false.
bool CardinalityCheck(CDPointList& list, double tension, bool closed) {
  const double k = tension / 3;
  std::vector<CDPoint> pts(list.begin(), list.end());
  const std::size_t size = pts.size();
  auto ctrl = [](const CDPoint& n, double f, const CDPoint& prev, const CDPoint& next) {
    return CDPoint{n.x + f * (next.x - prev.x), n.y + f * (next.y - prev.y)};
  };
  if (closed) {
    if (size < 9 || size % 3 != 0) return true;
    const std::size_t n = size / 3;
    for (std::size_t i = 0; i < n; ++i) {
      const CDPoint& node = pts[3 * i];
      // Adding n before subtracting 1 keeps the unsigned index from wrapping at the first node.
      const CDPoint& prev = pts[3 * ((i + n - 1) % n)];
      const CDPoint& next = pts[3 * ((i + 1) % n)];
      // The control point before a node; for node 0 it is the last point of the list.
      pts[(3 * i + size - 1) % size] = ctrl(node, -k, prev, next);
      pts[3 * i + 1] = ctrl(node, k, prev, next);
    }
  } else {
    if (size < 4 || (size - 1) % 3 != 0) return false;
    const std::size_t n = (size - 1) / 3 + 1;
    if (n == 2) {
      // Two nodes give no neighbours to take a direction from, so the points go to the thirds of a
      // straight line whatever the tension: (0, 0) to (9, 0) gets (3, 0) and (6, 0).
      const CDPoint a = pts[0], b = pts[3];
      pts[1] = {a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3};
      pts[2] = {b.x + (a.x - b.x) / 3, b.y + (a.y - b.y) / 3};
    } else {
      pts[1] = ctrl(pts[0], k, pts[0], pts[3]);
      for (std::size_t i = 1; i + 1 < n; ++i) {
        const CDPoint& node = pts[3 * i];
        const CDPoint before = ctrl(node, -k, pts[3 * (i - 1)], pts[3 * (i + 1)]);
        pts[3 * i - 1] = before;
        // The mirror image of the point before, so the curve passes through the node without a
        // kink.
        pts[3 * i + 1] = {2 * node.x - before.x, 2 * node.y - before.y};
      }
      const CDPoint& last = pts[size - 1];
      // The previous node is at size - 4, and the control point is drawn from the last node
      // towards it.
      pts[size - 2] = ctrl(last, k, last, pts[size - 4]);
    }
  }
  list.assign(pts.begin(), pts.end());
  return true;
}

namespace {

struct Unrotated {
  double cx, cy, rx, ry, dx, dy;
};

Unrotated unrotate(const CDPoint& p, const CDPoint corners[4]) {
  // The tested point goes along as a fifth, so that it turns together with the corners and the
  // rest can work with upright axes.
  CDPoint c[5] = {corners[0], corners[1], corners[2], corners[3], p};
  RotatePoints(-AngleOfVector(corners[0], corners[1]), corners[0], c);
  Unrotated u;
  u.cx = (c[0].x + c[1].x) / 2;
  u.cy = (c[0].y + c[3].y) / 2;
  u.rx = std::fabs(c[0].x - c[1].x) / 2;
  u.ry = std::fabs(c[0].y - c[3].y) / 2;
  u.dx = c[4].x - u.cx;
  u.dy = c[4].y - u.cy;
  return u;
}

// Below 1 is inside, above 1 outside. A half axis of 0 gives infinity or NaN, which the callers'
// "< 1" tests reject.
double ellipseValue(const Unrotated& u, double rx, double ry) {
  return u.dx * u.dx / (rx * rx) + u.dy * u.dy / (ry * ry);
}

}  // namespace

bool PtInEllipse(const CDPoint& p, const CDPoint corners[4]) {
  const Unrotated u = unrotate(p, corners);
  return ellipseValue(u, u.rx, u.ry) < 1;
}

bool PtOnEllipse(const CDPoint& p, const CDPoint corners[4], double tol) {
  const Unrotated u = unrotate(p, corners);
  if (!(ellipseValue(u, u.rx + tol, u.ry + tol) < 1)) return false;
  // A hit lies between the ellipse grown by `tol` and the one shrunk by it. With half axes of 10
  // and a tolerance of 2, a point 11 out along an axis passes and one 7 out fails. If nothing
  // remains after shrinking, the whole grown ellipse counts.
  if (u.rx - tol > 0 && u.ry - tol > 0) return ellipseValue(u, u.rx - tol, u.ry - tol) > 1;
  return true;
}

void RectToEllipse(const CDPoint c[4], CDPoint out[13]) {
  // The control points lie 0.5485837703549 of the half-edge from an edge's midpoint towards its
  // corner, which keeps the four-segment curve within a few parts in ten thousand of the ellipse.
  constexpr double K = 1.5485837703549001;
  constexpr double L = 0.4514162296451;
  auto mid = [](const CDPoint& a, const CDPoint& b) { return CDPoint{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
  // K + L is 2, so this is a weighted mean that leans towards `a`; the nearer corner must come
  // first.
  auto mix = [&](const CDPoint& a, const CDPoint& b) { return CDPoint{(K * a.x + L * b.x) / 2, (K * a.y + L * b.y) / 2}; };
  out[0] = mid(c[0], c[1]);
  out[1] = mix(c[1], c[0]);
  out[2] = mix(c[1], c[2]);
  out[3] = mid(c[1], c[2]);
  out[4] = mix(c[2], c[1]);
  out[5] = mix(c[2], c[3]);
  out[6] = mid(c[2], c[3]);
  out[7] = mix(c[3], c[2]);
  out[8] = mix(c[3], c[0]);
  out[9] = mid(c[3], c[0]);
  out[10] = mix(c[0], c[3]);
  out[11] = mix(c[0], c[1]);
  out[12] = out[0];
}

namespace {
double halfAxis(const CDPoint& a, const CDPoint& b) { return std::hypot(b.x - a.x, b.y - a.y) / 2; }
}  // namespace

double AngleToParam(const CDPoint c[4], double angle) {
  const double a = halfAxis(c[0], c[1]), b = halfAxis(c[1], c[2]);
  // A point of the ellipse is (a·cos t, b·sin t), so its direction differs from t unless the axes
  // are equal: with a = 2 and b = 1, 45° belongs to a parameter of about 63.4°. The result lies
  // between -π and π.
  return std::atan2(std::sin(angle) / b, std::cos(angle) / a);
}

double ParamToAngle(const CDPoint c[4], double param) {
  const double a = halfAxis(c[0], c[1]), b = halfAxis(c[1], c[2]);
  return std::atan2(b * std::sin(param), a * std::cos(param));
}

// Fills out[0] with the centre and out[1] to out[13] with four joined Bezier segments. `start` and
// `end` are ellipse parameters, as AngleToParam returns them, not directions.
void RectToArc(const CDPoint c[4], double start, double end, CDPoint out[14]) {
  const CDPoint centre{(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
  out[0] = centre;
  const double a = halfAxis(c[0], c[1]), b = halfAxis(c[1], c[2]);
  double sweep = end - start;
  // An end before the start goes on round: from 3π/2 to π/2 the sweep is -π, which becomes π.
  CheckAngle(sweep);
  const double h = sweep * 0.25;
  out[1] = {a * std::cos(start), b * std::sin(start)};
  if (h == 0) {
    // The control factor below would be 0 ÷ 0; a zero sweep is just its start point.
    for (int i = 2; i <= 13; ++i) out[i] = out[1];
  } else {
    const double u = std::cos(h / 2);
    // With these factors the curve passes through the arc's middle, since (2u + 6·k1) / 8 = 1, and
    // leaves both ends along the tangent.
    const double k1 = (4 - u) / 3;
    const double k2 = (u - 3) * (1 - u) / (3 * std::sin(h / 2));
    for (int i = 0; i < 4; ++i) {
      const double m = start + (i + 0.5) * h;
      const double cm = std::cos(m), sm = std::sin(m);
      // Segment i fills points 3i + 2 to 3i + 4 and starts at the point before them, so the last
      // one ends at out[13].
      out[3 * i + 2] = {a * (k1 * cm - k2 * sm), b * (k1 * sm + k2 * cm)};
      out[3 * i + 3] = {a * (k2 * sm + k1 * cm), b * (k1 * sm - k2 * cm)};
      out[3 * i + 4] = {a * std::cos(start + (i + 1) * h), b * std::sin(start + (i + 1) * h)};
    }
  }
  const double phi = std::atan2(c[1].y - c[0].y, c[1].x - c[0].x);
  const double co = std::cos(phi), si = std::sin(phi);
  for (int i = 1; i <= 13; ++i) {
    const CDPoint p = out[i];
    // Turns the points to the rectangle's first edge and flips y, so growing parameters run
    // counterclockwise: in an upright rectangle with corner 1 to the right of corner 0, π/2 lands
    // above the centre.
    out[i] = {centre.x + p.x * co + p.y * si, centre.y + p.x * si - p.y * co};
  }
}

}  // namespace VTXGlobalNS
