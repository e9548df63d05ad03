#pragma once
// The one gate through which the program opens documents and web addresses, and starts programs.
// Opening never runs a file: a card text or picture with the execute bit goes to the desktop's
// opener like any other; only StartProgram runs one, for the callers that start the updater. It
// logs every request; in kiosk mode it opens nothing, and outside it refuses web addresses of schemes
// other than http, https and mailto.
//
// Start-up connects it: SetShellLogSink(line → LogEvent(line, plain line)) and
// SetShellKioskMode(KioskModeOn).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace torvel_main {

using ShellLogSink = std::function<void(const std::string& line)>;
void SetShellLogSink(ShellLogSink sink);
void SetShellKioskMode(bool on);

// `window` and `showCommand` are the caller's window and show code (1 normal, 7 minimised, …);
// this platform's opener decides how a window appears, so they are only logged. The operation
// is "Open" (or empty); `parameters` are split at blanks (double quotes group) into a program's
// arguments (ShellE opens no program and ignores them); `folder` is the working folder when it
// exists ("0" and "" mean none). True when something was started; false when refused, failed, or
// in kiosk mode.
bool ShellE(std::intptr_t window, std::string_view operation, std::string_view file, std::string_view parameters,
            std::string_view folder, int showCommand);
// Starts the program `file`; logged and gated like ShellE (the line reads the same).
bool StartProgram(std::intptr_t window, std::string_view file, std::string_view parameters, std::string_view folder,
                  int showCommand);

}  // namespace torvel_main
