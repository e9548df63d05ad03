/*
 * Moves one line of text up a strip and paints it over a saved copy of the window's picture. A
 * capture must come first, since painting does nothing without an image. Each step changes the
 * shared position, speed and colour, and the next draw shows them. A waiting text replaces the
 * current one only after that has left at the top.
 */
#include "main/informers/torvel_scroll.h"

#include "main/shell/mdlTime.h"
#include "platform/text/qstring.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace informers {

namespace {

std::int64_t wholeSecondNow() {
  const std::int64_t ms = mdlTime::CurrentClock().utcMs();
  // Rounds down below zero too: -1 ms gives second -1, not 0.
  return ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
}

std::string replaceAll(std::string text, std::string_view what, std::string_view with) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(what, from)) != std::string::npos; from = at + what.size()) {
    out.append(text, from, at - from);
    out += with;
  }
  out.append(text, from);
  return out;
}

}  // namespace

std::string TickerTextOf(std::string_view title) {
  // Inserted blanks are not scanned again within a pass: four blanks become two in the first and
  // one in the second.
  std::string s = replaceAll(replaceAll(std::string(title), "   ", " "), "  ", " ");
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

torvel_scroll::torvel_scroll(Measurer measurer) : measurer_(std::move(measurer)) {
  font_.setFamily("Liberation Sans");
  font_.setPixelSize(kFontPixelSize);
  if (!measurer_) {
    measurer_ = [font = font_](const std::string& text) {
      return QFontMetrics(font).size(Qt::TextSingleLine, platform::text::toQString(text));
    };
  }
}

int torvel_scroll::t(int percent) const { return static_cast<int>(std::nearbyint(h_ * percent / 100.0)); }

void torvel_scroll::TickerCaptureBackground(const QImage& window, int left, int top, int width, int height) {
  w_ = std::max(width, 0);
  h_ = std::max(height, 0);
  x_ = 0;
  // At least one pixel each way, because a QImage of zero size is null and cannot be painted on.
  background_ = QImage(std::max(w_, 1), std::max(h_, 1), QImage::Format_RGB32);
  background_.fill(Qt::white);
  if (!window.isNull()) {
    QPainter p(&background_);
    p.drawImage(0, 0, window, left, top, w_, h_);
  }
  image_ = background_.copy();
}

void torvel_scroll::TickerInit(const QImage& window, int left, int top, int width, int height) {
  TickerCaptureBackground(window, left, top, width, height);
  x_ = 0;
  TickerDraw();
}

void torvel_scroll::TickerSetText(const std::string& text) {
  pending_ = text;
  if (current_.empty()) current_ = text;
}

void torvel_scroll::measure() {
  const QSize size = measurer_(current_);
  cx_ = size.width();
  cy_ = size.height();
}

void torvel_scroll::TickerStep() {
  if (TickerMoving) {
    if (y_ >= t(60)) step_ = 4;
    else if (y_ >= t(55)) step_ = 3;
    else if (y_ >= t(50)) step_ = 2;
    else if (y_ >= t(40)) step_ = 1;
    else if (y_ >= t(35)) step_ = 2;
    else if (y_ > t(30)) step_ = 3;
    else step_ = 4;
    if (y_ >= -cy_) {
      y_ -= step_;
      fore_ = TickerColor(y_);
      if (!pending_.empty()) nextPending_ = true;
    }
    // The first step of a new strip ends here: y_ and cy_ are 0, so y_ drops below 0, the text
    // goes to the bottom and is measured.
    if (y_ <= -cy_) {
      x_ = 0;
      y_ = h_;
      if (!pending_.empty()) {
        current_ = pending_;
        measure();
        pending_.clear();
        nextPending_ = false;
      }
    }
    // With a height of 100 and cy_ 34 the text rests at 33 + 8 = 41. A waiting text keeps
    // nextPending_ set, so the old one passes without resting.
    if (y_ <= static_cast<int>(std::floor(h_ / 2.0 - cy_ / 2.0)) + 8 && !nextPending_) TickerMoving = false;
    return;
  }
  if (TickerHoverState == 2) {
    // A strip of 300 and a text of 420 slide to -125; a text narrower than the strip stays put.
    if (x_ >= w_ - cx_) x_ -= 5;
    hoverSecond_ = wholeSecondNow();
  } else if (TickerHoverState == 1) {
    if (wholeSecondNow() - hoverSecond_ >= 1) {
      if (x_ < 0) x_ += 5;
      else TickerHoverState = 0;
    }
  }
}

// Darkest at the middle, paler towards both edges: with height 100 and cy_ 34, y 33 gives 99, 99,
// 99 and y 100 gives 179, 189, 188.
QColor torvel_scroll::TickerColor(int y) const {
  const double mid = std::floor(h_ / 2.0 - cy_ / 2.0);
  const double h = h_ > 0 ? h_ : 1;
  double r, g, b;
  if (mid > y + step_) {
    const double e = (mid + y) / h;
    r = 218 - 183 * e, g = 234 - 214 * e, b = 232 - 212 * e;
  } else {
    const double f = 1 - (y - mid) / h;
    r = 218 - 119 * f, g = 234 - 135 * f, b = 232 - 133 * f;
  }
  // Far outside the strip the formulas leave 0..255; the colour stays a colour.
  const auto clamp = [](double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); };
  return QColor(clamp(r), clamp(g), clamp(b));
}

void torvel_scroll::TickerDraw() {
  if (image_.isNull()) return;
  QPainter p(&image_);
  p.drawImage(0, 0, background_);
  if (!current_.empty()) {
    p.setFont(font_);
    p.setPen(fore_);
    const QFontMetrics metrics(font_);
    // y_ is the text's top, while drawText wants the baseline.
    p.drawText(x_, y_ + metrics.ascent(), platform::text::toQString(current_));
  }
  p.end();
  if (onPainted) onPainted(image_);
}

void torvel_scroll::TickerDone() { background_ = QImage(); }

}  // namespace informers
