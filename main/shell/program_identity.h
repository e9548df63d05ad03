#pragma once
// How the program names itself to people: in the log window's help text and the main window's
// caption. One place, so that a new address or name is changed once.

#include <string_view>

namespace torvel_main {

// The name the program is published under (UTF-8).
inline constexpr std::string_view kPublishedName = "Справочник Тальвинска";
// Where users send their log files with an error report.
inline constexpr std::string_view kDeveloperEmail = "support@qelvarru.example";

// The web site's name as people see it: it starts the file name a saved photo is offered under.
inline constexpr std::string_view kSiteName = "qelvarru.example";

}  // namespace torvel_main
