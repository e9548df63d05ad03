/*
 * Exercises the class kinds on a fake document and layer, with fake shapes that log what each draw
 * call hands them. A test adds classes and shapes to the layer, runs a pass on a RecordingCanvas
 * and reads the records back from drawLog, in drawing order. The log is shared by all tests, so
 * SetUp empties it, and a test that draws again and counts from the start must clear it in
 * between. Expected widths and font heights follow from the resolutions and scale that SetUp gives
 * the document.
 */
#include "engine/shapes/class_kinds.h"

#include "engine/shapes/shapes_testing.h"
#include "platform/gfx/canvas_recording.h"

#include <gtest/gtest.h>

#include <set>

using namespace shapes_testing;
using platform::gfx::Brush;
using platform::gfx::CanvasCall;
using platform::gfx::RecordingCanvas;

namespace {

// Each test gets a new document and layer. The layer is declared after the document because it is
// built with its address, and so it is also destroyed first.
class ClassKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    // Shape classes create through the registry, so without these factories CreateShape would
    // answer null.
    registerFakeShapes();
    drawLog().clear();
    // The two resolutions differ on purpose: pens use their mean, 3000, and fonts the vertical
    // one, 2000, so a mix-up changes the numbers.
    doc.view.pxPerMetreX = 4000;
    doc.view.pxPerMetreY = 2000;
    doc.view.scale = 2;
  }
  FakeDocument doc;
  FakeLayer layer{&doc};
};

// Returns the base pointer, so that all kinds fit into one table column.
template <class T>
std::unique_ptr<CVTXType> make() {
  return std::make_unique<T>();
}

TEST_F(ClassKinds, EachKindAnswersItsIdFlagsAndShapes) {
  // The `shown` column stands for both the visible and the selectable flag, which start out equal
  // in every kind. In the `id` column ciError is the root's real id, not a missing value.
  struct Kind {
    std::unique_ptr<CVTXType> type;
    std::string_view fileName;
    KvtClassEnum id;
    bool patternable, graphic, shown;
    KvtClassEnum shapeKind;  // ciError: makes no shape
  } kinds[] = {
      {make<CVTXFolderType>(), "CVTXFolderType", ciFolder, false, false, false, ciError},
      {make<CVTXRootType>(), "CVTXRootType", ciError, false, false, false, ciError},
      {make<CVTXGroupType>(), "CVTXGroupType", ciGroup, false, true, true, ciGroup},
      {make<CVTXLineType>(), "CVTXLineType", ciLine, true, true, true, ciLine},
      {make<CVTXPolygonType>(), "CVTXPolygonType", ciPolygon, true, true, true, ciPolygon},
      {make<CVTXRectangleType>(), "CVTXRectangleType", ciRectangle, true, true, true, ciRectangle},
      {make<CVTXArcType>(), "CVTXArcType", ciArc, true, true, true, ciArc},
      {make<CVTXTextType>(), "CVTXTextType", ciText, true, true, true, ciText},
      {make<CVTXPatternType>(), "CVTXPatternType", ciComposition, true, true, true, ciComposition},
      {make<CVTXLibraryType>(), "CVTXLibraryType", ciLibrary, false, false, true, ciError},
  };
  for (Kind& k : kinds) {
    SCOPED_TRACE(std::string(k.fileName));
    // The layer leads the class to the document, whose id counter is checked below.
    k.type->SetLayer(&layer);
    EXPECT_EQ(k.type->archiveClassName(), k.fileName);
    EXPECT_EQ(k.type->GetClassId(), k.id);
    EXPECT_EQ(k.type->IsPatternable(), k.patternable);
    EXPECT_EQ(k.type->HasGraphicObjects(), k.graphic);
    EXPECT_EQ(k.type->GetVisFlag(), k.shown);
    EXPECT_EQ(k.type->GetSelFlag(), k.shown);
    // Files create every kind by its name.
    auto created = platform::sys::ArchiveClassRegistry::engine().create(k.fileName);
    // Must be an ASSERT: the next line casts without a check and would follow a null pointer.
    ASSERT_NE(dynamic_cast<CVTXType*>(created.get()), nullptr);
    EXPECT_EQ(static_cast<CVTXType*>(created.get())->GetClassId(), k.id);

    // Read before the shape is made; the shape must then hold exactly the next number.
    const std::int32_t lastId = doc.lastId;
    // The class does not keep the shape it makes, so the test has to own and delete it.
    std::unique_ptr<CVTXObject> shape(k.type->CreateShape());
    if (k.shapeKind == ciError) {
      EXPECT_EQ(shape, nullptr);
      continue;
    }
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetClassId(), k.shapeKind);
    EXPECT_EQ(shape->GetType(), k.type.get());
    EXPECT_EQ(shape->GetID(), lastId + 1);
    EXPECT_TRUE(k.type->GetShapes().IsEmpty()) << "the caller attaches the new shape";
  }
}


