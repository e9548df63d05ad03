#pragma once
// EmfDevice: a paint device that records what a QPainter draws as a dual enhanced metafile: EMF+
// records (in comment records) that keep opacity, linear gradients with all their stops and
// hatches, each followed by plain records that stand in for them where EMF+ is not read: polygons
// and polylines with their pens and brushes (solid, hatched, and for gradient and texture brushes
// their first colour), without opacity. Pictures (STRETCHDIBITS) and text (EXTTEXTOUTW with its
// font) are plain records that EMF+ readers are told to draw too. The bounds and frame are those
// of what was drawn.
//
//   EmfDevice emf(width, height);
//   { QPainter p(&emf); ... }
//   std::string bytes = emf.finish();

#include <QPaintDevice>

#include <memory>
#include <string>

namespace platform::gfx {

class EmfPaintEngine;

class EmfDevice final : public QPaintDevice {
 public:
  // The drawing surface in pixels at 96 dots per inch.
  EmfDevice(int width, int height);
  ~EmfDevice() override;

  QPaintEngine* paintEngine() const override;
  // The complete file: header, records, end-of-file record. Call after painting ended.
  std::string finish();

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  int width_;
  int height_;
  std::unique_ptr<EmfPaintEngine> engine_;
};

}  // namespace platform::gfx
