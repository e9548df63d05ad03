/*
 * Builds shapes in a real engine document and reads them back through the engine's interfaces. The
 * WholeCity tests share one load of the full data set and just read it, while each MapBuilders
 * test makes a document of its own. Captions and casings have no name, so they are found by
 * position: the shapes are listed in id order, and ids follow creation, so the one before a
 * building or main street is its caption or casing.
 */
#include "main/map/map_builders.h"
#include "main/map/map_document_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "engine/automation/automation.h"
#include "engine/document/layer.h"
#include "engine/document/document_testing.h"
#include "main/map/builtinmapdata.h"
#include "main/map/mapdatadriver.h"
#include "platform/com/bstr.h"
#include "platform/gfx/gui_app_for_tests.h"

namespace torvel_map {
namespace {

using platform::com::Bstr;
using platform::com::ComPtr;

// The BSTR returned belongs to the caller; adopt takes it over, so it is freed with the temporary.
std::string nameOf(IShape& s) {
  BSTR b = nullptr;
  s.get_Name(&b);
  return Bstr::adopt(b).cp1251();
}

// Two interface pointers to one COM object may differ. Identity is promised just for the pointer
// that a query for IUnknown returns, so both sides are reduced to that first.
bool sameObject(IUnknown* a, IUnknown* b) {
  ComPtr<IUnknown> x, y;
  a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(x.put()));
  b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(y.put()));
  return x.get() == y.get();
}

// A shape's parent is the class it was made from; a shape that reports no parent counts as not in
// the class.
template <class C>
bool inClass(IShape& s, const ComPtr<C>& cls) {
  ComPtr<IClass> parent;
  s.get_Parent(parent.put());
  return parent && sameObject(parent.get(), cls.get());
}

bool custom(IShape& s) {
  VARIANT_BOOL v = VARIANT_FALSE;
  s.get_CustomDraw(&v);
  return v == VARIANT_TRUE;
}

ComPtr<IStyles> stylesOf(IShape& s) {
  ComPtr<IStyles> st;
  s.get_Styles(st.put());
  return st;
}

// The result stays -1 for a shape that is neither polygon nor line, which keeps it apart from one
// with 0 nodes.
long nodes(IShape& s) {
  LONG n = -1;
  if (auto p = ComPtr<IShape>(&s).as<IPolygon>()) p->get_NodesCount(&n);
  if (auto l = ComPtr<IShape>(&s).as<ILine>()) l->get_NodesCount(&n);
  return n;
}

OLE_COLOR colour(IStyles& st) {
  OLE_COLOR c = 0;
  st.get_Color(&c);
  return c;
}
OLE_COLOR contour(IStyles& st) {
  OLE_COLOR c = 0;
  st.get_ContourColor(&c);
  return c;
}
double penWidth(IStyles& st) {
  double w = 0;
  st.get_PenWidth(&w);
  return w;
}

// The whole city, built once: the worked records and the totals per layer.
class WholeCity : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The city outlives the local builders, which merely refer to its templates and table.
    city = new MapDocument;
    MapBuilders builders(city->templates, city->table);
    torvel_data::MapDataDriver(torvel_data::fullMapData(), city->table, builders, city->photos);
    for (auto& s : city->all()) {
      const std::string n = nameOf(*s);
      // Unnamed shapes are kept out of the map and are reachable through the list alone. If two
      // shapes had the same name, the later one would take the place.
      if (!n.empty()) byName[n] = s;
      shapes.push_back(s);
    }
  }
  static void TearDownTestSuite() {
    // The shape pointers are let go before the document they belong to is deleted.
    byName.clear();
    shapes.clear();
    delete city;
  }
  // Comparing raw pointers is enough because byName and shapes hold copies of the same pointer. A
  // shape not found gives the list's size, one past the last valid index.
  static size_t indexOf(IShape* s) {
    for (size_t i = 0; i < shapes.size(); ++i)
      if (shapes[i].get() == s) return i;
    return shapes.size();
  }
  static inline MapDocument* city = nullptr;
  static inline std::map<std::string, ComPtr<IShape>> byName;
  static inline std::vector<ComPtr<IShape>> shapes;
};

