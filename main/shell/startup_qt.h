#pragma once
// The windows of start-up on the toolkit: the log window, made on the first line logged in log mode
// (so that it holds every line, also in kiosk mode where it is never shown), and the main window.

#include "main/shell/Form1.h"
#include "main/shell/Form3.h"
#include "main/shell/startup.h"

#include <functional>
#include <memory>

namespace torvel_main {

class QtStartupUi final : public StartupUi {
 public:
  QtStartupUi();
  ~QtStartupUi() override;

  Size ScreenSize() const override;
  void ShowLogWindow() override;
  void LoadMainWindow() override;

  // What the main window is built with (defaults without one).
  std::function<Form1Services()> MainWindowServices;
  // Given to the main window before it loads.
  std::function<void(Form1&)> MainWindowLoadHandler;
  std::function<void(Form1&)> MainWindowUnloadHandler;

  Form1* MainWindow() const { return form1_.get(); }
  Form3* LogWindow() const { return form3_.get(); }

 private:
  Form3& logWindow();

  std::unique_ptr<Form1> form1_;
  std::unique_ptr<Form3> form3_;
};

}  // namespace torvel_main
