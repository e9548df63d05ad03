// The card pane over a small card table with a fake map view: opening a card with the slide, back
// with the view restored, stepping through the list, the page's links, the edit request, photos
// and the wheel. Time is the fake scheduler's.

#include "engine/automation/lineforge_foundation_stubs.h"
#include "main/cards/card_store.h"
#include "main/cards/search.h"
#include "main/html/torvel_shtml_sc.h"
#include "main/html/torvel_welcome.h"
#include "main/shell/Form1.h"
#include "main/shell/ShellE.h"
#include "main/shell/card_pane.h"
#include "main/shell/log.h"
#include "main/shell/mdlTime.h"
#include "main/shell/screens_for_tests.h"
#include "main/shell/torvel_main.h"
#include "platform/gfx/fonts.h"
#include "platform/sys/clock.h"
#include "platform/sys/exit.h"
#include "platform/sys/shell.h"
#include "platform/text/cp1251.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace LineforgeFoundation::stubs;
using platform::com::ComObject;
using platform::com::ComPtr;
using platform::com::Variant;
using platform::text::fromUtf8;

namespace {

// One journal shared by the fakes below, so calls made to different services keep their common
// order.
struct Seen {
  std::vector<std::string> calls;
  bool has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
};

class RecordingMapView : public MapViewServices {
 public:
  explicit RecordingMapView(Seen& s) : seen_(s) {}
  void DrawMarkers(Form1& f, bool keep) override {
    // Only the first marked card is noted; at() throws if nothing is marked, which fails the test
    // instead of reading past the end.
    seen_.calls.push_back("DrawMarkers " + std::to_string(f.MarkedCarts.items.at(0)) + (keep ? " keep" : ""));
  }
  void StopMarkersBlink(Form1&) override { seen_.calls.push_back("StopMarkersBlink"); }
  void HighlightShapes(Form1&, const std::vector<std::int32_t>& ids) override {
    seen_.calls.push_back("HighlightShapes " + std::to_string(ids.at(0)));
  }
  void ShowPhotoViewer(Form1&, const std::string& photos, const std::string& id) override {
    seen_.calls.push_back("ShowPhotoViewer " + photos + " / " + id);
  }
  void ApplyMapButtons(Form1& f, bool show) override {
    seen_.calls.push_back(std::string("ApplyMapButtons ") + (show ? "1" : "0"));
    // The base method still runs, so the form's buttons change as well as being noted.
    MapViewServices::ApplyMapButtons(f, show);
  }

 private:
  Seen& seen_;
};

class RecordingInformers : public InformerServices {
 public:
  explicit RecordingInformers(Seen& s) : seen_(s) {}
  void SetRequest(Form1&, const std::string& text) override { seen_.calls.push_back("SetRequest " + text); }

 private:
  Seen& seen_;
};

// The test fills entries after the form is loaded; SearchEntries hands out a copy at each call, so
// a new list takes effect with the next edit link.
class RecordingEditor : public CardEditorLink {
 public:
  explicit RecordingEditor(Seen& s) : seen_(s) {}
  std::vector<std::string> SearchEntries() const override { return entries; }
  void OpenSearchEntry(int index) override { seen_.calls.push_back("OpenSearchEntry " + std::to_string(index)); }
  std::vector<std::string> entries;

