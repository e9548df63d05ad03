/*
 * Runs the startup routine with real Qt widgets and checks the windows, settings and log files it
 * leaves behind. The fixture gives each test its own temporary directory, a manual clock and an
 * exit object that records the request to quit. Settings are written before start() hands all this
 * to Main; afterwards the checks read the widgets through the QtStartupUi object and the results
 * from disk. Some effects appear only once the event loop turns, so those tests process events
 * before they look.
 */
#include "main/shell/Form3.h"
#include "main/shell/log.h"
#include "main/shell/mdlTime.h"
#include "main/shell/startup_qt.h"
#include "main/shell/torvel_main.h"
#include "platform/settings/store.h"
#include "platform/sys/messagebox.h"
#include "platform/text/cp1251.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QFontInfo>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace torvel_main;
using ::testing::HasSubstr;

namespace {

// Kept to the end of the process: a key event leaves a keyboard device behind that must not
// outlive an application destroyed among the statics.
QApplication& app() {
  // QApplication keeps references to argc and argv, so both must live as long as it does; hence
  // the statics.
  static int argc = 1;
  static char name[] = "startup_window_test";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

class StartupWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/startup_window_test_XXXXXX";
    root = ::mkdtemp(tmpl);
    fs::create_directories(root / "prog");
    ::setenv("QELVAR_SETTINGS_FILE", (root / "settings.ini").c_str(), 1);
    ::setenv("windir", root.c_str(), 1);
    clock.setUtc({2009, 3, 7, 11, 5, 9, 300});
  }
  // The hook and the clock are process-wide and would outlast the test: the hook may refer to a
  // test's local variables, and the fixture's own clock dies with the fixture.
  void TearDown() override {
    platform::sys::setMessageBoxHook(nullptr);
    mdlTime::SetClock(platform::sys::systemClock());
    fs::remove_all(root);
  }

  void start(QtStartupUi& ui, std::vector<std::string> args) {
    Main({(root / "prog" / "qelvarru-window-fixture").string(), std::move(args), clock, exit, ui, {}});
  }
  // Opens the store anew on each call, so the answer comes from what the run has written to the
  // file.
  std::string setting(std::string_view key) const {
    return platform::settings::Store(root / "settings.ini").getSetting("qelvarru", "torvel2009", key, "<absent>");
  }
  // A failed ASSERT leaves only this helper; the calling test goes on.
  void setSetting(std::string_view key, std::string_view value) const {
    ASSERT_TRUE(platform::settings::Store(root / "settings.ini").saveSetting("qelvarru", "torvel2009", key, value));
  }
  // A file that cannot be opened counts as 0 lines.
  int logFileLines() const {
    std::ifstream in(LogFilePath());
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }
  // Needs a start() first: the iterator throws when the log folder does not exist. The name test
  // looks at the beginning only, since rfind from position 0 cannot match further on.
  bool hasUserActionFile() const {
    for (const auto& e : fs::directory_iterator(root / "prog" / "log"))
      if (e.path().filename().string().rfind("aus ", 0) == 0) return true;
    return false;
  }

  fs::path root;
  platform::sys::ManualClock clock;
  platform::sys::RecordingExit exit;
};

bool frameless(const QWidget& w) { return w.windowFlags() & Qt::FramelessWindowHint; }

}  // namespace

TEST_F(StartupWindows, MainWindowFrameFollowsTheSwitches) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool maximised, frameless;
    QSize outer;  // checked when valid
  };
  // A size counts only when both width and height are given; otherwise the window is maximised.
  // Kiosk mode removes the frame of a maximised window but not of a sized one, while full screen
  // removes it in both cases.
  const Case cases[] = {
      {"size", {"-w=1280", "-h=1024"}, false, false, QSize(1280, 1024)},
      {"size in kiosk mode", {"-w=1280", "-h=1024", "-kiosk"}, false, false, QSize(1280, 1024)},
      {"width alone", {"-w"}, true, false, QSize()},
      {"width only", {"-w=1280"}, true, false, QSize()},
      {"width alone in kiosk mode", {"-w", "-kiosk"}, true, true, QSize()},
      {"full screen with a size", {"-fullscreen", "-w=1280", "-h=1024"}, false, true, QSize(1280, 1024)},
      {"full screen", {"-fullscreen"}, true, true, QSize()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QtStartupUi ui;
    start(ui, c.args);
    Form1* w = ui.MainWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(bool(w->windowState() & Qt::WindowMaximized), c.maximised);
    EXPECT_EQ(frameless(*w), c.frameless);
    // The title goes with the frame: a frameless window has an empty one.
    EXPECT_EQ(w->windowTitle().isEmpty(), c.frameless);
    if (c.outer.isValid()) {
      // frameGeometry includes the title bar and borders, so the requested size is that of the
      // whole window, not of its client area.
      EXPECT_EQ(w->frameGeometry().size(), c.outer);
    }
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(218, 234, 232));
  }
}

