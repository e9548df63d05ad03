/*
 * Paints lines, boxes, text and pictures into a QImage through one QPainter that is opened on
 * first use and kept open between calls. That painter must be ended before the image is read,
 * filled directly or replaced, which is why image(), fill() and resize() all call endPainting()
 * first. Text goes through current(), which finds or builds the cached font for the present font
 * state, and both measuring and drawing reuse what that entry has stored. When keepsDrawing() is
 * false the drawing calls return early, while measuring still works.
 */
#include "platform/gfx/surface_qt.h"

#include "platform/gfx/fonts.h"
#include "platform/text/qstring.h"

#include <QPolygon>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform::gfx {
namespace {

// 96 dots per inch, the resolution the program's pages were laid out for.
constexpr int kDotsPerMetre = 3780;

QImage blankImage(int width, int height, Color back) {
  // Sizes below 1 are raised to 1, because a QImage without pixels is null and cannot be painted
  // on.
  QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
  image.setDotsPerMeterX(kDotsPerMetre);
  image.setDotsPerMeterY(kDotsPerMetre);
  image.fill(colorRefToQColor(back));
  return image;
}

}  // namespace

QColor colorRefToQColor(Color color) {
  // Takes the channels from the low byte upward and ignores the top byte: 0x00FF0000 becomes red
  // 0, green 0, blue 255.
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

Picture pictureFromImage(const QImage& image) {
  Picture picture;
  if (image.isNull()) return picture;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  picture.width = argb.width();
  picture.height = argb.height();
  picture.argb.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
  // Rows are copied one at a time so that the pixels end up tightly packed, row y starting at
  // index y * width, whatever row stride the QImage uses.
  for (int y = 0; y < picture.height; ++y) {
    std::memcpy(picture.argb.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.width),
                argb.constScanLine(y), static_cast<size_t>(picture.width) * 4);
  }
  return picture;
}

QtSurface::QtSurface(int width, int height) : image_(blankImage(width, height, kWhite)) {
  setupFonts();
  setFont(FontState{"Tahoma"});
}

QtSurface::~QtSurface() { endPainting(); }

void QtSurface::resize(int width, int height) {
  if (width == image_.width() && height == image_.height()) return;
  endPainting();
  if (!keepsDrawing()) {
    // Nothing drawn is kept, so there is nothing to carry over.
    image_ = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    image_.setDotsPerMeterX(kDotsPerMetre);
    image_.setDotsPerMeterY(kDotsPerMetre);
    return;
  }
  // The old pixels are copied to the top left corner; a larger image shows the back colour in the
  // new area and a smaller one cuts off the rest.
  QImage next = blankImage(width, height, backColor());
  {
    QPainter copy(&next);
    copy.drawImage(0, 0, image_);
  }
  image_ = std::move(next);
}

const QImage& QtSurface::image() {
  endPainting();
  return image_;
}

QPainter& QtSurface::painter() {
  if (!painter_) {
    painter_ = std::make_unique<QPainter>(&image_);
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
  }
  return *painter_;
}

void QtSurface::endPainting() {
  if (!painter_) return;
  painter_->end();
  painter_.reset();
}

QtSurface::CachedFont& QtSurface::current() {
  // The pointer stays valid while other fonts are added, because std::map does not move its
  // entries. fontChanged() resets it, so the next use looks the font up again.
  if (current_) return *current_;
  const FontState& f = font();
  // The colour is left out of the key since it does not affect shape or size; drawText() sets it
  // on the pen each time.
  auto key = std::make_tuple(f.face, f.size, f.bold, f.italic, f.underline);
  auto found = fonts_.find(key);
  if (found == fonts_.end()) {
    // Every image of this surface has the same resolution, so the metrics stay valid.
    QFont qfont = makeFont(f.face, f.size, f.bold, f.italic, f.underline);
    QFontMetricsF metrics(qfont, &image_);
    const double ascent = metrics.ascent();
    const double height = metrics.ascent() + metrics.descent();
    found = fonts_.emplace(std::move(key), CachedFont{qfont, metrics, ascent, height, {}, {}}).first;
  }
  current_ = &found->second;
  return *current_;
}

bool QtSurface::knowsFace(std::string_view face) const { return isKnownFace(face); }

void QtSurface::fontChanged() { current_ = nullptr; }

void QtSurface::fill(Color back) {
  if (!keepsDrawing()) return;
  endPainting();
  image_.fill(colorRefToQColor(back));
}

double QtSurface::textWidth(std::string_view text) {
  // Widths of words once measured are kept; the bound keeps a huge page from growing it forever.
  constexpr size_t kMaxCachedWidths = 1 << 16;
  CachedFont& f = current();
  const std::string key(text);
  if (auto hit = f.widths.find(key); hit != f.widths.end()) return hit->second;
  const double width = f.metrics.horizontalAdvance(platform::text::toQString(text));
  // Clearing happens before the insertion, so the new width is kept. Only this font's widths are
  // dropped, and they are measured again when next needed.
  if (f.widths.size() >= kMaxCachedWidths) f.widths.clear();
  f.widths.emplace(key, width);
  return width;
}

