/*
 * These tests drive three page hosts (the framed panel, the drag scroll container and the welcome
 * browser) through real widgets and a FakeShell. The shell supplies settings, records log lines
 * and holds a clock that the tests advance by hand, so timed work such as glides and button
 * scrolls is checked to the millisecond. Handlers or a recording host append what happens to
 * lists, and the tests compare those lists in order. Mouse input goes in through sendMouse, and
 * drawn output is read back as image pixels. The remaining tests check the button step table and
 * the program's own services, whose state is global and is put back at the end.
 */
#include "main/html/drag_scroll.h"
#include "main/html/program_shell_services.h"
#include "main/html/torvel_shtml.h"
#include "main/html/torvel_shtml_sc.h"
#include "main/html/torvel_welcome.h"
#include "main/html/widget_test_support.h"
#include "main/shell/log.h"
#include "main/shell/torvel_main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace html {
namespace {

namespace fs = std::filesystem;
using platform::ui::MouseAction;
using platform::ui::MouseEvent;
using platform::ui::sendMouse;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The red of the ORGHOME test resource's roof.
constexpr QRgb kRoofRed = qRgb(200, 40, 30);
// The yellow of the welcome fixture's file picture.
constexpr QRgb kSunYellow = qRgb(240, 200, 40);

// The mask drops the alpha byte, so a pixel matches on red, green and blue alone. The scan ends at
// the first match; an empty image gives false.
bool contains(const QImage& image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
  return false;
}

// The result is in the coordinates of the page surface, so it can be passed straight to clickOn
// with that surface. An n past the last box makes at() throw, which fails the test instead of
// reading past the vector.
QPointF linkCentre(torvel_html& control, int n) {
  const auto boxes = control.renderer().linkBoxes();
  const auto& b = boxes.at(static_cast<size_t>(n));
  return {(b.left + b.right) / 2.0, (b.top + b.bottom) / 2.0};
}

// Press and release fall on the same point with no move between them, so a drag threshold is not
// reached.
void clickOn(QWidget* widget, QPointF at) {
  sendMouse(widget, MouseAction::Press, static_cast<float>(at.x()), static_cast<float>(at.y()));
  sendMouse(widget, MouseAction::Release, static_cast<float>(at.x()), static_cast<float>(at.y()));
}

// A folder of its own for each object, removed with all its content when the object goes. The
// process id keeps parallel runs apart and the counter keeps objects of one run apart.
class TempFolder {
 public:
  TempFolder() {
    path_ = fs::temp_directory_path() / ("html_hosts_" + std::to_string(::getpid()) + "_" + std::to_string(++count_));
    // An earlier process with the same id may have left a folder behind; its files must not leak
    // into this test.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  // The trailing slash lets callers append a relative name directly, as in app.str() +
  // "photo/sun.png".
  std::string str() const { return path_.string() + "/"; }
  std::string write(const std::string& relative, const std::string& text) const {
    fs::create_directories((path_ / relative).parent_path());
    // Binary mode writes the bytes unchanged. The stream is a temporary, so it is flushed and
    // closed at the end of this statement and the file is complete before its path is returned.
    std::ofstream(path_ / relative, std::ios::binary) << text;
    return (path_ / relative).string();
  }
  void copyFrom(const fs::path& source, const std::string& relative) const {
    fs::create_directories((path_ / relative).parent_path());
    fs::copy_file(source, path_ / relative, fs::copy_options::overwrite_existing);
  }

 private:
  fs::path path_;
  // Shared by all TempFolder objects of the process and raised before use, so the first folder
  // ends in _1.
  static inline int count_ = 0;
};

fs::path testdata() { return fs::path(QELVAR_TESTDATA); }

// ---- the framed panel ------------------------------------------------------------------------

class FramedPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ensureApp();
    // Set before the panel is built, so that the folder is in place whenever the panel asks for
    // it.
    shell.appFolder = app.str();
    panel = std::make_unique<torvel_shtml>(shell);
    panel->resize(437, 100);
    panel->show();
    // All handlers append to the one list, so a test can check the order between different kinds
    // of event as well as their content.
    auto& e = panel->events();
    e.MouseDown = [this](const MouseEvent& m) { seen.push_back("down " + xy(m)); };
    e.MouseUp = [this](const MouseEvent& m) { seen.push_back("up " + xy(m)); };
    e.Complete = [this](Long h) { seen.push_back("complete " + std::to_string(h)); };
    e.HyperlinkClick = [this](const std::string& href, const std::string& path) {
      seen.push_back("click " + href + " [" + path + "]");
    };
  }
  // The casts cut fractions off, so the expected strings hold whole pixels.
  static std::string xy(const MouseEvent& m) { return std::to_string(int(m.x)) + "," + std::to_string(int(m.y)); }

