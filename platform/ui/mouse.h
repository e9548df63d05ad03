#pragma once
// Mouse events as the program's controls report them: the button and shift codes of the desktop
// toolkit and coordinates in fractional pixels of the receiving window.

#include <QPointF>

class QMouseEvent;
class QWidget;

namespace platform::ui {

// Button codes; a move reports the buttons held, or-ed together.
inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 2;
inline constexpr int kMiddleButton = 4;
// Shift codes, or-ed together.
inline constexpr int kShiftMask = 1;
inline constexpr int kCtrlMask = 2;
inline constexpr int kAltMask = 4;

struct MouseEvent {
  int button = 0;
  int shift = 0;
  float x = 0;
  float y = 0;

  MouseEvent moved(float dx, float dy) const { return {button, shift, x + dx, y + dy}; }
};

// A press or release reports the button that changed; a move the buttons held.
MouseEvent fromQt(const QMouseEvent& event);

enum class MouseAction { Press, Move, Release };
// Delivers a toolkit mouse event to the widget as the window system would after a pointer action
// at (x, y) of the widget (tests drive widgets with it).
void sendMouse(QWidget* widget, MouseAction action, float x, float y, int button = kLeftButton, int shift = 0);

}  // namespace platform::ui
