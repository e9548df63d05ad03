// The main window's outer behaviour: tabs, the two timers, Escape and the one unload, the wheel and
// size hooks, the settings pane, the one-time hint, the guarded links and the map pictures, against
// a fake engine, a settings file in a temporary folder and fake time.


#include "engine/automation/lineforge_foundation_stubs.h"
#include "main/shell/Form1.h"
#include "main/html/torvel_welcome.h"
#include "main/shell/Form9.h"
#include "main/shell/ShellE.h"
#include "main/shell/log.h"
#include "main/shell/open_web_link.h"
#include "main/shell/weekly_update.h"
#include "main/shell/window_size.h"
#include "main/shell/mdlTime.h"
#include "main/shell/torvel_main.h"
#include "platform/com/bstr.h"
#include "platform/com/connection.h"
#include "platform/settings/store.h"
#include "platform/sys/clock.h"
#include "platform/sys/messagebox.h"
#include "platform/sys/shell.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/repaint_lock.h"
#include "main/shell/address_matcher.h"
#include "platform/text/cp1251.h"
#include "platform/text/qstring.h"
#include <QClipboard>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <fstream>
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

QApplication& app() {
  static int argc = 1;
  static char name[] = "shell_ends_test";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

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
  std::vector<ComPtr<IDispatch>> keep;
  double unitsPerPixel = 0.01;
  std::string failMember;  // a member that answers E_FAIL
  std::map<Recorder*, Recorder*> shapesOf;  // a shapes collection → its class
  std::map<Recorder*, Recorder*> ownerOf;   // a shape → its class
  std::map<Recorder*, int> shapeCount;      // per class

  Engine() {
    watch(*doc);
    watch(*window);
    watch(*area);
    watch(*centre);
    watch(*layers);
  }

  void watch(Recorder& r) {
    r.onCall = [this, &r](const tlbgen::stubs::Call& c) { return answer(r, c); };
  }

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

  HRESULT answer(Recorder& r, const tlbgen::stubs::Call& c) {
    std::string line = member(c.member);
    for (size_t i = 0; i < c.args.size(); ++i) line += (i ? ", " : " ") + text(c.args[i]);
    calls.push_back(line);
    const std::string m = c.member;
    if (m == failMember) return E_FAIL;
    if (m == "get_Window") r.result = Variant(static_cast<IDispatch*>(static_cast<IWindow*>(window.get())));
    if (m == "get_Handle") r.result = Variant(int32_t{77});
    if (m == "get_Area") r.result = Variant(static_cast<IDispatch*>(static_cast<IRect*>(area.get())));
    if (m == "get_Center") r.result = Variant(static_cast<IDispatch*>(static_cast<IPoint*>(centre.get())));
    if (m == "get_Width") r.result = Variant(int32_t(width));
    if (m == "get_Layers") r.result = Variant(static_cast<IDispatch*>(static_cast<ILayers*>(layers.get())));
    if (m == "CreateLayer") {
      const std::string guid = "{LAYER-" + std::to_string(layerByGuid.size() + 1) + "}";
      ILayerStub* stub = nullptr;
      IDispatch* layer = make<ILayerStub>(&stub);
      layerByGuid[guid] = layer;
      stub->result = Variant::fromUtf8(guid);  // what its GUID get answers
      r.result = Variant(layer);
    }
    if (m == "Item" && !shapesOf.count(&r)) {
      auto it = layerByGuid.find(text(c.args[0]));
      r.result = it == layerByGuid.end() ? Variant() : Variant(it->second.get());
    }
    if (m == "CreateClass") {
      const int kind = c.args[0].lVal;
      ++kinds[kind];
      if (++classesCreated == failCreateClassAt) return E_FAIL;
      IDispatch* cls = kind == ciPolygon     ? make<IPolygonClassStub>()
                       : kind == ciLine      ? make<ILineClassStub>()
                       : kind == ciText      ? make<ITextClassStub>()
                       : kind == ciRectangle ? make<IRectangleClassStub>()
                                             : make<IArcClassStub>();
      r.result = Variant(cls);
    }
    if (m == "get_Styles") r.result = Variant(make<IStylesStub>());
    if (m == "WindowToDocumentX" || m == "WindowToDocumentY") r.result = Variant(c.args[0].lVal * unitsPerPixel);
    if (m == "get_Shapes") {
      IShapesStub* stub = nullptr;
      r.result = Variant(make<IShapesStub>(&stub));
      shapesOf[stub] = &r;
    }
    if (shapesOf.count(&r) && m == "get_Count") r.result = Variant(int32_t(shapeCount[shapesOf[&r]]));
    if (shapesOf.count(&r) && m == "Item") {
      // Positions count from 0, as the engine's collections do.
      const int at = c.args[0].lVal;
      if (at < 0 || at >= shapeCount[shapesOf[&r]]) return E_INVALIDARG;
      IShapeStub* shape = nullptr;
      r.result = Variant(make<IShapeStub>(&shape));
      ownerOf[shape] = shapesOf[&r];
    }
    if (ownerOf.count(&r) && m == "Delete") --shapeCount[ownerOf[&r]];
    if (m == "Create") r.result = Variant(make<IArcStub>());
    if (m == "get_CurrentScale") r.result = Variant(20.0);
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
    Variant(static_cast<IDispatch*>(static_cast<IDocument*>(engine_.doc.get()))).detach(result);
    return S_OK;
  }

 private:
  Engine& engine_;
};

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


// What the main window asks of its seams, recorded.
struct Seen {
  std::vector<std::string> calls;
};
class RecordingMapView : public MapViewServices {
 public:
  explicit RecordingMapView(Seen& s) : seen_(s) {}
  void MouseWheel2(Form1&, int keys, int rotation, int, int) override {
    seen_.calls.push_back("MouseWheel2 " + std::to_string(keys) + " " + std::to_string(rotation));
  }
  void ZoomMap(Form1&, double scale) override { seen_.calls.push_back("ZoomMap " + std::to_string(scale)); }
  void SetAA(Form1&, bool on) override { seen_.calls.push_back(std::string("SetAA ") + (on ? "true" : "false")); }
  void Interface_MapControls(Form1&) override { seen_.calls.push_back("Interface_MapControls"); }
  void ReturnToStart(Form1&) override { seen_.calls.push_back("ReturnToStart"); }
  void ScaleChange(Form1& f) override {
    if (!f.MapLoading) seen_.calls.push_back("ScaleChange, locks " + std::to_string(platform::ui::RepaintLock::depth(f.MapWindow)));
  }
  void AddPicture(Form1&, double x, double y, double w, double h, const std::string& file) override {
    char b[160];
    std::snprintf(b, sizeof b, "AddPicture %.4f %.4f %.4f %.4f ", x, y, w, h);
    seen_.calls.push_back(b + file);
  }

