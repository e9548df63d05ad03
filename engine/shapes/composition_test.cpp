/*
 * Checks compositions from building a class out of shapes to loading, placing, drawing, hitting
 * and copying them. Tests make shapes in the fixture's layer, turn them into masters with
 * compositionClass and show them with addComposition. Results are read from the objects, from a
 * canvas that records its calls, or from pixels after draw(), at 100 pixels a unit. Records that
 * the normal calls would refuse to build are written by ForgedPatternType or patched byte by byte
 * before being read back.
 */
#include "engine/shapes/composition.h"

#include "engine/shapes/compositions_testing.h"
#include "engine/document/strings.h"
#include "platform/gfx/canvas_recording.h"

#include <cmath>
#include <limits>

using namespace compositions_testing;
using platform::sys::Archive;

namespace {

struct Compositions : CompositionsTest {
  CVTXType* red = nullptr;

  void SetUp() override {
    CompositionsTest::SetUp();
    // The base has to run first, as it prepares the layer. The red class is the layer's first, and
    // later tests count on that position in the draw order and in the written body. This helper
    // takes red in the high byte, unlike SetObjectColor further down.
    red = rectClass(layer, 0xFF0000);
  }
  CVTXPattern* squareComposition(CDPoint offset, double scale) {
    CVTXRectangle* r = addRect(red, {0.5, 0.5, 0.6, 0.6});
    CVTXPatternType* type = compositionClass(layer, {r});
    // The masters are copies, so the source can go; afterwards the composition alone shows the
    // square.
    r->Delete();
    return addComposition(type, offset, scale);
  }
};

// Writes a composition class record whose masters name whatever classes a test wants, as a file
// written elsewhere could.
struct ForgedPatternType : CVTXPatternType {
  // The masters are not owned here: whoever fills the list keeps them alive until the record is
  // written. Nothing passes through CheckList, so loops and null masters can be written. The class
  // name is inherited, so reading the record back creates an ordinary CVTXPatternType.
  std::vector<std::pair<const CVTXObject*, GUID>> entries;
  void Serialize(Archive& archive) override {
    CVTXType::Serialize(archive);
    archive.writeInt32(static_cast<std::int32_t>(entries.size()));
    for (const auto& [master, guid] : entries) {
      archive.writeObject(master);
      archive.writeRaw(platform::com::guidToBytes(guid));
    }
    // The origin and the two flags end the record; the reader expects them after the masters.
    archive.writeDouble(0);
    archive.writeDouble(0);
    archive.writeInt32(0);
    archive.writeInt32(1);
  }
};

int closedFigures(const platform::gfx::CanvasPath& path) {
  int closed = 0;
  for (const QPolygonF& figure : path.path().toSubpathPolygons()) {
    // Counts a figure as closed when it returns to its first point and has more than two points,
    // so a lone point or a line does not count.
    if (figure.size() > 2 && figure.first() == figure.last()) ++closed;
  }
  return closed;
}

}  // namespace

TEST_F(Compositions, MastersAreCopiesStartingAtTheOrigin) {
  CVTXRectangle* a = addRect(red, {10, 10, 20, 15});
  CVTXRectangle* b = addRect(red, {12, 30, 14, 31});
  CVTXPatternType* type = compositionClass(layer, {a, b, a});
  ASSERT_EQ(type->GetMasterList().size(), 2u);
  // The sources span (10, 10) to (20, 31) together, so moving them to the origin leaves 10 by 21.
  // Shape a is passed twice but gives one master.
  EXPECT_EQ(type->GetMasterRect(), (CDRect{0, 0, 10, 21}));
  EXPECT_EQ(a->GetPureRect(), (CDRect{10, 10, 20, 15}));
  EXPECT_EQ(b->GetPureRect(), (CDRect{12, 30, 14, 31}));
  EXPECT_EQ(countIn(red), 2u);
  for (const CVTXObject* m : type->GetMasterList()) EXPECT_EQ(m->GetType(), red);
}

TEST_F(Compositions, TextMastersKeepTheirLook) {
  CVTXType* texts = layer->CreateType(ciText, -1, nullptr, -1);
  auto* text = dynamic_cast<CVTXText*>(texts->CreateShape());
  text->SetText("Library");
  text->SetOrigin({0.2, 0.2});
  text->AttachToType(-1);
  const COLORREF before = texts->GetViewParams().GetObjectColor();
  CVTXPatternType* type = compositionClass(layer, {text});
  CVTXDrawParameters vp = texts->GetViewParams();
  vp.SetObjectColor(0x00FF00);
  // The class changes colour after the composition was made. The master keeps the old one through
  // its private parameters.
  texts->SetViewParams(vp);
  const CVTXObject* master = type->GetMasterList().front();
  ASSERT_NE(master->GetPrivateVP(), nullptr);
  EXPECT_EQ(master->GetActiveVP().GetObjectColor(), before);
}

