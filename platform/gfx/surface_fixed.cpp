/*
 * Computes text sizes from the current font state and appends each drawing call to a list instead
 * of painting. Each print stores a copy of the font, so later font changes leave earlier records
 * as they were. A fill empties all four lists together, ignores its colour and counts one more
 * clear.
 */
#include "platform/gfx/surface_fixed.h"

#include "platform/text/cp1251.h"

#include <utility>

namespace platform::gfx {

FixedSurface::FixedSurface(int width, int height, std::vector<std::string> knownFaces)
    : width_(width), height_(height), knownFaces_(std::move(knownFaces)) {
  // The first known face becomes the starting font; an empty list gives an empty face name.
  setFont(FontState{knownFaces_.empty() ? std::string() : knownFaces_.front()});
}

void FixedSurface::resize(int width, int height) {
  width_ = width;
  height_ = height;
}

double FixedSurface::textWidth(std::string_view text) {
  const double perChar = 0.75 * font().size + (font().bold ? 1.0 : 0.0);
  return static_cast<double>(text.size()) * perChar;
}

double FixedSurface::textHeight(std::string_view) { return 1.625 * font().size; }

void FixedSurface::line(int x1, int y1, int x2, int y2, Color color) {
  lines_.push_back({x1, y1, x2, y2, color});
}

void FixedSurface::box(int left, int top, int right, int bottom, Color color) {
  boxes_.push_back({left, top, right, bottom, color});
}

void FixedSurface::drawPicture(const Picture& picture, int x, int y, int width, int height) {
  // Only the address is stored, so the picture must outlive every use of this record.
  pictures_.push_back({&picture, x, y, width, height});
}

bool FixedSurface::knowsFace(std::string_view face) const {
  for (const auto& known : knownFaces_) {
    if (platform::text::equalsNoCase(known, face)) return true;
  }
  return false;
}

void FixedSurface::fill(Color) {
  prints_.clear();
  lines_.clear();
  boxes_.clear();
  pictures_.clear();
  ++clears_;
}

void FixedSurface::drawText(std::string_view text, double x, double y) {
  prints_.push_back({std::string(text), x, y, font()});
}

}  // namespace platform::gfx
