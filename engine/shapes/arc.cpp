/*
 * Keeps an elliptic arc as two ellipse parameters over the rectangle's corners and derives the 14
 * Bezier points from them. Whatever changes the corners or the parameters has to call UpdateArc
 * afterwards, since drawing and the outline tests of chords and radii read those points. Tests
 * against the curve itself skip the Bezier approximation: they turn the point into the ellipse's
 * own frame and compute with sines and cosines there. Drawing maps the 14 points to the device,
 * joins them into one figure by kind, and fills and strokes it.
 */
#include "engine/shapes/arc.h"

#include "engine/shapes/shape_drawing.h"
#include "platform/sys/archive.h"

#include <algorithm>
#include <cmath>

using platform::gfx::CanvasPath;
using platform::sys::Archive;
using namespace shape_drawing;

namespace {

// Gaps wider than this many turns are closed with one multiplication instead of stepping.
constexpr double kStepLimit = 64 * VTXGlobalNS::kTwoPi;

// Raised by whole turns until it is no longer below `floor`. Far below, the remainder is taken at
// once: adding 2π to a huge value would not change it at all.
double raisedTo(double x, double floor) {
  // fmod keeps the sign of its first argument, so the result lies less than one turn below `floor`
  // and the loop adds at most one turn more. Values already at or above `floor` come back
  // unchanged.
  if (floor - x > kStepLimit) x = floor + std::fmod(x - floor, VTXGlobalNS::kTwoPi);
  while (x < floor) x += VTXGlobalNS::kTwoPi;
  return x;
}

double distance(const CDPoint& a, const CDPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A straight cubic from a to b: a line that can sit in a run of Beziers.
void appendStraight(std::vector<QPointF>& run, const QPointF& a, const QPointF& b) {
  // `a` itself is not added: the run must already end with it. Three points per line keep the run
  // at 3n + 1 points, as a chain of cubics needs.
  run.push_back(a + (b - a) / 3);
  run.push_back(a + (b - a) * 2 / 3);
  run.push_back(b);
}

}  // namespace

CVTXArc::CVTXArc() { UpdateArc(); }

// ---------------------------------------------------------------------------------------------
// Kind, angles and arc points

void CVTXArc::SetShape(KvtArcTypeEnum kind) {
  kind_ = kind;
  UpdateArc();
  RecalcArea();
}

// Angle and parameter differ unless the ellipse is a circle. With half-axes 2 and 1, parameter π/4
// is the point (1.41, 0.71), which the centre sees at about 0.46, not 0.79.
double CVTXArc::GetBeginAngle() const {
  double a = VTXGlobalNS::ParamToAngle(corners_.data(), start_);
  VTXGlobalNS::CheckAngle(a);
  return a;
}

double CVTXArc::GetEndAngle() const {
  double a = VTXGlobalNS::ParamToAngle(corners_.data(), end_);
  VTXGlobalNS::CheckAngle(a);
  return a;
}

// The angle is converted with the corners as they are now, and only the parameter is stored. If
// the rectangle later changes its proportions, the parameter stays and the angle read back
// changes, so set the rectangle first.
void CVTXArc::SetBeginAngle(double angle) {
  VTXGlobalNS::CheckAngle(angle);
  start_ = VTXGlobalNS::AngleToParam(corners_.data(), angle);
  UpdateArc();
  RecalcArea();
}

void CVTXArc::SetEndAngle(double angle) {
  VTXGlobalNS::CheckAngle(angle);
  end_ = VTXGlobalNS::AngleToParam(corners_.data(), angle);
  UpdateArc();
  RecalcArea();
}

void CVTXArc::UpdateArc() { VTXGlobalNS::RectToArc(corners_.data(), start_, end_, arc_.data()); }

CDRect CVTXArc::GetBigPureRect() const { return BoundsOf(corners_); }

// Half-axes from two adjacent edges, the turn from the direction of the width edge, and the centre
// from the middle of a diagonal. A collapsed rectangle gives a zero half-axis, so callers test for
// it before they divide.
CVTXArc::Frame CVTXArc::EllipseFrame() const {
  Frame f;
  f.a = std::hypot(corners_[1].x - corners_[0].x, corners_[1].y - corners_[0].y) / 2;
  f.b = std::hypot(corners_[2].x - corners_[1].x, corners_[2].y - corners_[1].y) / 2;
  f.phi = std::atan2(corners_[1].y - corners_[0].y, corners_[1].x - corners_[0].x);
  f.centre = {(corners_[0].x + corners_[2].x) / 2, (corners_[0].y + corners_[2].y) / 2};
  return f;
}

// Undoes the turn and flips y, because document y grows downwards. With no turn, a point 1 above
// the centre, (0, -1), becomes (0, 1).
CDPoint CVTXArc::ToFrame(const Frame& f, const CDPoint& p) {
  const double dx = p.x - f.centre.x, dy = p.y - f.centre.y;
  const double c = std::cos(f.phi), s = std::sin(f.phi);
  return {dx * c + dy * s, dx * s - dy * c};
}

// ---------------------------------------------------------------------------------------------
// Tests of points and parameters

bool CVTXArc::IsParamInside(double t, double s, double e) {
  // Answered first, so that neither CheckAngle nor the stepping sees a NaN or an infinity.
  if (!std::isfinite(t) || !std::isfinite(s) || !std::isfinite(e)) return false;
  VTXGlobalNS::CheckAngle(s);
  // Both values are lifted to the first turn from `s` on. For s = π/2 and e = π/4, e becomes 9π/4;
  // t = 0 becomes 2π and is inside, while t = π/3 becomes 7π/3 and is not. If s equals e, nothing
  // is inside.
  return raisedTo(t, s) < raisedTo(e, s);
}

CDRect CVTXArc::GetSmallestArea() const {
  const Frame f = EllipseFrame();
  std::vector<CDPoint> candidates;
  if (f.a == 0 && f.b == 0) {
    candidates.push_back(f.centre);
  } else {
    candidates = {arc_[1], arc_[13]};
    // A sector's outline passes through the centre. A segment needs no extra point, since its
    // chord lies between the two ends already listed.
    if (kind_ == atSector) candidates.push_back(f.centre);
  }
  if (f.a != 0 && f.b != 0) {
    const double u = std::cos(f.phi), v = -std::sin(f.phi);
    const double extremes[4] = {-std::atan2(-u / f.a, -v / f.b), -std::atan2(u / f.a, -v / f.b),
                                std::atan2(-v / f.a, u / f.b), std::atan2(v / f.a, -u / f.b)};
    for (double t : extremes) {
      if (!IsParamInside(t, start_, end_)) continue;
      const double a = f.a * std::cos(t), b = f.b * std::sin(t);
      // The inverse of ToFrame, with u = cos φ and v = -sin φ.
      candidates.push_back({f.centre.x + a * u - b * v, f.centre.y - (a * v + b * u)});
    }
  }
  return BoundsOf(candidates);
}

bool CVTXArc::PtOnArc(const CDPoint& p, double tol) const {
  const Frame f = EllipseFrame();
  const CDPoint q = ToFrame(f, p);
  if (f.a != 0 && f.b != 0) {
    const double t = std::atan2(q.y / f.b, q.x / f.a);
    // The distance is taken to the ellipse point with the same parameter; on a circle that is the
    // nearest one.
    if (IsParamInside(t, start_, end_)) return distance(q, {f.a * std::cos(t), f.b * std::sin(t)}) < tol;
  }
  // Outside the sweep, or with a zero half-axis, the two ends alone count, each with a radius of
  // `tol`. This also covers the end parameter, which IsParamInside excludes.
  const CDPoint s{f.a * std::cos(start_), f.b * std::sin(start_)};
  const CDPoint e{f.a * std::cos(end_), f.b * std::sin(end_)};
  return distance(q, s) < tol || distance(q, e) < tol;
}

bool CVTXArc::PtInSector(const CDPoint& p) const {
  const Frame f = EllipseFrame();
  if (f.a == 0 || f.b == 0) return false;
  const CDPoint q = ToFrame(f, p);
  const double t = std::atan2(q.y / f.b, q.x / f.a);
  if (!IsParamInside(t, start_, end_)) return false;
  const double ex = f.a * std::cos(t), ey = f.b * std::sin(t);
  // The point and the ellipse point of its parameter lie on one ray from the centre, so comparing
  // coordinates is enough to tell which is nearer. On a unit quarter (0.5, 0.5) is inside, because
  // the curve point is (0.71, 0.71).
  return std::min(0.0, ex) <= q.x && q.x <= std::max(0.0, ex) && std::min(0.0, ey) <= q.y && q.y <= std::max(0.0, ey);
}

bool CVTXArc::PtInSegment(const CDPoint& p) const {
  const Frame f = EllipseFrame();
  if (!VTXGlobalNS::PtInEllipse(p, corners_.data()) || f.a == 0 || f.b == 0 || start_ == end_) return false;
  const CDPoint q = ToFrame(f, p);
  const CDPoint s{f.a * std::cos(start_), f.b * std::sin(start_)};
  const CDPoint e{f.a * std::cos(end_), f.b * std::sin(end_)};
  // On the arc's side of the chord.
  return (s.x - e.x) * (q.y - s.y) - (s.y - e.y) * (q.x - s.x) > 0;
}

bool CVTXArc::HitOn(const CDPoint& p, double tol) const {
  if (PtOnArc(p, tol)) return true;
  if (kind_ == atSegment) return VTXGlobalNS::PtOnBranch(p, arc_[13], arc_[1], tol);
  if (kind_ == atSector) {
    return VTXGlobalNS::PtOnBranch(p, arc_[0], arc_[1], tol) || VTXGlobalNS::PtOnBranch(p, arc_[0], arc_[13], tol);
  }
  return false;
}

bool CVTXArc::HitIn(const CDPoint& p) const {
  if (kind_ == atSegment) return PtInSegment(p);
  if (kind_ == atSector) return PtInSector(p);
  return false;
}

bool CVTXArc::HitTest(const CDPoint& p) {
  if (!Drawable()) return false;
  double tol = 0;
  if (!HitAreaEx(p, tol)) return false;
  // A wide contour can be hit across its whole width, half of which lies on each side of the
  // curve.
  tol = std::max(tol, GetContourWidth() / 2);
  const CVTXDrawParameters& vp = GetActiveVP();
  // The interior needs a brush and the outline a pen, so a shape with neither cannot be hit.
  if (Fills(vp) && HitIn(p)) return true;
  return !vp.IsNullPen() && HitOn(p, tol);
}

// ---------------------------------------------------------------------------------------------
// Drawing

bool CVTXArc::MakeFigure(const std::vector<QPointF>& device, CanvasPath& figure) const {
  const QPointF& c = device[0];
  std::vector<QPointF> run;
  if (kind_ == atSegment) {
    run.push_back(device[13]);
    appendStraight(run, device[13], device[1]);
    // Starts at P2, because the straight piece already ended with P1. The run then has 1 + 3 + 12
    // = 16 points, five cubics; a sector has 19 points, six cubics.
    run.insert(run.end(), device.begin() + 2, device.end());
    return figure.addBeziers(run, true);
  }
  if (kind_ == atSector) {
    run.push_back(c);
    appendStraight(run, c, device[1]);
    run.insert(run.end(), device.begin() + 2, device.end());
    appendStraight(run, device[13], c);
    return figure.addBeziers(run, true);
  }
  run.assign(device.begin() + 1, device.end());
  // A clockwise arc is stroked from its end, so its dashes start there.
  if (GetClockWise()) std::reverse(run.begin(), run.end());
  return figure.addBeziers(run, false);
}

void CVTXArc::DrawPlus(platform::gfx::Canvas& canvas, const QPointF& origin, const CDRect* clip,
                       const VTXGlobalNS::DrawPlusParams& params, const TRANSINFO* placement, bool printing) {
  if (!GetShapeVisible() || ClipHides(clip) || !Drawable()) return;
  std::vector<QPointF> device;
  if (!ToDevice(*this, arc_, placement, origin, printing, device)) return;
  CanvasPath figure;
  if (!MakeFigure(device, figure)) return;
  // In path mode the figure is only collected, and nothing is painted even if there is no path to
  // add it to.
  if (IsPathMode(placement)) {
    if (CanvasPath* path = PathOf(placement)) path->addPath(figure);
    return;
  }
  const CVTXDrawParameters& vp = GetActiveVP();
  const ShapeTools tools = ToolsOf(*this, params, printing);
  // Filled before stroking, so the outline covers the edge of the fill.
  if (Closed() && Fills(vp)) {
    std::array<QPointF, 4> box{};
    DeviceCorners(placement, origin, printing, box);
    FillFigure(canvas, figure, tools, FillBrush(vp, tools, box, origin));
  }
  StrokeFigure(canvas, figure, tools, vp.GetPenStyle(), Closed() ? CapRule::Area : CapRule::Line, vp.IsNullPen());
}

void CVTXArc::DrawWF(platform::gfx::Canvas& canvas, const CPoint& origin, const CDRect* clip,
                     const TRANSINFO* placement, const platform::gfx::Pen& pen) {
  // Unlike DrawPlus, the outline is drawn without asking for visibility or Drawable, and with the
  // caller's pen.
  if (ClipHides(clip)) return;
  std::vector<QPointF> device;
  if (!ToDeviceWhole(*this, arc_, placement, origin, device)) return;
  CanvasPath figure;
  if (MakeFigure(device, figure)) canvas.strokePath(figure, pen);
}

// ---------------------------------------------------------------------------------------------
// Geometry changes, record and copies

void CVTXArc::Move(const CDSize& d) {
  CVTXRectangle::Move(d);
  // After the base call, because the points are computed from the corners it has just moved.
  UpdateArc();
}

void CVTXArc::Transform(const TRANSINFO& t, const CDPoint& centre) {
  CVTXRectangle::Transform(t, centre);
  UpdateArc();
}

void CVTXArc::RecalcArea() {
  UpdateArc();
  CVTXRectangle::RecalcArea();
}

// The two parameters and the kind follow the rectangle's record, and reading must keep that order.
// The Bezier points are not stored, so they are rebuilt after a read.
void CVTXArc::Serialize(Archive& a) {
  CVTXRectangle::Serialize(a);
  if (a.isStoring()) {
    a.writeDouble(start_);
    a.writeDouble(end_);
    a.writeInt32(kind_);
    return;
  }
  start_ = a.readDouble();
  end_ = a.readDouble();
  // Unknown kinds are kept as read and drawn as open arcs.
  kind_ = static_cast<KvtArcTypeEnum>(a.readInt32());
  UpdateArc();
}

CVTXObject* CVTXArc::Clone(CVTXObject* target, CloneMap* map) const {
  auto* copy = dynamic_cast<CVTXArc*>(target);
  // A target of another class is refused before anything is changed.
  if (target && !copy) return nullptr;
  if (!copy) {
    copy = new CVTXArc;
    // Only a copy created here is entered in the map; a caller that passes its own target gets no
    // entry.
    if (map) (*map)[this] = copy;
  }
  CVTXRectangle::Clone(copy, map);
  copy->start_ = start_;
  copy->end_ = end_;
  copy->kind_ = kind_;
  // Must come last: it needs the corners set by the base Clone as well as the parameters copied
  // above.
  copy->UpdateArc();
  return copy;
}
