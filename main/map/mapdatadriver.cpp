/*
 * Turns a table of map records into table entries, builder calls and catalogue slots. The shape
 * check comes first and reads the whole set without writing, so the later steps can use ids and
 * point ranges without testing them again. Records then run one at a time, sharing a single pair
 * of vertex lists, and an exception from a record is rethrown with the record's id and block
 * number. What was written before such a failure stays in place.
 */
#include "main/map/mapdatadriver.h"

#include <vector>

namespace torvel_data {

// The base class is initialised before the members, so the message is built from cause before
// cause is moved into cause_.
MapBuildError::MapBuildError(int id, int block, std::string cause)
    : std::runtime_error("map build failed at id " + std::to_string(id) + " in block " +
                         std::to_string(block) + ": " + cause),
      id_(id),
      block_(block),
      cause_(std::move(cause)) {}

namespace {

// Decides which records have their point range checked. A form that loads vertices in runRecord
// must be listed here, or subspan could be given an unchecked range.
bool drawsPoints(MapRecordForm form) {
  return form == MapRecordForm::PlainPolygon || form == MapRecordForm::ColouredPolygon ||
         form == MapRecordForm::OutlinedPolygon || form == MapRecordForm::Line;
}

// An enum can hold a value that matches no enumerator, such as a cast 9, so the number itself is
// tested. This relies on PlainPolygon being the lowest form and TableOnly the highest.
bool knownForm(MapRecordForm form) {
  const auto value = static_cast<int>(form);
  return value >= static_cast<int>(MapRecordForm::PlainPolygon) &&
         value <= static_cast<int>(MapRecordForm::TableOnly);
}

// Counts from 1 for the reader: index 3 with id 13 reads "record 4 (id 13)".
std::string recordName(std::size_t index, const MapRecord& record) {
  return "record " + std::to_string(index + 1) + " (id " + std::to_string(record.id) + ")";
}

// Overwrites these fields if an id occurs twice, so the later record wins. The entry's shapeId is
// not touched.
void writeEntry(const MapRecord& record, MapObjectTable& table) {
  MapObjectEntry& entry = table.at(record.id);
  entry.street = orEmpty(record.street);
  entry.house = orEmpty(record.house);
  entry.typeCode = record.typeCode;
  entry.centreX = record.centreX;
  entry.centreY = record.centreY;
  entry.colourIndex = record.colourIndex;
}

// The two vertex lists are reused from record to record, as the blocks reuse theirs.
struct VertexLists {
  std::vector<double> x;
  std::vector<double> y;

  void load(const MapDataSet& data, const MapRecord& record) {
    const auto points = data.points.subspan(record.firstPoint, record.pointCount);
    // Resizing to the exact count also shrinks, so a two-point line after a four-point polygon
    // keeps none of the polygon's vertices.
    x.resize(points.size());
    y.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      x[i] = points[i].x;
      y[i] = points[i].y;
    }
  }
};

void runRecord(const MapDataSet& data, const MapRecord& record, MapObjectTable& table,
               MapBuilder& builder, VertexLists& lists) {
  // Written before the builder call, so a builder that looks up the id finds the new entry.
  writeEntry(record, table);
  const double id = record.id;
  switch (record.form) {
    case MapRecordForm::PlainPolygon:
    case MapRecordForm::ColouredPolygon:
      lists.load(data, record);
      // Both forms make the same call; a colour of 0 is what keeps the template's fill.
      builder.AddPoly(lists.x, lists.y, id, record.centreX, record.centreY, record.colour);
      return;
    case MapRecordForm::OutlinedPolygon:
      lists.load(data, record);
      builder.AddPoly2(lists.x, lists.y, id, record.colour, record.contourColour, record.thinPen);
      return;
    case MapRecordForm::Line:
      lists.load(data, record);
      builder.AddLine(lists.x, lists.y, id, record.centreX, record.centreY, record.width,
                      static_cast<double>(record.colour));
      return;
    case MapRecordForm::Caption:
      builder.AddText(record.centreX, record.centreY, id, orEmpty(record.text), record.angle,
                      record.colour, record.size);
      return;
    case MapRecordForm::TableOnly:
      return;
  }
}

void fillCatalogue(const MapDataSet& data, PhotoCatalogue& catalogue) {
  catalogue.clear();
  for (std::size_t i = 0; i < data.catalogue.size(); ++i) {
    const PhotoSeed& seed = data.catalogue[i];
    // Slots count from 1, so seed 0 goes to slot 1.
    PhotoRecord& slot = catalogue.slot(static_cast<int>(i) + 1);
    slot.photoId = orEmpty(seed.photoId);
    slot.author = orEmpty(seed.author);
    slot.description = orEmpty(seed.description);
    slot.date = orEmpty(seed.date);
    slot.size = orEmpty(seed.size);
    slot.linked = false;
  }
}

}  // namespace

