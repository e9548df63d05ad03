#pragma once
// The colour arithmetic and gradient drawing of the colour picker. Colours are platform colour
// values: red in the low byte, then green, then blue (r + 256 × g + 65536 × b). Pictures are
// QImages in Format_RGB32; drawing outside a picture is passed over.

#include <QImage>

#include <cstdint>
#include <string>

namespace mdlColorPalette {

constexpr std::uint32_t RGBColour(int r, int g, int b) {
  return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b) << 16;
}
constexpr std::uint32_t kGrey = RGBColour(128, 128, 128);
constexpr std::uint32_t kWhite = RGBColour(255, 255, 255);
constexpr std::uint32_t kBlack = 0;

int RedOf(std::uint32_t v);
int GreenOf(std::uint32_t v);
int BlueOf(std::uint32_t v);

// Per channel a + (b − a) × t ÷ 255, halves to even; t outside 0..255 gives black.
std::uint32_t BlendColors(std::uint32_t colour1, std::uint32_t colour2, int t);

// One pixel row from x1 to x2 − 1: pixel x takes, per channel, left + (right − left) × (x − x1) ÷
// (x2 − x1), halves to even. The display and the colour search both draw through it, so a colour
// the search finds is one the square shows.
void GradientRow(QImage& picture, int x1, int x2, int y, std::uint32_t left, std::uint32_t right);

// Rows y1 to y2: row y blends the left and right ends from top to bottom colours by
// t = 256 ÷ (y2 − y1) × (y − y1) (nearest, halves to even); a row whose t passes 255 keeps the
// previous row's ends.
void GradientRows(QImage& picture, int x1, int y1, int x2, int y2, std::uint32_t topLeft, std::uint32_t topRight,
                  std::uint32_t bottomLeft, std::uint32_t bottomRight);

// The colour of a pixel, or -1 for a point outside the picture.
std::int64_t PixelAt(const QImage& picture, int x, int y);

// The hue strip: 20 × 256, each row one colour (red → magenta → blue → cyan → green → yellow → red).
QImage HueStrip();

// Six hexadecimal digits in red, green, blue order ("FF8000" → 33023). Each pair is read up to its
// first character that is not a hexadecimal digit; a missing or non-hex pair reads 0.
std::uint32_t ColorHexToLong(const std::string& text);

}  // namespace mdlColorPalette
