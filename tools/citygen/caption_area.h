#pragma once
// The ground a caption's text covers on the map, estimated without a font so that the generator
// and the validator agree to the last digit: a letter of Arial runs about 0.62 of the font size
// wide on average over this city's names (capitals and Cyrillic are wider than Latin lower case),
// and a line stands 1.2 sizes high. The text is centred on the caption's centre and turned about it
// by the angle, counter-clockwise on the screen for a positive angle (as the map draws it).

#include <array>
#include <algorithm>
#include <string_view>

#include "tools/citygen/fixmath.h"

namespace citygen {

inline constexpr double kCaptionLetterWidth = 0.62;
inline constexpr double kCaptionLineHeight = 1.2;

struct CaptionLines {
  int longest = 0;  // letters in the longest line
  int lines = 0;
};

// Lines are separated by CR LF; `utf8` counts letters (not bytes) of UTF-8 text, else one byte is
// one letter (Windows-1251).
inline CaptionLines captionLines(std::string_view text, bool utf8) {
  CaptionLines out{0, 1};
  int current = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out.longest = std::max(out.longest, current);
      current = 0;
      ++out.lines;
      ++i;
      continue;
    }
    if (utf8 && (ch & 0xC0) == 0x80) continue;
    ++current;
  }
  out.longest = std::max(out.longest, current);
  return out;
}

// The four corners and the first again, in document units.
inline std::array<std::array<double, 2>, 5> captionOutline(double cx, double cy, CaptionLines lines, double size,
                                                           double radians) {
  const double halfW = lines.longest * kCaptionLetterWidth * size / 2;
  const double halfH = lines.lines * kCaptionLineHeight * size / 2;
  const double c = cosSeries(radians), s = sinSeries(radians);
  // Along the text (c, -s); across it (s, c).
  auto at = [&](double a, double b) { return std::array<double, 2>{cx + a * c + b * s, cy - a * s + b * c}; };
  return {at(-halfW, -halfH), at(halfW, -halfH), at(halfW, halfH), at(-halfW, halfH), at(-halfW, -halfH)};
}

}  // namespace citygen
