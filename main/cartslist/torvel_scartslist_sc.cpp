/*
 * Scrolls a framed list inside a fixed window by moving the frame to minus the scroll offset.
 * Mouse events from the frame and from the window itself lead to the same press, move and release
 * steps, which share the offset, speed and press point in state_. A release that is no click turns
 * the last drag speed into a glide, which goes from timer step to timer step until it reaches an
 * end, runs out of speed or is asked to stop. measure() brings the limits up to date after a
 * change of height.
 */
#include "main/cartslist/torvel_scartslist_sc.h"
#include "platform/gfx/surface_qt.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace cartslist {
namespace {

using platform::ui::MouseEvent;

constexpr platform::gfx::Color kContainerBack = 0xE8EADA;  // RGB(218, 234, 232)

// In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
std::int64_t roundPixel(double value) { return static_cast<std::int64_t>(std::nearbyint(value)); }

QImage indicatorPicture() {
  QImage image(torvel_scartslist_sc::kIndicatorWidth, torvel_scartslist_sc::kIndicatorHeight, QImage::Format_RGB32);
  image.fill(QColor(0xDA, 0xEA, 0xE8));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QColor(0x8C, 0xA8, 0xA3));
  painter.setBrush(QColor(0xB4, 0xCB, 0xC7));
  // The half-pixel offsets centre the one-pixel outline on whole pixels: 4.5 to 11.5 across and
  // 0.5 to 17.5 down, inside the 16 by 18 picture.
  painter.drawRoundedRect(QRectF(4.5, 0.5, 7, 17), 3.5, 3.5);
  return image;
}

}  // namespace

torvel_scartslist_sc::torvel_scartslist_sc(ListData data, platform::ui::Scheduler& scheduler, double dragThreshold,
                                           QWidget* parent)
    : QWidget(parent),
      scheduler_(scheduler),
      threshold_(dragThreshold),
      frame_(new torvel_scartslist(std::move(data), this)),
      pScroll_(new platform::ui::PictureBox(this)),
      buttonLoop_(state_, scheduler, [this] { Apply(); }) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, platform::gfx::colorRefToQColor(kContainerBack));
  setPalette(palette);
  setAutoFillBackground(true);
  pScroll_->setBackColor(kContainerBack);
  pScroll_->resize(kIndicatorWidth, kIndicatorHeight);
  pScroll_->setImage(indicatorPicture());

  // The frame moves with the content; the pointer is measured in the window, which does not.
  auto inWindow = [this](const MouseEvent& e) { return e.moved(0, static_cast<float>(frame_->y())); };
  auto& f = frame_->events();
  f.MouseDown = [this, inWindow](int index, const MouseEvent& e) { press(index, inWindow(e)); };
  f.MouseMove = [this, inWindow](int, const MouseEvent& e) { move(inWindow(e)); };
  f.MouseUp = [this, inWindow](int index, const MouseEvent& e) { release(index, inWindow(e)); };
  f.Complete = [this](int) { measure(); };
  measure();
}

torvel_scartslist_sc::~torvel_scartslist_sc() {
  // A pending step calls back into this object, so it must not outlive it. ScrollStop is not
  // raised for a glide cut off here.
  if (glideTask_ != 0) scheduler_.cancel(glideTask_);
  buttonLoop_.cancel();
}

void torvel_scartslist_sc::AddLines(const StringArray& sName, const StringArray& sCart,
                                    const VbArray<std::int32_t>& lImage, const VbArray<std::int32_t>& lIndex) {
  frame_->AddLines(sName, sCart, lImage, lIndex);
  // The reset comes before measure(), which moves the frame to the new offset.
  state_.ScrollOffset = 0;
  state_.Speed = 0;
  measure();
}

void torvel_scartslist_sc::ScrollUpStart() {
  state_.UpHeld = true;
  state_.HoldStartTick = scheduler_.nowMs();
  buttonLoop_.start();
}

void torvel_scartslist_sc::ScrollDownStart() {
  state_.DownHeld = true;
  state_.HoldStartTick = scheduler_.nowMs();
  buttonLoop_.start();
}

void torvel_scartslist_sc::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The indicator is placed from the frame's width, so the frame has to take the window's width
  // first.
  platform::ui::resizeNow(frame_, width(), frame_->height());
  pScroll_->move(frame_->width() - kIndicatorWidth - kIndicatorRight, pScroll_->y());
  measure();
}

// std::clamp needs an upper bound no lower than the lower one, hence the max with 0 for a list
// shorter than the window.
void torvel_scartslist_sc::measure() {
  state_.VisibleHeight = height();
  state_.SheetHeight = frame_->height();
  state_.ScrollLocked = state_.VisibleHeight >= state_.SheetHeight;
  pScroll_->setVisible(!state_.ScrollLocked);
  // A shorter list keeps no offset beyond its end.
  state_.ScrollOffset = std::clamp<std::int64_t>(state_.ScrollOffset, 0, std::max<std::int64_t>(0, state_.maxOffset()));
  Apply();
}

