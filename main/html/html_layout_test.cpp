#include "main/html/html_renderer.h"
#include "platform/gfx/gui_app_for_tests.h"
#include "platform/gfx/surface_fixed.h"
#include "platform/gfx/surface_qt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace html {
namespace {

using platform::gfx::FixedSurface;
using ::testing::ElementsAre;
using ::testing::FieldsAre;

// Layout numbers below come from the fixed metrics: at 8 points a character is 6 pixels wide (7
// bold), a line 13 pixels high and the list step 12 pixels.
struct Page {
  explicit Page(std::string_view html, int width = 400, HtmlOptions options = {})
      : renderer(std::move(options)), surface(width, 100) {
    renderer.setLoadImage([this](const std::string& source, const std::string& path) {
      ++requests[source];
      lastPath = path;
      auto found = pictures.find(source);
      return found == pictures.end() ? nullptr : found->second;
    });
    renderer.setLogSink([this](const std::string& line) { log.push_back(line); });
    renderer.load(html);
  }
  Page& layout(int width = -1) {
    renderer.layout(surface, width < 0 ? surface.width() : width);
    return *this;
  }
  // Text, x and y of every print of the drawing pass.
  std::vector<std::tuple<std::string, double, double>> prints() const {
    std::vector<std::tuple<std::string, double, double>> out;
    for (const auto& p : surface.prints()) out.emplace_back(p.text, p.x, p.y);
    return out;
  }
  const FixedSurface::PrintCall& print(std::string_view text) const {
    for (const auto& p : surface.prints()) {
      if (p.text == text) return p;
    }
    ADD_FAILURE() << "not printed: " << text;
    static FixedSurface::PrintCall none;
    return none;
  }
  const HtmlElement& element(std::string_view text) const {
    for (const auto& e : renderer.document().Elements) {
      if (e.Text == text) return e;
    }
    ADD_FAILURE() << "no element " << text;
    static HtmlElement none;
    return none;
  }
  Long height() const { return renderer.extent().layoutHeight; }

  HtmlRenderer renderer;
  FixedSurface surface;
  std::map<std::string, std::shared_ptr<const platform::gfx::Picture>> pictures;
  std::map<std::string, int> requests;
  std::string lastPath;
  std::vector<std::string> log;
};

TEST(HtmlTextRuns, LongWordsStandAloneAndWrappedLinesStartAtTheMargin) {
  Page page("aaa " + std::string(20, 'b') + " cc", 100);
  page.layout();
  EXPECT_THAT(page.prints(), ElementsAre(FieldsAre("aaa", 0, 0), FieldsAre(std::string(20, 'b'), 0, 13),
                                         FieldsAre("cc", 0, 26)));
  EXPECT_EQ(page.height(), 26 + 13 + 2);
}

TEST(HtmlTextRuns, BlanksBetweenRunsFollowTheSourceText) {
  Page glued("ab<b>cd</b> ef");
  glued.layout();
  EXPECT_THAT(glued.prints(), ElementsAre(FieldsAre("ab", 0, 0), FieldsAre("cd", 12, 0), FieldsAre(" ", 26, 0),
                                          FieldsAre("ef", 32, 0)));
  EXPECT_TRUE(glued.print("cd").font.bold);
  EXPECT_FALSE(glued.print("ef").font.bold);

  Page spaced("ab <b>cd</b>");
  spaced.layout();
  EXPECT_THAT(spaced.prints(), ElementsAre(FieldsAre("ab", 0, 0), FieldsAre(" ", 12, 0), FieldsAre("cd", 19, 0)));

  // SUB and SUP neither change the font nor end the run; SCRIPT text is neither measured nor printed.
  Page script("ab <sub>x</sub><script>var y</script> cd");
  script.layout();
  EXPECT_THAT(script.prints(), ElementsAre(FieldsAre("ab", 0, 0), FieldsAre(" ", 12, 0), FieldsAre("x", 18, 0),
                                           FieldsAre(" ", 24, 0), FieldsAre("cd", 30, 0)));
}

TEST(HtmlTextRuns, LinksStepOverTheBlankBeforeThemAndGetTheirBox) {
  Page page("see <a href=x title=t>the link</a> now");
  page.layout();
  EXPECT_THAT(page.prints(), ElementsAre(FieldsAre("see", 0, 0), FieldsAre("the", 24, 0), FieldsAre(" ", 42, 0),
                                         FieldsAre("link", 48, 0), FieldsAre(" ", 72, 0), FieldsAre("now", 78, 0)));
  EXPECT_TRUE(page.print("the").font.underline);
  EXPECT_EQ(page.print("the").font.color, 0x996600u);
  EXPECT_FALSE(page.print("now").font.underline);
  EXPECT_EQ(page.print("now").font.color, 0x333333u);
  const auto links = page.renderer.linkBoxes();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].href, "x");
  EXPECT_EQ(links[0].title, "t");
  // The box is where the link was drawn: from its first word (after the stepped-over blank) to the
  // end of its last word, one line high.
  EXPECT_EQ(links[0].left, 24);
  EXPECT_EQ(links[0].top, 0);
  EXPECT_EQ(links[0].right, 72);
  EXPECT_EQ(links[0].bottom, 13);
}

