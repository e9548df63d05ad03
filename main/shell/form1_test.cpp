// The main window's load against a fake engine (the generated recording stubs with connection
// points), its layout, its panel state and its log.

#include "engine/automation/lineforge_foundation_stubs.h"
#include "main/shell/Form1.h"
#include "main/shell/log.h"
#include "main/shell/mdlTime.h"
#include "main/shell/search_box_geometry.h"
#include "main/shell/torvel_main.h"
#include "platform/com/bstr.h"
#include "platform/com/connection.h"
#include "platform/settings/store.h"
#include "platform/sys/clock.h"
#include "platform/sys/messagebox.h"
#include "platform/ui/repaint_lock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using namespace LineforgeFoundation::stubs;
using platform::com::ComObject;
using platform::com::ComPtr;
using platform::com::ConnectionPoint;
using platform::com::InterfaceTable;
using platform::com::Variant;
using platform::com::Via;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// QApplication keeps references to argc and argv for as long as it lives, so both are static. The
// object is made on the first call and never deleted.
QApplication& app() {
  static int argc = 1;
  static char name[] = "form1_test";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// Renders one argument as it appears in the call lines. Objects become only "object" or "none", so
// the lines tell whether one was passed but not which. Doubles get 15 significant digits, enough
// to check computed values: 45600 / 806 reads as 56.575682382134.
std::string text(const VARIANT& v) {
  char buffer[64];
  switch (v.vt) {
    case VT_BOOL: return v.boolVal ? "true" : "false";
    case VT_I4: return std::to_string(v.lVal);
    case VT_I2: return std::to_string(v.iVal);
    case VT_R8: std::snprintf(buffer, sizeof buffer, "%.15g", v.dblVal); return buffer;
    case VT_BSTR: return platform::com::bstrToUtf8(v.bstrVal);
    case VT_DISPATCH:
    case VT_UNKNOWN: return v.punkVal ? "object" : "none";
    default: return "";
  }
}

std::string member(const std::string& name) {
  if (name.rfind("get_", 0) == 0 || name.rfind("put_", 0) == 0) return name.substr(4);
  return name;
}

// A recording document that can also raise events. The form reaches the events member through
// FindConnectionPoint, and the engine or a test then calls fire on it. The Interfaces table adds
// the connection point container to what QueryInterface finds and answers IDispatch by way of
// IDocument.
class FakeDocument : public IDocumentStub, public IConnectionPointContainer {
 public:
  using Interfaces = InterfaceTable<IDocument, Via<IDispatch, IDocument>, IConnectionPointContainer>;
  FakeDocument() : events(this, DIID_IDocumentEvents) {}
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) override {
    return platform::com::findConnectionPoint(riid, out, {&events});
  }
  ConnectionPoint events;
};

class FakeWindow : public IWindowStub, public IConnectionPointContainer {
 public:
  using Interfaces = InterfaceTable<IWindow, Via<IDispatch, IWindow>, IConnectionPointContainer>;
  FakeWindow() : events(this, DIID_IWindowEvents) {}
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) override {
    return platform::com::findConnectionPoint(riid, out, {&events});
  }
  ConnectionPoint events;
};

// The engine behind the fake control: every call is noted in order as "Member arg, arg".
struct Engine {
  // The stubs, the control and the site write into this one list, so the order of calls on
  // different objects can be checked too.
  std::vector<std::string> calls;
  int width = 806;
  int failCreateClassAt = 0;  // 1-based; 0: none fails
  int classesCreated = 0;
  std::map<int, int> kinds;   // class id → how many were created
  ComPtr<ComObject<FakeDocument>> doc = ComObject<FakeDocument>::create();
  ComPtr<ComObject<FakeWindow>> window = ComObject<FakeWindow>::create();
  ComPtr<ComObject<IRectStub>> area = ComObject<IRectStub>::create();
  ComPtr<ComObject<IPointStub>> centre = ComObject<IPointStub>::create();
  ComPtr<ComObject<ILayersStub>> layers = ComObject<ILayersStub>::create();
  std::map<std::string, ComPtr<IDispatch>> layerByGuid;
  // Holds a reference to each object made on demand, so the raw pointers that make returns stay
  // valid for as long as the Engine lives.
  std::vector<ComPtr<IDispatch>> keep;

  Engine() {
    watch(*doc);
    watch(*window);
    watch(*area);
    watch(*centre);
    watch(*layers);
  }

  // The handler keeps the addresses of this Engine and of the recorder. The Engine must therefore
  // stay where it is and outlive the calls on its stubs.
  void watch(Recorder& r) {
    r.onCall = [this, &r](const tlbgen::stubs::Call& c) { return answer(r, c); };
  }

