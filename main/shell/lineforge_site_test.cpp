// The main window's map control site against the real map control, created by class id from a
// settings store of the test's own (both libraries registered by comreg), and the main window's
// load running the sample city against that control, offscreen at 1280 × 1024.
//
// The map's screenshot is compared with testdata/screens/form1_city_map.png; the city's streets and
// captions change with the sample city, so after such a change the golden is written anew with
//   QELVAR_UPDATE_SCREENS=1 ctest --preset release -R MainWindowWithControl

#include "control/testing/register_map_control.h"
#include "main/map/builtinmapdata.h"
#include "main/shell/Form1.h"
#include "main/shell/log.h"
#include "main/shell/map_view.h"
#include "main/shell/screens_for_tests.h"
#include "main/shell/torvel_main.h"
#include "main/shell/mdlTime.h"
#include "platform/com/bstr.h"
#include "platform/sys/clock.h"
#include "platform/sys/messagebox.h"
#include "platform/ui/picture_box.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QFrame>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::com::ComPtr;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "lineforge_site_test";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// Two stores: one with both libraries registered, one empty. Each test picks its store.
class LineforgeSite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app();
    char tmpl[] = "/tmp/lineforge_site_test_XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    ASSERT_TRUE(qelvar_testing::registerMapControl(dir_ / "registered.ini"));
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  void SetUp() override { useStore("registered.ini"); }
  static void useStore(const char* name) { ::setenv("QELVAR_SETTINGS_FILE", (dir_ / name).c_str(), 1); }

  static fs::path dir_;
};
fs::path LineforgeSite::dir_;

TEST_F(LineforgeSite, HostsTheControlOnItsWidgetFollowingSizeVisibilityAndFocus) {
  QWidget window;
  window.resize(900, 700);
  auto site = LineforgeMapControlSite();
  EXPECT_TRUE(site->Required());
  QWidget* place = site->CreateMapWindow(&window);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->parentWidget(), &window);
  EXPECT_TRUE(place->isHidden());
  ComPtr<IDispatch> control = site->Control();
  ASSERT_TRUE(control);

  // The control's frame is the place's only child and fills it after every resize: while hidden
  // (the main window lays out its hidden panes with their resize delivered at once) and shown.
  auto* frame = place->findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(frame, nullptr);
  for (const QSize size : {QSize(806, 869), QSize(300, 200), QSize(1250, 900)}) {
    platform::ui::resizeNow(place, size.width(), size.height());
    EXPECT_EQ(frame->geometry(), QRect(QPoint(0, 0), size)) << size.width() << "x" << size.height();
  }
  place->resize(640, 480);  // the toolkit holds this one back until the place is shown

  window.show();
  site->SetVisible(true);
  EXPECT_TRUE(place->isVisible());
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->geometry(), QRect(0, 0, 640, 480));
  place->resize(700, 500);
  EXPECT_EQ(frame->geometry(), QRect(0, 0, 700, 500));
  // Focus given to the place goes on to the map window inside the frame.
  window.activateWindow();
  place->setFocusPolicy(Qt::StrongFocus);
  place->setFocus();
  QApplication::processEvents();
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_TRUE(frame->isAncestorOf(QApplication::focusWidget()));
  site->SetVisible(false);
  EXPECT_FALSE(place->isVisible());

  // The site lets go of the control's window when it goes; the document stays usable.
  platform::com::Variant document;
  DISPPARAMS none{};
  ASSERT_EQ(control->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &document, nullptr, nullptr), S_OK);
  site.reset();
  EXPECT_EQ(place->findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly), nullptr);
  ComPtr<IDocument> doc;
  ASSERT_EQ(document.punkVal->QueryInterface(IDocument::iid, doc.putVoid()), S_OK);
  ComPtr<ILayer> layer;
  EXPECT_EQ(doc->CreateLayer(-1, platform::com::Bstr::fromUtf8("after").get(), layer.put()), S_OK);
}

TEST_F(LineforgeSite, AnUnregisteredControlGivesAPlainWindowAndNoControl) {
  useStore("empty.ini");
  QWidget window;
  auto site = LineforgeMapControlSite();
  QWidget* place = site->CreateMapWindow(&window);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->parentWidget(), &window);
  EXPECT_FALSE(site->Control());
  EXPECT_TRUE(site->Required());
  site->SetVisible(true);  // harmless without a control
}

// The main window's load in process against the real control.
class MainWindowWithControl : public LineforgeSite {
 protected:
  void SetUp() override {
    LineforgeSite::SetUp();
    torvel_main::State() = torvel_main::ProgramState{};
    torvel_main::State().AppFolder = std::string(QELVAR_CITY_FOLDER) + "/";
    torvel_main::State().StartWidth = 1280;
    torvel_main::State().StartHeight = 1024;
    torvel_main::State().LogModeOn = true;
    torvel_main::ResetLog();
    clock.setUtc({2009, 3, 7, 11, 5, 9, 300});
    mdlTime::SetClock(clock);
    torvel_main::SetLogWindowSink([this](const std::string& line) { lines.push_back(line.substr(27)); });
    platform::sys::setMessageBoxHook([this](const platform::sys::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return platform::sys::MsgResult::Ok;
    });
  }
  void TearDown() override {
    form.reset();
    platform::sys::setMessageBoxHook(nullptr);
    torvel_main::SetLogWindowSink(nullptr);
    mdlTime::SetClock(platform::sys::systemClock());
    torvel_main::State() = torvel_main::ProgramState{};
  }

