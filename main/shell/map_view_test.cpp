#include "main/shell/map_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/automation/lineforge_foundation_stubs.h"
#include "main/map/map_document_test.h"
#include "main/shell/Form1.h"
#include "main/shell/log.h"
#include "main/shell/torvel_button.h"
#include "main/shell/torvel_main.h"
#include "platform/sys/exit.h"
#include "platform/ui/widgets_app_for_tests.h"

namespace {

namespace fs = std::filesystem;
using platform::com::ComObject;
using platform::com::ComPtr;

// The map view with its marker and photo calls noted.
class NotingMapView : public MapView {
 public:
  std::vector<std::string> calls;
  void DrawMarkers(Form1&, bool keepView) override { calls.push_back(keepView ? "DrawMarkers True" : "DrawMarkers False"); }
  void RemoveMapPhotos(Form1&) override { calls.push_back("RemoveMapPhotos"); }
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
    services.mapView = std::move(view);
    services.availableScreen = [] { return QSize(1920, 1080); };
    form = std::make_unique<Form1>(std::move(services));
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
  platform::sys::RecordingExit exit;
  platform::ui::FakeScheduler scheduler;
  torvel_map::MapDocument doc;
  ComPtr<ComObject<LineforgeFoundation::stubs::IPointStub>> centre =
      ComObject<LineforgeFoundation::stubs::IPointStub>::create();
  ComPtr<ComObject<LineforgeFoundation::stubs::IWindowStub>> window =
      ComObject<LineforgeFoundation::stubs::IWindowStub>::create();
  std::vector<std::string> logged;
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
  setScale(4.9);
  map->ScaleChange(*form);
  EXPECT_EQ(logged.size(), 1u);
  EXPECT_NE(logged.back().find("Map    ScaleChange    4.9"), std::string::npos) << logged.back();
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

  // Fitting the view, a scale set by code and the load leave the stars alone.
  for (bool* flag : {&form->FittingView, &form->ScaleByCode, &form->MapLoading}) {
    map->calls.clear();
    *flag = true;
    map->ScaleChange(*form);
    EXPECT_EQ(map->calls, (std::vector<std::string>{"RemoveMapPhotos"}));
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

TEST(ScaleText, FifteenSignificantDigits) {
  EXPECT_EQ(ScaleText(4.9), "4.9");
  EXPECT_EQ(ScaleText(60), "60");
  EXPECT_EQ(ScaleText(10 / 1.5), "6.66666666666667");
}

}  // namespace
