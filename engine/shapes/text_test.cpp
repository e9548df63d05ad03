/*
 * Exercises caption texts from trimming and measuring to drawing, hit-testing and file records,
 * and then the keys of the extent cache. The fixture makes a text class with a given font and puts
 * texts into it, while a fake measurer logs the height and text of its calls. An empty log
 * therefore shows that the cache answered. The engine's cache is shared by the tests, so those
 * that expect a fixed list of measurements clear both the log and the cache first.
 */
#include "engine/shapes/text.h"

#include "engine/shapes/primitives_testing.h"

using namespace primitives_testing;
using platform::gfx::CanvasCall;
using platform::gfx::RecordingCanvas;

namespace {

// With ten pixels a unit at scale 1, a font of size s is 10·s pixels high; the fake measurer makes
// each character half as wide as the font is high.
class Texts : public PrimitivesTest {
 protected:
  CVTXTextType* textClass(double fontSize, double leading = 0, std::int32_t alignment = taLeft) {
    CVTXTextType* type = layer.addClass<CVTXTextType>();
    CVTXDrawParameters vp = type->GetViewParams();
    vp.SetFontSize(fontSize);
    vp.SetLeading(leading);
    vp.SetAlignment(alignment);
    type->SetViewParams(vp);
    return type;
  }
  CVTXText* text(CVTXTextType* type, const std::string& s, CDPoint origin = {}) {
    auto* t = make<CVTXText>(type);
    t->SetOrigin(origin);
    t->SetText(s);
    return t;
  }
  // Both helpers take a difference along one axis and so suit unturned texts: after a quarter turn
  // corner 1 lies straight above corner 0 and the width would come out as 0.
  double width(const CVTXText& t) const { return t.GetCorners()[1].x - t.GetCorners()[0].x; }
  double height(const CVTXText& t) const { return t.GetCorners()[3].y - t.GetCorners()[0].y; }
  std::vector<std::string> measured() const {
    std::vector<std::string> texts;
    for (const auto& [h, s] : fake.measurer.calls) texts.push_back(s);
    return texts;
  }
  ScopedMeasurer fake;
};

// Trimming works from the end through blanks, CR and LF in whatever order they come, while an
// empty line between two others stays. A text trimmed down to nothing still counts one line but
// fails AutoCheck.
TEST_F(Texts, TrimmingAndLines) {
  struct Case {
    std::string in, stored;
    std::int32_t lines;
  } cases[] = {
      {"Main\r\n  ", "Main", 1},
      {"Main \n\r", "Main", 1},
      {"A\r\nB", "A\r\nB", 2},
      {"A\r\n\r\nB", "A\r\n\r\nB", 3},
      {"A\rB", "A\rB", 2},
      {" \r\n ", "", 1},
  };
  CVTXTextType* type = textClass(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    CVTXText* t = text(type, c.in);
    EXPECT_EQ(t->GetText(), c.stored);
    EXPECT_EQ(t->GetLineCount(), c.lines);
    EXPECT_EQ(t->AutoCheck(), !c.stored.empty());
  }
  EXPECT_EQ(CVTXText::SplitLines("A\rB"), (std::vector<std::string_view>{"A", "B"}));
  EXPECT_EQ(CVTXText::SplitLines("A\r\n\r\nB"), (std::vector<std::string_view>{"A", "", "B"}));
  // An LF that no CR precedes belongs to its line, and a closing CR opens one more, empty line:
  // two CRs, three lines.
  EXPECT_EQ(CVTXText::SplitLines("A\n\rB\r"), (std::vector<std::string_view>{"A\n", "B", ""}));

  fake.measurer.calls.clear();
  TextMeasureCache::engine().Clear();
  CVTXText* t = text(type, "A\r\n\r\nBB");
  // "X" is measured in place of the empty middle line, which takes up a full line height in the
  // box but no width.
  EXPECT_EQ(measured(), (std::vector<std::string>{"A", "X", "BB"}));
  EXPECT_DOUBLE_EQ(width(*t), 8);   // "BB": 2 × 40 px; the empty line adds no width
  EXPECT_DOUBLE_EQ(height(*t), 24);  // three lines of 80 px
}

// The font is doubled or halved until its height lies between 64 and 128 pixels, both ends
// included. Size 30 is 300 pixels and goes through 150 to 75; size 1 is 10 pixels and is doubled
// three times to 80. The extents are divided by the same factor: "AB" at 80 pixels is 80 wide, by
// 8 gives 10 pixels, or 1 unit.
TEST_F(Texts, MeasuringFontsAreNormalised) {
  struct Case {
    double fontSize;      // 10 px a unit
    int measuredHeight;   // the measuring font's pixel height
  } cases[] = {{4, 80}, {30, 75}, {8, 80}, {12.8, 128}, {6.4, 64}, {1, 80}, {0.8, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fontSize);
    fake.measurer.calls.clear();
    // Sizes 4, 8 and 1 share the measuring height of 80, so without this the later ones would be
    // cache hits and the log would stay empty.
    TextMeasureCache::engine().Clear();
    CVTXText* t = text(textClass(c.fontSize), "AB");
    ASSERT_EQ(fake.measurer.calls.size(), 1u);
    EXPECT_EQ(fake.measurer.calls[0].first, -c.measuredHeight);
    // The extents are scaled back: two characters of half the font size each.
    EXPECT_NEAR(width(*t), c.fontSize, 1e-12);
    EXPECT_NEAR(height(*t), c.fontSize, 1e-12);
  }
}

// With leading 8 the lines of a 4-unit font start 8 units apart, and the last one adds just its
// own height: 8 + 8 + 4 = 20, against 3 × 4 = 12 without leading.
TEST_F(Texts, LeadingStretchesAllButTheLastLine) {
  CVTXText* plain = text(textClass(4), "A\r\nB\r\nC");
  EXPECT_DOUBLE_EQ(height(*plain), 12);
  CVTXText* spaced = text(textClass(4, 8), "A\r\nB\r\nC");
  EXPECT_DOUBLE_EQ(height(*spaced), 20);
  std::vector<CDPoint> boxes;
  spaced->GetExactContour(boxes, nullptr);
  ASSERT_EQ(boxes.size(), 12u);
  // There are four corners to a line, so indices 4 and 8 are the top left corners of the second
  // and third lines.
  EXPECT_DOUBLE_EQ(boxes[4].y, 8);
  EXPECT_DOUBLE_EQ(boxes[8].y, 16);
}

// "AAAA" is 8 units wide and "A" is 2, which leaves 6 to share out: none of it goes before a
// left-aligned line, all of it before a right-aligned one and half before a centred one.
TEST_F(Texts, AlignmentPlacesShortLines) {
  struct Case {
    std::int32_t alignment;
    double x0;
  } cases[] = {{taLeft, 0}, {taRight, 6}, {taCenter, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    CVTXText* t = text(textClass(4, 0, c.alignment), "AAAA\r\nA", {1, 1});
    std::vector<CDPoint> boxes;
    std::vector<std::string> lines;
    t->GetExactContour(boxes, &lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"AAAA", "A"}));
    ASSERT_EQ(boxes.size(), 8u);
    expectNear(boxes[0], {1, 1});
    expectNear(boxes[4], {1 + c.x0, 5});
    expectNear(boxes[5], {1 + c.x0 + 2, 5});

    // One line is written at the origin whatever the alignment.
    CVTXText* single = text(static_cast<CVTXTextType*>(t->GetType()), "A", {2, 2});
    RecordingCanvas canvas;
    single->Draw(canvas, {}, nullptr, {}, nullptr, false);
    EXPECT_EQ(only(canvas, CanvasCall::Kind::Text).text.origin, QPointF(20, 20));
  }
}

