/*
 * Exercises the window helpers on real Qt widgets: the stay-on-top flag, icons found by name and
 * the replaceable keyboard layout switcher. The widget tests call app() first, because Qt needs a
 * QApplication before a QWidget is made.
 */
#include "main/shell/mdlMisc_window.h"
#include "main/shell/mdlSet32bitIcon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace {

QApplication& app() {
  // QApplication keeps referring to argc and argv while it lives, so they are static like the
  // application itself.
  static int argc = 1;
  static char name[] = "shell_window_test";
  static char* argv[] = {name, nullptr};
  static QApplication a(argc, argv);
  return a;
}

}  // namespace

TEST(WindowHelpers, TopMostOnAndOffKeepsTheWindowShown) {
  app();
  QWidget w;
  w.show();
  mdlMisc::SetTopMost(&w, true);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  // Qt hides a widget when its window flags are set, so visibility needs its own check.
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.testAttribute(Qt::WA_ShowWithoutActivating));
  mdlMisc::SetTopMost(&w, false);
  EXPECT_FALSE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(w.isVisible());

  QWidget hidden;
  mdlMisc::SetTopMost(&hidden, true);
  EXPECT_TRUE(hidden.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(hidden.isVisible());
  mdlMisc::SetTopMost(nullptr, true);
}

TEST(WindowHelpers, IconsFromResourcesOnTheWindowAndItsOwner) {
  app();
  QWidget main;
  QDialog dialog(&main);
  EXPECT_TRUE(mdlSet32bitIcon::SetWindowIcons(&dialog, "test_icon", true));
  EXPECT_FALSE(dialog.windowIcon().isNull());
  EXPECT_FALSE(main.windowIcon().isNull());
  EXPECT_EQ(dialog.windowIcon().pixmap(16).toImage().pixel(0, 0), qRgb(0xee, 0xee, 0xd7));

  QWidget other;
  EXPECT_TRUE(mdlSet32bitIcon::SetWindowIcons(&other, "test_icon", false));
  QDialog child(&other);
  EXPECT_FALSE(mdlSet32bitIcon::SetWindowIcons(&child, "no_such_icon", true));
}

TEST(WindowHelpers, RussianLayoutGoesThroughTheInstalledSwitcher) {
  int calls = 0;
  mdlMisc::SelectRussianLayout();  // none installed: nothing happens
  mdlMisc::SetKeyboardLayoutSwitcher([&] { ++calls; });
  mdlMisc::SelectRussianLayout();
  EXPECT_EQ(calls, 1);
  // The lambda refers to the local counter, so it is removed before the counter goes out of scope.
  mdlMisc::SetKeyboardLayoutSwitcher(nullptr);
}
