#include "main/informers/news_strip.h"
#include "main/informers/torvel_rssnews_view.h"

#include "main/shell/Form1.h"
#include "main/shell/log.h"
#include "main/shell/mdlTime.h"
#include "main/shell/torvel_main.h"
#include "platform/gfx/fonts.h"
#include "platform/sys/clock.h"
#include "platform/sys/exit.h"
#include "platform/text/cp1251.h"
#include "platform/ui/mouse.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <QLabel>
#include <QListWidget>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace informers {
namespace {

namespace fs = std::filesystem;

std::string cp(std::string_view utf8) { return platform::text::fromUtf8(utf8); }

// Every text measures (cx, 33).
torvel_scroll::Measurer fixedSize(int cx) {
  return [cx](const std::string&) { return QSize(cx, 33); };
}

class Ticker : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::ensureWidgetsApp();
    platform::gfx::setupFonts();
    clock.setUtc({2009, 3, 8, 12, 0, 0});
    mdlTime::SetClock(clock);
  }
  void TearDown() override { mdlTime::SetClock(platform::sys::systemClock()); }

  // A strip of W × 77 over a plain window picture.
  void init(torvel_scroll& t, int width = 1096) {
    QImage window(1300, 200, QImage::Format_RGB32);
    window.fill(QColor(10, 20, 30));
    t.TickerInit(window, 168, 0, width, 77);
  }
  platform::sys::ManualClock clock;
};

TEST_F(Ticker, ATextRisesSlowsAndRestsInTheMiddle) {
  torvel_scroll t(fixedSize(200));
  init(t);
  EXPECT_EQ(t.font().pixelSize(), 29);
  const int tn[] = {t.t(60), t.t(55), t.t(50), t.t(40), t.t(35), t.t(30)};
  EXPECT_EQ(std::vector<int>(std::begin(tn), std::end(tn)), (std::vector<int>{46, 42, 38, 31, 27, 23}));

  t.TickerSetText("A");
  t.TickerMoving = true;
  int steps = 0;
  std::vector<int> ys;
  while (t.TickerMoving && steps < 100) {
    t.TickerStep();
    ys.push_back(t.y());
    ++steps;
  }
  EXPECT_EQ(steps, 19);
  EXPECT_EQ(ys[0], 77);  // the unmeasured first text restarts from the bottom at once
  EXPECT_EQ(std::vector<int>(ys.end() - 4, ys.end()), (std::vector<int>{33, 32, 31, 30}));
  EXPECT_EQ(t.foreColor(), QColor(111, 113, 113));
  EXPECT_EQ(t.TickerColor(22), QColor(99, 99, 99));

  // The text is drawn in its colour on the window's picture; at rest nothing changes.
  t.TickerDraw();
  const QImage painted = t.image();
  EXPECT_EQ(painted.pixelColor(0, 0), QColor(10, 20, 30));
  bool textSeen = false;
  for (int x = 0; x < 60 && !textSeen; ++x)
    for (int y = 30; y < 63 && !textSeen; ++y) textSeen = painted.pixelColor(x, y) != QColor(10, 20, 30);
  EXPECT_TRUE(textSeen);

  // The next text waits; the resting one leaves at the top first, then the new one comes in.
  t.TickerSetText("B");
  t.TickerMoving = true;
  for (steps = 0; t.currentText() == "A" && steps < 100; ++steps) t.TickerStep();
  EXPECT_EQ(t.y(), 77);
  EXPECT_TRUE(t.pendingText().empty());
  EXPECT_TRUE(t.TickerMoving);
}