  // Creates a stub that reports to this Engine. QueryInterface hands over a counted reference and
  // adopt takes it without counting again, so keep is left as the owner once the local pointer is
  // gone. The optional argument gives the caller the concrete type, which CreateLayer needs to set
  // the layer's answer.
  template <class Stub>
  IDispatch* make(Stub** stub = nullptr) {
    auto object = ComObject<Stub>::create();
    watch(*object);
    if (stub) *stub = object.get();
    IDispatch* raw = nullptr;
    object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&raw));
    keep.push_back(ComPtr<IDispatch>::adopt(raw));
    return raw;
  }

  // The line is written before the answer is worked out, so a call that fails is recorded too.
  // Arguments are joined by commas, as in "CreateClass 1030, none, 0, 0". Members without a branch
  // succeed and leave the stub's result as it was; this is how a layer goes on answering its GUID.
  HRESULT answer(Recorder& r, const tlbgen::stubs::Call& c) {
    std::string line = member(c.member);
    for (size_t i = 0; i < c.args.size(); ++i) line += (i ? ", " : " ") + text(c.args[i]);
    calls.push_back(line);
    const std::string m = c.member;
    if (m == "get_Window") r.result = Variant(static_cast<IDispatch*>(static_cast<IWindow*>(window.get())));
    if (m == "get_Handle") r.result = Variant(int32_t{77});
    if (m == "get_Area") r.result = Variant(static_cast<IDispatch*>(static_cast<IRect*>(area.get())));
    if (m == "get_Center") r.result = Variant(static_cast<IDispatch*>(static_cast<IPoint*>(centre.get())));
    if (m == "get_Width") r.result = Variant(int32_t(width));
    if (m == "get_Layers") r.result = Variant(static_cast<IDispatch*>(static_cast<ILayers*>(layers.get())));
    if (m == "CreateLayer") {
      // The number comes from the layers made so far: the first is {LAYER-1}, and Misc, made
      // fourth, is {LAYER-4}.
      const std::string guid = "{LAYER-" + std::to_string(layerByGuid.size() + 1) + "}";
      ILayerStub* stub = nullptr;
      IDispatch* layer = make<ILayerStub>(&stub);
      layerByGuid[guid] = layer;
      stub->result = Variant::fromUtf8(guid);  // what its GUID get answers
      r.result = Variant(layer);
    }
    if (m == "Item") {
      // find is used because operator[] would add an entry for an unknown GUID and shift the
      // numbers of later layers. An unknown GUID gives an empty result, not an error.
      auto it = layerByGuid.find(text(c.args[0]));
      r.result = it == layerByGuid.end() ? Variant() : Variant(it->second.get());
    }
    if (m == "CreateClass") {
      const int kind = c.args[0].lVal;
      ++kinds[kind];
      // The counter goes up before the comparison, so a failCreateClassAt of 0 never matches. With
      // 20 the twentieth call fails, and by then it is already in kinds and in calls.
      if (++classesCreated == failCreateClassAt) return E_FAIL;
      IDispatch* cls = kind == ciPolygon     ? make<IPolygonClassStub>()
                       : kind == ciLine      ? make<ILineClassStub>()
                       : kind == ciText      ? make<ITextClassStub>()
                       : kind == ciRectangle ? make<IRectangleClassStub>()
                                             : make<IArcClassStub>();
      r.result = Variant(cls);
    }
    if (m == "get_Styles") r.result = Variant(make<IStylesStub>());
    // The event is raised from inside the put, so the form's handler runs before put_CurrentScale
    // returns. The load tests rely on this to see the state in the middle of the load.
    if (m == "put_CurrentScale") doc->events.fire(dispid::IDocumentEvents::ScaleChange);
    return S_OK;
  }
};

class FakeControl : public IDispatch {
 public:
  using Interfaces = InterfaceTable<IDispatch>;
  explicit FakeControl(Engine& e) : engine_(e) {}
  HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id != 1 || !(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    engine_.calls.push_back("Document");
    // detach passes the reference on to the caller's VARIANT; otherwise the temporary would
    // release it at the end of the line.
    Variant(static_cast<IDispatch*>(static_cast<IDocument*>(engine_.doc.get()))).detach(result);
    return S_OK;
  }

 private:
  Engine& engine_;
};

