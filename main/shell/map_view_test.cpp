#include "main/shell/map_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

#include "engine/automation/lineforge_foundation_stubs.h"
#include "main/cards/card_store.h"
#include "main/map/map_document_test.h"
#include "platform/com/bstr.h"
#include "platform/text/cp1251.h"
#include "main/shell/Form1.h"
#include "main/shell/log.h"
#include "main/shell/torvel_button.h"
#include "main/shell/torvel_main.h"
#include "platform/sys/exit.h"
#include "platform/ui/mouse.h"
#include "platform/ui/widgets_app_for_tests.h"

namespace {

namespace fs = std::filesystem;
using platform::com::ComObject;
using platform::com::ComPtr;

// The map view with its marker and photo calls noted.
class NotingMapView : public MapView {
 public:
  std::vector<std::string> calls;
  bool drawStars = false;  // else the stars are only noted
  torvel_map::MapDocument* doc = nullptr;
  // Layers are known by name here; the engine's own hit test answers.
  ComPtr<IShape> FindOnLayer(Form1&, const std::string& layer, double x, double y) override {
    auto it = doc->layerByName.find(layer);
    if (it == doc->layerByName.end()) return {};
    CVTXObject* found = it->second->FindToSelect(CDPoint{x, y});
    return found ? found->GetInterface() : ComPtr<IShape>{};
  }
  void DrawMarkers(Form1& form, bool keepView) override {
    calls.push_back(keepView ? "DrawMarkers True" : "DrawMarkers False");
    if (drawStars) MapView::DrawMarkers(form, keepView);
  }
  void RemoveMapPhotos(Form1&) override { calls.push_back("RemoveMapPhotos"); }
  void ShowPhotoViewer(Form1&, const std::string& photos, const std::string& id) override {
    calls.push_back("ShowPhotoViewer " + photos + " " + id);
  }
};

class NotingEditor : public CardEditorLink {
 public:
  std::vector<std::string>& calls;
  explicit NotingEditor(std::vector<std::string>& c) : calls(c) {}
  void SetGCart(const std::string& id) override { calls.push_back("SetGCart " + id); }
  void FindColor(std::uint32_t colour) override { calls.push_back("FindColor " + std::to_string(colour)); }
};

class Zoom : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::ensureWidgetsApp();
    char tmpl[] = "/tmp/map_view_test_XXXXXX";
    root = ::mkdtemp(tmpl);
    fs::create_directories(root / "log");
    ::setenv("QELVAR_SETTINGS_FILE", (root / "settings.ini").c_str(), 1);
    torvel_main::State() = torvel_main::ProgramState{};
    torvel_main::State().AppFolder = root.string() + "/";
    torvel_main::State().LogModeOn = true;
    torvel_main::ResetLog();
    torvel_main::SetLogWindowSink([this](const std::string& line) { logged.push_back(line); });
    Form1Services services;
    services.scheduler = &scheduler;
    services.exit = &exit;
    auto view = std::make_unique<NotingMapView>();
    map = view.get();
    map->doc = &doc;
    services.mapView = std::move(view);
    services.availableScreen = [] { return QSize(1920, 1080); };
    services.cards = &store;
    services.editor = std::make_unique<NotingEditor>(editorCalls);
    services.mapData.table = &objects;
    form = std::make_unique<Form1>(std::move(services));
    form->MapWindow->resize(1000, 700);
    form->Doc = doc.doc;
    form->Templates = doc.templates;
    torvel_map::ConfigureDocument(*doc.doc, true);
    centre->result = platform::com::Variant(7.5);  // both X and Y read 7.5
    window->result = platform::com::Variant(static_cast<IUnknown*>(static_cast<IPoint*>(centre.get())));
    form->Wnd = ComPtr<IWindow>(window);
  }
  void TearDown() override {
    torvel_main::SetLogWindowSink(nullptr);
    form.reset();
    torvel_main::State() = torvel_main::ProgramState{};
    fs::remove_all(root);
  }
  double scale() {
    double s = 0;
    doc.doc->get_CurrentScale(&s);
    return s;
  }
  void setScale(double s) { doc.doc->put_CurrentScale(s); }
  // The centre's puts since the last look, as "X v" / "Y v".
  std::vector<std::string> centrePuts() {
    std::vector<std::string> out;
    for (const auto& c : centre->calls)
      if (c.member == "put_X" || c.member == "put_Y") out.push_back(c.member.substr(4) + " " + ScaleText(c.args[0].dblVal));
    centre->calls.clear();
    return out;
  }
  bool outlined(int type) {
    ComPtr<IStyles> s;
    doc.templates.PolygonClasses[type]->get_Styles(s.put());
    VARIANT_BOOL nullPen = VARIANT_TRUE;
    s->get_NullPen(&nullPen);
    return nullPen == VARIANT_FALSE;
  }

  fs::path root;
  CardStore store;
  torvel_data::MapObjectTable objects;
  platform::sys::RecordingExit exit;
  platform::ui::FakeScheduler scheduler;
  torvel_map::MapDocument doc;
  ComPtr<ComObject<LineforgeFoundation::stubs::IPointStub>> centre =
      ComObject<LineforgeFoundation::stubs::IPointStub>::create();
  ComPtr<ComObject<LineforgeFoundation::stubs::IWindowStub>> window =
      ComObject<LineforgeFoundation::stubs::IWindowStub>::create();
  std::vector<std::string> logged;
  std::vector<std::string> editorCalls;
  NotingMapView* map = nullptr;
  std::unique_ptr<Form1> form;
};

