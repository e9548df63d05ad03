#pragma once
// The program's pictures, drawn by code: the resource pictures by their names in
// main/resources/resources.txt, and the pictures of the program folder's html/weather/ and
// html/misc/. The look is written down in docs/look.md. Every function throws PictureError
// (draw.h) when it has no drawing for a name or a glyph it needs is missing, so that the build
// fails naming it instead of shipping a placeholder.

#include <QImage>

#include <string>
#include <utility>
#include <vector>

#include "tools/pictures/draw.h"

namespace pictures {

// A resource picture at its listed size ("MAPPLUS0", 52, 52).
QImage drawResource(const std::string& name, int width, int height);

// A weather icon by its name ("clear", "rain2" …), 128 × 160 on a transparent ground.
QImage drawWeatherIcon(const std::string& name);
// The city picture a weather tile shows until its first report, 128 × 160.
QImage drawCityPicture();
// The stele at the city's entry (48 × 52) and the TV tower sign (76 × 111), transparent around.
QImage drawStela();
QImage drawTowerSign();

// One page that shows every picture with its name under it, on a light chequer (so that
// transparency shows), row by row in the given order.
QImage contactSheet(const std::vector<std::pair<std::string, QImage>>& pictures);

}  // namespace pictures
