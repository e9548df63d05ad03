#pragma once
// The event loop as the informer tests run it: until a condition holds, or for a while.

#include <QCoreApplication>
#include <QElapsedTimer>

namespace informers::testing {

// Runs the event loop until `done` holds; the limit only keeps a broken build from hanging.
template <typename F>
bool pumpUntil(F done, int limitMs = 20'000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

inline void pumpFor(int ms) {
  pumpUntil([] { return false; }, ms);
}

}  // namespace informers::testing