TEST_F(ClassKinds, AreaClassesMakeTheirToolsOncePerPass) {
  // Gives the document a selection brush; without a window the selection tools are null, as the
  // next test shows.
  doc.attachWindow();
  auto* cls = layer.addClass<CVTXPolygonType>();
  CVTXDrawParameters vp;
  vp.SetContourColor(0x0000FF);  // red
  vp.SetObjectColor(0x00FF00);
  // Colours are set with red in the lowest byte, while the tools carry it above green and blue:
  // 0x123456 comes out as 0x563412.
  vp.SetGroundColor(0x123456);
  vp.SetHatchStyle(4);
  vp.SetPenWidth(0.001);
  cls->SetViewParams(vp);
  std::vector<FakeShape*> shapes;
  // Five shapes, so that a tool made anew for each shape would show up as differing addresses.
  for (int i = 0; i < 5; ++i) shapes.push_back(addShape(cls, {0, 0, 1.0 + i, 1}));

  RecordingCanvas canvas;
  cls->DrawPlus(canvas, nullptr, {}, false, nullptr);
  ASSERT_EQ(drawLog().size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    const DrawRecord& r = drawLog()[i];
    EXPECT_EQ(r.shape, shapes[i]) << "first to last";
    EXPECT_FALSE(r.placed);
    // Minus one is the state of an ordinary pass; a composition passes its own.
    EXPECT_EQ(r.plus.state, -1);
    // Compares addresses, not values: equal pens made separately would fail here.
    EXPECT_EQ(r.plus.contourPen, drawLog()[0].plus.contourPen);
    EXPECT_EQ(r.plus.selectionPen, drawLog()[0].plus.selectionPen);
    EXPECT_EQ(r.plus.fillBrush, drawLog()[0].plus.fillBrush);
    EXPECT_EQ(r.plus.hatchBrush, drawLog()[0].plus.hatchBrush);
    EXPECT_EQ(r.plus.textureBrush, nullptr);
  }
  const DrawRecord& r = drawLog()[0];
  // The records also hold copies of the tools. The tools themselves were locals of the pass and
  // are gone, so the pointers in `plus` to pens and class brushes can be compared but not
  // followed.
  ASSERT_TRUE(r.contourPen && r.selectionPen && r.fillBrush && r.hatchBrush);
  // 0.001 m through the mean resolution (3000 px/m) at scale 2.
  EXPECT_DOUBLE_EQ(r.contourPen->width, 1.5);
  EXPECT_EQ(r.contourPen->brush.color, 0xFFFF0000u);
  EXPECT_DOUBLE_EQ(r.selectionPen->width, 1.5);
  EXPECT_EQ(r.selectionPen->brush.kind, Brush::Kind::Hatch);
  EXPECT_EQ(r.plus.selectionBrush, doc.GetSelectionBrushPlus());
  EXPECT_EQ(r.fillBrush->kind, Brush::Kind::Solid);
  EXPECT_EQ(r.fillBrush->color, 0xFF00FF00u);
  EXPECT_EQ(r.hatchBrush->kind, Brush::Kind::Hatch);
  EXPECT_EQ(r.hatchBrush->hatchStyle, 4);
  EXPECT_EQ(r.hatchBrush->color, 0xFF00FF00u);
  EXPECT_EQ(r.hatchBrush->background, 0x00563412u) << "no opaque ground: fully transparent";
  EXPECT_EQ(canvas.of(CanvasCall::Kind::Stroke).size(), 5u);

  // The next pass makes its own tools; with opaque ground the ground shows with its opacity.
  vp.SetOpaqueGround(true);
  // Half opacity shows that this pass keeps the alpha of the ground, where the plain pass would
  // force it to 0xFF.
  vp.SetGroundAlpha(0x80);
  cls->SetViewParams(vp);
  drawLog().clear();
  cls->DrawPlus(canvas, nullptr, {}, false, nullptr);
  ASSERT_EQ(drawLog().size(), 5u);
  EXPECT_EQ(drawLog()[0].hatchBrush->background, 0x80563412u);
}

