#pragma once
// Small text helpers: colour texts, digit test, blank runs.

#include <cstdint>
#include <string>
#include <string_view>

namespace torvel_main {

// "eeeed7" (red, green, blue in hex) → red + 256 × green + 65536 × blue. Throws
// std::invalid_argument when a pair is missing or not hexadecimal.
std::int32_t HexToColor(std::string_view colourText);

}  // namespace torvel_main

namespace mdlTime {

// True when every character is 0 to 9 (also for the empty text).
bool IsAllDigits(std::string_view text);

}  // namespace mdlTime

namespace mdlStrings {

// Every run of blanks reduced to one blank.
std::string CollapseSpaces(std::string_view text);

}  // namespace mdlStrings
