// The main window's search against a small card table: panes, markers, map photos, the hidden
// size commands, the record of searched texts, the direct opening of one card and the map object
// id box, without an engine.

#include "engine/automation/lineforge_foundation_stubs.h"
#include "main/cards/card_store.h"
#include "main/cards/search.h"
#include "main/shell/Form1.h"
#include "main/shell/log.h"
#include "main/shell/mdlTime.h"
#include "main/shell/torvel_main.h"
#include "platform/sys/clock.h"
#include "platform/sys/exit.h"
#include "platform/text/cp1251.h"
#include "platform/ui/repaint_lock.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

#include <filesystem>

namespace fs = std::filesystem;
using platform::text::fromUtf8;

namespace {

// Both recorders hold a reference to one Seen, so calls of the map view and of the card pane land
// in a single list in the order they were made. The animation text goes the other way: a test sets
// it and PhotoAnimationState hands it to the form.
struct Seen {
  std::vector<std::string> calls;
  std::string animation;
  bool has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
};

class RecordingMapView : public MapViewServices {
 public:
  explicit RecordingMapView(Seen& s) : seen_(s) {}
  void DrawMarkers(Form1&, bool keepView) override { seen_.calls.push_back(keepView ? "DrawMarkers keep" : "DrawMarkers"); }
  void ClearMarkers(Form1&) override { seen_.calls.push_back("ClearMarkers"); }
  void AddMapPhotos(Form1&, double x, double y, const std::string& ids) override {
    seen_.calls.push_back("AddMapPhotos " + std::to_string(int(x)) + " " + std::to_string(int(y)) + " " + ids);
  }
  void RemoveMapPhotos(Form1&) override { seen_.calls.push_back("RemoveMapPhotos"); }
  void HighlightShapes(Form1& form, const std::vector<std::int32_t>& ids) override {
    // The depth is read inside the call, the one moment at which a test can tell whether the form
    // holds a repaint lock on the map while the shapes are hatched.
    const bool locked = platform::ui::RepaintLock::depth(form.MapWindow) > 0;
    seen_.calls.push_back("HighlightShapes " + std::to_string(ids.at(0)) + (locked ? " locked" : ""));
  }
  std::string PhotoAnimationState(Form1&) override { return seen_.animation; }

 private:
  Seen& seen_;
};

class RecordingCardPane : public CardPaneServices {
 public:
  explicit RecordingCardPane(Seen& s) : seen_(s) {}
  void BackToList(Form1&) override { seen_.calls.push_back("BackToList"); }
  void ShowOneCart(Form1&, std::int32_t cart) override { seen_.calls.push_back("ShowOneCart " + std::to_string(cart)); }
  void ShowKeyboard(Form1&, int show) override { seen_.calls.push_back("ShowKeyboard " + std::to_string(show)); }

 private:
  Seen& seen_;
};

// Each test gets a loaded Form1 over three cards, with a manual clock, a fake scheduler and a
// temporary folder. The form is declared last and is also reset first in TearDown, because its
// services point at the other members.
class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::ensureWidgetsApp();
    char tmpl[] = "/tmp/form1_search_test_XXXXXX";
    root = ::mkdtemp(tmpl);
    fs::create_directories(root / "log");
    ::setenv("QELVAR_SETTINGS_FILE", (root / "settings.ini").c_str(), 1);
    torvel_main::State() = torvel_main::ProgramState{};
    torvel_main::State().AppFolder = root.string() + "/";
    torvel_main::State().StartWidth = 1280;
    torvel_main::State().StartHeight = 1024;
    torvel_main::ResetLog();
    mdlTime::SetClock(clock);

    // Appending numbers the cards from 1: the two cafés are 1 and 2, the house is 3. The tests
    // expect lower classes first, so card 2 with class 1 comes before card 1 with class 3.
    card("CA0001", fromUtf8("Кафе Север"), "3", "p1");
    card("CA0002", fromUtf8("Кафе Юг"), "1", "");
    card("G00005", fromUtf8("Дом"), "1", "g5");
    store.carts[3].Addresses.push_back({});
    // Cards 3 and 1 share building 5 and card 2 has no address, so a building search has two hits
    // and one card to leave out.
    store.carts[3].Addresses[0].BuildingId = 5;
    store.carts[1].Addresses.push_back({});
    store.carts[1].Addresses[0].BuildingId = 5;

