#pragma once
// EmfDevice: a paint device that records what a QPainter draws as a plain enhanced metafile (no
// EMF+ part): polygons and polylines with their pens and brushes (solid, hatched, and for gradient
// and texture brushes their first colour), pictures as STRETCHDIBITS and text as EXTTEXTOUTW with
// its font. The bounds and frame are those of what was drawn. Opacity is not recorded: plain
// metafiles have none.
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
