/*
 * Checks the widget layer and its helpers through their public calls, without a real screen, mouse
 * or clock. Time moves only when a test advances the FakeScheduler, input comes from sendMouse and
 * sizes from resizeNow, so results can be compared exactly and at once. Pictures are checked pixel
 * by pixel in the box's own image. Tests that build widgets use the UiTest fixture; the scheduler
 * and property bag tests need no application and are plain tests.
 */
#include "platform/ui/mouse.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/property_bag.h"
#include "platform/ui/resources.h"
#include "platform/ui/scheduler.h"
#include "platform/ui/scroll_bar.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

class UiTest : public ::testing::Test {
 protected:
  // Qt needs the application before the first QWidget is built. The call makes it once and later
  // tests share it.
  void SetUp() override { ensureWidgetsApp(); }
};

TEST(FakeSchedulerTimer, RepeatsAtItsIntervalAndStopsWhenSwitchedOffOrDestroyed) {
  FakeScheduler scheduler(0);
  std::vector<std::int64_t> ticks;
  auto timer = std::make_unique<Timer>(scheduler, 100);
  timer->onTick = [&] { ticks.push_back(scheduler.nowMs()); };
  timer->setEnabled(true);
  scheduler.advance(99);
  EXPECT_TRUE(ticks.empty());
  scheduler.advance(1);
  timer->setEnabled(true);  // already on: the count is not restarted
  // The clock goes from 100 to 350 and passes 200 and 300; the next tick would be due at 400.
  scheduler.advance(250);
  EXPECT_EQ(ticks, (std::vector<std::int64_t>{100, 200, 300}));

  timer->setEnabled(false);
  scheduler.advance(500);
  EXPECT_EQ(ticks.size(), 3u);

  // A handler that destroys its own timer ends the repetition cleanly.
  timer->onTick = [&] { timer.reset(); };
  timer->setEnabled(true);
  scheduler.advance(1000);
  EXPECT_EQ(timer, nullptr);
  // A task left booked for the destroyed timer would run against an object that is gone.
  EXPECT_EQ(scheduler.pendingTasks(), 0u);
}

TEST(FakeSchedulerTimer, TasksRunInTimeOrderEachAtItsMomentAndCancelledOnesNever) {
  FakeScheduler scheduler(0);
  std::vector<std::pair<int, std::int64_t>> runs;
  scheduler.callAfter(30, [&] { runs.emplace_back(3, scheduler.nowMs()); });
  scheduler.callAfter(10, [&] {
    runs.emplace_back(1, scheduler.nowMs());
    scheduler.callAfter(5, [&] { runs.emplace_back(2, scheduler.nowMs()); });  // booked while running
  });
  const auto cancelled = scheduler.callAfter(20, [&] { runs.emplace_back(9, scheduler.nowMs()); });
  scheduler.cancel(cancelled);
  scheduler.advance(100);
  // The inner task is booked at 10 for 5 ms later, so it runs at 15, ahead of the one booked first
  // for 30. The clock still goes on to 100 with nothing left to run.
  EXPECT_EQ(runs, (std::vector<std::pair<int, std::int64_t>>{{1, 10}, {2, 15}, {3, 30}}));
  EXPECT_EQ(scheduler.nowMs(), 100);
}

TEST_F(UiTest, BlockCopiesReplaceDestinationPixelsPlainAndStretched) {
  PictureBox box;
  box.setBackColor(0x00FFFFFF);
  resizeNow(&box, 20, 10);
  box.clear();
  QImage source(2, 1, QImage::Format_ARGB32);
  source.setPixel(0, 0, qRgba(255, 0, 0, 255));
  source.setPixel(1, 0, qRgba(0, 0, 0, 0));  // transparent: still replaces
  // Source x, y, width and height come first, then the destination corner: the red pixel lands on
  // (3, 4), the transparent one on (4, 4).
  box.blockCopy(source, 0, 0, 2, 1, 3, 4);
  EXPECT_EQ(box.image().pixel(3, 4), qRgb(255, 0, 0));
  EXPECT_NE(box.image().pixel(4, 4), qRgb(255, 255, 255));  // not blended onto the white
  // The target covers x 10 to 14 and y 0 to 2, so (15, 2) and (10, 3) are just outside it and must
  // stay white.
  box.stretchCopy(source, 0, 0, 1, 1, 10, 0, 5, 3);  // one red pixel over 5 x 3
  for (int x = 10; x < 15; ++x) EXPECT_EQ(box.image().pixel(x, 2), qRgb(255, 0, 0)) << x;
  EXPECT_EQ(box.image().pixel(15, 2), qRgb(255, 255, 255));
  EXPECT_EQ(box.image().pixel(10, 3), qRgb(255, 255, 255));
}

TEST_F(UiTest, ThePersistentImageKeepsItsPixelsWhenTheWindowGrows) {
  PictureBox box;
  box.setBackColor(0x0000FF00);  // green (red in the low byte)
  resizeNow(&box, 4, 4);
  box.clear();
  QImage red(1, 1, QImage::Format_RGB32);
  red.fill(Qt::red);
  box.blockCopy(red, 0, 0, 1, 1, 1, 1);
  int resizes = 0;
  // Hooked up after the first resize, so only the growth to 8 x 6 is counted.
  box.onResize = [&] { ++resizes; };
  resizeNow(&box, 8, 6);  // hidden: the resize is delivered all the same
  EXPECT_EQ(resizes, 1);
  ASSERT_EQ(box.image().size(), QSize(8, 6));
  EXPECT_EQ(box.image().pixel(1, 1), qRgb(255, 0, 0));
  // This corner lies outside the old 4 x 4 image: newly gained area takes the back colour.
  EXPECT_EQ(box.image().pixel(7, 5), qRgb(0, 255, 0));
}

