#pragma once
// A canvas that draws nothing and keeps every call, for tests of drawing code.

#include "platform/gfx/canvas.h"

#include <vector>

namespace platform::gfx {

struct CanvasCall {
  enum class Kind { Save, Restore, Antialiasing, BrushOrigin, ClipRect, ClipPath, ResetClip, Stroke, Fill, Image, Text };
  Kind kind = Kind::Save;
  bool flag = false;  // anti-aliasing on
  QPointF point;      // brush origin
  QRectF rect;        // clip rectangle; image source
  CanvasPath path;    // clip, stroke and fill
  Pen pen;
  Brush brush;
  QImage image;
  std::array<QPointF, 3> dest{};
  ImageQuality quality = ImageQuality::Default;
  TextRun text;
};

class RecordingCanvas final : public Canvas {
 public:
  explicit RecordingCanvas(TextMeasurer* measurer = nullptr);

  std::vector<CanvasCall> calls;
  // The calls of one kind, in order.
  std::vector<const CanvasCall*> of(CanvasCall::Kind kind) const;

  void save() override;
  void restore() override;
  void setAntialiasing(bool on) override;
  void setBrushOrigin(QPointF origin) override;
  void setClipRect(const QRectF& rect) override;
  void setClipPath(const CanvasPath& path) override;
  void resetClip() override;
  void strokePath(const CanvasPath& path, const Pen& pen) override;
  void fillPath(const CanvasPath& path, const Brush& brush) override;
  void drawImage(const QImage& image, const QRectF& source, const std::array<QPointF, 3>& dest,
                 ImageQuality quality) override;
  void drawText(const TextRun& run) override;
  TextMeasurer& measurer() override { return *measurer_; }

 private:
  CanvasCall& add(CanvasCall::Kind kind);
  TextMeasurer* measurer_;
};

}  // namespace platform::gfx
