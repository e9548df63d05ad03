#pragma once
// What a class hands its shapes when it draws them: the tools made once per class and pass, and
// the state override of a composition. Shapes with private drawing parameters make their own tools
// from those instead.
//
// Without a window the document has no selection brush: `selectionPen` and `selectionBrush` are
// then null, and shapes draw their selected state exactly like the normal one.

#include "engine/shapes/geometry.h"
#include "platform/gfx/canvas.h"

#include <optional>

class CVTXObject;

namespace VTXGlobalNS {

// The anti-aliased drawing pass.
struct DrawPlusParams {
  const platform::gfx::Pen* contourPen = nullptr;
  const platform::gfx::Pen* selectionPen = nullptr;
  const platform::gfx::Brush* fillBrush = nullptr;
  const platform::gfx::Brush* selectionBrush = nullptr;
  const platform::gfx::Brush* hatchBrush = nullptr;
  const platform::gfx::Brush* textureBrush = nullptr;
  // −1: each shape draws in its own state; otherwise the state of the composition being drawn.
  int state = -1;
};

// The plain drawing pass (texts draw only here). Where a device context would hold the selected
// pen, brush, font and colours, the context carries them.
struct DrawParams {
  int state = -1;
  const platform::gfx::Pen* pen = nullptr;      // none: no contour
  const platform::gfx::Brush* brush = nullptr;  // none: no fill
  const platform::gfx::Font* font = nullptr;    // texts: escapement 0; the shape adds its angle
  platform::gfx::Argb textColor = 0xFF000000;
  std::optional<platform::gfx::Argb> ground;    // opaque ground behind hatches and texts
};

// One master shape of a composition drawn by its class in the composition's placement; filled in
// by compositions. With `placement.useAsContour` set, shapes add their outline to `path` instead of
// drawing.
struct DrawPatternData {
  CVTXObject* shape = nullptr;
  TRANSINFO placement;
  int state = 0;
  platform::gfx::CanvasPath* path = nullptr;
};

}  // namespace VTXGlobalNS
