/*
 * Turns each drawing call into one `CanvasCall` appended to `calls`, with its arguments copied in,
 * so a test can read back what was drawn and in what order.
 */
#include "platform/gfx/canvas_recording.h"

namespace platform::gfx {

// A measurer passed in is kept by pointer and not owned, so it must outlive the canvas; null
// selects the shared default.
RecordingCanvas::RecordingCanvas(TextMeasurer* measurer)
    : measurer_(measurer ? measurer : &defaultTextMeasurer()) {}

// The pointers lead into `calls` itself: recording another call may reallocate the vector and
// leave them dangling.
std::vector<const CanvasCall*> RecordingCanvas::of(CanvasCall::Kind kind) const {
  std::vector<const CanvasCall*> out;
  for (const auto& c : calls) {
    if (c.kind == kind) out.push_back(&c);
  }
  return out;
}

// Fields the caller doesn't set keep their defaults. The returned reference holds only until the
// next add.
CanvasCall& RecordingCanvas::add(CanvasCall::Kind kind) {
  CanvasCall c;
  c.kind = kind;
  calls.push_back(std::move(c));
  return calls.back();
}

void RecordingCanvas::save() { add(CanvasCall::Kind::Save); }
void RecordingCanvas::restore() { add(CanvasCall::Kind::Restore); }
void RecordingCanvas::setAntialiasing(bool on) { add(CanvasCall::Kind::Antialiasing).flag = on; }
void RecordingCanvas::setBrushOrigin(QPointF origin) { add(CanvasCall::Kind::BrushOrigin).point = origin; }
void RecordingCanvas::setClipRect(const QRectF& rect) { add(CanvasCall::Kind::ClipRect).rect = rect; }
void RecordingCanvas::setClipPath(const CanvasPath& path) { add(CanvasCall::Kind::ClipPath).path = path; }
void RecordingCanvas::resetClip() { add(CanvasCall::Kind::ResetClip); }

// Empty paths and Null brushes are recorded too, though `PainterCanvas` returns early on them.
void RecordingCanvas::strokePath(const CanvasPath& path, const Pen& pen) {
  auto& c = add(CanvasCall::Kind::Stroke);
  c.path = path;
  c.pen = pen;
}

void RecordingCanvas::fillPath(const CanvasPath& path, const Brush& brush) {
  auto& c = add(CanvasCall::Kind::Fill);
  c.path = path;
  c.brush = brush;
}

void RecordingCanvas::drawImage(const QImage& image, const QRectF& source, const std::array<QPointF, 3>& dest,
                                ImageQuality quality) {
  auto& c = add(CanvasCall::Kind::Image);
  c.image = image;
  c.rect = source;
  c.dest = dest;
  c.quality = quality;
}

void RecordingCanvas::drawText(const TextRun& run) { add(CanvasCall::Kind::Text).text = run; }

}  // namespace platform::gfx
