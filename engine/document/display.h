#pragma once
// What the document needs to know about the display it is shown on: its logical resolution and
// its mode. Read from the toolkit's primary screen; tests and tools put in a fixed display.

#include <functional>

namespace VTXGlobalNS {

struct DisplayInfo {
  double dpiX = 96;  // logical pixels per inch
  double dpiY = 96;
  int width = 1920;  // pixels
  int height = 1080;
  int depth = 32;    // bits per pixel
};

using DisplaySource = std::function<DisplayInfo()>;

// The display now: the installed source's answer, else the primary screen's, else the defaults
// above (no toolkit application, no screen).
DisplayInfo CurrentDisplay();
// Installs a source for the whole process; an empty one goes back to the screen.
void SetDisplaySource(DisplaySource source);

}  // namespace VTXGlobalNS
