/*
 * Stands in for the program and the main window in tests: calls are recorded as text or answered
 * from public fields and fixed rules. A test sets the fields it needs, drives the window and then
 * compares what was recorded, with a fake scheduler in the place of the real one.
 */
#pragma once
// Recording stand-ins for the program shell and the main window, shared by the tests of the HTML
// view's windows.

#include "main/html/shell_services.h"
#include "main/html/welcome_host.h"
#include "platform/gfx/fonts.h"
#include "platform/ui/scheduler.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <string>
#include <utility>
#include <vector>

namespace html::testing {

// Has to run before a test creates a widget, since Qt needs an application object first; the fonts
// are set up after it.
inline void ensureApp() {
  platform::ui::ensureWidgetsApp();
  platform::gfx::setupFonts();
}

class FakeShell : public ShellServices {
 public:
  void LogEvent(const std::string& text, bool activity) override { log.emplace_back(text, activity); }
  void ShellE(std::intptr_t, std::string_view operation, std::string_view file, std::string_view parameters,
              std::string_view folder, int showCommand) override {
    // The window handle is left out of the record. The rest is joined by bars, so opening a.exe
    // with no parameters, no folder and command 1 reads open|a.exe|||1.
    shellCalls.push_back(std::string(operation) + "|" + std::string(file) + "|" + std::string(parameters) + "|" +
                         std::string(folder) + "|" + std::to_string(showCommand));
  }
  bool KioskModeOn() const override { return kiosk; }
  double DragThreshold() const override { return kiosk ? 10 : 5; }
  std::string AppFolder() const override { return appFolder; }
  std::string WelcomePageName() const override { return kiosk ? "welcome_k.html" : "welcome.html"; }
  std::string StartPage() const override { return startPage; }
  platform::ui::Scheduler& scheduler() override { return clock; }

  // Drops the lines logged as activity, such as followed links, and keeps the order of the rest.
  std::vector<std::string> plainLines() const {
    std::vector<std::string> out;
    for (const auto& [line, activity] : log)
      if (!activity) out.push_back(line);
    return out;
  }

  platform::ui::FakeScheduler clock;
  std::vector<std::pair<std::string, bool>> log;
  std::vector<std::string> shellCalls;
  bool kiosk = false;
  std::string appFolder = "/nonexistent/app/";
  std::string startPage;
};

class RecordingHost : public WelcomeHost {
 public:
  void TabsShowMap() override { calls.push_back("TabsShowMap"); }
  void TabsShowSettings() override { calls.push_back("TabsShowSettings"); }
  void RequestsWindowShow() override { calls.push_back("RequestsWindowShow"); }
  void Interface(const std::string& state) override { calls.push_back("Interface(" + state + ")"); }
  void Search(const std::string& text) override { calls.push_back("Search(" + text + ")"); }
  void TabSet1() override { calls.push_back("TabSet1"); }
  void TabSet2() override { calls.push_back("TabSet2"); }
  void TabSet3() override { calls.push_back("TabSet3"); }
  void SetTabsState(const std::string& state) override { calls.push_back("SetTabsState(" + state + ")"); }
  // Kept apart from calls, so a test that compares the call list does not see the tag.
  void SetTabsContextTag(const std::string& tag) override { tabsContextTag = tag; }
  void SetSearchModeTag(const std::string& tag) override { calls.push_back("SearchModeTag=" + tag); }
  std::string RubricName(int number) const override { return "rubric " + std::to_string(number); }

  std::vector<std::string> calls;
  std::string tabsContextTag;
};

}  // namespace html::testing
