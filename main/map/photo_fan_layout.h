#pragma once
// Where each of 2 to 20 map photo thumbnails lies in the pile and in the spread block, in pixels
// of the map window from one common origin (slot 0's spread place). Only the difference between
// a slot's spread and pile places is ever used: it is how far that thumbnail travels.

#include <vector>

namespace mdlMisc {

// Thumbnails of 96 x 60 sit in the spread block on a grid of 100 x 64, leaving 4 pixels between
// neighbours; the pile steps each one 4 pixels right and down from the one before.
inline constexpr int kPhotoFanMin = 2;
inline constexpr int kPhotoFanMax = 20;

// Layout n: the four arrays are resized to exactly n values each, in slot order. A count outside
// 2..20 leaves all four empty.
void PhotoFanLayout(int n, std::vector<double>& CompactX, std::vector<double>& CompactY,
                    std::vector<double>& FullX, std::vector<double>& FullY);

// The progress values of one movement over `total` pixels: 1, 16, 31, ... 15 apart, where the
// first value at or past total - 15 becomes total itself and ends the run, so the last step lands
// exactly. A distance under 16 pixels is one step; none for a total of 0 or less.
std::vector<int> PhotoFanSteps(int total);

// The largest distance any thumbnail of layout n travels on either axis (48 for 2, 222 for 20).
int PhotoFanDistance(int n);

}  // namespace mdlMisc