TEST_F(ClassKinds, LineClassesHaveNoBrushesAndNoSelectionToolsWithoutAWindow) {
  // No window is attached here, so the document offers no selection brush and no selection pen is
  // built from one.
  auto* cls = layer.addClass<CVTXLineType>();
  addShape(cls);
  RecordingCanvas canvas;
  cls->DrawPlus(canvas, nullptr, {}, false, nullptr);
  ASSERT_EQ(drawLog().size(), 1u);
  const auto& p = drawLog()[0].plus;
  ASSERT_TRUE(drawLog()[0].contourPen.has_value());
  EXPECT_EQ(p.selectionPen, nullptr);
  EXPECT_EQ(p.selectionBrush, nullptr);
  EXPECT_EQ(p.fillBrush, nullptr);
  EXPECT_EQ(p.hatchBrush, nullptr);

  // Printing converts the width through the printer.
  drawLog().clear();
  cls->DrawPlus(canvas, nullptr, {}, true, nullptr);
  // 500 comes from the document's printer conversion alone; the view's mean resolution and scale
  // have no part in it.
  EXPECT_DOUBLE_EQ(drawLog()[0].contourPen->width, 0.5 * 1000);
}

// The three kinds stand for the three separate implementations of the output test's use: lines,
// areas and texts. Each is tried in both passes, first with the flag off and then out of the scale
// range.
TEST_F(ClassKinds, NothingIsDrawnWhenTheClassDoesNotShow) {
  auto* lines = layer.addClass<CVTXLineType>();
  auto* rects = layer.addClass<CVTXRectangleType>();
  auto* texts = layer.addClass<CVTXTextType>();
  for (CVTXType* t : CVTXTypeList{lines, rects, texts}) addShape(t);
  RecordingCanvas canvas;

  for (CVTXType* t : CVTXTypeList{lines, rects, texts}) t->SetVisFlag(false);
  for (CVTXType* t : CVTXTypeList{lines, rects, texts}) {
    t->DrawPlus(canvas, nullptr, {}, false, nullptr);
    t->Draw(canvas, nullptr, {}, false, nullptr);
  }
  for (CVTXType* t : CVTXTypeList{lines, rects, texts}) {
    // The flag goes back on, so that the scale limit alone can hold the drawing back.
    t->SetVisFlag(true);
    t->SetMaxScale(2);  // the scale is 2: out of range
  }
  for (CVTXType* t : CVTXTypeList{lines, rects, texts}) {
    t->DrawPlus(canvas, nullptr, {}, false, nullptr);
    t->Draw(canvas, nullptr, {}, false, nullptr);
  }
  // The log is not cleared between the two rounds, so one check at the end covers both.
  EXPECT_TRUE(drawLog().empty());
  EXPECT_TRUE(canvas.calls.empty());
}