 private:
  Seen& seen_;
};
class RecordingInformers : public InformerServices {
 public:
  explicit RecordingInformers(Seen& s) : seen_(s) {}
  void TickerDone(Form1&) override { seen_.calls.push_back("TickerDone"); }
  void Form8(Form1&) override { seen_.calls.push_back("Form8"); }

 private:
  Seen& seen_;
};
class RecordingCardPane : public CardPaneServices {
 public:
  explicit RecordingCardPane(Seen& s) : seen_(s) {}
  void ShowKeyboard(Form1&, int show) override { seen_.calls.push_back("ShowKeyboard " + std::to_string(show)); }
  void MouseWheel3(Form1&, int keys, int rotation, int, int) override {
    seen_.calls.push_back("MouseWheel3 " + std::to_string(keys) + " " + std::to_string(rotation));
  }

 private:
  Seen& seen_;
};
class RecordingSearch : public SearchServices {
 public:
  explicit RecordingSearch(Seen& s) : seen_(s) {}
  void AUSSaveUserSearch(Form1&, const std::string& text) override { seen_.calls.push_back("AUSSaveUserSearch " + text); }

 private:
  Seen& seen_;
};

class Ends : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    char tmpl[] = "/tmp/shell_ends_test_XXXXXX";
    root = ::mkdtemp(tmpl);
    fs::create_directories(root / "log");
    ::setenv("QELVAR_SETTINGS_FILE", (root / "settings.ini").c_str(), 1);
    torvel_main::State() = torvel_main::ProgramState{};
    torvel_main::State().AppFolder = root.string() + "/";
    torvel_main::State().StartWidth = 1280;
    torvel_main::State().StartHeight = 1024;
    torvel_main::State().LogModeOn = true;
    torvel_main::ResetLog();
    clock.setUtc({2009, 3, 7, 11, 5, 9, 300});
    mdlTime::SetClock(clock);
    torvel_main::SetLogWindowSink([this](const std::string& line) { lines.push_back(line.substr(27)); });
    torvel_main::SetShellLogSink([this](const std::string& line) { lines.push_back(line); });
    platform::sys::setMessageBoxHook([this](const platform::sys::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return platform::sys::MsgResult::Ok;
    });
    platform::sys::setLauncher([this](const std::vector<std::string>& argv, const std::string&) {
      launched.push_back(argv);
      return true;
    });
  }
  void TearDown() override {
    form.reset();
    platform::sys::setLauncher(nullptr);
    platform::sys::setMessageBoxHook(nullptr);
    torvel_main::SetShellLogSink(nullptr);
    torvel_main::SetLogWindowSink(nullptr);
    mdlTime::SetClock(platform::sys::systemClock());
    torvel_main::State() = torvel_main::ProgramState{};
    fs::remove_all(root);
  }

  Form1& load(bool withEngine = false, bool hooks = false, bool realUpload = false) {
    Form1Services services;
    services.scheduler = &scheduler;
    services.exit = &exit;
    if (withEngine) services.mapSite = std::make_unique<FakeSite>(*engine);
    services.mapView = std::make_unique<RecordingMapView>(seen);
    if (!realUpload) services.informers = std::make_unique<RecordingInformers>(seen);
    services.cardPane = std::make_unique<RecordingCardPane>(seen);
    services.search = std::make_unique<RecordingSearch>(seen);
    if (hooks) services.windows = std::make_unique<QtWindowServices>();
    services.availableScreen = [] { return QSize(1920, 1080); };
    form = std::make_unique<Form1>(std::move(services));
    form->Form_Load();
    form->resize(1280, 1024);
    seen.calls.clear();
    return *form;
  }

  // Both timers tick every 2 s; the wall clock moves with them.
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      clock.advance(2000);
      scheduler.advance(2000);
    }
  }

  platform::settings::Store store() const { return platform::settings::Store(root / "settings.ini"); }
  std::string setting(std::string_view key) const { return store().getSetting("qelvarru", "torvel2009", key, "<absent>"); }
  void set(std::string_view key, std::string_view value) const { store().saveSetting("qelvarru", "torvel2009", key, value); }
  void command(std::string_view value) const { store().saveSetting("qelvarsite", "main", "command", value); }

  std::vector<std::string> linesStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  std::vector<std::string> actions() const {
    std::vector<std::string> out;
    for (const auto& a : torvel_main::UserActionList().items)
      if (a.size() > 27) out.push_back(a.substr(27));
    return out;
  }
  bool unloaded() const { return std::count(seen.calls.begin(), seen.calls.end(), "Form8") == 1; }

  fs::path root;
  platform::sys::ManualClock clock;
  platform::sys::RecordingExit exit;
  platform::ui::FakeScheduler scheduler;
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  Seen seen;
  std::unique_ptr<Form1> form;
  std::vector<std::string> lines;
  std::vector<std::string> boxes;
  std::vector<std::vector<std::string>> launched;
};

void press(QWidget* w) {
  QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

}  // namespace

// ---- Tabs ----------------------------------------------------------------------------------------

TEST(TabStrip, SetsWidthsAndPresses) {
  app();
  torvel_tabs tabs;
  std::vector<std::string> raised;
  tabs.ClickOnWelcome = [&] { raised.push_back("welcome"); };
  tabs.ClickOnMap = [&] { raised.push_back("map"); };
  tabs.ClickOnBack = [&] { raised.push_back("back"); };
  tabs.ClickOnRubricator = [&] { raised.push_back("rubricator"); };
  EXPECT_EQ(tabs.width(), 381);
  EXPECT_EQ(tabs.height(), 59);
  EXPECT_EQ(tabs.GetTabsState(), "map");

  const struct {
    void (torvel_tabs::*set)();
    int width;
    bool welcome, map, back, rubricator;
  } sets[] = {{&torvel_tabs::TabSet2, 238, false, false, true, false},
              {&torvel_tabs::TabSet3, 381, false, true, false, true},
              {&torvel_tabs::TabSet1, 381, true, true, false, false}};
  for (const auto& s : sets) {
    (tabs.*s.set)();
    EXPECT_EQ(tabs.width(), s.width);
    EXPECT_EQ(!tabs.iWelcome->isHidden(), s.welcome);
    EXPECT_EQ(!tabs.iMap->isHidden(), s.map);
    EXPECT_EQ(!tabs.iBack->isHidden(), s.back);
    EXPECT_EQ(!tabs.iRubricator->isHidden(), s.rubricator);
  }

  press(tabs.iMap);  // already active
  tabs.SetTabsState("Welcome");
  tabs.SetTabsState("");
  EXPECT_TRUE(raised.empty());
  press(tabs.iWelcome);
  press(tabs.iWelcome);
  tabs.SetTabsState("map");
  press(tabs.iBack);
  press(tabs.iBack);
  press(tabs.iRubricator);
  EXPECT_THAT(raised, ElementsAre("welcome", "map", "back", "back", "rubricator"));
  EXPECT_EQ(tabs.width(), 238) << "the rubricator tab shows set 2 first";
  EXPECT_EQ(tabs.GetTabsState(), "map") << "sets never change the active tab";
}