// Gives the form a plain widget in place of the engine's window. Each call of Control makes a new
// FakeControl, but they all lead to the engine's single document. CreateMapWindow has to come
// before SetVisible, since window_ is null until then.
class FakeSite : public MapControlSite {
 public:
  explicit FakeSite(Engine& e) : engine_(e) {}
  QWidget* CreateMapWindow(QWidget* parent) override { return window_ = new QWidget(parent); }
  ComPtr<IDispatch> Control() override {
    auto control = ComObject<FakeControl>::create(engine_);
    return ComPtr<IDispatch>(static_cast<IDispatch*>(control.get()));
  }
  void SetVisible(bool visible) override {
    engine_.calls.push_back(std::string("Visible ") + (visible ? "true" : "false"));
    window_->setVisible(visible);
  }
  bool Required() const override { return true; }

 private:
  Engine& engine_;
  QWidget* window_ = nullptr;
};

// What the map view sees of the load.
struct ScaleSeen {
  bool mapLoading;
  int mapLocks;
};
// ScaleChange stores what it reads from the form during the event and does nothing else.
// ApplyMapButtons stores the request and then runs the base version, so the buttons on the form
// still change and the panel tests can look at them.
class RecordingMapView : public MapViewServices {
 public:
  std::vector<ScaleSeen> scales;
  std::vector<bool> mapButtons;
  void ScaleChange(Form1& f) override { scales.push_back({f.MapLoading, platform::ui::RepaintLock::depth(f.MapWindow)}); }
  void ApplyMapButtons(Form1& f, bool show) override {
    mapButtons.push_back(show);
    MapViewServices::ApplyMapButtons(f, show);
  }
};

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    char tmpl[] = "/tmp/form1_test_XXXXXX";
    root = ::mkdtemp(tmpl);
    fs::create_directories(root / "log");
    ::setenv("QELVAR_SETTINGS_FILE", (root / "settings.ini").c_str(), 1);
    torvel_main::State() = torvel_main::ProgramState{};
    torvel_main::State().AppFolder = root.string() + "/";
    torvel_main::State().StartWidth = 1280;
    torvel_main::State().StartHeight = 1024;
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
    // The form goes first, while the clock and the hooks it may still use are in place. The hooks
    // capture this fixture and are taken out afterwards.
    form.reset();
    platform::sys::setMessageBoxHook(nullptr);
    torvel_main::SetLogWindowSink(nullptr);
    mdlTime::SetClock(platform::sys::systemClock());
    torvel_main::State() = torvel_main::ProgramState{};
    fs::remove_all(root);
  }

  // Builds the window (with the fake engine unless told otherwise) and loads it.
  Form1& load(bool withEngine = true) {
    Form1Services services;
    services.scheduler = &scheduler;
    services.exit = &exit;
    if (withEngine) services.mapSite = std::make_unique<FakeSite>(*engine);
    auto view = std::make_unique<RecordingMapView>();
    mapView = view.get();
    services.mapView = std::move(view);
    // A second load builds the new form before the old one is destroyed. The tests that load in a
    // loop reset form at the end of each turn, so two never exist at once.
    form = std::make_unique<Form1>(std::move(services));
    form->Form_Load();
    // The start switches give the outer size; the tests want the client area exact.
    if (!exit.endedWith) form->resize(1280, 1024);
    return *form;
  }

  std::vector<std::string> linesStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

  fs::path root;
  platform::sys::ManualClock clock;
  platform::sys::RecordingExit exit;
  platform::ui::FakeScheduler scheduler;
  // The site and the stubs refer to this object, so it may be replaced only while no form is
  // alive.
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  RecordingMapView* mapView = nullptr;
  std::unique_ptr<Form1> form;
  std::vector<std::string> lines;
  std::vector<std::string> boxes;
};

// The end is cut to the length of the list, so a list that is too short shows up as a failed
// match; from itself must not lie past the end. slice(c, 26, 19) gives the entries 26 to 44.
std::vector<std::string> slice(const std::vector<std::string>& v, size_t from, size_t count) {
  return {v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(std::min(v.size(), from + count))};
}

// The size of the list stands for not found, so tests compare the result with size(). Starting one
// past an earlier hit finds the next equal entry.
size_t indexOf(const std::vector<std::string>& v, const std::string& s, size_t from = 0) {
  for (size_t i = from; i < v.size(); ++i)
    if (v[i] == s) return i;
  return v.size();
}

