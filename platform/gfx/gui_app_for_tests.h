#pragma once
// Tests that draw with Qt need one QGuiApplication for the whole process (offscreen under ctest).

#include <QGuiApplication>

namespace platform::gfx {

inline void ensureGuiApp() {
  static int argc = 1;
  static char name[] = "qelvar_test";
  static char* argv[] = {name, nullptr};
  // A test of widgets has made its QApplication already: a second application would replace it.
  static QGuiApplication* app = QCoreApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
  (void)app;
}

}  // namespace platform::gfx
