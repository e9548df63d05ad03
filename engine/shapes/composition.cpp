/*
 * Shows a class's shared masters through the offset, scale and angle of one composition.
 * EffectivePlacement turns these into the transform that drawing, corners, hit testing and copying
 * start from. IsPlainMode then picks the route: masters are handed one by one to their own
 * classes, or GeneratePath chains their outlines into one path that DrawPlus fills and strokes and
 * HitTest probes. The stored area is the first filter for drawing and hits, so changes of offset,
 * scale or angle must end in RecalcArea or, for a plain shift, move the area along.
 */
#include "engine/shapes/composition.h"

#include "engine/shapes/arc.h"
#include "engine/shapes/class_kinds.h"
#include "engine/shapes/group.h"
#include "engine/shapes/line.h"
#include "engine/shapes/shape_drawing.h"

#include <cmath>
#include <limits>
#include <mutex>

using platform::gfx::Canvas;
using platform::gfx::CanvasPath;
using platform::sys::Archive;
using namespace shape_drawing;

namespace {

// A scale maps masters onto the document and back: 0 and non-numbers cannot be undone.
bool usableScale(double s) { return std::isfinite(s) && s != 0; }

// Collecting outlines for a hit test draws nothing: shapes in path mode only add their figures.
class PathOnlyCanvas final : public Canvas {
 public:
  void save() override {}
  void restore() override {}
  void setAntialiasing(bool) override {}
  void setBrushOrigin(QPointF) override {}
  void setClipRect(const QRectF&) override {}
  void setClipPath(const CanvasPath&) override {}
  void resetClip() override {}
  void strokePath(const CanvasPath&, const platform::gfx::Pen&) override {}
  void fillPath(const CanvasPath&, const platform::gfx::Brush&) override {}
  void drawImage(const QImage&, const QRectF&, const std::array<QPointF, 3>&, platform::gfx::ImageQuality) override {}
  void drawText(const platform::gfx::TextRun&) override {}
  platform::gfx::TextMeasurer& measurer() override { return platform::gfx::defaultTextMeasurer(); }
};

const CVTXObjectList& noMasters() {
  static const CVTXObjectList none;
  return none;
}

double distance(const CDPoint& a, const CDPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Draws one master through its class with the composition's context.
void drawMaster(CVTXObject* master, Canvas& canvas, const QPointF& origin, bool printing,
                VTXGlobalNS::DrawPatternData& data) {
  // The same data serves a whole pass over the masters, with the shape field set anew for each
  // one. A master of no class is skipped, as the class does the drawing.
  CVTXType* type = master->GetType();
  if (!type) return;
  data.shape = master;
  type->DrawPlus(canvas, nullptr, origin, printing, &data);
}

}  // namespace

// Repeated calls are harmless: call_once installs the factories a single time. The names must
// equal what archiveClassName() answers, or records would find no factory.
void VTXGlobalNS::RegisterGroupAndCompositionShapes() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto& registry = platform::sys::ArchiveClassRegistry::engine();
    registry.setFactory("CVTXGroup", [] { return std::make_unique<CVTXGroup>(); });
    registry.setFactory("CVTXPattern", [] { return std::make_unique<CVTXPattern>(); });
  });
}

// ---------------------------------------------------------------------------------------------
// File record

void CVTXPattern::Serialize(Archive& archive) {
  CVTXObject::Serialize(archive);
  if (archive.isStoring()) {
    archive.writeDouble(placement_.dx);
    archive.writeDouble(placement_.dy);
    archive.writeDouble(placement_.scale);
    archive.writeDouble(GetAngle());
    archive.writeInt32(placement_.useAsContour);
    archive.writeInt32(0);
    return;
  }
  // The values reach placement_ at the very end, so a record that breaks off leaves the old
  // placement untouched. The reads must mirror the writes above in order and size, including the
  // two whose results are dropped.
  TRANSINFO t;
  t.dx = archive.readDouble();
  t.dy = archive.readDouble();
  t.scale = archive.readDouble();
  archive.readDouble();  // a copy of the shape's angle, read above
  t.useAsContour = archive.readInt32();
  archive.readInt32();
  if (archive.failed()) return;
  // The offset is reset together with a NaN or infinite scale. A scale of 0 passes here and is
  // kept; drawing, hit testing and CreatePrimitives each stop on it.
  if (!std::isfinite(t.scale)) {
    t.dx = 0;
    t.dy = 0;
    t.scale = 1.0;
  }
  t.angle = GetAngle();
  placement_ = t;
}

// ---------------------------------------------------------------------------------------------
// Placement