TEST_F(MainWindow, LoadTalksToTheEngineInOrder) {
  torvel_main::State().AntiAliasingOn = true;
  load();
  const auto& c = engine->calls;
  ASSERT_GT(c.size(), 20u);
  EXPECT_THAT(slice(c, 0, 12),
              ElementsAre("Document", "Window", "Handle", "Antialiasing true", "MinScale 1.5", "MaxScale 60",
                          "UseSystemBackColor false", "BackColor 14151406", "Area", "Bottom 11.475", "Area",
                          "Right 19.25"));
  // Seven layers with two lines each fill the entries 12 to 25, so the templates begin at 26. The
  // order of creation also fixes the GUIDs: Rayons, the last, gets {LAYER-7}.
  EXPECT_THAT(slice(c, 12, 14),
              ElementsAre("CreateLayer -1, Photo", "GUID", "CreateLayer -1, Captions", "GUID",
                          "CreateLayer -1, Buildings", "GUID", "CreateLayer -1, Misc", "GUID", "CreateLayer -1, Roads",
                          "GUID", "CreateLayer -1, Base", "GUID", "CreateLayer -1, Rayons", "GUID"));
  // Template 1, on Misc (the fourth layer): every value a fresh Styles get and one put.
  EXPECT_THAT(slice(c, 26, 19),
              ElementsAre("Layers", "Item {LAYER-4}", "CreateClass 1030, none, 0, 0", "MaxScale 5", "Styles",
                          "SolidGround true", "Styles", "Color 12835019", "Styles", "NullBrush false", "Styles",
                          "NullPen true", "Styles", "GroundColor 9030306", "Styles", "BrushStyle 2", "Styles",
                          "HatchStyle 27", "Layers"));
  // Together 42 classes, 4 + 6 + 28 + 3 + 1, as many as the ids listed below. The counts catch a
  // missing row, the list catches a changed order.
  EXPECT_EQ(engine->kinds, (std::map<int, int>{{1010, 4}, {1020, 6}, {1030, 28}, {1040, 3}, {1080, 1}}));
  // Class ids in row order.
  std::string ids;
  for (const auto& line : c)
    if (line.rfind("CreateClass ", 0) == 0) ids += line.substr(12, 4) + " ";
  EXPECT_EQ(ids,
            "1030 1030 1030 1030 1030 1020 1030 1020 1030 1020 1030 1020 1030 1020 1030 1030 1030 1030 1030 1030 "
            "1030 1030 1030 1030 1030 1030 1030 1030 1030 1030 1030 1040 1040 1030 1020 1010 1010 1010 1010 1030 "
            "1080 1040 ");
  EXPECT_NE(indexOf(c, "PenWidth 0.00376188976378"), c.size());
  EXPECT_NE(indexOf(c, "FontCharSet 1052"), c.size());
  // Row 37 (the second text template): its scale limits in the row's order.
  size_t text = indexOf(c, "CreateClass 1010, none, 0, 0");
  text = indexOf(c, "CreateClass 1010, none, 0, 0", text + 1);
  EXPECT_THAT(slice(c, text + 1, 2), ElementsAre("MinScale 7", "MaxScale 20"));
  // A bare "Width" is a read, with no value behind it, and opens the setting of the view. The
  // scale follows from its answer: 45600 / 806 = 56.575682382134.
  const size_t view = indexOf(c, "Width");
  // The width is read again once the view is set: scroll bars that came or went would call for
  // the view to be set once more.
  EXPECT_THAT(slice(c, view, 8), ElementsAre("Width", "CurrentScale 56.575682382134", "Center", "X 8.13", "Center",
                                             "Y 6.94", "Width", "Visible true"));
  // Laid out at its final client size after the load, the untouched map gets the initial view again.
  const std::vector<std::string> after(c.begin() + static_cast<std::ptrdiff_t>(view + 8), c.end());
  EXPECT_THAT(after, ::testing::AnyOf(::testing::IsEmpty(),
                                      ElementsAre("Width", "CurrentScale 56.575682382134", "Center", "X 8.13",
                                                  "Center", "Y 6.94", "Width")));
  EXPECT_TRUE(form->Doc);
  EXPECT_TRUE(form->Templates.PolygonClasses[12]);
  EXPECT_FALSE(form->Templates.PolygonClasses[16]);
  EXPECT_TRUE(form->Templates.LineClasses[36]);
  EXPECT_FALSE(form->Templates.LineClasses[37]);
  EXPECT_TRUE(form->Templates.ArcClass);
  EXPECT_EQ(form->Layers.RayonsLayerGuid, "{LAYER-7}");
  EXPECT_EQ(form->MapWindowHandle, 77);
}