TEST_F(Ticker, AWideTextSlidesUnderTheMouseAndBackOnceItLeft) {
  torvel_scroll t(fixedSize(1300));
  init(t);
  t.TickerSetText("wide");
  t.TickerMoving = true;
  while (t.TickerMoving) t.TickerStep();

  t.TickerHoverState = 2;
  int steps = 0;
  for (int last = 1; last != t.x(); ++steps) {
    last = t.x();
    t.TickerStep();
  }
  EXPECT_EQ(t.x(), -205);
  EXPECT_EQ(steps - 1, 41);

  t.TickerHoverState = 1;
  t.TickerStep();
  EXPECT_EQ(t.x(), -205);  // not within the same second
  clock.advance(1000);
  for (steps = 0; t.TickerHoverState != 0 && steps < 100; ++steps) t.TickerStep();
  EXPECT_EQ(t.x(), 0);
  EXPECT_EQ(steps, 42);

  torvel_scroll narrow(fixedSize(500));
  init(narrow);
  narrow.TickerSetText("narrow");
  narrow.TickerMoving = true;
  while (narrow.TickerMoving) narrow.TickerStep();
  narrow.TickerHoverState = 2;
  for (int i = 0; i < 20; ++i) narrow.TickerStep();
  EXPECT_EQ(narrow.x(), 0);
}