  TempFolder app;
  // Declared before the panel and therefore destroyed after it; the panel is built on this object.
  testing::FakeShell shell;
  std::unique_ptr<torvel_shtml> panel;
  std::vector<std::string> seen;
};

TEST_F(FramedPanel, TakesThePageHeightPlusTheFrameAndPlacesThePageInside) {
  panel->LoadHTML("<p>one</p><p>two</p><p>three</p>", true, 0);
  torvel_html& inner = panel->HTML();
  const Long page = inner.GetHtmlHeight();
  ASSERT_GT(page, 0);
  // Exactly one event for a load, and it carries the height of the page without the frame.
  EXPECT_THAT(seen, ElementsAre("complete " + std::to_string(page)));
  // The page starts 18 below the top edge, so the extra 40 pixels are 18 above it and 22 below.
  // Across, the frame takes 18 on each side, 36 in all.
  EXPECT_EQ(panel->height(), page + 40);
  EXPECT_EQ(inner.pos(), QPoint(18, 18));
  EXPECT_EQ(inner.width(), panel->width() - 36);
  // The frame: shadow at the outer edge, white inside, the container's colour in the corners.
  const QImage& frame = panel->image();
  EXPECT_EQ(frame.pixel(200, 0) & 0xFFFFFF, 0xD8E8E5u);
  EXPECT_EQ(frame.pixel(0, 100) & 0xFFFFFF, 0xD8E8E5u);
  EXPECT_EQ(frame.pixel(436, panel->height() - 1) & 0xFFFFFF, 0xDAEAE8u);
  EXPECT_EQ(frame.pixel(200, panel->height() - 5) & 0xFFFFFF, 0xFAFDFDu);

  // Widening the panel must refit the page (500 - 36 = 464) and redraw the frame: the shadow is
  // now expected at x = 499, a column the old image did not have.
  panel->resize(500, panel->height());
  EXPECT_EQ(inner.width(), 464);
  EXPECT_EQ(panel->image().pixel(499, 100) & 0xFFFFFF, 0xD8E8E5u);
}

TEST_F(FramedPanel, AnswersPictureRequestsFromResourcesAndTheProgramFolderOnly) {
  app.copyFrom(testdata() / "welcome/misc/sun.png", "photo/sun.png");
  TempFolder outside;
  outside.copyFrom(testdata() / "welcome/misc/sun.png", "sun.png");
  const std::string inside = app.str() + "photo/sun.png";
  const std::string missing = app.str() + "photo/none.png";
  const std::string foreign = outside.str() + "sun.png";
  // This path begins with the program folder's own text but climbs out of it: photo/.. is the
  // program folder, the next .. is its parent, and from there it enters the other folder. The
  // picture really exists there, so the refusal cannot come from a missing file. The parent_path()
  // call strips the trailing slash, without which filename() would be empty.
  const std::string sneaky = app.str() + "photo/../../" + fs::path(outside.str()).parent_path().filename().string() + "/sun.png";

  panel->LoadHTML("<img src=\"res:ORGHOME\"> <img src=\"res:NOSUCH\">", true, 0);
  EXPECT_TRUE(contains(panel->HTML().pageSurface().image(), kRoofRed));
  // Resource names leave no log line, whether the resource is found or not.
  EXPECT_THAT(shell.log, IsEmpty());

  panel->LoadHTML("<img src=\"" + inside + "\">", true, 0);
  EXPECT_TRUE(contains(panel->HTML().pageSurface().image(), kSunYellow));
  // A file request is logged with its path in quotes, twice for one load. HtmlLayout::image asks
  // for its picture again in each pass.
  EXPECT_THAT(shell.plainLines(), ElementsAre("'" + inside + "'", "'" + inside + "'"));

  for (const std::string& refused : {missing, foreign, sneaky}) {
    // The log is emptied for each path, so that the two expected lines belong to this load alone.
    // They look the same as for an accepted picture; only the pixels show the refusal.
    shell.log.clear();
    panel->LoadHTML("<img src=\"" + refused + "\">", true, 0);
    EXPECT_FALSE(contains(panel->HTML().pageSurface().image(), kSunYellow)) << refused;
    EXPECT_THAT(shell.plainLines(), ElementsAre("'" + refused + "'", "'" + refused + "'"));
  }
}