 private:
  Seen& seen_;
};

// The map's scale and centre as the document and window report and take them.
struct MapView {
  // This is the view a test starts with, and so the one that CartsClick saves: scale 2, centre
  // 100, 200.
  double scale = 2, x = 100, y = 200;
  ComPtr<ComObject<IDocumentStub>> doc = ComObject<IDocumentStub>::create();
  ComPtr<ComObject<IWindowStub>> window = ComObject<IWindowStub>::create();
  ComPtr<ComObject<IPointStub>> centre = ComObject<IPointStub>::create();
  // The handlers hold this object's address, so it has to stay where it was built; the fixture
  // keeps it as a member for the whole test.
  MapView() {
    doc->onCall = [this](const tlbgen::stubs::Call& c) {
      if (c.member == "get_CurrentScale") doc->result = Variant(scale);
      if (c.member == "put_CurrentScale") scale = c.args.at(0).dblVal;
      return S_OK;
    };
    window->onCall = [this](const tlbgen::stubs::Call& c) {
      // The same point is handed out every time. setView's put_X and put_Y therefore change x and
      // y directly, and put_Center needs no case of its own: it just returns S_OK.
      if (c.member == "get_Center") window->result = Variant(static_cast<IDispatch*>(static_cast<IPoint*>(centre.get())));
      return S_OK;
    };
    centre->onCall = [this](const tlbgen::stubs::Call& c) {
      if (c.member == "get_X") centre->result = Variant(x);
      if (c.member == "get_Y") centre->result = Variant(y);
      if (c.member == "put_X") x = c.args.at(0).dblVal;
      if (c.member == "put_Y") y = c.args.at(0).dblVal;
      return S_OK;
    };
  }
  void set(double s, double cx, double cy) { scale = s, x = cx, y = cy; }
};

class CardPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::ensureWidgetsApp();
    platform::gfx::setupFonts();
    // mkdtemp writes the directory's final name over the X's, so the template has to be a writable
    // array.
    char tmpl[] = "/tmp/card_pane_test_XXXXXX";
    root = ::mkdtemp(tmpl);
    fs::create_directories(root / "log");
    fs::create_directories(root / "html");
    ::setenv("QELVAR_SETTINGS_FILE", (root / "settings.ini").c_str(), 1);
    // The program state is global, so it is reset here and again in TearDown to keep one test's
    // settings out of the next.
    torvel_main::State() = torvel_main::ProgramState{};
    torvel_main::State().AppFolder = root.string() + "/";
    torvel_main::State().StartWidth = 1280;
    torvel_main::State().StartHeight = 1024;
    torvel_main::ResetLog();
    mdlTime::SetClock(clock);
    torvel_main::SetShellLogSink([this](const std::string& line) { shell.push_back(line); });
    // No program is started: the launcher only notes the last argument, which for a web link is
    // the address.
    platform::sys::setLauncher([this](const std::vector<std::string>& argv, const std::string&) {
      launched.push_back(argv.back());
      return true;
    });

    // The order of these calls gives the cards their indexes 1, 2 and 3.
    card("CA0001", "Кафе Альфа", "p1 p2");
    card("CA0002", "Кафе Бета", "");
    card("CA0003", "Кафе Гамма", "");
    store.rubrics.Set(12, fromUtf8("Кафе"));
    // Object 7 has shape 900 and the centre 50, 60; object 8 has 0 for x and so counts as having
    // no place on the map.
    table.at(7) = {900, "", "", 0, 50, 60, 0};
    table.at(8) = {901, "", "", 0, 0, 60, 0};
  }
  void TearDown() override {
    // The form goes first, while the clock, the log sink and the fakes it works with are still
    // there.
    form.reset();
    platform::sys::setLauncher(nullptr);
    torvel_main::SetShellLogSink(nullptr);
    torvel_main::SetShellKioskMode(false);
    mdlTime::SetClock(platform::sys::systemClock());
    torvel_main::State() = torvel_main::ProgramState{};
    fs::remove_all(root);
  }

  Form1& load() {
    Form1Services services;
    services.scheduler = &scheduler;
    services.exit = &exit;
    services.mapView = std::make_unique<RecordingMapView>(seen);
    services.informers = std::make_unique<RecordingInformers>(seen);
    auto ed = std::make_unique<RecordingEditor>(seen);
    // The form takes ownership of the editor, so this pointer is good only until the form is
    // reset.
    editor = ed.get();
    services.editor = std::move(ed);
    services.cards = &store;
    services.mapData.table = &table;
    services.availableScreen = [] { return QSize(1920, 1080); };
    form = std::make_unique<Form1>(std::move(services));
    form->Form_Load();
    form->resize(1280, 1024);
    // The map objects are attached after Form_Load; without them the pane could neither save nor
    // restore a view.
    form->Doc = ComPtr<IDocument>(static_cast<IDocument*>(map.doc.get()));
    form->Wnd = ComPtr<IWindow>(static_cast<IWindow*>(map.window.get()));
    return *form;
  }

  void card(const char* id, const char* name, const char* photos) {
    CartRecord c;
    c.CartId = id;
    c.Name = fromUtf8(name);
    c.SortClass = "1";
    c.Photos = photos;
    c.PageHtml = "<p>" + c.Name + "</p>";
    // The search fields are filled before Append, so that the stored card can be found by "кафе"
    // in lower case.
    card_search::FoldForSearch(c);
    store.carts.Append(c);
  }
  // A list of the three cards, in the order 1, 2, 3.
  Form1& listed() {
    Form1& f = load();
    // Setting the text runs the search. The calls it caused are cleared below, so a test sees only
    // what its own actions add.
    f.tSearch->setText(QString::fromUtf8("кафе"));
    EXPECT_EQ(f.FoundCarts.items, (std::vector<std::int32_t>{1, 2, 3}));
    seen.calls.clear();
    return f;
  }
  // Opens entry `index` and lets the slide finish.
  void open(Form1& f, int index) {
    f.CartsClick(index);
    // A full slide has 55 steps, the first at once and 54 more at 10 ms each, so it ends after 540
    // ms.
    scheduler.advance(1000);
  }
  void back(Form1& f) {
    f.BackToList();
    scheduler.advance(1000);
  }
  void link(Form1& f, const std::string& href, const std::string& path = "") {
    // Going through the page's event also checks that Attach connected it.
    f.ucHTML->events().HyperlinkClick(href, path);
  }
  void press(Form1& f, const std::string& button) {
    // Calls the pane directly, past the mouse handlers of the boxes, with a press and release as
    // one click makes them.
    auto* pane = dynamic_cast<CardPane*>(&f.CardPane());
    pane->ButtonDown(f, button);
    pane->ButtonUp(f, button);
  }
  std::vector<std::string> actions() const {
    std::vector<std::string> out;
    // Cuts the first 27 characters of each logged action, so that only the text after them is
    // compared.
    for (const auto& a : torvel_main::UserActionList().items) out.push_back(a.substr(27));
    return out;
  }

  fs::path root;
  CardStore store;
  torvel_data::MapObjectTable table;
  MapView map;
  platform::sys::ManualClock clock;
  platform::sys::RecordingExit exit;
  platform::ui::FakeScheduler scheduler;
  Seen seen;
  RecordingEditor* editor = nullptr;
  std::vector<std::string> shell;
  std::vector<std::string> launched;
  // Declared last and so destroyed first: the form refers to the members above it.
  std::unique_ptr<Form1> form;
};

