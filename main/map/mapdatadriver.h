#pragma once
// The map-data driver: runs the blocks of a map data set in order, each record writing its table
// entry and then calling its builder, and fills the photo catalogue after the last block.

#include <optional>
#include <stdexcept>
#include <string>

#include "main/map/mapbuilder.h"
#include "main/map/mapdataset.h"
#include "main/map/mapobjecttable.h"
#include "main/map/photocatalogue.h"

namespace torvel_data {

// A data set whose shape the driver cannot run (set before anything is written).
class MapDataSetError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A builder failed: which record, in which block (1-based), and the builder's own message.
class MapBuildError : public std::runtime_error {
 public:
  MapBuildError(int id, int block, std::string cause);
  int id() const { return id_; }
  int block() const { return block_; }
  const std::string& cause() const { return cause_; }

 private:
  int id_;
  int block_;
  std::string cause_;
};

// The first shape fault of a data set, naming the record; nullopt when the driver can run it.
std::optional<std::string> checkMapDataShape(const MapDataSet& data);

// Throws MapDataSetError before any write for a set of the wrong shape, MapBuildError when a
// builder throws (records after it do not run).
void MapDataDriver(const MapDataSet& data, MapObjectTable& table, MapBuilder& builder,
                   PhotoCatalogue& catalogue);

}  // namespace torvel_data