// Members of a group whose class is hidden are left out by their own class; others are drawn.
TEST_F(ClassKinds, ShapeLoopSkipsMembersOfHiddenGroups) {
  auto* lines = layer.addClass<CVTXLineType>();
  auto* groups = layer.addClass<CVTXGroupType>();
  FakeShape* member = addShape(lines);
  FakeShape* loose = addShape(lines);
  FakeShape* group = addShape(groups);
  member->SetGroupPtr(group);
  // Only the group's class is hidden. The line class itself still shows, so the loose shape proves
  // that the pass ran.
  groups->SetVisFlag(false);
  RecordingCanvas canvas;
  lines->DrawPlus(canvas, nullptr, {}, false, nullptr);
  ASSERT_EQ(drawLog().size(), 1u);
  EXPECT_EQ(drawLog()[0].shape, loose);
  // Unlinked before teardown, so the member holds no pointer to the group while shapes are being
  // destroyed.
  member->SetGroupPtr(nullptr);
}

// A composition draws one master shape of a class in its own placement and state.
TEST_F(ClassKinds, PatternDataDrawsOnlyItsShape) {
  auto* cls = layer.addClass<CVTXRectangleType>();
  // A second shape in the class, which must not be drawn: the pattern data names the master only.
  addShape(cls);
  FakeShape* master = addShape(cls);
  cls->SetVisFlag(false);  // the composition decides, not the class's own output test
  VTXGlobalNS::DrawPatternData pattern;
  pattern.shape = master;
  pattern.state = 1;
  RecordingCanvas canvas;
  cls->DrawPlus(canvas, nullptr, {}, false, &pattern);
  ASSERT_EQ(drawLog().size(), 1u);
  EXPECT_EQ(drawLog()[0].shape, master);
  // The record is marked as placed, which an ordinary pass leaves false, and the state is the
  // pattern's 1 instead of -1.
  EXPECT_TRUE(drawLog()[0].placed);
  EXPECT_EQ(drawLog()[0].plus.state, 1);
}

TEST_F(ClassKinds, PlainPassCarriesPenBrushAndGround) {
  auto* cls = layer.addClass<CVTXArcType>();
  CVTXDrawParameters vp;
  // The brush has to be switched on for this check; with a null brush the plain pass leaves the
  // brush pointer unset.
  vp.SetNullBrush(false);
  vp.SetBrushStyle(bsHatched);
  vp.SetHatchStyle(2);
  vp.SetObjectColor(0x0000FF);
  vp.SetGroundColor(0x00FF00);
  vp.SetOpaqueGround(true);
  cls->SetViewParams(vp);
  addShape(cls);
  RecordingCanvas canvas;
  cls->Draw(canvas, nullptr, {3, 4}, false, nullptr);
  ASSERT_EQ(drawLog().size(), 1u);
  const DrawRecord& r = drawLog()[0];
  ASSERT_TRUE(r.contourPen.has_value());
  ASSERT_TRUE(r.fillBrush.has_value());
  EXPECT_EQ(r.fillBrush->kind, Brush::Kind::Hatch);
  EXPECT_EQ(r.fillBrush->hatchStyle, 2);
  EXPECT_EQ(r.fillBrush->color, 0xFFFF0000u);
  // The opaque ground arrives twice, as the background of the hatch and as the ground colour of
  // the parameters, both with full alpha.
  EXPECT_EQ(r.fillBrush->background, 0xFF00FF00u);
  EXPECT_EQ(r.params.ground, std::optional<platform::gfx::Argb>(0xFF00FF00u));
  EXPECT_EQ(drawLog()[0].plainOrigin, (CPoint{3, 4}));

  // Neither pen nor brush is wanted now, yet the shape is still dispatched: the record exists and
  // its two pointers are null.
  vp.SetNullPen(true);
  vp.SetNullBrush(true);
  cls->SetViewParams(vp);
  drawLog().clear();
  cls->Draw(canvas, nullptr, {}, false, nullptr);
  EXPECT_EQ(drawLog()[0].params.pen, nullptr);
  EXPECT_EQ(drawLog()[0].params.brush, nullptr);
}