TEST_F(Zoom, ButtonsWheelAndPansKeepTheCentre) {
  map->Interface_MapControls(*form);
  setScale(10);
  centre->calls.clear();
  form->MapPlus->Click();
  EXPECT_DOUBLE_EQ(scale(), 8);
  EXPECT_EQ(centrePuts(), (std::vector<std::string>{"X 7.5", "Y 7.5"}));
  form->MapMinus->Click();
  EXPECT_DOUBLE_EQ(scale(), 10);
  // Held for 450 ms: the press and two repeats 200 ms apart.
  platform::ui::sendMouse(form->MapPlus, platform::ui::MouseAction::Press, 2, 2);
  scheduler.advance(450);
  platform::ui::sendMouse(form->MapPlus, platform::ui::MouseAction::Release, 2, 2);
  scheduler.advance(1000);
  EXPECT_DOUBLE_EQ(scale(), 10 / (1.25 * 1.25 * 1.25));
  setScale(10);
  struct Case {
    int rotation;
    double expected;
  } wheel[] = {{120, 10 / 1.5}, {-120, 10}, {0, 15}};
  for (const auto& c : wheel) {
    map->MouseWheel2(*form, 0, c.rotation, 0, 0);
    EXPECT_DOUBLE_EQ(scale(), c.expected) << c.rotation;
  }
  centre->calls.clear();
  form->MapUp->Click();
  form->MapRight->Click();
  EXPECT_EQ(centrePuts(), (std::vector<std::string>{"X 7.5", "Y 7.4", "X 7.6", "Y 7.5"}));
}

TEST_F(Zoom, LimitsAndButtonStates) {
  map->ZoomMap(*form, 1000);
  EXPECT_DOUBLE_EQ(scale(), 60);
  EXPECT_TRUE(form->MapMinus->Disabled());
  EXPECT_FALSE(form->MapPlus->Disabled());
  // A jump from the farthest to the closest scale leaves zooming out possible.
  map->ZoomMap(*form, 0.5);
  EXPECT_DOUBLE_EQ(scale(), 1.5);
  EXPECT_TRUE(form->MapPlus->Disabled());
  EXPECT_FALSE(form->MapMinus->Disabled());
  map->ZoomMap(*form, 20);
  EXPECT_FALSE(form->MapPlus->Disabled());
  EXPECT_FALSE(form->MapMinus->Disabled());
  for (double bad : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    map->ZoomMap(*form, bad);
    EXPECT_DOUBLE_EQ(scale(), 20) << bad;
  }
}

