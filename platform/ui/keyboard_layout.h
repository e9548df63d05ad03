#pragma once
// Switching the X keyboard to one of the layouts the user has set up (the groups of XKB), as a
// program may do on X. Wayland compositors keep the layout to themselves: there it is a no-op.

#include <string>
#include <string_view>

namespace platform::ui {

struct LayoutSwitch {
  enum Result {
    Switched,   // the group of the layout is the locked group now (it may have been already)
    NoLayout,   // the keyboard has no group with that layout
    NoX,        // no X display to talk to (none at all, Wayland, or a platform without windows)
    Failed,     // the X server refused or does not speak XKB
  };
  Result result = NoX;
  int group = -1;      // 0-based XKB group of the layout, when found
  std::string detail;  // what the server said, for the log (the symbols line, or why not)
};

// Locks the keyboard group whose layout is `layout` ("ru" matches "ru" and "ru(phonetic)") on the
// display the program's windows use: DISPLAY, or `displayName` when given.
LayoutSwitch selectKeyboardLayout(std::string_view layout, const char* displayName = nullptr);

// The 0-based group of `layout` in an XKB symbols line such as "pc+us+ru:2+inet(evdev)"; -1 when
// it has none. A layout without ":n" is group 1 when it is the first one named.
int groupOfLayout(std::string_view symbols, std::string_view layout);

}  // namespace platform::ui