TEST_F(WholeCity, BuildingWithItsHouseNumber) {
  auto& poly = byName.at("gis|1194");
  EXPECT_EQ(nodes(*poly), 5);
  EXPECT_EQ(city->layerOf(*poly), "Buildings");
  EXPECT_TRUE(inClass(*poly, city->templates.PolygonClasses[29]));
  // No own styles: the building is still drawn by its template.
  EXPECT_FALSE(custom(*poly));
  LONG id = 0;
  poly->get_ID(&id);
  EXPECT_EQ(city->table.at(1194).shapeId, id);
  // The caption comes just before its building, centred on the object's centre.
  const size_t at = indexOf(poly.get());
  // Index 0 would have no shape before it, and at - 1 would wrap round to a huge number.
  ASSERT_GT(at, 0u);
  auto& caption = shapes[at - 1];
  EXPECT_EQ(nameOf(*caption), "");
  EXPECT_TRUE(inClass(*caption, city->templates.TextClass61));
  EXPECT_EQ(Bstr::adopt([&] { BSTR b = nullptr; caption.as<IText>()->get_Text(&b); return b; }()).cp1251(), "16");
  double left = 0, top = 0, w = 0, h = 0;
  caption->get_AreaLeft(&left);
  caption->get_AreaTop(&top);
  caption->get_AreaWidth(&w);
  caption->get_AreaHeight(&h);
  // The area's middle is compared, not its corner, because the builder moves the caption by half
  // its measured size.
  EXPECT_NEAR(left + w / 2, 10.09593207, 1e-6);
  EXPECT_NEAR(top + h / 2, 7.02578447, 1e-6);
}

TEST_F(WholeCity, DistrictWithOwnFillAndNoCaption) {
  auto& poly = byName.at("gis|8359");
  EXPECT_EQ(city->layerOf(*poly), "Rayons");
  ASSERT_TRUE(custom(*poly));
  EXPECT_EQ(colour(*stylesOf(*poly)), 15460826u);
  const size_t at = indexOf(poly.get());
  ASSERT_GT(at, 0u);
  EXPECT_NE(nameOf(*shapes[at - 1]), "");  // the shape before is the previous record, not a caption
}

TEST_F(WholeCity, OutlinedCaptionArea) {
  auto& outlined = byName.at("gis|8450");
  EXPECT_EQ(nodes(*outlined), 21);
  EXPECT_EQ(city->layerOf(*outlined), "Captions");
  auto st = stylesOf(*outlined);
  VARIANT_BOOL nullPen = VARIANT_TRUE;
  st->get_NullPen(&nullPen);
  EXPECT_EQ(nullPen, VARIANT_FALSE);
  // White, with 255 in each channel.
  EXPECT_EQ(contour(*st), 16777215u);
  EXPECT_DOUBLE_EQ(penWidth(*st), 0.01);
  auto& plain = byName.at("gis|8451");
  // The variable holds VARIANT_FALSE from the check above, so a true value has to come from this
  // shape.
  stylesOf(*plain)->get_NullPen(&nullPen);
  EXPECT_EQ(nullPen, VARIANT_TRUE);  // a fill of its own leaves the template's missing outline
}

TEST_F(WholeCity, MainStreetHasCasingBelowItsLine) {
  auto& line = byName.at("4611");
  // Lines leave the table alone, so the entry still has its initial 0.
  EXPECT_EQ(city->table.at(4611).shapeId, 0);
  const size_t at = indexOf(line.get());
  ASSERT_GT(at, 0u);
  auto& casing = shapes[at - 1];
  EXPECT_EQ(nameOf(*casing), "");
  EXPECT_EQ(nodes(*casing), 3);
  auto cs = stylesOf(*casing);
  KvtPenStyleEnum style{};
  cs->get_PenStyle(&style);
  EXPECT_EQ(static_cast<int>(style), 0);
  // 1.4 times the line's own 0.00333333.
  EXPECT_NEAR(penWidth(*cs), 0.004666662, 1e-9);
  EXPECT_EQ(contour(*cs), 4210752u);
  auto ls = stylesOf(*line);
  EXPECT_NEAR(penWidth(*ls), 0.00333333, 1e-9);
  ls->get_PenStyle(&style);
  EXPECT_EQ(static_cast<int>(style), 1);  // the template's dashes
  EXPECT_EQ(contour(*ls), 16448250u);
  EXPECT_TRUE(inClass(*casing, city->templates.LineClasses[35]));
  EXPECT_TRUE(inClass(*line, city->templates.LineClasses[35]));
}

// These lines have styles of their own, so the test makes sure that the record's width was not
// written into them.
TEST_F(WholeCity, RailwaysKeepTheTemplateWidth) {
  int seen = 0;
  for (auto& s : shapes)
    if (inClass(*s, city->templates.LineClasses[33])) {
      ++seen;
      EXPECT_DOUBLE_EQ(penWidth(*stylesOf(*s)), 0.00376188976378) << nameOf(*s);
    }
  // Without this the test would also pass on a city with no railways.
  EXPECT_GT(seen, 0);
}

