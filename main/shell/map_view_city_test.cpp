// The sample city's map in the main window, end to end in process: the registered map control
// (libVTX.so and libVTXAX.so through the test's own settings store), the real map view and the
// city's full map data. Mouse events go to the control's viewport as the toolkit delivers them,
// and the pictures are compared with goldens in testdata/screens: street names come from the city
// generator, so when the sample city changes, `QELVAR_UPDATE_SCREENS=1 build/release/bin/
// map_view_city_test` rewrites them (look at each once before committing it).

#include "control/testing/register_map_control.h"
#include "main/cards/card_store.h"
#include "main/map/builtinmapdata.h"
#include "main/map/photocatalogue.h"
#include "main/shell/Form1.h"
#include "main/shell/log.h"
#include "main/shell/map_control_site.h"
#include "main/shell/map_view.h"
#include "main/shell/mdlTime.h"
#include "main/shell/screens_for_tests.h"
#include "main/shell/torvel_main.h"
#include "platform/com/comptr.h"
#include "platform/gfx/fonts.h"
#include "platform/sys/clock.h"
#include "platform/sys/exit.h"
#include "platform/ui/scheduler.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using platform::com::ComPtr;

class CityMap : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::ensureWidgetsApp();
    platform::gfx::setupFonts();
    char tmpl[] = "/tmp/map_view_city_test_XXXXXX";
    root = ::mkdtemp(tmpl);
    fs::create_directories(root / "log");
    ::setenv("QELVAR_SETTINGS_FILE", (root / "settings.ini").c_str(), 1);
    ASSERT_TRUE(qelvar_testing::registerMapControl(root / "settings.ini"));
    torvel_main::State() = torvel_main::ProgramState{};
    torvel_main::State().AppFolder = root.string() + "/";
    torvel_main::State().StartWidth = 1280;
    torvel_main::State().StartHeight = 1024;
    torvel_main::State().LogModeOn = true;
    torvel_main::ResetLog();
    torvel_main::SetLogWindowSink([this](const std::string& line) { logged.push_back(line); });

    Form1Services services;
    services.scheduler = &scheduler;
    services.exit = &exit;
    services.mapSite = LineforgeMapControlSite();
    auto view = std::make_unique<MapView>();
    map = view.get();
    services.mapView = std::move(view);
    services.cards = &store;
    services.mapData = {&torvel_data::fullMapData(), &objects, &photos};
    services.availableScreen = [] { return QSize(1920, 1080); };
    form = std::make_unique<Form1>(std::move(services));
    form->Form_Load();
    ASSERT_FALSE(exit.endedWith) << "the load failed";
    ASSERT_TRUE(form->Doc && form->Wnd);
    form->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    torvel_main::SetLogWindowSink(nullptr);
    form.reset();
    torvel_main::State() = torvel_main::ProgramState{};
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // The map window at this size, at this scale, centred on this document point.
  void view(int width, int height, double scale, double x, double y) {
    form->MapWindow->setGeometry(0, 0, width, height);
    QCoreApplication::processEvents();
    map->ZoomMap(*form, scale);
    ComPtr<IPoint> c;
    ASSERT_TRUE(SUCCEEDED(form->Wnd->get_Center(c.put())) && c);
    c->put_X(x);
    c = nullptr;
    ASSERT_TRUE(SUCCEEDED(form->Wnd->get_Center(c.put())) && c);
    c->put_Y(y);
  }
  double scale() {
    double s = 0;
    form->Doc->get_CurrentScale(&s);
    return s;
  }
  // The control's viewport: the widget under the middle of the map window.
  QWidget* viewport() {
    const QPoint middle(form->MapWindow->width() / 2, form->MapWindow->height() / 2);
    QWidget* w = form->MapWindow->childAt(middle);
    return w ? w : form->MapWindow;
  }
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    QWidget* v = viewport();
    QMouseEvent e(type, at, v->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(v, &e);
  }
  // A left click in the middle of the viewport.
  void clickMiddle() {
    const QPointF middle(viewport()->width() / 2.0, viewport()->height() / 2.0);
    mouse(QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
  }
  bool logHas(const std::string& text) const {
    return std::any_of(logged.begin(), logged.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  QImage picture() {
    QCoreApplication::processEvents();
    return form->MapWindow->grab().toImage();
  }

  fs::path root;
  CardStore store;
  torvel_data::MapObjectTable objects;
  torvel_data::PhotoCatalogue photos;
  platform::sys::RecordingExit exit;
  platform::ui::FakeScheduler scheduler;
  MapView* map = nullptr;
  std::unique_ptr<Form1> form;
  std::vector<std::string> logged;
};

TEST_F(CityMap, TheWholeCityAtTheFarthestViews) {
  view(1640, 1000, 45, 0, 0);
  // The scale-change handler took outlines off: far views show fills and captions.
  EXPECT_TRUE(map->OutlinesHidden);
  ComPtr<IRect> area;
  ASSERT_TRUE(SUCCEEDED(form->Doc->get_Area(area.put())) && area);
  double left = 0, top = 0, right = 0, bottom = 0;
  area->get_Left(&left);
  area->get_Top(&top);
  area->get_Right(&right);
  area->get_Bottom(&bottom);
  view(1640, 1000, 45, (left + right) / 2, (top + bottom) / 2);
  expectMatchesGolden(picture(), "map_city_45");
}

TEST_F(CityMap, AClickOnABuildingListsItsHouseAndHatchesIt) {
  view(1024, 704, 1.5, 8.13, 6.94);
  EXPECT_EQ(scale(), 1.5);
  EXPECT_FALSE(map->OutlinesHidden);
  expectMatchesGolden(picture(), "map_near_8.13_6.94");

  const torvel_data::MapObjectEntry& house = objects.at(1194);
  ASSERT_NE(house.shapeId, 0);
  view(1024, 704, 1.5, house.centreX, house.centreY);
  logged.clear();
  clickMiddle();
  EXPECT_TRUE(logHas("Map    Building    gis|1194")) << "no click on 1194 was logged";
  EXPECT_EQ(form->SearchModeTag, "adres 1194");
  EXPECT_TRUE(form->KeepViewOnBack);

  ComPtr<IShape> shape;
  ASSERT_TRUE(SUCCEEDED(form->Doc->GetShapeByID(house.shapeId, shape.put())) && shape);
  ComPtr<IStyles> styles;
  ASSERT_TRUE(SUCCEEDED(shape->get_Styles(styles.put())) && styles);
  KvtBrushStyleEnum brush{};
  styles->get_BrushStyle(&brush);
  EXPECT_EQ(static_cast<int>(brush), 2) << "the clicked building is not hatched";
  expectMatchesGolden(picture(), "map_building_1194");
}

TEST_F(CityMap, ADragMovesTheMapAndIsNoClick) {
  const torvel_data::MapObjectEntry& house = objects.at(1194);
  view(1024, 704, 1.5, house.centreX, house.centreY);
  double x0 = 0, y0 = 0;
  ComPtr<IPoint> c;
  form->Wnd->get_Center(c.put());
  c->get_X(&x0);
  c->get_Y(&y0);
  logged.clear();
  const QPointF middle(viewport()->width() / 2.0, viewport()->height() / 2.0);
  mouse(QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, middle + QPointF(40, 30), Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, middle + QPointF(40, 30), Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(logHas("Map    Building")) << "a drag clicked";
  double x1 = 0, y1 = 0;
  c = nullptr;
  form->Wnd->get_Center(c.put());
  c->get_X(&x1);
  c->get_Y(&y1);
  // The map follows the pointer: right and down moves the view's centre left and up.
  EXPECT_LT(x1, x0);
  EXPECT_LT(y1, y0);
}

// The start view and the kiosk's idle reset: the same scale and centre, whatever the visitor did.
TEST_F(CityMap, TheIdleResetReturnsToTheViewOfTheLoad) {
  const auto view = [&] {
    double x = 0, y = 0;
    ComPtr<IPoint> c;
    EXPECT_TRUE(SUCCEEDED(form->Wnd->get_Center(c.put())) && c);
    if (c) c->get_X(&x), c->get_Y(&y);
    LONG width = 0;
    form->Wnd->get_Width(&width);
    return std::vector<double>{scale(), x, y, double(width), double(form->MapWindow->width())};
  };
  const std::vector<double> loaded = view();
  platform::sys::ManualClock clock;
  clock.setUtcMs(1'500'000'000'000);
  mdlTime::SetClock(clock);
  torvel_main::State().KioskModeOn = true;
  torvel_main::LogEvent("Tabs    Map", true);
  map->ZoomMap(*form, 1.5);
  clock.advance(241'000);
  form->tmrDaemon_Timer();
  QCoreApplication::processEvents();
  mdlTime::SetClock(platform::sys::systemClock());
  EXPECT_EQ(view(), loaded);
}

}  // namespace