    Form1Services services;
    services.scheduler = &scheduler;
    services.exit = &exit;
    services.mapView = std::make_unique<RecordingMapView>(seen);
    services.cardPane = std::make_unique<RecordingCardPane>(seen);
    services.cards = &store;
    services.mapData.table = &objects;
    services.availableScreen = [] { return QSize(1920, 1080); };
    form = std::make_unique<Form1>(std::move(services));
    form->Form_Load();
    form->resize(1280, 1024);
    seen.calls.clear();
  }
  void TearDown() override {
    form.reset();
    mdlTime::SetClock(platform::sys::systemClock());
    torvel_main::State() = torvel_main::ProgramState{};
    fs::remove_all(root);
  }

  void card(const char* id, std::string name, const char* cls, const char* photos) {
    CartRecord c;
    c.CartId = id;
    c.Name = std::move(name);
    c.SortClass = cls;
    c.Photos = photos;
    c.PageHtml = "<p>" + c.Name + "</p>";
    card_search::FoldForSearch(c);
    store.carts.Append(c);
  }
  // setText raises the box's change signal but sends no key event, so a SearchModeTag set
  // beforehand is still in force when the search runs.
  void type(const char* utf8) { form->tSearch->setText(QString::fromUtf8(utf8)); }
  std::vector<std::string> actions() const {
    std::vector<std::string> out;
    // In an entry 27 characters come before the text. The size is checked first because compare
    // throws when its position lies past the end.
    for (const auto& a : torvel_main::UserActionList().items)
      if (a.size() > 27 && a.compare(27, 6, "Search") == 0) out.push_back(a.substr(27));
    return out;
  }

  fs::path root;
  CardStore store;
  torvel_data::MapObjectTable objects;
  platform::sys::ManualClock clock;
  platform::sys::RecordingExit exit;
  platform::ui::FakeScheduler scheduler;
  Seen seen;
  std::unique_ptr<Form1> form;
};

TEST_F(Search, WordsFillTheListAndMarkTheBuildings) {
  type("кафе");
  Form1& f = *form;
  EXPECT_EQ(f.CurrentPanelState, "001101");
  EXPECT_EQ(f.FoundCartCount, 2);
  EXPECT_EQ(f.FoundCarts.items, (std::vector<std::int32_t>{2, 1}));
  EXPECT_EQ(f.MarkedCarts.items, f.FoundCarts.items);
  EXPECT_EQ(f.ListPosition, 1);
  EXPECT_FALSE(f.ucCarts->isHidden());
  EXPECT_EQ(f.ucCarts->frame().list().lineCount(), 2);
  // Words-mode photos neither add nor remove map photos.
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"DrawMarkers"}));

  seen.calls.clear();
  type("нет такого");
  // Only the count tells that the list is empty; the two old numbers are still in the array, so
  // code that reads FoundCarts has to go by FoundCartCount.
  EXPECT_EQ(f.FoundCartCount, 0);
  EXPECT_EQ(f.FoundCarts.items, (std::vector<std::int32_t>{2, 1})) << "a search that finds nothing keeps the array";
  EXPECT_TRUE(f.ucCarts->isHidden());
  EXPECT_EQ(f.CurrentPanelState, "001101");
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"ClearMarkers", "RemoveMapPhotos"}));

  // The same text again searches again; an empty text returns to the start layout.
  seen.calls.clear();
  // Search is called directly because setText with an unchanged text raises no change signal.
  f.Search(fromUtf8("нет такого"));
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"ClearMarkers", "RemoveMapPhotos"}));
  seen.calls.clear();
  // At -437 the frame stands where an opened card leaves it, and the empty search is then expected
  // to call BackToList. Two spaces count as an empty text.
  f.OrgFrame->move(-437, 0);
  type("  ");
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"ClearMarkers", "ClearMarkers", "BackToList", "RemoveMapPhotos"}));
  EXPECT_EQ(f.CurrentPanelState, "011000");
  EXPECT_EQ(f.GetTabsState(), "map");
}

