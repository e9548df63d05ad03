#include "engine/document/scroll_wnd.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The model alone, with bars 17 pixels thick (metric 16 + 1), recording the pixel moves it asks for.
class Model : public CScrollWnd {
 public:
  std::vector<CPoint> pixelMoves;
  int repaints = 0;
  int sizeChanges = 0;

 protected:
  void ScrollWindowContent(int dx, int dy) override { pixelMoves.push_back({dx, dy}); }
  void UpdateWindowNow() override { ++repaints; }
  void OnSize() override {
    ++sizeChanges;
    CScrollWnd::OnSize();
  }
};

struct BarCase {
  const char* name;
  CSize window, total;
  bool horizontal, vertical;
};

TEST(ScrollModel, BarsAreShownOnlyWhenTheContentDoesNotFit) {
  const BarCase cases[] = {
      {"fits", {400, 300}, {400, 300}, false, false},
      {"smaller", {400, 300}, {100, 50}, false, false},
      {"taller only", {400, 300}, {300, 301}, false, true},
      {"wider only", {400, 300}, {401, 200}, true, false},
      // The horizontal bar's height pushes a content of exactly the client's height over.
      {"a little wider, exactly as high", {400, 300}, {401, 300}, true, true},
      // The vertical bar's width pushes a content that just fitted horizontally over (rule 4).
      {"exactly as wide, taller", {400, 300}, {400, 600}, true, true},
      {"both larger", {400, 300}, {800, 600}, true, true},
  };
  for (const BarCase& c : cases) {
    Model m;
    m.SetWindowSize(c.window);
    m.SetScrollSizes(c.total);
    EXPECT_EQ(m.GetBar(SB_HORZ).shown, c.horizontal) << c.name;
    EXPECT_EQ(m.GetBar(SB_VERT).shown, c.vertical) << c.name;
    const CSize client = m.GetClientSize();
    EXPECT_EQ(client.cx, c.window.cx - (c.vertical ? 17 : 0)) << c.name;
    EXPECT_EQ(client.cy, c.window.cy - (c.horizontal ? 17 : 0)) << c.name;
    if (c.horizontal) EXPECT_EQ(m.GetScrollLimit(SB_HORZ), c.total.cx - client.cx) << c.name;
    if (!c.horizontal && !c.vertical) EXPECT_EQ(m.GetScrollPosition(), (CPoint{0, 0})) << c.name;
  }
}

TEST(ScrollModel, ContentThatShrinksToFitHidesItsBarsAndGoesBackToTheOrigin) {
  Model m;
  m.SetWindowSize({400, 300});
  m.SetScrollSizes({1000, 1000});
  m.ScrollToPosition({250, 400});
  ASSERT_EQ(m.GetScrollPosition(), (CPoint{250, 400}));
  m.pixelMoves.clear();
  m.SetScrollSizes({300, 200});
  EXPECT_FALSE(m.GetBar(SB_HORZ).shown);
  EXPECT_FALSE(m.GetBar(SB_VERT).shown);
  EXPECT_EQ(m.GetScrollPosition(), (CPoint{0, 0}));
  // The pixels went back with the position, and the client area grew by the bars.
  ASSERT_EQ(m.pixelMoves.size(), 1u);
  EXPECT_EQ(m.pixelMoves[0], (CPoint{250, 400}));
  EXPECT_EQ(m.GetClientSize(), (CSize{400, 300}));
  EXPECT_GE(m.sizeChanges, 2);
}

TEST(ScrollModel, ZeroPageAndLineSizesComeFromTheTotal) {
  Model m;
  m.SetScrollSizes({1000, 500}, {0, 0}, {0, 0});
  CSize total, page, line;
  m.GetScrollSizes(total, page, line);
  EXPECT_EQ(page, (CSize{100, 50}));
  EXPECT_EQ(line, (CSize{10, 5}));
  // A new model has the defaults.
  Model fresh;
  fresh.GetScrollSizes(total, page, line);
  EXPECT_EQ(total, (CSize{100, 100}));
  EXPECT_EQ(page, (CSize{10, 10}));
  EXPECT_EQ(line, (CSize{1, 1}));
}