TEST_F(Compositions, CompositionsThatLeadBackAreRefused) {
  CVTXRectangle* r = addRect(red);
  CVTXPatternType* a = compositionClass(layer, {r});
  CVTXPattern* a1 = addComposition(a, {0, 0});
  CVTXPatternType* b = compositionClass(layer, {a1});
  CVTXPattern* b1 = addComposition(b, {0, 0});
  // Three refusals: a composition of a itself, one that leads back to a through b, and an empty
  // list. The list is checked afterwards because a refusal must leave the old masters in place.
  EXPECT_FALSE(a->SetMasterList({a1}));
  EXPECT_FALSE(a->SetMasterList({r, b1}));
  EXPECT_FALSE(a->SetMasterList({}));
  ASSERT_EQ(a->GetMasterList().size(), 1u);
  EXPECT_EQ(a->GetMasterList().front()->GetClassId(), ciRectangle);
  EXPECT_TRUE(b->DependsFrom(a));
  EXPECT_TRUE(b->DependsFrom(red));
  EXPECT_FALSE(a->DependsFrom(b));
  CVTXTypeList linked;
  b->GetLinkedTypes(linked);
  // The three are b itself, a through the nested composition, and red through a's rectangle.
  EXPECT_EQ(linked.size(), 3u);
}

TEST_F(Compositions, MastersFollowTheirClasses) {
  CVTXType* blue = rectClass(layer, 0x0000FF);
  CVTXType* lines = lineClass(layer);
  CVTXType* unrelated = rectClass(layer, 0x00FF00);
  CVTXRectangle* r1 = addRect(red, {1, 1, 2, 2});
  CVTXRectangle* r2 = addRect(red, {1, 3, 2, 4});
  CVTXRectangle* b = addRect(blue, {3, 2, 4, 5});
  CVTXLine* l = addLine(lines, {{5, 2}, {6, 3}, {7, 2}});
  CVTXPatternType* type = compositionClass(layer, {r1, r2, b, l});
  CVTXPattern* c = addComposition(type, {10, 10}, 2);

  unrelated->Delete();
  EXPECT_EQ(type->GetMasterList().size(), 4u);
  EXPECT_EQ(c->GetTransInfo().dx, 10);

  // The red masters span x 0..1 and y 0..3; without them the rest starts 2 units right and 1 down.
  red->Delete();
  ASSERT_EQ(type->GetMasterList().size(), 2u);
  EXPECT_EQ(type->GetMasterRect().left, 0);
  EXPECT_EQ(type->GetMasterRect().top, 0);
  // The offset makes up for the masters' shift so that the rest stays where it was shown: at scale
  // 2, 2 units right and 1 down become 10 + 4 = 14 and 10 + 2 = 12.
  EXPECT_EQ(c->GetTransInfo().dx, 14);
  EXPECT_EQ(c->GetTransInfo().dy, 12);

  // A new tension re-forms the line master, which follows its class.
  const CVTXLine* master = nullptr;
  for (const CVTXObject* m : type->GetMasterList()) {
    if (m->GetType() == lines) master = dynamic_cast<const CVTXLine*>(m);
  }
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->GetPointCount(), 3);
  CVTXDrawParameters vp = lines->GetViewParams();
  vp.SetTension(0.5);
  lines->SetViewParams(vp);
  // The growth from 3 to 7 points shows that the change reached the master although it is in no
  // list of the line class.
  EXPECT_EQ(master->GetPointCount(), 7);
}