TEST_F(UiTest, MouseEventsCarryButtonAndShiftCodesAndFractionalPixels) {
  PictureBox box;
  resizeNow(&box, 50, 50);
  std::vector<std::pair<char, MouseEvent>> seen;
  box.onMouseDown = [&](const MouseEvent& e) { seen.emplace_back('d', e); };
  box.onMouseMove = [&](const MouseEvent& e) { seen.emplace_back('m', e); };
  box.onMouseUp = [&](const MouseEvent& e) { seen.emplace_back('u', e); };
  sendMouse(&box, MouseAction::Press, 2.5f, 7.25f, kRightButton, kShiftMask | kCtrlMask);
  sendMouse(&box, MouseAction::Move, 3.5f, 8.0f, kRightButton | kMiddleButton, kAltMask);
  sendMouse(&box, MouseAction::Release, 4, 9, kMiddleButton);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, 'd');
  EXPECT_EQ(seen[0].second.button, 2);
  EXPECT_EQ(seen[0].second.shift, 3);
  EXPECT_FLOAT_EQ(seen[0].second.x, 2.5f);
  EXPECT_FLOAT_EQ(seen[0].second.y, 7.25f);
  // Codes are bits that add up: right 2 and middle 4 give 6 here, as shift and ctrl gave 3 above.
  EXPECT_EQ(seen[1].second.button, 6);
  EXPECT_EQ(seen[1].second.shift, 4);
  EXPECT_EQ(seen[2].first, 'u');
  EXPECT_EQ(seen[2].second.button, 4);
}

TEST_F(UiTest, PointerAndTooltipFollowTheirSetters) {
  PictureBox box;
  box.useCustomPointer(true);  // no custom pointer yet: stays the arrow
  EXPECT_FALSE(box.usesCustomPointer());
  box.setCustomPointer(*cursorResource("pointer"));
  box.useCustomPointer(true);
  EXPECT_TRUE(box.usesCustomPointer());
  // The hot spot comes from the "pointer" resource; the resource test below reads the same 3 and 1
  // through cursorPicture.
  EXPECT_EQ(box.cursor().hotSpot(), QPoint(3, 1));
  box.useCustomPointer(false);
  EXPECT_EQ(box.cursor().shape(), Qt::ArrowCursor);
  box.setToolTipText("\xD1\xEF\xF0\xE0\xE2\xEA\xE0");  // "Справка" in CP1251
  EXPECT_EQ(box.toolTip(), QString::fromUtf8("Справка"));
}

TEST_F(UiTest, ResourcesAreFoundByNameWithoutRegardToCase) {
  const QImage sample = bitmapResource("sample");
  ASSERT_FALSE(sample.isNull());
  EXPECT_EQ(sample.size(), QSize(4, 2));
  auto picture = bitmapPicture("SAMPLE");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->argb[3], 0xFF0000FFu);
  EXPECT_TRUE(bitmapResource("NOSUCH").isNull());
  EXPECT_TRUE(bitmapResource("").isNull());
  EXPECT_EQ(bitmapPicture("NOSUCH"), nullptr);
  auto cursor = cursorPicture("Pointer");
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->hotX, 3);
  EXPECT_EQ(cursor->hotY, 1);
  EXPECT_FALSE(cursorResource("SAMPLE"));  // a bitmap is no cursor
}

TEST_F(UiTest, ScrollBarReportsEveryValueChangeWithinItsRange) {
  ScrollBar bar(Qt::Vertical);
  std::vector<int> values;
  bar.onChange = [&](int v) { values.push_back(v); };
  bar.setRange(0, 100'000);
  // 70,000 does not fit in 16 bits: cut to that width it would come back as 4,464.
  bar.setValue(70'000);
  bar.setRange(0, 500);  // the value follows the smaller maximum
  EXPECT_EQ(bar.value(), 500);
  // The first setRange reports nothing, as the value did not change; the second reports the 500 it
  // forced.
  EXPECT_EQ(values, (std::vector<int>{70'000, 500}));
}

TEST(PropertyBagTest, MissingKeysAndKeysOfAnotherTypeGiveTheDefault) {
  PropertyBag bag;
  bag.write("DefaultFontSize", 9.5f);
  bag.write("EnableScroll", true);
  bag.write("BackColor", std::int32_t{0x123456});
  EXPECT_FLOAT_EQ(bag.read("DefaultFontSize", 8.0f), 9.5f);
  EXPECT_TRUE(bag.read("EnableScroll", false));
  EXPECT_EQ(bag.read("BackColor", std::int32_t{0}), 0x123456);
  // The type of the default decides what is asked for. BackColor is stored as a 32-bit integer, so
  // a request with a string gets its own default back.
  EXPECT_EQ(bag.read("BackColor", std::string("x")), "x");
  EXPECT_EQ(bag.read("Missing", std::int32_t{7}), 7);
}

}  // namespace
}  // namespace platform::ui
