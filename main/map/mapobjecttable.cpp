/*
 * Checks every id before it becomes a vector index, so a bad one throws instead of reading out of
 * bounds, while the colour lookup answers 0 for an index it has no entry for.
 */
#include "main/map/mapobjecttable.h"

#include <stdexcept>

namespace torvel_data {

namespace {

const std::array<std::uint32_t, 12> kPalette = {
    rgb(145, 171, 208), rgb(255, 133, 125), rgb(244, 208, 99),  rgb(194, 158, 211),
    rgb(240, 227, 69),  rgb(186, 224, 132), rgb(231, 165, 209), rgb(250, 146, 189),
    rgb(137, 212, 225), rgb(180, 165, 243), rgb(119, 196, 136), rgb(163, 215, 179),
};

void checkId(int id) {
  if (id < 1 || id > MapObjectTable::kUpperBound)
    throw std::out_of_range("map object id " + std::to_string(id) + " is outside 1.." +
                            std::to_string(MapObjectTable::kUpperBound));
}

}  // namespace

// The extra element makes id 22844 itself a valid index.
MapObjectTable::MapObjectTable() : entries_(kUpperBound + 1) {}

MapObjectEntry& MapObjectTable::at(int id) {
  checkId(id);
  return entries_[static_cast<std::size_t>(id)];
}

const MapObjectEntry& MapObjectTable::at(int id) const {
  checkId(id);
  return entries_[static_cast<std::size_t>(id)];
}

std::uint32_t paletteColour(int index) {
  // The sign is tested before the cast, since -1 as a size_t would become a huge index.
  if (index < 0 || index >= static_cast<int>(kPalette.size())) return 0;
  return kPalette[static_cast<std::size_t>(index)];
}

}  // namespace torvel_data
