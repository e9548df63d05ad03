/*
 * Keeps an open contour as one flat point list and reads it by the tension in force: each point a
 * node at 0, otherwise nodes at every third index with two controls between neighbours. Edits go
 * through GetNodeIndex and HasLineLayout, change the list, let CardinalityCheck recompute the
 * controls of a cardinal spline and then measure the area. AddNode is the exception: it marks the
 * area stale and GetArea measures it on demand. When the drawing parameters or the class change,
 * the old tension has to be read first, because TransformContour needs it to tell nodes from
 * controls.
 */
#include "engine/shapes/line.h"

#include "engine/shapes/shape_drawing.h"
#include "platform/sys/archive.h"

#include <algorithm>
#include <cmath>

using platform::gfx::CanvasPath;
using platform::sys::Archive;
using namespace shape_drawing;

namespace {

// Bytes of one stored point and one stored tag.
constexpr std::size_t kPointBytes = 16;
constexpr std::size_t kTagBytes = 4;

// The factor of the controls a Bezier line makes for itself: the smoothness of a cardinal spline
// of tension 0.5.
constexpr double kBezierFactor = 1.0 / 6;

// Point a moved by k times the vector from one point to another. With a at the origin it gives the
// scaled vector itself, as InsertNode uses it.
CDPoint plus(const CDPoint& a, double k, const CDPoint& from, const CDPoint& to) {
  return {a.x + k * (to.x - from.x), a.y + k * (to.y - from.y)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Layout

double CVTXLine::ControlFactor() const {
  const double t = Tension();
  // A tension of 0.5 gives 1/6, the same factor as kBezierFactor, so both kinds then get the same
  // controls when nodes are added.
  if (t > 0) return t / 3;
  if (t < 0) return kBezierFactor;
  return 0;
}

KvtContourKindEnum CVTXLine::GetContourKind() const {
  const double t = Tension();
  if (t > 0) return ckCardinalSpline;
  if (t < 0) return ckBezierLine;
  return ckBrokenLine;
}

bool CVTXLine::HasLineLayout() const {
  const std::size_t n = points_.size();
  // Zero and one point fit any kind. Beyond that a curved line needs 4, 7, 10 and so on; 5 points
  // do not fit.
  return !IsCurved() || n <= 1 || (n - 1) % 3 == 0;
}

bool CVTXLine::AutoCheck() const {
  const std::size_t n = points_.size();
  // Stricter than HasLineLayout: there must be at least one whole segment, which takes two points
  // when broken and four when curved.
  if (!IsCurved()) return n >= 2;
  return n >= 4 && (n - 1) % 3 == 0;
}

bool CVTXLine::Drawable() const { return AllFinite(points_); }

void CVTXLine::CurvedNodes(CDPointList& out) const {
  out.clear();
  // The tension is not consulted, since TransformContour calls this when the parameters have
  // already changed.
  for (std::size_t i = 0; i < points_.size(); i += 3) out.push_back(points_[i]);
}

// ---------------------------------------------------------------------------------------------
// Points and nodes

bool CVTXLine::SetPointList(const CDPointList& points) {
  const std::size_t n = points.size();
  if (IsCurved() ? (n < 4 || (n - 1) % 3 != 0) : n < 2) return false;
  points_ = points;
  // On a cardinal spline the controls passed in are replaced here by computed ones; a Bezier line
  // keeps them.
  CardinalityCheck();
  RecalcArea();
  return true;
}

void CVTXLine::GetContour(CDPointList& out) const {
  out.clear();
  const int n = GetNodeCount();
  CDPoint p;
  for (int i = 0; i < n; ++i) {
    if (GetNode(i, p)) out.push_back(p);
  }
}

bool CVTXLine::SetContour(const CDPointList& nodes) {
  // Refused before the points are cleared, so the old contour survives a list that is too short.
  if (nodes.size() < 2) return false;
  points_.clear();
  for (const CDPoint& p : nodes) AddNodePoints(p, cpTail);
  RecalcArea();
  return true;
}

int CVTXLine::GetNodeCount() const {
  const int n = GetPointCount();
  // Seven points make (7 - 1) / 3 + 1 = 3 nodes. A single point is one node in either kind.
  if (IsCurved() && n > 1) return (n - 1) / 3 + 1;
  return n;
}

int CVTXLine::GetNodeIndex(int i) const {
  if (i < 0) return -1;
  // The product is taken in 64 bits so that a large i cannot overflow. With 7 points node 2 is
  // point 6, while node 3 would be point 9 and gives -1.
  const long long index = IsCurved() ? 3LL * i : i;
  return index < GetPointCount() ? static_cast<int>(index) : -1;
}

bool CVTXLine::GetNode(int i, CDPoint& out) const {
  const int index = GetNodeIndex(i);
  if (index < 0) return false;
  out = points_[static_cast<std::size_t>(index)];
  return true;
}

bool CVTXLine::SetNode(int i, const CDPoint& p) {
  const int index = GetNodeIndex(i);
  if (index < 0 || !HasLineLayout()) return false;
  points_[static_cast<std::size_t>(index)] = p;
  // The controls around the node follow it on a cardinal spline. On a Bezier line they stay where
  // they are.
  CardinalityCheck();
  RecalcArea();
  return true;
}

namespace {

// Point index of a control of node i of an open layout, or −1 when the node has none there.
int lineControlIndex(int i, KvtPosEnum pos, int nodeCount) {
  // Node 1 has its controls at points 2 and 4. The first node has none before it and the last none
  // after it, as the contour is open.
  if (pos == cpBefore) return i == 0 ? -1 : 3 * i - 1;
  if (pos == cpAfter) return i == nodeCount - 1 ? -1 : 3 * i + 1;
  return -1;
}

}  // namespace

bool CVTXLine::GetCtrlPoint(int i, KvtPosEnum pos, CDPoint& out) const {
  if (!IsCurved() || !HasLineLayout() || GetNodeIndex(i) < 0) return false;
  const int index = lineControlIndex(i, pos, GetNodeCount());
  if (index < 0 || index >= GetPointCount()) return false;
  out = points_[static_cast<std::size_t>(index)];
  return true;
}

bool CVTXLine::SetCtrlPoint(int i, const CDPoint& p, KvtPosEnum pos) {
  if (!IsCurved() || !HasLineLayout() || GetNodeIndex(i) < 0) return false;
  const int index = lineControlIndex(i, pos, GetNodeCount());
  if (index < 0 || index >= GetPointCount()) return false;
  points_[static_cast<std::size_t>(index)] = p;
  // On a cardinal spline this computes the control again and so undoes the assignment, yet the
  // call still answers true. The set position lasts on Bezier lines.
  CardinalityCheck();
  RecalcArea();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Editing

bool CVTXLine::AddNode(const CDPoint& p, KvtPosEnum pos) {
  if (!AddNodePoints(p, pos)) return false;
  // The flag is set before AreaWillChange, so that a GetArea call made during it would already
  // measure the new points.
  areaStale_ = true;
  AreaWillChange();
  return true;
}

CDRect CVTXLine::GetArea() const {
  // Measuring is put off until the area is asked for, so a run of AddNode calls costs one pass
  // over the points. The cast is needed because RecalcArea is not const.
  if (areaStale_) const_cast<CVTXLine*>(this)->RecalcArea();
  return CVTXObject::GetArea();
}

bool CVTXLine::AddNodePoints(const CDPoint& p, KvtPosEnum pos) {
  if (pos != cpHead && pos != cpTail) return false;
  if (!IsCurved()) {
    points_.insert(pos == cpHead ? points_.begin() : points_.end(), p);
    return true;
  }
  if (!HasLineLayout()) return false;
  const bool head = pos == cpHead;
  points_.insert(head ? points_.begin() : points_.end(), p);
  const std::size_t n = points_.size();
  if (n == 1) return true;
  if (n == 2) {
    // One segment: straight controls at the thirds of the chord, whatever the tension.
    const CDPoint h = points_[0], t = points_[1];
    // From (0,0) and (3,0) this makes (0,0), (1,0), (2,0), (3,0).
    points_.insert(points_.begin() + 1, {plus(h, 1.0 / 3, h, t), plus(t, 1.0 / 3, t, h)});
    return true;
  }
  const double k = ControlFactor();
  if (head) {
    // The new node p is already at index 0, so the former head a is at 1 and its neighbour b at 4.
    // The layout held at least four points before, which makes index 4 valid.
    const CDPoint a = points_[1], b = points_[4];
    points_[2] = plus(a, k, p, b);  // A's control towards B
    points_.insert(points_.begin() + 1, {plus(p, k, p, a), plus(a, k, b, p)});
    return true;
  }
  // Both nodes are copied because the insertion below may move the storage. The former end a
  // becomes an inner node: its control towards b is replaced and it gains one towards p, both
  // along the line from b to p. With b (0,0), a (3,0), p (3,3) and k 1/6 they are (2.5,-0.5) and
  // (3.5,0.5).
  const CDPoint a = points_[n - 2], b = points_[n - 5];
  points_[n - 3] = plus(a, k, p, b);
  points_.insert(points_.end() - 1, {plus(a, k, b, p), plus(p, k, p, a)});
  return true;
}

bool CVTXLine::InsertNode(const CDPoint& p, KvtPosEnum pos, int i) {
  if (pos != cpBefore && pos != cpAfter) return false;
  const int index = GetNodeIndex(i);
  // An empty line has no node to insert beside, so its first node has to come through AddNode.
  if (index < 0) return false;
  if (!IsCurved()) {
    points_.insert(points_.begin() + index + (pos == cpAfter ? 1 : 0), p);
    RecalcArea();
    return true;
  }
  if (!HasLineLayout()) return false;
  const int nodes = GetNodeCount();
  // Outside the ends there is no segment to split, so the node is added as a new head or tail.
  if (pos == cpBefore && i == 0) return AddNode(p, cpHead);
  if (pos == cpAfter && i == nodes - 1) return AddNode(p, cpTail);
  const double k = ControlFactor();
  const CDPoint node = points_[static_cast<std::size_t>(index)];
  const CDPoint other = points_[static_cast<std::size_t>(pos == cpAfter ? index + 3 : index - 3)];
  // Both branches give the vector in the direction of the line, so p - d is the control before the
  // new node and p + d the one after it.
  const CDPoint d = pos == cpAfter ? plus({0, 0}, k, node, other) : plus({0, 0}, k, other, node);
  // The three new points go between the two controls of the segment. After node 0 that is index 2,
  // and the old controls stay next to their own nodes.
  const int at = pos == cpAfter ? index + 2 : index - 1;
  points_.insert(points_.begin() + at, {{p.x - d.x, p.y - d.y}, p, {p.x + d.x, p.y + d.y}});
  CardinalityCheck();
  RecalcArea();
  return true;
}

bool CVTXLine::RemoveNode(int i) {
  const int index = GetNodeIndex(i);
  if (index < 0) return false;
  if (!IsCurved()) {
    points_.erase(points_.begin() + index);
    RecalcArea();
    return true;
  }
  if (!HasLineLayout()) return false;
  // The erase below takes three points, which a line of one node does not have.
  if (points_.size() == 1) {
    points_.clear();
    RecalcArea();
    return true;
  }
  const int nodes = GetNodeCount();
  int from = index - 1;  // an inner node takes its two controls with it
  // An end node takes its own control and the facing control of its neighbour, so the neighbour
  // becomes the new end. Four points shrink to one.
  if (i == 0) from = 0;
  if (i == nodes - 1) from = GetPointCount() - 3;
  points_.erase(points_.begin() + from, points_.begin() + from + 3);
  CardinalityCheck();
  RecalcArea();
  return true;
}

void CVTXLine::TransformContour(double oldTension) {
  const double now = Tension();
  // A cardinal spline that becomes a Bezier line has the same layout, so its computed controls
  // simply stay on as free ones.
  if ((oldTension > 0 && now < 0) || oldTension == now) return;
  CDPointList nodes;
  // At tension 0 every point was a node. A curved line of one point has no controls to drop
  // either.
  if (oldTension == 0 || points_.size() < 3) {
    nodes = points_;
  } else {
    CurvedNodes(nodes);
  }
  points_.clear();
  for (const CDPoint& p : nodes) AddNodePoints(p, cpTail);
  // AddNodePoints has just made smooth controls. Straight ones replace them so that the line keeps
  // the shape it had as a broken line.
  if (oldTension == 0 && now < 0) BezierAsBrokenLine();
  CardinalityCheck();
  RecalcArea();
}

void CVTXLine::CardinalityCheck() {
  if (Tension() > 0 && AutoCheck()) VTXGlobalNS::CardinalityCheck(points_, Tension(), false);
}

void CVTXLine::BezierAsBrokenLine() {
  if (Tension() >= 0 || !AutoCheck()) return;
  // Neighbouring segments share a node, so with 7 points the segments start at 0 and 3.
  for (std::size_t s = 0; s + 3 < points_.size(); s += 3) {
    const CDPoint a = points_[s], b = points_[s + 3];
    points_[s + 1] = plus(a, 1.0 / 3, a, b);
    points_[s + 2] = plus(b, 1.0 / 3, b, a);
  }
}

// ---------------------------------------------------------------------------------------------
// Shape operations

double CVTXLine::GetContourWidth() const {
  const CVTXDrawParameters& vp = GetActiveVP();
  return vp.IsNullPen() ? 0 : vp.GetPenWidth();
}

CDRect CVTXLine::GetPureRect() const {
  if (points_.empty()) return {};
  // Incomplete or non-finite points are not measured as curves; the bounds come from the points
  // themselves.
  if (!IsCurved() || points_.size() < 4 || !Drawable()) return BoundsOf(points_);
  CDRect r = VTXGlobalNS::BezierRect(points_[0], points_[1], points_[2], points_[3]);
  for (std::size_t s = 3; s + 3 < points_.size(); s += 3) {
    r = Union(r, VTXGlobalNS::BezierRect(points_[s], points_[s + 1], points_[s + 2], points_[s + 3]));
  }
  return r;
}

void CVTXLine::RecalcArea() {
  // Cleared first, since a GetArea call made with the flag still set would come back here.
  areaStale_ = false;
  if (points_.empty()) {
    SetAreaRect({});
    return;
  }
  SetAreaRect(Grown(GetPureRect(), GetContourWidth() / 2));
}

void CVTXLine::SetPrivateVP(const CVTXDrawParameters* vp) {
  // Read before the base class swaps the parameters, after which the old tension can no longer be
  // had.
  const double old = Tension();
  CVTXObject::SetPrivateVP(vp);
  TransformContour(old);
  // The pen width may have changed even when the points did not.
  RecalcArea();
}

bool CVTXLine::ChangeType(CVTXType* type) {
  const double old = Tension();
  if (!CVTXObject::ChangeType(type)) return false;
  // With private parameters the tension does not come from the class, so the points already fit.
  if (!GetPrivateVP()) TransformContour(old);
  RecalcArea();
  return true;
}

void CVTXLine::Move(const CDSize& d) {
  for (CDPoint& p : points_) {
    p.x += d.cx;
    p.y += d.cy;
  }
  SetAreaRect(Moved(GetArea(), d));
}

void CVTXLine::Rotate(double angle, const CDPoint& centre) {
  CVTXObject::Rotate(angle, centre);
  VTXGlobalNS::RotatePoints(angle, centre, points_);
  RecalcArea();
}

void CVTXLine::Transform(const TRANSINFO& t, const CDPoint&) {
  CDPointList moved(points_.size());
  // The result goes to a separate list, so a failed transformation leaves points and angle as they
  // were.
  if (!VTXGlobalNS::TransformPoints(t, points_, moved)) return;
  points_ = std::move(moved);
  double angle = GetAngle() + t.angle;
  VTXGlobalNS::CheckAngle(angle);
  SetAngle(angle);
  RecalcArea();
}

bool CVTXLine::HitTest(const CDPoint& p) {
  if (GetActiveVP().IsNullPen() || !Drawable()) return false;
  double tol = 0;
  if (!HitAreaEx(p, tol)) return false;
  // The tolerance is at least half the pen width, so a hit anywhere on a wide stroke counts.
  tol = std::max(tol, GetContourWidth() / 2);
  if (IsCurved()) return VTXGlobalNS::PtOnBezierLine(p, points_, tol) != -1;
  return VTXGlobalNS::PtOnLine(p, points_, tol) != -1;
}

void CVTXLine::DrawPlus(platform::gfx::Canvas& canvas, const QPointF& origin, const CDRect* clip,
                        const VTXGlobalNS::DrawPlusParams& params, const TRANSINFO* placement, bool printing) {
  if (!GetShapeVisible() || ClipHides(clip) || !Drawable()) return;
  std::vector<QPointF>& device = DeviceScratch();
  if (!ToDevice(*this, points_, placement, origin, printing, device)) return;
  // As part of a composition's path the line adds its outline there and strokes nothing itself.
  if (IsPathMode(placement)) {
    if (CanvasPath* path = PathOf(placement)) {
      if (IsCurved()) {
        path->addBeziers(device, false);
      } else {
        path->addPolygon(device, false);
      }
    }
    return;
  }
  if (device.size() < 2) return;
  CanvasPath figure;
  if (IsCurved()) {
    // An incomplete curved layout has no whole Bezier run and shows nothing.
    if (!figure.addBeziers(device, false)) return;
  } else {
    figure.addPolygon(device, false);
  }
  const CVTXDrawParameters& vp = GetActiveVP();
  StrokeFigure(canvas, figure, ToolsOf(*this, params, printing), vp.GetPenStyle(), CapRule::Line, vp.IsNullPen());
}

void CVTXLine::DrawWF(platform::gfx::Canvas& canvas, const CPoint& origin, const CDRect* clip,
                      const TRANSINFO* placement, const platform::gfx::Pen& pen) {
  if (points_.size() < 2 || ClipHides(clip)) return;
  std::vector<QPointF> device;
  if (!ToDeviceWhole(*this, points_, placement, origin, device)) return;
  CanvasPath figure;
  // Two device points are joined by a straight segment, because a Bezier run needs four.
  if (!IsCurved() || device.size() == 2) {
    figure.addPolygon(device, false);
  } else if (!figure.addBeziers(device, false)) {
    return;
  }
  canvas.strokePath(figure, pen);
}

// ---------------------------------------------------------------------------------------------
// Record and copies

void CVTXLine::Serialize(Archive& a) {
  CVTXObject::Serialize(a);
  if (a.isStoring()) {
    // Only Bezier lines carry their node tags into files.
    if (GetContourKind() != ckBezierLine) tags_.clear();
    a.writeInt32(static_cast<std::int32_t>(points_.size()));
    for (const CDPoint& p : points_) {
      a.writeDouble(p.x);
      a.writeDouble(p.y);
    }
    a.writeInt32(static_cast<std::int32_t>(tags_.size()));
    for (std::int32_t t : tags_) a.writeInt32(t);
    return;
  }
  if (a.failed()) return;
  const std::int32_t n = a.readInt32();
  // Checked before anything is reserved, so a negative or oversized count fails the read without a
  // large allocation. Whether the count fits the layout is not tested here.
  if (!a.checkCount(n, kPointBytes)) return;
  points_.reserve(points_.size() + static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    const double x = a.readDouble();
    const double y = a.readDouble();
    points_.push_back({x, y});
  }
  const std::int32_t m = a.readInt32();
  if (!a.checkCount(m, kTagBytes)) return;
  tags_.assign(static_cast<std::size_t>(m), 0);
  for (std::int32_t& t : tags_) t = a.readInt32();
}

CVTXObject* CVTXLine::Clone(CVTXObject* target, CloneMap* map) const {
  auto* line = dynamic_cast<CVTXLine*>(target);
  // A target that is not a line is refused. Without a target a new line is made, and entered in
  // the map before the base part is copied.
  if (target && !line) return nullptr;
  if (!line) {
    line = new CVTXLine;
    if (map) (*map)[this] = line;
  }
  CVTXObject::Clone(line, map);
  // Cloning onto itself stops here, as the insertion below would otherwise read from the list it
  // is growing.
  if (line == this) return line;
  line->points_.insert(line->points_.end(), points_.begin(), points_.end());
  line->tags_ = tags_;
  return line;
}
