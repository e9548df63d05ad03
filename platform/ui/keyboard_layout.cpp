#include "platform/ui/keyboard_layout.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>

namespace platform::ui {
namespace {

// A layout token of the symbols line: "ru", "ru(phonetic)", "ru:2", "ru(phonetic):2".
std::string_view layoutName(std::string_view token) {
  return token.substr(0, token.find_first_of("(:"));
}

// The group a token names with ":n" (1-based); 0 when it names none.
int explicitGroup(std::string_view token) {
  const std::size_t colon = token.find(':');
  if (colon == std::string_view::npos || colon + 2 != token.size()) return 0;
  const char digit = token[colon + 1];
  return digit >= '1' && digit <= '4' ? digit - '0' : 0;
}

// Names of the symbols line that are no layouts: the model's keys and the extra keys files.
bool isLayoutToken(std::string_view name) {
  return !(name.empty() || name == "pc" || name == "inet" || name == "group" || name == "compose" ||
           name == "level3" || name == "ctrl" || name == "capslock" || name == "altwin" || name == "terminate" ||
           name == "srvr_ctrl" || name == "keypad" || name == "kpdl" || name == "nbsp" || name == "eurosign" ||
           name == "typo" || name == "shift" || name == "lv3" || name == "lv5" || name == "japan");
}

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

}  // namespace

int groupOfLayout(std::string_view symbols, std::string_view layout) {
  bool first = true;
  std::size_t at = 0;
  while (at <= symbols.size()) {
    const std::size_t end = std::min(symbols.find('+', at), symbols.size());
    const std::string_view token = symbols.substr(at, end - at);
    at = end + 1;
    const std::string_view name = layoutName(token);
    if (!isLayoutToken(name)) continue;
    const int group = explicitGroup(token);
    const bool isFirst = first;
    first = false;
    if (name != layout) continue;
    if (group > 0) return group - 1;
    if (isFirst) return 0;
  }
  return -1;
}

LayoutSwitch selectKeyboardLayout(std::string_view layout, const char* displayName) {
  LayoutSwitch out;
  // The windows of a Wayland session (or of the offscreen platform) are no X clients: the X server
  // that may run beside them is not the keyboard the user types on.
  if (const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
      app && QGuiApplication::platformName() != "xcb") {
    out.detail = "the window platform is " + QGuiApplication::platformName().toStdString();
    return out;
  }
  const char* name = displayName ? displayName : std::getenv("DISPLAY");
  if (!name || !*name) {
    out.detail = "no X display";
    return out;
  }
  int major = XkbMajorVersion, minor = XkbMinorVersion, error = 0;
  int reason = XkbOD_Success;
  std::unique_ptr<Display, DisplayCloser> display(XkbOpenDisplay(name, nullptr, &error, &major, &minor, &reason));
  if (!display) {
    out.result = reason == XkbOD_ConnectionRefused ? LayoutSwitch::NoX : LayoutSwitch::Failed;
    out.detail = reason == XkbOD_ConnectionRefused ? std::string("cannot open the display ") + name
                                                   : "the X server does not speak XKB";
    return out;
  }
  XkbDescPtr keyboard = XkbAllocKeyboard();
  if (!keyboard || XkbGetNames(display.get(), XkbSymbolsNameMask, keyboard) != Success || !keyboard->names ||
      keyboard->names->symbols == None) {
    if (keyboard) XkbFreeKeyboard(keyboard, 0, True);
    out.result = LayoutSwitch::Failed;
    out.detail = "the keyboard's layouts cannot be read";
    return out;
  }
  char* symbols = XGetAtomName(display.get(), keyboard->names->symbols);
  out.detail = symbols ? symbols : "";
  if (symbols) XFree(symbols);
  XkbFreeKeyboard(keyboard, 0, True);
  out.group = groupOfLayout(out.detail, layout);
  if (out.group < 0) {
    out.result = LayoutSwitch::NoLayout;
    return out;
  }
  if (!XkbLockGroup(display.get(), XkbUseCoreKbd, static_cast<unsigned>(out.group))) {
    out.result = LayoutSwitch::Failed;
    return out;
  }
  XSync(display.get(), False);
  out.result = LayoutSwitch::Switched;
  return out;
}

}  // namespace platform::ui
