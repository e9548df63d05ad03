#pragma once
// The built-in map of Тальвинск, generated at build time (tools/citygen) into constant tables.

#include "main/map/mapdataset.h"

namespace torvel_data {

// The whole city: 146 blocks, 9,578 records, the photo catalogue.
const MapDataSet& fullMapData();
// A few records of every form and type with the worked examples, in six blocks (for tests).
const MapDataSet& smallMapData();

}  // namespace torvel_data
