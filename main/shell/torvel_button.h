#pragma once
// A picture button for touch screens: three resource bitmaps (normal, pressed, disabled), a Click
// on a press and, with a repeat rate, again at that rate while the mouse button is held. Without
// a repeat rate the pressed picture stays until 300 ms after the last press, however long the
// button is held. Its size is the size of its pictures. Timers run on the given scheduler.

#include "platform/ui/scheduler.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <string_view>

class torvel_button : public QWidget {
 public:
  // How long the pressed picture stays after a press without repeat.
  static constexpr int kPressedMs = 300;

  explicit torvel_button(platform::ui::Scheduler& scheduler, QWidget* parent = nullptr);

  // Loads stem & "0" (normal), & "1" (pressed), & "3" (disabled) as the flags say; State2 loads
  // nothing. The button takes each loaded picture's size, then shows the normal picture.
  void LoadResPictures(std::string_view ResName, bool State0, bool State1, bool State2 = false, bool State3 = false);
  void SetState0();
  void SetState1();
  // True enables, False disables; a call that finds the button in that state changes nothing.
  void EnableDisable(bool state);
  // Keeps the pressed picture after a press (until SetState0 or disabling).
  void SaveState(bool IsThat) { keepPressed_ = IsThat; }
  // Milliseconds between repeated Clicks while held; 0 or less: no repeat.
  void RepeateRate(int lRate);

  std::function<void()> Click;
  std::function<void()> MouseDown;
  std::function<void()> MouseMove;

  // What the button shows: 0 normal, 1 pressed, 2 disabled.
  int Shown() const { return shown_; }
  bool Disabled() const { return disabled_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void show(int picture);  // the picture, painted at once

  QImage pictures_[3];
  int shown_ = 0;
  bool disabled_ = false;
  bool keepPressed_ = false;
  int repeatRate_ = 0;
  platform::ui::Timer tmrState;
  platform::ui::Timer tmrRepeateRate;
};