std::optional<std::string> checkMapDataShape(const MapDataSet& data) {
  for (std::size_t i = 0; i < data.records.size(); ++i) {
    const MapRecord& record = data.records[i];
    if (!knownForm(record.form)) return recordName(i, record) + ": unknown record form";
    if (record.id < 1 || record.id > MapObjectTable::kUpperBound)
      return recordName(i, record) + ": id outside 1.." + std::to_string(MapObjectTable::kUpperBound);
    // Captions and table-only records carry no points, so a count of 0 is no fault for them.
    if (!drawsPoints(record.form)) continue;
    if (record.pointCount < 2) return recordName(i, record) + ": fewer than 2 points";
    // The start is tested first so that the subtraction cannot wrap below zero. With 6 points and
    // a start of 4, a count of 2 passes and 3 is refused.
    if (record.firstPoint > data.points.size() ||
        record.pointCount > data.points.size() - record.firstPoint)
      return recordName(i, record) + ": points outside the point table";
  }
  // Blocks must tile the records in order: each starts where the one before it ended.
  std::size_t next = 0;
  // The variable next is the number of records covered so far and never exceeds the record count,
  // which keeps the subtraction and the lookups below in range. With {0,2} first, {3,1} misses
  // record 3 and {1,3} overlaps record 2.
  for (std::size_t b = 0; b < data.blocks.size(); ++b) {
    const MapBlock& block = data.blocks[b];
    const std::string name = "block " + std::to_string(b + 1);
    if (block.firstRecord > next && next < data.records.size())
      return name + " misses " + recordName(next, data.records[next]);
    if (block.firstRecord < next) return name + " overlaps " + recordName(block.firstRecord, data.records[block.firstRecord]);
    if (block.recordCount > data.records.size() - next) return name + " reaches past the last record";
    next += block.recordCount;
  }
  if (next != data.records.size()) return "no block runs " + recordName(next, data.records[next]);
  if (data.catalogue.size() > static_cast<std::size_t>(PhotoCatalogue::kSlots))
    return "photo catalogue has more than " + std::to_string(PhotoCatalogue::kSlots) + " slots";
  return std::nullopt;
}

void MapDataDriver(const MapDataSet& data, MapObjectTable& table, MapBuilder& builder,
                   PhotoCatalogue& catalogue) {
  if (auto fault = checkMapDataShape(data)) throw MapDataSetError(*fault);
  VertexLists lists;
  for (std::size_t b = 0; b < data.blocks.size(); ++b) {
    const auto records = data.records.subspan(data.blocks[b].firstRecord, data.blocks[b].recordCount);
    for (const MapRecord& record : records) {
      // Caught per record, while its id and block are still known. Exceptions not derived from
      // std::exception pass through unchanged.
      try {
        runRecord(data, record, table, builder, lists);
      } catch (const std::exception& error) {
        throw MapBuildError(record.id, static_cast<int>(b) + 1, error.what());
      }
    }
  }
  fillCatalogue(data, catalogue);
}

}  // namespace torvel_data
