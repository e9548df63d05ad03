// The picture button, the check box and the caption, on fake time.

#include "main/shell/torvel_button.h"
#include "main/shell/torvel_caption.h"
#include "main/shell/torvel_checkbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

namespace {

// Qt needs a QApplication before the first widget, and it keeps references to argc and argv, so
// these are static. The object is created on the first call, shared by all tests and not deleted.
QApplication& app() {
  static int argc = 1;
  static char name[] = "widgets_test";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// sendEvent delivers the event before it returns, so a test can check the result on the next line,
// and the event may live on the stack. On release the set of held buttons is empty, as Qt reports
// it for a real mouse.
void mouse(QWidget* w, QEvent::Type type) {
  QMouseEvent e(type, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
void press(QWidget* w) { mouse(w, QEvent::MouseButtonPress); }
void release(QWidget* w) { mouse(w, QEvent::MouseButtonRelease); }

// The scheduler is declared before the button, so it is destroyed after the button that uses it.
// The button is created in SetUp because app() must run first. Click times are recorded relative
// to `start`, so the expected lists begin at 0.
class Button : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    button = std::make_unique<torvel_button>(scheduler);
    button->LoadResPictures("MAPPLUS", true, true, false, true);
    button->Click = [this] { clicks.push_back(scheduler.nowMs() - start); };
    button->MouseDown = [this] { ++downs; };
  }
  platform::ui::FakeScheduler scheduler;
  const std::int64_t start = scheduler.nowMs();
  std::unique_ptr<torvel_button> button;
  std::vector<std::int64_t> clicks;
  int downs = 0;
};

TEST_F(Button, TakesItsPicturesSize) {
  EXPECT_EQ(button->size(), QSize(52, 52));
  EXPECT_EQ(button->Shown(), 0);
}

// The second press at 200 ms restarts the 300 ms wait, so the picture returns at 500 ms and not at
// 300. Both clicks are recorded at the time of the press, not the release.
TEST_F(Button, WithoutRepeatThePressedPictureStaysUntil300msAfterTheLastPress) {
  press(button.get());
  release(button.get());
  EXPECT_EQ(button->Shown(), 1) << "a release without repeat changes nothing";
  scheduler.advance(200);
  press(button.get());
  scheduler.advance(299);
  EXPECT_EQ(button->Shown(), 1) << "at 499 ms";
  scheduler.advance(1);
  EXPECT_EQ(button->Shown(), 0) << "at 500 ms";
  EXPECT_EQ(clicks, (std::vector<std::int64_t>{0, 200}));
  EXPECT_EQ(scheduler.pendingTasks(), 0u);
}

TEST_F(Button, KeepPressedHoldsThePicture) {
  button->SaveState(true);
  press(button.get());
  // Far beyond the 300 ms after which the picture would otherwise return; here only SetState0
  // brings it back.
  scheduler.advance(1000);
  EXPECT_EQ(button->Shown(), 1);
  button->SetState0();
  EXPECT_EQ(button->Shown(), 0);
}

TEST_F(Button, RepeatClicksUntilRelease) {
  button->RepeateRate(200);
  press(button.get());
  // Stops between the clicks at 600 and 800 ms. The release must cancel the one at 800, so the
  // further 1000 ms add nothing.
  scheduler.advance(650);
  EXPECT_EQ(button->Shown(), 1);
  release(button.get());
  EXPECT_EQ(button->Shown(), 0);
  scheduler.advance(1000);
  EXPECT_EQ(clicks, (std::vector<std::int64_t>{0, 200, 400, 600}));
}

// Picture 2 is the disabled one. A press still reaches MouseDown, but it causes no click, no
// picture change and no timer.
TEST_F(Button, DisabledButtonRaisesMouseDownOnly) {
  button->EnableDisable(false);
  EXPECT_EQ(button->Shown(), 2);
  press(button.get());
  release(button.get());
  EXPECT_EQ(downs, 1);
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(button->Shown(), 2);
  EXPECT_EQ(scheduler.pendingTasks(), 0u);
  button->EnableDisable(false);  // already disabled: nothing changes
  EXPECT_EQ(button->Shown(), 2);
  button->EnableDisable(true);
  EXPECT_EQ(button->Shown(), 0);
}

TEST_F(Button, DisablingWhileRepeatingStopsTheClicks) {
  button->RepeateRate(200);
  press(button.get());
  scheduler.advance(200);
  button->EnableDisable(false);
  // Had the repeat gone on, these 600 ms would have added clicks at 400, 600 and 800.
  scheduler.advance(600);
  release(button.get());
  EXPECT_EQ(clicks, (std::vector<std::int64_t>{0, 200}));
  EXPECT_EQ(button->Shown(), 2);
}

TEST_F(Button, DisablingStopsTheStateTimerWithoutChangingThePicture) {
  press(button.get());
  button->EnableDisable(false);
  // Passes the 300 ms mark, when the timer started by the press would have put picture 0 over the
  // disabled one.
  scheduler.advance(400);
  EXPECT_EQ(button->Shown(), 2);
}

// Base classes are constructed before members, so inheriting from this creates the QApplication
// before the widget members of the fixtures below.
struct WithApp {
  WithApp() { app(); }
};

class CheckBox : public ::testing::Test, private WithApp {
 protected:
  void SetUp() override {
    box.Change = [this](long v) { changes.push_back(v); };
  }
  torvel_checkbox box;
  std::vector<long> changes;
};

// The first press goes to the picture and the second to the text, which shows that both routes
// flip the same value and call Change once each.
TEST_F(CheckBox, PressesFlipBetweenZeroAndOne) {
  const QImage unticked = box.imgCheck->image();
  press(box.imgCheck);
  EXPECT_EQ(box.ucValueGet(), 1);
  EXPECT_NE(box.imgCheck->image(), unticked);
  press(box.Label1);
  EXPECT_EQ(box.ucValueGet(), 0);
  EXPECT_EQ(box.imgCheck->image(), unticked);
  EXPECT_EQ(changes, (std::vector<long>{1, 0}));
}

TEST_F(CheckBox, DisabledIgnoresPressesAndOddValuesKeepThePicture) {
  box.ucValueSet(-1);
  const QImage disabled = box.imgCheck->image();
  press(box.imgCheck);
  EXPECT_EQ(box.ucValueGet(), -1);
  EXPECT_TRUE(changes.empty());
  // 5 has no picture of its own, so the disabled one stays although the box is no longer disabled:
  // the next press is accepted and gives 0.
  box.ucValueSet(5);
  EXPECT_EQ(box.ucValueGet(), 5);
  EXPECT_EQ(box.imgCheck->image(), disabled);
  press(box.imgCheck);
  EXPECT_EQ(box.ucValueGet(), 0);
  EXPECT_EQ(changes, (std::vector<long>{0}));
}

TEST_F(CheckBox, WidthFollowsTheCaptionAndHeightStays38) {
  // The caption is passed as Windows-1251 bytes and must come out as the same Cyrillic text in the
  // label.
  box.ucCaptionSet("\xCF\xEE\xE4\xF1\xEA\xE0\xE7\xEA\xE8");  // "Подсказки"
  EXPECT_EQ(box.Label1->text(), QString::fromUtf8("Подсказки"));
  EXPECT_EQ(box.width(), 50 + box.Label1->width() + 10);
  // Asks for a height of 90, which resizeEvent must bring back to 38.
  platform::ui::resizeNow(&box, 300, 90);
  EXPECT_EQ(box.height(), 38);
}

class Caption : public ::testing::Test, private WithApp {
 protected:
  torvel_caption caption;
};

TEST_F(Caption, HeightFollowsTheWrappedTextAndTheIconStaysCentred) {
  platform::ui::resizeNow(&caption, 400, 10);
  // Three long words with spaces between them give the label places to wrap, so its height depends
  // on the width.
  caption.ucCaptionSet(std::string(40, 'x') + " " + std::string(40, 'y') + " " + std::string(40, 'z'));
  EXPECT_EQ(caption.Label1->width(), 400 - 55 - 20);
  EXPECT_EQ(caption.height(), 2 * caption.Label1->y() + caption.Label1->height());
  // 16 is half the height of the 32-pixel icon.
  EXPECT_EQ(caption.imgInfo->y(), caption.height() / 2 - 16);
  const int twoLines = caption.height();
  platform::ui::resizeNow(&caption, 900, caption.height());
  EXPECT_LT(caption.height(), twoLines) << "wider: fewer lines";
  // Narrower than the labels' left + 20: the labels keep what they have.
  const QSize labels = caption.Label1->size();
  // 60 - 55 - 20 is -15, so resizeEvent returns before it touches the labels.
  platform::ui::resizeNow(&caption, 60, caption.height());
  EXPECT_EQ(caption.Label1->size(), labels);
}

}  // namespace
