/*
 * Pins the thumbnail layouts and movement steps to written-out numbers, then checks for every
 * count from 2 to 20 that the pile steps by four and lies over the middle of its spread block.
 * Layout runs PhotoFanLayout once and holds the result, with cx and cy for the pile and fx and fy
 * for the spread.
 */
#include "main/map/photo_fan_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct Layout {
  std::vector<double> cx, cy, fx, fy;
  explicit Layout(int n) { mdlMisc::PhotoFanLayout(n, cx, cy, fx, fy); }
};

TEST(PhotoFanLayout, WrittenOutLayoutsAndRowStarts) {
  const Layout two(2);
  EXPECT_EQ(two.cx, (std::vector<double>{48, 52}));
  EXPECT_EQ(two.cy, (std::vector<double>{-1, 3}));
  EXPECT_EQ(two.fx, (std::vector<double>{0, 100}));
  EXPECT_EQ(two.fy, (std::vector<double>{0, 0}));

  const Layout three(3);
  EXPECT_EQ(three.fx, (std::vector<double>{0, -50, 50}));
  EXPECT_EQ(three.fy, (std::vector<double>{0, 64, 64}));

  const Layout seven(7);
  EXPECT_EQ(seven.cx, (std::vector<double>{89, 93, 97, 101, 105, 109, 113}));
  // Slot 3 opens the second row at -51, and steps of 100 then give 49, 149 and 249.
  EXPECT_EQ(seven.fx, (std::vector<double>{0, 100, 200, -51, 49, 149, 249}));
  EXPECT_EQ(seven.fy, (std::vector<double>{0, 0, 1, 64, 64, 64, 64}));

  const Layout thirteen(13);
  EXPECT_EQ(thirteen.fx[0], 0);
  // Slot 0 has the first row to itself, so the other twelve form three rows of four from index 1.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) {
      EXPECT_EQ(thirteen.fx[1 + row * 4 + col], -150 + 100 * col);
      EXPECT_EQ(thirteen.fy[1 + row * 4 + col], 64 * (row + 1));
    }
  // The further rows' first x of the short-first-row layouts.
  for (auto [n, slot, x] : {std::tuple{17, 2, -151.0}, {19, 4, -51.0}, {11, 3, -50.0}})
    EXPECT_EQ(Layout(n).fx[slot], x) << n;
  // Full first rows start the lower rows at 0.
  for (int n : {4, 6, 8, 9, 10, 12, 15, 16, 20}) {
    const Layout l(n);
    EXPECT_EQ(*std::min_element(l.fx.begin(), l.fx.end()), 0) << n;
  }
}

TEST(PhotoFanLayout, EveryCountPilesByFoursOverTheMiddleOfItsBlock) {
  for (int n = 2; n <= 20; ++n) {
    const Layout l(n);
    ASSERT_EQ(l.cx.size(), static_cast<std::size_t>(n));
    ASSERT_EQ(l.fy.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(l.fx[0], 0);
    EXPECT_EQ(l.fy[0], 0);
    for (int i = 1; i < n; ++i) {
      EXPECT_EQ(l.cx[i] - l.cx[i - 1], 4);
      EXPECT_EQ(l.cy[i] - l.cy[i - 1], 4);
    }
    // Centre of each bounding box, thumbnails of 96 x 60.
    const double pileX = (l.cx.front() + l.cx.back() + 96) / 2, pileY = (l.cy.front() + l.cy.back() + 60) / 2;
    const auto [fx0, fx1] = std::minmax_element(l.fx.begin(), l.fx.end());
    const auto [fy0, fy1] = std::minmax_element(l.fy.begin(), l.fy.end());
    const double blockX = (*fx0 + *fx1 + 96) / 2, blockY = (*fy0 + *fy1 + 60) / 2;
    // For two thumbnails both centres are at x = 98, but the pile's y is 31 against the block's
    // 30, hence the tolerance.
    EXPECT_LE(std::abs(pileX - blockX), 2) << n;
    EXPECT_LE(std::abs(pileY - blockY), 2) << n;
    const bool exact = n == 3 || n == 9 || n == 10 || n == 11 || n == 14 || n == 15;
    if (exact) {
      EXPECT_EQ(pileX, blockX) << n;
      EXPECT_EQ(pileY, blockY) << n;
    }
  }
  EXPECT_EQ(mdlMisc::PhotoFanDistance(2), 48);
  // Slot 15 opens the last row at x = 0 and lies at 162 + 4 * 15 = 222 in the pile.
  EXPECT_EQ(mdlMisc::PhotoFanDistance(20), 222);
}

TEST(PhotoFanLayout, CountsWithoutALayoutLeaveTheArraysEmpty) {
  // Filled beforehand, so that the test also shows old values being dropped.
  std::vector<double> a{1, 2}, b{3}, c{4}, d{5};
  for (int n : {-1, 0, 1, 21}) {
    mdlMisc::PhotoFanLayout(n, a, b, c, d);
    EXPECT_TRUE(a.empty() && b.empty() && c.empty() && d.empty()) << n;
  }
}

TEST(PhotoFanSteps, FifteenApartAndTheLastLandsOnTheTotal) {
  // After 31 comes 46, which is past 48 - 15 = 33, so 48 takes its place.
  EXPECT_EQ(mdlMisc::PhotoFanSteps(48), (std::vector<int>{1, 16, 31, 48}));
  // 1 to 196 makes fourteen values; the next, 211, is past 207 and becomes 222.
  EXPECT_EQ(mdlMisc::PhotoFanSteps(222).size(), 15u);
  EXPECT_EQ(mdlMisc::PhotoFanSteps(222).back(), 222);
  EXPECT_EQ(mdlMisc::PhotoFanSteps(15), (std::vector<int>{15}));
  EXPECT_EQ(mdlMisc::PhotoFanSteps(1), (std::vector<int>{1}));
  EXPECT_TRUE(mdlMisc::PhotoFanSteps(0).empty());
}

}  // namespace