TEST_F(Search, BuildingModeAddsPhotosUnlessTheyAreBeingAdded) {
  Form1& f = *form;
  f.BuildingClickX = 300;
  f.BuildingClickY = 200;
  for (const char* animation : {"", "add...", "add faster"}) {
    seen.calls.clear();
    seen.animation = animation;
    // The tag picks the building mode and has to be set before Search reads it.
    f.SearchModeTag = "adres 5";
    f.Search("5");
    EXPECT_EQ(f.FoundCarts.items, (std::vector<std::int32_t>{3, 1}));
    // The photo ids follow the list order: g5 of card 3, then p1 of card 1. They are sent while
    // the animation state is empty; with either "add" state the call is left out.
    const bool adds = seen.has("AddMapPhotos 300 200 g5 p1");
    EXPECT_EQ(adds, std::string(animation).empty()) << animation;
    EXPECT_FALSE(seen.has("DrawMarkers")) << "a building list draws no stars";
    EXPECT_FALSE(seen.has("RemoveMapPhotos"));
  }
  // Typing returns the box to the words mode before the text changes.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(f.tSearch, &key);
  EXPECT_EQ(f.SearchModeTag, "");
}

TEST_F(Search, HiddenSizeCommands) {
  struct Case {
    const char* text;
    QSize size;
  } cases[] = {{"!к", {1280, 1024}}, {"!н", {1024, 600}}};
  for (const auto& c : cases) {
    form->resize(900, 700);
    form->move(40, 40);
    seen.calls.clear();
    type(c.text);
    EXPECT_EQ(form->size(), c.size) << c.text;
    EXPECT_EQ(form->pos(), QPoint(0, 0));
    EXPECT_EQ(form->tSearch->text(), "");
    // The nested empty search ran first: the start layout, then the command's own words search.
    EXPECT_EQ(seen.calls.front(), "ClearMarkers");
    EXPECT_TRUE(actions().empty());
  }
  form->resize(900, 700);
  type("!x");
  EXPECT_EQ(form->size(), QSize(900, 700));
  EXPECT_EQ(form->tSearch->text(), "!x");
}

TEST_F(Search, TypedTextsAreLoggedWhenTheNextSearchDoesNotContinueThem) {
  // The first four texts each continue the one before, so nothing is logged until "б" breaks the
  // chain; then only the longest, "кафе", is written.
  for (const char* t : {"к", "ка", "каф", "кафе", "б"}) type(t);
  EXPECT_EQ(actions(), (std::vector<std::string>{fromUtf8("Search    кафе")}));
  // The long text does not continue "б", which becomes the second entry, and "x" does not continue
  // the long one. Of its 43 characters 32 are kept: the 33rd letter, я, and the digits are gone.
  type("абвгдеёжзийклмнопрстуфхцчшщъыьэюя0123456789");
  type("x");
  ASSERT_EQ(actions().size(), 3u);
  EXPECT_EQ(actions()[2], fromUtf8("Search    абвгдеёжзийклмнопрстуфхцчшщъыьэю"));
  // Rubric and building texts are set by code and not logged.
  form->SearchModeTag = "rubrika";
  // By the final check "x", typed in the words mode, has been written, and neither "y" nor "0.5"
  // follows it.
  type("y");
  form->AUSSaveUserSearch("0.5");
  EXPECT_EQ(actions().back(), "Search    x");
}

TEST_F(Search, SetFoundCartsMakesTheCardTheWholeList) {
  form->SetFoundCarts(2);
  EXPECT_EQ(form->FoundCarts.items, (std::vector<std::int32_t>{2}));
  EXPECT_EQ(form->MarkedCarts.items, (std::vector<std::int32_t>{2}));
  EXPECT_EQ(form->FoundCartCount, 1);
  EXPECT_EQ(form->ListPosition, 1);
  // One pane width to the left, half of the 874 wide frame, which brings the card into view in
  // place of the list.
  EXPECT_EQ(form->OrgFrame->x(), -437);
  EXPECT_EQ(form->CurrentPanelState, "000111");
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"ShowOneCart 2"}));
}

