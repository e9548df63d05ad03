#pragma once
// Geometry helpers of the city layout: the rotated street grid, outlines with an exact number of
// points, and a coarse occupancy raster that keeps the outer zones from running into each other.

#include <cstdint>
#include <vector>

#include "tools/citygen/model.h"
#include "tools/citygen/rng.h"

namespace citygen {

struct Vec {
  double x = 0;
  double y = 0;
};
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline Vec operator*(Vec a, double k) { return {a.x * k, a.y * k}; }

// A frame turned by a whole number of tenths of a degree about an origin: (a, b) are distances
// along the frame's axes. The central grid is turned by 11.5 degrees; outer zones use 0.
struct Frame {
  Vec origin;
  double c = 1;
  double s = 0;
  static Frame turned(Vec origin, int tenths);
  Vec at(double a, double b) const { return {origin.x + a * c + b * s, origin.y - a * s + b * c}; }
  void toFrame(Vec p, double& a, double& b) const {
    const Vec d = p - origin;
    a = d.x * c - d.y * s;
    b = d.x * s + d.y * c;
  }
};

// A closed ring through the corners with extra points spread along its edges so that it has
// exactly n points (the last repeating the first). With fewer points than corners it falls back
// to a triangle (n = 4), a back-and-forth stroke (n = 3) or an open pair (n = 2).
std::vector<Vec> ringWithCount(const std::vector<Vec>& corners, int n);
// An open polyline resampled to exactly n points along its length, ends kept.
std::vector<Vec> resample(const std::vector<Vec>& path, int n);
double pathLength(const std::vector<Vec>& path);

// Corners of a rectangle, L or U outline in a frame; halfA/halfB are half extents.
std::vector<Vec> rectCorners(const Frame& frame, double a, double b, double halfA, double halfB);
std::vector<Vec> lCorners(const Frame& frame, double a, double b, double halfA, double halfB, Rng& rng);
std::vector<Vec> uCorners(const Frame& frame, double a, double b, double halfA, double halfB);
// A wobbly ellipse of k corners.
std::vector<Vec> blobCorners(Vec centre, double rx, double ry, int k, double wobble, Rng& rng);

std::vector<FixedPoint> toFixedPoints(const std::vector<Vec>& points, bool closed);

// Occupancy in cells of 0.01 document units over the document area and a margin.
class Raster {
 public:
  Raster();
  bool freeRect(double x0, double y0, double x1, double y1) const;
  void markRect(double x0, double y0, double x1, double y1);
  bool takeRect(double x0, double y0, double x1, double y1) {
    if (!freeRect(x0, y0, x1, y1)) return false;
    markRect(x0, y0, x1, y1);
    return true;
  }
  void markIf(bool (*inside)(double x, double y, const void* context), const void* context);

 private:
  static constexpr double kCell = 0.01;
  static constexpr double kLeft = -1.0;
  static constexpr double kTop = -1.0;
  static constexpr int kColumns = 2200;
  static constexpr int kRows = 1400;
  std::vector<std::uint8_t> cells_;
};

}  // namespace citygen
