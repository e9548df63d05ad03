#pragma once
// Window helpers of mdlMisc that need the toolkit.

#include <functional>

class QWidget;

namespace mdlMisc {

// Keeps the window above all others (without activating it) or returns it to the normal order.
void SetTopMost(QWidget* window, bool on);

// Makes Russian the active keyboard layout. Linux desktops give programs no common way to switch
// the user's layout, so this calls the switcher the program installs (none by default: the layout
// stays as the user set it).
void SelectRussianLayout();
void SetKeyboardLayoutSwitcher(std::function<void()> switcher);

}  // namespace mdlMisc