TEST_F(Ends, TabHandlers) {
  Form1& f = load();
  press(f.Tabs->iWelcome);
  EXPECT_THAT(seen.calls, ElementsAre("ShowKeyboard 0"));
  EXPECT_EQ(f.CurrentPanelState, "100000");
  EXPECT_TRUE(f.WelcomeWindow->isVisible());
  EXPECT_EQ(f.WelcomeWindow->width(), f.MapWindow->width());
  EXPECT_EQ(f.GetTabsState(), "welcome");

  // Switching to the map in code raises the map tab's event: one log line, the map shown.
  f.TabsShowMap();
  EXPECT_FALSE(f.WelcomeWindow->isVisible());
  EXPECT_EQ(f.CurrentPanelState, "011000");
  EXPECT_EQ(f.GetTabsState(), "map");
  EXPECT_THAT(linesStartingWith("Tabs"), ElementsAre("Tabs    Welcome", "Tabs    Map"));
  EXPECT_THAT(actions(), ::testing::IsSupersetOf({"Tabs    Welcome", "Tabs    Map"}));

  // The settings link from the map tab runs the whole welcome handler first.
  f.TabsShowSettings();
  EXPECT_TRUE(f.SettingsWindow->isVisible());
  EXPECT_EQ(f.SettingsWindow->width(), f.MapWindow->width());

  // Back without the edit tag: history step, settings pane and request form hidden.
  f.RequestsWindowShow();
  f.SetTabsContextTag("settings");
  f.TabSet2();
  press(f.Tabs->iBack);
  EXPECT_FALSE(f.SettingsWindow->isVisible());
  EXPECT_FALSE(f.RequestsWindow->isVisible());

  // Back from a card's edit link: set 1, the tag cleared, the request form hidden.
  f.RequestsWindowShow();
  f.TabSet2();
  f.SetTabsContextTag("edit");
  press(f.Tabs->iBack);
  EXPECT_FALSE(f.RequestsWindow->isVisible());
  EXPECT_EQ(f.Tabs->width(), 381);
  EXPECT_FALSE(f.Tabs->iWelcome->isHidden());
  EXPECT_EQ(f.Tabs->TabsContextTag, "");
  EXPECT_THAT(linesStartingWith("Tabs    Back"), ElementsAre("Tabs    Back", "Tabs    Back"));
}