TEST_F(Zoom, ScaleChangeLogsRedrawsAndSwitchesOutlines) {
  // The landmark pictures of the real engine document, made again at every change.
  auto pictures = [&] {
    ComPtr<IShapes> shapes;
    LONG n = -1;
    if (SUCCEEDED(doc.templates.PictureClass->get_Shapes(shapes.put())) && shapes) shapes->get_Count(&n);
    return n;
  };
  auto redraws = [&] {
    return std::count_if(logged.begin(), logged.end(),
                         [](const std::string& l) { return l.find("Map    PicturesRedrawTime    ") != std::string::npos; });
  };
  setScale(4.9);
  map->ScaleChange(*form);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[0].find("Map    ScaleChange    4.9"), std::string::npos) << logged[0];
  EXPECT_EQ(redraws(), 1);
  EXPECT_EQ(pictures(), 4);
  EXPECT_EQ(map->calls, (std::vector<std::string>{"RemoveMapPhotos", "DrawMarkers True"}));
  EXPECT_DOUBLE_EQ(map->SavedScale, 4.9);
  EXPECT_TRUE(outlined(29));
  setScale(5);
  map->ScaleChange(*form);
  for (int type : {1, 2, 3, 5, 20, 21, 23, 6, 7, 4, 29}) EXPECT_FALSE(outlined(type)) << type;
  EXPECT_TRUE(map->OutlinesHidden);
  setScale(4.9);
  map->ScaleChange(*form);
  for (int type : {1, 2, 3, 5, 20, 21, 23, 6, 7, 4, 29}) EXPECT_TRUE(outlined(type)) << type;
  // Outlines of other templates are never touched.
  EXPECT_TRUE(outlined(11));

  // The old pictures went each time.
  EXPECT_EQ(redraws(), 3);
  EXPECT_EQ(pictures(), 4);

  // Fitting the view, a scale set by code and the load leave the stars alone; only the load
  // leaves the landmarks too.
  for (bool* flag : {&form->FittingView, &form->ScaleByCode, &form->MapLoading}) {
    map->calls.clear();
    logged.clear();
    *flag = true;
    map->ScaleChange(*form);
    EXPECT_EQ(map->calls, (std::vector<std::string>{"RemoveMapPhotos"}));
    EXPECT_EQ(redraws(), flag == &form->MapLoading ? 0 : 1);
    *flag = false;
  }
}

TEST_F(Zoom, ButtonsFollowTheSetting) {
  torvel_main::State().MapControlsOn = true;
  map->Interface_MapControls(*form);
  EXPECT_TRUE(map->MapButtonsShown);
  EXPECT_FALSE(form->MapPlus->isHidden());
  torvel_main::State().MapControlsOn = false;
  torvel_main::State().KioskModeOn = true;
  map->Interface_MapControls(*form);
  EXPECT_TRUE(form->MapPlus->isHidden());
  EXPECT_TRUE(form->MapDown->isHidden());
}

class Markers : public Zoom {
 protected:
  void SetUp() override {
    Zoom::SetUp();
    map->drawStars = true;
    building(10, 5, 5);
    building(11, 7, 5.5);
    building(12, 6, 6);
    objects.at(13).centreX = 9;  // never written by the map: no type code
    objects.at(13).centreY = 9;
  }
  void building(int id, double x, double y) {
    objects.at(id).typeCode = 1;
    objects.at(id).centreX = x;
    objects.at(id).centreY = y;
  }
  void card(const char* sortClass, std::vector<std::int32_t> buildings) {
    CartRecord c;
    c.SortClass = sortClass;
    for (auto b : buildings) {
      c.Addresses.push_back({});
      c.Addresses.back().BuildingId = b;
    }
    store.carts.Append(c);
  }
  void mark(std::vector<std::int32_t> cards) {
    form->MarkedCarts = {1, cards};
    form->FoundCartCount = static_cast<long>(cards.size());
  }
  struct Star {
    std::string name;
    std::vector<std::pair<double, double>> nodes;
  };
  std::vector<Star> stars() {
    std::vector<Star> out;
    for (auto& shape : doc.all()) {
      BSTR b = nullptr;
      shape->get_Name(&b);
      Star star{platform::com::Bstr::adopt(b).cp1251(), {}};
      if (star.name.rfind("mrk|", 0) != 0) continue;
      auto p = shape.as<IPolygon>();
      LONG n = 0;
      p->get_NodesCount(&n);
      for (LONG i = 0; i < n; ++i) {
        double x = 0, y = 0;
        p->get_NodeX(i, &x);
        p->get_NodeY(i, &y);
        star.nodes.emplace_back(x, y);
      }
      out.push_back(star);
    }
    return out;
  }
  bool classVisible() {
    VARIANT_BOOL v = VARIANT_FALSE;
    doc.templates.MarkerClass->get_Visible(&v);
    return v == VARIANT_TRUE;
  }
};