TEST_F(Search, SearchBoxRefusesWhatTheCodePageCannotHold) {
  form->tSearch->setFocus();
  form->tSearch->clear();
  // insert checks the resulting text as a whole, so the one sign outside the code page also keeps
  // "ab" out.
  form->tSearch->insert(QString::fromUtf8("ab✓"));
  EXPECT_EQ(form->tSearch->text(), "");
  form->tSearch->insert(QString::fromUtf8("кафе"));
  EXPECT_EQ(form->tSearch->text(), QString::fromUtf8("кафе"));
}

TEST_F(Search, MapObjectIdBox) {
  QLineEdit* box = form->tSearch2;
  const QColor before = box->palette().color(QPalette::Base);
  for (const char* text : {"0", "abc", "22845", "0.4"}) {
    box->setText(text);
    // setText sends no key release, so the handler is called by hand. For these texts it leaves
    // the colour alone; 0.4 rounds to 0 and is treated like "0".
    form->tSearch2_KeyUp();
    EXPECT_EQ(box->palette().color(QPalette::Base), before) << text;
  }
  // Without a map, no object has a shape.
  box->setText("12.5");
  form->tSearch2_KeyUp();
  EXPECT_EQ(box->palette().color(QPalette::Base), QColor(255, 0, 0));
  box->setToolTip("1 2 3 4");
  form->tSearch2_DblClick();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "1 2 3 4");
}

TEST_F(Search, FirstClickSwitchesTheLayoutOnceAndKioskShowsTheKeyboard) {
  form->tSearch_Click();
  EXPECT_TRUE(form->LayoutSwitched);
  EXPECT_TRUE(seen.calls.empty());
  torvel_main::State().KioskModeOn = true;
  form->tSearch_Click();
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"ShowKeyboard 1"}));
}

TEST_F(Search, MapObjectIdBoxCentresAndHatchesAFoundShape) {
  using namespace LineforgeFoundation::stubs;
  using platform::com::ComObject;
  using platform::com::ComPtr;
  objects.at(12).shapeId = 120;
  auto shape = ComObject<IShapeStub>::create();
  shape->result = platform::com::Variant(10.0);  // every area member: left = top = width = height = 10
  auto doc = ComObject<IDocumentStub>::create();
  doc->result = platform::com::Variant(static_cast<IUnknown*>(static_cast<IShape*>(shape.get())));
  auto centre = ComObject<IPointStub>::create();
  auto window = ComObject<IWindowStub>::create();
  window->result = platform::com::Variant(static_cast<IUnknown*>(static_cast<IPoint*>(centre.get())));
  form->Doc = ComPtr<IDocument>(doc);
  form->Wnd = ComPtr<IWindow>(window);
  bool scaleByCode = false;
  // ScaleByCode is down again by the time the handler returns, so it has to be sampled from inside
  // the put.
  doc->onCall = [&](const tlbgen::stubs::Call& c) {
    if (c.member == "put_CurrentScale") scaleByCode = form->ScaleByCode;
    return S_OK;
  };
  form->tSearch2->setText("12.5");  // halves go to the even neighbour: object 12
  form->tSearch2_KeyUp();
  EXPECT_EQ(form->tSearch2->palette().color(QPalette::Base), QColor(0, 255, 0));
  ASSERT_GE(doc->calls.size(), 2u);
  EXPECT_EQ(doc->calls[0].member, "GetShapeByID");
  EXPECT_EQ(doc->calls[0].args[0].lVal, 120);
  EXPECT_EQ(doc->calls[1].member, "put_CurrentScale");
  EXPECT_EQ(doc->calls[1].args[0].dblVal, 2);
  EXPECT_TRUE(scaleByCode);
  EXPECT_FALSE(form->ScaleByCode);
  std::vector<std::string> moved;
  // The expected centre is the middle of the shape: left 10 plus half of width 10 gives 15, and
  // the same for top and height.
  for (const auto& c : centre->calls) moved.push_back(c.member + " " + std::to_string(c.args[0].dblVal));
  EXPECT_EQ(moved, (std::vector<std::string>{"put_X 15.000000", "put_Y 15.000000"}));
  EXPECT_EQ(window->last().member, "put_Center");
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"HighlightShapes 120 locked"}));
  // The form lives until TearDown but onCall refers to a local of this test, so the form lets go
  // of both stubs here.
  form->Doc = nullptr;
  form->Wnd = nullptr;
}

}  // namespace
