#include "main/map/photo_fan_layout.h"

#include <algorithm>
#include <cmath>

namespace mdlMisc {

namespace {

// One row per count: columns, slots in the first row, further rows, the further rows' first x,
// and the pile's first corner. The pile corners are chosen so that the pile's middle falls on
// (or within 2 pixels of) the block's middle.
struct FanRule {
  int columns, firstRow, rows, x0, compactX, compactY;
};

constexpr FanRule kRules[] = {
    {2, 2, 0, 0, 48, -1},     // 2
    {2, 1, 1, -50, -4, 28},   // 3
    {2, 2, 1, 0, 44, 25},     // 4
    {3, 2, 1, -50, 43, 24},   // 5
    {3, 3, 1, 0, 91, 21},     // 6
    {4, 3, 1, -51, 89, 20},   // 7
    {4, 4, 1, 0, 137, 18},    // 8
    {3, 3, 2, 0, 84, 48},     // 9
    {5, 5, 1, 0, 182, 14},    // 10
    {4, 3, 2, -50, 80, 44},   // 11
    {4, 4, 2, 0, 128, 41},    // 12
    {4, 1, 3, -150, -24, 71}, // 13
    {4, 2, 3, -100, 24, 70},  // 14
    {5, 5, 2, 0, 172, 36},    // 15
    {4, 4, 3, 0, 119, 66},    // 16
    {5, 2, 3, -151, 18, 64},  // 17
    {5, 3, 3, -100, 66, 64},  // 18
    {5, 4, 3, -51, 112, 60},  // 19
    {5, 5, 3, 0, 162, 59},    // 20
};

constexpr int kColumnStep = 100;
constexpr int kRowStep = 64;
constexpr int kPileStep = 4;

}  // namespace

void PhotoFanLayout(int n, std::vector<double>& CompactX, std::vector<double>& CompactY,
                    std::vector<double>& FullX, std::vector<double>& FullY) {
  CompactX.clear();
  CompactY.clear();
  FullX.clear();
  FullY.clear();
  if (n < kPhotoFanMin || n > kPhotoFanMax) return;
  const FanRule& r = kRules[n - kPhotoFanMin];
  for (int i = 0; i < n; ++i) {
    CompactX.push_back(r.compactX + kPileStep * i);
    CompactY.push_back(r.compactY + kPileStep * i);
    if (i < r.firstRow) {
      FullX.push_back(kColumnStep * i);
      FullY.push_back(0);
      continue;
    }
    const int k = i - r.firstRow;
    FullX.push_back(r.x0 + kColumnStep * (k % r.columns));
    FullY.push_back(kRowStep * (1 + k / r.columns));
  }
  // The seven-thumbnail block has always had its third picture one pixel low.
  if (n == 7) FullY[2] = 1;
}

std::vector<int> PhotoFanSteps(int total) {
  constexpr int kStride = 15;
  std::vector<int> steps;
  for (int step = 1; step <= total; step += kStride) {
    if (step >= total - kStride) {
      steps.push_back(total);
      break;
    }
    steps.push_back(step);
  }
  return steps;
}

int PhotoFanDistance(int n) {
  std::vector<double> cx, cy, fx, fy;
  PhotoFanLayout(n, cx, cy, fx, fy);
  double d = 0;
  for (std::size_t i = 0; i < cx.size(); ++i) d = std::max({d, std::abs(fx[i] - cx[i]), std::abs(fy[i] - cy[i])});
  return static_cast<int>(d);
}

}  // namespace mdlMisc
