#pragma once
// A small RGB(A) raster with the few drawing operations the sample pictures need, and the three
// file writers: JPEG (libjpeg-turbo), PNG (libpng) and GIF (our own, since Qt writes none).
// Letters come from a 5 × 7 pixel alphabet of our own: the pictures never depend on fonts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace citygen {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

class Bitmap {
 public:
  Bitmap(int width, int height, Rgb fill = {255, 255, 255});

  int width() const { return width_; }
  int height() const { return height_; }
  Rgb at(int x, int y) const;
  std::uint8_t alphaAt(int x, int y) const { return alpha_[index(x, y)]; }

  void set(int x, int y, Rgb c, std::uint8_t alpha = 255);
  void fillRect(int x0, int y0, int x1, int y1, Rgb c);  // x1, y1 exclusive; clipped
  void fillEllipse(double cx, double cy, double rx, double ry, Rgb c);
  void fillTriangle(double ax, double ay, double bx, double by, double cx, double cy, Rgb c);
  void verticalGradient(int y0, int y1, Rgb top, Rgb bottom);
  void line(double x0, double y0, double x1, double y1, double thickness, Rgb c);
  // Upper-case Latin letters, digits, blank, "-" and "." in the 5 × 7 alphabet, `scale` pixels a dot.
  void text(int x, int y, std::string_view letters, int scale, Rgb c);
  static int textWidth(std::string_view letters, int scale);

  const std::vector<std::uint8_t>& rgb() const { return rgb_; }

 private:
  std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x); }

  int width_;
  int height_;
  std::vector<std::uint8_t> rgb_;
  std::vector<std::uint8_t> alpha_;
};

// Baseline JPEG at a fixed quality with the accurate integer DCT.
std::string encodeJpeg(const Bitmap& image, int quality);
// The JPEG with comment segments after its header, to exactly `size` bytes; empty when the
// picture is already larger or the padding cannot be split into segments.
std::string padJpeg(const std::string& jpeg, std::size_t size);

// RGBA PNG, deterministic (no time chunk).
std::string encodePng(const Bitmap& image);

// GIF89a with a global palette of the image's colours (at most 256; more is an error, returned
// as an empty text).
std::string encodeGif(const Bitmap& image);

}  // namespace citygen