TEST_F(Compositions, LoopsFromFilesAreBrokenOnLoad) {
  CVTXRectangle* r = addRect(red, {0.2, 0.2, 0.4, 0.4});
  auto* a = new ForgedPatternType;
  auto* b = new ForgedPatternType;
  a->SetName("A");
  b->SetName("B");
  // Masters are bound to their classes by GUID on loading, so both classes need one before the
  // entries can name them.
  a->SetGuid(platform::com::newGuid());
  b->SetGuid(platform::com::newGuid());
  layer->AttachType(a, -1, nullptr, -1);
  layer->AttachType(b, -1, nullptr, -1);
  // Masters are written inside their class's record only, so each is a shape of no list.
  std::unique_ptr<CVTXObject> a1(a->CreateShape());
  std::unique_ptr<CVTXObject> b1(b->CreateShape());
  std::unique_ptr<CVTXObject> ra(r->Clone(nullptr, nullptr));
  std::unique_ptr<CVTXObject> rb(r->Clone(nullptr, nullptr));
  // A holds a composition of B and B holds one of A, which closes the loop. Each also has a red
  // rectangle, to show that just the masters leading back are dropped.
  a->entries = {{b1.get(), b->GetGuid()}, {ra.get(), red->GetGuid()}};
  b->entries = {{rb.get(), red->GetGuid()}, {a1.get(), a->GetGuid()}};
  b->CreateShape()->AttachToType(-1);
  const std::vector<std::uint8_t> bytes = body(layer);

  const std::size_t from = logSize();
  std::string error;
  CVTXLayer* copy = reload(bytes, &error);
  ASSERT_EQ(error, "");
  // A comes first and loses its composition of B. That already opens the loop, so B keeps both
  // masters and there is a single log entry.
  EXPECT_EQ(logSince(from), (std::vector<std::string>{"Composition class A refers to itself; masters removed."}));
  // The red class has index 0, so A and B follow at 1 and 2.
  auto* ca = dynamic_cast<CVTXPatternType*>(copy->GetDrawOrder()[1]);
  auto* cb = dynamic_cast<CVTXPatternType*>(copy->GetDrawOrder()[2]);
  ASSERT_TRUE(ca && cb);
  EXPECT_EQ(ca->GetMasterList().size(), 1u);
  EXPECT_EQ(cb->GetMasterList().size(), 2u);
  EXPECT_FALSE(ca->DependsFrom(cb));
  // With the source layer hidden, the pixel must come from the loaded copy. B's composition has
  // offset (0, 0), and its rectangle from 0.2 to 0.4 covers pixels 20 to 40, so (30, 30) is red.
  layer->SetVisFlag(false);
  draw();
  EXPECT_EQ(at(30, 30), 0xFFFF0000u);
}