TEST_F(Markers, StarsKeepTheirSizeOnScreen) {
  card("1", {10});
  mark({1});
  setScale(10);
  map->DrawMarkers(*form, true);
  auto drawn = stars();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].name, "mrk|1");
  ASSERT_EQ(drawn[0].nodes.size(), 10u);
  const double k = 0.00015 * 10, c = 5 - 0.008;
  EXPECT_NEAR(drawn[0].nodes[0].first, c, 1e-12);
  EXPECT_NEAR(drawn[0].nodes[0].second, c - 20 * k, 1e-12);
  EXPECT_NEAR(drawn[0].nodes[2].first, c + 21.029 * k, 1e-12);
  EXPECT_NEAR(drawn[0].nodes[2].second, c - 5.279 * k, 1e-12);
  EXPECT_NEAR(drawn[0].nodes[9].first, c - 4.964 * k, 1e-12);
  // At twice the scale the old star goes and the new one is twice as large. Every shape of the
  // marker class goes, also one this view did not draw.
  ComPtr<IPolygon> stray;
  ASSERT_TRUE(SUCCEEDED(doc.templates.MarkerClass->CreateEmpty(stray.put())) && stray);
  for (double d : {0.0, 0.1, 0.2}) stray->AddNode(1 + d, 1 + d * d, -1);
  stray->put_Name(platform::com::Bstr::fromCp1251("mrk|7").get());
  ASSERT_EQ(stars().size(), 2u);
  setScale(20);
  map->DrawMarkers(*form, true);
  drawn = stars();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_NEAR(drawn[0].nodes[0].second, c - 40 * k, 1e-12);
  EXPECT_DOUBLE_EQ(scale(), 20);  // keeping the view
}

TEST_F(Markers, TheViewFitsTheMarkedBuildings) {
  card("1", {10, 11});
  card("5", {12});     // sort class 5 never gets stars
  card("3", {13, 0});  // an entry the map never wrote, and no building
  card("3", {10});     // a shared building: one star per card
  mark({1, 2, 3, 4, 99});
  setScale(30);
  centre->calls.clear();
  map->DrawMarkers(*form, false);
  EXPECT_NEAR(scale(), 9.0708661, 1e-7);
  EXPECT_EQ(centrePuts(), (std::vector<std::string>{"X 6", "Y 5.25"}));
  auto drawn = stars();
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[2].name, "mrk|4");
  EXPECT_TRUE(classVisible());

  // One building: the closest scale.
  mark({4});
  map->DrawMarkers(*form, false);
  EXPECT_DOUBLE_EQ(scale(), 1.5);
  EXPECT_EQ(stars().size(), 1u);

  // Only cards without stars: the old stars go, the view stays.
  mark({2});
  map->DrawMarkers(*form, false);
  EXPECT_TRUE(stars().empty());
  EXPECT_DOUBLE_EQ(scale(), 1.5);
}

TEST_F(Markers, NothingFoundOnlyLogs) {
  card("1", {10});
  form->MarkedCarts = {1, {1}};
  form->FoundCartCount = 0;
  setScale(30);
  logged.clear();
  map->DrawMarkers(*form, false);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("Markers    DrawAndShow    0    False"), std::string::npos) << logged[0];
  EXPECT_TRUE(stars().empty());
  EXPECT_DOUBLE_EQ(scale(), 30);
}