TEST_F(ClassKinds, TextClassesWriteThroughThePlainPassWithACachedFont) {
  auto* cls = layer.addClass<CVTXTextType>();
  CVTXDrawParameters vp;
  // The vertical resolution counts; with the mean of 3000 the height would be 6.
  vp.SetFontSize(0.004);  // 0.004 m × 2000 px/m ÷ 2 = 4 px
  vp.SetObjectColor(0x112233);
  cls->SetViewParams(vp);
  FakeShape* a = addShape(cls);
  FakeShape* b = addShape(cls);
  RecordingCanvas canvas;

  cls->DrawPlus(canvas, nullptr, {10.7, 20.2}, false, nullptr);
  cls->DrawPlus(canvas, nullptr, {0, 0}, false, nullptr);
  // Two passes over two shapes. All four records are plain ones, although DrawPlus was called.
  ASSERT_EQ(drawLog().size(), 4u);
  EXPECT_TRUE(drawLog()[0].plain);
  EXPECT_EQ(drawLog()[0].shape, a);
  EXPECT_EQ(drawLog()[1].shape, b);
  EXPECT_EQ(drawLog()[0].plainOrigin, (CPoint{10, 20})) << "whole pixels";
  const platform::gfx::Font* font = drawLog()[0].params.font;
  ASSERT_TRUE(drawLog()[0].font.has_value());
  EXPECT_EQ(drawLog()[0].font->height, -4);
  EXPECT_EQ(drawLog()[0].font->escapement, 0);
  // Record 3 is the second shape of the second pass, so an equal address means that the cache
  // entry outlived the first pass.
  EXPECT_EQ(drawLog()[3].params.font, font) << "one font for the description and height";
  EXPECT_EQ(drawLog()[0].params.textColor, 0xFF332211u);
  EXPECT_FALSE(drawLog()[0].params.ground.has_value());

  // Halving the scale doubles the height: 0.004 * 2000 / 1 = 8. The height is part of the cache
  // key, so the 4-pixel font is not taken by mistake.
  doc.view.scale = 1;
  drawLog().clear();
  cls->Draw(canvas, nullptr, {}, false, nullptr);
  EXPECT_EQ(drawLog()[0].font->height, -8);

  const int before = a->recalcs;
  cls->EvScaleChanged();
  EXPECT_EQ(a->recalcs, before + 1);
}

// A composition depending on a line class follows its tension; one that does not is left alone.
struct RecordingComposition : CVTXPatternType {
  // The answer of ConvertMasterContours, which decides whether ShakeUp follows.
  bool depends = false;
  std::vector<std::pair<CVTXType*, double>> conversions;
  int shakes = 0;
  bool ConvertMasterContours(CVTXType* master, double oldTension) override {
    // Noted even when the answer is false, so a test can tell a composition that was asked from
    // one that was passed over.
    conversions.emplace_back(master, oldTension);
    return depends;
  }
  // Counts without calling the base method, so nothing else happens to the composition.
  void ShakeUp() override { ++shakes; }
};

