/*
 * Paints the window from a persistent image: setters and copies change the stored state, then
 * request a repaint. Mouse events go through fromQt to optional callbacks. The free functions push
 * out resize events that Qt holds back for hidden widgets, which lets resizeEvent bring the image
 * to size before anything is shown.
 */
#include "platform/ui/picture_box.h"

#include "platform/gfx/surface_qt.h"
#include "platform/text/qstring.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace platform::ui {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  // Qt does not erase the background under this attribute, so paintEvent has to cover the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);  // moves are reported without a button held, as the program expects
}

void PictureBox::setBackColor(gfx::Color color) {
  back_ = color;
  update();
}

void PictureBox::setImage(QImage image) {
  image_ = std::move(image);
  update();
}

void PictureBox::clear() {
  // At least 1 by 1, because an image with a zero side is null and stretchCopy would ignore every
  // copy onto it.
  image_ = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
  image_.fill(gfx::colorRefToQColor(back_));
  update();
}

void PictureBox::blockCopy(const QImage& source, int sourceX, int sourceY, int width, int height, int x, int y) {
  stretchCopy(source, sourceX, sourceY, width, height, x, y, width, height);
}

void PictureBox::stretchCopy(const QImage& source, int sourceX, int sourceY, int sourceWidth, int sourceHeight, int x,
                             int y, int width, int height) {
  if (image_.isNull() || source.isNull() || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
  QPainter painter(&image_);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QRectF(x, y, width, height), source, QRectF(sourceX, sourceY, sourceWidth, sourceHeight));
  painter.end();
  update(QRect(x, y, width, height));
}

void PictureBox::useCustomPointer(bool on) {
  // The custom pointer takes effect only here. Storing another one later does not change the one
  // shown until this is called again.
  useCustom_ = on && custom_.has_value();
  setCursor(useCustom_ ? *custom_ : QCursor(Qt::ArrowCursor));
}

void PictureBox::setToolTipText(std::string_view text) {
  if (tip_ == text) return;
  tip_ = std::string(text);
  setToolTip(text::toQString(tip_));
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), gfx::colorRefToQColor(back_));
  if (!image_.isNull()) painter.drawImage(0, 0, image_);
}

void PictureBox::resizeEvent(QResizeEvent* event) {
  const QSize old = event->oldSize();
  // The image follows while it had the window's old size: 100x80 in a 100x80 window grows with it,
  // but a 50x50 picture there stays as it is. A null image or an invalid old size also counts as
  // following.
  const bool followsWindow = image_.isNull() || !old.isValid() || image_.size() == old;
  if (followsWindow && width() > 0 && height() > 0 && image_.size() != size()) {
    QImage grown(size(), QImage::Format_RGB32);
    grown.fill(gfx::colorRefToQColor(back_));
    if (!image_.isNull()) {
      QPainter painter(&grown);
      painter.drawImage(0, 0, image_);
    }
    image_ = std::move(grown);
  }
  // Called after the image is replaced, so the owner can draw at the new size at once.
  if (onResize) onResize();
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
  if (onMouseDown) onMouseDown(fromQt(*event));
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
  if (onMouseMove) onMouseMove(fromQt(*event));
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
  if (onMouseUp) onMouseUp(fromQt(*event));
}

void resizeNow(QWidget* widget, int width, int height) {
  const QSize old = widget->size();
  widget->resize(width, height);
  // A visible widget has already had its event by now; the attribute is set only while Qt still
  // owes one.
  if (!widget->testAttribute(Qt::WA_PendingResizeEvent)) return;
  // Cleared before sending, so that Qt does not deliver the same resize again on show.
  widget->setAttribute(Qt::WA_PendingResizeEvent, false);
  QResizeEvent event(widget->size(), old);
  QApplication::sendEvent(widget, &event);
}

void deliverPendingResizes(QWidget* widget) {
  if (!widget) return;
  if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
    widget->setAttribute(Qt::WA_PendingResizeEvent, false);
    // The size before the held-back resize is not known here, so an invalid one is passed, which
    // resizeEvent accepts.
    QResizeEvent event(widget->size(), QSize(-1, -1));
    QApplication::sendEvent(widget, &event);
  }
  // The children are listed after the parent's handler has run, so those it has just created are
  // included.
  for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) deliverPendingResizes(child);
}

}  // namespace platform::ui
