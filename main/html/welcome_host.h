#pragma once
// What the welcome browser asks of the main window, its tab strip and the search: the main window
// implements it; tests record the calls.

#include <string>

namespace html {

class WelcomeHost {
 public:
  virtual ~WelcomeHost() = default;

  // The main window.
  virtual void TabsShowMap() = 0;         // hides the welcome window, shows the map
  virtual void TabsShowSettings() = 0;    // shows the settings pane
  virtual void RequestsWindowShow() = 0;  // shows the user request form
  virtual void Interface(const std::string& state) = 0;  // applies a panel state
  virtual void Search(const std::string& text) = 0;      // runs the search in the current mode

  // The tab strip.
  virtual void TabSet1() = 0;  // welcome and map tabs
  virtual void TabSet2() = 0;  // the back tab only
  virtual void TabSet3() = 0;  // rubricator and map tabs
  virtual void SetTabsState(const std::string& state) = 0;  // "welcome" or "map"
  virtual void SetTabsContextTag(const std::string& tag) = 0;

  // The search box's mode tag, and the rubric names (0 to 2000).
  virtual void SetSearchModeTag(const std::string& tag) = 0;
  virtual std::string RubricName(int number) const = 0;
};

}  // namespace html