TEST(HtmlTextRuns, AlignedLinesUseTheirExtent) {
  Page right("<p align=right>ab cd", 100);
  right.layout();
  EXPECT_THAT(right.prints(), ElementsAre(FieldsAre("ab", 70, 13), FieldsAre(" ", 82, 13), FieldsAre("cd", 88, 13)));

  Page centred("<p align=center>ab cd", 100);
  centred.layout();
  EXPECT_THAT(centred.prints(), ElementsAre(FieldsAre("ab", 35, 13), FieldsAre(" ", 47, 13), FieldsAre("cd", 53, 13)));

  // A line that breaks inside a text element counts a blank before its first word, never drawn.
  Page wrapped("<p align=right>aaaa bbbb", 40);
  wrapped.layout();
  EXPECT_THAT(wrapped.prints(), ElementsAre(FieldsAre("aaaa", 16, 13), FieldsAre("bbbb", 10, 26)));
}

TEST(HtmlTextRuns, NonBreakingSpacesFitAsWrittenButPrintAsOneBlank) {
  // "yy z" would fit beside "xx" in 60 pixels; "yy&nbsp;z" measured as written does not.
  Page page("xx yy&nbsp;z", 60);
  page.layout();
  EXPECT_THAT(page.prints(), ElementsAre(FieldsAre("xx", 0, 0), FieldsAre("yy z", 0, 13)));
}

TEST(HtmlTextRuns, FontKeepsItsLineHeightAfterItCloses) {
  Page page("<p>x <font size=7>a</font> b<br>c");
  page.layout();
  // size 7 is 8 + 4 x 1.2 = 12.8 points: line height round(1.625 x 12.8) = 21, kept after /FONT.
  EXPECT_NEAR(page.print("a").font.size, 12.8, 1e-4);
  EXPECT_FLOAT_EQ(page.print("b").font.size, 8);
  EXPECT_EQ(page.print("c").y, 13 + 21);
  // FONT met by the pass itself (not inside a run) leaves the line height alone.
  Page outside("<p><font size=7>a</font> b<br>c");
  outside.layout();
  EXPECT_EQ(outside.print("c").y, 13 + 13);
}

TEST(HtmlLayout, BlockTagsMoveThePen) {
  struct Case {
    const char* html;
    const char* word;
    double y;
  };
  const std::vector<Case> cases = {
      {"<h1>T</h1>x", "T", 0},         // a heading at the top gets no line above it
      {"<h1>T</h1>x", "x", 25},        // 15.2 points: round(24.7) = 25
      {"a<h2>T</h2>", "T", 23},        // later headings move down their own line height
      {"a<br>b", "b", 13},
      {"a<br></p>b", "b", 13},         // /P right after BR moves down once
      {"a</p></p>b", "b", 13},
      {"a<hr>b", "b", 1},              // HR moves the pen by DefaultSpacing + 1 only
      {"<blockquote>q</blockquote>z", "q", 26},
      {"<blockquote>q</blockquote>z", "z", 39},
      {"a<br></big>c", "c", 26},       // a closing BIG outside a run moves down a line
      {"a<big>b</big>c", "c", 0},      // inside a run it only restores the size
  };
  for (const auto& c : cases) {
    Page page(c.html);
    page.layout();
    EXPECT_EQ(page.print(c.word).y, c.y) << c.html << " " << c.word;
  }
  Page hr("a<hr>b");
  hr.layout();
  ASSERT_EQ(hr.surface.lines().size(), 1u);
  EXPECT_THAT(hr.surface.lines()[0], FieldsAre(0, 0, 400, 0, 0x333333u));
  EXPECT_EQ(std::get<0>(Page("<blockquote>q").layout().prints()[0]), "q");
  EXPECT_EQ(Page("<blockquote>q").layout().print("q").x, 12);
}