TEST(ScrollModel, ScrollCodesMoveByLinePageThumbOrToTheEnds) {
  struct Case {
    const char* name;
    unsigned request;
    std::int32_t track;
    CPoint expected;
  };
  // Window 400 × 300, content 2000 × 1000: limits 2000 − 383 = 1617 and 1000 − 283 = 717.
  const Case cases[] = {
      {"line", SB_LINEDOWN, 0, {510, 505}},
      {"line back", SB_LINEUP, 0, {490, 495}},
      {"page", SB_PAGEDOWN, 0, {600, 550}},
      {"page back", SB_PAGEUP, 0, {400, 450}},
      {"top", SB_TOP, 0, {0, 0}},
      {"bottom lands on the limit", SB_BOTTOM, 0, {1617, 717}},
      {"thumb track", SB_THUMBTRACK, 123, {123, 123}},
      {"thumb position moves nothing", SB_THUMBPOSITION, 0, {500, 500}},
      {"end of scroll moves nothing", SB_ENDSCROLL, 0, {500, 500}},
  };
  for (const Case& c : cases) {
    Model m;
    m.SetWindowSize({400, 300});
    m.SetScrollSizes({2000, 1000}, {100, 50}, {10, 5});
    m.ScrollToPosition({500, 500});
    ASSERT_EQ(m.GetScrollPosition(), (CPoint{500, 500}));
    m.SetTrackPosition(SB_HORZ, c.track);
    m.SetTrackPosition(SB_VERT, c.track);
    m.OnScroll(HorizontalScrollCode(c.request), 0, TRUE);
    m.OnScroll(VerticalScrollCode(c.request), 0, TRUE);
    EXPECT_EQ(m.GetScrollPosition(), c.expected) << c.name;
  }
}

TEST(ScrollModel, ThumbTrackingBeyondSixteenBitsLandsExactly) {
  Model m;
  m.SetWindowSize({400, 300});
  m.SetScrollSizes({200'000, 200'000});
  m.SetTrackPosition(SB_HORZ, 70'000);
  EXPECT_TRUE(m.OnScroll(HorizontalScrollCode(SB_THUMBTRACK), 70'000 & 0xFFFF, TRUE));
  EXPECT_EQ(m.GetScrollPosition().x, 70'000);
  EXPECT_EQ(m.pixelMoves.back(), (CPoint{-70'000, 0}));
}

TEST(ScrollModel, MovesAreClampedDroppedWithoutABarAndReportedOnlyWhenSomethingMoved) {
  Model m;
  m.SetWindowSize({400, 300});
  m.SetScrollSizes({2000, 200});  // horizontal bar only
  ASSERT_FALSE(m.GetBar(SB_VERT).shown);

  // A line up at position 0 changes nothing.
  EXPECT_FALSE(m.OnScroll(HorizontalScrollCode(SB_LINEUP), 0, TRUE));
  EXPECT_EQ(m.repaints, 0);
  // A vertical move without a vertical bar is dropped.
  EXPECT_FALSE(m.OnScrollBy({0, 50}, TRUE));

  // Without do-scroll the answer is true but nothing moves.
  EXPECT_TRUE(m.OnScrollBy({30, 0}, FALSE));
  EXPECT_EQ(m.GetScrollPosition().x, 0);
  EXPECT_TRUE(m.pixelMoves.empty());

  // A move past the end stops at the limit; the pixels move by what the position moved.
  EXPECT_TRUE(m.OnScrollBy({5000, 0}, TRUE));
  EXPECT_EQ(m.GetScrollPosition().x, m.GetScrollLimit(SB_HORZ));
  EXPECT_EQ(m.pixelMoves.back(), (CPoint{-m.GetScrollLimit(SB_HORZ), 0}));
  EXPECT_TRUE(m.OnScroll(HorizontalScrollCode(SB_TOP), 0, TRUE));
  EXPECT_EQ(m.repaints, 1);
}

TEST(ScrollModel, CenterOnPointMovesOnlyThePositions) {
  Model m;
  m.SetWindowSize({400, 300});
  m.SetScrollSizes({2000, 200});
  m.CenterOnPoint({1000, 100});
  // x: 1000 − 400 ÷ 2 (no vertical bar takes width); y: no vertical bar, so 0.
  EXPECT_EQ(m.GetScrollPosition(), (CPoint{1000 - 200, 0}));
  m.CenterOnPoint({5000, 100});
  EXPECT_EQ(m.GetScrollPosition().x, m.GetScrollLimit(SB_HORZ));
  EXPECT_TRUE(m.pixelMoves.empty());
}

TEST(ScrollModel, ZeroAndTinyWindowsDivideByNothingAndShowNoBars) {
  for (CSize window : {CSize{0, 0}, CSize{10, 10}, CSize{0, 500}}) {
    Model m;
    m.SetWindowSize(window);
    m.SetScrollSizes({1000, 1000});
    EXPECT_TRUE(m.OnScroll(HorizontalScrollCode(SB_BOTTOM), 0, TRUE) == FALSE || m.GetBar(SB_HORZ).shown);
    EXPECT_GE(m.GetClientSize().cx, 0);
    EXPECT_GE(m.GetClientSize().cy, 0);
    EXPECT_GE(m.GetScrollPosition().x, 0);
  }
  Model tiny;
  tiny.SetWindowSize({10, 10});
  tiny.SetScrollSizes({1000, 1000});
  EXPECT_FALSE(tiny.GetBar(SB_HORZ).shown);
  EXPECT_FALSE(tiny.GetBar(SB_VERT).shown);
}

}  // namespace
