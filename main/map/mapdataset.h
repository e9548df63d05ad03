#pragma once
// The built-in map as data: a flat run of map records, the points they draw, the blocks that slice
// the run, and the photo catalogue filled after the last block. The generated tables are views of
// this shape, and so are the small hand-made sets that tests pass to the driver; nothing here owns
// memory, so the generated arrays can stay constinit.

#include <cstdint>
#include <span>

namespace torvel_data {

// How a record reaches the map: which builder it calls (if any) and which fields it uses.
enum class MapRecordForm : std::uint8_t {
  PlainPolygon = 1,     // AddPoly with back colour 0
  ColouredPolygon = 2,  // AddPoly with an RGB back colour
  OutlinedPolygon = 3,  // AddPoly2
  Line = 4,             // AddLine
  Caption = 5,          // AddText
  TableOnly = 6,        // entry only, no builder call
};

struct MapPoint {
  double x;
  double y;
};

// One map object. Strings are Windows-1251 bytes, NUL-terminated; a null pointer reads as "".
struct MapRecord {
  std::int32_t id;
  MapRecordForm form;
  std::int32_t typeCode;
  std::int32_t colourIndex;
  double centreX;
  double centreY;
  const char* street;
  const char* house;
  std::uint32_t firstPoint;  // into MapDataSet::points (polygon and line forms)
  std::uint32_t pointCount;
  std::int32_t colour;         // polygon fill, caption colour; lines pass it as a double
  std::int32_t contourColour;  // outlined polygons
  std::int32_t thinPen;        // outlined polygons
  double width;                // line pen width
  const char* text;            // caption text, lines joined by CR LF
  double angle;                // caption angle, radians
  double size;                 // caption font size
};

// A block is a slice of the record run; blocks tile the run in order.
struct MapBlock {
  std::uint32_t firstRecord;
  std::uint32_t recordCount;
};

// One slot of the photo catalogue as the data gives it; an empty id marks an empty slot.
struct PhotoSeed {
  const char* photoId;
  const char* author;
  const char* description;
  const char* date;
  const char* size;
};

struct MapDataSet {
  std::span<const MapRecord> records;
  std::span<const MapPoint> points;
  std::span<const MapBlock> blocks;
  std::span<const PhotoSeed> catalogue;  // slot 1 first
};

// Platform colour value: red in the low byte, then green, then blue.
constexpr std::uint32_t rgb(int red, int green, int blue) {
  return static_cast<std::uint32_t>(red) + 256u * static_cast<std::uint32_t>(green) +
         65536u * static_cast<std::uint32_t>(blue);
}

inline const char* orEmpty(const char* text) { return text ? text : ""; }

}  // namespace torvel_data