int torvel_scartslist_sc::indicatorTop() const {
  return state_.indicatorTop(kIndicatorHeight, kIndicatorMargin);
}

void torvel_scartslist_sc::Apply() {
  frame_->move(0, static_cast<int>(-state_.ScrollOffset));
  pScroll_->move(pScroll_->x(), indicatorTop());
  pScroll_->raise();
}

void torvel_scartslist_sc::mousePressEvent(QMouseEvent* event) { press(0, platform::ui::fromQt(*event)); }
void torvel_scartslist_sc::mouseMoveEvent(QMouseEvent* event) { move(platform::ui::fromQt(*event)); }
void torvel_scartslist_sc::mouseReleaseEvent(QMouseEvent* event) { release(0, platform::ui::fromQt(*event)); }

void torvel_scartslist_sc::press(int, const MouseEvent& e) {
  // A press during a glide is recorded at -3200 on both axes. A release at x = 100 is then 3300
  // away from it, far beyond a usual drag threshold, so it does not count as a click.
  state_.PressX = gliding_ ? kGlidePress : e.x;
  state_.PressY = gliding_ ? kGlidePress : e.y;
  if (state_.Pressed)
    stopRequest_ = true;
  else
    state_.Pressed = true;
}

void torvel_scartslist_sc::move(const MouseEvent& e) {
  const bool withinThreshold =
      std::abs(e.x - state_.PressX) < threshold_ && std::abs(e.y - state_.PressY) < threshold_;
  if (state_.ScrollLocked || (state_.Pressed && withinThreshold)) return;
  if (!state_.Pressed) {
    state_.LastDragY = -1;
    return;
  }
  // -1 means there is no earlier drag point. The first step then measures from the pointer itself
  // and gets speed 0, so the list does not jump by the threshold distance.
  if (state_.LastDragY == -1) state_.LastDragY = roundPixel(e.y);
  // A pointer going up from 200 to 190 gives speed 10, and the offset grows by 10. The last such
  // speed is what a glide starts with.
  state_.Speed = roundPixel(-(e.y - static_cast<double>(state_.LastDragY)));
  state_.LastDragY = roundPixel(e.y);
  state_.ScrollOffset += state_.Speed;
  if (state_.ScrollOffset < 0) {
    state_.ScrollOffset = 0;
  } else if (state_.ScrollOffset >= state_.maxOffset()) {
    state_.ScrollOffset = state_.maxOffset();
  } else {
    Apply();
  }
}

void torvel_scartslist_sc::release(int index, const MouseEvent& e) {
  state_.UpHeld = false;
  state_.DownHeld = false;
  if (!state_.Pressed) return;
  stopRequest_ = false;
  state_.Pressed = false;
  const bool still = std::abs(e.x - state_.PressX) < threshold_ && std::abs(e.y - state_.PressY) < threshold_;
  if (still && index > 0) {
    if (events_.EntryClick) events_.EntryClick(index);
    return;
  }
  if (state_.ScrollLocked) return;
  // A glide still running ends before the new one starts, so hosts see its stop first.
  if (gliding_) endGlide(false);
  gliding_ = true;
  if (events_.ScrollStart) events_.ScrollStart();
  // ScrollStart runs host code, so the glide is checked again before its first step.
  if (gliding_) glidePass();
}

void torvel_scartslist_sc::glidePass() {
  // The speed drops before it is applied: a release at speed 3 moves the list by 2, 1 and 0
  // pixels, and the check after the third step ends the glide, unless an end of the list comes
  // first.
  state_.Speed += state_.Speed < 0 ? 1 : -1;
  state_.ScrollOffset = std::clamp<std::int64_t>(state_.ScrollOffset + state_.Speed, 0,
                                                 std::max<std::int64_t>(0, state_.maxOffset()));
  Apply();
  glideTask_ = scheduler_.callAfter(kGlideStepMs, [this] { glideCheck(); });
}

void torvel_scartslist_sc::glideCheck() {
  // This task has just fired, so its id is cleared to keep endGlide() from cancelling it.
  glideTask_ = 0;
  const bool ended = state_.ScrollOffset == 0 || state_.ScrollOffset >= state_.maxOffset() || state_.Speed == 0 ||
                     stopRequest_;
  if (ended)
    endGlide(true);
  else
    glidePass();
}

void torvel_scartslist_sc::endGlide(bool resetSpeed) {
  if (glideTask_ != 0) scheduler_.cancel(glideTask_);
  glideTask_ = 0;
  gliding_ = false;
  // gliding_ is already false when the host is told, while the last speed can still be read from
  // state().
  if (events_.ScrollStop) events_.ScrollStop();
  if (resetSpeed) state_.Speed = 0;
}

}  // namespace cartslist