// The kiosk's pages: the start page with a rubric link and a link to the rubricator page.
class KioskTabs : public Ends {
 protected:
  Form1& loadKiosk() {
    fs::create_directories(root / "html");
    std::ofstream(root / "html" / "welcome_k.html") << "<a href=rub:5>Five</a> <a href=rubricator.html>All</a>";
    std::ofstream(root / "html" / "rubricator.html") << "<a href=rub:5>Five</a>";
    auto& s = torvel_main::State();
    s.KioskModeOn = true;
    s.WelcomePageName = "welcome_k.html";
    s.StartPage = (root / "html" / "welcome_k.html").string();
    Form1& f = load();
    f.show();
    return f;
  }
  void link(Form1& f, const std::string& href) {
    f.WelcomeWindow->HTML().events().HyperlinkClick(href, (root / "html").string() + "/");
  }
  // What the visitor sees of the map area and the strip.
  std::string screen(Form1& f) {
    std::string shown = f.MapCovered() ? "covered" : "map";
    shown += " set " + std::to_string(f.Tabs->ShownSet()) + " " + f.GetTabsState() + " " + f.CurrentPanelState;
    return shown;
  }
  void idle(Form1& f) {
    clock.advance(241'000);
    f.tmrDaemon_Timer();
  }
};

// Every way onto a page over the map leads back to the map: the back tab, a search, a card the
// photo viewer opens. The rubricator tab over the first page of the history was the trap.
TEST_F(KioskTabs, BackSearchAndCardsAlwaysUncoverTheMap) {
  const struct {
    const char* what;
    std::function<void(Form1&)> onto;  // onto a page
    std::function<void(Form1&)> out;
    const char* after;
  } cases[] = {
      {"rubricator tab, back",
       [&](Form1& f) { press(f.Tabs->iWelcome), link(f, "rub:5"), press(f.Tabs->iRubricator); },
       [&](Form1& f) { press(f.Tabs->iBack); }, "map set 3 map 011000"},
      {"rubricator tab, search",
       [&](Form1& f) { press(f.Tabs->iWelcome), link(f, "rub:5"), press(f.Tabs->iRubricator); },
       [&](Form1& f) { f.tSearch->setText("x"); }, "map set 3 map 001101"},
      {"a sub-page, search",
       [&](Form1& f) { press(f.Tabs->iWelcome), link(f, "rubricator.html"); },
       [&](Form1& f) { f.tSearch->setText("x"); }, "map set 3 map 001101"},
      {"the settings pane, a card",
       [&](Form1& f) { press(f.Tabs->iWelcome), link(f, "settings"); },
       [&](Form1& f) { f.SetFoundCarts(1); }, "map set 3 map 000111"},
      {"the request form, search",
       [&](Form1& f) { press(f.Tabs->iWelcome), link(f, "add"); },
       [&](Form1& f) { f.tSearch->setText("x"); }, "map set 3 map 001101"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Form1& f = loadKiosk();
    c.onto(f);
    ASSERT_TRUE(f.MapCovered());
    ASSERT_EQ(f.Tabs->ShownSet(), 2);
    c.out(f);
    EXPECT_EQ(screen(f), c.after);
    EXPECT_TRUE(f.SettingsWindow->isHidden());
    EXPECT_TRUE(f.RequestsWindow->isHidden());
    form.reset();
  }
}

// From the map the rubricator tab shows the page again, and back steps through the pages as ever:
// to the start page with set 1 and the welcome tab.
TEST_F(KioskTabs, AfterASearchTheRubricatorTabReturnsToThePage) {
  Form1& f = loadKiosk();
  press(f.Tabs->iWelcome);
  link(f, "rubricator.html");
  f.tSearch->setText("x");
  press(f.Tabs->iRubricator);
  EXPECT_EQ(screen(f), "covered set 2 map 100000");
  press(f.Tabs->iBack);
  EXPECT_EQ(screen(f), "covered set 1 welcome 100000");
  EXPECT_EQ(f.WelcomeWindow->PageHistory().size(), 1u);
}

// The kiosk's idle reset from every page and pane a visitor can leave open: the strip, the pages,
// the service buttons and the Escape count as at start, and the reset logs no action of its own.
TEST_F(KioskTabs, IdleResetReturnsTabsPagesAndServiceButtonsToTheStart) {
  const struct {
    const char* what;
    std::function<void(Form1&)> leave;
  } cases[] = {
      {"the rubricator tab", [&](Form1& f) { press(f.Tabs->iWelcome), link(f, "rub:5"), press(f.Tabs->iRubricator); }},
      {"a sub-page", [&](Form1& f) { press(f.Tabs->iWelcome), link(f, "rubricator.html"); }},
      {"the start page", [&](Form1& f) { press(f.Tabs->iWelcome); }},
      {"the settings pane", [&](Form1& f) { press(f.Tabs->iWelcome), link(f, "settings"); }},
      {"the request form of a card", [&](Form1& f) {
         f.RequestsWindowShow(), f.TabSet2(), f.SetTabsContextTag("edit");
       }},
      {"the first Escape", [&](Form1& f) { f.cmdEsc->click(); }},
      {"a list after a search", [&](Form1& f) { f.tSearch->setText("x"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Form1& f = loadKiosk();
    const std::string start = screen(f);
    ASSERT_EQ(start, "map set 1 map 011000");
    c.leave(f);
    for (int reset = 1; reset <= 2; ++reset) {
      SCOPED_TRACE(reset);
      const std::size_t logged = actions().size();
      idle(f);
      EXPECT_EQ(screen(f), start);
      EXPECT_EQ(f.WelcomeWindow->PageHistory(), std::vector<std::string>{torvel_main::State().StartPage});
      EXPECT_EQ(f.Tabs->TabsContextTag, "");
      EXPECT_TRUE(f.cmdRefreshPane->isHidden());
      EXPECT_TRUE(f.cmdRefreshPaneWWiz->isHidden());
      EXPECT_EQ(f.EscapeCount, 0);
      EXPECT_EQ(actions().size(), logged) << actions().back();
    }
    // The next visitor's first Escape only shows the service buttons again.
    f.cmdEsc->click();
    EXPECT_FALSE(unloaded());
    EXPECT_FALSE(f.cmdRefreshPane->isHidden());
    form.reset();
  }
}

// ---- Check timer -------------------------------------------------------------------------------

TEST_F(Ends, QuitCommandIsExact) {
  const struct {
    const char* value;
    bool quits;
  } cases[] = {{"please quit", true}, {"Please quit", false}, {"please quit\r\n", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    seen.calls.clear();
    load();
    command(c.value);
    tick();
    EXPECT_EQ(unloaded(), c.quits);
    tick(3);
    EXPECT_LE(std::count(seen.calls.begin(), seen.calls.end(), "Form8"), 1);
    form.reset();
  }
}

TEST_F(Ends, WeeklyUpdateStartsTheUpdaterOnceFromTheSixteenthTick) {
  torvel_main::State().WeeklyAutoUpdateOn = true;
  torvel_main::State().InternetOn = true;
  const fs::path updater = root / "updater";
  { std::ofstream(updater) << "#!/bin/sh\n"; }
  fs::permissions(updater, fs::perms::owner_all);
  load();
  tick(15);
  EXPECT_TRUE(launched.empty());
  tick();
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_THAT(launched[0], ElementsAre(updater.string()));
  EXPECT_EQ(setting("Updater.RunOnce.CartsOnly"), "True");
  EXPECT_EQ(setting("Updater.WindowState"), "Minimize");
  tick(20);
  EXPECT_EQ(launched.size(), 1u);
  EXPECT_TRUE(form->WeeklyUpdateStarted);
}

TEST_F(Ends, WeeklyUpdateThatCannotStartLeavesNoCartsOnlyRequest) {
  torvel_main::State().WeeklyAutoUpdateOn = true;
  torvel_main::State().InternetOn = true;
  load();  // no updater file in the program folder
  tick(16);
  EXPECT_TRUE(launched.empty());
  EXPECT_EQ(setting("Updater.RunOnce.CartsOnly"), "");
  EXPECT_EQ(setting("Updater.WindowState"), "");
  EXPECT_THAT(linesStartingWith("Updater"), ElementsAre("Updater    NotStarted    " + root.string() + "/updater"));
  EXPECT_TRUE(form->WeeklyUpdateStarted);
}

TEST(WeeklyUpdate, CalendarDaysSinceTheLastUpdate) {
  const platform::sys::DateTime now{2009, 3, 14, 0, 1, 0};
  const struct {
    const char* stored;
    platform::sys::DateTime now;
    int days;
  } cases[] = {
      {"2009.03.07 23:59:00", {2009, 3, 14, 0, 1, 0}, 7},
      {"2009.03.07 23:59:00", {2009, 3, 13, 23, 59, 0}, 6},
      {"2009.03.13 23:59:59", now, 1},
      {"2009.02.28 10:00:00", {2009, 3, 1, 9, 0, 0}, 1},
      // Unreadable or still to come: long ago.
      {"", now, 3360},
      {"abc", now, 3360},
      {"2009.02.30 10:00:00", now, 3360},
      {"2009.3.7 23:59:00", now, 3360},
      {"2099.01.01 00:00:00", now, 3360},
  };
  for (const auto& c : cases) EXPECT_EQ(torvel_main::DaysSinceWeeklyUpdate(c.stored, c.now), c.days) << c.stored;
}

TEST_F(Ends, WeeklyCheckByDateAndSettings) {
  const fs::path updater = root / "updater";
  { std::ofstream(updater) << "#!/bin/sh\n"; }
  fs::permissions(updater, fs::perms::owner_all);
  const struct {
    const char* what;
    bool internet;
    const char* last;
    platform::sys::DateTime startsAt;
    bool starts;
  } cases[] = {
      {"a week by the calendar", true, "2009.03.07 23:59:00", {2009, 3, 14, 0, 0, 0}, true},
      {"six days", true, "2009.03.07 23:59:00", {2009, 3, 13, 23, 58, 0}, false},
      {"no internet", false, "", {2009, 3, 14, 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    launched.clear();
    torvel_main::State().WeeklyAutoUpdateOn = true;
    torvel_main::State().InternetOn = c.internet;
    set("Updater.LastWeeklyUpdate", c.last);
    clock.setUtc(c.startsAt);
    load();
    tick(16);
    EXPECT_EQ(launched.size(), c.starts ? 1u : 0u);
    EXPECT_EQ(form->CheckTicks, c.internet ? 16 : 0);
    form.reset();
  }
}

// ---- Daemon timer --------------------------------------------------------------------------------

TEST_F(Ends, KioskHeartbeatReloadRequestAndAnswer) {
  torvel_main::State().KioskModeOn = true;
  clock.setLocalOffsetMinutes(180);
  load();
  tick();
  EXPECT_EQ(setting("kioskwatchdog"), "2009.03.07 14:05:11");  // local time, 24-hour clock
  tick();
  EXPECT_EQ(setting("kioskwatchdog"), "2009.03.07 14:05:13");
  tick(1798);
  EXPECT_EQ(form->KioskSeconds, 3600);
  EXPECT_EQ(setting("kioskaskforreload"), "<absent>");
  tick();
  EXPECT_EQ(setting("kioskaskforreload"), "set blank screen please");
  set("kioskaskforreload", "OK");
  tick(3);
  EXPECT_EQ(setting("kioskaskforreload"), "OK") << "the request is written once";
  EXPECT_FALSE(unloaded());
  set("kioskaskforreload", "ok");
  tick();
  EXPECT_TRUE(unloaded());
  EXPECT_FALSE(form->tmrDaemon.enabled());
}

// The watchdog is another program: the example script of the settings document, run as a process.
TEST_F(Ends, KioskHandshakeWithTheWatchdogScript) {
  const char* source = std::getenv("QELVAR_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  torvel_main::State().KioskModeOn = true;
  set("Running", "True");
  set("kioskaskforreload", "ok");  // left from an earlier run: overwritten by the request
  load(false, false, true);
  const std::string watch = "python3 '" + std::string(source) + "/docs/kiosk_watchdog_example.py' watch --once > '" +
                            (root / "watch.txt").string() + "'";
  const auto watchOnce = [&] {
    EXPECT_EQ(std::system(watch.c_str()), 0);
    std::ifstream in(root / "watch.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  tick();
  const std::string first = watchOnce();
  tick(1799);
  EXPECT_EQ(watchOnce(), "heartbeat: 2009.03.07 12:05:09\n");  // no request yet: no answer
  EXPECT_NE(first, "heartbeat: 2009.03.07 12:05:09\n") << "the heartbeat changes";
  tick();
  EXPECT_EQ(watchOnce(), "heartbeat: 2009.03.07 12:05:11\nanswered the reload request\n");
  EXPECT_FALSE(exit.quitWith);
  tick();
  EXPECT_EQ(exit.quitWith, std::optional<int>(0));
  EXPECT_EQ(setting("Running"), "False");
}

TEST_F(Ends, DaemonDoesNothingOutsideKioskMode) {
  load();
  tick(1900);
  EXPECT_EQ(setting("kioskwatchdog"), "<absent>");
  EXPECT_EQ(setting("kioskaskforreload"), "<absent>");
  EXPECT_EQ(form->KioskSeconds, 0);
}

TEST_F(Ends, IdleResetAfterMoreThan240Seconds) {
  torvel_main::State().KioskModeOn = true;
  Form1& f = load(true);
  f.SearchModeTag = "rubrika";
  f.tSearch->setText("x");
  torvel_main::LogEvent("Tabs    Map", true);
  engine->calls.clear();
  // The ticks fall on odd seconds after the activity.
  clock.advance(1000);
  tick(119);  // 239 s after the activity
  EXPECT_EQ(f.tSearch->text(), "x");
  EXPECT_TRUE(seen.calls.empty());
  tick();  // 241 s
  EXPECT_THAT(engine->calls,
              ElementsAre("Width", "CurrentScale 56.575682382134", "Center", "X 8.13", "Center", "Y 6.94", "Width"));
  EXPECT_THAT(seen.calls, ElementsAre("ReturnToStart", "ScaleChange, locks 0", "ShowKeyboard 0"));
  EXPECT_EQ(f.SearchModeTag, "");
  EXPECT_EQ(f.tSearch->text(), "");
  tick(120);
  EXPECT_EQ(seen.calls.size(), 3u) << "not again until more than 240 s later";
  tick();
  EXPECT_EQ(seen.calls.size(), 6u);

  // A map that fails the reset: logged, and the search box is still emptied.
  engine->failMember = "put_CurrentScale";
  f.tSearch->setText("y");
  tick(121);
  EXPECT_EQ(f.tSearch->text(), "");
  EXPECT_THAT(linesStartingWith("Daemon"), ElementsAre(HasSubstr("Daemon    IdleReset    View    Failed")));
}

// ---- Escape and the unload ---------------------------------------------------------------------

TEST_F(Ends, EscapeEndsADesktopRunAtOnceAndAKioskRunAtTheSecond) {
  for (const bool kiosk : {false, true}) {
    SCOPED_TRACE(kiosk ? "kiosk" : "desktop");
    seen.calls.clear();
    torvel_main::State().KioskModeOn = kiosk;
    Form1& f = load();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(f.tSearch, &escape);  // the search box has the focus
    EXPECT_EQ(unloaded(), !kiosk);
    EXPECT_EQ(f.cmdRefreshPane->isVisible(), kiosk);
    EXPECT_EQ(f.cmdRefreshPaneWWiz->isVisible(), kiosk);
    if (kiosk) {
      EXPECT_EQ(f.cmdRefreshPane->text(), QString::fromUtf8("Обновить Pane"));
      EXPECT_EQ(f.cmdRefreshPaneWWiz->text(), QString::fromUtf8("Обновить погодные информеры"));
      f.cmdEsc->click();
      EXPECT_TRUE(unloaded());
    }
    form.reset();
  }
}

TEST_F(Ends, UnloadRunsOnceInOrder) {
  for (const bool development : {false, true}) {
    SCOPED_TRACE(development ? "development build" : "release build");
    torvel_main::State().DevelopmentBuild = development;
    fs::remove_all(root / "log");
    fs::create_directories(root / "log");
    seen.calls.clear();
    Form1& f = load(true);
    lines.clear();
    f.close();
    // Every later request returns at once: Escape, ticks, another close, the usage upload's own.
    f.cmdEsc->click();
    command("please quit");
    tick(2);
    f.Form_Unload();
    f.close();

    std::vector<std::string> expected = {"FormUnload    <",          "FormUnload    Scroll    <",
                                         "FormUnload    Scroll    >", "FormUnload    Window    <",
                                         "FormUnload    Window    >", "FormUnload    Materials    <",
                                         "FormUnload    Materials    >", "FormUnload    CDV20    <",
                                         "FormUnload    CDV20    >"};
    if (!development)
      expected.insert(expected.end(), {"FormUnload    UnhookForm    <", "FormUnload    UnhookForm    >",
                                       "FormUnload    UnhookMap    <", "FormUnload    UnhookMap    >"});
    expected.insert(expected.end(), {"FormUnload    >", "FormUnload    Aus    <", "FormUnload    Aus    >"});
    EXPECT_EQ(linesStartingWith("FormUnload"), expected);
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(f.Doc);
    EXPECT_FALSE(f.Wnd);
    ASSERT_EQ(seen.calls.size(), 3u);
    EXPECT_EQ(seen.calls[0], "TickerDone");
    EXPECT_THAT(seen.calls[1], ::testing::MatchesRegex("AUSSaveUserSearch 0\\.[0-9]+(e-[0-9]+)?"));
    EXPECT_EQ(seen.calls[2], "Form8");
    int ausFiles = 0;
    for (const auto& e : fs::directory_iterator(root / "log"))
      ausFiles += e.path().filename().string().rfind("aus ", 0) == 0;
    EXPECT_EQ(ausFiles, 1);
    form.reset();
  }
}

// ---- Hooks and the size rule -------------------------------------------------------------------

TEST_F(Ends, WheelGoesToWhatIsUnderThePointer) {
  Form1& f = load(false, true);
  f.PaneCart->show();
  f.PaneInfo->hide();
  const auto wheel = [&](QWidget* target, QPoint client, int dy, int dx = 0) {
    const QPoint global = f.mapToGlobal(client);
    QWheelEvent e(QPointF(target->mapFromGlobal(global)), QPointF(global), QPoint(), QPoint(dx, dy), Qt::NoButton,
                  Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
    return e.isAccepted();
  };
  // The map: (19, 136) to (825, 1005), far edges included; the focus elsewhere.
  const struct {
    const char* what;
    QPoint at;
    const char* call;
  } cases[] = {
      {"map, top left", {19, 136}, "MouseWheel2 8 120"},
      {"map, far corner", {825, 1005}, "MouseWheel2 8 120"},
      {"card pane", {900, 500}, "MouseWheel3 8 120"},
      {"news strip", {600, 30}, nullptr},
      {"tabs", {100, 100}, nullptr},
      {"search box", {f.OrgSearchPNG->x() + 40, f.OrgSearchPNG->y() + 20}, nullptr},
      {"just past the map's corner, the frame", {826, 1006}, nullptr},
  };
  for (const auto& c : cases) {
    seen.calls.clear();
    wheel(f.tSearch, c.at, 120);
    if (c.call)
      EXPECT_THAT(seen.calls, ElementsAre(c.call)) << c.what;
    else
      EXPECT_TRUE(seen.calls.empty()) << c.what;
  }
  // The map wins where it meets the card pane; small deltas add up to notches; sideways turns do nothing.
  seen.calls.clear();
  f.CardPaneHandle->setGeometry(825, 147, 437, 861);
  wheel(f.MapWindow, {825, 500}, -120);
  wheel(f.Tabs, {400, 500}, 40);
  wheel(f.Tabs, {400, 500}, 40);
  EXPECT_EQ(seen.calls.size(), 1u);
  wheel(f.Tabs, {400, 500}, 40);
  wheel(f.Tabs, {400, 500}, 0, 120);
  EXPECT_THAT(seen.calls, ElementsAre("MouseWheel2 8 -120", "MouseWheel2 8 120"));

  // Unhooked, the wheel reaches the focus widget again.
  f.Form_Unload();
  seen.calls.clear();
  wheel(f.tSearch, {400, 500}, 120);
  EXPECT_TRUE(seen.calls.empty());
  EXPECT_EQ(f.minimumSize(), QSize(0, 0));
}

TEST(SizeRule, MinimumFromTheProgramSetSizeAndTheScreen) {
  const struct {
    std::optional<QSize> set;
    QSize available, minimum;
  } cases[] = {
      {std::nullopt, {1920, 1080}, {1024, 704}},
      {QSize(1280, 1024), {1920, 1080}, {1024, 704}},
      {QSize(800, 600), {1920, 1080}, {800, 600}},
      {QSize(1024, 600), {1920, 1080}, {1024, 600}},
      {std::nullopt, {1000, 650}, {1000, 650}},
      {std::nullopt, {}, {1024, 704}},
  };
  for (const auto& c : cases) EXPECT_EQ(torvel_main::MinimumTrackSize(c.set, c.available), c.minimum);
}

TEST_F(Ends, DragStopsAtTheMinimumAndProgramSizesAreExact) {
  Form1& f = load(false, true);
  f.resize(1000, 650);
  EXPECT_EQ(f.size(), QSize(1024, 704));
  f.SetProgramSize(1024, 600);  // the search box's "!н"
  EXPECT_EQ(f.size(), QSize(1024, 600));
  form.reset();

  torvel_main::State().StartWidth = 800;
  torvel_main::State().StartHeight = 600;
  // The switches give the outer size.
  Form1& g = load(false, true);
  g.resize(700, 500);
  EXPECT_EQ(g.frameGeometry().size(), QSize(800, 600));
  form.reset();

  // A size beyond what window images may take is cut, with one line.
  lines.clear();
  torvel_main::State().StartWidth = 100000;
  torvel_main::State().StartHeight = 100000;
  Form1Services services;
  services.scheduler = &scheduler;
  services.exit = &exit;
  form = std::make_unique<Form1>(std::move(services));
  form->Form_Load();
  EXPECT_EQ(form->frameGeometry().size(), QSize(8192, 8192));
  EXPECT_THAT(linesStartingWith("Form    Size"), ElementsAre("Form    Size    Cut    100000x100000    8192x8192"));
}

// ---- Settings pane -----------------------------------------------------------------------------

TEST_F(Ends, SettingsPaneShowsStoresAndApplies) {
  const struct {
    const char* stored;
    long shown;
  } values[] = {{"1", 1}, {"0", 0}, {nullptr, 0}, {"yes", 0}};
  for (const auto& v : values) {
    if (v.stored) set("AntiAliasing", v.stored);
    else store().deleteSetting("qelvarru", "torvel2009", "AntiAliasing");
    torvel_settings pane({});
    EXPECT_EQ(pane.chkAA->ucValueGet(), v.shown) << (v.stored ? v.stored : "absent");
  }

  Form1& f = load();
  torvel_settings& pane = *f.SettingsWindow;
  press(pane.chkAA->Label1);
  EXPECT_EQ(setting("AntiAliasing"), "1");
  press(pane.chkMapControls->Label1);
  EXPECT_EQ(setting("MapControls"), "1");
  EXPECT_TRUE(torvel_main::State().MapControlsOn);
  press(pane.chkInet->Label1);
  press(pane.chkInet->Label1);
  EXPECT_EQ(setting("Internet"), "0");
  EXPECT_FALSE(torvel_main::State().InternetOn);
  press(pane.chkFF->Label1);
  EXPECT_TRUE(torvel_main::State().MapFullScreen);
  press(pane.chkUpdateCarts->Label1);
  EXPECT_EQ(setting("WeeklyAutoUpdate"), "1");
  EXPECT_FALSE(torvel_main::State().WeeklyAutoUpdateOn) << "counts from the next start";
  EXPECT_THAT(seen.calls, ElementsAre("SetAA true", "Interface_MapControls"));
  EXPECT_THAT(linesStartingWith("Settings"),
              ElementsAre("Settings    AA    1", "Settings    MapControls    1", "Settings    Internet    1",
                          "Settings    Internet    0", "Settings    SwitchMapToFullScreen    1",
                          "Settings    WeeklyAutoUpdate    1"));

  platform::ui::resizeNow(&pane, 806, 869);
  EXPECT_EQ(pane.chkUpdateCarts->geometry(), QRect(18, 24, 770, 38));
  torvel_checkbox* boxes[] = {pane.chkUpdateCarts, pane.chkAA, pane.chkInet, pane.chkFF, pane.chkMapControls};
  torvel_caption* captions[] = {pane.cpnUpdateCarts, pane.cpnAA, pane.cpnInet, pane.cpnFF, pane.cpnMapControls};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(captions[i]->y(), boxes[i]->y() + 38) << i;
    EXPECT_EQ(captions[i]->width(), 770) << i;
    EXPECT_GT(captions[i]->height(), 0) << i;
    if (i > 0) EXPECT_EQ(boxes[i]->y(), captions[i - 1]->y() + captions[i - 1]->height() + 16) << i;
  }
}

// ---- Hint --------------------------------------------------------------------------------------

TEST_F(Ends, HintShowsOncePerUser) {
  const struct {
    const char* stored;
    bool shows;
  } cases[] = {{nullptr, true}, {"No", true}, {"no", false}, {"Yes", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "absent");
    if (c.stored) set("HelpMouseScroll_v1", c.stored);
    else store().deleteSetting("qelvarru", "torvel2009", "HelpMouseScroll_v1");
    Form9 hint;
    std::string storedWhenShown = "<not shown>";
    struct ShowWatch : QObject {
      std::function<void()> onShow;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) onShow();
        return false;
      }
    } watch;
    watch.onShow = [&] { storedWhenShown = setting("HelpMouseScroll_v1"); };
    hint.installEventFilter(&watch);
    EXPECT_EQ(hint.Form_Load(), c.shows);
    EXPECT_EQ(hint.isVisible(), c.shows);
    EXPECT_EQ(hint.Unloaded(), !c.shows);
    if (!c.shows) continue;
    EXPECT_EQ(storedWhenShown, "Yes");
    EXPECT_EQ(hint.size(), QSize(600, 401));
    EXPECT_EQ(hint.windowTitle(), QString::fromUtf8("Подсказка"));
    EXPECT_TRUE(hint.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(hint.imgBanner[0].picture->isVisible());
    EXPECT_EQ(hint.imgBanner[0].picture->geometry(), QRect(0, 1, 600, 400));
  }
}

// Without a window manager there is no close box: a click (or touch) on the picture and Escape
// close the hint, and the keyboard goes back to the main window.
TEST_F(Ends, HintClosesOnAClickOnItsPictureAndOnEscape) {
  for (const char* way : {"click", "Escape"}) {
    SCOPED_TRACE(way);
    store().deleteSetting("qelvarru", "torvel2009", "HelpMouseScroll_v1");
    QWidget opener;
    opener.show();
    Form9 hint(&opener);
    ASSERT_TRUE(hint.Form_Load());
    EXPECT_EQ(hint.parentWidget(), &opener);  // kept above the window that opened it
    EXPECT_TRUE(hint.isWindow());
    if (std::string(way) == "click") {
      QWidget* picture = hint.imgBanner[0].picture;
      const QPointF at(300, 200);
      QMouseEvent press(QEvent::MouseButtonPress, at, picture->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      QApplication::sendEvent(picture, &press);
      EXPECT_TRUE(hint.isVisible());  // the press alone does not close it
      QMouseEvent release(QEvent::MouseButtonRelease, at, picture->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
      QApplication::sendEvent(picture, &release);
    } else {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(&hint, &escape);
    }
    EXPECT_FALSE(hint.isVisible());
  }
}

// ---- Links -------------------------------------------------------------------------------------

TEST(WebLink, OnlyWebAndMailAddressesPass) {
  const struct {
    const char* link;
    const char* target;
  } cases[] = {
      {"http://example.org/a", "http://example.org/a"},
      {"HTTPS://example.org", "HTTPS://example.org"},
      {"mailto:a@b.c", "mailto:a@b.c"},
      {"www.example.org", "http://www.example.org"},
      {"WWW.example.org", "http://WWW.example.org"},
      {"file://host/x", nullptr},
      {"../run.sh", nullptr},
      {"/usr/bin/xterm", nullptr},
      {"javascript:alert(1)", nullptr},
      {"http://", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto target = torvel_main::WebLinkTarget(c.link);
    if (c.target)
      EXPECT_EQ(target, std::optional<std::string>(c.target)) << c.link;
    else
      EXPECT_EQ(target, std::nullopt) << c.link;
  }
}

TEST_F(Ends, LogoLinkIsLoggedAndGuarded) {
  Form1& f = load();
  f.Logo->setToolTipText("../run.sh");
  f.Logo_Click();
  f.Logo->setToolTipText("www.example.org");
  f.Logo_Click();
  EXPECT_THAT(actions(), ::testing::IsSupersetOf({"Logo    Hyperlink    ../run.sh", "Logo    Hyperlink    www.example.org"}));
  EXPECT_THAT(linesStartingWith("WebLink"), ElementsAre("WebLink    Refused    ../run.sh"));
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0].back(), "http://www.example.org");
}

// ---- Map pictures ------------------------------------------------------------------------------

TEST_F(Ends, PicturesRefresherReplacesTheFourPictures) {
  Form1& f = load(true);
  lines.clear();
  auto* pictures = dynamic_cast<Recorder*>(f.Templates.PictureClass.get());
  auto* pictures2 = dynamic_cast<Recorder*>(f.Templates.PictureClass2.get());
  ASSERT_TRUE(pictures && pictures2);
  engine->shapeCount[pictures] = 4;
  engine->shapeCount[pictures2] = 2;
  for (const double unitsPerPixel : {0.01, 0.002}) {
    engine->unitsPerPixel = unitsPerPixel;
    seen.calls.clear();
    f.Command8_Click();
    const double w1 = 111 * unitsPerPixel, h1 = 60 * unitsPerPixel, w2 = 76 * unitsPerPixel, h2 = 111 * unitsPerPixel;
    char b[4][200];
    const std::string app = root.string() + "/";
    std::snprintf(b[0], 200, "AddPicture 8.2500 8.4600 %.4f %.4f %shtml/misc/sign_stela_52x.png", 48 * unitsPerPixel,
                  52 * unitsPerPixel, app.c_str());
    std::snprintf(b[1], 200, "AddPicture %.4f %.4f %.4f %.4f %slogotypes/CH0101.gif", 9.77 - (w1 / 2 + 0.12),
                  8.15 - (h1 / 2 + 0.2), w1, h1, app.c_str());
    std::snprintf(b[2], 200, "AddPicture %.4f %.4f %.4f %.4f %slogotypes/CH0301.gif", 10.75 - (w1 / 2 + 0.12),
                  9.39 - (h1 / 2 + 0.2), w1, h1, app.c_str());
    std::snprintf(b[3], 200, "AddPicture %.4f %.4f %.4f %.4f %shtml/misc/sign_tl35_111x.png", 10.06 - (w2 / 2 + 0.12),
                  5.27 - (h2 / 2 + 0.2), w2, h2, app.c_str());
    EXPECT_THAT(seen.calls, ElementsAre(b[0], b[1], b[2], b[3]));
  }
  EXPECT_EQ(engine->shapeCount[pictures], 0);
  EXPECT_EQ(engine->shapeCount[pictures2], 0);
  EXPECT_THAT(linesStartingWith("Map    PicturesRedrawTime"),
              ElementsAre("Map    PicturesRedrawTime    0.000000", "Map    PicturesRedrawTime    0.000000"));
}

TEST_F(Ends, DrawingTestFitsTheViewToFiftyCircles) {
  Form1& f = load(true);
  engine->calls.clear();
  f.Command1_Click();
  std::vector<double> xs, ys;
  int arcs = 0;
  for (const std::string& call : engine->calls) {
    double kind, x, y, w, h, from, to;
    if (std::sscanf(call.c_str(), "Create %lf, %lf, %lf, %lf, %lf, %lf, %lf", &kind, &x, &y, &w, &h, &from, &to) != 7)
      continue;
    ++arcs;
    EXPECT_EQ(kind, atSegment);
    EXPECT_EQ(w, h);
    EXPECT_GE(w, 0.025);
    EXPECT_LT(w, 0.075);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 6);
    EXPECT_TRUE(x >= 10 && x < 11 && y >= 5 && y < 6) << call;
    xs.push_back(x);
    ys.push_back(y);
  }
  EXPECT_EQ(arcs, 50);
  EXPECT_EQ(std::count(engine->calls.begin(), engine->calls.end(), "CustomDraw true"), 50);
  // Scale 20, 0.01 document units a pixel: the fit is 20 ÷ (map size ÷ extent), the larger one.
  const auto [minX, maxX] = std::minmax_element(xs.begin(), xs.end());
  const auto [minY, maxY] = std::minmax_element(ys.begin(), ys.end());
  const double sx = 20 / (f.MapWindow->width() * 0.01 / (*maxX - *minX));
  const double sy = 20 / (f.MapWindow->height() * 0.01 / (*maxY - *minY));
  std::string scale;
  for (const std::string& call : engine->calls)
    if (call.rfind("CurrentScale ", 0) == 0) scale = call.substr(13);
  EXPECT_NEAR(std::stod(scale), 1.1 * std::max(sx, sy), 1e-9);
  EXPECT_THAT(seen.calls, ElementsAre("ScaleChange, locks 1"));
  EXPECT_EQ(platform::ui::RepaintLock::depth(f.MapWindow), 0);
}

TEST(AddressMatcher, StreetsOnceNumbersInOrderReportWithoutMapObjects) {
  using platform::text::fromUtf8;
  auto table = std::make_unique<torvel_data::MapObjectTable>();
  table->at(7).street = fromUtf8("ул. Лесная");
  table->at(7).house = "12";
  std::vector<std::string> shown;
  const std::string text = fromUtf8(
      "1skipped\r\n5ул. Лесная - 10, 12\r\n5 улица лёсная – 12, 14а\r\n4skipped too\r\n\r\n"
      "5проспект Мира  дом  3, корп. 2\r\n5Садовая\r\n note\r\n3\r\n\r\n5ул. 26 съезда КПСС - 1");
  const auto m = torvel_devtools::MatchAddresses(text, *table, [&](const std::string& s) { shown.push_back(s); });
  EXPECT_THAT(m.streets, ElementsAre(fromUtf8("ул. Лесная"), fromUtf8("просп. Мира 3/2"), fromUtf8("Садовая"),
                                     fromUtf8("ул. 26 Съезда")));
  EXPECT_THAT(m.numbers, ElementsAre(fromUtf8("10, 12, 12, 14А, "), "", "", "1, "));
  EXPECT_EQ(m.report, fromUtf8("ул. Лесная\t10\r\nул. Лесная\t14А\r\nул. 26 Съезда\t1\r\n"));
  // Without " - " the whole text is the street. A line starting with a blank is shown.
  EXPECT_THAT(shown, ElementsAre(" note"));

  // Bad input: nothing to match, each odd line shown once, no crash.
  shown.clear();
  EXPECT_EQ(torvel_devtools::MatchAddresses("", *table, [&](const std::string& s) { shown.push_back(s); }).report, "");
  EXPECT_EQ(torvel_devtools::MatchAddresses("\n\n\n", *table, [&](const std::string& s) { shown.push_back(s); }).report, "");
  EXPECT_THAT(shown, ElementsAre("", "\n\n\n"));
}

TEST_F(Ends, AddressMatcherReadsTheSettingsFileAndFillsTheClipboard) {
  Form1& f = load();
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  f.Command7_Click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(boxes[0], HasSubstr(root.string() + "/newcards.txt"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

  const fs::path file = root / "cards in.txt";
  std::ofstream(file, std::ios::binary) << platform::text::fromUtf8("5ул. Лесная - 3");
  store().saveSetting("torvel2009_development", "values", "AddressMatcherFile", file.string());
  f.Command7_Click();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("ул. Лесная\t3\r\n"));
}

TEST_F(Ends, ZoomButtonsAndTheCardPageAtOnce) {
  Form1& f = load(true);
  engine->calls.clear();
  f.Command5_Click();  // the fake document stays at scale 20
  EXPECT_THAT(seen.calls, ElementsAre("ZoomMap 18.181818", "ZoomMap 18.181818", "ZoomMap 18.181818", "ZoomMap 18.181818"));
  seen.calls.clear();
  engine->calls.clear();
  f.Command6_Click();
  EXPECT_THAT(engine->calls, ElementsAre("CurrentScale", "CurrentScale 22"));
  EXPECT_THAT(seen.calls, ElementsAre("ScaleChange, locks 0")) << "set on the document, not through the map view's zoom";
  f.mnDoSome_Click();
  EXPECT_EQ(f.OrgFrame->x(), -437);
}

TEST_F(Ends, RandomListsAndTheResultListsScrollStop) {
  Form1& f = load();
  f.Command2_Click();
  ASSERT_EQ(f.RandomXs.size(), 50u);
  ASSERT_EQ(f.RandomYs.size(), 50u);
  for (std::size_t i = 0; i < 50; ++i) {
    EXPECT_TRUE(f.RandomXs[i] >= 10 && f.RandomXs[i] < 11) << f.RandomXs[i];
    EXPECT_TRUE(f.RandomYs[i] >= 5 && f.RandomYs[i] < 10) << f.RandomYs[i];
  }
  ASSERT_NE(f.ucCarts, nullptr);
  f.ucCarts->ScrollUpStart();
  ASSERT_TRUE(f.ucCarts->state().UpHeld);
  f.Command9_Click();
  EXPECT_FALSE(f.ucCarts->state().UpHeld);
}
