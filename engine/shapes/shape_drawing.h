#pragma once
// What the primitive shapes (lines, polygons, rectangles, arcs, texts) share when they draw and
// hit-test: mapping document points to device pixels, the pens and brushes a shape uses (those of
// its class's pass, or its own when it has private drawing parameters), the choice of fill brush,
// pen caps, and the path that compositions collect outlines into.

#include "engine/shapes/draw_context.h"
#include "engine/shapes/object.h"

#include <QPointF>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace shape_drawing {

// The conversions of the shape's document; a plain 96-dpi screen at scale 1 without one.
const ViewTransform& ViewOf(const CVTXObject& shape);

bool AllFinite(std::span<const CDPoint> points);
// The smallest rectangle holding the finite points; (0, 0, 0, 0) for none.
CDRect BoundsOf(std::span<const CDPoint> points);
CDRect Grown(const CDRect& r, double by);
CDRect Moved(const CDRect& r, const CDSize& d);
CDRect Union(const CDRect& a, const CDRect& b);

// Document points to device floats: through the placement when given, then to the printer, or to
// the screen minus `origin`. False (and `out` unusable) when a point does not map to a finite
// pixel: such shapes draw nothing.
bool ToDevice(const CVTXObject& shape, std::span<const CDPoint> points, const TRANSINFO* placement,
              const QPointF& origin, bool printing, std::vector<QPointF>& out);
// A buffer for one shape's device points while it draws, kept between shapes so that drawing a
// map does not allocate one per shape. Drawing code that calls out to other shapes meanwhile
// must use its own.
std::vector<QPointF>& DeviceScratch();
// The same to whole pixels on the screen, as the wireframe pass uses them.
bool ToDeviceWhole(const CVTXObject& shape, std::span<const CDPoint> points, const TRANSINFO* placement,
                   const CPoint& origin, std::vector<QPointF>& out);

// A pen width in document units as device pixels (the mean of both resolutions on the screen).
double PenPixels(const CVTXObject& shape, double width, bool printing);

// The drawn state: the composition's override when it has one, else the shape's own.
bool IsSelected(const CVTXObject& shape, const VTXGlobalNS::DrawPlusParams& params);

// How a pen's ends are chosen from the pen style: lines end flat exactly when the style has
// end-cap bits; areas are round unless a dashed style asks for flat ends.
enum class CapRule { Line, Area };
platform::gfx::Pen StyledPen(const platform::gfx::Pen& pen, std::uint32_t penStyle, CapRule rule);

// Ground behind hatches and at the end of gradients: transparent unless the ground is opaque.
platform::gfx::Argb GroundArgb(const CVTXDrawParameters& vp);

// The path a composition collects its members' outlines into, when the placement asks for that.
// Null when the shape draws normally.
bool IsPathMode(const TRANSINFO* placement);
platform::gfx::CanvasPath* PathOf(const TRANSINFO* placement);

// The pens and brushes one shape draws with.
struct ShapeTools {
  std::optional<platform::gfx::Pen> contourPen;    // none: no contour
  std::optional<platform::gfx::Pen> selectionPen;  // none: no second stroke
  std::optional<platform::gfx::Brush> fillBrush;
  std::optional<platform::gfx::Brush> hatchBrush;
  const platform::gfx::Brush* selectionBrush = nullptr;
  bool selected = false;
};
ShapeTools ToolsOf(const CVTXObject& shape, const VTXGlobalNS::DrawPlusParams& params, bool printing);

// Whether an area is filled at all: with a texture, or without the null-brush flag.
bool Fills(const CVTXDrawParameters& vp);
// The brush an area is filled with: texture, then gradient along `box` (device corners 0..3), then
// hatch, then the plain fill brush. Nothing when the shape has no brush to fill with.
std::optional<platform::gfx::Brush> FillBrush(const CVTXDrawParameters& vp, const ShapeTools& tools,
                                              const std::array<QPointF, 4>& box, const QPointF& origin);

// Fills (twice when selected) and strokes (twice when selected) one figure of an area.
void FillFigure(platform::gfx::Canvas& canvas, const platform::gfx::CanvasPath& figure, const ShapeTools& tools,
                const std::optional<platform::gfx::Brush>& brush);
void StrokeFigure(platform::gfx::Canvas& canvas, const platform::gfx::CanvasPath& figure, const ShapeTools& tools,
                  std::uint32_t penStyle, CapRule rule, bool nullPen);

// An error entry in the engine log from the string table, with one argument.
void LogError(std::uint32_t messageId, const std::string& arg);

}  // namespace shape_drawing