TEST(HtmlLayout, ListsNumberPerLevelAndBulletStrayItems) {
  Page page("<ol><li>a<li>b<ol><li>c<li>d</ol><li>e</ol><li>f");
  page.layout();
  std::vector<std::string> markers;
  for (const auto& [text, x, y] : page.prints()) {
    if (text.find('.') != std::string::npos || text[0] == '\x95') markers.push_back(text);
  }
  EXPECT_THAT(markers, ElementsAre("1. ", "2. ", "1. ", "2. ", "3. ", "\x95  "));
  // The first item: the list starts a line, the item another; its text follows the marker.
  EXPECT_EQ(page.print("a").y, 26);
  EXPECT_EQ(page.print("a").x, 12 + 18);  // indent 12, marker "W. " 18
  EXPECT_EQ(page.print("c").x, 24 + 18);
  EXPECT_EQ(page.print("e").x, 12 + 18);
  // An unmatched closing list tag is ignored and the item after it still shows.
  Page stray("</ul><li>x");
  stray.layout();
  EXPECT_EQ(stray.print("x").x, 18);
}

TEST(HtmlLayout, ImagesWithoutPictureAreEmptySunkenBoxes) {
  Page page("<img src=a.gif hspace=3>b");
  page.layout();
  const HtmlElement& img = page.element("<img src=a.gif hspace=3>");
  EXPECT_EQ(img.ImageWidth, 24);
  EXPECT_EQ(img.ImageHeight, 24);
  EXPECT_EQ(img.Border, 1);
  EXPECT_EQ(img.Left, 0);
  EXPECT_EQ(img.Right, 26 + 2 * 3);
  EXPECT_EQ(img.Bottom, 26);  // the line grew to the image
  const auto shadow = platform::gfx::kButtonShadow;
  const auto face = platform::gfx::kButtonFace;
  EXPECT_THAT(page.surface.lines(),
              ElementsAre(FieldsAre(3, 0, 28, 0, shadow), FieldsAre(3, 0, 3, 25, shadow),
                          FieldsAre(28, 0, 28, 25, face), FieldsAre(3, 25, 29, 25, face)));
  EXPECT_EQ(page.print("b").x, 32);
}

TEST(HtmlLayout, PicturesAreAskedOncePerPassAndDrawnAtTheirSize) {
  HtmlOptions options;
  options.documentPath = "/pages/";
  Page page("<body background=bg.png>x<img src=p.png vspace=2> <img src=p.png width=10>", 100, options);
  auto picture = std::make_shared<platform::gfx::Picture>(platform::gfx::Picture{4, 3, std::vector<uint32_t>(12)});
  page.pictures["p.png"] = picture;
  page.pictures["bg.png"] = std::make_shared<platform::gfx::Picture>(platform::gfx::Picture{50, 40, std::vector<uint32_t>(2000)});
  page.layout();
  EXPECT_EQ(page.requests["p.png"], 4);  // two images, two passes
  EXPECT_EQ(page.requests["bg.png"], 2);
  EXPECT_EQ(page.lastPath, "/pages/");
  std::vector<std::tuple<int, int, int, int>> drawn;
  for (const auto& p : page.surface.pictures()) {
    if (p.picture == picture.get()) drawn.emplace_back(p.x, p.y, p.width, p.height);
  }
  // Right after text an image follows it on the line; the second keeps its given width.
  EXPECT_THAT(drawn, ElementsAre(FieldsAre(6, 2, 4, 3), FieldsAre(10, 0, 10, 3)));
  // Background tiles cover the page from its top-left corner.
  EXPECT_EQ(page.surface.pictures().front().picture, page.pictures["bg.png"].get());

  Page empty("<body background=zero.png>x");
  empty.pictures["zero.png"] = std::make_shared<platform::gfx::Picture>();
  empty.layout();
  EXPECT_TRUE(empty.surface.pictures().empty());
  EXPECT_TRUE(empty.log.empty());
  EXPECT_EQ(empty.print("x").y, 0);
}

TEST(HtmlLayout, EmptyBodyHeightIsPaddingLineAndTwo) {
  HtmlOptions options;
  options.defaultPadding = 5;
  options.defaultSpacing = 2;
  Page page("", 100, options);
  page.layout();
  EXPECT_EQ(page.height(), 5 + 15 + 2);
  EXPECT_EQ(page.surface.height(), 5 + 15 + 2);
  EXPECT_EQ(page.renderer.extent().scrollWidth, 47);
  EXPECT_EQ(page.renderer.extent().scrollHeight, 35);
}

