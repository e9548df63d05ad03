/*
 * Tests the colour picker in two layers: first the pixel functions that draw the hue strip and the
 * shaded square and turn text into colours, then the form built on them. The form tests share a
 * fixture whose callbacks stand in for the program's services: the recent-colours setting is a
 * string, the log a vector and the picked shape a pointer that a test may set. Mouse calls or a
 * colour search set the strip row and the square point, and the current colour follows from them.
 * Adding to the palette or closing the form writes the setting back into the fixture's string.
 */
#include "main/editor/Form7.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "main/editor/mdlColorPalette.h"
#include "main/map/map_document_test.h"
#include "platform/ui/widgets_app_for_tests.h"

namespace {

using namespace mdlColorPalette;
using torvel_editor::Form7;
using torvel_editor::Form7Env;
using platform::com::ComPtr;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
// GoogleTest prints failing values through this operator; without it a mismatch would show only
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << c.r << "," << c.g << "," << c.b; }
Rgb rgbAt(const QImage& image, int x, int y) {
  // The signed 64-bit type holds every 32-bit colour and still leaves negative values free for "no
  // pixel here". Such a result becomes -1 in all three channels, which equals no real colour, so a
  // wrong coordinate fails the comparison.
  const std::int64_t c = PixelAt(image, x, y);
  if (c < 0) return {-1, -1, -1};
  const auto v = static_cast<std::uint32_t>(c);
  return {RedOf(v), GreenOf(v), BlueOf(v)};
}

TEST(ColourPalette, StripSquareAndColourTexts) {
  const QImage strip = HueStrip();
  ASSERT_EQ(strip.size(), QSize(20, 256));
  // Going down, the hue runs red, magenta, blue, cyan, green, yellow and back to red. Rows 42 and
  // 43 lie on either side of full magenta: blue is still rising at 253 in the first, and red is
  // already falling at 252 in the second.
  const std::vector<std::pair<int, Rgb>> rows = {{0, {255, 0, 0}},     {42, {255, 0, 253}},  {43, {252, 0, 255}},
                                                 {100, {0, 90, 255}},  {128, {0, 255, 252}}, {200, {180, 255, 0}},
                                                 {255, {255, 0, 0}}};
  for (const auto& [row, colour] : rows) {
    // Columns 0 and 19 are the outer ones of the 20, so the row's colour must reach both sides.
    EXPECT_EQ(rgbAt(strip, 0, row), colour) << "row " << row;
    EXPECT_EQ(rgbAt(strip, 19, row), colour) << "row " << row;
  }
  EXPECT_EQ(PixelAt(strip, 1, -1), -1);
  EXPECT_EQ(PixelAt(strip, 1, 256), -1);

  // The square for a hue: white top left, the hue top right, black along the bottom.
  QImage square(256, 256, QImage::Format_RGB32);
  GradientRows(square, 0, 0, 256, 256, kWhite, RGBColour(0, 90, 255), kBlack, kBlack);
  EXPECT_EQ(rgbAt(square, 0, 0), (Rgb{255, 255, 255}));
  // Red runs from 255 to 0 and gives 127.5, rounded to 128; green runs from 255 to 90 and gives
  // 172.5, rounded to 172.
  EXPECT_EQ(rgbAt(square, 128, 0), (Rgb{128, 172, 255}));  // halfway, halves to even
  EXPECT_EQ(rgbAt(square, 0, 128), (Rgb{127, 127, 127}));
  // The ramp across takes 256 steps, so the last column stops one short of the hue: red is 255 -
  // 255 * 255 / 256, about 1, and green 255 - 165 * 255 / 256, about 91. The bottom row, by
  // contrast, is fully black.
  EXPECT_EQ(rgbAt(square, 255, 0), (Rgb{1, 91, 255}));
  for (int x : {0, 100, 255}) EXPECT_EQ(rgbAt(square, x, 255), (Rgb{0, 0, 0}));

  EXPECT_EQ(BlendColors(kWhite, kBlack, 128), RGBColour(127, 127, 127));
  EXPECT_EQ(BlendColors(RGBColour(10, 20, 30), RGBColour(40, 50, 60), 0), RGBColour(10, 20, 30));
  // A weight of 300 is out of range and gives black, although both colours are white.
  EXPECT_EQ(BlendColors(kWhite, kWhite, 300), kBlack);

  // Red sits in the low byte, so FF8000 is 255 + 128 * 256 = 33023. Text is read in pairs from the
  // left and a "#" is not skipped: "#eeeed7" splits into "#e", "ee", "ed" and gives 0, 238, 237. A
  // lone last digit counts by itself ("d" is 13), a pair stops at its first non-hex character
  // ("1g" is 1), and anything after six characters is ignored.
  const std::vector<std::pair<std::string, std::uint32_t>> texts = {
      {"FF8000", 33023}, {"eeeed7", 14151406}, {"#eeeed7", 15592960}, {"eeeed", 913134},
      {"", 0},          {"zz", 0},            {"EEeeD7ff", 14151406}, {"1g2h3i", RGBColour(1, 2, 3)}};
  for (const auto& [text, colour] : texts) EXPECT_EQ(ColorHexToLong(text), colour) << text;
}

