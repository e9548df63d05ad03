/*
 * Stands in for the map engine. Each Add method opens a Call with start, copies in the arguments
 * it was given and closes it with finish, which appends it to calls. The snapshot is taken before
 * finish writes a shape id, so a Call's entry shows the table as it stood before that build. The
 * table is held by reference and must outlive the builder.
 */
#pragma once
// A builder for tests: records every call with its arguments and a snapshot of the table entry it
// names, and gives polygons fake shape ids the way the engine would.

#include <cmath>
#include <string>
#include <vector>

#include "main/map/mapbuilder.h"
#include "main/map/mapobjecttable.h"

namespace torvel_data {

// Lives in the entry's own namespace so that Call's defaulted comparison finds it by
// argument-dependent lookup. Doubles are compared exactly.
inline bool operator==(const MapObjectEntry& a, const MapObjectEntry& b) {
  return a.shapeId == b.shapeId && a.street == b.street && a.house == b.house && a.typeCode == b.typeCode &&
         a.centreX == b.centreX && a.centreY == b.centreY && a.colourIndex == b.colourIndex;
}

}  // namespace torvel_data

namespace torvel_data::test_support {

struct Call {
  std::string kind;  // AddPoly, AddPoly2, AddLine, AddText
  std::vector<double> x, y;
  // Fields that a kind does not use keep their defaults, so whole calls can be compared with ==.
  double id = 0, cx = 0, cy = 0, width = 0, lineColour = 0, angle = 0, size = 0;
  std::int32_t colour = 0, contour = 0, thinPen = 0;
  std::string text;
  MapObjectEntry entry;  // as the builder found it
  bool operator==(const Call&) const = default;
};

class RecordingBuilder : public MapBuilder {
 public:
  explicit RecordingBuilder(MapObjectTable& table) : table_(table) {}
  std::vector<Call> calls;
  // Ids start at 1, so the default 0 makes no build fail.
  int failOnId = 0;  // throw when asked to build this id

  void AddPoly(const std::vector<double>& x, const std::vector<double>& y, double id, double cx, double cy,
               std::int32_t backColor) override {
    Call c = start("AddPoly", id);
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    c.colour = backColor;
    finish(c, true);
  }
  void AddPoly2(const std::vector<double>& x, const std::vector<double>& y, double id, std::int32_t backColor,
                std::int32_t contourColor, std::int32_t thinPen) override {
    Call c = start("AddPoly2", id);
    c.x = x;
    c.y = y;
    c.colour = backColor;
    c.contour = contourColor;
    c.thinPen = thinPen;
    finish(c, true);
  }
  void AddLine(const std::vector<double>& x, const std::vector<double>& y, double id, double cx, double cy,
               double width, double colour) override {
    Call c = start("AddLine", id);
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    c.width = width;
    c.lineColour = colour;
    finish(c, false);
  }
  void AddText(double cx, double cy, double id, const std::string& text, double angle, std::int32_t colour,
               double size) override {
    Call c = start("AddText", id);
    c.cx = cx;
    c.cy = cy;
    c.text = text;
    c.angle = angle;
    c.colour = colour;
    c.size = size;
    finish(c, false);
  }

 private:
  MapObjectTable& table_;
  int nextShape_ = 1;

  Call start(const char* kind, double id) {
    Call c;
    c.kind = kind;
    c.id = id;
    // Ids arrive as doubles and are rounded to the nearest integer; one outside the table throws
    // here, before anything is recorded.
    c.entry = table_.at(static_cast<int>(std::lround(id)));
    // Thrown ahead of finish, so a refused build leaves neither a recorded call nor a shape id.
    if (static_cast<int>(id) == failOnId) throw std::runtime_error("engine refused");
    return c;
  }
  void finish(Call& c, bool polygon) {
    // Both polygon kinds draw on one counter, so ids run 1, 2, 3 in call order; lines and captions
    // leave shapeId alone.
    if (polygon) table_.at(static_cast<int>(std::lround(c.id))).shapeId = nextShape_++;
    calls.push_back(std::move(c));
  }
};

}  // namespace torvel_data::test_support
