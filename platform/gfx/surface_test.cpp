/*
 * Checks both drawing back ends: the Qt one by reading back the pixels it painted, the recording
 * one by its formulas and stored calls. The helper pixelsOf() turns an image into the set of
 * positions with one exact colour, so geometry can be compared as sets. The last test runs one
 * script on both back ends and rasterises the recorded calls to predict the Qt pixels. The font
 * tests depend on the installed font files as well as on the code.
 */
#include "platform/gfx/fonts.h"
#include "platform/gfx/gui_app_for_tests.h"
#include "platform/gfx/surface_fixed.h"
#include "platform/gfx/surface_qt.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>

#include <set>
#include <utility>

namespace platform::gfx {
namespace {

using Pixel = std::pair<int, int>;

constexpr Color kRed = 0x000000FF;
constexpr Color kBlue = 0x00FF0000;

std::set<Pixel> pixelsOf(const QImage& image, Color color) {
  std::set<Pixel> found;
  // The match is exact, so blended edge pixels of antialiased text are not found. The set is
  // ordered by x and then y, which makes its first and last elements opposite corners of a filled
  // box.
  const QRgb wanted = colorRefToQColor(color).rgb();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == wanted) found.insert({x, y});
    }
  }
  return found;
}

class QtSurfaceTest : public ::testing::Test {
 protected:
  // The application object has to exist before a test body creates its first QtSurface.
  void SetUp() override { ensureGuiApp(); }
};

TEST_F(QtSurfaceTest, LinesStopBeforeTheirLastPointAndBoxesIncludeBothCorners) {
  QtSurface surface(12, 12);
  surface.clear(kWhite);
  surface.line(0, 0, 5, 0, kRed);
  EXPECT_EQ(pixelsOf(surface.image(), kRed),
            (std::set<Pixel>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}));

  surface.clear(kWhite);
  surface.line(2, 6, 2, 3, kRed);  // drawn upward: covers 6, 5, 4
  EXPECT_EQ(pixelsOf(surface.image(), kRed), (std::set<Pixel>{{2, 6}, {2, 5}, {2, 4}}));

  surface.clear(kWhite);
  surface.box(1, 1, 3, 3, kBlue);
  // Columns 1 to 3 and rows 1 to 3, corners included, make 3 x 3 = 9 pixels.
  EXPECT_EQ(pixelsOf(surface.image(), kBlue).size(), 9u);
  EXPECT_EQ(*pixelsOf(surface.image(), kBlue).begin(), (Pixel{1, 1}));
  EXPECT_EQ(*pixelsOf(surface.image(), kBlue).rbegin(), (Pixel{3, 3}));

  // Far-away and off-image coordinates are clipped, not walked.
  surface.clear(kWhite);
  surface.line(-2000000000, 11, 2000000000, 11, kRed);
  surface.line(-50, 5, -10, 5, kRed);
  // The first line fills row 11 over the whole width of 12; the second ends left of the image and
  // adds nothing.
  EXPECT_EQ(pixelsOf(surface.image(), kRed).size(), 12u);
}

TEST_F(QtSurfaceTest, ImageIsRgb32At96DpiAndResizeKeepsPixels) {
  QtSurface surface(10, 10);
  surface.clear(kWhite);
  surface.box(0, 0, 1, 1, kRed);
  // Grows the width and shrinks the height at once, so both filling and cutting are covered.
  surface.resize(20, 4);
  const QImage& image = surface.image();
  EXPECT_EQ(image.format(), QImage::Format_RGB32);
  EXPECT_EQ(image.dotsPerMeterX(), 3780);
  EXPECT_EQ(image.size(), QSize(20, 4));
  EXPECT_EQ(pixelsOf(image, kRed).size(), 4u);
  // The new image has 20 x 4 = 80 pixels; less the 4 red ones, 76 must be white, including the ten
  // added columns.
  EXPECT_EQ(pixelsOf(image, kWhite).size(), 76u);
}

