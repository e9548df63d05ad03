/*
 * Scrolls a tall panel inside a lower window by moving the panel to minus the scroll offset. Mouse
 * events from the window and from the panel meet in press, move and release, which work in window
 * coordinates and share one scroll state with the button loop. A drag changes the offset directly,
 * and its last speed starts a glide that runs as a chain of timer steps. Whenever the page or the
 * window changes size, measure brings the limits and the offset up to date.
 */
#include "main/html/torvel_shtml_sc.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace html {
namespace {

using platform::ui::MouseEvent;

// The window behind the sheet, the colour the panel's frame fades into.
constexpr platform::gfx::Color kContainerBack = 0xE8EADA;

// Pixels are whole; halves go to the even neighbour.
std::int64_t roundPixel(double value) { return static_cast<std::int64_t>(std::nearbyint(value)); }

// The fill is the window colour kContainerBack with its bytes in red, green, blue order, so the
// area around the rounded bar blends in. The half-pixel coordinates centre the one-pixel outline
// on whole pixels.
QImage indicatorPicture() {
  QImage image(torvel_shtml_sc::kIndicatorWidth, torvel_shtml_sc::kIndicatorHeight, QImage::Format_RGB32);
  image.fill(QColor(0xDA, 0xEA, 0xE8));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QColor(0x8C, 0xA8, 0xA3));
  painter.setBrush(QColor(0xB4, 0xCB, 0xC7));
  painter.drawRoundedRect(QRectF(4.5, 0.5, 7, 17), 3.5, 3.5);
  return image;
}

}  // namespace

torvel_shtml_sc::torvel_shtml_sc(ShellServices& shell, QWidget* parent)
    : QWidget(parent),
      shell_(shell),
      panel_(new torvel_shtml(shell, this)),
      pScroll_(new platform::ui::PictureBox(this)),
      buttonLoop_(state_, shell.scheduler(), [this] { ApplyScrollOffset(); }) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, platform::gfx::colorRefToQColor(kContainerBack));
  setPalette(palette);
  setAutoFillBackground(true);
  pScroll_->setBackColor(kContainerBack);
  pScroll_->resize(kIndicatorWidth, kIndicatorHeight);
  pScroll_->setImage(indicatorPicture());
  pScroll_->raise();

  auto& p = panel_->events();
  // The panel moves with the sheet; the pointer is measured in the window, which does not.
  auto inWindow = [this](const MouseEvent& e) { return e.moved(0, static_cast<float>(panel_->y())); };
  p.MouseDown = [this, inWindow](const MouseEvent& e) { press(inWindow(e)); };
  p.MouseMove = [this, inWindow](const MouseEvent& e) { move(inWindow(e)); };
  p.MouseUp = [this, inWindow](const MouseEvent& e) { release(inWindow(e)); };
  p.Complete = [this](Long) { measure(); };
  p.HyperlinkClick = [this](const std::string& href, const std::string& path) {
    if (events_.HyperlinkClick) events_.HyperlinkClick(href, path);
  };
  // A release on a link ends the press: the next drag scrolls.
  p.LinkReleased = [this] {
    // The control raises no MouseUp for a link, so release does not run. If Pressed stayed set,
    // the next press would count as a second one and block scrolling.
    state_.Pressed = false;
    state_.ScrollBlocked = false;
  };
  measure();
}

torvel_shtml_sc::~torvel_shtml_sc() {
  // The waiting step captures this, so it must not run after destruction. No ScrollStop is raised
  // here.
  if (glideTask_ != 0) shell_.scheduler().cancel(glideTask_);
  buttonLoop_.cancel();
}

void torvel_shtml_sc::LoadHTML(std::string_view sHTML, bool bAllImagesInCentre, int iTableBorderWidth,
                               std::int64_t lCartIndex) {
  // A running glide ends first, so a ScrollStop handler still sees the old page and cart index.
  if (gliding_) endGlide(true);
  state_.Pressed = false;
  state_.ScrollBlocked = false;
  panel_->LoadHTML(sHTML, bAllImagesInCentre, iTableBorderWidth);
  // Loading raises Complete, and measure then keeps the old offset within the new range; the new
  // page has to start at the top, so the offset is cleared afterwards.
  state_.ScrollOffset = 0;
  state_.Speed = 0;
  state_.CartIndex = lCartIndex;
  placeSheet();
}

void torvel_shtml_sc::ScrollUpStart() {
  state_.UpHeld = true;
  // The hold time counts from here, so each new hold starts again at the slow end.
  state_.HoldStartTick = shell_.scheduler().nowMs();
  buttonLoop_.start();
}

void torvel_shtml_sc::ScrollDownStart() {
  state_.DownHeld = true;
  state_.HoldStartTick = shell_.scheduler().nowMs();
  buttonLoop_.start();
}

void torvel_shtml_sc::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The panel takes its new width first, because its height may follow from it and measure reads
  // that height. In a window 400 wide the indicator then stands at x = 400 - 16 - 4 = 380.
  platform::ui::resizeNow(panel_, width(), panel_->height());
  pScroll_->move(panel_->width() - kIndicatorWidth - kIndicatorRight, pScroll_->y());
  measure();
}

