// The update window's row and the status window, headless.

#include "updater/UpdaterWindow.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "platform/text/cp1251.h"
#include "platform/ui/scheduler.h"
#include "updater/UpdaterStatusWindow.h"
#include "updater/torvel_update_list.h"

namespace {

int argc = 1;
char arg0[] = "updater_window_test";
char* argv[] = {arg0, nullptr};
QApplication& app() {
  static QApplication a(argc, argv);
  return a;
}

TEST(ServerRow, KeepsItsSizeAndShowsTheCaptionThrice) {
  app();
  QWidget host;
  torvel_update_list row(&host);
  for (const QSize size : {QSize(555, 48), QSize(10, 10), QSize(2000, 600)}) {
    row.resize(size);
    EXPECT_EQ(row.size(), QSize(534, 48));
  }
  row.SetCaption(platform::text::fromUtf8("Поиск сервера обновлений"));
  for (QLabel* l : {row.Label1, row.Label2, row.Label3}) EXPECT_EQ(l->text(), QString::fromUtf8("Поиск сервера обновлений"));
  EXPECT_EQ(row.Label2->y() + 1, row.Label1->y());
  EXPECT_EQ(row.Label1->y() + 1, row.Label3->y());
  EXPECT_EQ(row.children().last(), row.Label1) << "the grey caption lies on top";
  EXPECT_EQ(row.Label1->palette().color(QPalette::WindowText), QColor(128, 128, 128));
}

TEST(UpdaterWindow, CaptionsGoToTheRowAndTheStartButtonStartsOff) {
  app();
  platform::ui::FakeScheduler scheduler;
  UpdaterWindow w(scheduler, false);
  EXPECT_EQ(w.size(), QSize(611, 163));
  EXPECT_FALSE(w.cmdStart->isEnabled());
  w.SetCaption(platform::text::fromUtf8("Приложение не требует обновления"));
  EXPECT_EQ(w.UpdateServers0->caption(), QString::fromUtf8("Приложение не требует обновления"));
  int ended = -1;
  w.onEnd = [&](int code) { ended = code; };
  w.cmdClose->click();
  EXPECT_EQ(ended, 0);
}

TEST(StatusWindow, LinesAndRefresh) {
  app();
  using updater::UpdateFileRecord;
  EXPECT_EQ(mdlStrings::PadRight("ab", 4), "ab  ");
  EXPECT_EQ(mdlStrings::PadRight("abcdef", 4), "abcdef");

  std::vector<UpdateFileRecord> records(3);
  records[0] = {"carts\\CA0001.z", 1200, "H", 0, 0, 0};
  records[1] = {std::string(40, 'p'), 5, "H", 5, 0, 1};
  records[2] = {"rub\\rub1.z", 77, "H", 77, 0, 2};
  platform::ui::FakeScheduler scheduler;
  UpdaterStatusWindow w(records, scheduler);
  ASSERT_EQ(w.l->count(), 3);
  EXPECT_EQ(w.l->item(0)->text().toStdString(),
            "carts\\CA0001.z                0       1200    0   ");
  EXPECT_EQ(w.l->item(1)->text().toStdString(), std::string(40, 'p') + "5       5       1   ")
      << "a long path pushes the columns";

  records[1].State = 2;
  scheduler.advance(300);
  EXPECT_EQ(w.l->item(1)->text().toStdString().substr(56), "2   ") << "within one 300 ms tick";
  EXPECT_EQ(w.rewrites(), 1u) << "unchanged lines are not rewritten";
  scheduler.advance(3'000);
  EXPECT_EQ(w.rewrites(), 1u);
}

}  // namespace

namespace {

TEST(UpdaterWindow, CloseIsRefusedWhileFilesArePutInPlace) {
  app();
  UpdaterWindow window(platform::ui::eventLoopScheduler(), false);
  int ends = 0;
  window.onEnd = [&ends](int) { ++ends; };
  bool installing = true;
  window.closeRefused = [&installing] { return installing; };
  window.show();
  window.cmdClose->click();
  EXPECT_FALSE(window.close());
  EXPECT_EQ(ends, 0);
  EXPECT_TRUE(window.isVisible());
  installing = false;
  window.cmdClose->click();
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(window.close());
}

}  // namespace
