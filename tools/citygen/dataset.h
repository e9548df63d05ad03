#pragma once
// The model seen through the same view the compiled tables give, so that one validator checks
// both. The view points into the city, which must outlive it.

#include <vector>

#include "main/map/mapdataset.h"
#include "tools/citygen/model.h"

namespace citygen {

// The double a table literal of this fixed-point value reads back as.
double literalValue(std::int64_t fixed);
double literalValue(const std::string& text);

struct OwnedDataSet {
  std::vector<torvel_data::MapRecord> records;
  std::vector<torvel_data::MapPoint> points;
  std::vector<torvel_data::MapBlock> blocks;
  std::vector<torvel_data::PhotoSeed> catalogue;
  torvel_data::MapDataSet view() const { return {records, points, blocks, catalogue}; }
};

OwnedDataSet viewOf(const City& city);

}  // namespace citygen
