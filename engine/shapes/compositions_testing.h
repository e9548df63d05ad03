/*
 * Gives each test a reset document with one layer and short helpers to fill, draw and reload it.
 * Classes are made first, then shapes attached to them; draw must run before at, which reads the
 * painted image. A layer is saved through body and read back through reload. Calling logSize
 * before an action and logSince after it yields the messages logged in between.
 */
#pragma once
// A real document with one layer for tests of groups, compositions and graphic libraries: one
// document unit is 100 pixels, and `draw` paints the document into a white 200 × 200 image.

#include "engine/document/document_testing.h"
#include "engine/document/layer.h"
#include "engine/shapes/class_kinds.h"
#include "engine/shapes/primitives.h"
#include "platform/gfx/gui_app_for_tests.h"
#include "platform/sys/archive.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace compositions_testing {

using namespace document_testing;

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr QRgb kWhite = 0xFFFFFFFF;

struct CompositionsTest : ::testing::Test {
  Fixture f;
  CVTXLayer* layer = nullptr;
  QImage image{200, 200, QImage::Format_ARGB32_Premultiplied};

  void SetUp() override {
    platform::gfx::ensureGuiApp();
    f.doc->Reset();
    // At 100 pixels to the unit, an area of 2 × 2 units exactly fills the 200 × 200 image.
    f.doc->SetArea({0, 0, 2, 2});
    f.doc->SetScale(ViewTransform::PixelsPerMetre(96) / 100);
    // Without smoothing, edge pixels are not blended, so tests can compare colours exactly.
    f.doc->SetAntiAliasing(false);
    layer = f.doc->CreateLayer(-1);
    layer->SetName("Sheet");
  }
  void TearDown() override { f.doc->SetAntiAliasing(true); }

  void draw() {
    image.fill(kWhite);
    f.doc->Draw(image, f.doc->GetArea(), {});
  }
  QRgb at(int x, int y) const { return image.pixel(x, y); }

  // A line class with a visible pen of `width` document units.
  CVTXType* lineClass(CVTXLayer* in, std::uint32_t rgb = 0x000000, double width = 0.02) {
    CVTXType* type = in->CreateType(ciLine, -1, nullptr, -1);
    CVTXDrawParameters vp = type->GetViewParams();
    // Swaps red and blue, as the contour colour keeps red in the low byte: 0xFF8000 becomes
    // 0x0080FF.
    vp.SetContourColor(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
    vp.SetPenWidth(width);
    vp.SetContourAlpha(0xFF);
    vp.SetNullPen(false);
    type->SetViewParams(vp);
    return type;
  }
  CVTXLine* addLine(CVTXType* type, const CDPointList& points) {
    auto* line = dynamic_cast<CVTXLine*>(type->CreateShape());
    EXPECT_TRUE(line && line->SetPointList(points));
    line->AttachToType(-1);
    return line;
  }
  CVTXPatternType* compositionClass(CVTXLayer* in, const CVTXObjectList& masters) {
    auto* type = dynamic_cast<CVTXPatternType*>(in->CreateType(ciComposition, -1, nullptr, -1));
    // SetMasterList clones the masters, so the shapes passed in stay in their own classes. It
    // refuses an empty list and shapes from another layer.
    EXPECT_TRUE(type->SetMasterList(masters));
    return type;
  }
  CVTXPattern* addComposition(CVTXPatternType* type, CDPoint offset, double scale = 1) {
    auto* c = dynamic_cast<CVTXPattern*>(type->CreateShape());
    // Starting from the shape's own values leaves the fields not set here as they were.
    TRANSINFO t = c->GetTransInfo();
    t.dx = offset.x;
    t.dy = offset.y;
    t.scale = scale;
    EXPECT_TRUE(c->SetTransInfo(t));
    c->AttachToType(-1);
    return c;
  }

  // The layer body as bytes, and a new layer of the same document read from them.
  std::vector<std::uint8_t> body(CVTXLayer* from) {
    platform::sys::Archive out;
    from->Save(out);
    return out.bytes();
  }
  CVTXLayer* reload(const std::vector<std::uint8_t>& bytes, std::string* error = nullptr) {
    CVTXLayer* copy = f.doc->CreateLayer(-1);
    platform::sys::Archive in(bytes);
    copy->Load(in);
    // The added mark makes a failure without text differ from success, which gives an empty
    // string.
    if (error) *error = in.failed() ? in.error().text + "#" : std::string();
    return copy;
  }
};

inline std::vector<std::string> logSince(std::size_t from) {
  CVTXLogs& log = GetCOMApplication().GetAllLogs();
  std::vector<std::string> lines;
  // With 3 entries before and 5 after, logSince(3) returns entries 3 and 4.
  for (std::size_t i = from; i < log.GetCount(); ++i) lines.push_back(log.GetAt(i).GetMsg());
  return lines;
}
inline std::size_t logSize() { return GetCOMApplication().GetAllLogs().GetCount(); }

inline std::size_t countIn(const CVTXType* type) { return type->GetShapes().GetCount(); }

}  // namespace compositions_testing
