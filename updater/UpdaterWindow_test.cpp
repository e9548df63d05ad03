// The update window's row and the status window, headless.

#include "updater/UpdaterWindow.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "platform/text/cp1251.h"
#include "platform/text/qstring.h"
#include "platform/ui/scheduler.h"
#include "updater/UpdaterStatusWindow.h"
#include "updater/torvel_update_list.h"

namespace {

// QApplication keeps references to these, so they have to live as long as it does; hence file
// scope rather than locals.
int argc = 1;
char arg0[] = "updater_window_test";
char* argv[] = {arg0, nullptr};
// Qt allows one application object per process and needs it before any widget. Each test calls
// this first, so the tests can run alone or in any order.
QApplication& app() {
  static QApplication a(argc, argv);
  return a;
}

// The three labels carry the same text one pixel apart vertically: Label2 highest, Label1 in the
// middle, Label3 lowest.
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
  // Qt stacks later siblings above earlier ones, so the last child is the one drawn on top.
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
  // Starts at -1 so that the 0 checked below can come only from the callback.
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

  // The size comes second in the record, before the bytes read, while the status line prints the
  // bytes read first: 1200 and 0 become "0", then "1200".
  std::vector<UpdateFileRecord> records(3);
  records[0] = {"carts\\CA0001.z", 1200, "H", 0, 0, 0};
  records[1] = {std::string(40, 'p'), 5, "H", 5, 0, 1};
  records[2] = {"rub\\rub1.z", 77, "H", 77, 0, 2};
  platform::ui::FakeScheduler scheduler;
  UpdaterStatusWindow w(records, scheduler);
  ASSERT_EQ(w.l->count(), 3);
  // The path has 14 characters, so 16 blanks follow it before the first number.
  EXPECT_EQ(w.l->item(0)->text().toStdString(),
            "carts\\CA0001.z                0       1200    0   ");
  EXPECT_EQ(w.l->item(1)->text().toStdString(), std::string(40, 'p') + "5       5       1   ")
      << "a long path pushes the columns";

  // The record is changed in place and the window is not told; it sees the change through its
  // reference at the next tick.
  records[1].State = 2;
  scheduler.advance(300);
  // 40 for the overlong path plus two columns of 8 puts the state at 56.
  EXPECT_EQ(w.l->item(1)->text().toStdString().substr(56), "2   ") << "within one 300 ms tick";
  EXPECT_EQ(w.rewrites(), 1u) << "unchanged lines are not rewritten";
  // Ten more ticks with unchanged records must leave the counter alone.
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
  // Captured by reference, so flipping it below changes the window's answer without setting the
  // callback again.
  bool installing = true;
  window.closeRefused = [&installing] { return installing; };
  window.show();
  window.cmdClose->click();
  // close() returns false when closeEvent ignores the event.
  EXPECT_FALSE(window.close());
  EXPECT_EQ(ends, 0);
  EXPECT_TRUE(window.isVisible());
  installing = false;
  window.cmdClose->click();
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(window.close());
}

// The long caption's exact width depends on the font, so the checks compare positions with the
// resulting window width instead of fixed numbers.
TEST(UpdaterWindow, GrowsToShowTheWholeOfferAndKeepsItsButtonsInside) {
  app();
  platform::ui::FakeScheduler scheduler;
  UpdaterWindow w(scheduler, false);
  w.SetCaption(platform::text::fromUtf8("Поиск сервера обновлений"));
  EXPECT_EQ(w.size(), QSize(611, 163)) << "a short caption leaves the window as it is";
  const QPoint closeAt = w.cmdClose->pos();
  w.SetCaption(platform::text::fromUtf8("Доступно обновление от 18.12.2026 12:00:00, размер 1234.56 МБайт"));
  for (QLabel* label : {w.UpdateServers0->Label1, w.UpdateServers0->Label2, w.UpdateServers0->Label3}) {
    // The label's position is relative to the row; mapTo turns it into window coordinates so it
    // can be compared with the window's width.
    const QRect onWindow(label->mapTo(&w, QPoint(0, 0)), label->size());
    EXPECT_LE(onWindow.right(), w.width() - 32) << "the caption is cut at the window's edge";
    EXPECT_LE(label->x() + label->width(), w.UpdateServers0->width());
  }
  EXPECT_EQ(w.height(), 163);
  // 23 is the gap in the base layout: 611 - 434 - 154.
  EXPECT_EQ(w.cmdStart->x() + w.cmdStart->width(), w.width() - 23) << "the buttons keep their right margin";
  EXPECT_EQ(w.cmdClose->x() - closeAt.x(), w.width() - 611);
  EXPECT_EQ(w.cmdClose->y(), closeAt.y());
}

TEST(UpdaterWindow, UnattendedPrintsEachCaptionOnce) {
  app();
  platform::ui::FakeScheduler scheduler;
  UpdaterWindow w(scheduler, true);
  std::ostringstream out;
  // Standard output is diverted into the string stream. It must be put back before the stream goes
  // out of scope, or std::cout would keep a dangling buffer.
  std::streambuf* const old = std::cout.rdbuf(out.rdbuf());
  for (const char* caption : {"Загружено обновлений 10%", "Загружено обновлений 10%", "Загружено обновлений 10%",
                              "Загружено обновлений 20%", "Загружено обновлений 10%"})
    w.SetCaption(platform::text::fromUtf8(caption));
  std::cout.rdbuf(old);
  // Five captions give three lines. Only the last printed caption is compared, so 10% is printed
  // again once 20% has come between.
  EXPECT_EQ(out.str(), "Загружено обновлений 10%\nЗагружено обновлений 20%\nЗагружено обновлений 10%\n");
}

TEST(UpdaterWindow, IconAndHiddenDeveloperControls) {
  app();
  platform::ui::FakeScheduler scheduler;
  UpdaterWindow w(scheduler, false);
  // Children of a window that is not shown report themselves invisible anyway, so the window has
  // to be shown for the two visibility checks to mean something.
  w.show();
  EXPECT_FALSE(w.windowIcon().isNull());
  EXPECT_FALSE(w.txtUpdateFileContent->isVisible());
  EXPECT_FALSE(w.lstFiles->isVisible());
  EXPECT_FALSE(w.Timer1.enabled()) << "nothing enables it";
  EXPECT_EQ(w.Timer1.interval(), 100);
  const std::string list = platform::text::fromUtf8("18.12.2026 12:00:00\r\nкарты\\CA0001.z|10|AB");
  w.ShowListText(list);
  // QPlainTextEdit gives its text back with "\n" line ends, so the expected text is converted
  // likewise.
  EXPECT_EQ(w.txtUpdateFileContent->toPlainText(), platform::text::toQString(list).replace("\r\n", "\n"));
  w.AddToList("Start downloading");
  updater::UpdateFileRecord record;
  record.Path = "carts\\CA0001.z";
  record.Started = 1700000000000;
  record.State = updater::UpdateFileRecord::Loading;
  EXPECT_EQ(UpdaterWindow::FileLine(record), "1 1700000000000 carts\\CA0001.z");
}

}  // namespace