TEST_F(MainWindow, ScaleChangeOfTheLoadReachesTheMapViewWhileTheMapIsFrozen) {
  load();
  ASSERT_GE(mapView->scales.size(), 1u);  // a second: the initial view again at the final size
  const std::size_t ofTheLoad = mapView->scales.size();
  EXPECT_TRUE(mapView->scales[0].mapLoading);
  // Exactly one lock is held on the map at the moment of the event. After the load the depth must
  // be back at 0, or the map would stay frozen.
  EXPECT_EQ(mapView->scales[0].mapLocks, 1);
  EXPECT_FALSE(form->MapLoading);
  EXPECT_EQ(platform::ui::RepaintLock::depth(form->MapWindow), 0);
  EXPECT_TRUE(form->MapWindow->updatesEnabled());
  EXPECT_TRUE(form->MapWindow->isVisible());
  EXPECT_FALSE(form->MapWindowWait->isVisible());
  // Later scale changes are the visitor's.
  engine->doc->events.fire(dispid::IDocumentEvents::ScaleChange);
  ASSERT_EQ(mapView->scales.size(), ofTheLoad + 1);
  EXPECT_FALSE(mapView->scales.back().mapLoading);
}

// Calls SetInitialView alone, without a form. The scale is 45600 divided by the width read from
// the engine: 1520 gives 30 and 600 gives 76, so a narrower window gets a larger number.
TEST(MapView, InitialScaleFromTheWindowWidth) {
  struct Case {
    int width;
    double scale;
  } cases[] = {{1520, 30}, {806, 45600.0 / 806}, {600, 76}};
  for (const Case& c : cases) {
    Engine engine;
    engine.width = c.width;
    torvel_map::SetInitialView(*engine.doc, *engine.window);
    char want[64];
    std::snprintf(want, sizeof want, "CurrentScale %.15g", c.scale);
    EXPECT_EQ(engine.calls.at(1), want) << c.width;
  }
}

TEST_F(MainWindow, LoadLogAndTimers) {
  torvel_main::State().LogModeOn = true;
  load();
  std::vector<std::string> loadLines = linesStartingWith("FormLoad");
  EXPECT_THAT(loadLines, ElementsAre("FormLoad    <", "FormLoad    10", "FormLoad    20    HookForm",
                                     "FormLoad    20    HookForm.Ok", "FormLoad    30", "FormLoad    40",
                                     "FormLoad    50", "FormLoad    60", "FormLoad    70", "FormLoad    80",
                                     "FormLoad    90", "FormLoad    100", "FormLoad    110", "FormLoad    120",
                                     "FormLoad    HookMap", "FormLoad    HookMap.Ok", "FormLoad    Time    0.000",
                                     "FormLoad    >"));
  // Of these only the phase marks and the time are user actions.
  std::vector<std::string> actions;
  for (const auto& a : torvel_main::UserActionList().items)
    if (a.find("FormLoad") != std::string::npos) actions.push_back(a.substr(27));
  EXPECT_THAT(actions, ElementsAre("FormLoad    <", "FormLoad    Time    0.000", "FormLoad    >"));
  EXPECT_TRUE(form->tmrCheck.enabled());
  EXPECT_TRUE(form->tmrDaemon.enabled());
  EXPECT_TRUE(form->ScrollAreaTimer1.enabled());
  EXPECT_TRUE(form->ScrollAreaTimer2.enabled());
  EXPECT_TRUE(form->tSearch->isEnabled());
  EXPECT_TRUE(form->PaneCart->isEnabled());
  EXPECT_FALSE(form->tSearch2->isVisible());
  EXPECT_TRUE(exit.endedWith == std::nullopt);
  EXPECT_FALSE(form->windowIcon().isNull()) << "_qelvar";
  EXPECT_EQ(form->CardPaneHandle, form->PaneCart);
}

