#include "main/shell/startup_qt.h"

#include "main/shell/log.h"

#include <QGuiApplication>
#include <QScreen>

namespace torvel_main {

QtStartupUi::QtStartupUi() {
  SetLogWindowSink([this](const std::string& line) { logWindow().AddLine(line); });
}

QtStartupUi::~QtStartupUi() { SetLogWindowSink(nullptr); }

StartupUi::Size QtStartupUi::ScreenSize() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  return {screen->geometry().width(), screen->geometry().height()};
}

void QtStartupUi::ShowLogWindow() {
  Form3& window = logWindow();
  window.Form_Load();
  window.show();
}

void QtStartupUi::LoadMainWindow() {
  form1_ = std::make_unique<Form1>(MainWindowServices ? MainWindowServices() : Form1Services{});
  form1_->LoadHandler = MainWindowLoadHandler;
  form1_->UnloadHandler = MainWindowUnloadHandler;
  form1_->Form_Load();
  // The log window opened first; the main window must not hide it. It is raised, not activated:
  // the keyboard stays with the main window.
  if (form3_ && form3_->isVisible()) form3_->raise();
}

Form3& QtStartupUi::logWindow() {
  if (!form3_) form3_ = std::make_unique<Form3>();
  return *form3_;
}

}  // namespace torvel_main