double QtSurface::textHeight(std::string_view) { return current().height; }

void QtSurface::drawText(std::string_view text, double x, double y) {
  if (!keepsDrawing()) return;
  // Blanks show nothing unless they are underlined.
  if (!font().underline && text.find_first_not_of(' ') == std::string_view::npos) return;
  constexpr size_t kMaxCachedTexts = 1 << 14;
  CachedFont& f = current();
  const std::string key(text);
  auto found = f.shaped.find(key);
  if (found == f.shaped.end()) {
    // The clear must come before the emplace below, or it would destroy the entry that `found`
    // refers to.
    if (f.shaped.size() >= kMaxCachedTexts) f.shaped.clear();
    QStaticText shaped(platform::text::toQString(text));
    shaped.setTextFormat(Qt::PlainText);
    shaped.setPerformanceHint(QStaticText::AggressiveCaching);
    // Laying the text out with the same font that is set on the painter below spares Qt a new
    // layout at drawing time.
    shaped.prepare(QTransform(), f.font);
    found = f.shaped.emplace(key, std::move(shaped)).first;
  }
  QPainter& p = painter();
  p.setFont(f.font);
  p.setPen(colorRefToQColor(font().color));
  // For static text the position is the top left corner and not the baseline, so y is the top of
  // the line.
  p.drawStaticText(QPointF(x, y), found->second);
}

void QtSurface::line(int x1, int y1, int x2, int y2, Color color) {
  if (!keepsDrawing()) return;
  // Straight lines along an axis are clipped first, so that far-away end points cost nothing.
  if (y1 == y2 || x1 == x2) {
    if (x1 == x2 && y1 == y2) return;
    const bool across = y1 == y2;
    const int from = across ? x1 : y1;
    const int to = across ? x2 : y2;
    // The covered pixels are [from, to) walking toward `to`.
    const int low = from < to ? from : to + 1;
    // Both directions become an inclusive range low..high. From 6 to 3 gives 4..6, and from 0 to 5
    // gives 0..4; the end point is left out either way.
    const int high = from < to ? to - 1 : from;
    const int first = std::max(low, 0);
    const int last = std::min(high, (across ? image_.width() : image_.height()) - 1);
    if (first > last) return;
    if (across) {
      // Only the walking direction was clipped above; box() discards the line if its fixed
      // coordinate lies outside the image.
      box(first, y1, last, y1, color);
    } else {
      box(x1, first, x1, last, color);
    }
    return;
  }
  // Bresenham's walk from the first point, stopping before the second.
  QPolygon points;
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  // `err` tells which axis has to step next, and both may step in one round. From (0, 0) to (3, 1)
  // it starts at 2 and the walk visits (0, 0), (1, 0) and (2, 1), then reaches the end point and
  // stops.
  int err = dx + dy;
  int x = x1;
  int y = y1;
  while (x != x2 || y != y2) {
    if (x >= 0 && y >= 0 && x < image_.width() && y < image_.height()) points << QPoint(x, y);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  if (points.isEmpty()) return;
  QPainter& p = painter();
  p.setPen(QPen(colorRefToQColor(color), 0));
  p.drawPoints(points);
}

void QtSurface::box(int left, int top, int right, int bottom, Color color) {
  if (!keepsDrawing()) return;
  if (std::max(left, right) < 0 || std::max(top, bottom) < 0) return;
  // Corners may come in any order. A QRect built from two points includes both, so 1 to 3 spans
  // three pixels.
  const QRect area = QRect(QPoint(std::min(left, right), std::min(top, bottom)),
                           QPoint(std::max(left, right), std::max(top, bottom)))
                         .intersected(image_.rect());
  if (area.isEmpty()) return;
  painter().fillRect(area, colorRefToQColor(color));
}

void QtSurface::drawPicture(const Picture& picture, int x, int y, int width, int height) {
  if (!keepsDrawing()) return;
  const size_t pixels = static_cast<size_t>(std::max(picture.width, 0)) *
                        static_cast<size_t>(std::max(picture.height, 0));
  // The pixel count must match the stated size exactly, because the QImage below reads the
  // picture's memory directly without copying it.
  if (pixels == 0 || picture.argb.size() != pixels || width <= 0 || height <= 0) return;
  const QImage source(reinterpret_cast<const uchar*>(picture.argb.data()), picture.width,
                      picture.height, picture.width * 4, QImage::Format_ARGB32);
  painter().drawImage(QRect(x, y, width, height), source);
}

}  // namespace platform::gfx