std::vector<Long> cellWidths(const Page& page) {
  std::vector<Long> widths;
  for (const auto& e : page.renderer.document().Elements) {
    if (e.TagType == kCell) widths.push_back(e.ResolvedWidth);
  }
  return widths;
}

TEST(HtmlTables, ColumnWidthsShareWhatFixedColumnsLeave) {
  const std::string cells = "><tr><td width=100>a<td>b<td width=25%>c</table>";
  Page spaced("<table width=600 cellspacing=2" + cells, 800);
  spaced.layout();
  EXPECT_THAT(cellWidths(spaced), ElementsAre(100, 344, 148));
  Page tight("<table width=600 cellspacing=0" + cells, 800);
  tight.layout();
  EXPECT_THAT(cellWidths(tight), ElementsAre(100, 350, 150));
  EXPECT_EQ(tight.element("<table width=600 cellspacing=0>").ResolvedWidth, 600);

  Page none("<table><tr><td>a<td>b</table>", 400);
  Page full("<table width=100%><tr><td>a<td>b</table>", 400);
  none.layout();
  full.layout();
  EXPECT_THAT(cellWidths(none), ElementsAre(200, 200));
  EXPECT_EQ(cellWidths(none), cellWidths(full));

  // When every row spans, all columns are equal.
  Page spans("<table width=300><tr><td colspan=2>a<td>b<tr><td>c<td colspan=2>d</table>", 400);
  spans.layout();
  EXPECT_THAT(cellWidths(spans), ElementsAre(200, 100, 100, 200));

  // A pixel table whose pixel columns add up to more becomes as wide as its columns.
  Page wide("<table width=100><tr><td width=80>a<td width=70>b</table>", 400);
  wide.layout();
  EXPECT_EQ(wide.element("<table width=100>").ResolvedWidth, 150);
}

TEST(HtmlTables, CellsPlaceTextAndRowsGrowToTheirTallestCell) {
  Page page("<table width=200 border=1 cellpadding=2><tr><td>a<td valign=top>b<br>c</table><p>end", 400);
  page.layout();
  const HtmlElement& row = page.element("<tr>");
  // Cells of 100: content from table left + offset 1 + border 1 + padding 2.
  EXPECT_EQ(page.print("a").x, 4);
  EXPECT_EQ(page.print("b").x, 104);
  // The row reaches from its top (1) to the pen below "c" (3 + 2 x 13 = 29).
  EXPECT_EQ(row.RowHeight, 28);
  EXPECT_EQ(page.element("<table width=200 border=1 cellpadding=2>").ContentHeight, 2 + 28 + 1);
  // A top cell starts below half the spacing and the padding; a centred one is centred on the row.
  EXPECT_EQ(page.print("b").y, 3);
  EXPECT_EQ(page.print("c").y, 16);
  EXPECT_EQ(page.print("a").y, 8);  // round((28 - 13) / 2 + 1), half to even
  EXPECT_EQ(page.print("end").y, 32);
  EXPECT_EQ(page.height(), 32 + 13 + 2);
  // A raised frame for the table and a sunken one per cell: 4 lines each.
  EXPECT_EQ(page.surface.lines().size(), 12u);
}

TEST(HtmlTables, CellBackgroundsAndBorderZero) {
  Page page("<table width=100 bgcolor=red><tr><td bgcolor=blue>a</table>", 200);
  page.layout();
  ASSERT_EQ(page.surface.boxes().size(), 2u);
  EXPECT_EQ(page.surface.boxes()[0].color, 0x0000FFu);
  EXPECT_EQ(page.surface.boxes()[1].color, 0xFF0000u);
  EXPECT_TRUE(page.surface.lines().empty());
  // Without a border the cell's background stops one pixel short of its right limit.
  EXPECT_EQ(page.surface.boxes()[1].right, 99);
}

// A closed table sets the line height to 0 for the next block; text that follows it directly must
// still step down line by line, push a later block below it and be covered by the page height.
TEST(HtmlTables, TextRightAfterATableWrapsOntoSeparateLines) {
  const std::vector<std::string> tables = {
      "<table width=30 border=1><tr><td>a</table>",
      "<table><tr><td><table width=30><tr><td>a</table>",  // closes inside an outer cell
  };
  for (const auto& table : tables) {
    Page page(table + "bbbb cccc dddd<p>end", 40);
    page.layout();
    const double top = page.print("bbbb").y;
    EXPECT_EQ(page.print("cccc").y, top + 13) << table;
    EXPECT_EQ(page.print("dddd").y, top + 26) << table;
    EXPECT_EQ(page.print("end").y, top + 39) << table;
    EXPECT_GE(page.height(), top + 39 + 13) << table;
  }
}

