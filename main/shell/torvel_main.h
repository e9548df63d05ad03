#pragma once
// The program-wide values that start-up decides once and every part of the main program reads.
// Only the settings pane and the photo viewer change the setting flags later, together with their
// settings. Paths are system text and end with this platform's separator.

#include "main/shell/vb_array.h"

#include <cstdint>
#include <string>

namespace torvel_main {

struct ProgramState {
  std::string AppFolder;   // the program's folder, with a trailing separator
  std::string DataFolder;  // "data/" beside the program folder; empty when that folder has no parent
  bool DevelopmentBuild = false;  // the program runs under the development build's name
  bool EditorModeOn = false;      // DataFolder exists
  bool KioskModeOn = false;       // switch "kiosk" or a file named "kiosk" in AppFolder
  bool LogModeOn = false;         // switch "log", an unclean last exit or a second running instance
  bool FullScreenOn = false;      // switch "fullscreen"
  double StartWidth = 0;          // switches "w" and "h" in pixels; 0 when absent
  double StartHeight = 0;
  std::string StartPage;        // the page the welcome browser opens first
  std::string WelcomePageName;  // "welcome_k.html" in kiosk mode, else "welcome.html"
  double DragThreshold = 5;     // pixels a press may move and still count as a click
  bool WeeklyAutoUpdateOn = false;
  bool AntiAliasingOn = false;
  bool InternetOn = false;
  bool MapControlsOn = false;
  bool PhotoAutoDownloadOn = false;
  bool MapFullScreen = false;  // the map may widen over the side panes
  std::string MachineId;       // 16 lower-case hex characters (empty when the machine cannot be told)
  std::string InstallationId;  // 16 characters, kept in the setting LastOpenCartID
  StringArray LogoIds;
  std::int32_t CurrentCartIndex = 0;  // the card on the card page (its CartTable index); 0 for none         // lower-case card ids of the logotype files from index 1; "" for others
};

// The one instance.
ProgramState& State();

}  // namespace torvel_main
