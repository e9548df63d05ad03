#pragma once
// A decoded picture in memory, free of any toolkit type so that layout code can hold one.

#include <cstdint>
#include <vector>

namespace platform::gfx {

// Pixels row by row from the top-left, each 0xAARRGGBB (not premultiplied); alpha 0 is transparent.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;
};

}  // namespace platform::gfx