TEST_F(Compositions, ContourCornersAndTurns) {
  CVTXRectangle* r = addRect(red, {5, 5, 8, 6});
  CVTXPatternType* type = compositionClass(layer, {r});
  CVTXPattern* c = addComposition(type, {10, 20}, 2);
  CDPoint corners[4];
  c->GetContur(corners);
  // The master is 3 by 1 after its move to the origin; at scale 2 that gives 6 by 2 from offset
  // (10, 20).
  const CDPoint want[4] = {{10, 20}, {16, 20}, {16, 22}, {10, 22}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(corners[i], want[i]) << i;

  c->Rotate(kPi / 2, {10, 20});
  EXPECT_NEAR(c->GetTransInfo().dx, 10, 1e-12);
  EXPECT_NEAR(c->GetTransInfo().dy, 20, 1e-12);
  EXPECT_NEAR(c->GetTransInfo().angle, kPi / 2, 1e-12);
  c->Rotate(-kPi / 2, {10, 20});
  // A turn about the composition's own offset left the offset alone; about (0, 0) a quarter turn
  // carries (10, 20) to (20, -10).
  c->Rotate(kPi / 2, {0, 0});
  EXPECT_NEAR(c->GetTransInfo().dx, 20, 1e-12);
  EXPECT_NEAR(c->GetTransInfo().dy, -10, 1e-12);

  // Fitting into a square: the smaller of the two fits wins.
  CVTXRectangle* wide = addRect(red, {0, 0, 2, 1});
  CVTXPattern* d = addComposition(compositionClass(layer, {wide}), {3, 3});
  const CDPoint square[4] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  // The width allows 4 / 2 = 2 and the height 4 / 1 = 4.
  d->SetContur(square);
  EXPECT_DOUBLE_EQ(d->GetTransInfo().scale, 2);
  EXPECT_DOUBLE_EQ(d->GetAngle(), 0);
  EXPECT_EQ(d->GetTransInfo().dx, 0);

  // Scales that cannot be undone are refused.
  for (double bad : {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(d->SetScale(bad));
  }
  EXPECT_DOUBLE_EQ(d->GetTransInfo().scale, 2);
}

TEST_F(Compositions, FlatMastersTakeTheirScaleFromTheOtherSide) {
  CVTXType* lines = lineClass(layer);
  CVTXLine* flat = addLine(lines, {{0, 1}, {2, 1}});
  CVTXPattern* c = addComposition(compositionClass(layer, {flat}), {0, 0});
  const CDPoint box[4] = {{1, 1}, {7, 1}, {7, 9}, {1, 9}};
  c->SetContur(box);
  // The line has no height, so the width alone decides: 6 / 2 = 3. The box's height of 8 is not
  // used.
  EXPECT_DOUBLE_EQ(c->GetTransInfo().scale, 3);
  CVTXLine* dot = addLine(lines, {{1, 1}, {1, 1}});
  CVTXPattern* d = addComposition(compositionClass(layer, {dot}), {5, 5}, 1.5);
  d->SetContur(box);
  // Both points coincide, so neither side can give a scale and the whole placement stays, offset
  // included.
  EXPECT_DOUBLE_EQ(d->GetTransInfo().scale, 1.5);
  EXPECT_EQ(d->GetTransInfo().dx, 5);
}

TEST_F(Compositions, OpenPiecesJoinIntoClosedFigures) {
  CVTXType* lines = lineClass(layer);
  CVTXLine* l1 = addLine(lines, {{0, 0}, {1, 0}, {1, 1}});
  CVTXLine* l2 = addLine(lines, {{1, 1}, {0, 1}, {0, 0}});
  CVTXLine* l3 = addLine(lines, {{3, 3}, {4, 3}, {4, 4}});
  CVTXPatternType* type = compositionClass(layer, {l1, l2, l3});
  type->SetUseAsContour(true);
  CVTXPattern* c = addComposition(type, {0.1, 0.1}, 0.2);
  EXPECT_FALSE(c->IsPlainMode());

  platform::gfx::RecordingCanvas canvas;
  VTXGlobalNS::DrawPatternData data;
  // This repeats by hand what DrawPlus prepares before it calls GeneratePath: combined placement,
  // contour flag and the pointer back to data.
  data.placement = c->EffectivePlacement(nullptr);
  data.placement.useAsContour = 1;
  data.placement.pattern = &data;
  platform::gfx::CanvasPath path;
  c->GeneratePath(canvas, {}, false, data, type->GetMasterList(), path);
  // l1 ends at (1, 1), where l2 starts, and l2 returns to (0, 0), so the two form one figure. l3
  // ends far from that start and becomes a figure of its own, closed from (4, 4) back to (3, 3).
  EXPECT_EQ(path.path().toSubpathPolygons().size(), 2u);
  EXPECT_EQ(closedFigures(path), 2);
  // In path mode the lines add to the path and paint nothing.
  EXPECT_TRUE(canvas.calls.empty());

  // A composition among the masters forces drawing master by master.
  CVTXPatternType* outer = compositionClass(layer, {c, l3});
  outer->SetUseAsContour(true);
  EXPECT_TRUE(addComposition(outer, {0, 0})->IsPlainMode());
}

TEST_F(Compositions, SelectedPlainCompositionsDrawEveryMasterSelected) {
  f.doc->SetView(&f.window);
  CVTXRectangle* a = addRect(red, {0.1, 0.1, 0.2, 0.2});
  CVTXRectangle* b = addRect(red, {0.3, 0.1, 0.4, 0.2});
  CVTXPatternType* type = compositionClass(layer, {a, b});
  CVTXPattern* c = addComposition(type, {1, 1});
  auto fills = [&] {
    platform::gfx::RecordingCanvas canvas;
    // Drawing through the class covers its compositions, here the single c. Two masters give two
    // fills as long as nothing is selected.
    type->DrawPlus(canvas, nullptr, {}, false, nullptr);
    return canvas.of(platform::gfx::CanvasCall::Kind::Fill).size();
  };
  EXPECT_EQ(fills(), 2u);
  // The state is set on the composition, not on the masters, so the extra fills show that it is
  // handed down to each of them.
  c->SetState(ssSelected);
  // Each master is filled, then covered with the selection brush.
  EXPECT_EQ(fills(), 4u);
}

TEST_F(Compositions, PixelsOfPlainAndContourCompositions) {
  // A red square master of 0.1 at scale 2 covers (0.8, 0.8)–(1.0, 1.0): pixels 80..100.
  squareComposition({0.8, 0.8}, 2);
  draw();
  EXPECT_EQ(at(90, 90), 0xFFFF0000u);
  EXPECT_EQ(at(105, 90), kWhite);

  // The joined outline of two open lines is filled with the composition class's own brush.
  layer->SetVisFlag(false);
  CVTXLayer* sheet = f.doc->CreateLayer(0);
  CVTXType* lines = lineClass(sheet, 0x000000, 0.001);
  CVTXLine* l1 = addLine(lines, {{0, 0}, {1, 0}, {1, 1}});
  CVTXLine* l2 = addLine(lines, {{1, 1}, {0, 1}, {0, 0}});
  auto* type = dynamic_cast<CVTXPatternType*>(sheet->CreateType(ciComposition, -1, nullptr, -1));
  ASSERT_TRUE(type->SetMasterList({l1, l2}));
  // Without the source lines, what is left on the sheet is the composition.
  l1->Delete();
  l2->Delete();
  CVTXDrawParameters vp = type->GetViewParams();
  vp.SetObjectColor(0xFF0000);  // blue, red in the low byte
  vp.SetObjectAlpha(0xFF);
  vp.SetNullBrush(false);
  vp.SetNullPen(true);
  type->SetViewParams(vp);
  type->SetUseAsContour(true);
  CVTXPattern* c = addComposition(type, {0.5, 0.5});
  draw();
  // The joined outline is a unit square at offset 0.5, so it covers pixels 50 to 150: (100, 100)
  // lies inside and (160, 100) outside. With the pen off, this colour can only come from the fill.
  EXPECT_EQ(at(100, 100), 0xFF0000FFu);
  EXPECT_EQ(at(160, 100), kWhite);
  // The fill counts for hits too, without a window.
  EXPECT_TRUE(c->HitTest({1.0, 1.0}));
  EXPECT_FALSE(c->HitTest({1.6, 1.0}));
}

TEST_F(Compositions, UnusableScalesInRecordsAreReset) {
  CVTXPattern* c = squareComposition({0.8, 0.8}, 2);
  Archive out;
  out.writeObject(c);
  std::vector<std::uint8_t> bytes = out.bytes();
  // The placement is the record's last 40 bytes; the scale lies at offset 16 in it.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Offset 16 skips dx and dy, two doubles of 8 bytes each.
  std::memcpy(bytes.data() + bytes.size() - 40 + 16, &nan, sizeof nan);
  Archive in(bytes);
  std::unique_ptr<CVTXPattern> read = in.readOwned<CVTXPattern>();
  ASSERT_FALSE(in.failed());
  EXPECT_EQ(read->GetTransInfo().dx, 0);
  EXPECT_EQ(read->GetTransInfo().dy, 0);
  EXPECT_EQ(read->GetTransInfo().scale, 1.0);

  // A scale of 0 loads, but is neither drawn nor hit.
  const double zero = 0;
  std::memcpy(bytes.data() + bytes.size() - 40 + 16, &zero, sizeof zero);
  Archive again(bytes);
  std::unique_ptr<CVTXPattern> flat = again.readOwned<CVTXPattern>();
  ASSERT_NE(flat, nullptr);
  // The shape was read on its own and has no class yet. Without one, DrawPlus and HitTest would
  // stop before they look at the scale.
  flat->SetType(c->GetType());
  platform::gfx::RecordingCanvas canvas;
  flat->DrawPlus(canvas, {}, nullptr, {}, nullptr, false);
  EXPECT_TRUE(canvas.calls.empty());
  EXPECT_FALSE(flat->HitTest({0.8, 0.8}));
  // Taken off the class again before the unique_ptr deletes it.
  flat->SetType(nullptr);
}

TEST_F(Compositions, PrimitivesDrawWhatTheCompositionShows) {
  CVTXType* blue = rectClass(layer, 0x0000FF);
  CVTXRectangle* a = addRect(red, {0, 0, 0.3, 0.1});
  CVTXRectangle* b = addRect(blue, {0, 0.1, 0.1, 0.4});
  CVTXPatternType* type = compositionClass(layer, {a, b});
  // The sources must go before the first picture, or they would be counted and would stay in the
  // second one too.
  a->Delete();
  b->Delete();
  CVTXPattern* c = addComposition(type, {0.6, 0.9}, 2);
  c->Rotate(0.5, {0.6, 0.9});
  draw();
  const QImage shown = image;
  int redPixels = 0;
  int bluePixels = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) {
      redPixels += shown.pixel(x, y) == 0xFFFF0000u;
      bluePixels += shown.pixel(x, y) == 0xFF0000FFu;
    }
  }
  // 0.6 × 0.2 and 0.2 × 0.6 units at 100 pixels a unit.
  EXPECT_NEAR(redPixels, 1200, 100);
  EXPECT_NEAR(bluePixels, 1200, 100);

  CVTXObjectList copies;
  c->CreatePrimitives(copies);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(countIn(red), 1u);
  // The second picture has to show the copies alone, so the composition is removed first.
  c->Delete();
  draw();
  // The outermost pixels are left out so that the neighbours looked up below always lie inside the
  // image.
  for (int y = 1; y < 199; ++y) {
    for (int x = 1; x < 199; ++x) {
      if (image.pixel(x, y) == shown.pixel(x, y)) continue;
      // Only edge pixels may differ: a neighbour in the other picture has the colour.
      bool nearEdge = false;
      for (int dy = -1; dy <= 1 && !nearEdge; ++dy) {
        for (int dx = -1; dx <= 1 && !nearEdge; ++dx) nearEdge = shown.pixel(x + dx, y + dy) == image.pixel(x, y);
      }
      EXPECT_TRUE(nearEdge) << x << "," << y;
    }
  }
}

