#pragma once
// A picture box: a child window that keeps what is drawn on it in a persistent image (it repaints
// from the image, never asks its owner), copies blocks of other pictures onto it plainly or
// stretched, shows a standard or a custom pointer and a tooltip, and reports mouse presses, moves
// and releases with button and shift codes and fractional pixel coordinates.

#include "platform/gfx/color.h"
#include "platform/ui/mouse.h"

#include <QCursor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

class PictureBox : public QWidget {
 public:
  explicit PictureBox(QWidget* parent = nullptr);

  // The background: shown where the image does not reach, and the colour clear() fills with.
  void setBackColor(gfx::Color color);
  gfx::Color backColor() const { return back_; }

  // The persistent image. It follows the window's size (kept pixels stay, new area takes the back
  // colour) unless an image was set whose size differs from the window's.
  const QImage& image() const { return image_; }
  void setImage(QImage image);
  void clear();  // the image at the window's size, all in the back colour

  // Copies that replace the destination pixels (no blending). Parts outside either picture are
  // skipped.
  void blockCopy(const QImage& source, int sourceX, int sourceY, int width, int height, int x, int y);
  void stretchCopy(const QImage& source, int sourceX, int sourceY, int sourceWidth, int sourceHeight, int x, int y,
                   int width, int height);

  // Pointer: the standard arrow, or the custom pointer once one is set.
  void setCustomPointer(const QCursor& cursor) { custom_ = cursor; }
  void useCustomPointer(bool on);
  bool usesCustomPointer() const { return useCustom_; }

  // Tooltip in system text; "" shows none.
  void setToolTipText(std::string_view text);
  const std::string& toolTipText() const { return tip_; }

  std::function<void(const MouseEvent&)> onMouseDown;
  std::function<void(const MouseEvent&)> onMouseMove;
  std::function<void(const MouseEvent&)> onMouseUp;
  std::function<void()> onResize;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  gfx::Color back_ = gfx::kWhite;
  QImage image_;
  std::optional<QCursor> custom_;
  bool useCustom_ = false;
  std::string tip_;
};

// Sets a widget's size and delivers its resize event before returning, also while the widget is
// hidden (the toolkit would otherwise hold the event back until it is shown). Code that sizes its
// children and relies on their resize handling uses this.
void resizeNow(QWidget* widget, int width, int height);

// Delivers the resize events the toolkit holds back for a hidden widget and its descendants,
// parents first (a parent's handler may size its children anew).
void deliverPendingResizes(QWidget* widget);

}  // namespace platform::ui
