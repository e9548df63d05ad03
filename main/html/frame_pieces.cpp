/*
 * Paints the frame pieces once and hands out the same set on later calls. Edge pieces repeat the
 * profile along their length, while pixels near the outer corner are computed from their distance
 * to a quarter circle. The right and bottom pieces are mirrored by counting coordinates from their
 * own outer edges.
 */
#include "main/html/frame_pieces.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace html {
namespace {

// From the outside inwards, RGB.
constexpr std::array<QRgb, FramePieces::kThickness> kProfile = {
    0xD8E8E5, 0xD3E3E0, 0xCCDCD9, 0xC3D3CF,  // shadow
    0xFAFDFD,                                // light line
    0xF9F8F5, 0xFAF9F7, 0xFBFAF8, 0xFCFBF9, 0xFCFCFA, 0xFDFCFB,
    0xFDFDFC, 0xFEFDFD, 0xFEFEFD, 0xFEFEFD, 0xFFFEFE, 0xFFFEFE,
};
// The scroll container's background, outside the rounded corners.
constexpr QRgb kOutside = 0xDAEAE8;
constexpr double kCornerRadius = 5.0;

QRgb blend(QRgb a, QRgb b, double t) {
  auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)));
}

// Depths beyond the profile take its nearest end. The table holds no alpha, so it is added here.
QRgb profileAt(int depth) { return kProfile[static_cast<size_t>(std::clamp(depth, 0, FramePieces::kThickness - 1))] | 0xFF000000u; }

// `across` and `along` are distances from the outer edges of a corner (0 at the outermost pixel).
QRgb cornerPixel(int across, int along) {
  const double r = kCornerRadius;
  // Beyond the radius in either direction the nearer edge decides, so the bands meet the edge
  // pieces without a step.
  if (across >= r || along >= r) return profileAt(std::min(across, along));
  // Pixel centres are measured: at (0, 0) the depth is about -1.36, giving pure background; at (1,
  // 1) it is about 0.05, giving 55 percent of the outermost band.
  const double depth = r - std::hypot(r - (across + 0.5), r - (along + 0.5));
  const double coverage = std::clamp(depth + 0.5, 0.0, 1.0);
  return blend(kOutside, profileAt(static_cast<int>(std::floor(std::max(depth, 0.0)))), coverage) | 0xFF000000u;
}

QImage image(int width, int height) { return QImage(width, height, QImage::Format_RGB32); }

FramePieces makePieces() {
  constexpr int t = FramePieces::kThickness;
  constexpr int n = FramePieces::kEdgeLength;
  FramePieces p;
  p.leftTop = image(t, t);
  p.rightTop = image(t, t);
  p.leftBottom = image(t, t);
  p.rightBottom = image(t, t);
  for (int y = 0; y < t; ++y) {
    for (int x = 0; x < t; ++x) {
      p.leftTop.setPixel(x, y, cornerPixel(x, y));
      p.rightTop.setPixel(x, y, cornerPixel(t - 1 - x, y));
      p.leftBottom.setPixel(x, y, cornerPixel(x, t - 1 - y));
      p.rightBottom.setPixel(x, y, cornerPixel(t - 1 - x, t - 1 - y));
    }
  }
  p.centreTop = image(n, t);
  p.centreBottom = image(n, t);
  p.leftMiddle = image(t, n);
  p.rightMiddle = image(t, n);
  for (int d = 0; d < t; ++d) {
    for (int i = 0; i < n; ++i) {
      p.centreTop.setPixel(i, d, profileAt(d));
      p.centreBottom.setPixel(i, t - 1 - d, profileAt(d));
      p.leftMiddle.setPixel(d, i, profileAt(d));
      p.rightMiddle.setPixel(t - 1 - d, i, profileAt(d));
    }
  }
  return p;
}

}  // namespace

const FramePieces& framePieces() {
  static const FramePieces pieces = makePieces();
  return pieces;
}

}  // namespace html