TEST_F(QtSurfaceTest, PrintPutsTheTopAtThePenAndMovesThePenByTheMeasuredWidth) {
  QtSurface surface(200, 60);
  surface.clear(kWhite);
  surface.setForeColor(kRed);
  surface.setFontSize(12);
  surface.setPen(10, 20);
  const std::string word = "\xC3\xEE\xF0\xEE\xE4 X";  // "Город X" in CP1251
  const double width = surface.textWidth(word);
  // The height depends on the font alone, so any text will do here.
  const double height = surface.textHeight("X");
  surface.print(word);
  EXPECT_DOUBLE_EQ(surface.penX(), 10 + width);
  EXPECT_DOUBLE_EQ(surface.penY(), 20);

  int top = 1000, bottom = -1, left = 1000, right = -1;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 200; ++x) {
      // Anything that is not pure white counts as ink, including the faint edge pixels of
      // antialiased letters. The extra pixel in the upper bounds below leaves room for them.
      if (surface.image().pixel(x, y) == qRgb(255, 255, 255)) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  EXPECT_GE(top, 20);
  EXPECT_LT(bottom, 20 + height + 1);
  EXPECT_GE(left, 10);
  EXPECT_LE(right, 10 + width + 1);
  // Guards against a print that leaves only a speck, which would meet all the bounds above.
  EXPECT_GT(right - left, width / 2);
}

TEST_F(QtSurfaceTest, UnderlinedTextAndBlanksShowTheirLine) {
  auto inkedRows = [](bool underline, const std::string& text) {
    // Each call gets its own surface, so no ink or font setting carries over from the one before.
    QtSurface surface(80, 30);
    surface.clear(kWhite);
    surface.setUnderline(underline);
    surface.setPen(2, 2);
    surface.print(text);
    std::set<int> rows;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 80; ++x)
        if (surface.image().pixel(x, y) != qRgb(255, 255, 255)) rows.insert(y);
    return rows;
  };
  const auto plain = inkedRows(false, "ace");
  const auto underlined = inkedRows(true, "ace");
  // Must stop the test on failure, because rbegin() of an empty set may not be dereferenced.
  ASSERT_FALSE(plain.empty());
  EXPECT_GT(*underlined.rbegin(), *plain.rbegin());  // the underline lies below the letters
  // Plain blanks leave no ink, whereas underlined ones must still be drawn for their line.
  EXPECT_TRUE(inkedRows(false, "   ").empty());
  EXPECT_FALSE(inkedRows(true, "   ").empty());
}

TEST_F(QtSurfaceTest, PicturesStretchNearestNeighbourAndKeepTransparency) {
  Picture picture{2, 1, {0xFFFF0000u, 0x00000000u}};  // opaque red, fully transparent
  QtSurface surface(8, 4);
  surface.clear(kBlue);
  // Two source pixels stretched to 4 x 2 cover 2 x 2 each: the red one fills columns 2 and 3, and
  // the transparent one leaves the blue below it visible.
  surface.drawPicture(picture, 2, 1, 4, 2);
  EXPECT_EQ(pixelsOf(surface.image(), kRed), (std::set<Pixel>{{2, 1}, {3, 1}, {2, 2}, {3, 2}}));
  // 8 x 4 = 32 pixels less the 4 red ones.
  EXPECT_EQ(pixelsOf(surface.image(), kBlue).size(), 28u);

  Picture broken{3, 3, {0xFFFF0000u}};  // fewer pixels than its size says: nothing is drawn
  surface.drawPicture(broken, 0, 0, 3, 3);
  // Still the 4 red pixels of the first picture, so the broken one added none.
  EXPECT_EQ(pixelsOf(surface.image(), kRed).size(), 4u);
}

TEST_F(QtSurfaceTest, UnknownFacesAreRefusedAndSizesChecked) {
  QtSurface surface(10, 10);
  EXPECT_TRUE(surface.setFontFace("arial"));
  EXPECT_FALSE(surface.setFontFace("No Such Face 123"));
  // The refused face left the earlier one in place, and the accepted name keeps the spelling it
  // was given in.
  EXPECT_EQ(surface.font().face, "arial");
  EXPECT_FALSE(surface.setFontSize(0));
  EXPECT_FALSE(surface.setFontSize(-3));
  // Zero and negative sizes were refused, so the default of 8 still holds.
  EXPECT_FLOAT_EQ(surface.font().size, 8);
}

