#pragma once
// The map object table: one entry per map object id, 1 to 22,844. The map records write it while
// the main window loads; the map glue and the card directory read it for the rest of the run.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "main/map/mapdataset.h"

namespace torvel_data {

struct MapObjectEntry {
  std::int32_t shapeId = 0;
  std::string street;
  std::string house;
  std::int32_t typeCode = 0;
  double centreX = 0;
  double centreY = 0;
  std::int32_t colourIndex = 0;
};

class MapObjectTable {
 public:
  // Highest valid id; every reader uses it as the table's upper bound.
  static constexpr int kUpperBound = 22844;

  MapObjectTable();

  // Entries by id; an id outside 1..kUpperBound throws std::out_of_range naming the id.
  MapObjectEntry& at(int id);
  const MapObjectEntry& at(int id) const;

 private:
  std::vector<MapObjectEntry> entries_;  // index 0 unused, so that the index is the id
};

// The street highlight's palette: 21 slots, 0..11 coloured, 12..20 black. Any other index reads 0
// as well, so a stray colour index in the data can never reach outside the list.
inline constexpr int kPaletteSlots = 21;
std::uint32_t paletteColour(int index);

}  // namespace torvel_data
