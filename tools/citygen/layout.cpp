/*
 * Builds outlines as floating-point vectors and converts them to fixed point in a last step. The
 * corner functions give each corner once; ringWithCount then closes the outline and adds points to
 * reach a requested count, and toFixedPoints makes the closing point exact. The raster is separate
 * from the outlines: it records taken cells, and its rectangle test and marking share one cell
 * range.
 */
#include "tools/citygen/layout.h"

#include <algorithm>
#include <cmath>

#include "tools/citygen/fixmath.h"

namespace citygen {

// Stores cosine and sine once, so that at() and toFrame() need only products and undo each other.
// A positive turn carries the first axis towards negative y: at 900 tenths, at(1, 0) lies one unit
// below the origin's y value.
Frame Frame::turned(Vec origin, int tenths) {
  Frame frame;
  frame.origin = origin;
  frame.c = cosSeries(tenthsToRadians(tenths));
  frame.s = sinSeries(tenthsToRadians(tenths));
  return frame;
}

double pathLength(const std::vector<Vec>& path) {
  double total = 0;
  for (std::size_t i = 1; i < path.size(); ++i) {
    const Vec d = path[i] - path[i - 1];
    total += std::sqrt(d.x * d.x + d.y * d.y);
  }
  return total;
}

// Places point i at i/(n-1) of the total length: a path of length 10 with n = 5 gets points at 0,
// 2.5, 5, 7.5 and its end. A path of fewer than two points, or n below 2, returns the input
// unchanged.
std::vector<Vec> resample(const std::vector<Vec>& path, int n) {
  std::vector<Vec> out;
  if (path.size() < 2 || n < 2) return path;
  const double total = pathLength(path);
  std::size_t segment = 0;
  double walked = 0;  // length before path[segment]
  for (int i = 0; i < n; ++i) {
    // The end is copied rather than computed, so rounding in the summed lengths cannot move it.
    if (i == n - 1) {
      out.push_back(path.back());
      break;
    }
    const double target = total * i / (n - 1);
    // Targets never decrease, so segment and walked carry over from one point to the next. The
    // bound stops at the last segment and keeps segment + 1 a valid index.
    while (segment + 2 < path.size()) {
      const Vec d = path[segment + 1] - path[segment];
      const double len = std::sqrt(d.x * d.x + d.y * d.y);
      if (walked + len >= target) break;
      walked += len;
      ++segment;
    }
    const Vec d = path[segment + 1] - path[segment];
    const double len = std::sqrt(d.x * d.x + d.y * d.y);
    // A zero-length segment uses its start point instead of dividing by zero.
    const double t = len > 0 ? std::clamp((target - walked) / len, 0.0, 1.0) : 0.0;
    out.push_back(path[segment] + d * t);
  }
  return out;
}

std::vector<Vec> ringWithCount(const std::vector<Vec>& corners, int n) {
  const int k = static_cast<int>(corners.size());
  // At least one corner is required. The modulo makes a lone corner pair with itself.
  if (n <= 2) return {corners[0], corners[1 % k]};
  if (n == 3) return {corners[0], corners[1 % k], corners[0]};
  if (n - 1 < k) {
    // Too few points for this outline: a triangle of its first, middle and last corners.
    std::vector<Vec> tri = {corners[0], corners[static_cast<std::size_t>(k / 2)],
                            corners[static_cast<std::size_t>(k - 1)]};
    // Here n is at least 4, so three corners always fit and the recursion goes one level deep.
    return ringWithCount(tri, n);
  }
  // The ring spends k points on corners and one on closing; the rest are spread over the edges.
  const int extra = n - 1 - k;
  std::vector<double> lengths(static_cast<std::size_t>(k));
  double total = 0;
  for (int i = 0; i < k; ++i) {
    const Vec d = corners[static_cast<std::size_t>((i + 1) % k)] - corners[static_cast<std::size_t>(i)];
    lengths[static_cast<std::size_t>(i)] = std::sqrt(d.x * d.x + d.y * d.y);
    total += lengths[static_cast<std::size_t>(i)];
  }
  // Largest remainders, so the extra points follow the edge lengths and add up exactly.
  std::vector<int> share(static_cast<std::size_t>(k), 0);
  std::vector<std::pair<double, int>> remainders;
  int given = 0;
  for (int i = 0; i < k; ++i) {
    // For edges 3, 4 and 5 with n = 9, extra is 5 and the exact shares are 1.25, 1.67 and 2.08.
    // Rounding down gives 1, 1 and 2, and the point left over goes to the second edge, which has
    // the largest remainder.
    const double exact = total > 0 ? extra * lengths[static_cast<std::size_t>(i)] / total : 0;
    share[static_cast<std::size_t>(i)] = static_cast<int>(exact);
    given += share[static_cast<std::size_t>(i)];
    // The remainder is negated so that an ascending sort puts the largest first; equal remainders
    // go to the lower edge index, which keeps the result repeatable.
    remainders.push_back({-(exact - share[static_cast<std::size_t>(i)]), i});
  }
  std::sort(remainders.begin(), remainders.end());
  // When all corners coincide every share is zero, so the modulo deals the extra points round the
  // edges in turn.
  for (int i = 0; given < extra; ++i, ++given) ++share[static_cast<std::size_t>(remainders[static_cast<std::size_t>(i % k)].second)];
  std::vector<Vec> out;
  for (int i = 0; i < k; ++i) {
    const Vec from = corners[static_cast<std::size_t>(i)];
    const Vec to = corners[static_cast<std::size_t>((i + 1) % k)];
    const int m = share[static_cast<std::size_t>(i)];
    out.push_back(from);
    // Dividing by m + 1 puts the m points strictly between the two corners, which are added
    // separately.
    for (int j = 1; j <= m; ++j) out.push_back(from + (to - from) * (static_cast<double>(j) / (m + 1)));
  }
  out.push_back(corners[0]);
  return out;
}

std::vector<Vec> rectCorners(const Frame& f, double a, double b, double ha, double hb) {
  return {f.at(a - ha, b - hb), f.at(a + ha, b - hb), f.at(a + ha, b + hb), f.at(a - ha, b + hb)};
}

std::vector<Vec> lCorners(const Frame& f, double a, double b, double ha, double hb, Rng& rng) {
  // The notch takes 0.6 to 1.1 of a half extent, which is 30 to 55 percent of the full side. Both
  // draws advance the shared generator, so their order affects the output for a given seed.
  const double cutA = ha * rng.real(0.6, 1.1);
  const double cutB = hb * rng.real(0.6, 1.1);
  return {f.at(a - ha, b - hb), f.at(a + ha, b - hb), f.at(a + ha, b + hb - cutB),
          f.at(a + ha - cutA, b + hb - cutB), f.at(a + ha - cutA, b + hb), f.at(a - ha, b + hb)};
}

std::vector<Vec> uCorners(const Frame& f, double a, double b, double ha, double hb) {
  // With ha = 1 the two wings are 0.45 wide and leave a gap of 1.1; the notch stops at b + 0.1 *
  // hb, just past the middle.
  const double wing = ha * 0.45;
  const double depth = hb * 0.9;
  return {f.at(a - ha, b - hb),        f.at(a + ha, b - hb),        f.at(a + ha, b + hb),
          f.at(a + ha - wing, b + hb), f.at(a + ha - wing, b + hb - depth),
          f.at(a - ha + wing, b + hb - depth), f.at(a - ha + wing, b + hb), f.at(a - ha, b + hb)};
}

std::vector<Vec> blobCorners(Vec centre, double rx, double ry, int k, double wobble, Rng& rng) {
  std::vector<Vec> out;
  const double phase = rng.real(0, 2 * kPi);
  const double p2 = rng.real(0, 2 * kPi);
  for (int i = 0; i < k; ++i) {
    const double t = 2 * kPi * i / k;
    // The weights add up to 1, so the radius factor stays within 1 ± wobble. Whole multiples of t
    // make the outline meet itself after a full turn.
    const double r = 1 + wobble * (0.6 * sinSeries(3 * t + phase) + 0.4 * sinSeries(5 * t + p2));
    out.push_back({centre.x + rx * r * cosSeries(t), centre.y + ry * r * sinSeries(t)});
  }
  return out;
}

std::vector<FixedPoint> toFixedPoints(const std::vector<Vec>& points, bool closed) {
  std::vector<FixedPoint> out;
  out.reserve(points.size());
  for (const Vec& p : points) out.push_back({toFixed(p.x), toFixed(p.y)});
  // Overwrites the last point, so a closed input must already end with its closing point. A
  // two-point stroke keeps both ends.
  if (closed && out.size() > 2) out.back() = out.front();
  return out;
}

Raster::Raster() : cells_(static_cast<std::size_t>(kColumns) * kRows, 0) {}

bool Raster::freeRect(double x0, double y0, double x1, double y1) const {
  // Cell indexes are clamped to the raster and include both ends: x from 0.005 to 0.025 covers
  // columns 100 to 102. A rectangle far outside yields an empty range and counts as free.
  const int c0 = std::max(0, static_cast<int>((x0 - kLeft) / kCell));
  const int c1 = std::min(kColumns - 1, static_cast<int>((x1 - kLeft) / kCell));
  const int r0 = std::max(0, static_cast<int>((y0 - kTop) / kCell));
  const int r1 = std::min(kRows - 1, static_cast<int>((y1 - kTop) / kCell));
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      if (cells_[static_cast<std::size_t>(r) * kColumns + static_cast<std::size_t>(c)]) return false;
  return true;
}

void Raster::markRect(double x0, double y0, double x1, double y1) {
  const int c0 = std::max(0, static_cast<int>((x0 - kLeft) / kCell));
  const int c1 = std::min(kColumns - 1, static_cast<int>((x1 - kLeft) / kCell));
  const int r0 = std::max(0, static_cast<int>((y0 - kTop) / kCell));
  const int r1 = std::min(kRows - 1, static_cast<int>((y1 - kTop) / kCell));
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) cells_[static_cast<std::size_t>(r) * kColumns + static_cast<std::size_t>(c)] = 1;
}

void Raster::markIf(bool (*inside)(double, double, const void*), const void* context) {
  // Visits all 3,080,000 cells with up to five calls of inside for each, so the test should be
  // cheap. Cells already marked stay marked.
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const double x = kLeft + (c + 0.5) * kCell;
      const double y = kTop + (r + 0.5) * kCell;
      // A cell counts as taken when any corner or its middle is inside, so that thin strips mark.
      const double h = kCell / 2;
      if (inside(x, y, context) || inside(x - h, y - h, context) || inside(x + h, y - h, context) ||
          inside(x - h, y + h, context) || inside(x + h, y + h, context))
        cells_[static_cast<std::size_t>(r) * kColumns + static_cast<std::size_t>(c)] = 1;
    }
}

}  // namespace citygen
