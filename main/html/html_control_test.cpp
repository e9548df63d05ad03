/*
 * Checks the page control from outside: how method-call links are parsed and passed to listed host
 * methods, and how mouse input on the page turns into events, jumps, calls and pointer changes.
 * Height, title, colours and saved properties are covered too. The fixture's handlers write mouse
 * and link events into one list, so their order is tested as well. Time comes from a fake
 * scheduler, so a link's activation, due 100 ms after its release, happens only when a test
 * advances the clock.
 */
#include "main/html/method_call.h"
#include "main/html/torvel_html.h"
#include "main/html/widget_test_support.h"
#include "platform/text/cp1251.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace html {
namespace {

using platform::ui::MouseAction;
using platform::ui::MouseEvent;
using platform::ui::sendMouse;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---- method-call links ----------------------------------------------------------------------

struct CallCase {
  const char* link;
  const char* name;
  std::vector<std::string> arguments;
};

// After leading blanks, the first bracket or blank ends the name; neither brackets nor arguments
// are required.
TEST(MethodCallLinks, ParseAsThePagesWereWritten) {
  const std::vector<CallCase> cases = {
      {"Foo", "Foo", {}},
      {"Foo()", "Foo", {}},
      {"Foo(1, 'a b')", "Foo", {"1", "a b"}},
      {"Foo 1, 2", "Foo", {"1", "2"}},
      {"Foo(1,,2)", "Foo", {"1", "2"}},
      {"Foo(1,'a,b')", "Foo", {"1", "a,b"}},
      {"Foo(1, 'a,b')", "Foo", {"1", "'a", "b'"}},  // a quote protects commas only as the first character
      {" Foo(x)", "Foo", {"x"}},
      {"Foo(\"a,b\", 2)", "Foo", {"a,b", "2"}},
      {"Foo('unclosed, 2", "Foo", {"'unclosed, 2"}},  // the open quotation runs to the end
      {"Foo(1, ', 2)", "Foo", {"1"}},                 // a lone quote ends the parsing
      {"Foo('', 3)", "Foo", {"3"}},                   // an empty argument is dropped
      {"", "", {}},
  };
  for (const auto& c : cases) {
    const MethodCall call = mParseCall(c.link);
    EXPECT_EQ(call.name, c.name) << c.link;
    EXPECT_EQ(call.arguments, c.arguments) << c.link;
  }
}

// A call needs a listed method, the method's exact number of arguments, and arguments the
// conversions accept. LoadHTML converts inside its own handler, so a conversion that fails there
// must also come back as a refusal.
TEST(MethodCallLinks, ReachOnlyListedMethodsWithTheirCountAndConversions) {
  std::vector<std::string> calls;
  const std::vector<HostMethod> methods = {
      {"LoadHTML", 3, [&](const std::vector<std::string>& a) {
         calls.push_back(a[0] + "|" + (toBoolean(a[1]) ? "T" : "F") + "|" + std::to_string(toInteger(a[2])));
       }},
      {"OpenPrev", 0, [&](const std::vector<std::string>&) { calls.push_back("OpenPrev"); }},
  };
  std::vector<std::string> log;
  auto call = [&](const char* link) {
    return mCallParentMethod(methods, mParseCall(link), [&](const std::string& line) { log.push_back(line); });
  };
  EXPECT_TRUE(call("LoadHTML('x',True,0)"));
  EXPECT_TRUE(call("loadhtml('y', false, -3)"));  // method names as the host's language reads them
  EXPECT_TRUE(call("LoadHTML(z, 2.5, 7)"));       // a non-zero number is true
  EXPECT_TRUE(call("OpenPrev(1,2,3,4,5,6,7,8,9)"));  // nine arguments: called with none
  EXPECT_THAT(calls, ElementsAre("x|T|0", "y|F|-3", "z|T|7", "OpenPrev"));
  EXPECT_THAT(log, IsEmpty());

  // Refused in turn: an unlisted name, two arguments for three, nine for three (nine count as
  // none), a word that is no boolean, a number beyond 16 bits, an exponent, and one argument for
  // none. Each must leave exactly one log line.
  for (const char* bad : {"Shell(x)", "LoadHTML('x', True)", "LoadHTML(1,2,3,4,5,6,7,8,9)", "LoadHTML(x, maybe, 0)",
                          "LoadHTML(x, True, 70000)", "LoadHTML(x, True, 1e3)", "OpenPrev(1)"}) {
    log.clear();
    EXPECT_FALSE(call(bad)) << bad;
    EXPECT_EQ(log.size(), 1u) << bad;
  }
  EXPECT_EQ(calls.size(), 4u);
}

// ---- the control ----------------------------------------------------------------------------

class HtmlControl : public ::testing::Test {
 protected:
  // The handlers are in place before a page is loaded, so Complete reports the first load as well.
  void SetUp() override {
    testing::ensureApp();
    control = std::make_unique<torvel_html>(clock);
    control->resize(400, 50);
    control->show();
    auto& e = control->events();
    e.MouseDown = [this](const MouseEvent&) { seen.push_back("down"); };
    e.MouseMove = [this](const MouseEvent&) { seen.push_back("move"); };
    e.MouseUp = [this](const MouseEvent&) { seen.push_back("up"); };
    e.HyperlinkClick = [this](const std::string& href, const std::string& path) {
      seen.push_back("click " + href + " " + path);
    };
    e.Complete = [this](Long height) { completes.push_back(height); };
  }