TEST(TickerText, BlankRunsShrink) {
  const std::pair<const char*, const char*> cases[] = {
      {"  A   B  C  ", "A B C"}, {"a     b", "a  b"}, {"plain", "plain"}, {"   ", ""}, {"", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(TickerTextOf(in), out) << in;
}

class Strip : public Ticker {
 protected:
  void SetUp() override {
    Ticker::SetUp();
    char tmpl[] = "/tmp/news_strip_test_XXXXXX";
    root = ::mkdtemp(tmpl);
    ::setenv("QELVAR_SETTINGS_FILE", (root / "settings.ini").c_str(), 1);
    torvel_main::State() = torvel_main::ProgramState{};
    torvel_main::State().AppFolder = root.string() + "/";
    Form1Services services;
    services.scheduler = &scheduler;
    services.exit = &exit;
    services.availableScreen = [] { return QSize(1920, 1080); };
    form = std::make_unique<Form1>(std::move(services));
    strip = std::make_unique<NewsStrip>(*form, news, fixedSize(300));
    strip->TickerInit();
  }
  void TearDown() override {
    strip.reset();
    form.reset();
    torvel_main::State() = torvel_main::ProgramState{};
    fs::remove_all(root);
    Ticker::TearDown();
  }
  fs::path root;
  platform::sys::RecordingExit exit;
  platform::ui::FakeScheduler scheduler;
  std::unique_ptr<Form1> form;
  torvel_rssnews news;
  std::unique_ptr<NewsStrip> strip;
};

TEST_F(Strip, RowsComeEveryEightSecondsWithTheirLogoAndLink) {
  const std::string site = "2009.03.01 10:00|||  Site   news  |||http://site/1|||LOGOqelvar";
  EXPECT_TRUE(form->Logo->isHidden());  // nothing to show before the first row
  strip->Timer2Tick();  // the first tick already gives a row
  EXPECT_EQ(strip->LogoTag(), "LOGOqelvar");
  EXPECT_EQ(form->Logo->toolTipText(), "mailto:info@qelvarru.example");
  EXPECT_FALSE(form->Logo->isHidden());
  const std::string first = strip->Ticker().pendingText();
  for (int s = 1; s < 8; ++s) {
    clock.advance(1000);
    strip->Timer2Tick();
    EXPECT_EQ(strip->Ticker().pendingText(), first) << s;
  }
  clock.advance(1000);
  strip->Timer2Tick();
  EXPECT_NE(strip->Ticker().pendingText(), first);
  // The same logo is drawn once, the tooltip follows every row.
  EXPECT_EQ(strip->LogoDraws(), 1);
  EXPECT_EQ(form->Logo->toolTipText(), "http://qelvarru.example/");

  // A site row: its title's blanks shrink; a row of three fields is skipped.
  strip->PitLaneAdd("2009.03.01 11:00|||three|||LOGOqelvar");
  strip->PitLaneAdd(site);
  for (int i = 0; i < 4; ++i) {
    clock.advance(8000);
    strip->Timer2Tick();
  }
  EXPECT_EQ(strip->Ticker().pendingText(), "Site news");
  EXPECT_EQ(form->Logo->toolTipText(), "http://site/1");

  // The delivery notice, then the next row 8 s later with its own logo.
  clock.advance(3000);
  strip->ShowDeliveryNotice("http://qelvarru.example/");
  EXPECT_EQ(strip->LogoTag(), "LOGOSENDC");
  EXPECT_EQ(strip->Ticker().pendingText(), cp("Ваш запрос доставлен на сайт программы"));
  clock.advance(7000);
  strip->Timer2Tick();
  EXPECT_EQ(strip->LogoTag(), "LOGOSENDC");
  clock.advance(1000);
  strip->Timer2Tick();
  EXPECT_EQ(strip->LogoTag(), "LOGOqelvar");
}

// The program makes the strip when the window already shows: the text must reach the screen.
TEST_F(Strip, TheTextIsDrawnOnTheShownWindowAndMoves) {
  strip->Surface()->hide();  // the fixture's strip, made before the window showed
  strip.reset();
  form->resize(1280, 1024);
  form->show();
  form->Form_Resize();
  strip = std::make_unique<NewsStrip>(*form, news);
  strip->TickerInit();
  const QRect area = form->ScrollArea->geometry();
  const auto drawn = [&] { return form->grab(area).toImage(); };
  const auto ink = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != image.pixel(0, 0);
    return n;
  };
  EXPECT_EQ(ink(drawn()), 0);
  strip->Timer2Tick();  // the first row
  for (int i = 0; i < 8; ++i) strip->Timer1Tick();
  const QImage first = drawn();
  EXPECT_GT(ink(first), 100);
  for (int i = 0; i < 4; ++i) strip->Timer1Tick();
  EXPECT_NE(drawn(), first);
}

TEST_F(Strip, TheMouseOverTheStripStartsTheSlide) {
  using platform::ui::MouseEvent;
  const struct {
    MouseEvent event;
    int state;
  } cases[] = {
      {{0, 0, 10, 10}, 2}, {{1, 0, 10, 10}, 1}, {{0, 1, 10, 10}, 1}, {{0, 0, -1, 10}, 1}, {{0, 0, 10, 78}, 1},
  };
  for (const auto& c : cases) {
    strip->Ticker().TickerHoverState = 0;
    strip->MouseMove(c.event);
    EXPECT_EQ(strip->Ticker().TickerHoverState, c.state) << c.event.button << c.event.shift << c.event.x << c.event.y;
  }
  strip->Ticker().TickerHoverState = 2;
  strip->MouseLeft();
  EXPECT_EQ(strip->Ticker().TickerHoverState, 1);

  // At rest and idle the 20 ms timer paints nothing.
  int paints = 0;
  strip->Ticker().onPainted = [&](const QImage&) { ++paints; };
  strip->Ticker().TickerHoverState = 0;
  strip->Timer1Tick();
  EXPECT_EQ(paints, 0);
  strip->SetTickerText("x");
  strip->Timer1Tick();
  EXPECT_EQ(paints, 1);
}

// The hidden news control follows the rows: the image of the last row's source in front with that
// row's link, the feed rows in its list.
TEST_F(Strip, TheNewsControlShowsTheSourceOfTheLastRow) {
  torvel_rssnews_view view(news);
  EXPECT_EQ(view.FrontLogo(), "");
  news.ReadComplete("RegNum", R"(<rss><channel><item><title>T1</title><link>http://regnum/1</link>
      <pubDate>Sun, 08 Mar 2009 10:00:00 +0300</pubDate></item></channel></rss>)");
  ASSERT_EQ(view.List1->count(), 1);
  EXPECT_TRUE(view.List1->item(0)->text().endsWith(QStringLiteral("|||LOGOREGNUM")));
  for (const char* front : {"LOGOqelvar", "LOGOqelvar", "LOGOREGNUM"}) {
    news.ShowNextNews();
    EXPECT_EQ(view.FrontLogo(), front);
  }
  EXPECT_EQ(view.imgRegNum->toolTip(), QStringLiteral("http://regnum/1"));
  EXPECT_EQ(view.imgPelmorRu->toolTip(), QStringLiteral("http://qelvarru.example/"));
  EXPECT_EQ(view.imgRegNum->size(), QSize(100, 21));
}

}  // namespace
}  // namespace informers