TEST_F(Markers, BlinkSixTimesThenStayShown) {
  card("1", {10, 11});
  mark({1});
  map->DrawMarkers(*form, false);
  ASSERT_TRUE(map->MarkersBlinking());
  std::vector<bool> seen;
  for (int i = 0; i < 6; ++i) {
    scheduler.advance(500);
    seen.push_back(classVisible());
  }
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true, false, true}));
  EXPECT_FALSE(map->MarkersBlinking());
  scheduler.advance(2000);
  EXPECT_TRUE(classVisible());

  // Ticks during a pane slide do not count; a stop leaves the stars shown.
  map->DrawMarkers(*form, false);
  form->PaneSliding = true;
  scheduler.advance(1500);
  EXPECT_TRUE(classVisible());
  form->PaneSliding = false;
  scheduler.advance(500);
  EXPECT_FALSE(classVisible());
  map->StopMarkersBlink(*form);
  EXPECT_TRUE(classVisible());
  EXPECT_FALSE(map->MarkersBlinking());
}

// A small map: two buildings of one street, one of another, two districts.
class Mouse : public Zoom {
 protected:
  void SetUp() override {
    Zoom::SetUp();
    form->Layers = {"Photo", "Captions", "Buildings", "Misc", "Roads", "Base", "Rayons"};
    torvel_map::MapBuilders b(doc.templates, objects);
    const std::string street = platform::text::fromUtf8("ул. Набережная");
    entry(100, 1, street, "16", 3);
    entry(101, 1, street, "", 5);
    entry(102, 1, "other", "2", 1);
    entry(200, 18, "", "", 0);
    entry(201, 18, "", "", 0);
    square(b, 100, 5, 5, 0.1);
    square(b, 101, 6, 5, 0.1);
    square(b, 102, 5, 6, 0.1);
    square(b, 200, 0, 0, 4);
    square(b, 201, 10, 0, 4);
    // A district drawn black: its colour must come back as well.
    auto black = shape(201);
    black->put_CustomDraw(VARIANT_TRUE);
    styles(*black)->put_Color(0);
    setScale(1.5);
    map->SavedScale = 1.5;
  }
  void entry(int id, int type, std::string street, std::string house, int colour) {
    auto& e = objects.at(id);
    e.typeCode = type;
    e.street = std::move(street);
    e.house = std::move(house);
    e.colourIndex = colour;
  }
  void square(torvel_map::MapBuilders& b, int id, double x, double y, double size) {
    b.AddPoly({x, x + size, x + size, x}, {y, y, y + size, y + size}, id, x + size / 2, y + size / 2, 0);
  }
  ComPtr<IShape> shape(int id) { return doc.shape(objects.at(id).shapeId); }
  static ComPtr<IStyles> styles(IShape& s) {
    ComPtr<IStyles> st;
    s.get_Styles(st.put());
    return st;
  }
  static bool own(IShape& s) {
    VARIANT_BOOL v = VARIANT_FALSE;
    s.get_CustomDraw(&v);
    return v == VARIANT_TRUE;
  }
  // The shape's own fill; all bits set while it draws with its class's styles.
  static OLE_COLOR fill(IShape& s) {
    OLE_COLOR c = 0xFFFFFFFF;
    if (auto st = styles(s)) st->get_Color(&c);
    return c;
  }
  std::vector<std::string> actions() {
    std::vector<std::string> out;
    for (const auto& a : torvel_main::UserActionList().items) out.push_back(a.size() > 27 ? a.substr(27) : a);
    return out;
  }
  // A document distance of n pixels at the current scale.
  double px(double n) { return n * scale() / (96 / 0.0254); }
  void press(double x, double y) { map->WindowMouse(*form, 2, 1, x, y); }
  void move(double x, double y) { map->WindowMouse(*form, 1, 0, x, y); }
  void release(double x, double y) { map->WindowMouse(*form, 3, 0, x, y); }
};

