#pragma once
// The shell services of the running program: start-up's values, its log and its shell gate, and the
// event loop's timers. The main window hands this to the HTML view's windows it creates.

#include "main/html/shell_services.h"

namespace html {

ShellServices& programShellServices();

}  // namespace html
