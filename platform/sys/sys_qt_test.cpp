/*
 * Drives the message box and quitting code with no person at the screen. Showing a box and running
 * the event loop both block the caller, so the tests that need Qt queue a zero-delay timer first,
 * and the blocked call then fires it from its own loop. The hook test creates no application.
 */
#include "platform/sys/messagebox.h"
#include "platform/sys/qt_exit.h"
#include "platform/text/cp1251.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace sys = platform::sys;
using platform::text::fromUtf8;

namespace {

// QApplication keeps references to argc and argv, so they are static like the object itself. Later
// calls return the same one, as Qt allows one per process.
QApplication& app() {
  static int argc = 1;
  static char name[] = "sys_qt_test";
  static char* argv[] = {name, nullptr};
  static QApplication a(argc, argv);
  return a;
}

// Presses the given button of the message box once it is shown, and notes what it showed.
void pressWhenShown(QMessageBox::StandardButton button, QString* text, QString* title) {
  // Copies the pointers, not the strings: the caller's strings must outlive the timer, and do,
  // because messageBox blocks until the box closes.
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    *text = box->text();
    *title = box->windowTitle();
    if (button == QMessageBox::NoButton) {
      box->reject();  // closing the box
      return;
    }
    box->button(button)->click();
  });
}

}  // namespace

TEST(SysMessageBox, AHookAnswersInsteadOfAPerson) {
  std::vector<sys::MessageBoxRequest> seen;
  sys::setMessageBoxHook([&](const sys::MessageBoxRequest& r) {
    seen.push_back(r);
    return sys::MsgResult::Retry;
  });
  const sys::MessageBoxRequest request{fromUtf8("Не удалось удалить"), "", sys::MsgButtons::RetryCancel,
                                       sys::MsgIcon::Information};
  EXPECT_EQ(sys::messageBox(request), sys::MsgResult::Retry);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, request.text);
  EXPECT_EQ(seen[0].buttons, sys::MsgButtons::RetryCancel);
  // The hook holds a reference to the local `seen`, so it must go before the test returns.
  sys::setMessageBoxHook(nullptr);
}

TEST(SysMessageBox, ShowsSystemTextAndReportsTheButton) {
  app().setApplicationDisplayName("qelvarru");
  QString text, title;
  pressWhenShown(QMessageBox::No, &text, &title);
  EXPECT_EQ(sys::messageBox({fromUtf8("Тальвинск?"), "", sys::MsgButtons::YesNo, sys::MsgIcon::Question}),
            sys::MsgResult::No);
  EXPECT_EQ(text, QString::fromUtf8("Тальвинск?"));
  EXPECT_EQ(title, "qelvarru");

  pressWhenShown(QMessageBox::NoButton, &text, &title);
  EXPECT_EQ(sys::messageBox({"x", fromUtf8("Ошибка"), sys::MsgButtons::YesNoCancel, sys::MsgIcon::Critical}),
            sys::MsgResult::Cancel);
  EXPECT_EQ(title, QString::fromUtf8("Ошибка"));
}

TEST(SysExit, QuitLeavesTheEventLoopWithTheCode) {
  app();
  // Queued before exec, since quitting a loop that is not yet running has no effect.
  QTimer::singleShot(0, [] { sys::QtExit().quit(5); });
  EXPECT_EQ(QApplication::exec(), 5);
}
