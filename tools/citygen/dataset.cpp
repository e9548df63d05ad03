/*
 * Turns a city into the flat arrays that a data set view exposes. Points from every record go into
 * one shared array, and each record keeps only a start index and a count into it. Numbers pass
 * through their decimal text and back, so a value here equals the one parsed from that text,
 * rounding included.
 */
#include "tools/citygen/dataset.h"

#include <charconv>

#include "tools/citygen/fixmath.h"

namespace citygen {

double literalValue(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

double literalValue(std::int64_t fixed) { return literalValue(fixedText(fixed)); }

OwnedDataSet viewOf(const City& city) {
  OwnedDataSet set;
  for (const Record& r : city.records) {
    torvel_data::MapRecord m{};
    m.id = r.id;
    m.form = r.form;
    m.typeCode = r.typeCode;
    m.colourIndex = r.colourIndex;
    m.centreX = literalValue(r.centreX);
    m.centreY = literalValue(r.centreY);
    m.street = r.street.c_str();
    m.house = r.house.c_str();
    // Taken before this record's points are appended: with 10 points already stored, a record of 3
    // gets firstPoint 10 and pointCount 3.
    m.firstPoint = static_cast<std::uint32_t>(set.points.size());
    m.pointCount = static_cast<std::uint32_t>(r.points.size());
    for (const FixedPoint& p : r.points) set.points.push_back({literalValue(p.x), literalValue(p.y)});
    m.colour = r.colour;
    m.contourColour = r.contourColour;
    m.thinPen = r.thinPen;
    m.width = literalValue(r.width);
    m.text = r.text.c_str();
    m.angle = literalValue(angleText(r.angleTenths));
    m.size = r.sizeText.empty() ? 0.0 : literalValue(r.sizeText);
    set.records.push_back(m);
  }
  for (const Block& b : city.blocks) set.blocks.push_back({b.firstRecord, b.recordCount});
  set.catalogue.assign(static_cast<std::size_t>(city.catalogueSlots), torvel_data::PhotoSeed{"", "", "", "", ""});
  // Slots count from 1, so slot 1 fills index 0; slots without a photo keep their empty strings.
  for (const Photo& p : city.photos)
    set.catalogue[static_cast<std::size_t>(p.slot - 1)] = {p.photoId.c_str(), p.author.c_str(), "", p.date.c_str(),
                                                           p.sizeText.c_str()};
  return set;
}

}  // namespace citygen
