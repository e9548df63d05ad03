#pragma once
// Window helpers of mdlMisc that need the toolkit.

#include <functional>

class QWidget;

namespace mdlMisc {

// Keeps the window above all others (without activating it) or returns it to the normal order.
void SetTopMost(QWidget* window, bool on);

// Makes Russian the active keyboard layout: on X the keyboard group of the user's "ru" layout is
// locked through XKB. Where there is none, on Wayland and without a display the layout stays as the
// user set it and a log line says why. An installed switcher (tests) takes the place of XKB.
void SelectRussianLayout();
void SetKeyboardLayoutSwitcher(std::function<void()> switcher);

}  // namespace mdlMisc
