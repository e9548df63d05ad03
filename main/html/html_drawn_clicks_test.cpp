// Clicks where the text is drawn. A page is shown in the welcome browser, each link's drawn glyphs
// are found in the page picture by the link colour (its underline and strokes), the browser is
// clicked at their centre through the widget under that point, and the link that fires must be
// the one drawn there: the n-th drawn link, in reading order, is the n-th link of the page.

#include "main/html/card_page_test_support.h"
#include "main/html/html_document.h"
#include "main/html/torvel_shtml_sc.h"
#include "main/html/torvel_welcome.h"
#include "main/html/widget_test_support.h"
#include "platform/gfx/surface_fixed.h"
#include "platform/text/cp1251.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace html {
namespace {

namespace fs = std::filesystem;
using platform::ui::MouseAction;
using platform::ui::sendMouse;

// A link's drawn glyph run on one line: its box in page pixels and the link's number.
struct GlyphRun {
  int left, top, right, bottom;
  size_t link;
  QPoint centre() const { return {(left + right) / 2, (top + bottom) / 2}; }
};

// Each link of a page under test is drawn in a colour of its own, so that its glyphs can be told
// from its neighbours' even where a long word runs into the next table cell. Red, green and blue
// step by 20, far more than the edge of a letter blends them; red is read exactly.
QRgb linkColour(size_t link) {
  const int k = static_cast<int>(link);
  return qRgb(200 - 20 * (k / 144), 0x10 + k % 12 * 20, 0x10 + k / 12 % 12 * 20);
}
int linkOf(QRgb p) {
  const int r = 200 - qRed(p), g = qGreen(p) - 0x10, b = qBlue(p) - 0x10;
  auto off = [](int v) { return v < 0 || (v % 20 > 6 && v % 20 < 14); };
  if (r < 0 || r % 20 != 0 || off(g) || off(b)) return -1;
  return (g + 6) / 20 + (b + 6) / 20 * 12 + r / 20 * 144;
}

// The page with every link's text wrapped in a FONT of the link's colour (same face and size, so
// the layout stays as it was), and the links' HREFs in order.
std::string colourLinks(const std::string& page, std::vector<std::string>& hrefs) {
  std::string out;
  size_t at = 0;
  while (true) {
    size_t open = page.find("<a ", at);
    if (open == std::string::npos) break;
    const size_t end = page.find('>', open);
    const size_t close = page.find("</a>", end);
    if (end == std::string::npos || close == std::string::npos) break;
    std::string tag = page.substr(open, end - open);
    std::string href = tag.substr(tag.find("href=") + 5);
    href = href.substr(0, href.find_first_of(" >"));
    if (!href.empty() && href.front() == '"') href = href.substr(1, href.size() - 2);
    const QRgb c = linkColour(hrefs.size());
    char colour[16];
    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", qRed(c), qGreen(c), qBlue(c));
    hrefs.push_back(href);
    out += page.substr(at, end + 1 - at) + "<font color=" + colour + ">" + page.substr(end + 1, close - end - 1) +
           "</font></a>";
    at = close + 4;
  }
  return out + page.substr(at);
}

// The drawn runs of each link: rows that hold its colour, a band per line (the underline a row or
// two below the letters belongs to them), in reading order.
std::vector<GlyphRun> drawnLinks(const QImage& page, size_t links) {
  std::vector<GlyphRun> runs;
  std::vector<std::vector<QPoint>> pixels(links);
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const int k = linkOf(page.pixel(x, y));
      if (k >= 0 && static_cast<size_t>(k) < links) pixels[static_cast<size_t>(k)].push_back({x, y});
    }
  for (size_t k = 0; k < links; ++k) {
    for (const QPoint& p : pixels[k]) {
      if (!runs.empty() && runs.back().link == k && p.y() <= runs.back().bottom + 3) {
        GlyphRun& r = runs.back();
        r.left = std::min(r.left, p.x());
        r.right = std::max(r.right, p.x());
        r.bottom = p.y();
      } else {
        runs.push_back({p.x(), p.y(), p.x(), p.y(), k});
      }
    }
  }
  std::sort(runs.begin(), runs.end(),
            [](const GlyphRun& a, const GlyphRun& b) { return std::tie(a.top, a.left) < std::tie(b.top, b.left); });
  return runs;
}