// Holds everything the form's callbacks read or write. The callbacks capture the fixture, so a
// form must not outlive it; each test keeps its form in a local variable.
class Picker : public ::testing::Test {
 protected:
  void SetUp() override { platform::ui::ensureWidgetsApp(); }
  std::unique_ptr<Form7> make() {
    Form7Env env;
    // The clock stands still, so the times listed by a search can be compared as exact text.
    env.seconds = [] { return 5.0; };
    env.loadRecent = [this] { return stored; };
    env.saveRecent = [this](const std::string& text) {
      stored = text;
      // The count tells a second write of the same text from no write at all.
      ++saves;
    };
    env.log = [this](const std::string& line) { logged.push_back(line); };
    // Read at each call, so a test can set the picked shape after the form is made.
    env.pickedShape = [this] { return picked; };
    return std::make_unique<Form7>(env);
  }
  std::vector<std::string> lLines(const Form7& form) {
    std::vector<std::string> out;
    for (int i = 0; i < form.l()->count(); ++i) out.push_back(form.l()->item(i)->text().toStdString());
    return out;
  }
  std::string stored;
  int saves = 0;
  std::vector<std::string> logged;
  platform::com::ComPtr<IShape> picked;
};

TEST_F(Picker, LoadsAtTheStripsMiddleAndPicksWithTheMouse) {
  auto form = make();
  EXPECT_EQ(form->StripPosition(), 128);
  // Markers are 20 pixels wide and centred on their point: 128 - 10 = 118.
  EXPECT_EQ(form->SquareMarker(), QRect(118, 118, 20, 20));
  EXPECT_EQ(form->StripMarker(), QRect(0, 118, 20, 20));
  // Row 128 of the strip is (0, 255, 252); the square's centre shades it halfway to grey and dark.
  EXPECT_EQ(form->CurrentColour(), static_cast<std::uint32_t>(PixelAt(form->Square(), 128, 128)));
  EXPECT_EQ(form->txtG()->text(), QString::number(GreenOf(form->CurrentColour())));

  form->StripMouse("down", 5, 300);  // below the strip: its last row
  EXPECT_EQ(form->StripPosition(), 255);
  EXPECT_EQ(form->StripMarker().top(), 245);
  // Row 255 is pure red, and the last column again stops one step short of it, hence 1 and not 0
  // in green and blue.
  EXPECT_EQ(rgbAt(form->Square(), 255, 0), (Rgb{255, 1, 1}));
  form->StripMouse("move", 5, 100);
  EXPECT_EQ(form->StripPosition(), 100);
  form->StripMouse("up", 5, 100);
  // After "up" the strip no longer follows the mouse, so this move to row 0 must change nothing.
  form->StripMouse("move", 5, 0);
  EXPECT_EQ(form->StripPosition(), 100);

  form->SquareMouse("down", 30, 40);
  EXPECT_EQ(form->SquareMarker(), QRect(20, 30, 20, 20));
  EXPECT_EQ(form->CurrentColour(), static_cast<std::uint32_t>(PixelAt(form->Square(), 30, 40)));
  // The square's edge and beyond leave point and colour.
  const std::uint32_t before = form->CurrentColour();
  // The square ignores points outside it, while the strip clamps them to its nearest row.
  // Coordinate 0 already counts as outside here, as does 256.
  for (const QPoint& p : {QPoint(0, 50), QPoint(50, 0), QPoint(256, 50), QPoint(50, -3)}) {
    form->SquareMouse("move", p.x(), p.y());
    EXPECT_EQ(form->CurrentX(), 30);
    EXPECT_EQ(form->CurrentY(), 40);
  }
  EXPECT_EQ(form->CurrentColour(), before);
  // The release does not pick its own position: the point stays at 30, 40, not 60, 60.
  form->SquareMouse("up", 60, 60);
  form->SquareMouse("move", 70, 70);
  EXPECT_EQ(form->CurrentX(), 30);
}

