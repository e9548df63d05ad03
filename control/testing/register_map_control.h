#pragma once
// Tests that start the real program give it a settings store of their own. The program fails its
// load without the map control, so such a store needs libVTX.so and libVTXAX.so registered, as
// setup.sh does for the program folders. Registration goes through comreg as a real process, the
// way an installer would do it.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qelvar_testing {

inline bool registerMapControl(const std::filesystem::path& settings) {
  for (const char* library : {QELVAR_VTX_LIBRARY, QELVAR_VTXAX_LIBRARY}) {
    const std::string command = "env QELVAR_SETTINGS_FILE='" + settings.string() + "' '" + QELVAR_COMREG_PROGRAM +
                                "' '" + library + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  }
  return true;
}

}  // namespace qelvar_testing