fs::path cityPages() { return fs::path(QELVAR_CITY_PAGES); }

class DrawnClicks : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ensureApp();
    // The pages are opened from a folder of their own, so their page links open nothing.
    folder = fs::temp_directory_path() / ("drawn_clicks_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    shell.appFolder = cityPages().parent_path().string() + "/";
  }
  void TearDown() override { fs::remove_all(folder); }
  void open(const fs::path& page, QSize size) {
    std::ifstream in(page, std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    hrefs.clear();
    const fs::path coloured = folder / page.filename();
    std::ofstream(coloured, std::ios::binary) << colourLinks(source, hrefs);
    browser = std::make_unique<torvel_welcome>(shell, host);
    browser->resize(size);
    browser->show();
    ASSERT_TRUE(browser->OpenHTMLFromFile(coloured.string()));
    runs = drawnLinks(browser->HTML().pageSurface().image(), hrefs.size());
  }
  // Each link is drawn, at least one run of it.
  void expectEveryLinkDrawn() {
    std::vector<int> seen(hrefs.size(), 0);
    for (const GlyphRun& r : runs) ++seen[r.link];
    for (size_t k = 0; k < hrefs.size(); ++k) EXPECT_GT(seen[k], 0) << hrefs[k];
  }
  std::int64_t offset() const { return browser->scrollState().ScrollOffset; }
  int visible() const { return browser->pageWindow().height(); }
  // Where a page point is in the browser's window, and whether it shows there.
  QPoint inBrowser(QPoint page) const { return browser->pageWindow().pos() + QPoint(page.x(), page.y() - static_cast<int>(offset())); }
  bool shows(const GlyphRun& r) const { return r.top >= offset() && r.bottom < offset() + visible(); }
  // A real press and release on the widget under the point; the href that fired, or "".
  std::string clickAt(QPoint inWindow) {
    QWidget* target = browser->childAt(inWindow);
    if (!target) target = browser.get();
    const QPoint local = target->mapFrom(browser.get(), inWindow);
    shell.log.clear();
    sendMouse(target, MouseAction::Press, static_cast<float>(local.x()), static_cast<float>(local.y()));
    sendMouse(target, MouseAction::Release, static_cast<float>(local.x()), static_cast<float>(local.y()));
    shell.clock.advance(torvel_html::kLinkDelayMs);
    std::string fired;
    const std::string prefix = "WelcomeWindow    Hyperlink    ";
    for (const auto& [line, activity] : shell.log)
      if (line.rfind(prefix, 0) == 0) fired = line.substr(prefix.size());
    return fired;
  }
  void key(int code) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(browser.get(), &press);
  }
  void wheel(int notches) {
    QWheelEvent turn(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(browser.get(), &turn);
  }
  // A drag with the left button on the page beside its links, by `dy` pixels in steps.
  void drag(int dy) {
    QWidget& surface = browser->HTML().pageSurface();
    const float x = static_cast<float>(surface.width() - 3);
    float y = static_cast<float>(browser->pageWindow().height() / 2 + offset());
    sendMouse(&surface, MouseAction::Press, x, y);
    const int steps = 10;
    for (int s = 1; s <= steps; ++s) {
      // The page surface moves with the sheet: the pointer stays put in the window.
      const float at = static_cast<float>(browser->pageWindow().height() / 2 + offset()) + static_cast<float>(dy * s) / steps;
      sendMouse(&surface, MouseAction::Move, x, at, platform::ui::kLeftButton);
      y = at;
    }
    sendMouse(&surface, MouseAction::Release, x, y);
  }

  testing::FakeShell shell;
  testing::RecordingHost host;
  std::unique_ptr<torvel_welcome> browser;
  std::vector<GlyphRun> runs;
  std::vector<std::string> hrefs;
  fs::path folder;
};

enum class Scroll { kNone, kWheel, kDrag, kKeys };

struct ClickCase {
  const char* page;
  int width, height;
  double where;  // 0 the first drawn link, 1 the last
  Scroll scroll;
};