// Follows one slide step by step. The first step is taken inside the click, so the frame stands at
// -8 before any time has passed.
TEST_F(CardPaneTest, ClickSlidesToTheCardAndBackRestoresTheView) {
  Form1& f = listed();
  f.CartsClick(3);
  EXPECT_TRUE(f.PaneSliding);
  EXPECT_EQ(f.OrgFrame->x(), -8);
  EXPECT_EQ(torvel_main::State().CurrentCartIndex, 3);
  EXPECT_EQ(f.ucHTML->GetCartIndex(), 3);
  EXPECT_TRUE(seen.has("StopMarkersBlink"));
  EXPECT_TRUE(seen.has("DrawMarkers 3"));
  EXPECT_EQ((std::vector<double>{f.SavedScale, f.SavedViewX, f.SavedViewY}), (std::vector<double>{2, 100, 200}));
  const std::vector<std::string> logged = actions();
  ASSERT_GE(logged.size(), 2u);
  EXPECT_EQ(logged[logged.size() - 2], "Carts    Click    CA0003");
  EXPECT_EQ(logged.back(), "Cart    Show    CA0003");  // "Cart    Show    OK" is a plain line

  scheduler.advance(10);
  EXPECT_EQ(f.OrgFrame->x(), -16);
  f.CartsClick(1);  // during the slide: ignored
  EXPECT_EQ(f.ListPosition, 3);
  f.BackToList();  // ignored as well
  // 530 ms after the click, 53 more steps have followed the first: 54 times 8 is 432. The next
  // would reach -440 and is cut to -437.
  scheduler.advance(520);
  EXPECT_EQ(f.OrgFrame->x(), -432);  // step 54
  EXPECT_TRUE(f.PaneSliding);
  scheduler.advance(10);
  EXPECT_EQ(f.OrgFrame->x(), -437);
  EXPECT_FALSE(f.PaneSliding);
  EXPECT_EQ(f.CurrentPanelState, "000111");
  EXPECT_EQ(f.PaneView, 2);

  map.set(4, 1, 2);  // the card's markers moved the view
  back(f);
  EXPECT_EQ(f.OrgFrame->x(), 0);
  EXPECT_EQ(f.CurrentPanelState, "001101");
  EXPECT_EQ(f.PaneView, 1);
  EXPECT_EQ(torvel_main::State().CurrentCartIndex, 0);
  // The view from the moment of the click is back, not the 4, 1, 2 set while the card was open.
  EXPECT_EQ((std::vector<double>{map.scale, map.x, map.y}), (std::vector<double>{2, 100, 200}));
}