TEST_F(Texts, TurnsAboutItsOriginCounterClockwise) {
  CVTXText* t = text(textClass(4), "AB", {2, 3});
  t->Rotate(kPi / 2, {2, 3});
  EXPECT_EQ(t->GetEscapement(), 900);
  expectNear(t->GetCorners()[0], {2, 3});
  expectNear(t->GetCorners()[1], {2, -1});  // upwards on the screen
  expectNear(t->GetCorners()[3], {6, 3});
  // With y growing downwards, a quarter turn about (0, 0) takes (x, y) to (y, -x), so the origin
  // goes from (2, 3) to (3, -2). The angle adds up over both turns to 1800 tenths.
  t->Rotate(kPi / 2, {0, 0});
  expectNear(t->GetOrigin(), {3, -2});
  RecordingCanvas canvas;
  t->Draw(canvas, {}, nullptr, {}, nullptr, false);
  EXPECT_EQ(only(canvas, CanvasCall::Kind::Text).text.font.escapement, 1800);
}

// The whole box is 8 by 8 units, but the second line fills just 2 of its width. The point (5, 6)
// lies inside the box and outside both lines, so it must miss.
TEST_F(Texts, HitsInsideLineBoxesOnly) {
  CVTXText* t = text(textClass(4), "AAAA\r\nA");
  EXPECT_TRUE(t->HitTest({7, 2}));
  EXPECT_TRUE(t->HitTest({1, 6}));
  EXPECT_FALSE(t->HitTest({5, 6})) << "right of the short line";
  EXPECT_FALSE(t->HitTest({9, 2}));
  t->SetShapeVisible(false);
  EXPECT_FALSE(t->HitTest({1, 2}));
  RecordingCanvas canvas;
  t->GetType()->Draw(canvas, nullptr, {}, false, nullptr);
  EXPECT_TRUE(canvas.calls.empty());
}

