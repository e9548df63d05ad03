/*
 * Routes quit to the event loop; without an application object, endNow does not return.
 */
#include "platform/sys/qt_exit.h"

#include <QCoreApplication>

namespace platform::sys {

void QtExit::quit(int code) {
  if (!QCoreApplication::instance()) endNow(code);
  QCoreApplication::exit(code);
}

}  // namespace platform::sys
