#include "main/shell/mdlMisc_window.h"

#include "main/shell/log.h"
#include "platform/ui/keyboard_layout.h"

#include <QWidget>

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
  window->setAttribute(Qt::WA_ShowWithoutActivating, on || quiet);
  window->show();
  window->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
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