TEST_F(Picker, FindColorOfWhiteStopsAtTheFirstSample) {
  auto form = make();
  const QRect squareMarker = form->SquareMarker();
  // White is the top left corner of every hue's square, so the search already matches at strip row
  // 0, point 0, 0.
  form->FindColor(kWhite);
  EXPECT_EQ(form->StripPosition(), 0);
  EXPECT_EQ(form->StripMarker().top(), -10);
  EXPECT_EQ(form->CurrentX(), 0);
  EXPECT_EQ(form->CurrentY(), 0);
  // The point moved to 0, 0 but the square's marker stays where it was before the search.
  EXPECT_EQ(form->SquareMarker(), squareMarker);
  EXPECT_EQ(form->CurrentColour(), kWhite);
  for (QLineEdit* box : {form->txtR(), form->txtG(), form->txtB()}) EXPECT_EQ(box->text(), "255");
  EXPECT_EQ(lLines(*form), (std::vector<std::string>{"0.000    0    255 255 255", "0.000    0    255 255 255"}));
  EXPECT_TRUE(form->windowTitle().isEmpty());
  // The point lies on the square's edge: nothing to add.
  form->AddToPalette();
  EXPECT_EQ(form->Recent()[0], kGrey);
  EXPECT_EQ(saves, 0);
}

TEST_F(Picker, FindColorFindsAColourTheSquareShows) {
  auto form = make();
  // A colour of the square as the search draws it for strip row 100, and one off every square.
  QImage square(256, 256, QImage::Format_RGB32);
  // The gradient starts at 1, 1 here, not at 0, 0 as in the test above. The origin must match the
  // search's own drawing, or the colour at 77, 91 might not be one it can find.
  GradientRows(square, 1, 1, 256, 256, kWhite, static_cast<std::uint32_t>(PixelAt(form->Strip(), 1, 100)), kBlack, kBlack);
  const auto sought = static_cast<std::uint32_t>(PixelAt(square, 77, 91));
  form->FindColor(sought);
  EXPECT_EQ(form->CurrentColour(), sought);
  ASSERT_EQ(form->l()->count(), 2);
  EXPECT_EQ(lLines(*form)[1].substr(0, 10), "0.000    0");
  // Only the colour must match exactly; the strip row may differ from 100 by up to 4.
  EXPECT_NEAR(form->StripPosition(), 100, 4);
  // The square shows the found hue, its marker on the found point.
  EXPECT_EQ(form->SquareMarker().center() + QPoint(1, 1), QPoint(static_cast<int>(form->CurrentX()), static_cast<int>(form->CurrentY())));

  // Strip position 0's neighbourhood: the fine pass passes over the rows above the strip.
  form->FindColor(RGBColour(250, 5, 3));
  ASSERT_EQ(form->l()->count(), 2);
  EXPECT_LE(form->StripPosition(), 4);
  EXPECT_TRUE(form->windowTitle().isEmpty());
}

TEST_F(Picker, RecentColoursSwatchesAndSetting) {
  // Slots 0, 2 and 4 must fall back to grey: "x" is no number, -5 is negative and 16777216 is one
  // above the largest 24-bit colour. The 80 sevens run past the last of the 72 slots, so the
  // surplus must be dropped.
  stored = "x|1|-5|" + std::to_string(RGBColour(1, 2, 3)) + "|16777216|";
  for (int i = 0; i < 80; ++i) stored += "7|";
  auto form = make();
  EXPECT_EQ(form->Recent()[0], kGrey);
  EXPECT_EQ(form->Recent()[1], 1u);
  EXPECT_EQ(form->Recent()[2], kGrey);
  EXPECT_EQ(form->Recent()[3], RGBColour(1, 2, 3));
  EXPECT_EQ(form->Recent()[4], kGrey);
  EXPECT_EQ(form->Recent()[71], 7u);
  EXPECT_EQ(form->picPrev(3)->palette().color(QPalette::Window), QColor(1, 2, 3));
  // Swatches stand 24 to a row, 26 pixels apart. Index 50 is row 2, column 2, so it lies at 12 +
  // 52 = 64 and 277 + 52 = 329.
  for (int i : {0, 23, 24, 50, 71})
    EXPECT_EQ(form->picPrev(i)->geometry(), QRect(12 + 26 * (i % 24), 277 + 26 * (i / 24), 24, 24)) << i;

  // A swatch click searches only.
  form->SwatchClick(3);
  EXPECT_EQ(form->CurrentColour(), RGBColour(1, 2, 3));
  EXPECT_EQ(saves, 0);
}