TEST_F(DrawnClicks, EachLinkOpensWhatIsDrawnThereTopMiddleAndBottomBeforeAndAfterScrolling) {
  const std::vector<ClickCase> cases = {
      {"welcome.html", 1280 - 474, 1024 - 155, 0, Scroll::kNone},
      {"welcome.html", 1024 - 474, 768 - 155, 0.5, Scroll::kNone},
      {"welcome.html", 1280 - 474, 300, 1, Scroll::kKeys},
      {"welcome.html", 1280 - 474, 300, 1, Scroll::kWheel},
      {"welcome.html", 1024 - 474, 300, 0.5, Scroll::kDrag},
      {"rubricator.html", 1024 - 474, 768 - 155, 0, Scroll::kNone},
      {"rubricator.html", 1024 - 474, 768 - 155, 0.5, Scroll::kDrag},
      {"rubricator.html", 1024 - 474, 768 - 155, 0.5, Scroll::kWheel},
      {"rubricator.html", 1024 - 474, 768 - 155, 1, Scroll::kKeys},
      {"rubricator.html", 1024 - 474, 768 - 155, 1, Scroll::kDrag},
      {"rubricator.html", 1280 - 474, 1024 - 155, 1, Scroll::kWheel},
      {"adm.html", 1024 - 474, 768 - 155, 1, Scroll::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " at " + std::to_string(c.where) + " in " + std::to_string(c.height));
    open(cityPages() / c.page, QSize(c.width, c.height));
    expectEveryLinkDrawn();
    const GlyphRun r = runs[static_cast<size_t>(c.where * static_cast<double>(runs.size() - 1) + 0.5)];
    for (int turn = 0; turn < 2000 && !shows(r); ++turn) {
      const bool down = r.bottom >= offset() + visible();
      switch (c.scroll) {
        case Scroll::kNone: FAIL() << "the link does not show without scrolling"; break;
        case Scroll::kWheel: wheel(down ? -1 : 1); break;
        case Scroll::kDrag: drag(down ? -40 : 40); break;
        case Scroll::kKeys: key(down ? Qt::Key_PageDown : Qt::Key_PageUp); break;
      }
    }
    ASSERT_TRUE(shows(r)) << "scrolled to " << offset();
    EXPECT_EQ(clickAt(inBrowser(r.centre())), hrefs[r.link]);
    // The top and bottom rows of the drawn text click its link too, not the one above or below.
    EXPECT_EQ(clickAt(inBrowser({r.centre().x(), r.top + 1})), hrefs[r.link]);
    EXPECT_EQ(clickAt(inBrowser({r.centre().x(), r.bottom - 1})), hrefs[r.link]);
  }
}

TEST_F(DrawnClicks, EveryRubricOfTheRubricatorAndEveryWelcomeLinkOpensWhatIsDrawn) {
  // The map's place at 1280 x 1024 and at 1024 x 768.
  const std::vector<std::pair<const char*, QSize>> pages = {{"rubricator.html", {1024 - 474, 768 - 155}},
                                                            {"rubricator.html", {1280 - 474, 1024 - 155}},
                                                            {"welcome.html", {1024 - 474, 768 - 155}},
                                                            {"welcome.html", {1280 - 474, 1024 - 155}},
                                                            {"welcome_k.html", {1024 - 474, 768 - 155}}};
  for (const auto& [page, size] : pages) {
    SCOPED_TRACE(page);
    open(cityPages() / page, size);
    expectEveryLinkDrawn();
    for (const GlyphRun& r : runs) {
      key(Qt::Key_Home);
      while (!shows(r) && offset() < browser->scrollState().maxOffset()) key(Qt::Key_Down);
      ASSERT_TRUE(shows(r)) << hrefs[r.link];
      EXPECT_EQ(clickAt(inBrowser(r.centre())), hrefs[r.link]);
    }
    // The last row shows whole at the end of the page, with the page's bottom under it.
    key(Qt::Key_End);
    EXPECT_EQ(offset(), std::max<std::int64_t>(0, browser->scrollState().maxOffset()));
    EXPECT_TRUE(shows(runs.back()));
    EXPECT_LT(runs.back().bottom, browser->HTML().pageSurface().image().height() - 8);
  }
}

