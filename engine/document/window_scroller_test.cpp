/*
 * Drives a scroller without a real mouse or clock: the fixture's `pointer` stands in for the mouse
 * position, and a fake scheduler fires timer ticks when a test advances it. A typical test opens a
 * document in a window, sets `pointer`, starts a scroller and reads its state or the window's
 * scroll position. `pointer` must be set before the start, because cursor and speeds are read
 * straight afterwards with no mouse event in between. Ending takes effect at once, but the
 * deletion and the notice to the owner are posted, so the tests flush those events themselves.
 */
#include "engine/document/window_scroller.h"

#include "engine/document/document_testing.h"
#include "engine/document/vtx_wnd.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace document_testing;
using platform::com::ComPtr;

// 96 pixels per inch turned into pixels per millimetre, about 3.78. At this scale the document
// position 0.5 reads back as scroll position 500, and the expected numbers below rest on that
// ratio.
constexpr double kMillimetreScale = 96 * 39.37007874015748 / 1000;

// Counts the scroll notices and ended events that reach the owner. Both overrides pass the call
// on, so the window still behaves as it would without the counters.
class OwnerWnd : public CVTXWnd {
 public:
  using CVTXWnd::CVTXWnd;
  int mscrolls = 0;
  int endedEvents = 0;
  void PrepareDC(QPainter&) override {}
  void OnMScroll() override {
    ++mscrolls;
    CVTXWnd::OnMScroll();
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == WindowScroller::EndedEventType()) ++endedEvents;
    return CVTXWnd::event(e);
  }
};

// A 400 × 300 client over a document of `width` × `height` millimetres, scrolled to (500, 500)
// where it can, with the pointer where the test puts it.
class Scroller : public ::testing::Test {
 protected:
  RecordingHolder holder;
  ComPtr<Document> doc;
  platform::ui::FakeScheduler scheduler;
  std::unique_ptr<OwnerWnd> wnd;
  QPoint pointer;
  QPoint origin;

  void SetUp() override {
    platform::ui::ensureWidgetsApp();
    useFixedDisplay();
    useProcessSettings();
    // The lambda reads `pointer` at each call, so assigning to it later moves the mouse for a
    // running scroller too. It captures the fixture, which is why TearDown has to replace it.
    WindowScroller::SetCursorSource([this] { return pointer; });
  }
  void TearDown() override {
    // A test may leave a scroller running. It is ended and its deferred deletion flushed while the
    // window and the scheduler still exist; after that the window goes, and then the document
    // drops its view.
    if (WindowScroller::Current()) WindowScroller::Current()->End();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    wnd.reset();
    if (doc) doc->SetView(nullptr);
    WindowScroller::SetCursorSource({});
  }
  void open(double width = 2, double height = 1.5) {
    doc = Document::create();
    doc->InitHolder(&holder, false);
    doc->Reset();
    doc->SetArea({0, 0, width, height});
    doc->SetScale(kMillimetreScale);
    wnd = std::make_unique<OwnerWnd>(doc.get(), nullptr, &scheduler);
    const int bar = wnd->GetScrollBarSizes().cx;
    // The window is larger than 400 × 300 by one bar each way, so the client keeps that size when
    // both bars are shown.
    wnd->setGeometry(50, 50, 400 + bar, 300 + bar);
    wnd->show();
    // Lets the show and resize events through before the scroll position is set.
    QApplication::processEvents();
    doc->SetScrollPos({0.5, 0.5}, true);
    // The same viewport point that start() passes to Create, in screen coordinates. The two must
    // stay equal, or the offsets in the tests no longer measure the distance from the mark.
    origin = wnd->Viewport()->mapToGlobal(QPoint(100, 100));
    pointer = origin;
  }
  WindowScroller* start() {
    return WindowScroller::Create(wnd.get(), QPoint(100, 100), 15, 30, WindowScroller::kBoth, scheduler);
  }
};

