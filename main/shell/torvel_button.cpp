/*
 * Draws one of three pictures and turns mouse events into callbacks. A press shows the pressed
 * picture and clicks; then either tmrState restores the normal picture, or tmrRepeateRate goes on
 * clicking until the release. The repeat rate decides which timer a press starts, and the disabled
 * state mutes clicks and keeps its own picture.
 */
#include "main/shell/torvel_button.h"

#include "platform/ui/resources.h"

#include <QMouseEvent>
#include <QPainter>

#include <string>

torvel_button::torvel_button(platform::ui::Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), tmrState(scheduler, kPressedMs), tmrRepeateRate(scheduler, 0) {
  // Works once per press, as the tick switches its own timer off.
  tmrState.onTick = [this] {
    if (!disabled_) show(0);
    tmrState.setEnabled(false);
  };
  tmrRepeateRate.onTick = [this] {
    if (!disabled_ && Click) Click();
  };
}

void torvel_button::LoadResPictures(std::string_view ResName, bool State0, bool State1, bool, bool State3) {
  // The holder index differs from the name suffix for the disabled picture: suffix 3 goes to
  // holder 2.
  const std::pair<bool, std::pair<int, char>> loads[] = {{State0, {0, '0'}}, {State1, {1, '1'}}, {State3, {2, '3'}}};
  for (const auto& [wanted, what] : loads) {
    if (!wanted) continue;
    QImage picture = platform::ui::bitmapResource(std::string(ResName) + what.second);
    if (picture.isNull()) continue;  // a missing picture leaves its holder empty
    resize(picture.size());
    pictures_[what.first] = std::move(picture);
  }
  show(0);
}

void torvel_button::SetState0() { show(0); }
void torvel_button::SetState1() { show(1); }

void torvel_button::EnableDisable(bool state) {
  if (state == !disabled_) return;
  disabled_ = !state;
  show(disabled_ ? 2 : 0);
}

void torvel_button::RepeateRate(int lRate) {
  repeatRate_ = lRate;
  tmrRepeateRate.setInterval(lRate);
}

// Hides QWidget::show() for calls made through this class.
void torvel_button::show(int picture) {
  shown_ = picture;
  repaint();  // this widget only: nothing else runs in between
}

void torvel_button::paintEvent(QPaintEvent*) {
  const QImage& picture = pictures_[shown_];
  if (picture.isNull()) return;
  QPainter(this).drawImage(0, 0, picture);
}

void torvel_button::mousePressEvent(QMouseEvent*) {
  // Reported even when the button is disabled, unlike Click.
  if (MouseDown) MouseDown();
  if (disabled_) return;
  show(1);
  if (repeatRate_ <= 0) {
    if (!keepPressed_) {
      // Off and on again restarts the wait, so it counts from the latest press.
      tmrState.setEnabled(false);
      tmrState.setEnabled(true);
    }
  } else {
    tmrRepeateRate.setEnabled(true);
  }
  // Last, so the handler finds the picture and timers already set.
  if (Click) Click();
}

void torvel_button::mouseReleaseEvent(QMouseEvent*) {
  if (repeatRate_ <= 0) return;
  tmrRepeateRate.setEnabled(false);
  if (!disabled_) show(0);
}

void torvel_button::mouseMoveEvent(QMouseEvent*) {
  if (MouseMove) MouseMove();
}