// No rule crosses text: the welcome page's one rule is drawn whole, no glyph on its row, and no
// link's glyphs reach its row.
TEST_F(DrawnClicks, TheRuleKeepsOffTheText) {
  open(cityPages() / "welcome.html", QSize(1024 - 474, 768 - 155));
  const QImage page = browser->HTML().pageSurface().image();
  const QRgb ruleColour = qRgb(0x33, 0x33, 0x33);
  int rules = 0;
  for (int y = 0; y < page.height(); ++y) {
    int first = -1, last = -1, count = 0;
    for (int x = 0; x < page.width(); ++x) {
      if (page.pixel(x, y) != ruleColour) continue;
      if (first < 0) first = x;
      last = x;
      ++count;
    }
    if (count < page.width() / 2) continue;
    ++rules;
    EXPECT_EQ(count, last - first + 1) << "glyphs on the rule's row " << y;
    for (const GlyphRun& r : runs) EXPECT_FALSE(r.top <= y && y <= r.bottom) << "a link's glyphs cross the rule at " << y;
  }
  EXPECT_EQ(rules, 1);
}

// A long card page in the card pane's drag container: its links at the top, the middle and the
// bottom, the container scrolled down by its button scroll until each shows.
TEST_F(DrawnClicks, ALongCardPageOpensWhatIsDrawnAtItsTopMiddleAndBottom) {
  using testing::u8;
  CartRecord card;
  card.Name = u8("ООО «Ромашка»");
  card.Rubrics = {"1102", "1205"};
  card.Web = "http://romashka.example/";
  card.Mail = "info@romashka.example";
  for (int a = 0; a < 12; ++a) {
    AddressRecord address;
    address.Idx = u8("ул. Ленина ") + std::to_string(a + 1);
    OfficeRecord office;
    office.Name = u8("Аптека № ") + std::to_string(a + 1);
    office.Contacts = {{"tel", "55-12-" + std::to_string(10 + a), u8("справочная")}};
    address.Offices.push_back(office);
    card.Addresses.push_back(address);
  }
  hrefs.clear();
  const std::string page = colourLinks(testing::cardPage(card), hrefs);

  QWidget window;
  window.resize(437, 600);
  window.show();
  torvel_shtml_sc container(shell, &window);
  container.resize(437, 400);
  container.show();
  std::string fired;
  container.events().HyperlinkClick = [&](const std::string& href, const std::string&) { fired = href; };
  container.LoadHTML(page, true, 0, 1);
  torvel_html& inner = container.panel().HTML();
  runs = drawnLinks(inner.pageSurface().image(), hrefs.size());
  ASSERT_GE(runs.size(), 4u);
  ASSERT_GT(container.state().SheetHeight, 2 * container.state().VisibleHeight) << "a page taller than its window";
  for (double where : {0.0, 0.5, 1.0}) {
    const GlyphRun r = runs[static_cast<size_t>(where * static_cast<double>(runs.size() - 1) + 0.5)];
    // Where a page point is in the container: the page inside the panel, the panel at the offset.
    auto at = [&](QPoint p) { return inner.mapTo(&container, p); };
    if (at({0, r.bottom}).y() >= container.height()) {
      container.ScrollDownStart();
      for (int step = 0; step < 5000 && at({0, r.bottom}).y() >= container.height(); ++step) shell.clock.advance(2);
      container.ScrollDownStop();
      shell.clock.advance(2);
    }
    ASSERT_LT(at({0, r.bottom}).y(), container.height()) << hrefs[r.link];
    for (QPoint p : {r.centre(), QPoint(r.centre().x(), r.top + 1), QPoint(r.centre().x(), r.bottom - 1)}) {
      fired.clear();
      const QPoint point = at(p);
      QWidget* target = container.childAt(point);
      ASSERT_NE(target, nullptr);
      const QPoint local = target->mapFrom(&container, point);
      sendMouse(target, MouseAction::Press, static_cast<float>(local.x()), static_cast<float>(local.y()));
      sendMouse(target, MouseAction::Release, static_cast<float>(local.x()), static_cast<float>(local.y()));
      shell.clock.advance(torvel_html::kLinkDelayMs);
      EXPECT_EQ(fired, hrefs[r.link]) << where;
    }
  }
}

// ---- pages that try it ---------------------------------------------------------------------