// A missing font package makes this test fail: the font setup names every file it did not find.
TEST(Fonts, PackagesArePresentAndFacesMapAsTheProgramExpects) {
  ensureGuiApp();
  // The message is evaluated only when the check fails, so front() is not called while nothing is
  // missing.
  EXPECT_TRUE(setupFonts().empty()) << "missing font file: " << setupFonts().front();

  // QFontInfo reports the font Qt really picked and not the one asked for, which exposes a silent
  // fallback to another family.
  EXPECT_EQ(QFontInfo(makeFont("Tahoma", 8)).family(), "Tahoma");
  EXPECT_EQ(QFontInfo(makeFont("Arial", 8)).family(), "Liberation Sans");
  EXPECT_EQ(QFontInfo(makeFont("Lucida Console", 8.25)).family(), "DejaVu Sans Mono");
  EXPECT_TRUE(QFontInfo(makeFont("Tahoma", 8, true)).bold());

  const QFontMetricsF tahoma(makeFont("Tahoma", 8));
  for (char16_t c : {u'\u0416', u'\u044F', u'\u2014', u'\u2022', u'\u2116'}) {  // Ж я — • №
    EXPECT_TRUE(tahoma.inFont(QChar(c))) << static_cast<int>(c);
  }
  EXPECT_TRUE(isKnownFace("TAHOMA"));
  EXPECT_TRUE(isKnownFace("Lucida Console"));
  EXPECT_FALSE(isKnownFace(""));
  EXPECT_FALSE(isKnownFace("No Such Face 123"));
}

// Bold Tahoma must look bold: heavier strokes than the regular weight, the bold face's wider
// setting, and the same height and baseline, so bold words sit level with regular ones on a line.
TEST_F(QtSurfaceTest, BoldTahomaIsHeavierWiderAndLevelWithRegular) {
  QtSurface surface(400, 80);
  surface.clear(kWhite);
  surface.setFontSize(12);
  const std::string word = "\xDD\xEB\xE5\xEA\xF2\xF0\xEE\xED\xED\xFB\xE9 Hamburg";  // "Электронный Hamburg"
  struct Band {
    double width = 0, height = 0;
    long ink = 0;  // darkness summed over the band's pixels
    int bottom = -1;
  };
  // Prints the word in its own band of 40 rows and measures that band. The two calls use tops 0
  // and 40, which fill the surface's 80 rows without overlapping.
  auto printAt = [&](bool bold, int top) {
    surface.setBold(bold);
    surface.setPen(5, top);
    Band band{surface.textWidth(word), surface.textHeight("X")};
    surface.print(word);
    for (int y = top; y < top + 40; ++y) {
      for (int x = 0; x < surface.width(); ++x) {
        const int darkness = 255 - qGray(surface.image().pixel(x, y));
        band.ink += darkness;
        // Rows run downward, so the last assignment leaves the lowest dark row. The threshold of
        // 64 skips faint edge pixels that would shift it.
        if (darkness > 64 && x < 5 + band.width / 2) band.bottom = y - top;  // no descenders there
      }
    }
    return band;
  };
  const Band regular = printAt(false, 0);
  const Band bold = printAt(true, 40);
  EXPECT_GT(static_cast<double>(bold.ink), 1.25 * static_cast<double>(regular.ink));
  EXPECT_GT(bold.width, 1.10 * regular.width);
  // The upper bound catches a bold that is spread too wide, the lower one a bold set with the
  // regular widths.
  EXPECT_LT(bold.width, 1.25 * regular.width);
  EXPECT_DOUBLE_EQ(bold.height, regular.height);
  EXPECT_NEAR(bold.bottom, regular.bottom, 1);
}

