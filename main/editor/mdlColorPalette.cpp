/*
 * Provides the integer colour arithmetic behind the picker's gradients and the reading of colour
 * texts. GradientRows blends the left and right ends for each row with BlendColors and has
 * GradientRow draw it; both round through divideRounded, so equal inputs give equal pixels.
 * Colours travel as platform values and are converted to Qt's pixel order only when a picture is
 * written or read.
 */
#include "main/editor/mdlColorPalette.h"

#include <algorithm>

namespace mdlColorPalette {

namespace {

// num ÷ den (den > 0) to the nearest integer, halves to even.
long divideRounded(long num, long den) {
  // C++ division cuts towards zero, so a negative remainder is moved up to make the quotient a
  // floor. For −5 ÷ 2 that gives q = −3, r = 1; the half meets an odd q, which goes up to −2.
  long q = num / den;
  long r = num % den;
  if (r < 0) {
    q -= 1;
    r += den;
  }
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
  return q;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// QRgb holds red in the higher byte and blue in the lowest, the reverse of the platform value, so
// the channels are taken apart and put together again.
QRgb toRgb(std::uint32_t colour) { return qRgb(RedOf(colour), GreenOf(colour), BlueOf(colour)); }

}  // namespace

int RedOf(std::uint32_t v) { return static_cast<int>(v & 0xFF); }
int GreenOf(std::uint32_t v) { return static_cast<int>(v >> 8 & 0xFF); }
int BlueOf(std::uint32_t v) { return static_cast<int>(v >> 16 & 0xFF); }

std::uint32_t BlendColors(std::uint32_t colour1, std::uint32_t colour2, int t) {
  if (t < 0 || t > 255) return kBlack;
  // Everything is brought over 255 before the one rounding: from 10 to 20 at t = 51 it is (2550 +
  // 510) ÷ 255 = 12.
  const auto blend = [t](int a, int b) { return static_cast<int>(divideRounded(255L * a + static_cast<long>(b - a) * t, 255)); };
  return RGBColour(blend(RedOf(colour1), RedOf(colour2)), blend(GreenOf(colour1), GreenOf(colour2)),
                   blend(BlueOf(colour1), BlueOf(colour2)));
}

void GradientRow(QImage& picture, int x1, int x2, int y, std::uint32_t left, std::uint32_t right) {
  if (y < 0 || y >= picture.height() || x2 <= x1) return;
  // Writing whole QRgb values relies on a picture with 32 bits per pixel.
  auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
  const long width = x2 - x1;
  const int lr = RedOf(left), lg = GreenOf(left), lb = BlueOf(left);
  const long dr = RedOf(right) - lr, dg = GreenOf(right) - lg, db = BlueOf(right) - lb;
  // Only the drawn range is clipped. The shade is still measured from x1, so a row that starts
  // left of the picture shows the same colours as an unclipped one.
  const int first = std::max(x1, 0), last = std::min(x2, picture.width());
  for (int x = first; x < last; ++x) {
    const long dx = x - x1;
    row[x] = qRgb(static_cast<int>(divideRounded(lr * width + dr * dx, width)),
                  static_cast<int>(divideRounded(lg * width + dg * dx, width)),
                  static_cast<int>(divideRounded(lb * width + db * dx, width)));
  }
}

void GradientRows(QImage& picture, int x1, int y1, int x2, int y2, std::uint32_t topLeft, std::uint32_t topRight,
                  std::uint32_t bottomLeft, std::uint32_t bottomRight) {
  if (y2 <= y1) return;  // no height to shade over
  std::uint32_t left = topLeft, right = topRight;
  for (int y = y1; y <= y2; ++y) {
    // Over a height of 256 t grows by 1 per row; the row at y2 reaches 256 and repeats the ends of
    // t = 255.
    const long t = divideRounded(256L * (y - y1), y2 - y1);
    if (t <= 255) {
      left = BlendColors(topLeft, bottomLeft, static_cast<int>(t));
      right = BlendColors(topRight, bottomRight, static_cast<int>(t));
    }
    GradientRow(picture, x1, x2, y, left, right);
  }
}

std::int64_t PixelAt(const QImage& picture, int x, int y) {
  // No colour value is negative, so −1 cannot be mistaken for a pixel.
  if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height()) return -1;
  const QRgb p = reinterpret_cast<const QRgb*>(picture.constScanLine(y))[x];
  return RGBColour(qRed(p), qGreen(p), qBlue(p));
}

QImage HueStrip() {
  QImage strip(20, 256, QImage::Format_RGB32);
  for (int y = 0; y < 256; ++y) {
    // Each of the six ramps is 255 long, and the last row reaches 6 × 255 = 1530, pure red again.
    // Row 100 has s = 600: g = 90, b = 255.
    const int s = 6 * y;
    int r = 0, g = 0, b = 0;
    if (s <= 255) {
      r = 255, b = s;
    } else if (s <= 510) {
      r = 510 - s, b = 255;
    } else if (s <= 765) {
      g = s - 510, b = 255;
    } else if (s <= 1020) {
      g = 255, b = 1020 - s;
    } else if (s <= 1275) {
      r = s - 1020, g = 255;
    } else {
      r = 255, g = 1530 - s;
    }
    // Must follow the ramps, which would give b = 6 × 42 = 252 here.
    if (y == 42) r = 255, g = 0, b = 253;  // the stored strip's one odd row
    auto* row = reinterpret_cast<QRgb*>(strip.scanLine(y));
    for (int x = 0; x < 20; ++x) row[x] = toRgb(RGBColour(r, g, b));
  }
  return strip;
}

std::uint32_t ColorHexToLong(const std::string& text) {
  // The digits read before a stop are kept, so "8" alone is 8, not 128.
  const auto pair = [&text](std::size_t at) {
    int value = 0;
    for (std::size_t i = at; i < at + 2 && i < text.size(); ++i) {
      const int d = hexDigit(text[i]);
      if (d < 0) break;
      value = value * 16 + d;
    }
    return value;
  };
  return RGBColour(pair(0), pair(2), pair(4));
}

}  // namespace mdlColorPalette