class DrawnClicksBadPages : public DrawnClicks {
 protected:
  fs::path page(const std::string& text) {
    const fs::path p = folder / ("p" + std::to_string(++pages) + ".html");
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  int pages = 0;
};

TEST_F(DrawnClicksBadPages, ClicksLandOnWhatIsDrawn) {
  struct BadCase {
    std::string html;
    std::vector<std::string> drawn;  // the href of each drawn run, in reading order
  };
  const std::vector<BadCase> cases = {
      // A link over two lines: both of its lines open it, and the words beside it open nothing.
      {"<p>before <a href=two.html>" + std::string(40, 'w') + " " + std::string(40, 'v') + "</a> after "
       "<a href=next.html>next</a></p>",
       {"two.html", "two.html", "next.html"}},
      {"<table><tr><td>a cell</td><td><a href=cell.html>in a cell</a></td></tr></table><p><a href=below.html>below</a>",
       {"cell.html", "below.html"}},
      // An empty link draws nothing and takes no click.
      {"<p><a href=empty.html></a><a href=one.html>one</a></p>", {"one.html"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    open(page(c.html), QSize(400, 300));
    ASSERT_EQ(runs.size(), c.drawn.size());
    for (size_t n = 0; n < runs.size(); ++n) {
      EXPECT_EQ(hrefs[runs[n].link], c.drawn[n]) << n;
      EXPECT_EQ(clickAt(inBrowser(runs[n].centre())), c.drawn[n]) << n;
    }
  }
  // Beside the two-line link, where no link is drawn, a click opens nothing.
  open(page(cases[0].html), QSize(400, 300));
  EXPECT_EQ(clickAt(inBrowser({runs[0].right + 30, runs[1].centre().y()})), "");
}

TEST_F(DrawnClicksBadPages, AShortPageStaysAndScrollingStopsAtTheEnds) {
  open(page("<p><a href=a.html>short</a></p>"), QSize(400, 300));
  for (int k : {Qt::Key_End, Qt::Key_PageDown, Qt::Key_Down}) key(k);
  wheel(-3);
  drag(-100);
  EXPECT_EQ(offset(), 0);
  EXPECT_EQ(browser->HTML().y(), 0);

  std::string rows;
  for (int i = 0; i < 200; ++i) rows += "<a href=r" + std::to_string(i) + ".html>row " + std::to_string(i) + "</a><br>";
  open(page(rows), QSize(400, 300));
  const auto end = browser->scrollState().maxOffset();
  ASSERT_GT(end, 0);
  for (int i = 0; i < 5; ++i) key(Qt::Key_PageDown);
  wheel(-1000);
  key(Qt::Key_End);
  key(Qt::Key_Down);
  EXPECT_EQ(offset(), end);
  EXPECT_EQ(browser->HTML().y(), -end);
  EXPECT_EQ(clickAt(inBrowser(runs.back().centre())), "r199.html");
  drag(3000);
  drag(3000);
  EXPECT_EQ(offset(), 0);
  wheel(1000);
  key(Qt::Key_Up);
  EXPECT_EQ(offset(), 0);
}

// A page of 20,000 lines, measured with fixed metrics (its picture would take gigabytes): the link
// hit at each printed word is the one printed there, and the height reaches below the last line.
TEST(DrawnPieces, ATwentyThousandLinePageHitsWhatItPrints) {
  std::string rows;
  // Every other line is a link, which keeps the page under the view's page-size limit.
  for (int i = 0; i < 20000; ++i)
    rows += i % 2 ? std::string("-<br>") : "<a href=r" + std::to_string(i) + ">w" + std::to_string(i) + "</a><br>";
  HtmlRenderer renderer;
  renderer.load(rows);
  platform::gfx::FixedSurface surface(300, 100);
  renderer.layout(surface, 300);
  const auto& doc = renderer.document();
  ASSERT_LT(rows.size(), HtmlDocument::kMaxPageBytes);
  ASSERT_EQ(doc.Anchors.size(), 10000u);
  for (const auto& print : surface.prints()) {
    if (print.text[0] != 'w') continue;
    const int n = std::stoi(print.text.substr(1));
    if (n % 998 != 0 && n != 19998) continue;
    const int a = renderer.anchorAt(print.x + 3, print.y + 6, HitTest::kWithEdges, true);
    ASSERT_GE(a, 0) << print.text;
    EXPECT_EQ(doc.Elements[static_cast<size_t>(doc.Anchors[static_cast<size_t>(a)])].Href, "r" + std::to_string(n));
  }
  EXPECT_GE(renderer.extent().layoutHeight, static_cast<Long>(surface.prints().back().y) + 13);
  EXPECT_GE(renderer.extent().scrollHeight, renderer.extent().layoutHeight);
}

}  // namespace
}  // namespace html