// With three cards found, 0, 4 and -1 all lie outside the places 1 to 3; the first click comes
// before there is a list.
TEST_F(CardPaneTest, ClicksThatCannotApplyAreIgnored) {
  Form1& f = load();
  f.CartsClick(1);  // no list yet
  EXPECT_EQ(f.OrgFrame->x(), 0);
  f.tSearch->setText(QString::fromUtf8("кафе"));
  for (int index : {0, 4, -1}) {
    f.CartsClick(index);
    EXPECT_EQ(f.OrgFrame->x(), 0) << index;
    EXPECT_FALSE(f.PaneSliding) << index;
  }
  EXPECT_EQ(torvel_main::State().CurrentCartIndex, 0);
}

TEST_F(CardPaneTest, AKioskClickHidesTheKeyboardAndScrollFlagsFollowTheContainers) {
  torvel_main::State().KioskModeOn = true;
  Form1& f = listed();
  f.ShowKeyboard(1);
  // Showing the keyboard empties the search box and with it the list, so the text is set again
  // before a card can be opened.
  f.tSearch->setText(QString::fromUtf8("кафе"));
  ASSERT_FALSE(f.ucKeyBoard->isHidden());
  open(f, 1);
  EXPECT_TRUE(f.ucKeyBoard->isHidden());
  EXPECT_EQ(f.OrgKBPNG->Tag, "0");

  struct Flag {
    std::function<void()> event;
    // A reference to the form's own field, so the check after the event reads the new value and
    // not a copy from before it.
    const bool& flag;
    bool expected;
  };
  for (const Flag& c : {Flag{f.ucHTML->events().ScrollStart, f.PageScrolling, true},
                        Flag{f.ucHTML->events().ScrollStop, f.PageScrolling, false},
                        Flag{f.ucCarts->events().ScrollStart, f.ListScrolling, true},
                        Flag{f.ucCarts->events().ScrollStop, f.ListScrolling, false}}) {
    c.event();
    EXPECT_EQ(c.flag, c.expected);
  }
}

// The rubric search slides the pane back by itself. The view 7, 8, 9 has to survive that, although
// CartsClick had saved 2, 100, 200.
TEST_F(CardPaneTest, RubricLinkThenBackKeepsTheRubricsView) {
  Form1& f = listed();
  open(f, 2);
  map.set(7, 8, 9);
  link(f, "ts_href:rub=12");
  EXPECT_EQ(f.SearchModeTag, "rubrika");
  EXPECT_EQ(f.tSearch->text(), QString::fromUtf8("Кафе"));
  // Still set while the pane slides; the end of the slide reads and clears it, as checked below.
  EXPECT_TRUE(f.KeepViewOnBack);
  scheduler.advance(1000);  // the search slid the pane back
  EXPECT_EQ(f.OrgFrame->x(), 0);
  EXPECT_FALSE(f.KeepViewOnBack);
  EXPECT_EQ((std::vector<double>{map.scale, map.x, map.y}), (std::vector<double>{7, 8, 9}));
  EXPECT_EQ(actions().back(), "Cart    Hyperlink    ts_href:rub=12");
}

// Each link fails in its own way: no digits, a number above the highest rubric, no text, a number
// below 0, and a letter after the digit. None of them may change the search or move the pane.
TEST_F(CardPaneTest, RubricLinksOutsideTheRubricatorAreOnlyLogged) {
  Form1& f = listed();
  open(f, 1);
  for (const char* href : {"ts_href:rub=abc", "ts_href:rub=5000", "ts_href:rub=", "ts_href:rub=-1", "ts_href:rub=1x"}) {
    link(f, href);
    EXPECT_EQ(actions().back(), std::string("Cart    Hyperlink    ") + href);
    EXPECT_FALSE(f.KeepViewOnBack) << href;
    EXPECT_EQ(f.tSearch->text(), QString::fromUtf8("кафе")) << href;
    EXPECT_EQ(f.OrgFrame->x(), -437) << href;
  }
}