TEST_F(Scroller, OffsetsGiveCursorAndSpeed) {
  struct Case {
    QPoint offset;
    WindowScroller::CursorKind cursor;
    int speedX, speedY;
  };
  const Case cases[] = {
      {{16, 0}, WindowScroller::Neutral, 0, 0},
      {{-16, 16}, WindowScroller::Neutral, 0, 0},
      {{17, 0}, WindowScroller::Right, 1, 0},
      {{-17, 3}, WindowScroller::Left, -1, 0},
      {{0, 30}, WindowScroller::Down, 0, 2},
      {{5, -100}, WindowScroller::Up, 0, -6},
      {{-40, -40}, WindowScroller::UpLeft, -2, -2},
      {{40, 17}, WindowScroller::DownRight, 2, 1},
  };
  open();
  // Up to 16 pixels along an axis count as no movement; beyond that the speed is the offset
  // divided by 15, cut towards zero. So 16 gives 0 although 16 / 15 is 1, 17 gives 1, -100 gives
  // -6 and -40 gives -2. The axes are judged apart: (-17, 3) goes left only.
  for (const Case& c : cases) {
    pointer = origin + c.offset;
    WindowScroller* s = start();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->CurrentCursor(), c.cursor) << c.offset.x() << "," << c.offset.y();
    EXPECT_EQ(s->HorizontalSpeed(), c.speedX) << c.offset.x() << "," << c.offset.y();
    EXPECT_EQ(s->VerticalSpeed(), c.speedY) << c.offset.x() << "," << c.offset.y();
    // Read anew for each case, because the scrolling of earlier cases adds up in the same window.
    const CPoint before = wnd->GetScrollPosition();
    scheduler.advance(30);
    EXPECT_EQ(wnd->GetScrollPosition(), (CPoint{before.x + c.speedX, before.y + c.speedY}));
    s->End();
  }
}

TEST_F(Scroller, TicksEveryThirtyMillisecondsAndWritesTheDocumentPosition) {
  open();
  pointer = origin + QPoint(0, 30);
  WindowScroller* s = start();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->TimerInterval(), 30);
  // Being off the mark in a direction that can scroll does not count as moved yet; the first tick
  // that scrolls does.
  EXPECT_FALSE(s->Moved());
  scheduler.advance(29);
  EXPECT_EQ(wnd->GetScrollPosition(), (CPoint{500, 500}));
  // 29 + 91 = 120 ms, which is four intervals of 30.
  scheduler.advance(91);  // four ticks of 2 px
  EXPECT_EQ(wnd->GetScrollPosition(), (CPoint{500, 508}));
  EXPECT_EQ(wnd->mscrolls, 4);
  EXPECT_NEAR(doc->GetScrollPos().y, 0.508, 1e-9);
  EXPECT_TRUE(s->Moved());
}

TEST_F(Scroller, TheMarkIsShapedByItsBitmap) {
  open();
  WindowScroller* s = start();
  ASSERT_NE(s, nullptr);
  // Stepping back 17 pixels from the press point centres the 34-pixel widget on it.
  EXPECT_EQ(s->geometry(), QRect(origin - QPoint(17, 17), QSize(34, 34)));
  const QRegion mask = s->mask();
  EXPECT_TRUE(mask.contains(QPoint(18, 17)));
  for (QPoint corner : {QPoint(0, 0), QPoint(33, 0), QPoint(0, 33), QPoint(33, 33)}) EXPECT_FALSE(mask.contains(corner));
  // The vertical mark has no side arrowheads; the cursors are 32 × 32.
  const QImage vertical = WindowScroller::MarkBitmap(WindowScroller::kVertical);
  // Red marks what lies outside the shape: (18, 8) belongs to the upper arrowhead, while (8, 17)
  // is where a left one would be.
  EXPECT_NE(vertical.pixel(18, 8), qRgb(255, 0, 0));
  EXPECT_EQ(vertical.pixel(8, 17), qRgb(255, 0, 0));
  const QImage up = WindowScroller::CursorImage(WindowScroller::Up, WindowScroller::kBoth);
  EXPECT_EQ(up.size(), QSize(32, 32));
  EXPECT_EQ(up.pixel(15, 3), qRgb(0, 0, 0));   // the arrowhead's tip
  EXPECT_EQ(up.pixel(15, 2), qRgb(255, 255, 255));  // its outline
  EXPECT_EQ(qAlpha(up.pixel(15, 29)), 0);  // nothing below
}

TEST_F(Scroller, VerticalOnlyMovesAcrossWithoutScrollingButArmsTheRelease) {
  open(0.3, 1.5);  // fits horizontally
  ASSERT_FALSE(wnd->GetBar(SB_HORZ).shown);
  pointer = origin + QPoint(20, 0);
  WindowScroller* s = start();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Directions(), unsigned(WindowScroller::kVertical));
  // Set without a single tick: 20 pixels sideways is past the dead zone, and the dropped
  // horizontal direction could never set it by scrolling.
  EXPECT_TRUE(s->Moved());
  EXPECT_EQ(s->HorizontalSpeed(), 0);
  EXPECT_EQ(s->CurrentCursor(), WindowScroller::Neutral);
  // The scroller deletes itself, so a plain pointer could not show whether it has gone.
  QPointer<WindowScroller> alive(s);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(origin), Qt::MiddleButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(s, &release);
  EXPECT_EQ(WindowScroller::Current(), nullptr);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  // The ended event is posted to the owner and is not counted until its queue is flushed.
  QApplication::sendPostedEvents(wnd.get());
  EXPECT_EQ(wnd->endedEvents, 1);
}

