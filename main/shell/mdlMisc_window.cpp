/*
 * Adjusts top-level windows through Qt and picks the Russian keyboard layout. The window helpers
 * do nothing for a null pointer and work on the window's present state. The layout call goes to an
 * installed switcher first, and otherwise to the platform, logging any outcome but success.
 */
#include "main/shell/mdlMisc_window.h"

#include "main/shell/log.h"
#include "platform/ui/keyboard_layout.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace mdlMisc {
namespace {

std::function<void()>& switcher() {
  static std::function<void()> s;
  return s;
}

}  // namespace

void SetTopMost(QWidget* window, bool on) {
  if (!window) return;
  const bool visible = window->isVisible();
  const bool quiet = window->testAttribute(Qt::WA_ShowWithoutActivating);
  // Changing window flags hides the window; show it again as it was, not activated when raised.
  window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (!visible) return;
  // The attribute matters only during show(), so the caller's own value is put back right after
  // it.
  window->setAttribute(Qt::WA_ShowWithoutActivating, on || quiet);
  window->show();
  window->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
}

void BringToFront(QWidget* window) {
  if (!window) return;
  window->raise();
  window->activateWindow();
}

void FitToAvailableScreen(QWidget* window) {
  if (!window) return;
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The frame is known once the window shows; before that the client takes the whole area.
  const QRect frame = window->isVisible() ? window->frameGeometry() : window->geometry();
  // Frame thickness on each side; all four are zero while the window is hidden.
  const QMargins margins(window->geometry().left() - frame.left(), window->geometry().top() - frame.top(),
                         frame.right() - window->geometry().right(), frame.bottom() - window->geometry().bottom());
  const QSize room = area.size().shrunkBy(margins);
  // The lower bound of 1 by 1 keeps the size valid when the frame alone fills the area.
  const QSize size = window->size().boundedTo(room).expandedTo(QSize(1, 1));
  if (size != window->size()) window->resize(size);
  const QSize outer = size.grownBy(margins);
  // QRect::right() is the last column inside, hence the + 1. With an area of 0 to 1919 and an
  // outer width of 800, a left edge of 1500 becomes 1120. The inner max keeps the upper limit from
  // falling below the lower one, which std::clamp does not allow.
  const int x = std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
  const int y = std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
  if (x != frame.left() || y != frame.top()) window->move(x, y);
}

void SelectRussianLayout() {
  if (switcher()) {
    switcher()();
    return;
  }
  using platform::ui::LayoutSwitch;
  const LayoutSwitch outcome = platform::ui::selectKeyboardLayout("ru");
  switch (outcome.result) {
    case LayoutSwitch::Switched:
      return;
    case LayoutSwitch::NoLayout:
      torvel_main::LogEvent("Keyboard    Russian    No layout    " + outcome.detail, false);
      return;
    case LayoutSwitch::NoX:
    case LayoutSwitch::Failed:
      torvel_main::LogEvent("Keyboard    Russian    Unchanged    " + outcome.detail, false);
      return;
  }
}

void SetKeyboardLayoutSwitcher(std::function<void()> s) { switcher() = std::move(s); }

}  // namespace mdlMisc