TEST_F(FramedPanel, TooltipsFollowKioskModeAtEveryLoad) {
  panel->LoadHTML("x", true, 0);
  EXPECT_TRUE(panel->HTML().EnableTooltips());
  shell.kiosk = true;
  // The mode is changed without telling the panel. Only a new load is expected to pick it up.
  panel->LoadHTML("x", true, 0);
  EXPECT_FALSE(panel->HTML().EnableTooltips());
}

TEST_F(FramedPanel, ForwardsPointerEventsInPanelCoordinatesAndLinksUnchanged) {
  panel->LoadHTML("<a href=\"ts_href:rub=5\">rubric</a> plain words here", true, 0);
  // Drops the "complete" entry of the load, which is not the subject here.
  seen.clear();
  sendMouse(panel.get(), MouseAction::Press, 5, 6);  // on the frame
  sendMouse(panel.get(), MouseAction::Release, 5, 6);
  // The page lies at (18, 18) in the panel, so (300, 3) on the page must arrive as (318, 21).
  sendMouse(&panel->HTML().pageSurface(), MouseAction::Press, 300, 3);  // on the page
  sendMouse(&panel->HTML().pageSurface(), MouseAction::Release, 300, 3);
  // A click on a link must give the link event alone, with no "down" or "up" entry. Its path is
  // empty because the page was loaded from a string and not from a file.
  clickOn(&panel->HTML().pageSurface(), linkCentre(panel->HTML(), 0));
  // Lets any task that the click left on the fake clock run before the list is checked.
  shell.clock.advance(100);
  EXPECT_THAT(seen, ElementsAre("down 5,6", "up 5,6", "down 318,21", "up 318,21", "click ts_href:rub=5 []"));
}

TEST_F(FramedPanel, PagesMayReloadThePanelButCallNothingElse) {
  panel->LoadHTML("<a href=\"VB:LoadHTML('Second page',True,0)\">again</a> <a href=\"VB:Shell(x)\">run</a>", true, 0);
  // The refused call is clicked first, since the accepted one replaces the page and with it both
  // links.
  clickOn(&panel->HTML().pageSurface(), linkCentre(panel->HTML(), 1));
  shell.clock.advance(100);
  EXPECT_EQ(shell.plainLines().size(), 1u);
  clickOn(&panel->HTML().pageSurface(), linkCentre(panel->HTML(), 0));
  shell.clock.advance(100);
  EXPECT_THAT(panel->HTML().DocumentHTML(), ::testing::HasSubstr("Second page"));
  EXPECT_THAT(panel->HTML().DocumentHTML(), ::testing::Not(::testing::HasSubstr("again")));
  // Still the single line from the refused call: the permitted reload adds none.
  EXPECT_EQ(shell.plainLines().size(), 1u);
}

// ---- the drag scroll container ---------------------------------------------------------------

TEST(ScrollButtonSteps, GrowWithTheTimeTheButtonIsHeld) {
  // Each pair is the time held in milliseconds and the step in pixels. Neighbours such as 499 and
  // 500 fix both sides of a threshold, and 60000 shows that the step stays at 24 from 5000 on.
  const std::vector<std::pair<int, int>> table = {{0, 2},     {499, 2},   {500, 4},   {749, 4},   {750, 6},
                                                  {999, 6},   {1000, 8},  {1999, 8},  {2000, 10}, {3000, 14},
                                                  {4000, 18}, {4999, 18}, {5000, 24}, {60000, 24}};
  for (const auto& [held, step] : table) EXPECT_EQ(scrollButtonStep(held), step) << held;
}

// A page about 1,000 pixels high (with its frame) in a 300-pixel window.
const std::string kTallPage = [] {
  std::string page = "<a href=\"card.html\">first link</a>";
  for (int i = 0; i < 40; ++i) page += "<p>line " + std::to_string(i) + "</p>";
  return page;
}();

