/*
 * Keeps the font, pen and back colour and leaves pixels and metrics to virtual methods. Accepted
 * changes of face, size or style end in fontChanged(); a new fore colour does not.
 */
#include "platform/gfx/surface.h"

namespace platform::gfx {

void Surface::clear(Color back) {
  back_ = back;
  fill(back);
  setPen(0, 0);
}

bool Surface::setFontFace(std::string_view face) {
  if (!knowsFace(face)) return false;
  font_.face = std::string(face);
  fontChanged();
  return true;
}

bool Surface::setFontSize(float points) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(points > 0.0f && points <= kMaxFontSize)) return false;
  font_.size = points;
  fontChanged();
  return true;
}

void Surface::setBold(bool on) {
  font_.bold = on;
  fontChanged();
}

void Surface::setItalic(bool on) {
  font_.italic = on;
  fontChanged();
}

void Surface::setUnderline(bool on) {
  font_.underline = on;
  fontChanged();
}

void Surface::setForeColor(Color color) { font_.color = color & 0x00FFFFFF; }

void Surface::setFont(const FontState& font) {
  font_ = font;
  fontChanged();
}

void Surface::print(std::string_view text) {
  // Draws before the pen moves, since the text starts at the old pen x.
  drawText(text, penX_, penY_);
  penX_ += textWidth(text);
}

}  // namespace platform::gfx