TEST_F(CardPaneTest, PreviousAndNextStepWithoutSlideOrSavedView) {
  Form1& f = listed();
  open(f, 1);
  EXPECT_EQ(f.OrgPrevPNG->Tag, "3");
  EXPECT_EQ(f.OrgNextPNG->Tag, "0");
  press(f, "OrgPrevPNG");  // disabled
  EXPECT_EQ(f.ListPosition, 1);

  // A view unlike the saved one: were stepping to save the view, SavedScale would be 5 at the end
  // and not 2.
  map.set(5, 6, 7);
  struct Step {
    const char* button;
    long position;
    const char* prev;
    const char* next;
  };
  for (const Step& s : {Step{"OrgNextPNG", 2, "0", "0"}, Step{"OrgNextPNG", 3, "0", "3"},
                        Step{"OrgNextPNG", 3, "0", "3"}, Step{"OrgPrevPNG", 2, "0", "0"}}) {
    press(f, s.button);
    EXPECT_EQ(f.ListPosition, s.position) << s.button;
    EXPECT_EQ(torvel_main::State().CurrentCartIndex, s.position);
    EXPECT_EQ(f.OrgPrevPNG->Tag, s.prev);
    EXPECT_EQ(f.OrgNextPNG->Tag, s.next);
    EXPECT_EQ(f.OrgFrame->x(), -437);
    EXPECT_FALSE(f.PaneSliding);
  }
  EXPECT_EQ(f.SavedScale, 2);
  EXPECT_EQ(f.PaneView, 2);
}

// Object 8 has no centre, 0 and 22845 lie outside the table's range, and the last two are no
// numbers. Object 7 then shows that a good link moves the map and highlights the shape while the
// card stays open.
TEST_F(CardPaneTest, AddressLinksCentreKnownBuildingsOnly) {
  Form1& f = listed();
  open(f, 1);
  for (const char* href : {"ts_href:adr=8", "ts_href:adr=0", "ts_href:adr=22845", "ts_href:adr=abc", "ts_href:adr="}) {
    seen.calls.clear();
    link(f, href);
    EXPECT_TRUE(seen.calls.empty()) << href;
    EXPECT_EQ(map.scale, 2) << href;
  }
  link(f, "ts_href:adr=7");
  EXPECT_EQ((std::vector<double>{map.scale, map.x, map.y}), (std::vector<double>{1.5, 50, 60}));
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"HighlightShapes 900"}));
  EXPECT_EQ(f.OrgFrame->x(), -437);
  EXPECT_EQ(torvel_main::State().CurrentCartIndex, 1);
}

TEST_F(CardPaneTest, PageLinksGoToTheWelcomeBrowser) {
  Form1& f = listed();
  open(f, 1);
  // The link comes without a path, so the page is looked for in the html folder under AppFolder.
  std::ofstream(root / "html" / "help.html") << "<p>help</p>";
  link(f, "help.html");
  ASSERT_FALSE(f.WelcomeWindow->PageHistory().empty());
  EXPECT_EQ(f.WelcomeWindow->PageHistory().back(), (root / "html" / "help.html").string());
  const auto pages = f.WelcomeWindow->PageHistory().size();
  // The ending is tested before the "ts_href:" prefixes, so this never gets to the web link
  // branch; nothing is launched and the history does not grow.
  link(f, "ts_href:url=x.html");  // a page of that name, not a web address
  link(f, "A.HTML");              // not a page: only logged
  EXPECT_EQ(f.WelcomeWindow->PageHistory().size(), pages);
  EXPECT_TRUE(shell.empty());
  EXPECT_TRUE(launched.empty());
  EXPECT_EQ(f.OrgFrame->x(), -437);
}

