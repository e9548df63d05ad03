#pragma once
// The one gate through which the program opens documents, web addresses and programs. It logs
// every request; in kiosk mode it opens nothing, and outside it refuses web addresses of schemes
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
// is "Open" (or empty); `parameters` are split at blanks (double quotes group) into the program's
// arguments; `folder` is the program's working folder when it exists ("0" and "" mean none).
// True when something was started; false when refused, failed, or in kiosk mode.
bool ShellE(std::intptr_t window, std::string_view operation, std::string_view file, std::string_view parameters,
            std::string_view folder, int showCommand);

}  // namespace torvel_main
