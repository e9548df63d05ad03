#pragma once
// The program's font setup for every Qt drawing: the faces its pages and windows ask for by name
// ("Tahoma", "Arial", "Lucida Console") are registered or mapped to free fonts of the system, and
// every font gets the same hinting and antialiasing so that measuring and drawing agree everywhere.

#include <QFont>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gfx {

using FontLogSink = std::function<void(const std::string&)>;

// Registers the faces once per process (needs a QGuiApplication). A missing font file is logged as
// one line (to stderr when `log` is empty) and leaves Qt's default font in its place. Later calls
// do nothing and return the same list: the font files that were missing.
const std::vector<std::string>& setupFonts(const FontLogSink& log = {});

// True for the faces the program maps and for families Qt knows; the name is compared without
// regard to case.
bool isKnownFace(std::string_view face);

// The Qt font for a face (mapped as above), size in points and style switches.
QFont makeFont(std::string_view face, double pointSize, bool bold = false, bool italic = false,
               bool underline = false);

}  // namespace platform::gfx
