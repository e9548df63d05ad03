/*
 * Converts shape points to device coordinates and supplies the pens and brushes a figure is drawn
 * with. Points go through the optional placement first, then through the printer mapping or the
 * view, and conversion fails as a whole if the placement fails or a result is not finite. ToolsOf
 * collects the tools from the shape's own parameters or from the shared ones, and FillBrush picks
 * among them. FillFigure and StrokeFigure then draw the normal look first and the selected look
 * over it.
 */
#include "engine/shapes/shape_drawing.h"

#include "engine/document/application.h"
#include "engine/document/strings.h"

#include <algorithm>
#include <cmath>

using platform::gfx::Brush;
using platform::gfx::CanvasPath;
using platform::gfx::Pen;

namespace shape_drawing {

const ViewTransform& ViewOf(const CVTXObject& shape) {
  // Static, so the returned reference stays valid for a shape that has no document.
  static const ViewTransform plain;
  const DocumentLink* doc = shape.GetDoc();
  return doc ? doc->GetViewTransform() : plain;
}

bool AllFinite(std::span<const CDPoint> points) {
  return std::all_of(points.begin(), points.end(),
                     [](const CDPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

CDRect BoundsOf(std::span<const CDPoint> points) {
  const auto finite = [](const CDPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); };
  // Starts from the first finite point, not from a zero rectangle, which would pull the origin in:
  // (5,5) and (7,9) give 5, 5, 7, 9. With no finite point the result is a default rectangle.
  const auto first = std::find_if(points.begin(), points.end(), finite);
  if (first == points.end()) return {};
  CDRect r{first->x, first->y, first->x, first->y};
  for (const CDPoint& p : points) {
    if (!finite(p)) continue;
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
  }
  return r;
}

CDRect Grown(const CDRect& r, double by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

CDRect Moved(const CDRect& r, const CDSize& d) { return {r.left + d.cx, r.top + d.cy, r.right + d.cx, r.bottom + d.cy}; }

CDRect Union(const CDRect& a, const CDRect& b) {
  CDRect r;
  r.UnionRect(a, b);
  return r;
}

namespace {

bool finite(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// The placement applied to the points, or the points themselves.
std::span<const CDPoint> placed(std::span<const CDPoint> points, const TRANSINFO* placement,
                                std::vector<CDPoint>& buffer) {
  // The result may view the caller's points or the caller's buffer, so both must outlive it. A
  // failed transform answers an empty span, which callers notice by comparing sizes.
  if (!placement) return points;
  buffer.resize(points.size());
  if (!VTXGlobalNS::TransformPoints(*placement, points, buffer)) return {};
  return buffer;
}

}  // namespace

bool ToDevice(const CVTXObject& shape, std::span<const CDPoint> points, const TRANSINFO* placement,
              const QPointF& origin, bool printing, std::vector<QPointF>& out) {
  std::vector<CDPoint> buffer;
  const std::span<const CDPoint> src = placed(points, placement, buffer);
  if (src.size() != points.size()) return false;
  out.clear();
  out.reserve(src.size());
  const DocumentLink* doc = shape.GetDoc();
  const ViewTransform& view = ViewOf(shape);
  for (const CDPoint& p : src) {
    // The origin is subtracted only for the view; printer coordinates are used as they come.
    // Printing without a document falls back to the view.
    const QPointF d = printing && doc ? doc->DocToPDCF(p) : view.DocToDCF(p) - origin;
    // On failure the output may already hold some of the points, so callers must not use it after
    // a false.
    if (!finite(d)) return false;
    out.push_back(d);
  }
  return true;
}

// One buffer per thread, reused to save allocations. The next user on the same thread overwrites
// it, so its points must be used up before another call fills it.
std::vector<QPointF>& DeviceScratch() {
  thread_local std::vector<QPointF> points;
  return points;
}

bool ToDeviceWhole(const CVTXObject& shape, std::span<const CDPoint> points, const TRANSINFO* placement,
                   const CPoint& origin, std::vector<QPointF>& out) {
  std::vector<CDPoint> buffer;
  const std::span<const CDPoint> src = placed(points, placement, buffer);
  // Finiteness is tested before the conversion, because whole device coordinates could no longer
  // show a bad value.
  if (src.size() != points.size() || !AllFinite(src)) return false;
  const ViewTransform& view = ViewOf(shape);
  out.clear();
  out.reserve(src.size());
  for (const CDPoint& p : src) {
    const CPoint d = view.DocToDC(p);
    // Widened to double before subtracting, so coordinates far apart cannot overflow an integer.
    out.emplace_back(double(d.x) - origin.x, double(d.y) - origin.y);
  }
  return true;
}

double PenPixels(const CVTXObject& shape, double width, bool printing) {
  const DocumentLink* doc = shape.GetDoc();
  if (printing && doc) return doc->DocToPDCF(width);
  const ViewTransform& v = ViewOf(shape);
  // Uses the mean of both resolutions, as a pen has one width: 3800 and 4200 pixels per metre at
  // scale 1000 turn a width of 0.5 into 0.5 × 4000 / 1000 = 2 pixels.
  return width * ((v.pxPerMetreX + v.pxPerMetreY) / 2) / v.scale;
}

bool IsSelected(const CVTXObject& shape, const VTXGlobalNS::DrawPlusParams& params) {
  // A state of zero or more in the parameters overrides the shape's own; a negative one means none
  // was given.
  const int state = params.state >= 0 ? params.state : shape.GetState();
  return state == ssSelected;
}

namespace {

platform::gfx::DashStyle dashOf(std::uint32_t style) {
  switch (style & 0xF) {
    case psDash: return platform::gfx::DashStyle::Dash;
    case psDot: return platform::gfx::DashStyle::Dot;
    case psDashDot: return platform::gfx::DashStyle::DashDot;
    case psDashDotDot: return platform::gfx::DashStyle::DashDotDot;
    default: return platform::gfx::DashStyle::Solid;
  }
}

}  // namespace

Pen StyledPen(const Pen& pen, std::uint32_t penStyle, CapRule rule) {
  Pen styled = pen;
  const bool endCaps = (penStyle & kPenEndCapMask) != 0;
  const bool dashed = (penStyle & 0xF) != psSolid;
  // For a line the end cap bits alone make the ends flat. Under the other rule the pen must also
  // be dashed, so a solid pen with those bits keeps round caps.
  const bool flat = rule == CapRule::Line ? endCaps : (endCaps && dashed);
  styled.cap = flat ? platform::gfx::LineCap::Flat : platform::gfx::LineCap::Round;
  styled.dash = dashOf(penStyle);
  return styled;
}

platform::gfx::Argb GroundArgb(const CVTXDrawParameters& vp) {
  // A transparent ground keeps its colour and loses its alpha: 0xFF336699 becomes 0x00336699.
  return vp.IsOpaqueGround() ? vp.GetGroundArgb() : (vp.GetGroundArgb() & 0x00FFFFFF);
}

bool IsPathMode(const TRANSINFO* placement) { return placement && placement->useAsContour != 0; }

CanvasPath* PathOf(const TRANSINFO* placement) {
  if (!IsPathMode(placement) || !placement->pattern) return nullptr;
  return placement->pattern->path;
}

ShapeTools ToolsOf(const CVTXObject& shape, const VTXGlobalNS::DrawPlusParams& params, bool printing) {
  ShapeTools t;
  t.selectionBrush = params.selectionBrush;
  t.selected = IsSelected(shape, params);
  const CVTXDrawParameters* own = shape.GetPrivateVP();
  // Without own parameters the shared tools are copied as far as they are given. A missing one
  // stays empty, and the matching fill or stroke is then skipped.
  if (!own) {
    if (params.contourPen) t.contourPen = *params.contourPen;
    if (params.selectionPen) t.selectionPen = *params.selectionPen;
    if (params.fillBrush) t.fillBrush = *params.fillBrush;
    if (params.hatchBrush) t.hatchBrush = *params.hatchBrush;
    return t;
  }
  const double width = PenPixels(shape, own->GetPenWidth(), printing);
  t.contourPen = Pen::solid(own->GetContourArgb(), width);
  if (params.selectionBrush) {
    Pen selection;
    selection.brush = *params.selectionBrush;
    // The selection pen takes the shape's own width, so that it covers the contour it is drawn
    // over.
    selection.width = width;
    t.selectionPen = selection;
  }
  t.fillBrush = Brush::solid(own->GetObjectArgb());
  t.hatchBrush = Brush::hatch(own->GetHatchStyle(), own->GetObjectArgb(), GroundArgb(*own));
  return t;
}

bool Fills(const CVTXDrawParameters& vp) { return !vp.GetImage().isNull() || !vp.IsNullBrush(); }

// An image wins over a gradient, a gradient over a hatch, and a hatch over the plain colour. A
// null brush rules out only the gradient here, so whether to fill at all has to be settled with
// Fills first.
std::optional<Brush> FillBrush(const CVTXDrawParameters& vp, const ShapeTools& tools, const std::array<QPointF, 4>& box,
                               const QPointF& origin) {
  // Tiles stay fixed to the document while the view scrolls.
  if (!vp.GetImage().isNull()) return Brush::textured(vp.GetImage(), -origin);
  if (!vp.IsNullBrush() && vp.GetGradient() != grNo) {
    // The box holds the corners in drawing order, so the gradient runs along the width edge to
    // corner 1, along the height edge to corner 3, or across to corner 2, and turns with the
    // shape.
    const QPointF& to = vp.GetGradient() == grHorizontal ? box[1] : vp.GetGradient() == grVertical ? box[3] : box[2];
    return Brush::gradient(box[0], to, vp.GetObjectArgb(), GroundArgb(vp));
  }
  if (vp.GetBrushStyle() == bsHatched) return tools.hatchBrush;
  return tools.fillBrush;
}

void FillFigure(platform::gfx::Canvas& canvas, const CanvasPath& figure, const ShapeTools& tools,
                const std::optional<Brush>& brush) {
  // An empty brush skips only the normal fill; a selected figure still gets its selection brush.
  if (brush) canvas.fillPath(figure, *brush);
  if (tools.selected && tools.selectionBrush) canvas.fillPath(figure, *tools.selectionBrush);
}

void StrokeFigure(platform::gfx::Canvas& canvas, const CanvasPath& figure, const ShapeTools& tools,
                  std::uint32_t penStyle, CapRule rule, bool nullPen) {
  // A null pen suppresses the selection outline as well as the contour.
  if (nullPen) return;
  if (tools.contourPen) canvas.strokePath(figure, StyledPen(*tools.contourPen, penStyle, rule));
  if (tools.selected && tools.selectionPen) canvas.strokePath(figure, StyledPen(*tools.selectionPen, penStyle, rule));
}

void LogError(std::uint32_t messageId, const std::string& arg) {
  GetCOMApplication().GetAllLogs().Append(lmError, VTXGlobalNS::IDS_VTX, VTXGlobalNS::FormatVTXString(messageId, {arg}));
}

}  // namespace shape_drawing