TEST_F(Mouse, ABuildingClickSearchesTheBuilding) {
  press(5.05, 5.05);
  move(5.05 + px(5), 5.05);
  release(5.05 + px(5), 5.05);
  ASSERT_FALSE(actions().empty());
  EXPECT_EQ(actions().front(), "Map    Building    gis|100");
  EXPECT_EQ(form->tSearch->text(), QString::fromUtf8("ул. Набережная, 16"));
  EXPECT_TRUE(form->KeepViewOnBack);
  EXPECT_DOUBLE_EQ(form->BuildingClickX, 5.05 + px(5));
  // The street's buildings take their palette colours; the building itself is hatched.
  auto b = shape(100);
  EXPECT_EQ(fill(*b), torvel_data::paletteColour(3));
  EXPECT_EQ(fill(*shape(101)), torvel_data::paletteColour(5));
  EXPECT_FALSE(own(*shape(102)));
  KvtBrushStyleEnum brush{};
  styles(*b)->get_BrushStyle(&brush);
  EXPECT_EQ(static_cast<int>(brush), 2);
  KvtHatchStyleEnum hatch{};
  styles(*b)->get_HatchStyle(&hatch);
  EXPECT_EQ(static_cast<int>(hatch), 18);

  // A building without a number; the old one is un-hatched but keeps its own styles.
  press(6.05, 5.05);
  release(6.05, 5.05);
  EXPECT_EQ(form->tSearch->text(), QString::fromUtf8("ул. Набережная, отсутствует"));
  styles(*b)->get_BrushStyle(&brush);
  EXPECT_EQ(static_cast<int>(brush), 0);
  EXPECT_TRUE(own(*b));

  // Another street: the first street's colours go.
  press(5.05, 6.05);
  release(5.05, 6.05);
  EXPECT_TRUE(own(*shape(102)));
  EXPECT_FALSE(own(*shape(101)));
}

TEST_F(Mouse, BeyondTheThresholdADragKeepsThePointUnderThePointer) {
  centre->calls.clear();
  press(5.05, 5.05);
  move(5.05 + px(6), 5.05);
  release(5.05 + px(6), 5.05);
  EXPECT_TRUE(actions().empty());
  const auto puts = centrePuts();
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[0], "X " + ScaleText(7.5 - px(6)));
  EXPECT_EQ(puts[1], "Y 7.5");
  // A lone release is no click, and nothing happens while the map is built.
  release(5.05, 5.05);
  form->MapLoading = true;
  press(5.05, 5.05);
  release(5.05, 5.05);
  EXPECT_TRUE(actions().empty());
}

// The kiosk's idle reset while a drag is held: the press is forgotten, so later moves do not move
// the map and the release is no click; the district the pointer lit before is unlit; an open
// photo viewer closes.
TEST_F(Mouse, ReturnToStartForgetsAHeldPressAndClosesTheViewer) {
  setScale(20);
  map->SavedScale = 20;
  ComPtr<IStyles> cls;
  doc.templates.PolygonClasses[18]->get_Styles(cls.put());
  OLE_COLOR original = 0;
  cls->get_Color(&original);
  move(2, 2);
  ASSERT_NE(fill(*shape(200)), original);
  setScale(1.5);
  map->SavedScale = 1.5;
  struct Viewer : PhotoViewerLink {
    void Show(Form1&, const std::string&, const std::string&) override {}
    void Close() override { ++closed; }
    int closed = 0;
  };
  auto viewer = std::make_unique<Viewer>();
  const Viewer& v = *viewer;
  map->Viewer = std::move(viewer);
  press(5.05, 5.05);
  move(5.05 + px(20), 5.05);
  centre->calls.clear();
  map->ReturnToStart(*form);
  move(5.05 + px(40), 5.05);
  release(5.05, 5.05);
  EXPECT_TRUE(centrePuts().empty());
  EXPECT_TRUE(actions().empty());
  EXPECT_EQ(fill(*shape(200)), original);
  EXPECT_EQ(v.closed, 1);
}