TEST_F(MainWindow, ModesChangeHooksTimersAndTheSearchBox) {
  struct Case {
    const char* what;
    bool development, kiosk, editor;
  } cases[] = {{"development build", true, false, false}, {"kiosk", false, true, false}, {"editor", false, false, true}};
  for (const Case& c : cases) {
    lines.clear();
    torvel_main::State().LogModeOn = true;
    torvel_main::State().DevelopmentBuild = c.development;
    torvel_main::State().KioskModeOn = c.kiosk;
    torvel_main::State().EditorModeOn = c.editor;
    load(false);
    const auto loadLines = linesStartingWith("FormLoad");
    const bool hooks = indexOf(loadLines, "FormLoad    20    HookForm") != loadLines.size() ||
                       indexOf(loadLines, "FormLoad    HookMap") != loadLines.size();
    EXPECT_EQ(hooks, !c.development) << c.what;
    EXPECT_NE(indexOf(loadLines, "FormLoad    Map    none"), loadLines.size()) << c.what;
    EXPECT_EQ(form->tmrCheck.enabled(), !c.kiosk) << c.what;
    EXPECT_TRUE(form->tmrDaemon.enabled()) << c.what;
    // Running the scheduler on shows that nothing starts or stops tmrCheck later: what held right
    // after the load still holds.
    scheduler.advance(10'000);
    EXPECT_EQ(form->tmrCheck.enabled(), !c.kiosk) << c.what;
    EXPECT_EQ(form->tSearch2->isVisible(), c.editor) << c.what;
    if (c.editor) {
      // Flush right in the search box's old width.
      EXPECT_EQ(form->tSearch->width() + form->tSearch2->width(), search_box::kWidth);
      EXPECT_EQ(form->tSearch2->x(), form->tSearch->x() + form->tSearch->width());
      EXPECT_EQ(form->tSearch2->y(), form->tSearch->y());
    }
    form.reset();
  }
}

TEST_F(MainWindow, AFailingEngineCallEndsTheProgram) {
  // Running is set to True beforehand, so the check at the end can tell that a load which fails
  // leaves the stored value alone.
  platform::settings::Store(root / "settings.ini").saveSetting("qelvarru", "torvel2009", "Running", "True");
  for (bool kiosk : {false, true}) {
    lines.clear();
    boxes.clear();
    // The exit record and the engine's counter would carry over from the first turn. With both
    // renewed, load sees no earlier end and the twentieth CreateClass is again the one that fails.
    exit = {};
    engine = std::make_unique<Engine>();
    engine->failCreateClassAt = 20;
    torvel_main::State().LogModeOn = true;
    torvel_main::State().KioskModeOn = kiosk;
    load();
    const auto failed = linesStartingWith("FormLoad    Failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_THAT(failed[0], HasSubstr("FormLoad    Failed    14    template 20: ILayer.CreateClass"));
    EXPECT_EQ(exit.endedWith, 3);
    EXPECT_EQ(boxes.size(), kiosk ? 0u : 1u);
    if (!boxes.empty()) {
      EXPECT_THAT(boxes[0], HasSubstr("14"));
    }
    EXPECT_EQ(indexOf(lines, "FormLoad    60"), lines.size());  // nothing after the failing step
    EXPECT_EQ(platform::settings::Store(root / "settings.ini").getSetting("qelvarru", "torvel2009", "Running", ""),
              "True");
    form.reset();
  }
}

struct Geometry {
  const char* what;
  QWidget* widget;
  QRect want;
};

// A negative width in the wanted rectangle marks an entry from at(): then only the top left corner
// is compared. Widgets whose size the table does not give are checked this way.
void expectGeometry(const std::vector<Geometry>& table, const char* size) {
  for (const Geometry& g : table) {
    const QRect got = g.widget->geometry();
    if (g.want.width() < 0) {  // only the place is given
      EXPECT_EQ(got.topLeft(), g.want.topLeft()) << g.what << " at " << size;
    } else {
      EXPECT_EQ(got, g.want) << g.what << " at " << size;
    }
  }
}

QRect at(int x, int y) { return QRect(QPoint(x, y), QSize(-1, -1)); }

TEST_F(MainWindow, LayoutFromTheClientArea) {
  Form1& f = load(false);
  ASSERT_EQ(f.size(), QSize(1280, 1024));
  // Map and frame fit together: 19 + 806 = 825 is where the right frame pieces start, and 136 +
  // 869 = 1005 is where the bottom ones start. The windows stacked in the map's place share this
  // rectangle.
  const QRect map(19, 136, 806, 869);
  expectGeometry({{"PaneCart", f.PaneCart, QRect(835, 147, 437, 861)},
                  {"PaneInfo", f.PaneInfo, QRect(835, 147, 437, 861)},
                  {"MapWindow", f.MapWindow, map},
                  {"MapWindowWait", f.MapWindowWait, map},
                  {"WelcomeWindow", reinterpret_cast<QWidget*>(f.WelcomeWindow), map},
                  {"RequestsWindow", f.RequestsWindow, map},
                  {"SettingsWindow", f.SettingsWindow, map},
                  {"OrgBackPNG", f.OrgBackPNG, at(832, 77)},
                  {"OrgPrevPNG", f.OrgPrevPNG, at(969, 77)},
                  {"OrgNextPNG", f.OrgNextPNG, at(1060, 77)},
                  {"OrgUpPNG", f.OrgUpPNG, at(1153, 77)},
                  {"OrgDownPNG", f.OrgDownPNG, at(1214, 77)},
                  {"OrgSearchPNG", f.OrgSearchPNG, at(838, 77)},
                  {"OrgKBPNG", f.OrgKBPNG, at(614, 77)},
                  {"ScrollArea", f.ScrollArea, QRect(168, 0, 1096, 77)},
                  {"ucKeyBoard", f.ucKeyBoard, QRect(49, 374, 746, 393)},
                  {"OrgFrame", f.OrgFrame, QRect(0, 0, 874, 861)},
                  {"TabFrameLT", f.TabFrameLT, QRect(11, 135, 8, 8)},
                  {"TabFrameLB", f.TabFrameLB, QRect(11, 1005, 8, 8)},
                  {"TabFrameLM", f.TabFrameLM, QRect(11, 143, 8, 862)},
                  {"TabFrameCT", f.TabFrameCT, QRect(19, 135, 806, 1)},
                  {"TabFrameCB", f.TabFrameCB, QRect(19, 1005, 806, 8)},
                  {"TabFrameRB", f.TabFrameRB, QRect(825, 1005, 8, 8)},
                  {"TabFrameRT", f.TabFrameRT, QRect(825, 135, 8, 8)},
                  {"TabFrameRM", f.TabFrameRM, QRect(825, 143, 8, 862)},
                  {"MapLeft", f.MapLeft, QRect(39, 544, 52, 52)},
                  {"MapRight", f.MapRight, at(753, 544)},
                  {"MapUp", f.MapUp, at(396, 156)},
                  {"MapDown", f.MapDown, at(396, 933)},
                  {"MapPlus", f.MapPlus, at(39, 156)},
                  {"MapMinus", f.MapMinus, at(39, 228)}},
                 "1280 x 1024");
  f.Interface("100000");
  // A wide map takes the client width less 19 on both sides: 1280 - 38 = 1242, and later 1024 - 38
  // = 986. MapRight, 52 wide, keeps 20 from the map's edge: 19 + 1242 - 52 - 20 = 1189.
  EXPECT_EQ(f.MapWindow->width(), 1242);
  EXPECT_EQ(f.TabFrameRB->x(), 19 + 1242);
  EXPECT_EQ(f.MapRight->x(), 19 + 1242 - 52 - 20);
  f.Interface("0z1zzz");
  EXPECT_EQ(f.MapWindow->width(), 806);

  // A resize keeps a wide map wide (narrow, it would leave the hidden side column empty), and the
  // state stays as it was.
  f.Interface("100000");
  f.resize(1024, 704);
  expectGeometry({{"PaneCart", f.PaneCart, QRect(579, 147, 437, 541)},
                  {"MapWindow", f.MapWindow, QRect(19, 136, 986, 549)},
                  {"TabFrameRB", f.TabFrameRB, QRect(19 + 986, 704 - 19, 8, 8)}},
                 "1024 x 704");
  // The keyboard is centred over the map but never placed left of 32. At 746 wide, the 806 map
  // gives 19 + 30 = 49; over the 550 map the sum would be 19 - 98 = -79, so 32 is used.
  EXPECT_EQ(f.ucKeyBoard->x(), std::max(32, 19 + (986 - f.ucKeyBoard->width()) / 2));
  EXPECT_EQ(f.CurrentPanelState, "100000");
  f.Interface("0z1zzz");
  expectGeometry({{"MapWindow", f.MapWindow, QRect(19, 136, 550, 549)}}, "1024 x 704, narrow");
  // Setting the size the form already has would cause no resize event, so the way leads over
  // another size. The narrow map must come out narrow again.
  f.resize(1000, 700);
  f.resize(1024, 704);
  expectGeometry({{"MapWindow", f.MapWindow, QRect(19, 136, 550, 549)},
                  {"ucKeyBoard", f.ucKeyBoard, at(32, 214)}},
                 "1024 x 704, narrow again");

  // Smaller than the panes: nothing gets a negative size.
  f.resize(300, 120);
  // Plain subtraction would give a map width of 300 - 474 = -174 and a card pane height of 120 -
  // 163 = -43; both are held at 0.
  EXPECT_EQ(f.MapWindow->size(), QSize(0, 0));
  EXPECT_EQ(f.PaneCart->height(), 0);
  EXPECT_EQ(f.TabFrameLM->height(), 0);

  // Minimised: nothing moves, one line.
  f.resize(1280, 1024);
  const QRect before = f.PaneCart->geometry();
  lines.clear();
  torvel_main::State().LogModeOn = true;
  f.setWindowState(Qt::WindowMinimized);
  EXPECT_THAT(linesStartingWith("Form    Resize"), ElementsAre("Form    Resize    Canceled"));
  EXPECT_EQ(f.PaneCart->geometry(), before);
}

// What the panel state shows: info pane, search frame, keyboard button, card pane, card buttons.
std::string shown(Form1& f) {
  std::string s;
  for (QWidget* w : {static_cast<QWidget*>(f.PaneInfo), static_cast<QWidget*>(f.OrgSearchPNG),
                     static_cast<QWidget*>(f.OrgKBPNG), static_cast<QWidget*>(f.MapPlus), f.PaneCart,
                     static_cast<QWidget*>(f.OrgBackPNG), static_cast<QWidget*>(f.OrgNextPNG),
                     static_cast<QWidget*>(f.OrgUpPNG), static_cast<QWidget*>(f.OrgDownPNG)})
    s += w->isVisible() ? '1' : '0';
  return s;
}

struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST_F(MainWindow, PanelStates) {
  Form1& f = load(false);
  // info, search frame, keyboard button, map buttons, card pane, back/prev/next, up, down
  EXPECT_EQ(shown(f), "110000000") << "the start view; without map controls only the search frame";
  EXPECT_EQ(f.CurrentPanelState, "011000");
  // The digits of a state, as the rows show: wide map, info pane, search frame, card pane, back
  // and next, up and down. The steps run on one form, so a row starts from what the row above
  // left. The saved state is the one in force when the map goes wide: "001101" is stored by the
  // step to "100000" and fetched by "0z1zzz".
  struct Step {
    const char* state;
    const char* current;
    const char* saved;
    int mapWidth;
    const char* shown;
  } steps[] = {
      {"001101", "001101", "", 806, "010010011"},
      {"100000", "100000", "001101", 1242, "000000000"},
      {"0z1zzz", "001101", "001101", 806, "010010011"},
      {"000111", "000111", "001101", 806, "000011111"},
      {"01", "01", "001101", 806, "100011111"},  // a short state leaves the rest as it is
      {"x1y0zz", "x1y001", "001101", 806, "100000011"},  // unknown characters stay, "z" resolves
      {"", "", "001101", 806, "100000011"},                // nothing applied, nothing remembered
      {"011000", "011000", "001101", 806, "110000000"},    // so the next state is applied in full
  };
  // For "x1y0zz" on top of "01": x and y change nothing, 1 shows the info pane, 0 hides the card
  // pane, and the two z take the saved digits 0 and 1. So back and next disappear, up and down
  // stay, and the state is kept as "x1y001".
  for (const Step& s : steps) {
    f.Interface(s.state);
    EXPECT_EQ(f.CurrentPanelState, s.current) << s.state;
    EXPECT_EQ(f.SavedPanelState, s.saved) << s.state;
    EXPECT_EQ(f.MapWindow->width(), s.mapWidth) << s.state;
    EXPECT_EQ(shown(f), s.shown) << s.state;
  }
}

TEST_F(MainWindow, RepeatedStateTouchesNothingAndTakesNoLock) {
  Form1& f = load(false);
  PaintCounter counter;
  f.installEventFilter(&counter);
  // Paints left over from the load are worked off first, and only then is the counter set to 0.
  QApplication::processEvents();
  counter.paints = 0;
  f.Interface("011000");
  QApplication::processEvents();
  EXPECT_EQ(counter.paints, 0);
  f.Interface("001101");
  QApplication::processEvents();
  EXPECT_GT(counter.paints, 0) << "the counter sees paints at all";
  f.removeEventFilter(&counter);
}

TEST_F(MainWindow, SavedStateOnlyOnceTheMapWasWide) {
  Form1& f = load(false);
  // The map has not been wide yet, so no state is saved and z has nothing to stand for: it stays
  // in the state as given, and its elements keep what they had.
  f.Interface("0z1zzz");
  EXPECT_EQ(f.CurrentPanelState, "0z1zzz");
  EXPECT_EQ(shown(f), "110000000");
}

TEST_F(MainWindow, MapControlsAndTheFullStateAfterThree) {
  torvel_main::State().MapControlsOn = true;
  Form1& f = load(false);
  EXPECT_EQ(shown(f), "111100000");
  EXPECT_THAT(mapView->mapButtons, ElementsAre(true));
  // Interface does not learn of this. The "3" changes no element but replaces the remembered
  // state, so the following "011000" is not taken as a repetition and brings the pane back.
  f.PaneInfo->hide();  // as if something else had hidden it
  f.Interface("3");
  EXPECT_EQ(f.CurrentPanelState, "3");
  EXPECT_EQ(shown(f), "011100000");
  f.Interface("011000");
  EXPECT_EQ(shown(f), "111100000") << "every element set again";
  EXPECT_THAT(mapView->mapButtons, ElementsAre(true, true));
  // With the digits for the info pane and the search frame both 0, the keyboard button and the map
  // buttons go too, although the state has no digit of their own for them.
  f.Interface("000000");
  EXPECT_EQ(shown(f), "000000000");
  // A resize after the load redraws and shows the keyboard button with map controls on.
  f.resize(1200, 900);
  EXPECT_TRUE(f.OrgKBPNG->isVisible());
}

}  // namespace