// The container is 437 by 300 and shows a sheet over 900 pixels high, so more than 600 pixels of
// scrolling are available. Pointer positions in these tests are relative to the container, and
// at() converts them to the page.
class DragContainer : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ensureApp();
    open();
  }
  void open() {
    // A child of a large window: its resizes take effect at once, as in the main window.
    window = std::make_unique<QWidget>();
    window->resize(1000, 3000);
    window->show();
    sc = std::make_unique<torvel_shtml_sc>(shell, window.get());
    sc->resize(437, 300);
    sc->show();
    sc->events().ScrollStart = [this] { seen.push_back("start@" + std::to_string(now())); };
    sc->events().ScrollStop = [this] { seen.push_back("stop@" + std::to_string(now())); };
    sc->events().HyperlinkClick = [this](const std::string& href, const std::string&) { seen.push_back(href); };
    sc->LoadHTML(kTallPage, true, 0, 42);
    // The drag and glide tests need room to scroll. A shorter sheet would make their exact offsets
    // fail for a reason that has nothing to do with scrolling.
    ASSERT_GT(sc->state().SheetHeight, 900);
    // The zero point of now(), taken after the load, so "start@0" means the moment the test body
    // begins.
    start = shell.clock.nowMs();
  }
  std::int64_t now() const { return shell.clock.nowMs() - start; }
  std::int64_t maxOffset() const { return sc->state().maxOffset(); }
  QWidget* page() { return &sc->panel().HTML().pageSurface(); }
  // A pointer action at window coordinates, delivered where the window system would deliver it:
  // to the page surface under the point.
  void at(MouseAction action, float x, float y) {
    // Computed anew for every action, because the page moves under a fixed window point. After a
    // scroll of 20 the origin is 20 higher, and the same window y becomes a page y that is 20
    // larger.
    const QPoint origin = page()->mapTo(sc.get(), QPoint(0, 0));
    sendMouse(page(), action, x - static_cast<float>(origin.x()), y - static_cast<float>(origin.y()));
  }
  // A press at (200, y0), moves to each y in turn, and the release at the last.
  void drag(float y0, std::vector<float> ys) {
    at(MouseAction::Press, 200, y0);
    for (float y : ys) at(MouseAction::Move, 200, y);
    // With no moves the release falls on the press point. Reading back() of an empty vector would
    // be undefined.
    at(MouseAction::Release, 200, ys.empty() ? y0 : ys.back());
  }

  testing::FakeShell shell;
  std::unique_ptr<QWidget> window;
  // Declared after its parent window and so destroyed first. In the other order the window would
  // delete its child widget and this pointer would delete it a second time.
  std::unique_ptr<torvel_shtml_sc> sc;
  std::vector<std::string> seen;
  std::int64_t start = 0;
};

TEST_F(DragContainer, LoadsACardPageAtTheTopWithItsIndex) {
  EXPECT_EQ(sc->GetCartIndex(), 42);
  EXPECT_EQ(sc->state().VisibleHeight, 300);
  // The sheet is the whole panel, frame included, not just the page inside it.
  EXPECT_EQ(sc->state().SheetHeight, sc->panel().height());
  EXPECT_FALSE(sc->state().ScrollLocked);
  EXPECT_TRUE(sc->indicator().isVisible());
  // Worked out, the indicator sits 4 pixels from the right edge at x = 417 and starts 20 pixels
  // down.
  EXPECT_EQ(sc->indicator().geometry(), QRect(437 - 16 - 4, 20, 16, 18));
}

