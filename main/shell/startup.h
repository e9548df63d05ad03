#pragma once
// Start-up of the main program: decides folders and modes, prepares the settings and the log,
// loads the main window, computes the identifiers, lists the logotypes and has the card store read
// the cards. It returns when start-up is done; the event loop then drives the program.

#include "main/shell/startup_hooks.h"
#include "main/shell/vb_array.h"
#include "platform/sys/clock.h"
#include "platform/sys/exit.h"

#include <string>
#include <vector>

namespace torvel_main {

// The windows start-up loads. The toolkit's side implements it; tests use a stand-in.
class StartupUi {
 public:
  virtual ~StartupUi() = default;
  struct Size {
    int width = 0, height = 0;
  };
  virtual Size ScreenSize() const = 0;
  // The log window: loaded and shown (log mode outside kiosk mode).
  virtual void ShowLogWindow() = 0;
  // The main window: its load handler runs to its end.
  virtual void LoadMainWindow() = 0;
};

struct StartupContext {
  std::string programPath;             // the program file (system text)
  std::vector<std::string> arguments;  // the command line after the program's name
  const platform::sys::Clock& clock;
  platform::sys::Exit& exit;
  StartupUi& ui;
  StartupHooks hooks;
};

void Main(const StartupContext& context);

// The exit start-up was given, for the parts that end the program.
platform::sys::Exit& ProgramExit();

// What the command line asks for. Switches are a dash and a name, optionally "=" and a value;
// names ignore case, and the first switch counts without its dash too.
struct Switches {
  bool fullScreen = false, log = false, kiosk = false;
  double width = 0, height = 0;  // pixels; 0 when absent, unreadable or below 1
  std::string html;              // the page switch's value; empty when absent or too short
};
Switches ParseCommandLine(const std::vector<std::string>& arguments);

// The start page: AppFolder joined with a page below it, a "//server" or "c:/" path as it stands,
// or the welcome page in AppFolder's "html/" when no page was asked for.
std::string ChooseStartPage(const std::string& appFolder, const std::string& page,
                            const std::string& welcomePageName);

// "data/" in the folder that holds the program folder; empty when the program folder has no
// parent (a folder relative to the working folder would make editor mode depend on where the
// program was started from).
std::string DataFolderBeside(const std::string& appFolder);

// The lower-case card ids of the logotype files under AppFolder's "logotypes/"; index 0 empty.
StringArray ListLogoIds(const std::string& appFolder);

}  // namespace torvel_main
