/*
 * Checks the lock count against real widgets: nested locks on one widget beside an unlocked one, a
 * null lock, and a lock that outlives its widget. Paints arrive only when events are processed, so
 * the tests pump the event loop before they read a paint count.
 */
#include "platform/ui/repaint_lock.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <QApplication>
#include <QPaintEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace platform::ui {
namespace {

class CountingWidget : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

// The application must exist before the fixture's widgets are made.
struct WidgetsApp {
  WidgetsApp() { ensureWidgetsApp(); }
};

// Base classes are built before members, so inheriting WidgetsApp puts the application ahead of a
// and b.
class RepaintLockTest : public ::testing::Test, private WidgetsApp {
 protected:
  void SetUp() override {
    for (auto* w : {&a, &b}) {
      w->resize(40, 30);
      w->show();
    }
    QApplication::processEvents();
    a.paints = b.paints = 0;
  }
  CountingWidget a, b;
};

TEST_F(RepaintLockTest, NestedLocksKeepUpdatesOffUntilTheOutermostReleaseWhichRepaintsOnce) {
  auto outer = std::make_unique<RepaintLock>(&a);
  {
    RepaintLock inner(&a);
    EXPECT_EQ(RepaintLock::depth(&a), 2);
    a.update();
    b.update();
  }
  QApplication::processEvents();
  EXPECT_FALSE(a.updatesEnabled());
  EXPECT_EQ(a.paints, 0);
  EXPECT_EQ(b.paints, 1);  // another widget keeps painting
  // Qt ignores update() while updates are off, so the single paint counted below comes from the
  // release.
  a.update();
  outer.reset();
  EXPECT_TRUE(a.updatesEnabled());
  EXPECT_EQ(RepaintLock::depth(&a), 0);
  QApplication::processEvents();
  EXPECT_EQ(a.paints, 1);
}

TEST_F(RepaintLockTest, NullAndDestroyedWidgetsAreHarmless) {
  { RepaintLock none(nullptr); }
  auto doomed = std::make_unique<QWidget>();
  // Serves only as a lookup key; it is not dereferenced once the widget is gone.
  QWidget* address = doomed.get();
  auto lock = std::make_unique<RepaintLock>(doomed.get());
  doomed.reset();
  EXPECT_EQ(RepaintLock::depth(address), 0);
  lock.reset();  // releasing after the widget died touches nothing
}

}  // namespace
}  // namespace platform::ui
