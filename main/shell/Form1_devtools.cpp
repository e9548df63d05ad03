// The map pictures refresher: the map's four fixed pictures, sized in pixels at every scale.

#include "main/shell/Form1.h"
#include "main/shell/log.h"
#include "main/shell/mdlTime.h"
#include "main/shell/torvel_main.h"
#include "platform/com/variant.h"

#include <cstdio>

namespace {

struct MapPicture {
  const char* file;  // under the program folder
  int width, height;  // pixels
  double x, y;        // the anchor, document units
  bool centred;       // the anchor is the picture's centre, else its top-left corner
};

// The picture's corner sits 0.12 left and 0.2 up of where the anchor puts it.
constexpr double kShiftX = 0.12, kShiftY = 0.2;

constexpr MapPicture kPictures[] = {
    {"html/misc/sign_stela_52x.png", 48, 52, 8.37, 8.66, false},
    {"logotypes/CH0101.gif", 111, 60, 9.77, 8.15, true},
    {"logotypes/CH0301.gif", 111, 60, 10.75, 9.39, true},
    {"html/misc/sign_tl35_111x.png", 76, 111, 10.06, 5.27, true},
};

void check(HRESULT hr, const char* call) {
  if (FAILED(hr)) throw torvel_map::MapCallFailed(call, hr);
}

void deleteAll(IClass* cls) {
  if (!cls) return;
  platform::com::ComPtr<IShapes> shapes;
  check(cls->get_Shapes(shapes.put()), "IClass.Shapes");
  if (!shapes) return;
  LONG count = 0;
  check(shapes->get_Count(&count), "IShapes.Count");
  for (LONG i = 0; i < count; ++i) {
    platform::com::ComPtr<IShape> first;
    check(shapes->Item(platform::com::Variant(int32_t{1}), first.put()), "IShapes.Item");
    if (first) check(first->Delete(), "IShape.Delete");
  }
}

}  // namespace

void Form1::Command8_Click() {
  if (!Doc) return;
  const double started = mdlTime::SecondsNow();
  deleteAll(Templates.PictureClass.get());
  deleteAll(Templates.PictureClass2.get());
  for (const MapPicture& p : kPictures) {
    double w = 0, h = 0;
    check(Doc->WindowToDocumentX(p.width, &w), "IDocument.WindowToDocumentX");
    check(Doc->WindowToDocumentY(p.height, &h), "IDocument.WindowToDocumentY");
    const double x = p.centred ? p.x - (w / 2 + kShiftX) : p.x - kShiftX;
    const double y = p.centred ? p.y - (h / 2 + kShiftY) : p.y - kShiftY;
    MapView().AddPicture(*this, x, y, w, h, torvel_main::State().AppFolder + p.file);
  }
  char took[32];
  std::snprintf(took, sizeof took, "%.6f", mdlTime::SecondsNow() - started);
  torvel_main::LogEvent(std::string("Map    PicturesRedrawTime    ") + took, false);
}
