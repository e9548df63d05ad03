#pragma once
// Local files of the HTML view's windows: which folder a page or picture path lies in, and pictures
// loaded from files.

#include "platform/gfx/picture.h"

#include <memory>
#include <string>
#include <string_view>

namespace html {

// The path with this platform's separators and without "." and ".." parts (a ".." at the start of a
// relative path stays).
std::string normalisedPath(std::string_view path);
// True when the normalised path lies inside the normalised folder (names compared without regard
// to case, as the program's data folders are).
bool liesUnder(std::string_view path, std::string_view folder);
// The picture in a file (PNG, JPEG, GIF, BMP); nullptr when it cannot be read.
std::shared_ptr<const platform::gfx::Picture> loadPictureFile(std::string_view path);

}  // namespace html
