/*
 * Keeps a closed contour as a ring of points and edits, measures, draws and hit-tests it. Editing
 * methods check the layout first, change the points, let CardinalityCheck bring spline controls
 * into line and then recompute the area, in that order, because controls count towards the bounds.
 * AddNodePoints is the exception and leaves the area to its caller. Drawing and the interior test
 * convert the points to device coordinates and pass them through MakeFigure, so a curved contour
 * is tested in the form in which it is drawn.
 */
#include "engine/shapes/polygon.h"

#include "engine/shapes/shape_drawing.h"

#include <algorithm>

using platform::gfx::CanvasPath;
using namespace shape_drawing;

namespace {

// With the arguments swapped it gives the point at two thirds: for (0, 0) and (9, 3) it returns
// (3, 1), and (6, 2) the other way round.
CDPoint thirdOf(const CDPoint& a, const CDPoint& b) { return {a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3}; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Layout

bool CVTXPolygon::HasClosedLayout() const {
  // Curved rings of 9, 12, 15… points pass and 10 does not. Up to two points also pass, so that an
  // unfinished polygon can still grow; a broken one passes with any count.
  const std::size_t n = points_.size();
  return !IsCurved() || n <= 2 || (n >= 9 && n % 3 == 0);
}

// The gate for drawing, filling and spline work: at least three nodes and a whole layout.
bool CVTXPolygon::AutoCheck() const { return GetNodeCount() > 2 && HasClosedLayout(); }

int CVTXPolygon::GetNodeCount() const {
  // 12 curved points are 4 nodes, while 2 points are 2 nodes because they have no controls yet.
  const int n = GetPointCount();
  return HasControls() ? n / 3 : n;
}

int CVTXPolygon::GetNodeIndex(int i) const {
  if (i < 0) return -1;
  // Multiplied in long long so that a huge i can't overflow before the range check. With 12 curved
  // points node 3 is at 9, and node 4 would be at 12, which gives -1.
  const long long index = HasControls() ? 3LL * i : i;
  return index < GetPointCount() ? static_cast<int>(index) : -1;
}

void CVTXPolygon::CurvedNodes(CDPointList& out) const {
  if (points_.size() <= 2) {
    out = points_;
    return;
  }
  CVTXLine::CurvedNodes(out);
}

// Expects `at` to be a node's index, a multiple of 3, in a ring of 3n points. The controls lie on
// both sides of the node, along the line from its previous to its next neighbour. In a ring of 9
// with at = 0 the neighbours are points 6 and 3, and the control before is point 8.
void CVTXPolygon::SetCardinalControls(std::size_t at) {
  const std::size_t size = points_.size();
  const std::size_t n = size / 3;
  const std::size_t node = at / 3;
  const CDPoint x = points_[at];
  // Adding n - 1 instead of subtracting 1 keeps the unsigned index from wrapping below zero at
  // node 0.
  const CDPoint w = points_[3 * ((node + n - 1) % n)];
  const CDPoint y = points_[3 * ((node + 1) % n)];
  const double k = ControlFactor();
  const CDPoint d{k * (y.x - w.x), k * (y.y - w.y)};
  points_[(at + size - 1) % size] = {x.x - d.x, x.y - d.y};
  points_[at + 1] = {x.x + d.x, x.y + d.y};
}

// ---------------------------------------------------------------------------------------------
// Points and nodes

bool CVTXPolygon::SetPointList(const CDPointList& points) {
  const std::size_t n = points.size();
  // Checked before the assignment, so a refused list leaves the old contour in place.
  if (IsCurved() ? (n < 9 || n % 3 != 0) : n < 3) return false;
  points_ = points;
  CardinalityCheck();
  RecalcArea();
  return true;
}

bool CVTXPolygon::SetContour(const CDPointList& nodes) {
  if (nodes.size() < 3) return false;
  points_.clear();
  // Growing node by node builds the controls too: a curved contour passes through 1, 2, 9 and 12
  // points. Each of these is a layout AddNodePoints accepts, so its result needs no check.
  for (const CDPoint& p : nodes) AddNodePoints(p, cpTail);
  RecalcArea();
  return true;
}

bool CVTXPolygon::SetNode(int i, const CDPoint& p) {
  const int index = GetNodeIndex(i);
  if (index < 0 || !HasClosedLayout()) return false;
  // Only the node moves. With negative tension its controls stay where they are, since
  // CardinalityCheck acts on positive tension alone.
  points_[static_cast<std::size_t>(index)] = p;
  CardinalityCheck();
  RecalcArea();
  return true;
}

namespace {

// Point index of a control of node i of a closed layout of `size` points.
int ringControlIndex(int i, KvtPosEnum pos, int size) {
  // The control before node 0 closes the ring and is the last point. For node 2 of 9 points the
  // controls are 5 and 7.
  if (pos == cpBefore) return i == 0 ? size - 1 : 3 * i - 1;
  if (pos == cpAfter) return 3 * i + 1;
  return -1;
}

}  // namespace

bool CVTXPolygon::GetCtrlPoint(int i, KvtPosEnum pos, CDPoint& out) const {
  // Every refusal comes before `out` is written, so the caller's value survives it.
  if (!HasControls() || !HasClosedLayout() || GetNodeIndex(i) < 0) return false;
  const int index = ringControlIndex(i, pos, GetPointCount());
  if (index < 0 || index >= GetPointCount()) return false;
  out = points_[static_cast<std::size_t>(index)];
  return true;
}

bool CVTXPolygon::SetCtrlPoint(int i, const CDPoint& p, KvtPosEnum pos) {
  if (!HasControls() || !HasClosedLayout() || GetNodeIndex(i) < 0) return false;
  const int index = ringControlIndex(i, pos, GetPointCount());
  if (index < 0 || index >= GetPointCount()) return false;
  points_[static_cast<std::size_t>(index)] = p;
  CardinalityCheck();
  RecalcArea();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Editing

bool CVTXPolygon::AddNodePoints(const CDPoint& p, KvtPosEnum pos) {
  if (pos != cpHead && pos != cpTail) return false;
  const bool head = pos == cpHead;
  // Broken contours have no controls, and a curved one with fewer than two points has none yet, so
  // the node alone is stored.
  if (!IsCurved() || points_.size() < 2) {
    points_.insert(head ? points_.begin() : points_.end(), p);
    return true;
  }
  if (!HasClosedLayout()) return false;
  if (points_.size() == 2) {
    // The third node brings the controls of all three segments.
    points_.insert(head ? points_.begin() : points_.end(), p);
    // The nodes are copied out because assign overwrites them. All three must be back in place
    // before the loop, as each node's controls depend on both neighbours.
    const CDPoint n0 = points_[0], n1 = points_[1], n2 = points_[2];
    points_.assign(9, CDPoint{});
    points_[0] = n0;
    points_[3] = n1;
    points_[6] = n2;
    for (std::size_t at = 0; at < 9; at += 3) SetCardinalControls(at);
    return true;
  }
  // P joins the ring between the last node L and the first node F.
  const std::size_t old = points_.size();
  if (head) {
    // P takes the front with room for the control after it and the one before F. The old last
    // point stays last and now serves as the control before P. L and F are recomputed as well,
    // since each has a new neighbour.
    points_.insert(points_.begin(), {p, CDPoint{}, CDPoint{}});
    const std::size_t size = points_.size();
    SetCardinalControls(size - 3);  // L
    SetCardinalControls(0);         // P
    SetCardinalControls(3);         // F
    return true;
  }
  // Goes in ahead of the last point, which must stay last as the control before F. From 9 points,
  // P lands at 9 with its controls at 8 and 10, and the old point 8 moves to 11.
  points_.insert(points_.begin() + static_cast<long>(old) - 1, {CDPoint{}, p, CDPoint{}});
  SetCardinalControls(old - 3);  // L
  SetCardinalControls(old);      // P
  SetCardinalControls(0);        // F
  return true;
}

bool CVTXPolygon::InsertNode(const CDPoint& p, KvtPosEnum pos, int i) {
  if (pos != cpBefore && pos != cpAfter) return false;
  const int index = GetNodeIndex(i);
  if (index < 0) return false;
  if (!IsCurved()) {
    // Inserting after the last node appends, which splits the closing edge.
    points_.insert(points_.begin() + index + (pos == cpAfter ? 1 : 0), p);
    RecalcArea();
    return true;
  }
  if (!HasControls() || !HasClosedLayout()) return false;
  // Node 0 has no points in front of it, so index - 2 below would be negative; the ring is
  // extended at the head instead.
  if (pos == cpBefore && i == 0) return AddNode(p, cpHead);
  const double k = ControlFactor();
  const CDPoint node = points_[static_cast<std::size_t>(index)];
  CDPoint d;
  int at = 0;
  if (pos == cpAfter) {
    const CDPoint c = points_[static_cast<std::size_t>(index + 2)];  // before the next node (the last point for the last)
    d = {k * (c.x - node.x), k * (c.y - node.y)};
    at = index + 2;
  } else {
    // Mirrors the other branch: before node 2 (index 6) this reads point 4 and inserts at 5, the
    // same slot that inserting after node 1 uses.
    const CDPoint c = points_[static_cast<std::size_t>(index - 2)];  // after the previous node
    d = {k * (node.x - c.x), k * (node.y - c.y)};
    at = index - 1;
  }
  // The new node gets controls at equal distances on opposite sides, so the curve passes through
  // it without a corner. The outer controls of the split segment stay with their nodes.
  points_.insert(points_.begin() + at, {{p.x - d.x, p.y - d.y}, p, {p.x + d.x, p.y + d.y}});
  CardinalityCheck();
  RecalcArea();
  return true;
}

bool CVTXPolygon::RemoveNode(int i) {
  const int index = GetNodeIndex(i);
  if (index < 0) return false;
  // Also covers a curved polygon of one or two points, which holds plain nodes.
  if (!HasControls()) {
    points_.erase(points_.begin() + index);
    RecalcArea();
    return true;
  }
  if (!HasClosedLayout()) return false;
  if (GetNodeCount() == 3) {
    // Two nodes are left: plain points, to be completed by the next one added.
    CDPointList nodes;
    for (int n = 0; n < 3; ++n) {
      if (n != i) nodes.push_back(points_[static_cast<std::size_t>(3 * n)]);
    }
    points_ = std::move(nodes);
    RecalcArea();
    return true;
  }
  if (i > 0) {
    // Takes out the node with the controls on both its sides. Removing node 1 of 12 points erases
    // 2, 3 and 4, so the control after node 0 is followed by the one before the old node 2.
    points_.erase(points_.begin() + index - 1, points_.begin() + index + 2);
  } else {
    // Node 0's controls lie at both ends of the list. Of 12 points, 11, 0 and 1 go, and what is
    // left begins with point 2, a control, which the rotation moves to the end.
    points_.pop_back();
    points_.erase(points_.begin(), points_.begin() + 2);
    // The control before node 1 becomes the control before the new node 0.
    std::rotate(points_.begin(), points_.begin() + 1, points_.end());
  }
  CardinalityCheck();
  RecalcArea();
  return true;
}

void CVTXPolygon::CardinalityCheck() {
  // Negative tension means hand-set controls, which must not be recomputed, and an incomplete ring
  // has none to compute.
  if (Tension() > 0 && AutoCheck()) VTXGlobalNS::CardinalityCheck(points_, Tension(), true);
}

void CVTXPolygon::BezierAsBrokenLine() {
  if (Tension() >= 0 || !AutoCheck()) return;
  const std::size_t size = points_.size();
  // Controls at one and two thirds of the chord make a Bezier segment straight while the contour
  // keeps its curved layout. The modulo joins the last node to node 0.
  for (std::size_t s = 0; s < size; s += 3) {
    const CDPoint a = points_[s], b = points_[(s + 3) % size];
    points_[s + 1] = thirdOf(a, b);
    points_[s + 2] = thirdOf(b, a);
  }
}

// ---------------------------------------------------------------------------------------------
// Bounds, drawing and hit tests

namespace {

// Exact bounds of a closed Bezier contour, the closing segment included.
CDRect closedBezierBounds(const CDPointList& pts) {
  // Needs a non-empty ring of 3n points. With 9 points the last pass starts at 6 and ends at point
  // 9 % 9 = 0.
  const std::size_t size = pts.size();
  CDRect r = VTXGlobalNS::BezierRect(pts[0], pts[1], pts[2], pts[3 % size]);
  for (std::size_t s = 3; s < size; s += 3) {
    r = Union(r, VTXGlobalNS::BezierRect(pts[s], pts[s + 1], pts[s + 2], pts[(s + 3) % size]));
  }
  return r;
}

}  // namespace

CDRect CVTXPolygon::GetPureRect() const {
  if (points_.empty()) return {};
  // A curved contour that is incomplete or can't be drawn falls back to the box around its raw
  // points.
  if (HasControls() && AutoCheck() && Drawable()) return closedBezierBounds(points_);
  return BoundsOf(points_);
}

bool CVTXPolygon::MakeFigure(std::vector<QPointF>& device, CanvasPath& figure) const {
  if (!HasControls()) {
    figure.addPolygon(device, true);
    return true;
  }
  // A chain of n Bezier segments needs 3n + 1 points, so 9 become 10. This lengthens the caller's
  // buffer, which must not be empty.
  device.push_back(device.front());
  return figure.addBeziers(device, true);
}

std::array<QPointF, 4> CVTXPolygon::GradientBox(const TRANSINFO* placement, const QPointF& origin,
                                                bool printing) const {
  const CDRect pure = GetPureRect();
  const CDPoint centre{(pure.left + pure.right) / 2, (pure.top + pure.bottom) / 2};
  CDPointList unturned = points_;
  // Turning a copy back, measuring it and turning the corners forward about the same centre gives
  // a box that follows the shape. A 4 by 2 rectangle turned by 45° has upright bounds of about
  // 4.24 by 4.24, but the box is again 4 by 2.
  VTXGlobalNS::RotatePoints(-GetAngle(), centre, unturned);
  const CDRect b = HasControls() ? closedBezierBounds(unturned) : BoundsOf(unturned);
  CDPoint corners[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
  VTXGlobalNS::RotatePoints(GetAngle(), centre, corners);
  std::vector<QPointF> device;
  std::array<QPointF, 4> box{};
  if (!ToDevice(*this, corners, placement, origin, printing, device)) return box;
  std::copy(device.begin(), device.end(), box.begin());
  return box;
}

void CVTXPolygon::DrawPlus(platform::gfx::Canvas& canvas, const QPointF& origin, const CDRect* clip,
                           const VTXGlobalNS::DrawPlusParams& params, const TRANSINFO* placement, bool printing) {
  if (!GetShapeVisible() || ClipHides(clip) || !Drawable() || !AutoCheck()) return;
  std::vector<QPointF>& device = DeviceScratch();
  if (!ToDevice(*this, points_, placement, origin, printing, device)) return;
  CanvasPath figure;
  if (!MakeFigure(device, figure)) return;
  // In path mode the outline is added to the path being collected and nothing is painted, so no
  // tools are prepared.
  if (IsPathMode(placement)) {
    if (CanvasPath* path = PathOf(placement)) path->addPath(figure);
    return;
  }
  const CVTXDrawParameters& vp = GetActiveVP();
  const ShapeTools tools = ToolsOf(*this, params, printing);
  if (Fills(vp)) {
    // The box costs an extra pass over the points and is worked out only when a gradient will
    // show: no image, a brush that isn't null and a gradient set. The fill comes before the
    // stroke, so the contour lies on top.
    const bool gradient = vp.GetImage().isNull() && !vp.IsNullBrush() && vp.GetGradient() != grNo;
    const std::array<QPointF, 4> box = gradient ? GradientBox(placement, origin, printing) : std::array<QPointF, 4>{};
    FillFigure(canvas, figure, tools, FillBrush(vp, tools, box, origin));
  }
  StrokeFigure(canvas, figure, tools, vp.GetPenStyle(), CapRule::Area, vp.IsNullPen());
}

void CVTXPolygon::DrawWF(platform::gfx::Canvas& canvas, const CPoint& origin, const CDRect* clip,
                         const TRANSINFO* placement, const platform::gfx::Pen& pen) {
  // Unlike DrawPlus this asks neither for visibility nor for Drawable, and it strokes with the
  // caller's pen without filling.
  if (points_.size() < 3 || ClipHides(clip) || !HasClosedLayout()) return;
  std::vector<QPointF> device;
  if (!ToDeviceWhole(*this, points_, placement, origin, device)) return;
  CanvasPath figure;
  if (!MakeFigure(device, figure)) return;
  canvas.strokePath(figure, pen);
}

bool CVTXPolygon::InteriorContains(const CDPoint& p) const {
  if (!AutoCheck()) return false;
  // Built in device floats through the view, as it is drawn, so no window is needed.
  const ViewTransform& view = ViewOf(*this);
  std::vector<QPointF>& device = DeviceScratch();
  // Sized beforehand because the conversion fills existing elements.
  device.resize(points_.size());
  view.DocToDCF(points_, device);
  if (!HasControls()) return platform::gfx::closedPolygonContains(device, view.DocToDCF(p));
  CanvasPath figure;
  if (!MakeFigure(device, figure)) return false;
  return figure.contains(view.DocToDCF(p));
}

bool CVTXPolygon::HitTest(const CDPoint& p) {
  if (!Drawable()) return false;
  double tol = 0;
  // Cheap rejection first; this also sets the tolerance used for the contour below.
  if (!HitAreaEx(p, tol)) return false;
  const CVTXDrawParameters& vp = GetActiveVP();
  // The inside counts only if it is filled; an unfilled polygon can be hit on its contour alone.
  if (Fills(vp) && InteriorContains(p)) return true;
  if (vp.IsNullPen()) return false;
  // A wide pen can be hit across its whole width: with a tolerance of 0.0015 and a contour 0.01
  // wide, 0.005 is used.
  tol = std::max(tol, GetContourWidth() / 2);
  if (HasControls()) return VTXGlobalNS::PtOnBezierContour(p, points_, tol) != -1;
  return VTXGlobalNS::PtOnPolygon(p, points_, tol) != -1;
}

CVTXObject* CVTXPolygon::Clone(CVTXObject* target, CloneMap* map) const {
  if (!target) {
    target = new CVTXPolygon;
    // Entered before the base class copies anything, so the map already leads from this shape to
    // its copy during that step. With a target given, nothing is created or mapped here.
    if (map) (*map)[this] = target;
  }
  return CVTXLine::Clone(target, map);
}
