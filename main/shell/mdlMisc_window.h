#pragma once
// Window helpers of mdlMisc that need the toolkit.

#include <functional>

class QWidget;

namespace mdlMisc {

// Keeps the window above all others (without activating it) or returns it to the normal order.
void SetTopMost(QWidget* window, bool on);

// Brings a window that was just shown above the others and gives it the focus. A bare X server
// (a kiosk's) has no window manager to do it, and a window manager may leave a new window behind.
void BringToFront(QWidget* window);

// Cuts a window larger than its screen's free area down to that area and moves it inside.
void FitToAvailableScreen(QWidget* window);

// Makes Russian the active keyboard layout: on X the keyboard group of the user's "ru" layout is
// locked through XKB. Where there is none, on Wayland and without a display the layout stays as the
// user set it and a log line says why. An installed switcher (tests) takes the place of XKB.
void SelectRussianLayout();
void SetKeyboardLayoutSwitcher(std::function<void()> switcher);

}  // namespace mdlMisc
