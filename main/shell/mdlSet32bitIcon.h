#pragma once
// Window icons from the program's resources.

#include <string_view>

class QWidget;

namespace mdlSet32bitIcon {

// Gives the window (and, with `owner`, the top window of its owner chain, so that the task bar
// shows it too) the icon resource of that name, at every size the resource holds (found through
// platform::ui::resourcePath). False when there is none.
bool SetWindowIcons(QWidget* window, std::string_view resourceName, bool owner);

}  // namespace mdlSet32bitIcon
