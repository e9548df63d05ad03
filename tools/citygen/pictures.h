#pragma once
// The sample city's pictures, drawn by our own code: photos of buildings and logotypes. The
// program's own pictures (resources, weather icons, signs) are drawn by tools/pictures.
// Every picture depends only on its arguments, so two runs give the same bytes.

#include <string>
#include <string_view>

#include "tools/citygen/bitmap.h"

namespace citygen {

// JPEG quality of the photos; the catalogue sizes are met by padding (a large photo too busy for its
// size drops its quality in steps of 5, down to kLeastPhotoQuality).
inline constexpr int kPhotoQuality = 70;
// The lowest quality a large photo may drop to so that it fits its catalogue size.
inline constexpr int kLeastPhotoQuality = 40;

// A street scene for a photo id (eight hex digits), at any size (96 × 60 and 640 × 400).
Bitmap drawPhoto(std::string_view photoId, int width, int height);

// A logotype: an emblem and the Latin name in our 5 × 7 letters; 60 pixels high.
Bitmap drawLogo(std::string_view cardId, std::string_view latinName, int width);
// The width of an ordinary logotype: 120 to 260 pixels, from the card id.
int logoWidth(std::string_view cardId);

}  // namespace citygen