TEST(FixedSurface, MeasuresByFormulaAndRecordsWhatIsDrawn) {
  FixedSurface surface(100, 50);
  EXPECT_EQ(surface.font().face, "Tahoma");
  EXPECT_DOUBLE_EQ(surface.textWidth("abcd"), 24);  // 4 x 0.75 x 8
  EXPECT_DOUBLE_EQ(surface.textHeight("X"), 13);    // 1.625 x 8
  surface.setBold(true);
  // Bold adds one pixel to each character: 4 x (6 + 1) = 28.
  EXPECT_DOUBLE_EQ(surface.textWidth("abcd"), 28);
  surface.setFontSize(10);
  EXPECT_DOUBLE_EQ(surface.textHeight(""), 16.25);
  EXPECT_FALSE(surface.setFontFace("Verdana"));

  surface.setPen(3, 4);
  surface.print("ab");
  // At size 10 in bold a character is 0.75 x 10 + 1 = 8.5 wide, so the pen moves from 3 to 20.
  EXPECT_DOUBLE_EQ(surface.penX(), 3 + 2 * 8.5);
  ASSERT_EQ(surface.prints().size(), 1u);
  EXPECT_EQ(surface.prints()[0].text, "ab");
  EXPECT_DOUBLE_EQ(surface.prints()[0].y, 4);
  EXPECT_TRUE(surface.prints()[0].font.bold);

  // Clearing empties the records, takes the new back colour and returns the pen to the left edge.
  surface.clear(kBlue);
  EXPECT_TRUE(surface.prints().empty());
  EXPECT_EQ(surface.backColor(), kBlue);
  EXPECT_DOUBLE_EQ(surface.penX(), 0);
}

// The recorded calls of the fixed back end, rasterised by the documented rules, match the pixels
// the Qt back end draws for the same script.
TEST_F(QtSurfaceTest, OneScriptGivesTheSameGeometryOnBothBackEnds) {
  // Takes the base class, so both back ends run exactly the same calls. The second box has its
  // corners swapped and the lines run right, down and left.
  auto script = [](Surface& s) {
    s.clear(kWhite);
    s.box(2, 2, 5, 4, kRed);
    s.box(9, 9, 7, 7, kRed);
    s.line(0, 8, 6, 8, kRed);
    s.line(11, 0, 11, 5, kRed);
    s.line(6, 11, 1, 11, kRed);
    s.setPen(16, 16);
    s.print("ab");
  };
  QtSurface qt(40, 40);
  FixedSurface fixed(40, 40);
  script(qt);
  script(fixed);

  std::set<Pixel> expected;
  for (const auto& b : fixed.boxes()) {
    for (int y = std::min(b.top, b.bottom); y <= std::max(b.top, b.bottom); ++y)
      for (int x = std::min(b.left, b.right); x <= std::max(b.left, b.right); ++x) expected.insert({x, y});
  }
  for (const auto& l : fixed.lines()) {
    const int sx = l.x2 > l.x1 ? 1 : (l.x2 < l.x1 ? -1 : 0);
    const int sy = l.y2 > l.y1 ? 1 : (l.y2 < l.y1 ? -1 : 0);
    // Stepping by signs reaches the end point only for lines along an axis or at 45 degrees; with
    // another slope in the script this loop would miss it and not end.
    for (int x = l.x1, y = l.y1; x != l.x2 || y != l.y2; x += sx, y += sy) expected.insert({x, y});
  }
  // Text is drawn in black by default; only the red geometry is compared.
  EXPECT_EQ(pixelsOf(qt.image(), kRed), expected);
  ASSERT_EQ(fixed.prints().size(), 1u);
  // Each back end is held to its own measured width, as the two need not agree on the numbers.
  EXPECT_DOUBLE_EQ(fixed.penX(), 16 + fixed.textWidth("ab"));
  EXPECT_DOUBLE_EQ(qt.penX(), 16 + qt.textWidth("ab"));
}

}  // namespace
}  // namespace platform::gfx