TEST(HtmlLayout, BadStructureStillShowsWhatFollows) {
  std::string lists, tables, cells;
  for (int i = 0; i < 20; ++i) lists += "<ul><li>x";
  for (int i = 0; i < 20; ++i) tables += "<table><tr><td>x";
  cells = "<table><tr>";
  for (int i = 0; i < 20; ++i) cells += "<td>c";
  const std::vector<std::string> prefixes = {
      lists, "</UL><LI>x", "</ul></ol></ul><li>x", tables, cells + "</table>", "</TD>x", "</tr></table><tr><td>x",
      std::string(20000, ' ') + std::string(2000, '<') , "<table><tr><td colspan=32767>a<td colspan=32767>b</table>",
      "<font size=-20 face=Nowhere color=F>x</font>", "<img src=a width=99999999999>",
      [] { std::string b; for (int i = 0; i < 20000; ++i) b += "<B>"; return b + "x"; }(),
  };
  for (const auto& prefix : prefixes) {
    Page page(prefix + "<p>end", 300);
    page.layout();
    EXPECT_TRUE(page.log.empty()) << prefix.substr(0, 40) << ": " << (page.log.empty() ? "" : page.log[0]);
    const auto& end = page.print("end");
    EXPECT_GE(page.height(), end.y + 13) << prefix.substr(0, 40);
  }
}

TEST(HtmlLayout, AFaultEndsThePassWithOneLogLine) {
  Page page("a<table width=4000000000><tr><td>b</table><p>c", 300);
  page.layout();
  ASSERT_EQ(page.log.size(), 2u);  // one per pass
  EXPECT_THAT(page.log[0], ::testing::HasSubstr("element 3"));
  EXPECT_EQ(page.print("a").y, 0);
  EXPECT_EQ(page.height(), 13 + 13 + 2);  // the table had moved below "a" before it failed
}

TEST(HtmlLayout, LargePageLaysOut) {
  std::string page;
  for (int i = 0; i < 24000; ++i) page += "<p>word <b>bold</b> and <a href=x>link</a>";  // over 1 MB
  Page big(page, 600);
  big.layout();
  EXPECT_TRUE(big.log.empty());
  EXPECT_GT(big.height(), 24000 * 13);
}

class HtmlOnQt : public ::testing::Test {
 protected:
  void SetUp() override { platform::gfx::ensureGuiApp(); }
};

TEST_F(HtmlOnQt, SunkenFrameBottomEdgeFillsTheCornerAndStopsThere) {
  HtmlRenderer renderer;
  renderer.load("<img src=none.gif>");
  platform::gfx::QtSurface surface(100, 10);
  renderer.layout(surface, 100);
  const QImage& image = surface.image();
  const QRgb shadow = platform::gfx::colorRefToQColor(platform::gfx::kButtonShadow).rgb();
  const QRgb face = platform::gfx::colorRefToQColor(platform::gfx::kButtonFace).rgb();
  const QRgb white = qRgb(255, 255, 255);
  // The box runs from (0, 0) to (25, 25): dark top and left, light right and bottom.
  for (int x = 0; x <= 24; ++x) EXPECT_EQ(image.pixel(x, 0), shadow) << x;
  for (int y = 1; y <= 24; ++y) EXPECT_EQ(image.pixel(0, y), shadow) << y;
  for (int y = 0; y <= 24; ++y) EXPECT_EQ(image.pixel(25, y), face) << y;
  for (int x = 0; x <= 25; ++x) EXPECT_EQ(image.pixel(x, 25), face) << x;
  EXPECT_EQ(image.pixel(26, 25), white);
  EXPECT_EQ(image.pixel(12, 12), white);
  EXPECT_EQ(image.height(), renderer.extent().layoutHeight);
}

TEST_F(HtmlOnQt, TextIsDrawnWhereTheRunPlacesIt) {
  HtmlRenderer renderer;
  renderer.load("<font color=#FF0000>\xC0\xE1\xE2</font>");
  platform::gfx::QtSurface surface(100, 10);
  renderer.layout(surface, 100);
  const QImage& image = surface.image();
  int reddish = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 100) ++reddish;
    }
  }
  EXPECT_GT(reddish, 10);
  EXPECT_GT(renderer.extent().layoutHeight, 10);
}

}  // namespace
}  // namespace html