void torvel_shtml_sc::measure() {
  state_.VisibleHeight = height();
  state_.SheetHeight = panel_->height();
  // A sheet that fits exactly counts as locked too: at 500 in 500 there is nothing to scroll and
  // the indicator is hidden.
  state_.ScrollLocked = state_.VisibleHeight >= state_.SheetHeight;
  pScroll_->setVisible(state_.VisibleHeight < state_.SheetHeight);
  // A new size keeps the sheet where it was, within the new range.
  state_.ScrollOffset = std::clamp<std::int64_t>(state_.ScrollOffset, 0, std::max<std::int64_t>(0, state_.maxOffset()));
  placeSheet();
}

int torvel_shtml_sc::indicatorTop() const {
  return state_.indicatorTop(kIndicatorHeight, kIndicatorMargin);
}

void torvel_shtml_sc::placeSheet() {
  // Offset 120 puts the panel's top at -120, so the window shows the sheet from its pixel 120
  // down.
  panel_->move(0, static_cast<int>(-state_.ScrollOffset));
  pScroll_->move(pScroll_->x(), indicatorTop());
  pScroll_->raise();
}

void torvel_shtml_sc::ApplyScrollOffset() {
  // While a second press blocks scrolling, the offset may still change but the sheet stays put.
  if (state_.ScrollBlocked) return;
  placeSheet();
}

void torvel_shtml_sc::mousePressEvent(QMouseEvent* event) { press(platform::ui::fromQt(*event)); }
void torvel_shtml_sc::mouseMoveEvent(QMouseEvent* event) { move(platform::ui::fromQt(*event)); }
void torvel_shtml_sc::mouseReleaseEvent(QMouseEvent* event) { release(platform::ui::fromQt(*event)); }

void torvel_shtml_sc::press(const MouseEvent& e) {
  state_.PressX = e.x;
  state_.PressY = e.y;
  if (state_.ScrollLocked) return;
  // A press that arrives before the last one was released, such as from a second button, blocks
  // the sheet until a release.
  if (state_.Pressed) {
    state_.ScrollBlocked = true;
  } else {
    state_.Pressed = true;
  }
}

void torvel_shtml_sc::move(const MouseEvent& e) {
  const double t = shell_.DragThreshold();
  // Both distances must be below the threshold, so a long move along either axis alone is enough
  // to start a drag.
  const bool withinThreshold = std::abs(e.x - state_.PressX) < t && std::abs(e.y - state_.PressY) < t;
  if ((state_.Pressed && withinThreshold) || state_.ScrollLocked) return;
  if (!state_.Pressed) {
    state_.LastDragY = -1;
    return;
  }
  // With no earlier position, the drag starts from the current one and the first speed is 0, so
  // the sheet does not jump by the threshold. A later move from y = 200 to 190 gives speed 10 and
  // raises the offset by 10.
  if (state_.LastDragY == -1) state_.LastDragY = roundPixel(e.y);
  state_.Speed = roundPixel(-(e.y - static_cast<double>(state_.LastDragY)));
  state_.LastDragY = roundPixel(e.y);
  state_.ScrollOffset += state_.Speed;
  if (state_.ScrollOffset < 0) {
    state_.ScrollOffset = 0;
  } else if (state_.ScrollOffset >= state_.maxOffset()) {
    state_.ScrollOffset = state_.maxOffset();
  } else {
    ApplyScrollOffset();
  }
}

void torvel_shtml_sc::release(const MouseEvent& e) {
  // Any release also ends a button scroll, even when no press was recorded.
  state_.DownHeld = false;
  state_.UpHeld = false;
  if (!state_.Pressed) return;
  state_.ScrollBlocked = false;
  state_.Pressed = false;
  const double t = shell_.DragThreshold();
  const bool click = std::abs(e.x - state_.PressX) < t && std::abs(e.y - state_.PressY) < t && e.button > 0;
  if (click || state_.ScrollLocked) return;
  // A glide still running ends before the new one starts, so hosts see its stop first.
  if (gliding_) endGlide(false);
  gliding_ = true;
  if (events_.ScrollStart) events_.ScrollStart();
  // A ScrollStart handler may load a page, which ends the glide; the flag is therefore checked
  // again.
  if (gliding_) glidePass();
}

void torvel_shtml_sc::glidePass() {
  // A drag released at speed 5 moves the sheet by 4 at once, then by 3, 2 and 1 in steps 40 ms
  // apart, 10 pixels in all unless a limit comes first.
  state_.Speed += state_.Speed < 0 ? 1 : -1;
  state_.ScrollOffset = std::clamp<std::int64_t>(state_.ScrollOffset + state_.Speed, 0,
                                                 std::max<std::int64_t>(0, state_.maxOffset()));
  ApplyScrollOffset();
  glideTask_ = shell_.scheduler().callAfter(kGlideStepMs, [this] { glideCheck(); });
}

void torvel_shtml_sc::glideCheck() {
  // This task has already run, so its id is cleared before endGlide could cancel it.
  glideTask_ = 0;
  const bool ended = state_.ScrollOffset >= state_.maxOffset() || state_.Speed == 0 || state_.ScrollOffset == 0 ||
                     state_.ScrollBlocked;
  if (ended) {
    endGlide(true);
  } else {
    glidePass();
  }
}

void torvel_shtml_sc::endGlide(bool resetSpeed) {
  if (glideTask_ != 0) shell_.scheduler().cancel(glideTask_);
  glideTask_ = 0;
  // The flag falls before ScrollStop is raised, so a handler that loads a page does not end the
  // same glide twice.
  gliding_ = false;
  if (events_.ScrollStop) events_.ScrollStop();
  if (resetSpeed) state_.Speed = 0;
}

}  // namespace html
