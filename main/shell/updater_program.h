#pragma once
// The update program's file: "updater" in the program folder (the program folders hold it under
// that name, without an ending). The weekly update and the welcome page's "update" link start it.

#include <string>
#include <string_view>

namespace torvel_main {

inline constexpr std::string_view kUpdaterFile = "updater";

// `appFolder` ends with a separator.
inline std::string UpdaterProgram(std::string_view appFolder) {
  return std::string(appFolder) + std::string(kUpdaterFile);
}

}  // namespace torvel_main