  // The program's own services for the map: the city's records, the map view, the real control.
  Form1& load() {
    Form1Services services;
    services.scheduler = &scheduler;
    services.exit = &exit;
    services.mapData = {&torvel_data::fullMapData(), &mapObjects, &photos};
    services.mapView = std::make_unique<MapView>();
    services.mapSite = LineforgeMapControlSite();
    form = std::make_unique<Form1>(std::move(services));
    form->Form_Load();
    if (!exit.endedWith) form->resize(1280, 1024);
    return *form;
  }

  platform::sys::ManualClock clock;
  platform::sys::RecordingExit exit;
  platform::ui::FakeScheduler scheduler;
  torvel_data::MapObjectTable mapObjects;
  torvel_data::PhotoCatalogue photos;
  std::unique_ptr<Form1> form;
  std::vector<std::string> lines;
  std::vector<std::string> boxes;
};

std::string nameOf(ILayer& layer) {
  platform::com::Bstr name;
  layer.get_Name(name.put());
  return name.utf8();
}

ComPtr<IUnknown> identity(IUnknown* object) {
  ComPtr<IUnknown> unknown;
  if (object) object->QueryInterface(IID_IUnknown, unknown.putVoid());
  return unknown;
}

TEST_F(MainWindowWithControl, LoadsTheCityIntoTheControlsLayersAndTemplates) {
  Form1& f = load();
  ASSERT_FALSE(exit.endedWith) << (lines.empty() ? "" : lines.back());
  ASSERT_TRUE(f.Doc);
  EXPECT_THAT(lines, ::testing::Contains("FormLoad    >"));
  EXPECT_THAT(lines, ::testing::Not(::testing::Contains(HasSubstr("Map    none"))));

  // The templates by name, as the drawing order inside each layer lists them.
  const torvel_map::StyleTemplates& t = f.Templates;
  std::map<std::string, IUnknown*> byName = {
      {"PhotoClass", t.PhotoClass.get()},     {"PictureClass", t.PictureClass.get()},
      {"PictureClass2", t.PictureClass2.get()}, {"MarkerClass", t.MarkerClass.get()},
      {"ArcClass", t.ArcClass.get()},         {"TextClass61", t.TextClass61.get()},
      {"TextClass62", t.TextClass62.get()},   {"TextClass63", t.TextClass63.get()},
      {"TextClass67", t.TextClass67.get()}};
  for (int i = 1; i <= 66; ++i)
    if (t.PolygonClasses[i]) byName["P" + std::to_string(i)] = t.PolygonClasses[i].get();
  for (int i = 31; i <= 37; ++i)
    if (t.LineClasses[i]) byName["L" + std::to_string(i)] = t.LineClasses[i].get();

  // Each layer from bottom to top; the document lists them from the top.
  const std::vector<std::pair<std::string, std::vector<std::string>>> bottomToTop = {
      {"Photo", {"PhotoClass"}},
      {"Captions", {"P64", "P65", "P66", "PictureClass", "PictureClass2", "L36", "TextClass61", "TextClass62",
                    "TextClass67", "TextClass63", "P63"}},
      {"Buildings", {"P29", "P1", "P2", "P3", "P20", "P5", "P4", "P6", "P7", "P21", "P23", "P22", "P15",
                     "MarkerClass", "ArcClass"}},
      {"Misc", {"P12"}},
      {"Roads", {"L35", "P11", "L34", "P10", "L33", "P9", "L32", "P8", "L31"}},
      {"Base", {"P24", "P25", "P13", "P14"}},
      {"Rayons", {"P18"}}};

  ComPtr<ILayers> layers;
  ASSERT_EQ(f.Doc->get_Layers(layers.put()), S_OK);
  LONG count = 0;
  layers->get_Count(&count);
  ASSERT_EQ(count, 7);
  for (LONG i = 0; i < count; ++i) {
    const auto& [name, order] = bottomToTop[static_cast<size_t>(i)];
    ComPtr<ILayer> layer;
    ASSERT_EQ(layers->Item(platform::com::Variant(int32_t(i)), layer.put()), S_OK);
    EXPECT_EQ(nameOf(*layer), name) << "layer " << i;
    ComPtr<IClasses> classes;
    ASSERT_EQ(layer->get_Classes(classes.put()), S_OK);
    LONG classCount = 0;
    classes->get_Count(&classCount);
    ASSERT_EQ(classCount, static_cast<LONG>(order.size())) << name;
    for (LONG k = 0; k < classCount; ++k) {
      const std::string& want = order[order.size() - 1 - static_cast<size_t>(k)];
      ComPtr<IClass> cls;
      ASSERT_EQ(classes->Item(platform::com::Variant(int32_t(k)), cls.put()), S_OK);
      EXPECT_EQ(identity(cls.get()).get(), identity(byName.at(want)).get()) << name << " class " << k << ": want "
                                                                            << want;
    }
  }
}

TEST_F(MainWindowWithControl, TheLoadedMapMatchesItsScreenshot) {
  Form1& f = load();
  ASSERT_FALSE(exit.endedWith) << (lines.empty() ? "" : lines.back());
  ASSERT_TRUE(f.MapWindow->isVisible() || !f.isVisible());
  expectMatchesGolden(f.MapWindow->grab().toImage(), "form1_city_map");
}

TEST_F(MainWindowWithControl, WithoutTheRegisteredControlTheLoadFailsAndEndsTheProgram) {
  useStore("empty.ini");
  load();
  EXPECT_EQ(exit.endedWith, 3);
  std::vector<std::string> failed;
  for (const auto& l : lines)
    if (l.rfind("FormLoad    Failed", 0) == 0) failed.push_back(l);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "FormLoad    60"), lines.end());
}

}  // namespace