TEST_F(Texts, DrawsEachLineAndTheSelection) {
  doc.attachWindow();
  CVTXText* t = text(textClass(4), "A\rBB", {1, 1});
  RecordingCanvas canvas;
  t->GetType()->Draw(canvas, nullptr, {}, false, nullptr);
  const auto runs = canvas.of(CanvasCall::Kind::Text);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]->text.text, "A");
  EXPECT_EQ(runs[1]->text.text, "BB");
  EXPECT_EQ(runs[1]->text.origin, QPointF(10, 50));
  EXPECT_EQ(runs[0]->text.font.height, -40);
  EXPECT_TRUE(canvas.of(CanvasCall::Kind::Fill).empty());

  t->SetState(ssSelected);
  RecordingCanvas selected;
  t->GetType()->Draw(selected, nullptr, {}, false, nullptr);
  // Two runs and then the selection, filled last so that it lies over the text. It covers the
  // whole box: "BB" is 40 pixels wide, and two lines are 80 high.
  ASSERT_EQ(selected.calls.size(), 3u);
  EXPECT_EQ(selected.calls.back().kind, CanvasCall::Kind::Fill);
  EXPECT_EQ(selected.calls.back().path.bounds(), QRectF(10, 10, 40, 80));

  RecordingCanvas wireframe;
  t->DrawWF(wireframe, {}, nullptr, nullptr, platform::gfx::Pen::solid(0xFFFF0000, 1));
  const auto outlines = wireframe.of(CanvasCall::Kind::Text);
  ASSERT_EQ(outlines.size(), 2u);
  ASSERT_TRUE(outlines[0]->text.outline.has_value());
}

TEST_F(Texts, SeenScalesAreNotMeasuredAgain) {
  CVTXTextType* type = textClass(3);
  CVTXText* t = text(type, "Lenina\r\n12");
  const auto atOne = t->GetCorners();
  doc.view.scale = 2;
  type->EvScaleChanged();
  const auto atTwo = t->GetCorners();
  // Just the log is emptied here; the cache keeps what it learned at scales 1 and 2, and going
  // back to them must add no call.
  fake.measurer.calls.clear();
  doc.view.scale = 1;
  type->EvScaleChanged();
  doc.view.scale = 2;
  type->EvScaleChanged();
  EXPECT_TRUE(fake.measurer.calls.empty());
  EXPECT_EQ(t->GetCorners(), atTwo);
  // The same boxes as measuring anew.
  TextMeasureCache::engine().Clear();
  doc.view.scale = 1;
  t->RecalcArea();
  EXPECT_FALSE(fake.measurer.calls.empty());
  EXPECT_EQ(t->GetCorners(), atOne);
}