TEST_F(DragContainer, ButtonScrollSpeedsUpAndRunsToTheEndWithoutAStop) {
  sc->ScrollDownStart();
  EXPECT_EQ(sc->state().ScrollOffset, 2);  // the first step at once; the call has returned
  // The next step comes 2 ms later and again moves 2 pixels, the rate of the table for a hold
  // below 500 ms.
  shell.clock.advance(2);
  EXPECT_EQ(sc->state().ScrollOffset, 4);
  shell.clock.advance(496);  // held 498 ms
  const auto before = sc->state().ScrollOffset;
  // The hold reaches 500 ms with this step, where the table changes from 2 to 4 pixels. Only one
  // step fits in the 2 ms, so the difference is the step itself.
  shell.clock.advance(2);  // held 500 ms
  EXPECT_EQ(sc->state().ScrollOffset - before, 4);
  // The sheet is moved by placing the panel at the negative offset; both values must stay in
  // agreement.
  EXPECT_EQ(sc->panel().y(), -sc->state().ScrollOffset);

  shell.clock.advance(5000);
  EXPECT_EQ(sc->state().ScrollOffset, maxOffset());
  EXPECT_EQ(sc->panel().y(), -maxOffset());
  EXPECT_EQ(sc->indicator().y(), 300 - 18 - 20);  // 262
  EXPECT_EQ(shell.clock.pendingTasks(), 0u);       // the loop has ended

  // Up, not stopped: back at the top; a down start then ends at once while up is still held.
  sc->ScrollDownStop();
  sc->ScrollUpStart();
  shell.clock.advance(10'000);
  EXPECT_EQ(sc->state().ScrollOffset, 0);
  sc->ScrollDownStart();
  shell.clock.advance(100);
  EXPECT_EQ(sc->state().ScrollOffset, 0);
  sc->ScrollUpStop();
  sc->ScrollDownStart();
  shell.clock.advance(100);
  EXPECT_GT(sc->state().ScrollOffset, 0);

  // A release on the container ends a button scroll.
  const auto held = sc->state().ScrollOffset;
  at(MouseAction::Release, 200, 100);
  shell.clock.advance(100);
  // A hold of about 100 ms moves 2 pixels a step, so the bound allows at most one further step
  // after the release.
  EXPECT_LE(sc->state().ScrollOffset, held + 2);
}

TEST_F(DragContainer, DragsUnderTheThresholdAreClicks) {
  struct Case {
    bool kiosk;
    float distance;
    bool scrolls;
  };
  // The threshold is 5 pixels normally and 10 in kiosk mode, and a distance equal to it already
  // counts as a drag. Each pair takes the last distance below and the first one at the limit.
  for (const Case c : {Case{false, 4, false}, Case{false, 5, true}, Case{true, 9, false}, Case{true, 10, true}}) {
    shell.kiosk = c.kiosk;
    seen.clear();
    at(MouseAction::Press, 200, 150);
    at(MouseAction::Move, 200 + c.distance, 150);  // sideways: the sheet does not move
    at(MouseAction::Release, 200 + c.distance, 150);
    // Time enough for a started scroll to finish, so that one case does not run into the next.
    shell.clock.advance(1000);
    EXPECT_EQ(!seen.empty(), c.scrolls) << c.kiosk << " " << c.distance;
  }
}

TEST_F(DragContainer, TheSheetFollowsTheDragAndGlidesOnSlowingByOnePixel) {
  at(MouseAction::Press, 200, 250);
  at(MouseAction::Move, 200, 240);  // beyond the threshold: the first step only notes the point
  // Without this rule the sheet would jump by the 10 pixels already spent on reaching the
  // threshold.
  EXPECT_EQ(sc->state().ScrollOffset, 0);
  at(MouseAction::Move, 200, 220);  // up 20: the sheet follows
  EXPECT_EQ(sc->state().ScrollOffset, 20);
  EXPECT_EQ(sc->panel().y(), -20);
  at(MouseAction::Move, 200, 214);  // last step 6
  EXPECT_EQ(sc->state().ScrollOffset, 26);
  at(MouseAction::Release, 200, 214);
  std::vector<std::int64_t> offsets = {sc->state().ScrollOffset};
  for (int i = 0; i < 6; ++i) {
    shell.clock.advance(40);
    offsets.push_back(sc->state().ScrollOffset);
  }
  // The last drag step of 6 sets the speed. The release itself moves the sheet by 5, from 26 to
  // 31, and the following ticks of 40 ms add 4, 3, 2 and 1, which ends at 41. The stop is reported
  // at 240 ms, after two ticks without movement.
  EXPECT_THAT(offsets, ElementsAre(31, 35, 38, 40, 41, 41, 41));
  EXPECT_THAT(seen, ElementsAre("start@0", "stop@240"));
  EXPECT_EQ(sc->state().Speed, 0);
  // The indicator travels from y = 20 to y = 262, so 242 pixels stand for the full scroll range.
  EXPECT_EQ(sc->indicator().y(), static_cast<int>(std::nearbyint(41.0 / maxOffset() * 242)) + 20);

  // Dragging down past the top stops at 0 without moving the sheet in that step.
  seen.clear();
  // The move to 110 passes the threshold and is only noted. The next one asks for 90 pixels back
  // from offset 41, which would give -49 and is held at 0.
  drag(100, {110, 200});
  EXPECT_EQ(sc->state().ScrollOffset, 0);
  shell.clock.advance(1000);
  EXPECT_EQ(sc->panel().y(), 0);
}

TEST_F(DragContainer, ADragReleasedDuringAGlideEndsItFirst) {
  drag(250, {240, 200});
  shell.clock.advance(40);
  drag(250, {240, 230});
  shell.clock.advance(2000);
  // The first scroll is closed before the second one is announced, both at 40 ms, so starts and
  // stops stay in pairs. The time of the last stop is left open, as it depends on the glide's
  // speed.
  EXPECT_THAT(seen, ElementsAre("start@0", "stop@40", "start@40", ::testing::StartsWith("stop@")));
}

TEST_F(DragContainer, AResizeDuringAGlideKeepsTheSheetInItsRange) {
  // The last move alone takes the sheet up 140 pixels, which puts the offset past the range of
  // about 100 that the resize leaves.
  drag(250, {240, 100});
  shell.clock.advance(40);
  ASSERT_GT(sc->state().ScrollOffset, 100);
  sc->resize(437, static_cast<int>(sc->state().SheetHeight) - 100);  // the offset is now beyond the range
  EXPECT_EQ(sc->state().ScrollOffset, maxOffset());
  EXPECT_EQ(sc->panel().y(), -maxOffset());
  shell.clock.advance(2000);
  // A search by rfind from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(seen.back().rfind("stop@", 0), 0u);
  sc->resize(437, 2000);  // taller than the sheet: locked at the top, no indicator
  EXPECT_TRUE(sc->state().ScrollLocked);
  EXPECT_EQ(sc->state().ScrollOffset, 0);
  EXPECT_EQ(sc->panel().y(), 0);
  EXPECT_FALSE(sc->indicator().isVisible());
  seen.clear();
  // On a locked sheet neither a long drag nor a button may report a scroll.
  drag(250, {240, 100});
  sc->ScrollDownStart();
  shell.clock.advance(1000);
  EXPECT_THAT(seen, IsEmpty());
  EXPECT_EQ(sc->panel().y(), 0);
}

TEST_F(DragContainer, AReleaseOnALinkEndsThePressSoTheNextDragScrolls) {
  // This press is left without a release on purpose. The click on the link brings neither
  // MouseDown nor MouseUp, so the container has to clear its pressed state from the link event.
  at(MouseAction::Press, 300, 150);  // plain page
  const QPointF link = linkCentre(sc->panel().HTML(), 0);
  clickOn(page(), link);  // a press and a release on the link: no MouseDown, no MouseUp
  shell.clock.advance(100);
  EXPECT_THAT(seen, ElementsAre("card.html"));
  EXPECT_FALSE(sc->state().Pressed);
  drag(250, {240, 200});
  EXPECT_EQ(sc->state().ScrollOffset > 0, true);
  // The drag begins at 100 ms, after the clock was moved for the link. No stop follows yet, since
  // the clock stands still while the glide is pending.
  EXPECT_THAT(seen, ElementsAre("card.html", "start@100"));
}

TEST_F(DragContainer, ReloadStopsAGlideAndShowsTheTop) {
  drag(250, {240, 200});
  sc->LoadHTML(kTallPage, true, 0, 7);
  // The stop is reported within the same millisecond, by the load itself and not by a later tick.
  EXPECT_THAT(seen, ElementsAre("start@0", "stop@0"));
  EXPECT_EQ(sc->state().ScrollOffset, 0);
  EXPECT_EQ(sc->panel().y(), 0);
  EXPECT_EQ(sc->GetCartIndex(), 7);
  shell.clock.advance(1000);
  // No late tick of the old glide may add an event to the new page.
  EXPECT_EQ(seen.size(), 2u);
  sc.reset();  // destroyed with nothing pending
  EXPECT_EQ(shell.clock.pendingTasks(), 0u);
}

TEST_F(DragContainer, ASheetNoHigherThanTheWindowNeitherScrollsNorShowsItsIndicator) {
  sc->LoadHTML("<p>short</p>", true, 0, 0);
  EXPECT_TRUE(sc->state().ScrollLocked);
  EXPECT_FALSE(sc->indicator().isVisible());
  // The moves go 10 and 25 pixels from the press, well past the threshold of 5, so only the lock
  // can keep the list empty.
  at(MouseAction::Press, 200, 30);
  at(MouseAction::Move, 200, 20);
  at(MouseAction::Move, 200, 5);
  at(MouseAction::Release, 200, 5);
  sc->ScrollDownStart();
  shell.clock.advance(1000);
  EXPECT_THAT(seen, IsEmpty());
  EXPECT_EQ(sc->state().ScrollOffset, 0);
}

// ---- the welcome browser ---------------------------------------------------------------------

class WelcomeBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ensureApp();
    shell.appFolder = app.str();
    // The placeholder stands twice, so the test also notices a replacement that stops after the
    // first.
    welcomePage = app.write("html/welcome.html", "<p>Welcome %tr_height% x %tr_height%</p><a href=\"sub.html\">sub</a>");
    subPage = app.write("html/sub.html", "<p>Sub page</p>");
    shell.startPage = welcomePage;
    browser = std::make_unique<torvel_welcome>(shell, host);
    browser->resize(800, 600);
    browser->show();
  }
  // Calls the control's link handler directly, with no mouse and no clock. The folder of the page
  // on show goes along, as relative names are resolved against it.
  void link(const std::string& href) {
    browser->HTML().events().HyperlinkClick(href, browser->HTML().DocumentPath());
  }

  TempFolder app;
  testing::FakeShell shell;
  testing::RecordingHost host;
  std::unique_ptr<torvel_welcome> browser;
  std::string welcomePage, subPage;
};

