#pragma once
// Every file of the sample city besides its map tables, by path:
//
//   data/carts/<id>.txt, data/rub/NN_<group>.txt      the authors' texts (editor mode)
//   program/html/…, program/html/misc/…, program/html/weather/<icon>_d.png
//   program/photo/96x60/<id>.jpg, program/photo/640x400/<id>.jpg, program/logotypes/<id>.gif
//   manifest.txt                                       counts of what was made
//
// and the resource pictures of the program from their manifest.

#include <QImage>

#include <map>
#include <string>
#include <vector>

#include "tools/citygen/card_validator.h"
#include "tools/citygen/cards.h"
#include "tools/citygen/model.h"

namespace citygen {

struct CityFiles {
  std::map<std::string, std::string> files;  // relative path (UTF-8) → bytes
  CardRules rules;                           // the listed exceptions of the card validator
  std::vector<std::string> problems;         // pictures that could not be made as required
};

CityFiles makeCityFiles(const City& city);

// The weather icon names of the weather tiles.
const std::vector<std::string>& weatherIcons();

struct ResourceEntry {
  std::string name;
  std::string kind;  // bitmap, png, icon, cursor
  int width = 0;
  int height = 0;
};

// The manifest's entries; a line that cannot be read is reported in `error`.
std::vector<ResourceEntry> readResourceManifest(const std::string& text, std::string& error);

// The drawn pictures of the program folder by their paths under html/ ("weather/rain2_d.png").
std::vector<std::pair<std::string, QImage>> programPictures();

// <kind>/<name>.png for every entry, and resources.qrc naming them as :/<kind>/<name>. An entry
// with no drawing (or a drawing whose glyph is missing) throws pictures::PictureError naming it.
std::map<std::string, std::string> makeResourceFiles(const std::vector<ResourceEntry>& entries);

}  // namespace citygen
