// Drawing, finding, fitting and rotating over the whole document.

#include "engine/document/document.h"
#include "engine/shapes/text_measure.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using platform::gfx::Brush;
using platform::gfx::Canvas;
using platform::gfx::CanvasPath;
using platform::gfx::Pen;

namespace {

// The selected area: a translucent light upward diagonal hatch with a black outline.
constexpr int kSelAreaHatch = 19;
// The top byte is the opacity: 0x77 is 119 of 255, a little under half, so the shapes below show
// through both hatch colours while the outline is fully opaque.
constexpr platform::gfx::Argb kSelAreaFore = 0x77000000;
constexpr platform::gfx::Argb kSelAreaBack = 0x77FFFFFF;
constexpr platform::gfx::Argb kSelAreaOutline = 0xFF000000;

// A window smaller than this cannot show a fitted document in any useful way.
constexpr int kMinFitClient = 16;

// Every comparison is strict, so an area that merely touches an edge of `r` is outside: with `r`
// running from 0 to 10, a shape from 0 to 5 fails because 0 > 0 is false. `r` must have its edges
// in order, or nothing can pass.
bool strictlyInside(const CDRect& a, const CDRect& r) {
  return a.left > r.left && a.right < r.right && a.top > r.top && a.bottom < r.bottom;
}

CDRect normalised(CDRect r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// Every shape in document order until `visit` answers true; answers that shape.
template <class Visit>
CVTXObject* walkShapes(const std::vector<CVTXLayer*>& layers, Visit visit) {
  // Visitors that only collect always answer false, which makes the walk reach every shape and
  // return null.
  for (const CVTXLayer* layer : layers) {
    for (const CVTXType* type : layer->GetDrawOrder()) {
      for (CVTXObject* shape : type->GetShapes()) {
        if (visit(shape)) return shape;
      }
    }
  }
  return nullptr;
}

// Texts are measured again each time they are written; the engine's cache of extents answers
// those measurements as the toolkit would, without shaping the same text at every paint.
class CachedTextMeasurer final : public platform::gfx::TextMeasurer {
 public:
  // The object has no state of its own, so one can be built on the stack for each paint while the
  // measured extents stay in the shared cache.
  platform::gfx::TextExtent measure(const platform::gfx::Font& font, std::string_view text) override {
    return TextMeasureCache::engine().Measure(font, text);
  }
};

// Pictures scaled smoothly when the document asks for high-quality pictures: every other call goes
// straight through to the canvas underneath.
class PictureQualityCanvas final : public Canvas {
 public:
  // Only a reference is kept, so the inner canvas must outlive this wrapper.
  explicit PictureQualityCanvas(Canvas& inner) : inner_(inner) {}
  void save() override { inner_.save(); }
  void restore() override { inner_.restore(); }
  void setAntialiasing(bool on) override { inner_.setAntialiasing(on); }
  void setBrushOrigin(QPointF origin) override { inner_.setBrushOrigin(origin); }
  void setClipRect(const QRectF& rect) override { inner_.setClipRect(rect); }
  void setClipPath(const CanvasPath& path) override { inner_.setClipPath(path); }
  void resetClip() override { inner_.resetClip(); }
  void strokePath(const CanvasPath& path, const Pen& pen) override { inner_.strokePath(path, pen); }
  void fillPath(const CanvasPath& path, const Brush& brush) override { inner_.fillPath(path, brush); }
  void drawImage(const QImage& image, const QRectF& source, const std::array<QPointF, 3>& dest,
                 platform::gfx::ImageQuality) override {
    // The quality the caller passes is left unnamed and dropped; High is sent whatever a shape
    // requested.
    inner_.drawImage(image, source, dest, platform::gfx::ImageQuality::High);
  }
  void drawText(const platform::gfx::TextRun& run) override { inner_.drawText(run); }
  platform::gfx::TextMeasurer& measurer() override { return inner_.measurer(); }

 private:
  Canvas& inner_;
};

CVTXObject* outermost(CVTXObject* shape) {
  // A shape without a root group stands for itself.
  CVTXObject* group = shape->GetRootGroupPtr();
  return group ? group : shape;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Drawing

void CVTXDocumentCOM::Draw(Canvas& target, const CDRect& rect, CPoint offset, const CanvasPath* clip) {
  // Leaving before save() keeps the target untouched and the save/restore pair balanced.
  // RotateDocument relies on this test while its shapes are half turned.
  if (drawLocked_) return;
  PictureQualityCanvas smooth(target);
  Canvas& canvas = highQualityPictures_ ? static_cast<Canvas&>(smooth) : target;
  const QPointF origin(offset.x, offset.y);
  canvas.save();
  // The brush origin is the negated offset, so an offset of (30, 10) puts it at (-30, -10).
  canvas.setBrushOrigin(-origin);
  if (drawing_) {
    // The clip applies to the selected area as well as to the layers; with a null clip, whatever
    // clip the target already has stays in force.
    if (clip) canvas.setClipPath(*clip);
    canvas.setAntialiasing(antiAliasing_);
    // Layers are painted last to first, so the first one in the list ends on top. FindObject walks
    // the same list forwards and therefore asks the topmost layer first; the two orders must
    // change together.
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) (*it)->DrawPlus(canvas, rect, origin, false);
    if (showSelArea_) {
      const CDPoint corners[2] = {{selArea_.left, selArea_.top}, {selArea_.right, selArea_.bottom}};
      QPointF device[2];
      DocToDCF(corners, device, origin);
      const int x = ViewTransform::Trunc(device[0].x());
      const int y = ViewTransform::Trunc(device[0].y());
      // Width and height come from the unrounded difference, not from two rounded edges, so the
      // box keeps its size while the view scrolls: 10.6 to 20.4 and 11.0 to 20.8 both give 9.8 to
      // convert.
      const int w = ViewTransform::Trunc(device[1].x() - device[0].x());
      const int h = ViewTransform::Trunc(device[1].y() - device[0].y());
      // An empty area has nothing to show, not even its outline.
      if (w > 0 && h > 0) {
        const QPointF box[4] = {{double(x), double(y)}, {double(x + w), double(y)}, {double(x + w), double(y + h)},
                                {double(x), double(y + h)}};
        CanvasPath path;
        path.addPolygon(box, true);
        canvas.setAntialiasing(false);
        // The fill goes first so that the hatch does not tint the outline.
        canvas.fillPath(path, Brush::hatch(kSelAreaHatch, kSelAreaFore, kSelAreaBack));
        canvas.strokePath(path, Pen::solid(kSelAreaOutline, 1.0));
      }
    }
  }
  canvas.restore();
}

void CVTXDocumentCOM::Draw(QPaintDevice& device, const CDRect& rect, CPoint offset, const CanvasPath* clip) {
  // Declaration order matters here: locals are destroyed in reverse, so the canvas goes before the
  // measurer and painter it refers to, and the painter finishes on the device last.
  QPainter painter(&device);
  CachedTextMeasurer measurer;
  platform::gfx::PainterCanvas canvas(painter, &measurer);
  Draw(canvas, rect, offset, clip);
}

void CVTXDocumentCOM::Draw(QPainter& painter, const CDRect& rect, CPoint offset) {
  CachedTextMeasurer measurer;
  platform::gfx::PainterCanvas canvas(painter, &measurer);
  Draw(canvas, rect, offset);
}

// Printing is separate from Draw: it does not look at the drawing lock, the selected area or the
// picture quality setting, and passes true to the layers where Draw passes false.
void CVTXDocumentCOM::Print(Canvas& canvas, const CDRect&) {
  canvas.save();
  canvas.setBrushOrigin({0, 0});
  if (drawing_) {
    canvas.setAntialiasing(antiAliasing_);
    // The whole area goes to paper, whatever part was asked for: the sheets clip it.
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) (*it)->DrawPlus(canvas, area_, {0, 0}, true);
  }
  canvas.restore();
  // The grid comes after restore(), over the shapes and in the canvas state the caller supplied.
  // It does not depend on `drawing_`.
  if (printer_ && printer_->IsPrintGrid()) printGrid(canvas);
}

void CVTXDocumentCOM::printGrid(Canvas& canvas) const {
  // A grid this dense is a grey sheet, not a grid; it also bounds the work for tiny steps.
  constexpr double kMaxPrintedGridLines = 10000;
  // `printer_` is used without a test, so callers must have checked it, as Print does.
  const double k = printer_->GetPrintScale();
  const double dx = printer_->GetDotsPerMMX();
  const double dy = printer_->GetDotsPerMMY();
  const Pen pen = Pen::solid(0x7F7F7F7F, 1.0);
  const auto line = [&](double x0, double y0, double x1, double y1) {
    const CPoint a = printer_->DocToPDC(x0, y0);
    const CPoint b = printer_->DocToPDC(x1, y1);
    const QPointF pts[] = {QPointF(a.x, a.y), QPointF(b.x, b.y)};
    CanvasPath path;
    path.addPolygon(pts, false);
    canvas.strokePath(path, pen);
  };
  // NaN, infinite, zero and negative steps all fail here, before `lines` divides by the step.
  const auto usable = [](double step) { return std::isfinite(step) && step > 0; };
  const auto lines = [&](double from, double to, double centre, double step, auto draw) {
    // Lines are numbered from the grid centre. With an area from 3 to 27, centre 10 and step 5,
    // the quotients -1.4 and 3.4 truncate to -1 and 3, giving lines at 5, 10, 15, 20 and 25.
    const double first = std::trunc((from - centre) * (1 / step));
    const double last = std::trunc((to - centre) * (1 / step));
    if (!std::isfinite(first) || !std::isfinite(last)) return;
    // Each position is computed from its index instead of by adding the step repeatedly, so
    // rounding errors do not build up across the sheet.
    for (double i = first; i <= last && i < first + kMaxPrintedGridLines; ++i) draw(i * step + centre);
  };
  const CDPoint& centre = grid_.GetCenter();
  const CDSize& step = grid_.GetStep();
  const CSize& minStep = grid_.GetStepMin();
  // The step is compared in printer dots: 4 dots per unit at scale 0.5 with a step of 5 gives 10,
  // so the lines appear only if the minimum is 10 or less. Each direction is decided on its own.
  if (usable(step.cx) && ViewTransform::Trunc(dx * k * step.cx) >= minStep.cx)
    lines(area_.left, area_.right, centre.x, step.cx, [&](double x) { line(x, area_.top, x, area_.bottom); });
  if (usable(step.cy) && ViewTransform::Trunc(dy * k * step.cy) >= minStep.cy)
    lines(area_.top, area_.bottom, centre.y, step.cy, [&](double y) { line(area_.left, y, area_.right, y); });
}

// ---------------------------------------------------------------------------------------------
// Finding

CVTXObject* CVTXDocumentCOM::FindObject(const CDPoint& p) const {
  for (const CVTXLayer* layer : layers_) {
    if (CVTXObject* shape = layer->FindToSelect(p)) return shape;
  }
  return nullptr;
}

std::size_t CVTXDocumentCOM::FindObjects(const CDRect& r, CVTXObjectList& out) const {
  // Nothing is cleared here, unlike in SimpleFind; the result is the size of the whole list after
  // the last layer has been asked.
  for (const CVTXLayer* layer : layers_) layer->FindToSelect(r, out);
  return out.size();
}

CVTXObject* CVTXDocumentCOM::SimpleFind(const CDPoint& p) const {
  CVTXObject* hit = walkShapes(layers_, [&p](CVTXObject* s) { return s->HitTest(p); });
  // The hit may be a member of a group, but the caller gets the outermost group. The rectangle
  // version below reports the shapes themselves.
  return hit ? outermost(hit) : nullptr;
}

std::size_t CVTXDocumentCOM::SimpleFind(const CDRect& r, CVTXObjectList& out) const {
  out.clear();
  walkShapes(layers_, [&](CVTXObject* s) {
    if (strictlyInside(s->GetArea(), r)) out.push_back(s);
    return false;
  });
  return out.size();
}

std::uint64_t CVTXDocumentCOM::shapeListsGeneration() const {
  std::uint64_t sum = 0;
  for (const CVTXLayer* layer : layers_) {
    // Only the sum is kept, so it cannot tell which list changed, and different classes could
    // reach the same total: 3 + 4 equals 2 + 5. GetShapeByID therefore also compares
    // `structureGeneration_`.
    for (const CVTXType* type : layer->GetDrawOrder()) sum += type->GetShapes().generation();
  }
  return sum;
}

CVTXObject* CVTXDocumentCOM::GetShapeByID(std::int32_t id) const {
  // Generations only grow, so with the same classes an equal sum means no list has changed.
  const std::uint64_t lists = shapeListsGeneration();
  auto rebuild = [&] {
    idIndex_.clear();
    walkShapes(layers_, [this](CVTXObject* s) {
      // emplace does not replace an existing key, so among shapes sharing an id the first in
      // document order is found.
      idIndex_.emplace(s->GetID(), s);
      return false;
    });
    indexStructure_ = structureGeneration_;
    indexLists_ = lists;
  };
  // This must come before the lookup: the index holds plain pointers, and the id test below
  // dereferences one. A lookup can rewrite the index although the method is const, so it is not a
  // pure read.
  if (indexStructure_ != structureGeneration_ || indexLists_ != lists) rebuild();
  auto it = idIndex_.find(id);
  if (it == idIndex_.end()) return nullptr;
  // Ids are set by file readers before shapes join classes; one changed later is caught here.
  if (it->second->GetID() != id) {
    rebuild();
    it = idIndex_.find(id);
    if (it == idIndex_.end()) return nullptr;
  }
  return it->second;
}

void CVTXDocumentCOM::FindShapesByName(const std::string& name, CVTXObjectList& out) const {
  out.clear();
  walkShapes(layers_, [&](CVTXObject* s) {
    if (s->GetName() == name) out.push_back(s);
    return false;
  });
}

void CVTXDocumentCOM::FindShapesByParam(const VARIANT& key, const VARIANT& item, bool compare,
                                        CVTXObjectList& out) const {
  out.clear();
  walkShapes(layers_, [&](CVTXObject* s) {
    const CVTXParameters* params = s->GetParameters();
    platform::com::Variant value;
    if (!params || !params->Lookup(key, value)) return false;
    // Without `compare`, having the key is enough and `item` is ignored. Shapes with no parameters
    // or without the key have already been passed over.
    if (!compare || CVTXParameters::KeysEqual(value, item)) out.push_back(s);
    return false;
  });
}

const CDRect& CVTXDocumentCOM::CalculateArea() {
  calculatedArea_ = {};
  bool first = true;
  walkShapes(layers_, [&](CVTXObject* s) {
    // Starting from the first shape keeps the origin out of the result: a lone shape from 50 to 60
    // gives 50 to 60. A document without shapes leaves the zero rectangle.
    if (first) {
      calculatedArea_ = s->GetSmallestArea();
      first = false;
    } else {
      calculatedArea_.UnionRect(calculatedArea_, s->GetSmallestArea());
    }
    return false;
  });
  calculatedArea_ = normalised(calculatedArea_);
  // The reference is to a member, so the next call changes what an earlier caller still holds.
  return calculatedArea_;
}

// ---------------------------------------------------------------------------------------------
// Fitting and rotating

void CVTXDocumentCOM::fit(bool width, bool height) {
  if (!window_) return;
  const CSize client = window_->GetClientSize();
  if (client.cx < kMinFitClient || client.cy < kMinFitClient) return;
  // Nothing to fit into the window.
  if (!(area_.Width() > 0) || !(area_.Height() > 0)) return;
  // The fit is for the client area the window has once its scroll bars are gone.
  CSize full = client;
  if (width) full.cx += window_->GetVerticalScrollBarWidth();
  if (height) full.cy += window_->GetHorizontalScrollBarHeight();
  const CDSize shown = DCToDoc(full);
  const double fx = area_.Width() / shown.cx;
  const double fy = area_.Height() / shown.cy;
  // A larger scale shows more of the document. If the area is 200 by 100 and the window now shows
  // 100 by 100, the factors are 2 and 1; taking the larger doubles the scale and both sides fit,
  // where the smaller would cut the width.
  const double factor = width && height ? std::max(fx, fy) : (width ? fx : fy);
  SetScale(GetScale() * factor);
  window_->Actualize(false);
}

// S_OK is returned even when `fit` leaves the scale alone, for example with no window or an empty
// area.
HRESULT CVTXDocumentCOM::FitToWindow() {
  fit(true, true);
  return S_OK;
}
HRESULT CVTXDocumentCOM::FitToWidth() {
  fit(true, false);
  return S_OK;
}
HRESULT CVTXDocumentCOM::FitToHeight() {
  fit(false, true);
  return S_OK;
}

void CVTXDocumentCOM::RotateDocument(double angle) {
  CVTXObjectList shapes;
  GetShapes(shapes);
  // The bounds are seeded from front(), which needs at least one shape.
  if (shapes.empty()) return;
  CDRect bounds = shapes.front()->GetArea();
  for (const CVTXObject* s : shapes) bounds.UnionRect(bounds, s->GetArea());
  bounds = normalised(bounds);
  // The centre is fixed before anything turns, and all shapes share it, so they keep their places
  // relative to each other. Bounds from 10 to 30 turn about 20.
  const CDPoint centre{(bounds.left + bounds.right) * 0.5, (bounds.top + bounds.bottom) * 0.5};
  // Drawing waits while the shapes turn; a lock the host had set stays set.
  const bool wasLocked = drawLocked_;
  drawLocked_ = true;
  for (CVTXObject* s : shapes) s->Rotate(angle, centre);
  redraw();
  drawLocked_ = wasLocked;
}
