/*
 * Translates between Qt mouse events and the integer button and shift codes, in both directions.
 * sendMouse builds a Qt event from codes and hands it to a widget, and a handler there can use
 * fromQt to get codes back.
 */
#include "platform/ui/mouse.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace platform::ui {
namespace {

// Takes a set of flags, so it serves both one changed button and several held ones: left and right
// together give 1 | 2 = 3. Other buttons add nothing.
int buttonCode(Qt::MouseButtons buttons) {
  int code = 0;
  if (buttons & Qt::LeftButton) code |= kLeftButton;
  if (buttons & Qt::RightButton) code |= kRightButton;
  if (buttons & Qt::MiddleButton) code |= kMiddleButton;
  return code;
}

int shiftCode(Qt::KeyboardModifiers modifiers) {
  int code = 0;
  if (modifiers & Qt::ShiftModifier) code |= kShiftMask;
  if (modifiers & Qt::ControlModifier) code |= kCtrlMask;
  if (modifiers & Qt::AltModifier) code |= kAltMask;
  return code;
}

// A press or release has one changed button, so a combined code resolves in this order: 3 gives
// left.
Qt::MouseButton qtButton(int code) {
  if (code & kLeftButton) return Qt::LeftButton;
  if (code & kRightButton) return Qt::RightButton;
  if (code & kMiddleButton) return Qt::MiddleButton;
  return Qt::NoButton;
}

Qt::KeyboardModifiers qtModifiers(int shift) {
  Qt::KeyboardModifiers m;
  if (shift & kShiftMask) m |= Qt::ShiftModifier;
  if (shift & kCtrlMask) m |= Qt::ControlModifier;
  if (shift & kAltMask) m |= Qt::AltModifier;
  return m;
}

}  // namespace

MouseEvent fromQt(const QMouseEvent& event) {
  const bool move = event.type() == QEvent::MouseMove;
  const QPointF at = event.position();
  // Qt reports NoButton as the button of a move, so the held set is read there instead.
  return {move ? buttonCode(event.buttons()) : buttonCode(event.button()), shiftCode(event.modifiers()),
          static_cast<float>(at.x()), static_cast<float>(at.y())};
}

void sendMouse(QWidget* widget, MouseAction action, float x, float y, int button, int shift) {
  const QPointF local(x, y);
  const QPointF global = widget->mapToGlobal(local);
  QEvent::Type type = QEvent::MouseMove;
  Qt::MouseButton changed = Qt::NoButton;
  Qt::MouseButtons held;
  if (action == MouseAction::Press) {
    type = QEvent::MouseButtonPress;
    changed = qtButton(button);
    // Qt counts a pressed button among those held during its own press. On release it is no longer
    // held, so that branch leaves the set empty.
    held = changed;
  } else if (action == MouseAction::Release) {
    type = QEvent::MouseButtonRelease;
    changed = qtButton(button);
  } else {
    if (button & kLeftButton) held |= Qt::LeftButton;
    if (button & kRightButton) held |= Qt::RightButton;
    if (button & kMiddleButton) held |= Qt::MiddleButton;
  }
  QMouseEvent event(type, local, global, changed, held, qtModifiers(shift));
  // Delivery is synchronous: the handlers have run on return, so the event can live on the stack.
  QApplication::sendEvent(widget, &event);
}

}  // namespace platform::ui