CVTXPatternType* CVTXPattern::GetPatternType() const { return dynamic_cast<CVTXPatternType*>(GetType()); }

const CVTXObjectList& CVTXPattern::GetMasterList() const {
  const CVTXPatternType* type = GetPatternType();
  return type ? type->GetMasterList() : noMasters();
}

// The pattern pointer is cleared because it leads to the data of one drawing call, such as the
// local in DrawPlus, and would dangle here. t.angle does not turn the shape: EffectivePlacement
// puts GetAngle() in its place.
bool CVTXPattern::SetTransInfo(const TRANSINFO& t) {
  if (!usableScale(t.scale)) return false;
  placement_ = t;
  placement_.pattern = nullptr;
  RecalcArea();
  return true;
}

void CVTXPattern::SetOrigin(const CDPoint& p) {
  placement_.dx = p.x;
  placement_.dy = p.y;
  RecalcArea();
}

void CVTXPattern::SetX(double x) {
  placement_.dx = x;
  RecalcArea();
}

void CVTXPattern::SetY(double y) {
  placement_.dy = y;
  RecalcArea();
}

bool CVTXPattern::SetScale(double s) {
  if (!usableScale(s)) return false;
  placement_.scale = s;
  RecalcArea();
  return true;
}

// The own offset is scaled and turned by the outer placement before the outer offset is added;
// angles add up and scales multiply. An own offset (3, 4) and scale 1.5 inside an outer offset
// (10, 0), scale 2 and angle 0 give offset (16, 8) and scale 3.
TRANSINFO CVTXPattern::EffectivePlacement(const TRANSINFO* outer) const {
  TRANSINFO t = placement_;
  t.angle = GetAngle();
  t.pattern = nullptr;
  if (!outer) return t;
  TRANSINFO turn = *outer;
  // The outer offset is added by hand below; left in the transform it would count twice.
  turn.dx = 0;
  turn.dy = 0;
  const CDPoint own{t.dx, t.dy};
  CDPoint placed = own;
  VTXGlobalNS::TransformPoints(turn, {&own, 1}, {&placed, 1});
  t.dx = outer->dx + placed.x;
  t.dy = outer->dy + placed.y;
  t.angle += outer->angle;
  t.scale *= outer->scale;
  return t;
}