TEST_F(Picker, PushKeepsSeventyTwoAndWritesAtOnce) {
  auto form = make();  // no setting: all grey
  for (int i = 0; i < Form7::kRecent; ++i) EXPECT_EQ(form->Recent()[static_cast<std::size_t>(i)], kGrey);
  // Closing writes the setting even when nothing was added: 72 entries, each followed by a bar.
  form->close();
  std::string greys;
  for (int i = 0; i < 72; ++i) greys += "8421504|";
  EXPECT_EQ(stored, greys);

  form->SquareMouse("down", 10, 10);
  const std::uint32_t first = form->CurrentColour();
  form->AddToPalette();
  EXPECT_EQ(form->Recent()[0], first);
  EXPECT_EQ(stored.substr(0, stored.find('|')), std::to_string(first));
  const int savesAfterFirst = saves;
  // A colour already in the list is neither moved nor added again, and the setting is not written.
  form->AddToPalette();  // held already
  EXPECT_EQ(saves, savesAfterFirst);
  EXPECT_EQ(form->Recent()[1], kGrey);

  // 72 different colours from row 0 and row 1 of the square; the 73rd drops slot 71.
  std::vector<std::uint32_t> pushed{first};
  for (int x = 11; pushed.size() < 73; ++x) {
    form->SquareMouse("down", x, 10);
    // Neighbouring pixels can share a colour. Adding a held colour does nothing, so a repeat in
    // the vector would put the slot numbers checked below out of step.
    if (std::find(pushed.begin(), pushed.end(), form->CurrentColour()) != pushed.end()) continue;
    pushed.push_back(form->CurrentColour());
    form->AddToPalette();
  }
  EXPECT_EQ(form->Recent()[0], pushed[72]);
  // After the last addition slot k holds pushed[72 - k], so slot 71 holds pushed[1] and the very
  // first colour has fallen out.
  EXPECT_EQ(form->Recent()[71], pushed[1]);
  EXPECT_EQ(std::count(form->Recent().begin(), form->Recent().end(), first), 0);
  // The mask drops the alpha byte, so only red, green and blue are compared.
  EXPECT_EQ(form->picPrev(0)->palette().color(QPalette::Window).rgb() & 0xFFFFFF,
            static_cast<QRgb>(qRgb(RedOf(pushed[72]), GreenOf(pushed[72]), BlueOf(pushed[72])) & 0xFFFFFF));
}

TEST_F(Picker, OkColoursThePickedShapesClass) {
  torvel_map::MapDocument map;
  ComPtr<IPolygonClass> cls = map.templates.PolygonClasses[20];
  ASSERT_TRUE(cls);
  ComPtr<IPolygon> polygon;
  ComPtr<IStyles> styles;
  // The styles come from the class, not from the polygon made later, so the check at the end
  // proves that the class itself was recoloured.
  ASSERT_EQ(cls.as<IClass>()->get_Styles(styles.put()), S_OK);
  auto form = make();
  // No picked shape: one log line, nothing else.
  form->OK();
  EXPECT_EQ(logged.size(), 1u);

  ASSERT_EQ(cls->CreateEmpty(polygon.put()), S_OK);
  picked = polygon.as<IShape>();
  form->SquareMouse("down", 40, 50);
  const std::uint32_t chosen = form->CurrentColour();
  form->OK();
  OLE_COLOR colour = 0;
  styles->get_Color(&colour);
  EXPECT_EQ(colour, chosen);
  EXPECT_EQ(form->Recent()[0], chosen);
  // Still the one line from the call without a shape: a successful OK logs nothing.
  EXPECT_EQ(logged.size(), 1u);
}

}  // namespace
