#pragma once
// What the HTML view's windows take from the program shell: the log, the shell's start operation,
// the start-up values and the scheduler of their timers. Start-up hands the windows one object of
// this kind; tests hand them a recording one.

#include "platform/ui/scheduler.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace html {

class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // One log line; an activity line is a user action.
  virtual void LogEvent(const std::string& text, bool activity) = 0;
  // Opens a document or a web address (never runs it); logs only in kiosk mode.
  virtual void ShellE(std::intptr_t window, std::string_view operation, std::string_view file,
                      std::string_view parameters, std::string_view folder, int showCommand) = 0;
  // Starts a program (the updater); recording stand-ins see it as an "Open" through ShellE.
  virtual void StartProgram(std::intptr_t window, std::string_view file, std::string_view parameters,
                            std::string_view folder, int showCommand) {
    ShellE(window, "Open", file, parameters, folder, showCommand);
  }

  virtual bool KioskModeOn() const = 0;
  // Pixels a press may travel and still count as a click.
  virtual double DragThreshold() const = 0;
  virtual std::string AppFolder() const = 0;  // ends with a separator
  virtual std::string WelcomePageName() const = 0;
  virtual std::string StartPage() const = 0;  // the page the welcome browser opened first

  virtual platform::ui::Scheduler& scheduler() = 0;
};

}  // namespace html