TEST_F(ClassKinds, LineClassTensionReformsContoursOfShapesThatFollowIt) {
  auto* cls = layer.addClass<CVTXLineType>();
  FakeShape* plain = addShape(cls);
  FakeShape* own = addShape(cls);
  CVTXDrawParameters privateVP;
  // With private parameters the shape no longer follows the class and must keep its contour.
  own->SetPrivateVP(&privateVP);
  auto* user = layer.addClass<RecordingComposition>();
  user->depends = true;
  auto* stranger = layer.addClass<RecordingComposition>();

  CVTXDrawParameters vp;
  vp.SetContourColor(0x00FF00);
  // The tension is still the same, so SetViewParams stops before it reaches shapes or
  // compositions.
  cls->SetViewParams(vp);
  EXPECT_TRUE(plain->contourTransforms.empty()) << "a colour change keeps the contours";
  EXPECT_TRUE(user->conversions.empty());

  vp.SetTension(0.5);
  cls->SetViewParams(vp);
  // The recorded 0 is the tension before the change, not the new 0.5.
  EXPECT_EQ(plain->contourTransforms, std::vector<double>{0});
  EXPECT_TRUE(own->contourTransforms.empty());
  EXPECT_EQ(user->conversions, (std::vector<std::pair<CVTXType*, double>>{{cls, 0}}));
  EXPECT_EQ(user->shakes, 1);
  // The independent composition is asked once as well, but since it answers false it is not
  // shaken.
  EXPECT_EQ(stranger->conversions.size(), 1u);
  EXPECT_EQ(stranger->shakes, 0);
}

TEST_F(ClassKinds, TypesOfClassAndPreferredOrder) {
  auto* a = layer.addClass<CVTXLineType>();
  auto* b = layer.addClass<CVTXPolygonType>();
  auto* c = layer.addClass<CVTXLineType>();
  // Starts with an entry, to show that the list is emptied and not appended to.
  CVTXTypeList out{b};
  // The input runs against the order of creation, so the result c, a proves that the order of the
  // input list is kept.
  VTXGlobalNS::TypesOfClass({c, b, a}, out, ciLine);
  EXPECT_EQ(out, (CVTXTypeList{c, a}));

  struct Case {
    std::unique_ptr<CVTXType> type;
    KvtPosEnum pos;
  } cases[] = {
      {make<CVTXGroupType>(), cpTail},  {make<CVTXFolderType>(), cpTail}, {make<CVTXLibraryType>(), cpTail},
      {make<CVTXLineType>(), cpHead},   {make<CVTXTextType>(), cpHead},   {make<CVTXPatternType>(), cpHead},
  };
  for (const Case& k : cases) EXPECT_EQ(VTXGlobalNS::GetPreferredOrder(*k.type), k.pos) << k.type->GetClassId();
}

TEST_F(ClassKinds, OverlayMasks) {
  auto* folder = layer.addClass<CVTXFolderType>();
  // Made under the folder, so that the folder's settings can reach it through the climb over its
  // parents.
  auto* cls = layer.addClass<CVTXLineType>(folder);
  EXPECT_EQ(VTXGlobalNS::GetOverlayMask(*folder), 0u) << "folders are hidden and unclickable, yet plain";
  EXPECT_EQ(VTXGlobalNS::GetOverlayMask(*cls), 0u);

  cls->SetVisFlag(false);
  cls->SetSelFlag(false);
  // Hidden 0x100 and not clickable 0x200 together.
  EXPECT_EQ(VTXGlobalNS::GetOverlayMask(*cls), 0x300u);

  cls->SetVisFlag(true);
  cls->SetSelFlag(true);
  // Set on the parent, this bars clicks on the child, while the next flag, set on the class
  // itself, marks only its children as hidden: 0x200 + 0x400.
  folder->SetSubtypeNoselect(true);
  cls->SetSubtypeInvisible(true);
  EXPECT_EQ(VTXGlobalNS::GetOverlayMask(*cls), 0x600u);

  folder->SetSubtypeNoselect(false);
  layer.visible = false;
  // The class's own flag is on, so 0x100 comes from the layer; 0x400 remains from the step before,
  // and 0x200 has gone with the folder's setting.
  EXPECT_EQ(VTXGlobalNS::GetOverlayMask(*cls), 0x500u);
  layer.clickable = false;
  EXPECT_EQ(VTXGlobalNS::GetOverlayMask(layer), 0x300u);
}

}  // namespace
