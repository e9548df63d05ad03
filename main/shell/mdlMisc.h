#pragma once
// The main program's own settings and the capital first letter.

#include <string>
#include <string_view>

namespace mdlMisc {

// The program's settings: application "qelvarru", section "torvel2009" of the settings store.
inline constexpr std::string_view kAppName = "qelvarru";
inline constexpr std::string_view kAppSection = "torvel2009";

std::string GetAppSetting(std::string_view key, std::string_view defaultValue);
// False when the value could not be stored (the store logs why).
bool SaveAppSetting(std::string_view key, std::string_view value);

// The text with its first character in upper case (Cyrillic included), the rest unchanged.
std::string Capitalize(std::string_view text);

}  // namespace mdlMisc
