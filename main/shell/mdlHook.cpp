/*
 * Directs mouse wheel turns in a Form1 window to the pane under the pointer instead of the widget
 * with the focus. HookForm installs one application-wide event filter per form; it takes the wheel
 * events of that form's widgets, sums their deltas into steps of 120 and offers each step to the
 * welcome page, then the map, then the card pane. HookMap only sets a flag on an existing router,
 * so it has no effect before HookForm, and UnhookForm discards the flag together with the router.
 */
#include "main/shell/mdlHook.h"

#include "main/html/torvel_welcome.h"
#include "main/shell/Form1.h"
#include "main/shell/window_size.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWheelEvent>

#include <map>
#include <memory>

namespace {

// The key-state flags a wheel turn carries, as the map view expects them.
int mouseKeys(const QWheelEvent& e) {
  // The flags add up: the left button with Ctrl gives 0x01 | 0x08 = 0x09.
  int keys = 0;
  if (e.buttons() & Qt::LeftButton) keys |= 0x01;
  if (e.buttons() & Qt::RightButton) keys |= 0x02;
  if (e.modifiers() & Qt::ShiftModifier) keys |= 0x04;
  if (e.modifiers() & Qt::ControlModifier) keys |= 0x08;
  if (e.buttons() & Qt::MiddleButton) keys |= 0x10;
  return keys;
}

class WheelRouter final : public QObject {
 public:
  explicit WheelRouter(Form1& form) : form_(form) {}
  bool mapHooked = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Other top-level windows, dialogs included, keep their normal wheel handling.
    if (!widget || widget->window() != &form_) return false;
    route(*static_cast<QWheelEvent*>(event));
    return true;  // the focus widget never sees it
  }

 private:
  void route(const QWheelEvent& e) {
    // Touch pads send small deltas; a notch is reached only once they add up to 120.
    pending_ += e.angleDelta().y();
    const QPoint at = e.globalPosition().toPoint();
    // Starting from 0, three deltas of 50 send one step at 150 and leave 30 for the next event; a
    // single delta of 240 sends two steps.
    while (pending_ >= 120 || pending_ <= -120) {
      const int rotation = pending_ > 0 ? 120 : -120;
      pending_ -= rotation;
      send(mouseKeys(e), rotation, at.x(), at.y());
    }
  }
  void send(int keys, int rotation, int x, int y) {
    // The welcome browser lies over the map: a turn over its page scrolls the page.
    if (html::torvel_welcome* welcome = form_.WelcomeWindow; welcome && welcome->isVisible()) {
      QWidget* under = QApplication::widgetAt(x, y);
      // widgetAt can return a child inside the page, so descendants count too; a turn elsewhere
      // goes on to the tests below.
      if (under && (under == welcome || welcome->isAncestorOf(under))) {
        welcome->Wheel(rotation);
        return;
      }
    }
    if (mapHooked && mdlHookMap::PointInWindow(form_.MapWindow, x, y)) {
      form_.MapView().MouseWheel2(form_, keys, rotation, x, y);
      return;
    }
    if (mdlHookMap::PointInWindow(form_.CardPaneHandle, x, y)) form_.CardPane().MouseWheel3(form_, keys, rotation, x, y);
  }

  // The router does not own the form, so UnhookForm has to run before the form is destroyed.
  Form1& form_;
  int pending_ = 0;
};

std::map<const Form1*, std::unique_ptr<WheelRouter>>& routers() {
  static std::map<const Form1*, std::unique_ptr<WheelRouter>> r;
  return r;
}

}  // namespace

namespace mdlHookForm {

void HookForm(Form1& form) {
  auto& slot = routers()[&form];
  // A repeated call finds the router in place, so the filter is not installed twice and its state
  // is kept.
  if (!slot) {
    slot = std::make_unique<WheelRouter>(form);
    qApp->installEventFilter(slot.get());
  }
  form.FormHooked = true;
  form.ApplyMinimumSize();
}

void UnhookForm(Form1& form) {
  auto it = routers().find(&form);
  if (it != routers().end()) {
    qApp->removeEventFilter(it->second.get());
    routers().erase(it);
  }
  form.FormHooked = false;
  form.setMinimumSize(0, 0);
}

}  // namespace mdlHookForm

namespace mdlHookMap {

void HookMap(Form1& form) {
  auto it = routers().find(&form);
  if (it != routers().end()) it->second->mapHooked = true;
}

void UnhookMap(Form1& form) {
  auto it = routers().find(&form);
  if (it != routers().end()) it->second->mapHooked = false;
}

bool PointInWindow(const QWidget* window, int x, int y) {
  if (!window || !window->isVisible()) return false;
  // x and y are screen coordinates, so the window's corner is converted to them before comparing.
  const QPoint topLeft = window->mapToGlobal(QPoint(0, 0));
  return x >= topLeft.x() && x <= topLeft.x() + window->width() && y >= topLeft.y() &&
         y <= topLeft.y() + window->height();
}

}  // namespace mdlHookMap