  // The link boxes are copied here and describe the page as laid out by this load; a test that
  // changes the layout afterwards loads again before it uses centre. Events seen so far are
  // dropped, the completed heights are kept.
  void load(const std::string& page) {
    control->setDocumentPath("/pages/");
    control->setDocumentHTML(page);
    boxes = control->renderer().linkBoxes();
    seen.clear();
  }
  // The centre of the link whose text is the n-th anchor.
  QPointF centre(int n) const {
    const auto& b = boxes.at(static_cast<size_t>(n));
    return {(b.left + b.right) / 2.0, (b.top + b.bottom) / 2.0};
  }
  QPointF plain() const { return {390, 5}; }  // beyond every link of the pages below
  void act(MouseAction action, QPointF at) {
    sendMouse(&control->pageSurface(), action, static_cast<float>(at.x()), static_cast<float>(at.y()));
  }
  // A move separates press and release, so a click adds a "move" to the list even where both
  // points are the same.
  void click(QPointF from, QPointF to) {
    act(MouseAction::Press, from);
    act(MouseAction::Move, to);
    act(MouseAction::Release, to);
  }

  platform::ui::FakeScheduler clock;
  std::unique_ptr<torvel_html> control;
  std::vector<std::string> seen;
  std::vector<Long> completes;
  std::vector<LinkBox> boxes;
};

const char* kLinks = "<a href=\"one.html\" title=\"First\">one</a> <a href=\"two.html\">two</a>";

TEST_F(HtmlControl, ClicksRaiseEventsAndLinksActivateAfterTheTimer) {
  load(kLinks);
  ASSERT_EQ(boxes.size(), 2u);

  click(plain(), plain());
  EXPECT_THAT(seen, ElementsAre("down", "move", "up"));

  seen.clear();
  // Pressing on a link raises no MouseDown and releasing on one no MouseUp. The release only
  // stores the address, and the click follows on the timer: nothing at 99 ms, the event at 100.
  click(centre(0), centre(1));  // a link to another link: the release point's link
  EXPECT_THAT(seen, ElementsAre("move"));
  clock.advance(99);
  EXPECT_THAT(seen, ElementsAre("move"));
  clock.advance(1);
  EXPECT_THAT(seen, ElementsAre("move", "click two.html /pages/"));
  // The stored address is cleared once the event has been raised.
  EXPECT_EQ(control->PendingHref(), "");

  seen.clear();
  // The release decides: a press on the plain page and a release on a link activates the link, and
  // the reverse below activates nothing.
  click(plain(), centre(0));
  clock.advance(100);
  EXPECT_THAT(seen, ElementsAre("down", "move", "click one.html /pages/"));

  seen.clear();
  click(centre(0), plain());
  clock.advance(200);
  EXPECT_THAT(seen, ElementsAre("move", "up"));

  // A second link released before the timer fires replaces the first; the timer is not restarted.
  seen.clear();
  // The timer started by the first release fires at 60 + 40 = 100 ms and finds the second address;
  // the next 500 ms bring no second event.
  click(centre(0), centre(0));
  clock.advance(60);
  click(centre(1), centre(1));
  clock.advance(40);
  EXPECT_THAT(seen, ElementsAre("move", "move", "click two.html /pages/"));
  clock.advance(500);
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(HtmlControl, LinkBordersCountForPressAndReleaseButNotForHover) {
  load(kLinks);
  const auto& b = boxes[0];
  // The top left point of the box belongs to the link for press and release, since neither "down"
  // nor "up" is reported, yet the pointer stays ordinary there.
  const QPointF corner(b.left, b.top);
  click(corner, corner);
  EXPECT_THAT(seen, ElementsAre("move"));
  EXPECT_FALSE(control->pageSurface().usesCustomPointer());  // the border is no hover

  control->setEnableTooltips(true);
  act(MouseAction::Move, centre(0));
  EXPECT_TRUE(control->pageSurface().usesCustomPointer());
  EXPECT_EQ(control->pageSurface().toolTipText(), "First");
  act(MouseAction::Move, centre(1));
  EXPECT_EQ(control->pageSurface().toolTipText(), "two.html");  // no title: the address
  act(MouseAction::Move, plain());
  EXPECT_FALSE(control->pageSurface().usesCustomPointer());
  EXPECT_EQ(control->pageSurface().toolTipText(), "");

  control->setEnableTooltips(false);
  act(MouseAction::Move, centre(0));
  EXPECT_TRUE(control->pageSurface().usesCustomPointer());
  EXPECT_EQ(control->pageSurface().toolTipText(), "");
}

TEST_F(HtmlControl, HashLinksAreJumpsOnlyWithOwnScrollBars) {
  std::string page = "<a href=\"#end\">to the end</a> <a href=\"#nowhere\">lost</a>";
  for (int i = 0; i < 40; ++i) page += "<p>line " + std::to_string(i) + "</p>";
  page += "<a name=\"end\">end</a>";
  load(page);
  // Without its own scroll bars the control leaves the jump to the host and raises the address as
  // a click.
  click(centre(0), centre(0));
  clock.advance(100);
  EXPECT_THAT(seen, ElementsAre("move", "click #end /pages/"));

  control->setEnableScroll(true);
  // The control must be lower than the page, or the bar would have no range to jump within.
  control->resize(400, 200);
  load(page);
  ASSERT_GT(control->verticalBar().maximum(), 0);
  EXPECT_EQ(control->height(), 200);  // with its own bars the control keeps its height
  click(centre(0), centre(0));
  clock.advance(100);
  EXPECT_THAT(seen, ElementsAre("move"));
  const Long target = boxes[2].top;
  ASSERT_GT(target, 0);
  // The target is the top of the third anchor, the named one after the forty lines, so the bar's
  // maximum may stop the jump short of it.
  const int jumped = static_cast<int>(std::min<Long>(target, control->verticalBar().maximum()));
  EXPECT_EQ(control->verticalBar().value(), jumped);
  EXPECT_EQ(control->pageSurface().y(), -jumped);  // the page follows the bar
  // A name no element carries changes nothing.
  seen.clear();
  control->verticalBar().setValue(0);
  click(centre(1), centre(1));
  clock.advance(100);
  EXPECT_EQ(control->verticalBar().value(), 0);
  EXPECT_THAT(seen, ElementsAre("move"));
}

TEST_F(HtmlControl, KioskModeActivatesALinkOnceWhenThePointerArrives) {
  control->setKioskMode(true);
  load(kLinks);
  act(MouseAction::Move, centre(0));
  // In kiosk mode the move onto a link starts the activation, so a second move, the press and the
  // release on the same link add no click.
  act(MouseAction::Move, centre(0));
  act(MouseAction::Press, centre(0));
  act(MouseAction::Release, centre(0));
  clock.advance(100);
  EXPECT_THAT(seen, ElementsAre("move", "move", "click one.html /pages/"));
  EXPECT_FALSE(control->pageSurface().usesCustomPointer());

  seen.clear();
  act(MouseAction::Move, plain());  // plain page: a move also raises MouseUp
  act(MouseAction::Move, centre(0));
  clock.advance(100);
  EXPECT_THAT(seen, ElementsAre("move", "up", "move"));  // the same anchor: still nothing

  seen.clear();
  // Another link in between makes the first count as new again. Both moves fall within one timer
  // run, so only the last address is raised.
  act(MouseAction::Move, centre(1));
  act(MouseAction::Move, centre(0));
  clock.advance(100);
  EXPECT_THAT(seen, ElementsAre("move", "move", "click one.html /pages/"));

  load(kLinks);  // a load forgets the last anchor
  act(MouseAction::Move, centre(0));
  clock.advance(100);
  EXPECT_THAT(seen, ElementsAre("move", "click one.html /pages/"));
}

// The anchor setting acts twice: at load it decides whether links are collected, and afterwards
// whether presses and releases are reported at all.
TEST_F(HtmlControl, WithoutAnchorsOnlyMovesAreReported) {
  control->setEnableAnchors(false);
  load(kLinks);
  EXPECT_THAT(boxes, IsEmpty());
  control->setEnableAnchors(true);  // the page was loaded without links
  click(plain(), plain());
  control->setEnableAnchors(false);
  click(plain(), plain());
  act(MouseAction::Move, {10, 5});
  clock.advance(200);
  EXPECT_THAT(seen, ElementsAre("down", "move", "up", "move", "move"));
  EXPECT_FALSE(control->pageSurface().usesCustomPointer());
}

TEST_F(HtmlControl, MethodCallLinksCallTheHostInsteadOfRaisingClicks) {
  std::vector<std::vector<std::string>> calls;
  control->setHostMethods({{"Foo", 2, [&](const std::vector<std::string>& a) { calls.push_back(a); }},
                           {"Refresh", 0, [&](const std::vector<std::string>&) { calls.push_back({"Refresh"}); }}});
  std::vector<std::string> log;
  control->setLogSink([&](const std::string& line) { log.push_back(line); });
  // The prefix is matched without regard to case. Shell is not among the host methods, so it
  // leaves one log line and no call.
  load("<a href=\"VB:Foo(1, 'a b')\">a</a> <a href=\"vb:Refresh\">b</a> <a href=\"VB:Shell(x)\">c</a>");
  for (int i = 0; i < 3; ++i) {
    click(centre(i), centre(i));
    clock.advance(100);
  }
  EXPECT_THAT(calls, ElementsAre(ElementsAre("1", "a b"), ElementsAre("Refresh")));
  EXPECT_THAT(seen, ElementsAre("move", "move", "move"));  // no HyperlinkClick for calls
  EXPECT_EQ(log.size(), 1u);
}

// The fixture made the control 50 high. The load changes that to the page's height, and the event,
// the control, the getter and the page image must agree on it.
TEST_F(HtmlControl, LoadingMakesTheControlAsHighAsItsPageAndReportsIt) {
  load("<p>one</p><p>two</p>");
  ASSERT_EQ(completes.size(), 1u);
  EXPECT_GT(completes[0], 20);
  EXPECT_EQ(control->height(), completes[0]);
  EXPECT_EQ(control->GetHtmlHeight(), completes[0]);
  EXPECT_EQ(control->pageSurface().image().height(), completes[0]);
}

TEST_F(HtmlControl, TitleBackColourAndSavedProperties) {
  load(platform::text::fromUtf8("<html><head><TITLE>Справка</TITLE></head><body>x</body>"));
  EXPECT_EQ(control->DocumentTitle(), platform::text::fromUtf8("Справка"));
  load("<p>no title</p>");
  EXPECT_EQ(control->DocumentTitle(), "Unknown");

  // A page with its own colour keeps it when the control's colour is set; a page without one
  // follows the control. 0x302010 is #102030 with red in the lowest byte.
  load("<body bgcolor=\"#102030\">coloured</body>");
  control->setBackColor(0x00ABCDEF);
  EXPECT_EQ(control->renderer().document().PageBackColor, 0x302010u);
  EXPECT_EQ(control->pageSurface().backColor(), 0xFFFFFFu);
  load("<body>plain</body>");
  control->setBackColor(0x00ABCDEF);
  EXPECT_EQ(control->renderer().document().PageBackColor, 0xABCDEFu);
  EXPECT_EQ(control->pageSurface().backColor(), 0xABCDEFu);

  // Missing keys take the saved defaults, which differ from the values at creation for two keys.
  torvel_html fresh(clock);
  EXPECT_FALSE(fresh.EnableTooltips());
  fresh.ReadProperties({});
  EXPECT_TRUE(fresh.EnableTooltips());
  EXPECT_TRUE(fresh.KioskMode());
  EXPECT_EQ(fresh.DefaultFontName(), "Tahoma");
  EXPECT_EQ(fresh.BackColor(), 0xFFFFFFu);

  // Tooltips, kiosk mode, font name and back colour get values other than the defaults checked
  // above, so a key lost on the way shows up in the comparison below.
  fresh.setAppearance(0);
  fresh.setBorderStyle(1);
  fresh.setBackColor(0x123456);
  fresh.setEnableAnchors(false);
  fresh.setEnableScroll(true);
  fresh.setEnableTooltips(false);
  fresh.setKioskMode(false);
  fresh.setDefaultFontName("Arial");
  fresh.setDefaultFontSize(10.5f);
  fresh.setUnderlineLinks(false);
  fresh.setDefaultPadding(3);
  fresh.setDefaultSpacing(4);
  platform::ui::PropertyBag saved;
  fresh.WriteProperties(saved);
  EXPECT_EQ(saved.values().size(), 12u);
  EXPECT_TRUE(std::holds_alternative<float>(*saved.find("DefaultFontSize")));
  torvel_html restored(clock);
  restored.ReadProperties(saved);
  platform::ui::PropertyBag again;
  restored.WriteProperties(again);
  EXPECT_EQ(again.values(), saved.values());
  // Reading the properties also recolours the page surface, not just the stored value.
  EXPECT_EQ(restored.pageSurface().backColor(), 0x123456u);
}

}  // namespace
}  // namespace html