// Sorts the shapes by what the builders leave on them. A line without a name is a casing. A text
// without styles of its own is a house number, since AddText gives its texts their own and AddPoly
// does not.
TEST_F(WholeCity, Totals) {
  std::map<std::string, int> polygons, lines, texts;
  int named = 0, houseNumbers = 0, casings = 0;
  for (auto& s : shapes) {
    const std::string layer = city->layerOf(*s);
    if (s.as<IPolygon>()) ++polygons[layer];
    if (s.as<ILine>()) {
      ++lines[layer];
      if (nameOf(*s).empty()) ++casings;
    }
    if (s.as<IText>()) {
      ++texts[layer];
      if (!custom(*s)) ++houseNumbers;
    }
    if (nameOf(*s).rfind("gis|", 0) == 0) ++named;
  }
  int stored = 0;
  // Counts the polygons from the table's side. If two polygon records had the same id, the second
  // would overwrite the first one's entry and this total would fall below the count of names.
  for (int id = 1; id <= torvel_data::MapObjectTable::kUpperBound; ++id) stored += city->table.at(id).shapeId != 0;
  EXPECT_EQ(stored, 8190);
  EXPECT_EQ(named, 8190);
  EXPECT_EQ(polygons["Buildings"], 4012);
  EXPECT_EQ(polygons["Rayons"], 64);
  EXPECT_EQ(polygons["Misc"], 1501);
  // Line totals include the casings, which are also counted on their own.
  EXPECT_EQ(lines["Roads"], 712);
  EXPECT_EQ(casings, 68);
  EXPECT_EQ(lines["Captions"], 379);
  EXPECT_EQ(texts["Captions"], 1732);
  EXPECT_EQ(houseNumbers, 1381);
}

TEST_F(WholeCity, Captions) {
  // Captions carry no name; find them by their class, colour and size.
  ComPtr<IShape> found;
  for (auto& s : shapes)
    if (inClass(*s, city->templates.TextClass62) && colour(*stylesOf(*s)) == 6043958u) {
      double size = 0;
      stylesOf(*s)->get_FontSize(&size);
      double angle = 0;
      s->get_Angle(&angle);
      // Type and colour may fit several captions, so size and angle narrow the choice. The test
      // asks just whether one exists; with several matches the last is kept.
      if (size == 0.05 && std::abs(angle - 0.200712863979348) < 1e-9) found = s;
    }
  EXPECT_TRUE(found) << "caption of 1247";
}

TEST(MapBuilders, BadRecordsThrowBeforeAnyEngineCall) {
  MapDocument d;
  // Type 1 has a polygon template but no line template, so id 100 serves both the unequal lists
  // and a refused line. Ids 101 to 103 have types without a template in the list they are tried
  // against.
  d.table.at(100).typeCode = 1;
  d.table.at(101).typeCode = 16;
  d.table.at(102).typeCode = 17;
  d.table.at(103).typeCode = 37;
  d.table.at(104).typeCode = 64;
  MapBuilders b(d.templates, d.table);
  const std::vector<double> x{1, 2, 2}, y{1, 1, 2}, shortY{1, 1};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"id 0", [&] { b.AddPoly(x, y, 0, 0, 0, 0); }},
      {"id 22845", [&] { b.AddPoly(x, y, 22845, 0, 0, 0); }},
      {"id NaN", [&] { b.AddPoly(x, y, nan, 0, 0, 0); }},
      {"poly type 16", [&] { b.AddPoly(x, y, 101, 0, 0, 0); }},
      {"poly2 type 17", [&] { b.AddPoly2(x, y, 102, 1, 1, 1); }},
      {"line type 37", [&] { b.AddLine(x, y, 103, 0, 0, 0.01, 0); }},
      {"line type 1", [&] { b.AddLine(x, y, 100, 0, 0, 0.01, 0); }},
      {"unequal lists", [&] { b.AddPoly(x, shortY, 100, 0, 0, 0); }},
      {"text id NaN", [&] { b.AddText(0, 0, nan, "a", 0, 0, 0.01); }},
  };
  // Accepts whatever exception type comes, since a bad id need not fail with the same type as a
  // missing template.
  for (auto& c : cases) EXPECT_ANY_THROW(c.call()) << c.what;
  b.AddText(0, 0, 104, "a", 0, 0, 0.01);  // type 64 draws nothing and is no error
  // An empty document shows that the refusals came before a shape was created, not after.
  EXPECT_TRUE(d.all().empty());
  EXPECT_EQ(d.table.at(100).shapeId, 0);
}

