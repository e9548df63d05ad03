#pragma once
// The model of the sample city Тальвинск: every map record in driver order, the blocks, and the
// photo catalogue. The map-data emitter writes it as tables; other tools (cards, photos) read the
// buildings, bus stops and photos from the same model, so the two always agree.
//
// Texts are Windows-1251 bytes. Coordinates are whole numbers of 1e-8 document units.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "main/map/mapdataset.h"

namespace citygen {

using Form = torvel_data::MapRecordForm;

enum class Profile { Full, Small };

struct FixedPoint {
  std::int64_t x;
  std::int64_t y;
  bool operator==(const FixedPoint&) const = default;
};

struct Record {
  int id = 0;
  Form form = Form::PlainPolygon;
  int typeCode = 0;
  int colourIndex = 0;
  std::int64_t centreX = 0;
  std::int64_t centreY = 0;
  std::string street;
  std::string house;
  std::vector<FixedPoint> points;
  std::int32_t colour = 0;
  std::int32_t contourColour = 0;
  std::int32_t thinPen = 0;
  std::int64_t width = 0;  // line pen width, 1e-8 units
  std::string text;        // caption, CR LF between lines
  int angleTenths = 0;     // caption angle in tenths of a degree
  std::string sizeText;    // caption font size as written ("0.0333333333333333")
};

struct Block {
  std::uint32_t firstRecord = 0;
  std::uint32_t recordCount = 0;
};

struct Photo {
  int slot = 0;            // 1..797
  std::string photoId;     // eight lower-case hex digits
  std::string author;      // empty, a person's name or a card id ("G01194", "CH0101")
  std::string date;        // "16 июля 2007" or empty
  int sizeKb = 0;          // the large picture's size in kilobytes
  std::string sizeText;    // "61 кбайт"
  int buildingId = 0;      // the building (map object id) whose card lists the photo
  bool hasLarge = true;    // false: only the thumbnail exists
};

// A building or bus stop with a street, as the cards see it.
struct Building {
  int id = 0;
  int typeCode = 0;
  std::string street;
  std::string house;  // routes "3 6 7" for a bus stop
  double centreX = 0;
  double centreY = 0;
  bool busStop = false;
};

struct City {
  Profile profile = Profile::Full;
  std::uint64_t seed = 0;
  std::vector<Record> records;  // driver order
  std::vector<Block> blocks;
  std::vector<Photo> photos;    // filled slots, ascending
  int catalogueSlots = 797;
  // Buildings at the four landmark-picture anchors, in anchor order.
  std::array<int, 4> anchorBuildings{};

  std::vector<Building> buildings() const;  // every record with a street, in id order
  const Record* find(int id) const;
};

inline constexpr std::uint64_t kDefaultSeed = 20110917;

// Deterministic: the same profile and seed give the same city, byte for byte.
City buildCity(Profile profile, std::uint64_t seed = kDefaultSeed);

// The landmark-picture anchors (document units) and the city's central point.
inline constexpr std::array<std::array<double, 2>, 4> kPictureAnchors = {
    {{8.37, 8.66}, {9.77, 8.15}, {10.75, 9.39}, {10.06, 5.27}}};
inline constexpr double kCentreX = 8.13;
inline constexpr double kCentreY = 6.94;

// One table for type codes: what the object is, how a map render colours it, and the word a
// building card uses for it.
struct TypeInfo {
  int code;
  const char* kind;      // English, for tools and reports
  std::uint32_t colour;  // fill (polygons), pen (lines) or text colour, platform value
  const char* cardWord;  // UTF-8; empty for non-buildings
};
const TypeInfo* typeInfo(int code);
const std::vector<TypeInfo>& typeTable();

}  // namespace citygen