TEST_F(CardPaneTest, WebLinksOpenOnlyWebAddresses) {
  Form1& f = listed();
  open(f, 1);
  struct Case {
    const char* href;
    const char* opened;  // nullptr: refused
  };
  for (const Case& c : {Case{"ts_href:url=http://example.ru/", "http://example.ru/"},
                        Case{"ts_href:url=HTTP://X/", "HTTP://X/"},
                        Case{"ts_href:url=www.example.ru", "http://www.example.ru"},
                        Case{"ts_href:url=file://host/x.sh", nullptr}, Case{"ts_href:url=../run.sh", nullptr},
                        Case{"ts_href:url=javascript:x", nullptr}, Case{"ts_href:url=", nullptr},
                        Case{"ts_href:eml=a@b.ru", nullptr}, Case{"ts_href:zzz", nullptr}}) {
    shell.clear();
    launched.clear();
    link(f, c.href);
    if (c.opened) {
      ASSERT_EQ(shell.size(), 1u) << c.href;
      EXPECT_NE(shell[0].find(std::string("Open    ") + c.opened + "    0    0    1"), std::string::npos) << shell[0];
      EXPECT_EQ(launched, (std::vector<std::string>{c.opened}));
    } else {
      EXPECT_TRUE(shell.empty()) << c.href;
      EXPECT_TRUE(launched.empty()) << c.href;
    }
  }
  // In kiosk mode the request is still noted in the shell log, but the launcher is not called.
  torvel_main::SetShellKioskMode(true);
  shell.clear();
  link(f, "ts_href:url=http://example.ru/");
  EXPECT_EQ(shell.size(), 1u);
  EXPECT_TRUE(launched.empty());
}

TEST_F(CardPaneTest, EditLinkAsksForACorrectionOrOpensTheEditor) {
  Form1& f = listed();
  open(f, 2);
  seen.calls.clear();
  link(f, "ts_href:edit");
  // The whole list is compared, so the request has to be the only call: the card's name, then an
  // empty line for the visitor's text.
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"SetRequest " + fromUtf8("Кафе Бета") + "\r\n\r\n"}));
  EXPECT_FALSE(f.RequestsWindow->isHidden());
  EXPECT_EQ(f.Tabs->TabsContextTag, "edit");

  torvel_main::State().EditorModeOn = true;
  // Only the entry at index 3 fits. The first names another card, the second has the id in lower
  // case, and the third is shorter than the 11 characters needed, with the id at the start.
  editor->entries = {"0001 CA0001 x", "0002 ca0002", "CA0002", "0003 CA0002 Кафе Бета"};
  seen.calls.clear();
  link(f, "ts_href:edit");
  EXPECT_TRUE(seen.has("OpenSearchEntry 3"));
  // Neither an entry for another card nor one too short to hold an id may open anything.
  editor->entries = {"0001 CA0001", "short"};
  seen.calls.clear();
  link(f, "ts_href:edit");
  EXPECT_FALSE(std::any_of(seen.calls.begin(), seen.calls.end(),
                           [](const std::string& c) { return c.rfind("OpenSearchEntry", 0) == 0; }));
}

// The page stays loaded after going back, but CurrentCartIndex is 0 by then, so the same link
// finds no card.
TEST_F(CardPaneTest, PhotoLinksActOnlyWhileACardIsShown) {
  Form1& f = listed();
  open(f, 1);
  link(f, "ts_href:pht=p2");
  EXPECT_EQ(seen.calls.back(), "ShowPhotoViewer p1 p2 / p2");
  back(f);
  seen.calls.clear();
  link(f, "ts_href:pht=p2");
  EXPECT_TRUE(seen.calls.empty());
}

TEST_F(CardPaneTest, WheelScrollsTheShownTargetForOneNotch) {
  Form1& f = listed();
  // References to the live state, so each check below sees the current values.
  const auto& page = f.ucHTML->state();
  const auto& list = f.ucCarts->state();
  // Before the first card is opened PaneView is neither 1 nor 2, so the notch is dropped and the
  // timer stays off.
  f.MouseWheel3(0, -120, 0, 0);  // nothing opened yet
  EXPECT_FALSE(list.DownHeld || page.DownHeld || f.tmrPaneScrollStop.enabled());

  open(f, 1);
  f.MouseWheel3(0, -120, 0, 0);
  EXPECT_TRUE(page.DownHeld);
  EXPECT_FALSE(list.DownHeld);
  EXPECT_EQ(f.tmrPaneScrollStopTag, "4");
  // A wheel scroll lasts 300 ms, so one millisecond before the end it still runs.
  scheduler.advance(299);
  EXPECT_TRUE(page.DownHeld);
  f.MouseWheel3(0, 120, 0, 0);  // back up: the down scroll stops at once
  EXPECT_FALSE(page.DownHeld);
  EXPECT_TRUE(page.UpHeld);
  // The second notch started the time anew: its scroll ends 300 ms after that notch, not after the
  // first.
  scheduler.advance(300);
  EXPECT_FALSE(page.UpHeld);
  EXPECT_FALSE(f.tmrPaneScrollStop.enabled());

  back(f);
  f.MouseWheel3(0, 120, 0, 0);
  EXPECT_TRUE(list.UpHeld);
  EXPECT_EQ(f.tmrPaneScrollStopTag, "1");
  scheduler.advance(300);
  EXPECT_FALSE(list.UpHeld);
}

