#pragma once
// Colour values as the program stores them: red in the low byte, then green, then blue (0x00BBGGRR).

#include <cstdint>

namespace platform::gfx {

using Color = std::uint32_t;

inline constexpr Color kWhite = 0x00FFFFFF;
inline constexpr Color kBlack = 0x00000000;
// The system's 3-D colours of the desktop the program was made for; one place for every drawing.
inline constexpr Color kButtonFace = 0x00F0F0F0;
inline constexpr Color kButtonShadow = 0x00A0A0A0;

}  // namespace platform::gfx