TEST_F(StartupWindows, LogWindowInLogModeOutsideKioskMode) {
  // A "Running" value still true at startup switches log mode on without -log; the odd spelling
  // checks that case is ignored.
  setSetting("Running", "tRUE");
  QtStartupUi ui;
  start(ui, {});
  Form3* log = ui.LogWindow();
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->isVisible());
  EXPECT_FALSE(log->windowState() & Qt::WindowMinimized);
  EXPECT_EQ(log->windowTitle(), "Log");
  EXPECT_EQ(log->size(), QSize(686, 297));
  const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
  // The bottom edge sits 100 pixels above the bottom of the screen: at a height of 768 the top is
  // 768 - 297 - 100 = 371.
  EXPECT_EQ(log->pos(), QPoint(100, screenHeight - 297 - 100));
  // Every line of the run's log, the newest selected once the event loop turns.
  EXPECT_EQ(log->lLog->count(), logFileLines());
  EXPECT_THAT(log->lLog->item(log->lLog->count() - 1)->text().toStdString(), HasSubstr("Main    Read    >"));
  // Turning the event loop logs a little more (the window's own events).
  for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
  // Compared with the current count, as the turns may have added lines.
  EXPECT_EQ(log->lLog->currentRow(), log->lLog->count() - 1);
  EXPECT_EQ(QFontInfo(log->lLog->font()).family(), "DejaVu Sans Mono");

  EXPECT_TRUE(log->OnTop());
  EXPECT_TRUE(log->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(log->mnServiceOnTop->isChecked());
  log->mnServiceOnTop->trigger();
  EXPECT_FALSE(log->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(log->mnServiceOnTop->isChecked());
  // Qt hides a window when its flags change, so the toggle has to show it again.
  EXPECT_TRUE(log->isVisible());
  log->mnServiceOnTop->trigger();
  EXPECT_TRUE(log->windowFlags() & Qt::WindowStaysOnTopHint);

  platform::sys::MessageBoxRequest asked;
  // The hook answers in place of a dialog, which would otherwise wait for a user.
  platform::sys::setMessageBoxHook([&](const platform::sys::MessageBoxRequest& r) {
    asked = r;
    return platform::sys::MsgResult::Ok;
  });
  log->mnHelp->trigger();
  EXPECT_EQ(asked.icon, platform::sys::MsgIcon::Information);
  EXPECT_EQ(asked.title, "");
  EXPECT_THAT(asked.text, HasSubstr("\r\n\r\n\t" + State().AppFolder + "log/\r\n\r\n"));
  // The message is in code page 1251 and the literal here in UTF-8, so the text is converted
  // before the comparison.
  EXPECT_THAT(platform::text::toUtf8(asked.text), HasSubstr("ключ '-log'"));
}

// A long run keeps the newest lines in the list, the newest selected and scrolled to once the event
// loop turns; the log file has them all.
TEST(LogWindow, KeepsTheNewestLinesSelectedAndInView) {
  // There is no fixture here, and a widget cannot be built before the application exists.
  app();
  Form3 window;
  window.show();
  const int count = Form3::kMaxLines + 25;
  for (int i = 0; i < count; ++i) window.AddLine("line " + std::to_string(i));
  EXPECT_EQ(window.lLog->count(), Form3::kMaxLines);
  EXPECT_EQ(window.lLog->item(0)->text().toStdString(), "line 25");
  QCoreApplication::processEvents();
  EXPECT_EQ(window.lLog->currentRow(), Form3::kMaxLines - 1);
  EXPECT_EQ(window.lLog->selectedItems().size(), 1);
  QListWidgetItem* last = window.lLog->item(Form3::kMaxLines - 1);
  // Partly visible is enough.
  EXPECT_TRUE(window.lLog->viewport()->rect().intersects(window.lLog->visualItemRect(last)));
}

TEST_F(StartupWindows, LogWindowHoldsTheLinesButStaysHiddenInKioskMode) {
  QtStartupUi ui;
  start(ui, {"-log", "-kiosk"});
  ASSERT_NE(ui.LogWindow(), nullptr);
  EXPECT_FALSE(ui.LogWindow()->isVisible());
  EXPECT_EQ(ui.LogWindow()->lLog->count(), logFileLines());

  // The first run left "Running" at "True", which would put the second one in log mode too.
  setSetting("Running", "False");
  QtStartupUi quiet;
  start(quiet, {});
  EXPECT_EQ(quiet.LogWindow(), nullptr);
}

TEST_F(StartupWindows, ClosingTheMainWindowEndsTheRunCleanly) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool byEscape, closes;
  };
  // Kiosk mode ignores Escape but still obeys a close request.
  const Case cases[] = {
      {"close button", {}, false, true},
      {"escape", {}, true, true},
      {"escape in kiosk mode", {"-kiosk"}, true, false},
      {"close button in kiosk mode", {"-kiosk"}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one directory, so files and a recorded exit from the previous case must go
    // first, or they would pass for results of this one.
    fs::remove_all(root / "prog" / "log");
    exit = platform::sys::RecordingExit();
    bool loadedBeforeShown = false;
    QtStartupUi ui;
    // Must be set before start(), which calls it while the window is still hidden.
    ui.MainWindowLoadHandler = [&](Form1& w) { loadedBeforeShown = !w.isVisible(); };
    start(ui, c.args);
    EXPECT_TRUE(loadedBeforeShown);
    EXPECT_EQ(setting("Running"), "True");
    if (c.byEscape) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      // sendEvent delivers before it returns and does not take ownership, so an event on the stack
      // will do.
      QApplication::sendEvent(ui.MainWindow(), &escape);
    } else {
      ui.MainWindow()->close();
    }
    EXPECT_EQ(ui.MainWindow()->isVisible(), !c.closes);
    // Only a completed close resets the mark that the next start reads; a refused one leaves the
    // run active, with no exit requested.
    EXPECT_EQ(setting("Running"), c.closes ? "False" : "True");
    EXPECT_EQ(hasUserActionFile(), c.closes);
    EXPECT_EQ(exit.quitWith, c.closes ? std::optional<int>(0) : std::nullopt);
  }
}