void CVTXPattern::GetContur(CDPoint corners[4]) const {
  const CDRect r = VTXGlobalNS::ComputePureRect(GetMasterList());
  const CDPoint box[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
  std::copy(box, box + 4, corners);
  VTXGlobalNS::TransformPoints(EffectivePlacement(nullptr), {box, 4}, {corners, 4});
}

// Reads corners 0, 1 and 3; corner 2 plays no part. The smaller fit keeps the masters inside the
// target: 2 by 1 masters in a 4 by 4 square allow 4 / 2 = 2 and 4 / 1 = 4, so the scale becomes 2.
void CVTXPattern::SetContur(const CDPoint corners[4]) {
  const CDRect r = VTXGlobalNS::ComputePureRect(GetMasterList());
  const double w = distance(corners[1], corners[0]);
  const double h = distance(corners[3], corners[0]);
  // A side along which the masters have no extent cannot say how large they are.
  const bool byWidth = r.Width() > 0;
  const bool byHeight = r.Height() > 0;
  if (!byWidth && !byHeight) return;
  // Infinity means no limit yet, so min takes the height's fit unchanged when the width cannot be
  // asked.
  double scale = std::numeric_limits<double>::infinity();
  if (byWidth) scale = w / r.Width();
  if (byHeight) scale = std::min(scale, h / r.Height());
  if (!usableScale(scale)) return;
  // The y difference is reversed because y grows downwards while angles grow counter-clockwise on
  // screen: corner 1 straight above corner 0 gives +π/2.
  double angle = std::atan2(corners[0].y - corners[1].y, corners[1].x - corners[0].x);
  VTXGlobalNS::CheckAngle(angle);
  // Rotate takes a difference, not a target angle. It also turns the offset about (0, 0), which is
  // why dx and dy are written after it.
  Rotate(angle - GetAngle(), {0, 0});
  placement_.scale = scale;
  placement_.dx = corners[0].x;
  placement_.dy = corners[0].y;
  RecalcArea();
}

// ---------------------------------------------------------------------------------------------
// Shape operations

CDRect CVTXPattern::GetPureRect() const {
  CDPoint c[4];
  GetContur(c);
  return BoundsOf({c, 4});
}

// The class's flag decides, not the one in placement_. A shape without a composition class counts
// as plain.
bool CVTXPattern::IsPlainMode() const {
  const CVTXPatternType* type = GetPatternType();
  return !type || !type->GetUseAsContour() || type->HasCompositionMaster();
}

// The area is the pure rectangle plus room for the pen. In contour mode that is the composition's
// own pen width, or 0 without a pen; in plain mode the masters use their own pens, so half the
// widest contour is taken.
void CVTXPattern::RecalcArea() {
  const CVTXPatternType* type = GetPatternType();
  double margin = 0;
  if (type) {
    if (!IsPlainMode()) {
      const CVTXDrawParameters& vp = GetActiveVP();
      margin = vp.IsNullPen() ? 0 : vp.GetPenWidth();
    } else {
      margin = type->GetMaxContourWidth() / 2;
    }
    // Nested compositions keep a stored area that their HitTest checks first; a stale one would
    // lose hits on them.
    for (CVTXObject* master : type->GetMasterList()) {
      if (master->GetClassId() == ciComposition) master->RecalcArea();
    }
  }
  SetAreaRect(Grown(GetPureRect(), margin));
}

void CVTXPattern::Move(const CDSize& by) {
  placement_.dx += by.cx;
  placement_.dy += by.cy;
  SetAreaRect(Moved(GetArea(), by));
}

// The offset is where the masters' point (0, 0) lands, so it must go round the centre along with
// the angle. A quarter turn about (0, 0) takes offset (10, 20) to (20, -10); a turn about the
// offset itself leaves it in place.
void CVTXPattern::Rotate(double angle, const CDPoint& centre) {
  CVTXObject::Rotate(angle, centre);
  placement_.angle = GetAngle();
  CDPoint offset{placement_.dx, placement_.dy};
  VTXGlobalNS::RotatePoints(angle, centre, {&offset, 1});
  placement_.dx = offset.x;
  placement_.dy = offset.y;
  RecalcArea();
}

// Without a target a new composition is made and entered in the map before the base copies, so
// that step already finds the pair. A given target is not entered here.
CVTXObject* CVTXPattern::Clone(CVTXObject* target, CloneMap* map) const {
  if (!target) {
    target = new CVTXPattern;
    if (map) (*map)[this] = target;
  }
  CVTXObject::Clone(target, map);
  if (auto* copy = dynamic_cast<CVTXPattern*>(target)) {
    copy->placement_ = placement_;
    copy->placement_.pattern = nullptr;
  }
  return target;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CVTXPattern::DrawPlus(Canvas& canvas, const QPointF& origin, const CDRect* clip,
                           const VTXGlobalNS::DrawPlusParams& params, const TRANSINFO* placement, bool printing) {
  if (!GetShapeVisible()) return;
  if (clip && !GetArea().IntersectsRect(*clip)) return;
  const CVTXPatternType* type = GetPatternType();
  if (!type) return;
  VTXGlobalNS::DrawPatternData data;
  data.placement = EffectivePlacement(placement);
  if (!usableScale(data.placement.scale)) return;
  // data lives in this call's frame, so the pointer is good only while the masters are being
  // drawn.
  data.placement.pattern = &data;
  // A negative state in params means none was given, and the shape's own is used. The masters
  // receive it through data.
  data.state = params.state >= 0 ? params.state : GetState();
  const CVTXObjectList& masters = type->GetMasterList();

  if (IsPlainMode()) {
    data.placement.useAsContour = 0;
    // Drawn from the back of the list, so the first master ends up on top. HitTest walks the list
    // forwards and meets that one first.
    for (auto it = masters.rbegin(); it != masters.rend(); ++it) drawMaster(*it, canvas, origin, printing, data);
    return;
  }

  CanvasPath path;
  data.placement.useAsContour = 1;
  GeneratePath(canvas, origin, printing, data, masters, path);
  const CVTXDrawParameters& vp = GetActiveVP();
  const ShapeTools tools = ToolsOf(*this, params, printing);
  if (Fills(vp)) {
    const CDRect r = type->GetMasterRect();
    const CDPoint box[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    std::vector<QPointF> device;
    std::array<QPointF, 4> corners{};
    if (ToDevice(*this, box, &data.placement, origin, printing, device)) std::copy(device.begin(), device.end(), corners.begin());
    FillFigure(canvas, path, tools, FillBrush(vp, tools, corners, origin));
  }
  StrokeFigure(canvas, path, tools, vp.GetPenStyle(), CapRule::Area, vp.IsNullPen());

  // Texts have no outline to join; they are written on top, each by its class.
  data.placement.useAsContour = 0;
  for (auto it = masters.rbegin(); it != masters.rend(); ++it) {
    if ((*it)->GetClassId() == ciText) drawMaster(*it, canvas, origin, printing, data);
  }
}

void CVTXPattern::DrawWF(Canvas& canvas, const CPoint& origin, const CDRect* clip, const TRANSINFO* placement,
                         const platform::gfx::Pen& pen) {
  if (clip && !GetArea().IntersectsRect(*clip)) return;
  const TRANSINFO t = EffectivePlacement(placement);
  if (!usableScale(t.scale)) return;
  const CVTXObjectList& masters = GetMasterList();
  for (auto it = masters.rbegin(); it != masters.rend(); ++it) (*it)->DrawWF(canvas, origin, nullptr, &t, pen);
}

// ---------------------------------------------------------------------------------------------
// The joined outline

bool CVTXPattern::GetObjPoints(const CVTXObject* shape, CDPoint& start, CDPoint& end) {
  // On false, start and end keep the caller's values; in GeneratePath a line without points
  // therefore leaves the end of the chain where it was.
  if (!shape) return false;
  if (shape->GetClassId() == ciLine) {
    const auto* line = dynamic_cast<const CVTXLine*>(shape);
    if (!line || line->GetPoints().empty()) return false;
    start = line->GetPoints().front();
    end = line->GetPoints().back();
    return true;
  }
  if (shape->GetClassId() == ciArc) {
    const auto* arc = dynamic_cast<const CVTXArc*>(shape);
    if (!arc || arc->GetShape() != atSimple) return false;
    start = arc->GetArcPoints()[1];
    end = arc->GetArcPoints()[13];
    if (arc->GetClockWise()) std::swap(start, end);
    return true;
  }
  return false;
}

// Takes the piece whose start is nearest to p out of the list; far ends are not compared, so
// pieces are not reversed. On equal distances the earlier one stays. If no piece has ends the
// first is taken, so the list still shrinks and GeneratePath's loop ends.
CVTXObject* CVTXPattern::FindNearestObj(const CDPoint& p, CVTXObjectList& list) {
  if (list.empty()) return nullptr;
  std::size_t best = 0;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < list.size(); ++i) {
    CDPoint s;
    CDPoint e;
    if (!GetObjPoints(list[i], s, e)) continue;
    const double d = distance(p, s);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  CVTXObject* found = list[best];
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(best));
  return found;
}

// True when no remaining piece ends nearer to the figure's start than the current end does. With
// (0, 0), (1, 0), (1, 1) drawn the gap is about 1.41; a remaining piece ending at (0, 0) has
// distance 0, so the figure stays open. Once it is joined the gap is 0 and the figure may close.
bool CVTXPattern::CanClosePath(const CDPoint& start, const CDPoint& end, const CVTXObjectList& list) {
  const double closing = distance(end, start);
  for (const CVTXObject* shape : list) {
    CDPoint s;
    CDPoint e;
    if (GetObjPoints(shape, s, e) && distance(e, start) < closing) return false;
  }
  return true;
}

void CVTXPattern::RestoreObjsFromPattern(const CVTXObjectList& list, CVTXObjectList& chain, CVTXObjectList& others,
                                         int depth) {
  // Sorts the masters into open pieces to be chained and the rest, keeping list order in both. The
  // depth limit ends the walk even if the nesting loops.
  for (CVTXObject* shape : list) {
    if (shape->GetClassId() == ciComposition) {
      const auto* nested = dynamic_cast<const CVTXPattern*>(shape);
      if (nested && depth < kMaxCompositionNesting) RestoreObjsFromPattern(nested->GetMasterList(), chain, others, depth + 1);
      continue;
    }
    const auto* arc = shape->GetClassId() == ciArc ? dynamic_cast<const CVTXArc*>(shape) : nullptr;
    if (shape->GetClassId() == ciLine || (arc && arc->GetShape() == atSimple)) {
      chain.push_back(shape);
    } else {
      others.push_back(shape);
    }
  }
}

void CVTXPattern::GeneratePath(Canvas& canvas, const QPointF& origin, bool printing,
                               VTXGlobalNS::DrawPatternData& data, const CVTXObjectList& masters,
                               CanvasPath& path) const {
  // drawMaster makes the classes add their figures to this path. Callers set
  // data.placement.useAsContour to 1 beforehand.
  path = CanvasPath();
  data.path = &path;
  CVTXObjectList chain;
  CVTXObjectList others;
  RestoreObjsFromPattern(masters, chain, others);

  if (!chain.empty()) {
    auto take = [&](CVTXObject* piece, CDPoint& s, CDPoint& e) {
      GetObjPoints(piece, s, e);
      drawMaster(piece, canvas, origin, printing, data);
    };
    path.startFigure();
    CDPoint s;
    CDPoint e;
    CVTXObject* first = chain.front();
    chain.erase(chain.begin());
    take(first, s, e);
    while (!chain.empty()) {
      if (CanClosePath(s, e, chain)) {
        path.closeFigure();
        path.startFigure();
        CVTXObject* next = chain.front();
        chain.erase(chain.begin());
        take(next, s, e);
        continue;
      }
      // s must stay the start of the whole figure, as CanClosePath measures against it, so the
      // joined piece's own start is dropped.
      CDPoint ignored;
      CVTXObject* next = FindNearestObj(e, chain);
      take(next, ignored, e);
    }
    // The loop closes a figure only when more pieces follow, so the last one is closed here,
    // whatever gap is left.
    path.closeFigure();
  }
  for (CVTXObject* shape : others) {
    if (shape->GetClassId() != ciText) drawMaster(shape, canvas, origin, printing, data);
  }
}

// ---------------------------------------------------------------------------------------------
// Hit tests

bool CVTXPattern::HitTest(const CDPoint& p) {
  if (!GetShapeVisible() || !GetArea().PtInRect(p.x, p.y)) return false;
  const CVTXPatternType* type = GetPatternType();
  if (!type) return false;
  const TRANSINFO t = EffectivePlacement(nullptr);
  if (!usableScale(t.scale)) return false;
  const CVTXObjectList& masters = type->GetMasterList();
  // The point is mapped back into the masters' coordinates, which is why an unusable scale is
  // ruled out first. A nested composition gets the mapped point and undoes its own placement in
  // turn.
  auto hitsMaster = [&](bool textsOnly) {
    CDPoint q = p;
    if (!VTXGlobalNS::UnTransformPoints(t, {&p, 1}, {&q, 1})) return false;
    for (CVTXObject* master : masters) {
      if (textsOnly && master->GetClassId() != ciText) continue;
      if (master->HitTest(q)) return true;
    }
    return false;
  };
  if (IsPlainMode()) return hitsMaster(false);

  // The outline in screen pixels without a scroll offset: the same figure the window shows, so a
  // point counts as on it exactly when it is drawn there (to within a pixel at the edges).
  PathOnlyCanvas canvas;
  VTXGlobalNS::DrawPatternData data;
  data.placement = t;
  data.placement.useAsContour = 1;
  data.placement.pattern = &data;
  data.state = GetState();
  CanvasPath path;
  GeneratePath(canvas, {}, false, data, masters, path);
  const QPointF pixel = ViewOf(*this).DocToDCF(p);
  const CVTXDrawParameters& vp = GetActiveVP();
  if (Fills(vp) && path.contains(pixel)) return true;
  if (!vp.IsNullPen()) {
    const platform::gfx::Pen pen =
        StyledPen(platform::gfx::Pen::solid(0xFF000000, PenPixels(*this, vp.GetPenWidth(), false)), vp.GetPenStyle(),
                  CapRule::Area);
    if (path.strokeContains(pixel, pen)) return true;
  }
  return hitsMaster(true);
}

// ---------------------------------------------------------------------------------------------
// Copies of the masters

void CVTXPattern::CreatePrimitives(CVTXObjectList& out) const {
  const TRANSINFO t = EffectivePlacement(nullptr);
  if (!usableScale(t.scale)) return;
  for (const CVTXObject* master : GetMasterList()) {
    CVTXObject* copy = master->Clone(nullptr, nullptr);
    if (!copy) continue;
    // A composition's size lies in its placement, so its corners are mapped through t and
    // SetContur derives offset, scale and angle from them.
    if (auto* nested = dynamic_cast<CVTXPattern*>(copy)) {
      CDPoint c[4];
      nested->GetContur(c);
      CDPoint placed[4];
      std::copy(c, c + 4, placed);
      VTXGlobalNS::TransformPoints(t, {c, 4}, {placed, 4});
      nested->SetContur(placed);
    }
    copy->Transform(t, {0, 0});
    copy->AttachToType(-1);
    out.push_back(copy);
  }
}

// Scale and angle are ignored: a master covering (0, 0) to (1, 2) at offset (5, 6) is copied to
// (5, 6) to (6, 8). With out null the copies are still made and attached.
void CVTXPattern::Revert(CVTXObjectList* out) const {
  for (const CVTXObject* master : GetMasterList()) {
    CVTXObject* copy = master->Clone(nullptr, nullptr);
    if (!copy) continue;
    copy->Move({placement_.dx, placement_.dy});
    copy->AttachToType(-1);
    if (out) out->push_back(copy);
  }
}
