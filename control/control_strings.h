/*
 * Keeps the control's texts and its invalid value status in one place, so that the code raising an
 * error and the tests checking it compare the same values.
 */
#pragma once
// The control library's texts (system text).

#include <cstdint>

namespace control_strings {
inline constexpr const char* kHostName = "Sketchwell ActiveX Control";        // 100
inline constexpr const char* kPageTitle = "General";                          // 104
inline constexpr const char* kPageDescription = "Sketchwell Control Properties";  // 106
inline constexpr const char* kInvalidValue = "Invalid value was specified.";  // 512
// The low word, 0x0200, is 512, the number beside the text above.
inline constexpr std::int32_t kInvalidValueStatus = static_cast<std::int32_t>(0x800A0200);
}  // namespace control_strings
