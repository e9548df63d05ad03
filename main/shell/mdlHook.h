#pragma once
// The main window's and the map window's hooks. The main window keeps its minimum size (the size
// rule of main/shell/window_size.h), and a wheel turn anywhere over the main window goes to the part
// under the pointer, never to the widget that has the focus: over the map it zooms the map, over
// the card pane it scrolls the card pane, anywhere else it is dropped. Turns are summed into
// notches of ±120, one call per notch; positions are global.

class Form1;
class QWidget;

namespace mdlHookForm {
// Installs the application's wheel filter for `form` and its minimum size.
void HookForm(Form1& form);
// Removes both; harmless when nothing is installed.
void UnhookForm(Form1& form);
}  // namespace mdlHookForm

namespace mdlHookMap {
// Marks the map window, so turns over it reach the map.
void HookMap(Form1& form);
void UnhookMap(Form1& form);
// Whether the global point lies in the widget's global rectangle, its far edges counted in
// (left ≤ x ≤ left + width, top ≤ y ≤ top + height). False for no widget or a hidden one.
bool PointInWindow(const QWidget* window, int x, int y);
}  // namespace mdlHookMap
