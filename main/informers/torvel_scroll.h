#pragma once
// The news strip's painter: one line of large text that rises from the bottom of the strip, slows
// down near the middle, rests there, and leaves at the top when the next text waits. A text wider
// than the strip slides left while the mouse rests over it, and back when the mouse has left.
//
// The strip draws on its own persistent image; the background is the copy of the window's picture
// under the strip. The window calls TickerStep and TickerDraw every 20 ms while the text moves or
// slides, and nothing at rest.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>
#include <string>

namespace informers {

class torvel_scroll {
 public:
  // The extent of a text in the ticker font (tests give their own).
  using Measurer = std::function<QSize(const std::string& text)>;

  static constexpr int kFontPixelSize = 29;  // 21.75 pt at 96 dpi, rounded to whole points (22)
  static constexpr QRgb kDefaultForeColor = qRgb(218, 234, 232);

  explicit torvel_scroll(Measurer measurer = {});

  // Takes the strip's size and the window's picture under it (from (left, top) of `window`).
  void TickerCaptureBackground(const QImage& window, int left, int top, int width, int height);
  // The same, then x = 0 and a repaint; every resize of the window.
  void TickerInit(const QImage& window, int left, int top, int width, int height);
  void TickerSetText(const std::string& text);
  void TickerStep();
  void TickerDraw();
  QColor TickerColor(int y) const;
  // Drops the background.
  void TickerDone();

  // The window's side of the state.
  bool TickerMoving = false;
  std::int32_t TickerHoverState = 0;  // 0 idle, 2 mouse over the strip, 1 mouse gone

  // The painted strip; called after every TickerDraw.
  std::function<void(const QImage& strip)> onPainted;

  const QImage& image() const { return image_; }
  const QFont& font() const { return font_; }
  const std::string& currentText() const { return current_; }
  const std::string& pendingText() const { return pending_; }
  int x() const { return x_; }
  int y() const { return y_; }
  int cx() const { return cx_; }
  int cy() const { return cy_; }
  int height() const { return h_; }
  QColor foreColor() const { return fore_; }
  // The rounded share of the strip's height, in pixels (60 gives t60).
  int t(int percent) const;

 private:
  void measure();

  Measurer measurer_;
  QFont font_;
  QImage background_, image_;
  int w_ = 0, h_ = 0;
  std::string current_, pending_;
  int cx_ = 0, cy_ = 0, x_ = 0, y_ = 0, step_ = 0;
  bool nextPending_ = false;
  std::int64_t hoverSecond_ = 0;  // the clock's whole second of the last hover step
  QColor fore_{kDefaultForeColor};
};

// The strip's text of a row's title: runs of three blanks, then pairs, become one; trimmed.
std::string TickerTextOf(std::string_view title);

}  // namespace informers
