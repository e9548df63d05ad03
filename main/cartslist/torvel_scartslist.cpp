/*
 * Wraps the list widget in a frame picture that follows the list's height, and relays its mouse
 * events to the host. The list sets its own height when filled and signals completion; that
 * redraws the frame, which in turn sets the list's width. Clearing the list signals nothing, so
 * the frame keeps its size until the next fill.
 */
#include "main/cartslist/torvel_scartslist.h"

#include "main/html/frame_pieces.h"

#include <QMouseEvent>
#include <QPainter>

namespace cartslist {

torvel_scartslist::torvel_scartslist(ListData data, QWidget* parent)
    : QWidget(parent), list_(new torvel_cartslist(std::move(data), this)) {
  list_->move(kListInset, kListInset);
  // With the list at (18, 18), its point (5, 10) is reported as (23, 28).
  auto moved = [this](const platform::ui::MouseEvent& e) {
    return e.moved(static_cast<float>(list_->x()), static_cast<float>(list_->y()));
  };
  auto& l = list_->events();
  l.MouseDown = [this, moved](int index, const platform::ui::MouseEvent& e) {
    if (events_.MouseDown) events_.MouseDown(index, moved(e));
  };
  l.MouseMove = [this, moved](int index, const platform::ui::MouseEvent& e) {
    if (events_.MouseMove) events_.MouseMove(index, moved(e));
  };
  l.MouseUp = [this, moved](int index, const platform::ui::MouseEvent& e) {
    if (events_.MouseUp) events_.MouseUp(index, moved(e));
  };
  l.Complete = [this](int height) {
    // The frame is resized first, so the host's handler already finds it at its new height; the
    // height passed on is still the list's own.
    DrawFrame();
    if (events_.Complete) events_.Complete(height);
  };
  DrawFrame();
}

void torvel_scartslist::DrawFrame() {
  // The resize below can re-enter through resizeEvent; the flag stops that nested call.
  if (width() == 0 || drawing_frame_) return;
  drawing_frame_ = true;
  const int W = width();
  // The list alone decides the height: 100 px of list gives 140, whatever height the host set.
  const int H = list_->height() + kListInset + kBelowList;
  resize(W, H);
  const auto& p = html::framePieces();
  const int t = html::FramePieces::kThickness;
  drawing_ = QImage(W, H, QImage::Format_RGB32);
  drawing_.fill(Qt::white);
  QPainter painter(&drawing_);
  painter.drawImage(0, 0, p.leftTop);
  painter.drawImage(W - t, 0, p.rightTop);
  painter.drawImage(0, H - t, p.leftBottom);
  painter.drawImage(W - t, H - t, p.rightBottom);
  painter.drawImage(QRect(t, 0, W - 2 * t, t), p.centreTop);
  painter.drawImage(QRect(0, t, t, H - 2 * t), p.leftMiddle);
  painter.drawImage(QRect(t, H - t, W - 2 * t, t), p.centreBottom);
  painter.drawImage(QRect(W - t, t, t, H - 2 * t), p.rightMiddle);
  painter.end();
  // Only the width changes here; entries already placed are not laid out again.
  list_->resize(W - 2 * kListInset, list_->height());
  drawing_frame_ = false;
  update();
}

void torvel_scartslist::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  DrawFrame();
}

void torvel_scartslist::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (drawing_.isNull()) {
    painter.fillRect(rect(), Qt::white);
    return;
  }
  painter.drawImage(0, 0, drawing_);
}

// Presses on the list are handled there, so those arriving here fell on the margin and count as
// background, entry 0.
void torvel_scartslist::mousePressEvent(QMouseEvent* event) {
  if (events_.MouseDown) events_.MouseDown(0, platform::ui::fromQt(*event));
}
void torvel_scartslist::mouseMoveEvent(QMouseEvent* event) {
  if (events_.MouseMove) events_.MouseMove(0, platform::ui::fromQt(*event));
}
void torvel_scartslist::mouseReleaseEvent(QMouseEvent* event) {
  if (events_.MouseUp) events_.MouseUp(0, platform::ui::fromQt(*event));
}

}  // namespace cartslist
