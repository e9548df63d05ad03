/*
 * Forwards each shell service to the program's own start-up module and supplies the event loop's
 * scheduler. The object holds no state: the start-up values are read afresh at each call, so a
 * change in them is seen at the next question.
 */
#include "main/html/program_shell_services.h"

#include "main/shell/ShellE.h"
#include "main/shell/log.h"
#include "main/shell/torvel_main.h"

namespace html {
namespace {

class ProgramShellServices final : public ShellServices {
 public:
  void LogEvent(const std::string& text, bool activity) override { torvel_main::LogEvent(text, activity); }
  void ShellE(std::intptr_t window, std::string_view operation, std::string_view file, std::string_view parameters,
              std::string_view folder, int showCommand) override {
    torvel_main::ShellE(window, operation, file, parameters, folder, showCommand);
  }
  void StartProgram(std::intptr_t window, std::string_view file, std::string_view parameters,
                    std::string_view folder, int showCommand) override {
    // Replaces the base class's default, which would send the start through ShellE as an "Open".
    torvel_main::StartProgram(window, file, parameters, folder, showCommand);
  }
  bool KioskModeOn() const override { return torvel_main::State().KioskModeOn; }
  double DragThreshold() const override { return torvel_main::State().DragThreshold; }
  std::string AppFolder() const override { return torvel_main::State().AppFolder; }
  std::string WelcomePageName() const override { return torvel_main::State().WelcomePageName; }
  std::string StartPage() const override { return torvel_main::State().StartPage; }
  platform::ui::Scheduler& scheduler() override { return platform::ui::eventLoopScheduler(); }
};

}  // namespace

ShellServices& programShellServices() {
  // Built at the first call and shared by all callers, who get a reference and must not delete it.
  static ProgramShellServices services;
  return services;
}

}  // namespace html