TEST_F(WelcomeBrowser, OpensPagesWithThePlaceholderFilledAndKeepsTheirHistory) {
  // The page window keeps 23 pixels free at the left and right and 20 at the top and bottom, which
  // gives 754 by 560 here.
  EXPECT_EQ(browser->pageWindow().geometry(), QRect(23, 20, 800 - 46, 600 - 40));
  EXPECT_EQ(browser->HTML().geometry(), QRect(0, 0, 800 - 46, browser->HTML().height()));
  ASSERT_TRUE(browser->OpenHTMLFromFile(welcomePage));
  const std::string& text = browser->HTML().DocumentHTML();
  EXPECT_NE(text.find("Welcome 100 x 100"), std::string::npos) << text;
  EXPECT_EQ(text.find("%tr_height%"), std::string::npos);

  const std::string nested = app.write("a/b/p.html", "<p>p</p>");
  const std::string written = app.str() + "a\\b\\p.html";  // the program's own form of a path
  ASSERT_TRUE(browser->OpenHTMLFromFile(written));
  // The folder comes back with forward slashes, while the history below keeps the path exactly as
  // it was passed in.
  EXPECT_EQ(browser->HTML().DocumentPath(), app.str() + "a/b/");
  EXPECT_THAT(browser->PageHistory(), ElementsAre(welcomePage, written));
  (void)nested;
}