TEST_F(Compositions, RevertPlacesCopiesByTheOffsetAlone) {
  CVTXRectangle* a = addRect(red, {1, 1, 2, 3});
  CVTXPatternType* type = compositionClass(layer, {a});
  CVTXPattern* c = addComposition(type, {5, 6}, 3);
  c->Rotate(1.0, {5, 6});
  CVTXObjectList copies;
  c->Revert(&copies);
  ASSERT_EQ(copies.size(), 1u);
  // The master covers (0, 0) to (1, 2); adding (5, 6) gives (5, 6) to (6, 8). Scale 3 and the turn
  // leave no trace, and the turn about (5, 6) does not move the offset.
  EXPECT_EQ(copies[0]->GetPureRect(), (CDRect{5, 6, 6, 8}));
  EXPECT_EQ(red->GetShapes().GetTail(), copies[0]);
  EXPECT_EQ(type->GetMasterList().front()->GetPureRect(), (CDRect{0, 0, 1, 2}));
}

TEST_F(Compositions, ForeignEntriesInAMasterListFailTheRead) {
  // A master list naming a layer, or a shape that the red class's list already wrote (the red class
  // comes first, so the master is a back-reference).
  CVTXRectangle* r = addRect(red);
  CVTXLayer* other = f.doc->CreateLayer(-1);
  for (const platform::sys::ArchiveObject* entry : {static_cast<const platform::sys::ArchiveObject*>(other),
                                                     static_cast<const platform::sys::ArchiveObject*>(r)}) {
    auto* forged = new ForgedPatternType;
    forged->SetGuid(platform::com::newGuid());
    forged->entries = {{static_cast<const CVTXObject*>(nullptr), red->GetGuid()}};
    layer->AttachType(forged, -1, nullptr, -1);
    std::vector<std::uint8_t> bytes = body(layer);
    // The forged record's one master is a null reference (two zero bytes) before the GUID; put the
    // entry's own record there instead.
    Archive entryBytes;
    entryBytes.writeObject(entry);
    const auto guid = platform::com::guidToBytes(red->GetGuid());
    // The last occurrence is wanted: the forged class is written after the red one, so its entry
    // holds the final copy of this GUID.
    auto at = std::find_end(bytes.begin(), bytes.end(), guid.begin(), guid.end());
    ASSERT_NE(at, bytes.end());
    at -= 2;
    ASSERT_EQ(at[0], 0);
    ASSERT_EQ(at[1], 0);
    if (entry == r) {
      // The red class wrote r as the body's first object after the root: index 2 in the archive.
      const std::vector<std::uint8_t> backReference = {0x02, 0x00};
      bytes.erase(at, at + 2);
      bytes.insert(bytes.begin() + (at - bytes.begin()), backReference.begin(), backReference.end());
    } else {
      // The position is kept as an index because erase and insert invalidate iterators.
      const auto pos = at - bytes.begin();
      bytes.erase(bytes.begin() + pos, bytes.begin() + pos + 2);
      bytes.insert(bytes.begin() + pos, entryBytes.bytes().begin(), entryBytes.bytes().end());
    }
    std::string error;
    CVTXLayer* copy = reload(bytes, &error);
    EXPECT_NE(error, "");
    // A bad entry fails the whole read: an error is reported and the layer is left without
    // classes.
    EXPECT_TRUE(copy->GetDrawOrder().empty());
    // The next round must start from the same layer, with this round's forged class gone.
    forged->Delete();
  }
}