TEST_F(Mouse, ThumbnailsSpreadUnderThePointerAndOpenTheViewerOnTheirList) {
  // Thumbnails without picture files are hit through a filled class.
  ComPtr<IStyles> classStyles;
  doc.templates.PhotoClass->get_Styles(classStyles.put());
  classStyles->put_NullBrush(VARIANT_FALSE);
  map->AddMapPhotos(*form, 8, 8, "0a1b2c3d 0a1b2c3e 0a1b2c3f");
  move(7.99, 7.98);  // over the first picture while the pile grows
  EXPECT_EQ(map->PhotoAnimationState(*form), "add faster");
  scheduler.advance(40);  // the second and third follow 20 ms apart
  EXPECT_EQ(map->PhotoAnimationState(*form), "add faster");
  scheduler.advance(20);
  EXPECT_EQ(map->PhotoAnimationState(*form), "full");
  move(7.99, 7.98);
  EXPECT_TRUE(map->Photos(*form).PhotoTimerOn());
  move(0.5, 9.5);  // off the pile: the three seconds run on
  scheduler.advance(3000);
  EXPECT_EQ(map->PhotoAnimationState(*form), "compact");
  move(7.99, 7.98);
  EXPECT_EQ(map->PhotoAnimationState(*form), "full");
  press(7.99, 7.98);
  release(7.99, 7.98);
  EXPECT_EQ(map->calls.back(), "ShowPhotoViewer 0a1b2c3d 0a1b2c3e 0a1b2c3f 0a1b2c3d");
}

TEST_F(Mouse, PhotosEmptyMapAndTheEditor) {
  ComPtr<IRectangle> photo;
  doc.templates.PhotoClass->Create(8, 8, 0.1, 0.1, nullptr, photo.put());
  photo->put_Name(platform::com::Bstr::fromCp1251("0a1b2c3d").get());
  // Drawn (so hit) without a picture file.
  photo->put_CustomDraw(VARIANT_TRUE);
  ComPtr<IStyles> photoStyles;
  photo->get_Styles(photoStyles.put());
  photoStyles->put_NullBrush(VARIANT_FALSE);
  press(8.05, 8.05);
  release(8.05, 8.05);
  EXPECT_EQ(actions(), (std::vector<std::string>{"Map    Photo    0a1b2c3d"}));
  VARIANT_BOOL selected = VARIANT_FALSE;
  photo->get_Selected(&selected);
  EXPECT_EQ(selected, VARIANT_TRUE);
  press(9.5, 9.5);
  release(9.5, 9.5);
  EXPECT_EQ(map->calls, (std::vector<std::string>{"ShowPhotoViewer 0a1b2c3d 0a1b2c3d", "RemoveMapPhotos"}));

  torvel_main::State().EditorModeOn = true;
  press(5.05, 5.05);
  release(5.05, 5.05);
  EXPECT_EQ(form->tSearch2->text(), "100");
  // The area takes in half the outline's pen.
  EXPECT_EQ(form->tSearch2->toolTip(), "x = 4.99975\ny = 4.99975\nw = 0.1005\nh = 0.1005");
  // A press with another button or a key held picks the colour of the shape's class (here the
  // building's, away from its house number).
  map->WindowMouse(*form, 2, 5, 5.005, 5.095);
  ComPtr<IStyles> cls;
  doc.templates.PolygonClasses[1]->get_Styles(cls.put());
  OLE_COLOR colour = 0;
  cls->get_Color(&colour);
  EXPECT_EQ(editorCalls, (std::vector<std::string>{"SetGCart G00100", "FindColor " + std::to_string(colour)}));
  EXPECT_TRUE(map->PickedShape);
}

TEST_F(Mouse, BuildingNamesWithoutAnIdAreOnlyLogged) {
  const char* names[] = {"gis|", "gis|abc", "gis|0", "gis|99999", "gis|12345678901234567890", "mrk|1"};
  double x = 20;
  for (const char* name : names) {
    ComPtr<IPolygon> p;
    doc.templates.PolygonClasses[1]->CreateEmpty(p.put());
    for (auto [dx, dy] : {std::pair{0.0, 0.0}, {0.1, 0.0}, {0.1, 0.1}, {0.0, 0.1}}) p->AddNode(x + dx, 20 + dy, -1);
    p->put_Name(platform::com::Bstr::fromCp1251(name).get());
    press(x + 0.05, 20.05);
    release(x + 0.05, 20.05);
    ASSERT_FALSE(actions().empty()) << name;
    EXPECT_EQ(actions().back(), std::string("Map    Building    ") + name);
    x += 1;
  }
  EXPECT_TRUE(form->tSearch->text().isEmpty());
  EXPECT_FALSE(form->KeepViewOnBack);
  EXPECT_TRUE(map->HatchedShapeIds.empty());
}