TEST(MapBuilders, IdsRoundHalfToEven) {
  MapDocument d;
  for (int id : {2, 3, 4}) d.table.at(id).typeCode = 1;
  MapBuilders b(d.templates, d.table);
  const std::vector<double> x{1, 2, 2}, y{1, 1, 2};
  b.AddPoly(x, y, 2.5, 0, 0, 0);
  b.AddPoly(x, y, 3.5, 0, 0, 0);
  EXPECT_NE(d.table.at(2).shapeId, 0);
  EXPECT_NE(d.table.at(4).shapeId, 0);
  // Rounding halves away from zero would have sent 2.5 here.
  EXPECT_EQ(d.table.at(3).shapeId, 0);
  EXPECT_EQ(nameOf(*d.shape(d.table.at(4).shapeId)), "gis|4");
}

TEST(MapBuilders, Poly2StylesAndBlackText) {
  MapDocument d;
  d.table.at(5).typeCode = 66;
  d.table.at(6).typeCode = 66;
  d.table.at(7).typeCode = 63;
  d.table.at(8).typeCode = 1;
  d.table.at(8).house = "н/д";
  d.table.at(9).typeCode = 23;
  d.table.at(9).house = "3";
  MapBuilders b(d.templates, d.table);
  const std::vector<double> x{1, 2, 2}, y{1, 1, 2};
  b.AddPoly2(x, y, 5, 0, 0, 0);
  auto plain = d.shape(d.table.at(5).shapeId);
  // With all three style arguments 0 the shape must not be given styles of its own.
  EXPECT_FALSE(custom(*plain));
  // No fill, a white contour and a pen width of 7, which must come out as the fixed 0.01.
  b.AddPoly2(x, y, 6, 0, 16777215, 7);
  auto outlined = d.shape(d.table.at(6).shapeId);
  ASSERT_TRUE(custom(*outlined));
  VARIANT_BOOL nullPen = VARIANT_TRUE;
  stylesOf(*outlined)->get_NullPen(&nullPen);
  EXPECT_EQ(nullPen, VARIANT_FALSE);
  EXPECT_EQ(contour(*stylesOf(*outlined)), 16777215u);
  EXPECT_DOUBLE_EQ(penWidth(*stylesOf(*outlined)), 0.01);
  const size_t before = d.all().size();
  b.AddText(3, 4, 7, "x", 0, 0, 0.02);
  auto texts = d.all();
  ASSERT_EQ(texts.size(), before + 1);
  // Colour 0 has to arrive as black.
  EXPECT_EQ(colour(*stylesOf(*texts.back())), 0u);
  // "н/д" gets its caption; type 23 never does.
  b.AddPoly(x, y, 8, 1.5, 1.5, 0);
  b.AddPoly(x, y, 9, 1.5, 1.5, 0);
  // Three more shapes: a caption and a polygon for id 8, a polygon alone for id 9.
  EXPECT_EQ(d.all().size(), before + 1 + 3);
}

TEST(MapBuilders, TemplateColoursAndPictures) {
  MapDocument d;
  // The two colours differ, as do the trade fill and contour, so swapped arguments would show.
  SetForestStyle(d.templates, 111, 222, 2);
  SetTradeColor(d.templates, 333, 444);
  auto styles = [&](int type) {
    ComPtr<IStyles> s;
    d.templates.PolygonClasses[type]->get_Styles(s.put());
    return s;
  };
  EXPECT_EQ(colour(*styles(24)), 111u);
  EXPECT_EQ(colour(*styles(25)), 222u);
  KvtContourKindEnum kind{};
  styles(25)->get_ContourKind(&kind);
  EXPECT_EQ(static_cast<int>(kind), 2);
  EXPECT_EQ(colour(*styles(20)), 333u);
  EXPECT_EQ(contour(*styles(20)), 444u);
  MapBuilders b(d.templates, d.table);
  b.AddPicture(1, 2, 0.5, 0.25, "html/misc/sign_stela_52x.png");
  auto all = d.all();
  // Changing the templates' styles creates no shapes, so the picture is alone in the document.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(inClass(*all[0], d.templates.PictureClass));
  double w = 0;
  all[0]->get_AreaWidth(&w);
  // Width and height were given different values, so an exchange of the two would be caught.
  EXPECT_DOUBLE_EQ(w, 0.5);
}

}  // namespace
}  // namespace torvel_map