TEST_F(WelcomeBrowser, GoesBackThroughPagesAndViews) {
  browser->OpenHTMLFromFile(welcomePage);
  link("sub.html");
  EXPECT_THAT(browser->PageHistory(), ElementsAre(welcomePage, subPage));
  link("settings");
  // A view has no file of its own. It enters the history as the bare name "welcome.html", unlike
  // the start page, which stands there with its full path.
  EXPECT_THAT(browser->PageHistory(), ElementsAre(welcomePage, subPage, "welcome.html"));
  browser->OpenPrev();  // the settings view closes: the page before it opens again
  EXPECT_THAT(browser->PageHistory(), ElementsAre(welcomePage, subPage));
  // The list was not cleared since the start, so it covers the links and the way back together.
  EXPECT_THAT(host.calls, ElementsAre("TabsShowSettings", "TabSet2"));
  host.calls.clear();
  browser->OpenPrev();  // back to the start page: the welcome and map tabs
  EXPECT_THAT(browser->PageHistory(), ElementsAre(welcomePage));
  EXPECT_THAT(host.calls, ElementsAre("TabSet1", "SetTabsState(welcome)"));
  EXPECT_NE(browser->HTML().DocumentHTML().find("Welcome"), std::string::npos);
  host.calls.clear();
  browser->OpenPrev();  // one entry: nothing
  EXPECT_THAT(browser->PageHistory(), ElementsAre(welcomePage));
  EXPECT_THAT(host.calls, IsEmpty());
}

TEST_F(WelcomeBrowser, LinkWordsActOnTheProgram) {
  browser->OpenHTMLFromFile(welcomePage);
  // Words that are no command, and rubric numbers that lead nowhere. Each must still be logged
  // once and kept as the context tag, but must not reach the host or the history.
  for (const std::string quiet : {"empty", "123", "http://example.org/", "rub:abc", "rub:5000", "rub:"}) {
    shell.log.clear();
    link(quiet);
    EXPECT_THAT(shell.log, ElementsAre(std::make_pair("WelcomeWindow    Hyperlink    " + quiet, true)));
    EXPECT_EQ(host.tabsContextTag, quiet);
  }
  EXPECT_THAT(host.calls, IsEmpty());
  EXPECT_EQ(browser->PageHistory().size(), 1u);

  link("rub:1102");
  EXPECT_THAT(host.calls, ElementsAre("TabSet3", "TabsShowMap", "SearchModeTag=rubrika", "Search(rubric 1102)",
                                      "Interface(3)"));
  host.calls.clear();
  link("update");
  EXPECT_THAT(shell.shellCalls, ElementsAre("Open|" + app.str() + "updater|||0"));
  link("add");
  EXPECT_THAT(host.calls, ElementsAre("RequestsWindowShow", "TabSet2"));
  // Adding, like the settings, is a view and leaves the bare name in the history.
  EXPECT_EQ(browser->PageHistory().back(), "welcome.html");
}