TEST(TextMeasureCacheKeys, EveryFontFieldButTheEscapementSeparatesExtents) {
  // Each measurement gets a width of its own, so a wrong hit shows as a wrong width.
  struct Counting : platform::gfx::TextMeasurer {
    int calls = 0;
    platform::gfx::TextExtent measure(const platform::gfx::Font&, std::string_view) override {
      ++calls;
      return {double(calls), 1, 1};
    }
  } counting;
  // A cache of its own, so that entries of the engine's cache cannot change the count of calls.
  TextMeasureCache cache;
  cache.SetMeasurer(&counting);
  platform::gfx::Font base;
  base.face = "AB";
  const std::string text = "C";
  struct Case {
    const char* what;
    platform::gfx::Font font;
    std::string text;
  };
  std::vector<Case> cases;
  auto vary = [&](const char* what, auto change, std::string t = "C") {
    platform::gfx::Font f = base;
    change(f);
    cases.push_back({what, f, std::move(t)});
  };
  vary("face", [](auto& f) { f.face = "A"; }, "BC");  // the same letters split differently
  vary("height", [](auto& f) { f.height = -13; });
  vary("weight", [](auto& f) { f.weight = 700; });
  vary("italic", [](auto& f) { f.italic = true; });
  vary("underline", [](auto& f) { f.underline = true; });
  vary("strike-out", [](auto& f) { f.strikeOut = true; });
  vary("text", [](auto&) {}, "CC");
  const double first = cache.Measure(base, text).width;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double width = cache.Measure(c.font, c.text).width;
    EXPECT_NE(width, first);
    EXPECT_EQ(cache.Measure(c.font, c.text).width, width) << "measured once";
  }
  platform::gfx::Font turned = base;
  turned.escapement = 900;
  EXPECT_EQ(cache.Measure(turned, text).width, first);
  // One call for the base font and one for each of the seven cases; the repeated lookups and the
  // turned font add none.
  EXPECT_EQ(counting.calls, 1 + static_cast<int>(cases.size()));
}

// The placement scales first and shifts afterwards: x goes from 1 to 1 × 2 + 5 = 7, where the
// other order would give 12. The text gets parameters of its own for the new size, since those of
// the class serve its other texts too.
TEST_F(Texts, PlacementsScaleTheFont) {
  CVTXTextType* type = textClass(4, 6);
  CVTXText* t = text(type, "AB", {1, 1});
  TRANSINFO placement;
  placement.scale = 2;
  placement.dx = 5;
  t->Transform(placement, {});
  ASSERT_NE(t->GetPrivateVP(), nullptr);
  EXPECT_EQ(t->GetPrivateVP()->GetFontSize(), 8);
  EXPECT_EQ(t->GetPrivateVP()->GetLeading(), 12);
  EXPECT_EQ(t->GetOrigin(), (CDPoint{7, 2}));
  EXPECT_DOUBLE_EQ(width(*t), 8);
  EXPECT_EQ(type->GetViewParams().GetFontSize(), 4) << "the class keeps its style";
}

TEST_F(Texts, RecordsKeepTheTextAsWritten) {
  CVTXTextType* type = textClass(4);
  CVTXText* t = text(type, "Sadovaya\r\n5", {3, 4});
  auto bytes = recordOf(*t);
  auto read = readRecord(bytes);
  ASSERT_NE(read, nullptr);
  auto* back = static_cast<CVTXText*>(read.get());
  EXPECT_EQ(back->GetOrigin(), (CDPoint{3, 4}));
  EXPECT_EQ(back->GetText(), "Sadovaya\r\n5");
  EXPECT_EQ(back->GetLineCount(), 2);
  EXPECT_EQ(recordOf(*back), bytes);

  // A text from a file is not trimmed, and its lines are counted.
  const std::string padded = "AB\r\n";
  // The text ends the record behind a single length byte, so cutting 12 bytes for these 11
  // characters leaves the place where another length and text can follow.
  const std::size_t at = bytes.size() - (1 + t->GetText().size());
  bytes.resize(at);
  bytes.push_back(static_cast<std::uint8_t>(padded.size()));
  bytes.insert(bytes.end(), padded.begin(), padded.end());
  auto raw = readRecord(bytes);
  ASSERT_NE(raw, nullptr);
  auto* kept = static_cast<CVTXText*>(raw.get());
  EXPECT_EQ(kept->GetText(), padded);
  EXPECT_EQ(kept->GetLineCount(), 2);
  kept->SetType(type);
  kept->RecalcArea();
  // The closing CR LF makes a second, empty line, and it counts in full: 2 × 4 units.
  EXPECT_DOUBLE_EQ(height(*kept), 8);
}

}  // namespace