TEST_F(Mouse, OnlyAHalfHiddenBuildingIsCentred) {
  // Around (5.05, 5.05) at 4.9 the laid-out window shows the first building whole, not the second.
  setScale(4.9);
  centre->result = platform::com::Variant(5.05);
  centre->calls.clear();
  press(5.05, 5.05);
  release(5.05, 5.05);
  EXPECT_TRUE(centrePuts().empty());
  press(6.05, 5.05);
  release(6.05, 5.05);
  EXPECT_EQ(centrePuts(), (std::vector<std::string>{"X 6.05", "Y 5.05"}));
}

TEST_F(Mouse, FarClickZoomsToTheDistrict) {
  setScale(5);
  centre->calls.clear();
  press(2, 2);
  release(2, 2);
  EXPECT_EQ(actions(), (std::vector<std::string>{"Map    Area    gis|200"}));
  EXPECT_NEAR(scale(), 3.9 * 4, 1e-9);
  EXPECT_EQ(centrePuts(), (std::vector<std::string>{"X 2", "Y 2"}));
}

TEST_F(Mouse, HoverHighlightsOneDistrictAtATime) {
  setScale(20);
  map->SavedScale = 20;
  move(2, 2);
  EXPECT_EQ(fill(*shape(200)), 6153450u);
  move(12, 2);
  EXPECT_EQ(fill(*shape(201)), 6153450u);
  EXPECT_FALSE(own(*shape(200)));  // drawn with its class's styles again
  move(2, 2);
  EXPECT_EQ(fill(*shape(201)), 0u);  // black came back too
  // At scale 5 hover leaves the districts alone.
  map->SavedScale = 5;
  move(12, 2);
  EXPECT_EQ(fill(*shape(201)), 0u);
}

TEST_F(Mouse, HoverEndsOffTheDistrictOffTheMapAndAtANewScale) {
  setScale(20);
  map->SavedScale = 20;
  const struct {
    const char* name;
    std::function<void()> end;
  } ways[] = {
      {"moved off every district", [&] { move(7, 7); }},
      {"left the map window", [&] { map->MapPointerLeft(*form); }},
      {"the scale changed", [&] {
         setScale(20 / 1.5);
         map->ScaleChange(*form);
         map->SavedScale = 20;
       }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    move(2, 2);
    EXPECT_EQ(fill(*shape(200)), 6153450u);
    move(12, 2);
    EXPECT_EQ(fill(*shape(201)), 6153450u);
    w.end();
    // Back as before: the class's styles, or its own black.
    EXPECT_FALSE(own(*shape(200)));
    EXPECT_EQ(fill(*shape(201)), 0u);
    EXPECT_EQ(map->HoverShapeId, 0);
  }
}

TEST_F(Mouse, HighlightStreetMatchesExactly) {
  map->HighlightStreet(*form, platform::text::fromUtf8("ул. набережная"));
  EXPECT_FALSE(own(*shape(100)));
  map->HighlightStreet(*form, "other");
  EXPECT_EQ(fill(*shape(102)), torvel_data::paletteColour(1));
  VARIANT_BOOL strike = VARIANT_FALSE;
  styles(*shape(102))->get_FontStrikeOut(&strike);
  EXPECT_EQ(strike, VARIANT_TRUE);
  map->HighlightStreet(*form, "");
  EXPECT_FALSE(own(*shape(102)));
  EXPECT_TRUE(map->HighlightedStreetIds.empty());
}

TEST(ScaleText, FifteenSignificantDigits) {
  EXPECT_EQ(ScaleText(4.9), "4.9");
  EXPECT_EQ(ScaleText(60), "60");
  EXPECT_EQ(ScaleText(10 / 1.5), "6.66666666666667");
}

}  // namespace
