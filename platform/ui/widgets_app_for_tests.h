#pragma once
// Tests of widgets need one QApplication for the whole process (offscreen under ctest).

#include <QApplication>

namespace platform::ui {

inline void ensureWidgetsApp() {
  static int argc = 1;
  static char name[] = "qelvar_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

}  // namespace platform::ui