// The buttons go by the back button's visibility and not by PaneView, so they scroll the list even
// before any card was opened.
TEST_F(CardPaneTest, UpButtonScrollsWhatThePaneShows) {
  Form1& f = listed();
  auto* pane = dynamic_cast<CardPane*>(&f.CardPane());
  pane->ButtonDown(f, "OrgUpPNG");
  EXPECT_TRUE(f.ucCarts->state().UpHeld);
  pane->ButtonUp(f, "OrgUpPNG");
  EXPECT_FALSE(f.ucCarts->state().UpHeld);
  open(f, 1);
  pane->ButtonDown(f, "OrgUpPNG");
  EXPECT_TRUE(f.ucHTML->state().UpHeld);
  EXPECT_FALSE(f.ucCarts->state().UpHeld);
  pane->ButtonUp(f, "OrgUpPNG");
  EXPECT_FALSE(f.ucHTML->state().UpHeld);
}

// A kiosk visitor walks away from a card sliding in or out, a card page, or the keyboard with a
// typed text; the idle reset (and a second one right after it) leaves the start layout, and no
// slide that was under way brings the card pane back afterwards.
TEST_F(CardPaneTest, KioskIdleResetLeavesTheStartLayoutFromEveryCardState) {
  torvel_main::State().KioskModeOn = true;
  const struct {
    const char* what;
    std::function<void(Form1&)> leave;
  } cases[] = {
      {"a card sliding in", [&](Form1& f) { f.CartsClick(2), scheduler.advance(200); }},
      {"a card page", [&](Form1& f) { open(f, 2); }},
      {"sliding back to the list", [&](Form1& f) { open(f, 2), f.BackToList(), scheduler.advance(200); }},
      {"the keyboard with a text", [&](Form1& f) {
         f.ShowKeyboard(1);
         // The reference form of dynamic_cast throws if the form holds another pane, so a wrong
         // setup fails at once.
         dynamic_cast<CardPane&>(f.CardPane()).KeyboardKeyPress(f, fromUtf8("к"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Form1& f = listed();
    c.leave(f);
    // Makes sure the case really left the start layout, or the checks after the reset would prove
    // nothing.
    ASSERT_NE(f.CurrentPanelState, "011000");
    for (int reset = 1; reset <= 2; ++reset) {
      SCOPED_TRACE(reset);
      // Idle time is read from the manual clock, while slide steps run on the fake scheduler, so
      // the two are moved separately.
      clock.advance(241'000);
      f.tmrDaemon_Timer();
      scheduler.advance(1000);  // whatever was still to come of a slide
      EXPECT_EQ(f.CurrentPanelState, "011000");
      EXPECT_EQ(f.OrgFrame->x(), 0);
      EXPECT_FALSE(f.PaneSliding);
      EXPECT_TRUE(f.PaneCart->isHidden());
      EXPECT_FALSE(f.PaneInfo->isHidden());
      EXPECT_TRUE(f.ucKeyBoard->isHidden());
      EXPECT_EQ(f.tSearch->text(), QString());
      EXPECT_EQ(f.FoundCartCount, 0);
      EXPECT_EQ(torvel_main::State().CurrentCartIndex, 0);
    }
    // Drops this form before the next case loads one, so two forms never share the global state
    // and the fakes.
    form.reset();
  }
}

// The picture covers the card pane joined with the back and next buttons, so a change in how any
// of these is drawn or placed shows up.
TEST_F(CardPaneTest, ScreenOfTheFirstCardsPage) {
  Form1& f = listed();
  open(f, 1);
  const QRect pane = f.PaneCart->geometry().united(f.OrgBackPNG->geometry()).united(f.OrgNextPNG->geometry());
  expectMatchesGolden(f.grab(pane).toImage(), "card_pane_first_card");
}

}  // namespace
