// Reads arbitrary bytes as the own fields of a line, polygon, rectangle, arc or text record (the
// first byte picks the kind and the tension of its class; the class tag and the common part come
// from a real record), then binds the shape to a class and uses it: area, hit tests, drawing,
// wireframe, node editing and writing it again. Whatever the bytes, nothing may crash, hang or
// read outside its lists.
#include "engine/shapes/primitives.h"
#include "engine/shapes/shapes_testing.h"
#include "engine/shapes/text_measure.h"
#include "platform/gfx/canvas_recording.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Fixed metrics, so the target needs no fonts.
struct PlainMeasurer : platform::gfx::TextMeasurer {
  platform::gfx::TextExtent measure(const platform::gfx::Font& font, std::string_view text) override {
    const double h = font.height < 0 ? -double(font.height) : double(font.height);
    return {0.5 * h * double(text.size()), h, 0.8 * h};
  }
};

// Bytes of the own fields of a fresh shape of each kind: a line's counts, a rectangle's corners,
// empty file name and flag, an arc's angles and kind after that, a text's origin and empty text.
constexpr std::size_t kOwnBytes[5] = {8, 8, 69, 89, 17};

template <class Shape>
void use(Shape& shape) {
  CDPoint p;
  shape.GetCtrlPoint(1, cpBefore, p);
  shape.InsertNode({1, 1}, cpAfter, 0);
  shape.SetCtrlPoint(0, {2, 2}, cpAfter);
  shape.RemoveNode(1);
  shape.AddNode({3, 3}, cpHead);
  shape.CardinalityCheck();
  shape.BezierAsBrokenLine();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    VTXGlobalNS::RegisterEngineTypes();
    static PlainMeasurer measurer;
    TextMeasureCache::engine().SetMeasurer(&measurer);
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  const int kind = data[0] % 5;
  const double tensions[3] = {0, 0.5, -1};
  const double tension = tensions[(data[0] / 5) % 3];

  shapes_testing::FakeDocument doc;
  doc.view.pxPerMetreX = doc.view.pxPerMetreY = 100;
  doc.attachWindow();
  shapes_testing::FakeLayer layer(&doc);
  CVTXType* types[5] = {layer.addClass<CVTXLineType>(), layer.addClass<CVTXPolygonType>(),
                        layer.addClass<CVTXRectangleType>(), layer.addClass<CVTXArcType>(),
                        layer.addClass<CVTXTextType>()};
  CVTXType* type = types[kind];
  CVTXDrawParameters vp = type->GetViewParams();
  vp.SetTension(tension);
  vp.SetNullBrush(false);
  vp.SetFontSize(0.5);
  type->SetViewParams(vp);

  std::vector<std::uint8_t> record;
  {
    std::unique_ptr<CVTXObject> fresh(type->CreateShape());
    platform::sys::Archive out;
    out.writeObject(fresh.get());
    record = out.bytes();
  }
  record.resize(record.size() - kOwnBytes[kind]);
  record.insert(record.end(), data + 1, data + size);

  platform::sys::Archive in(record);
  std::unique_ptr<CVTXObject> shape = in.readOwned<CVTXObject>();
  if (!shape) return 0;
  shape->SetType(type);
  CVTXObject* s = shape.release();
  s->AttachToType(-1);
  s->RecalcArea();
  s->SetState(ssSelected);
  for (const CDPoint& p : {CDPoint{0, 0}, CDPoint{1, 1}, CDPoint{-3, 2}}) s->HitTest(p);
  platform::gfx::RecordingCanvas canvas;
  type->DrawPlus(canvas, nullptr, {}, false, nullptr);
  type->Draw(canvas, nullptr, {}, false, nullptr);
  s->DrawWF(canvas, {}, nullptr, nullptr, platform::gfx::Pen{});
  s->GetSmallestArea();
  if (auto* line = dynamic_cast<CVTXLine*>(s)) use(*line);
  platform::sys::Archive again;
  again.writeObject(s);
  return 0;
}