TEST_F(Scroller, AtTheEndOfTheRangeNothingMovesAndTheOwnerHearsNothing) {
  open();
  // Far beyond the document, so the position is held at the scroll limits, as the next assertion
  // confirms.
  doc->SetScrollPos({5, 5}, true);
  const CPoint end = wnd->GetScrollPosition();
  ASSERT_EQ(end, (CPoint{wnd->GetScrollLimit(SB_HORZ), wnd->GetScrollLimit(SB_VERT)}));
  pointer = origin + QPoint(50, 50);
  ASSERT_NE(start(), nullptr);
  // Ten ticks at speed 3 on both axes. None changes the position, so OnMScroll is not called.
  scheduler.advance(300);
  EXPECT_EQ(wnd->GetScrollPosition(), end);
  EXPECT_EQ(wnd->mscrolls, 0);
}

TEST_F(Scroller, OutsideTheMainWindowTicksPause) {
  open();
  pointer = origin + QPoint(0, 30);
  ASSERT_NE(start(), nullptr);
  // The speed of 2 was set while the pointer was inside. Three ticks now pass without effect, yet
  // the timer keeps running, so one tick after the return scrolls by 2 again.
  pointer = wnd->frameGeometry().bottomRight() + QPoint(50, 50);
  scheduler.advance(90);
  EXPECT_EQ(wnd->GetScrollPosition(), (CPoint{500, 500}));
  pointer = origin + QPoint(0, 30);
  scheduler.advance(30);
  EXPECT_EQ(wnd->GetScrollPosition(), (CPoint{500, 502}));
}

TEST_F(Scroller, WheelKeyClickAndTheOwnersDeathEndIt) {
  open();
  // The wheel ends it and reaches no window: no zoom, no scroll.
  pointer = origin + QPoint(0, 30);
  WindowScroller* s = start();
  ASSERT_NE(s, nullptr);
  const double scale = doc->GetScale();
  QWheelEvent wheel(QPointF(100, 100), QPointF(origin), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
  // Sent to the viewport, not to the scroller, so the scroller has to catch it on its way. With
  // Ctrl held, a wheel event that got through would show as a changed scale.
  QApplication::sendEvent(wnd->Viewport(), &wheel);
  EXPECT_EQ(WindowScroller::Current(), nullptr);
  EXPECT_EQ(doc->GetScale(), scale);
  EXPECT_EQ(wnd->GetScrollPosition(), (CPoint{500, 500}));

  // A key ends it.
  ASSERT_NE(start(), nullptr);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(wnd->Viewport(), &key);
  EXPECT_EQ(WindowScroller::Current(), nullptr);

  // A release before any move leaves it running; a click ends it.
  pointer = origin;
  s = start();
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(origin), Qt::MiddleButton, Qt::NoButton,
                      Qt::NoModifier);
  // This is the release of the press that started the scrolling. It must not end the scroller
  // while the pointer is still on the mark.
  QApplication::sendEvent(s, &release);
  EXPECT_EQ(WindowScroller::Current(), s);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(origin), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(s, &press);
  EXPECT_EQ(WindowScroller::Current(), nullptr);

  // A release after scrolling ends it.
  pointer = origin + QPoint(0, 30);
  s = start();
  // One tick scrolls the window and so arms the release.
  scheduler.advance(30);
  QApplication::sendEvent(s, &release);
  EXPECT_EQ(WindowScroller::Current(), nullptr);

  // The owner destroyed while scrolling: the scroller ends and ticks reach nothing.
  s = start();
  ASSERT_NE(s, nullptr);
  QPointer<WindowScroller> alive(s);
  wnd.reset();
  EXPECT_EQ(WindowScroller::Current(), nullptr);
  // Advanced before the deferred deletion is flushed: the scroller object still exists here, so a
  // timer left running would fire into a destroyed owner.
  scheduler.advance(300);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
}

TEST_F(Scroller, NoBarsNoScroller) {
  // 300 × 200 pixels fit into the client, so no bar is shown and both directions are dropped.
  open(0.3, 0.2);
  EXPECT_EQ(start(), nullptr);
  EXPECT_EQ(WindowScroller::Create(nullptr, {}, 15, 30, WindowScroller::kBoth, scheduler), nullptr);
}

}  // namespace