TEST_F(WelcomeBrowser, PageLinksOpenBesideThePageAndStayInThePageFolders) {
  browser->OpenHTMLFromFile(welcomePage);
  const std::string upper = app.write("html/Other.HTML", "<p>Capital</p>");
  // The ending is recognised in capitals too, and the file name keeps its case on the way to the
  // disk.
  link("Other.HTML");
  EXPECT_EQ(browser->PageHistory().back(), upper);
  const std::string adm = app.write("html/adm.html", "<p>admin</p>");
  link("adm.html");
  EXPECT_THAT(host.calls, ElementsAre("TabSet2"));
  EXPECT_EQ(browser->PageHistory().back(), adm);

  // Outside the page folders, or missing: logged, nothing else changes.
  app.write("secret.html", "<p>secret</p>");
  const auto history = browser->PageHistory();
  // A copy, not a reference: DocumentHTML() would otherwise be compared with itself after each
  // link.
  const std::string shown = browser->HTML().DocumentHTML();
  for (const std::string bad : {"../secret.html", "../../x.html", "missing.html"}) {
    shell.log.clear();
    link(bad);
    EXPECT_EQ(shell.plainLines().size(), 1u) << bad;
    EXPECT_EQ(browser->PageHistory(), history) << bad;
    EXPECT_EQ(browser->HTML().DocumentHTML(), shown) << bad;
  }
  // A failed way back keeps the history, and the next page opens forward again.
  fs::remove(upper);
  browser->OpenPrev();
  EXPECT_EQ(browser->PageHistory(), history);
  browser->OpenHTMLFromFile(subPage);
  // One entry more means the page was appended. Had the failed step left the browser in its
  // going-back state, the count would differ.
  EXPECT_EQ(browser->PageHistory().size(), history.size() + 1);
}

TEST_F(WelcomeBrowser, PagesCallOnlyTheBrowsersOwnMethods) {
  const std::string page = app.write(
      "html/calls.html",
      "<a href=\"VB:OpenHTMLFromFile('" + subPage + "')\">a</a> <a href=\"VB:OpenPrev\">b</a> "
      "<a href=\"VB:OpenHTMLFromFile('/etc/hostname')\">c</a>");
  browser->OpenHTMLFromFile(page);
  // The third link names a file outside the page folders. The method is permitted but its argument
  // is not, so the history stays at one entry.
  clickOn(&browser->HTML().pageSurface(), linkCentre(browser->HTML(), 2));
  shell.clock.advance(100);
  EXPECT_EQ(browser->PageHistory().size(), 1u);
  clickOn(&browser->HTML().pageSurface(), linkCentre(browser->HTML(), 0));
  shell.clock.advance(100);
  EXPECT_THAT(browser->PageHistory(), ElementsAre(page, subPage));
  // The page shown now is the sub page: go back through the control's own call.
  browser->HTML().setHostMethods({});
  browser->OpenPrev();
  EXPECT_THAT(browser->PageHistory(), ElementsAre(page));
}

TEST_F(WelcomeBrowser, PicturesComeFromResourcesAndThePagesFolder) {
  app.copyFrom(testdata() / "welcome/misc/sun.png", "html/misc/sun.png");
  const std::string page = app.write("html/pics.html", "<p><img src=\"res:ORGHOME\"></p><p><img src=\"misc/sun.png\"></p>");
  browser->OpenHTMLFromFile(page);
  // Refers to the surface's own image, read after the load has drawn it.
  const QImage& drawn = browser->HTML().pageSurface().image();
  EXPECT_TRUE(contains(drawn, kRoofRed));
  EXPECT_TRUE(contains(drawn, kSunYellow));
}

}  // namespace
}  // namespace html

namespace html {
namespace {

TEST(ProgramServices, ReadStartUpValuesAndLogUserActions) {
  testing::ensureApp();
  // The log and the state belong to the whole process, so entries of earlier tests are removed
  // first.
  torvel_main::ResetLog();
  torvel_main::State().KioskModeOn = true;
  torvel_main::State().DragThreshold = 10;
  torvel_main::State().AppFolder = "/opt/qelvarru/";
  ShellServices& services = programShellServices();
  EXPECT_TRUE(services.KioskModeOn());
  EXPECT_EQ(services.DragThreshold(), 10);
  EXPECT_EQ(services.AppFolder(), "/opt/qelvarru/");
  services.LogEvent("WelcomeWindow    Hyperlink    rub:5", true);
  // Stops the test here when nothing was logged; the next lines index the list and need an entry.
  ASSERT_FALSE(torvel_main::UserActionList().empty());
  const auto& actions = torvel_main::UserActionList();
  EXPECT_NE(actions[actions.upperBound()].find("WelcomeWindow    Hyperlink    rub:5"), std::string::npos);
  // Puts the default values back, so that tests running later in this process do not inherit kiosk
  // mode.
  torvel_main::State() = {};
}

}  // namespace
}  // namespace html
