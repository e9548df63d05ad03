/*
 * Checks a map data set against the fixed figures and rules of the sample city and collects misses
 * as breaches, so one run can show many of them. validateMapData wraps the data in a Ctx, runs the
 * check functions one after another and returns the report they fill. Rules on single records,
 * plates, photos and overlaps run for either profile; the tables of totals, the block layout and
 * the distributions run only for the full one. Geometry rests on overlap and inside, while
 * comparisons to the last decimal go through fixed.
 */
#include "tools/citygen/validate.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "platform/text/cp1251.h"
#include "tools/citygen/caption_area.h"

namespace citygen {

namespace {

using torvel_data::MapDataSet;
using torvel_data::MapPoint;
using torvel_data::MapRecord;
using torvel_data::MapRecordForm;
using torvel_data::orEmpty;

// Literals here are UTF-8 and record texts are Windows-1251, so Russian text must be converted
// before a comparison. ASCII such as "16" has the same bytes in both and is compared directly.
std::string cp(std::string_view utf8) { return platform::text::fromUtf8(utf8); }

// Rounds to the nearest unit of 1e-8 instead of truncating, because most decimals have no exact
// double and the product may land just below the whole number.
std::int64_t fixed(double v) { return std::llround(v * 1e8); }
// The tolerance is a thousandth of a unit: enough for floating-point noise, far too little for a
// ninth decimal. 0.123456785 becomes 12345678.5, half a unit from its rounded value, and fails.
bool eightDecimals(double v) { return std::abs(v * 1e8 - static_cast<double>(fixed(v))) < 1e-3; }

// The data set is borrowed, so it must outlive the context and the spans that points returns.
// Recording a breach does not stop anything; a check that cannot go on after one has to return by
// itself.
struct Ctx {
  const MapDataSet& data;
  ValidationReport report;
  void breach(std::string rule, int id, std::string expected, std::string got) {
    report.breaches.push_back({std::move(rule), id, std::move(expected), std::move(got)});
  }
  // T is deduced from both arguments, so they must have the same type. That is why callers write
  // std::size_t{146} or 93912LL beside a size or a long long sum.
  template <class T>
  void expect(const std::string& rule, int id, const T& expected, const T& got) {
    if (!(expected == got)) breach(rule, id, str(expected), str(got));
  }
  static std::string str(long long v) { return std::to_string(v); }
  static std::string str(int v) { return std::to_string(v); }
  static std::string str(std::size_t v) { return std::to_string(v); }
  static std::string str(std::uint32_t v) { return std::to_string(v); }
  static std::string str(double v) { return std::to_string(v); }
  // Record texts are turned back into UTF-8 here, so that reports do not mix two encodings.
  static std::string str(const std::string& v) { return platform::text::toUtf8(v); }
  std::span<const MapPoint> points(const MapRecord& r) const { return data.points.subspan(r.firstPoint, r.pointCount); }
};

bool isPolygon(MapRecordForm f) {
  return f == MapRecordForm::PlainPolygon || f == MapRecordForm::ColouredPolygon || f == MapRecordForm::OutlinedPolygon;
}
// Captions and table-only records are left out; ask this before reading the point range of a
// record of unknown form.
bool hasPoints(MapRecordForm f) { return isPolygon(f) || f == MapRecordForm::Line; }
// Type 23, the bus stops, counts as a building here, so bus stops take part in the street rules
// and in the overlap test. isHouseType further down leaves them out.
bool isBuildingType(int t) { return (t >= 1 && t <= 7) || (t >= 20 && t <= 23) || t == 29; }
// These marks stand where a house number would and may repeat along a street, so the rule that
// street and house are unique passes over them.
bool isMark(const std::string& h) { return h == cp("н/д") || h == cp("н/п") || h == cp("б/н"); }
// Reads digits up to the first other character: "16" gives 16 and "3 6 7" gives 3. Text without a
// leading digit gives -1, which keeps a missing number apart from house 0.
int leadingNumber(const std::string& house) {
  int n = 0;
  std::size_t i = 0;
  for (; i < house.size() && house[i] >= '0' && house[i] <= '9'; ++i) n = n * 10 + (house[i] - '0');
  return i == 0 ? -1 : n;
}
// Counts separators and adds one, so a text with two CR LF pairs has three lines and an empty text
// has one.
int lineCount(const std::string& text) {
  int lines = 1;
  for (std::size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2)) ++lines;
  return lines;
}

// The box starts inside out, so the first point sets all four sides. With no points it stays that
// way.
struct BoxF {
  double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
};
BoxF boxOf(std::span<const MapPoint> pts) {
  BoxF b;
  for (const MapPoint& p : pts) {
    b.x0 = std::min(b.x0, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x);
    b.y1 = std::max(b.y1, p.y);
  }
  return b;
}

// Centre equals the box middle to 8 decimals; on an exact half either neighbour passes.
bool boxCentred(std::span<const MapPoint> pts, double cx, double cy) {
  // Needs at least one point. The box is found in whole units, so the test for the middle is exact
  // and free of rounding in the halving.
  std::int64_t x0 = fixed(pts[0].x), x1 = x0, y0 = fixed(pts[0].y), y1 = y0;
  for (const MapPoint& p : pts) {
    x0 = std::min(x0, fixed(p.x));
    x1 = std::max(x1, fixed(p.x));
    y0 = std::min(y0, fixed(p.y));
    y1 = std::max(y1, fixed(p.y));
  }
  // Compares doubled values to avoid a fraction. Sides at 1 and 4 add up to 5, so a centre of 2 or
  // 3 passes; sides at 1 and 5 add up to 6 and only 3 passes.
  auto near = [](std::int64_t sum, std::int64_t c) { return sum % 2 == 0 ? c * 2 == sum : (c * 2 == sum - 1 || c * 2 == sum + 1); };
  return near(x0 + x1, fixed(cx)) && near(y0 + y1, fixed(cy));
}

// Proper crossing of two segments, or a point of one strictly inside the other polygon.
double cross(MapPoint o, MapPoint a, MapPoint b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }
// Each segment must have its ends strictly on opposite sides of the other. A zero product, from a
// shared corner, a touching end or a common line, does not count, so neighbours may meet at a
// wall.
bool segmentsCross(MapPoint a, MapPoint b, MapPoint c, MapPoint d) {
  const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}
// Even-odd rule: a ray runs from the point towards greater x, and each edge it crosses flips the
// answer. The ring may be given with or without its closing point, since the edge from last to
// first is included and has no length when they are equal.
bool inside(MapPoint p, std::span<const MapPoint> ring) {
  bool in = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    // Only an edge with one end above the point's height and one not above it counts. This also
    // skips level edges, so the division that follows never has a zero divisor.
    if ((ring[i].y > p.y) != (ring[j].y > p.y) &&
        p.x < (ring[j].x - ring[i].x) * (p.y - ring[i].y) / (ring[j].y - ring[i].y) + ring[i].x)
      in = !in;
  }
  return in;
}
// Tells whether two figures share area, in three steps: boxes, crossing edges, then containment.
// Edges are taken between consecutive points only, so a ring has to repeat its first point for its
// last side to be tested. Both figures need at least two points once the other has four.
bool overlap(std::span<const MapPoint> a, std::span<const MapPoint> b) {
  const BoxF ba = boxOf(a), bb = boxOf(b);
  // Boxes that merely touch are apart, in keeping with the strict crossing test.
  if (ba.x1 <= bb.x0 || bb.x1 <= ba.x0 || ba.y1 <= bb.y0 || bb.y1 <= ba.y0) return false;
  for (std::size_t i = 0; i + 1 < a.size(); ++i)
    for (std::size_t j = 0; j + 1 < b.size(); ++j)
      if (segmentsCross(a[i], a[i + 1], b[j], b[j + 1])) return true;
  // With no edges crossing, one figure may still lie wholly within the other, so a point of each
  // is tried against the other. A closed triangle already has four points; anything shorter
  // encloses nothing and is skipped.
  if (b.size() >= 4) {
    // The middle of the first edge is a second try for the case where the first corner lies on the
    // other ring's border, where inside may answer either way.
    MapPoint m{(a[0].x + a[1].x) / 2, (a[0].y + a[1].y) / 2};
    if (inside(a[0], b) || inside(m, b)) return true;
  }
  if (a.size() >= 4) {
    MapPoint m{(b[0].x + b[1].x) / 2, (b[0].y + b[1].y) / 2};
    if (inside(b[0], a) || inside(m, a)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------

void checkForms(Ctx& c) {
  // These rules look at one record at a time and need no totals, so they hold for a city of any
  // size.
  for (const MapRecord& r : c.data.records) {
    // Forms without points get an empty span, so their point range is never read.
    const auto points = hasPoints(r.form) ? c.points(r) : std::span<const MapPoint>{};
    if (hasPoints(r.form)) {
      for (std::size_t i = 1; i < points.size(); ++i)
        if (points[i].x == points[i - 1].x && points[i].y == points[i - 1].y) {
          c.breach("no repeated consecutive points", r.id, "distinct", "point " + std::to_string(i + 1) + " repeats");
          // One report per record is enough; a bad outline would otherwise fill the list.
          break;
        }
      for (const MapPoint& p : points)
        if (!eightDecimals(p.x) || !eightDecimals(p.y)) {
          c.breach("at most 8 decimals", r.id, "8 decimals", "more");
          break;
        }
    }
    if (!eightDecimals(r.centreX) || !eightDecimals(r.centreY)) c.breach("at most 8 decimals", r.id, "centre", "more");
    if (r.centreX == 0 || r.centreY == 0) c.breach("no zero centre coordinate", r.id, "non-zero", "zero");
    if (r.colourIndex < 0 || r.colourIndex > 9) c.breach("colour index 0..9", r.id, "0..9", std::to_string(r.colourIndex));
    // orEmpty gives text that can be compared in any case. The two rules below work together: a
    // street needs a building and a house needs a street, so a house number on a road or a caption
    // is caught as well.
    const std::string street = orEmpty(r.street), house = orEmpty(r.house);
    if (!street.empty() && !(r.form == MapRecordForm::PlainPolygon && isBuildingType(r.typeCode)))
      c.breach("streets only on buildings", r.id, "building", std::to_string(r.typeCode));
    if (!house.empty() && street.empty()) c.breach("house implies street", r.id, "street", "empty");
    if (r.colourIndex != 0 && !(r.form == MapRecordForm::PlainPolygon && isBuildingType(r.typeCode)))
      c.breach("colour index only on buildings", r.id, "0", std::to_string(r.colourIndex));
    switch (r.form) {
      case MapRecordForm::PlainPolygon:
        if (r.colour != 0) c.breach("plain polygon colour", r.id, "0", std::to_string(r.colour));
        break;
      case MapRecordForm::ColouredPolygon:
        if (r.typeCode != 18) c.breach("coloured polygon type", r.id, "18", std::to_string(r.typeCode));
        // The centre must be the box middle for coloured and outlined polygons. Plain polygons are
        // not held to this: checkCounts expects 7246 of the 8112 in the full city to be centred.
        if (!boxCentred(points, r.centreX, r.centreY)) c.breach("box centre", r.id, "box middle", "elsewhere");
        break;
      case MapRecordForm::OutlinedPolygon:
        if (r.typeCode != 66) c.breach("outlined polygon type", r.id, "66", std::to_string(r.typeCode));
        if (!boxCentred(points, r.centreX, r.centreY)) c.breach("box centre", r.id, "box middle", "elsewhere");
        break;
      case MapRecordForm::Line:
        if (r.typeCode < 31 || r.typeCode > 36) c.breach("line type", r.id, "31..36", std::to_string(r.typeCode));
        break;
      case MapRecordForm::Caption:
        if (r.typeCode != 61 && r.typeCode != 62 && r.typeCode != 63 && r.typeCode != 67)
          c.breach("caption type", r.id, "61 62 63 67", std::to_string(r.typeCode));
        // Captions turn at most a quarter circle either way, so they never stand upside down. The
        // small margin lets a rounded pi/2 pass.
        if (r.angle < -1.5707963267949 - 1e-12 || r.angle > 1.5707963267949 + 1e-12)
          c.breach("caption angle", r.id, "-pi/2..pi/2", std::to_string(r.angle));
        break;
      case MapRecordForm::TableOnly:
        if (r.typeCode != 16) c.breach("table-only type", r.id, "16", std::to_string(r.typeCode));
        break;
    }
    // A polygon of two points is let through, since closing it would mean repeating a point, which
    // the rule above forbids. Record 9004 is the one longer polygon allowed to stay open.
    if (isPolygon(r.form) && points.size() > 2) {
      const bool closed = points.front().x == points.back().x && points.front().y == points.back().y;
      if (!closed && r.id != 9004) c.breach("closed polygon", r.id, "last point = first", "open");
    }
  }
}

void checkIds(Ctx& c, bool full) {
  std::set<int> seen;
  std::map<MapRecordForm, std::pair<int, int>> ranges;
  for (const MapRecord& r : c.data.records) {
    // insert reports whether the id was new, so the second record with an id is the one named. The
    // set is reused below for the gaps and the total.
    if (!seen.insert(r.id).second) c.breach("each id once", r.id, "once", "twice");
    // Coloured polygons share the id range of plain ones, so both are gathered under one form.
    auto form = r.form == MapRecordForm::ColouredPolygon ? MapRecordForm::PlainPolygon : r.form;
    auto [it, fresh] = ranges.try_emplace(form, r.id, r.id);
    it->second.first = std::min(it->second.first, r.id);
    it->second.second = std::max(it->second.second, r.id);
  }
  // These seven ids are gaps. Ids run from 1 to 9585, so the full city holds 9585 - 7 = 9578
  // records, the number expected below.
  const std::set<int> missing = {1301, 4569, 4931, 4932, 4933, 8483, 9272};
  for (int id : missing)
    if (seen.count(id)) c.breach("id never written", id, "absent", "written");
  for (int id : seen)
    if (id < 1 || id > 9585) c.breach("id range", id, "1..9585", std::to_string(id));
  // A smaller city keeps the limits and the gaps but not the totals or the extreme ids.
  if (!full) return;
  c.expect("records", 0, std::size_t{9578}, seen.size());
  const std::map<MapRecordForm, std::pair<int, int>> want = {
      {MapRecordForm::PlainPolygon, {1, 9584}}, {MapRecordForm::Line, {11, 9585}},
      {MapRecordForm::Caption, {12, 9283}},     {MapRecordForm::OutlinedPolygon, {8360, 8478}}};
  // Only the forms listed in want are compared; the range of table-only records is gathered but
  // not tested.
  for (const auto& [form, range] : want) {
    c.expect("least id of form " + std::to_string(static_cast<int>(form)), 0, range.first, ranges[form].first);
    c.expect("greatest id of form " + std::to_string(static_cast<int>(form)), 0, range.second, ranges[form].second);
  }
}

// The 23 groups: (records, form, types) in driver order, and the blocks each starts and ends in.
struct GroupSpec {
  int records;
  MapRecordForm form;
  std::set<int> types;
  // Blocks are counted from 1. Groups do not have to start on a block boundary: the first ends in
  // block 61, where the second begins.
  int firstBlock, lastBlock;
};

// Walks the records once in driver order and expects the groups one after another, then looks into
// single blocks. The order of records is itself under test here, so moving a record between groups
// breaks this check even when the totals stay the same.
void checkGroupsAndBlocks(Ctx& c) {
  using F = MapRecordForm;
  const std::vector<GroupSpec> groups = {
      {3984, F::PlainPolygon, {1, 2, 3, 4, 5, 6, 7, 20, 21, 22, 23, 29}, 1, 61},
      {575, F::PlainPolygon, {8}, 61, 67},     {1286, F::PlainPolygon, {9}, 67, 82},
      {31, F::PlainPolygon, {11}, 82, 83},     {1501, F::PlainPolygon, {12}, 83, 101},
      {24, F::PlainPolygon, {24}, 101, 103},   {29, F::PlainPolygon, {25}, 103, 104},
      {184, F::PlainPolygon, {13}, 104, 108},  {28, F::PlainPolygon, {15}, 108, 109},
      {14, F::TableOnly, {16}, 109, 109},      {64, F::ColouredPolygon, {18}, 109, 111},
      {68, F::Line, {35}, 111, 112},           {68, F::Line, {31}, 112, 113},
      {18, F::Line, {32}, 113, 114},           {469, F::Line, {33}, 114, 122},
      {21, F::Line, {34}, 122, 123},           {379, F::Line, {36}, 123, 126},
      {164, F::Caption, {61}, 126, 127},       {112, F::Caption, {62}, 127, 127},
      {16, F::Caption, {63}, 127, 128},        {59, F::Caption, {67}, 128, 128},
      {14, F::OutlinedPolygon, {66}, 128, 128}, {470, F::PlainPolygon, {14}, 128, 146}};
  c.expect("blocks", 0, std::size_t{146}, c.data.blocks.size());
  // Everything below addresses blocks by fixed numbers up to 146, so another count ends the check
  // here.
  if (c.data.blocks.size() != 146) return;
  // Holds the block number of each record, from 1; a record that no block covers keeps 0 and so
  // fails the comparison with its group's blocks.
  std::vector<int> blockOf(c.data.records.size());
  for (std::size_t b = 0; b < c.data.blocks.size(); ++b)
    for (std::uint32_t i = 0; i < c.data.blocks[b].recordCount; ++i)
      if (c.data.blocks[b].firstRecord + i < blockOf.size()) blockOf[c.data.blocks[b].firstRecord + i] = static_cast<int>(b) + 1;
  std::size_t at = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const GroupSpec& spec = groups[g];
    // The run goes on while form and type fit the group and stops at the first stranger, so a
    // stray record inside a group shortens it.
    std::size_t run = 0;
    while (at + run < c.data.records.size()) {
      const MapRecord& r = c.data.records[at + run];
      if (r.form != spec.form || !spec.types.count(r.typeCode)) break;
      ++run;
    }
    const std::string name = "group " + std::to_string(g + 1);
    // A wrong length would shift all the groups after it, so the first one is reported and the
    // check ends. It also makes sure that the run is not empty before its first and last records
    // are looked up.
    if (static_cast<int>(run) != spec.records) {
      c.breach(name + " records", at < c.data.records.size() ? c.data.records[at].id : 0, std::to_string(spec.records), std::to_string(run));
      return;
    }
    c.expect(name + " first block", 0, spec.firstBlock, blockOf[at]);
    c.expect(name + " last block", 0, spec.lastBlock, blockOf[at + run - 1]);
    at += run;
  }
  c.expect("records after the groups", 0, c.data.records.size(), at);
  // Sizes of blocks 109 to 128. They agree with the groups: block 109 holds the last 17 records of
  // type 15, all 14 table-only ones and the first 14 of type 18, which makes 45.
  const std::vector<int> fixedSizes = {45, 34, 39, 63, 53, 54, 60, 61, 61, 41, 58, 52, 43, 62, 96, 125, 105, 148, 200, 87};
  for (std::size_t i = 0; i < fixedSizes.size(); ++i)
    c.expect("block " + std::to_string(109 + i) + " records", 0, static_cast<std::uint32_t>(fixedSizes[i]), c.data.blocks[108 + i].recordCount);
  // Both ends are block numbers and included. The least and greatest sizes must be met exactly,
  // not just kept within.
  auto span = [&](int from, int to, std::uint32_t lo, std::uint32_t hi) {
    std::uint32_t least = 1u << 30, greatest = 0;
    for (int b = from; b <= to; ++b) {
      least = std::min(least, c.data.blocks[static_cast<std::size_t>(b - 1)].recordCount);
      greatest = std::max(greatest, c.data.blocks[static_cast<std::size_t>(b - 1)].recordCount);
    }
    c.expect("least block of " + std::to_string(from) + ".." + std::to_string(to), 0, lo, least);
    c.expect("greatest block of " + std::to_string(from) + ".." + std::to_string(to), 0, hi, greatest);
  };
  span(1, 108, 17, 103);
  span(129, 146, 8, 45);
  // Lines per block: records, type sequence and vertices.
  struct LineBlock {
    int block;
    std::vector<std::pair<int, int>> types;
    int vertices;
  };
  const std::vector<LineBlock> lineBlocks = {
      {111, {{35, 23}}, 355}, {112, {{35, 45}, {31, 18}}, 756}, {113, {{31, 50}, {32, 3}}, 786},
      {114, {{32, 15}, {33, 39}}, 775}, {115, {{33, 60}}, 747}, {116, {{33, 61}}, 738}, {117, {{33, 61}}, 738},
      {118, {{33, 41}}, 932}, {119, {{33, 58}}, 769}, {120, {{33, 52}}, 793}, {121, {{33, 43}}, 841},
      {122, {{33, 54}, {34, 8}}, 733}, {123, {{34, 13}, {36, 83}}, 530}, {124, {{36, 125}}, 366},
      {125, {{36, 105}}, 489}, {126, {{36, 66}}, 267}};
  for (const LineBlock& lb : lineBlocks) {
    const auto& block = c.data.blocks[static_cast<std::size_t>(lb.block - 1)];
    std::vector<std::pair<int, int>> types;
    int vertices = 0;
    // Other forms in the block are passed over, so a block shared with polygons or captions can
    // still be compared by its lines.
    for (std::uint32_t i = 0; i < block.recordCount; ++i) {
      const MapRecord& r = c.data.records[block.firstRecord + i];
      if (r.form != MapRecordForm::Line) continue;
      vertices += static_cast<int>(r.pointCount);
      // A new pair starts whenever the type changes. Lines of types 35 and 31 mixed in block 112
      // would give more than two pairs and fail, even with the right counts of 45 and 18.
      if (types.empty() || types.back().first != r.typeCode) types.push_back({r.typeCode, 0});
      ++types.back().second;
    }
    if (types != lb.types) c.breach("line types of block " + std::to_string(lb.block), 0, "table", "differs");
    c.expect("line vertices of block " + std::to_string(lb.block), 0, lb.vertices, vertices);
  }
  // Captions per block: type counts and joined texts.
  const std::map<int, std::map<int, int>> captionBlocks = {{126, {{61, 82}}}, {127, {{61, 82}, {62, 112}, {63, 6}}}, {128, {{63, 10}, {67, 59}}}};
  const std::map<int, int> joinedPerBlock = {{126, 0}, {127, 18}, {128, 9}};
  // The blocks are shared with other forms: block 126 holds 66 lines and 82 captions, together its
  // 148 records.
  for (const auto& [block, want] : captionBlocks) {
    const auto& b = c.data.blocks[static_cast<std::size_t>(block - 1)];
    std::map<int, int> got;
    int joined = 0;
    for (std::uint32_t i = 0; i < b.recordCount; ++i) {
      const MapRecord& r = c.data.records[b.firstRecord + i];
      if (r.form != MapRecordForm::Caption) continue;
      ++got[r.typeCode];
      // The comparison adds 1 for a caption of more than one line and 0 otherwise.
      joined += lineCount(orEmpty(r.text)) > 1;
    }
    if (got != want) c.breach("captions of block " + std::to_string(block), 0, "table", "differs");
    c.expect("joined captions of block " + std::to_string(block), 0, joinedPerBlock.at(block), joined);
  }
}

// One pass over the records fills all the tallies, and the comparisons follow. The tables depend
// on each other, so a change to one number usually needs a change in a second: the street column
// adds up to 1494, for instance, which is also expected as a total.
void checkCounts(Ctx& c) {
  struct PerType {
    // least starts above any real count, so the first record with points replaces it.
    int records = 0, streets = 0, captions = 0, least = 1 << 30, greatest = 0;
  };
  std::map<int, PerType> got;
  std::map<MapRecordForm, long long> points;
  std::map<int, long long> lineVertices;
  std::map<int, int> histogram;
  std::map<std::int32_t, int> fills;
  std::map<std::pair<int, std::string>, int> widths, sizes;
  std::map<std::pair<int, std::int32_t>, int> textColours;
  int withStreet = 0, withHouse = 0, nd = 0, np = 0, bn = 0, two = 0, three = 0, closedLines33 = 0, closedLines36 = 0;
  int plainBoxCentred = 0, lineBoxCentred = 0, calls = 0;
  std::set<std::string> streets;
  for (const MapRecord& r : c.data.records) {
    PerType& t = got[r.typeCode];
    ++t.records;
    const std::string street = orEmpty(r.street), house = orEmpty(r.house);
    if (!street.empty()) {
      ++t.streets;
      ++withStreet;
      streets.insert(street);
    }
    if (!house.empty()) ++withHouse;
    // A bus stop's house text holds routes and is not counted as a caption. The caption column
    // adds up to 1381, and the 102 bus stops with a street make up the difference to 1483 houses.
    if (!house.empty() && r.typeCode != 23 && r.form == MapRecordForm::PlainPolygon) ++t.captions;
    nd += house == cp("н/д");
    np += house == cp("н/п");
    bn += house == cp("б/н");
    ++histogram[r.colourIndex];
    // Table-only records are not counted as calls: 9578 records less 14 give the 9564 expected
    // below.
    if (r.form != MapRecordForm::TableOnly) ++calls;
    if (hasPoints(r.form)) {
      t.least = std::min(t.least, static_cast<int>(r.pointCount));
      t.greatest = std::max(t.greatest, static_cast<int>(r.pointCount));
      points[r.form] += r.pointCount;
      const auto pts = c.points(r);
      if (r.form == MapRecordForm::PlainPolygon && boxCentred(pts, r.centreX, r.centreY)) ++plainBoxCentred;
      if (r.form == MapRecordForm::Line) {
        lineVertices[r.typeCode] += r.pointCount;
        if (boxCentred(pts, r.centreX, r.centreY)) ++lineBoxCentred;
        const bool closed = pts.front().x == pts.back().x && pts.front().y == pts.back().y;
        closedLines33 += closed && r.typeCode == 33;
        closedLines36 += closed && r.typeCode == 36;
        char buffer[32];
        // Widths become map keys as text of eight decimals, so tiny differences between doubles
        // cannot split one width into two entries.
        std::snprintf(buffer, sizeof buffer, "%.8f", r.width);
        ++widths[{r.typeCode, buffer}];
      }
    }
    if (r.form == MapRecordForm::ColouredPolygon) ++fills[r.colour];
    if (r.form == MapRecordForm::Caption) {
      char buffer[32];
      // Fifteen significant digits keep a third of 0.1 recognisable as 0.0333333333333333, while
      // 0.04 prints without trailing noise.
      std::snprintf(buffer, sizeof buffer, "%.15g", r.size);
      ++sizes[{r.typeCode, buffer}];
      ++textColours[{r.typeCode, r.colour}];
      const int lines = lineCount(orEmpty(r.text));
      two += lines == 2;
      three += lines == 3;
    }
  }
  struct Want {
    int type, records, streets, captions, least, greatest;
  };
  const std::vector<Want> want = {
      {1, 864, 509, 508, 2, 41},   {2, 328, 322, 322, 5, 167}, {3, 211, 194, 189, 5, 108}, {4, 429, 18, 17, 3, 38},
      {5, 1657, 22, 20, 5, 29},    {6, 31, 31, 31, 5, 22},     {7, 18, 17, 17, 5, 41},     {8, 575, 0, 0, 5, 74},
      {9, 1286, 0, 0, 3, 417},     {11, 31, 0, 0, 5, 90},      {12, 1501, 0, 0, 4, 109},   {13, 184, 0, 0, 5, 98},
      {14, 470, 0, 0, 6, 597},     {15, 28, 0, 0, 23, 23},     {18, 64, 0, 0, 5, 110},     {20, 184, 144, 142, 5, 100},
      {21, 16, 16, 16, 5, 61},     {22, 38, 35, 35, 5, 143},   {23, 117, 102, 0, 5, 9},    {24, 24, 0, 0, 7, 207},
      {25, 29, 0, 0, 7, 183},      {29, 91, 84, 84, 5, 29},    {31, 68, 0, 0, 0, 0},       {32, 18, 0, 0, 0, 0},
      {33, 469, 0, 0, 0, 0},       {34, 21, 0, 0, 0, 0},       {35, 68, 0, 0, 0, 0},       {36, 379, 0, 0, 0, 0},
      {61, 164, 0, 0, 0, 0},       {62, 112, 0, 0, 0, 0},      {63, 16, 0, 0, 0, 0},       {66, 14, 0, 0, 21, 21},
      {67, 59, 0, 0, 0, 0},        {16, 14, 0, 0, 0, 0}};
  for (const Want& w : want) {
    // Looking up a type that the data lacks adds an empty entry, which then fails on its record
    // count.
    const PerType& t = got[w.type];
    const std::string name = "type " + std::to_string(w.type);
    c.expect(name + " records", 0, w.records, t.records);
    c.expect(name + " streets", 0, w.streets, t.streets);
    c.expect(name + " house captions", 0, w.captions, t.captions);
    // A least of 0 in the table means that point counts per record are not compared for this type,
    // as for lines and captions.
    if (w.least) {
      c.expect(name + " least points", 0, w.least, t.least);
      c.expect(name + " greatest points", 0, w.greatest, t.greatest);
    }
  }
  // The loop above has added any missing types, so a difference here means that the data has a
  // type the table does not know.
  c.expect("types", 0, want.size(), got.size());
  c.expect("plain polygon points", 0, 93912LL, points[MapRecordForm::PlainPolygon]);
  c.expect("coloured polygon points", 0, 1889LL, points[MapRecordForm::ColouredPolygon]);
  c.expect("outlined polygon points", 0, 294LL, points[MapRecordForm::OutlinedPolygon]);
  c.expect("line points", 0, 10615LL, points[MapRecordForm::Line]);
  // These six add up to the 10615 line points above, and so do the vertices per block in
  // checkGroupsAndBlocks. Change them together.
  const std::map<int, long long> vertices = {{31, 1038}, {32, 138}, {33, 6894}, {34, 227}, {35, 820}, {36, 1498}};
  for (const auto& [type, n] : vertices) c.expect("vertices of type " + std::to_string(type), 0, n, lineVertices[type]);
  c.expect("builder calls", 0, 9564, calls);
  c.expect("entries with a street", 0, 1494, withStreet);
  c.expect("entries with a house", 0, 1483, withHouse);
  c.expect("distinct streets", 0, std::size_t{135}, streets.size());
  c.expect("н/д", 0, 60, nd);
  c.expect("н/п", 0, 7, np);
  c.expect("б/н", 0, 3, bn);
  // One entry per colour index from 0 to 9; together they cover all 9578 records.
  const std::vector<int> hist = {8734, 551, 156, 28, 37, 36, 15, 10, 7, 4};
  for (int i = 0; i < 10; ++i) c.expect("colour index " + std::to_string(i), 0, hist[static_cast<std::size_t>(i)], histogram[i]);
  using torvel_data::rgb;
  const std::map<std::int32_t, int> wantFills = {{static_cast<std::int32_t>(rgb(218, 233, 235)), 19}, {static_cast<std::int32_t>(rgb(224, 223, 230)), 18},
                                                 {static_cast<std::int32_t>(rgb(211, 226, 221)), 12}, {static_cast<std::int32_t>(rgb(232, 232, 232)), 11},
                                                 {static_cast<std::int32_t>(rgb(231, 240, 241)), 4}};
  // The map must match as a whole, so an extra colour fails as well as a wrong count. The counts
  // add up to the 64 coloured polygons.
  if (fills != wantFills) {
    std::string got;
    for (const auto& [colour, n] : fills) got += std::to_string(colour) + ":" + std::to_string(n) + " ";
    c.breach("district fill colours", 0, "19 18 12 11 4", got);
  }
  const std::map<std::pair<int, std::string>, int> wantWidths = {
      {{31, "0.00563559"}, 21}, {{31, "0.00562740"}, 12}, {{31, "0.00629921"}, 8}, {{31, "0.00768535"}, 7},
      {{31, "0.00667354"}, 5},  {{31, "0.01212598"}, 4},  {{31, "0.01259843"}, 3}, {{31, "0.00472441"}, 2},
      {{31, "0.01475827"}, 2},  {{31, "0.00519685"}, 1},  {{31, "0.00698929"}, 1}, {{31, "0.00827827"}, 1},
      {{31, "0.01732283"}, 1},  {{32, "0.00040000"}, 18}, {{33, "0.00040000"}, 463}, {{33, "0.00563559"}, 5},
      {{33, "0.00478661"}, 1},  {{34, "0.00376189"}, 21}, {{35, "0.00333333"}, 68}, {{36, "0.00040000"}, 347},
      {{36, "0.00066667"}, 32}};
  if (widths != wantWidths) c.breach("line widths", 0, "table", "differs");
  const std::map<std::pair<int, std::string>, int> wantSizes = {
      {{61, "0.01"}, 164}, {{67, "0.05"}, 37}, {{67, "0.04"}, 12}, {{67, "0.0333333333333333"}, 7},
      {{67, "0.0416666666666667"}, 2}, {{67, "0.0277777777777778"}, 1}, {{62, "0.04"}, 60}, {{62, "0.05"}, 41},
      {{62, "0.0333333333333333"}, 8}, {{62, "0.0416666666666667"}, 2}, {{62, "0.0277777777777778"}, 1},
      {{63, "0.2"}, 9}, {{63, "0.1"}, 7}};
  if (sizes != wantSizes) c.breach("caption sizes", 0, "table", "differs");
  const auto dark = static_cast<std::int32_t>(rgb(54, 57, 92));
  const std::map<std::pair<int, std::int32_t>, int> wantColours = {
      {{61, 0}, 153}, {{61, 14}, 10}, {{61, 2}, 1}, {{67, dark}, 59}, {{62, dark}, 63},
      {{62, static_cast<std::int32_t>(rgb(113, 113, 159))}, 31}, {{62, static_cast<std::int32_t>(rgb(166, 166, 166))}, 18},
      {{63, dark}, 9}, {{63, static_cast<std::int32_t>(rgb(253, 253, 253))}, 5}, {{63, static_cast<std::int32_t>(rgb(255, 255, 255))}, 2}};
  if (textColours != wantColours) c.breach("caption colours", 0, "table", "differs");
  // 23 and 4 make 27 joined captions, the same as the 18 and 9 expected in blocks 127 and 128.
  c.expect("two-line captions", 0, 23, two);
  c.expect("three-line captions", 0, 4, three);
  c.expect("closed type-33 lines", 0, 5, closedLines33);
  c.expect("closed type-36 lines", 0, 4, closedLines36);
  c.expect("plain polygons centred on their box", 0, 7246, plainBoxCentred);
  c.expect("lines centred on their box", 0, 995, lineBoxCentred);
  // Ranges.
  for (const MapRecord& r : c.data.records) {
    // Outlined polygons have no range here; checkPlates ties them to exact sizes and centres
    // instead.
    if (isPolygon(r.form) && r.form != MapRecordForm::OutlinedPolygon) {
      if (r.centreX < -0.0488126 || r.centreX > 19.00725039 || r.centreY < -0.46953386 || r.centreY > 11.43070236)
        c.breach("area centre range", r.id, "inside", "outside");
      for (const MapPoint& p : c.points(r))
        if (p.x < -0.1896 || p.x > 19.51625524 || p.y < -0.99669921 || p.y > 11.4896) {
          c.breach("area point range", r.id, "inside", "outside");
          break;
        }
    }
    if (r.form == MapRecordForm::Line) {
      if (r.centreX < 0.0080378 || r.centreX > 18.51378913 || r.centreY < -0.1571099 || r.centreY > 10.99912756)
        c.breach("line centre range", r.id, "inside", std::to_string(r.centreX) + ", " + std::to_string(r.centreY) + " type " + std::to_string(r.typeCode));
      for (const MapPoint& p : c.points(r))
        if (p.x < -0.14786772 || p.x > 19.24898268 || p.y < -0.33327666 || p.y > 11.1896) {
          c.breach("line point range", r.id, "inside", "outside");
          break;
        }
    }
    if (r.form == MapRecordForm::Caption && (r.centreX < 0.36 || r.centreX > 18.43 || r.centreY < 2.06 || r.centreY > 10.92))
      c.breach("caption centre range", r.id, "inside", "outside");
  }
}

// Scans from the start and returns the first match, or null when the id is absent, so callers must
// test the result. The pointer goes into the data set itself, which lets checkPlates compare
// positions.
const MapRecord* byId(const Ctx& c, int id) {
  for (const MapRecord& r : c.data.records)
    if (r.id == id) return &r;
  return nullptr;
}

// Holds single records to known values, compared with == and so to the last bit. The records named
// through verbatim and caption, and record 751, must be present in either profile; positions in
// blocks are tested for the full city only.
void checkExamples(Ctx& c, bool full) {
  // Block and index both count from 1. A block or index past the end gives null instead of a wrong
  // record.
  auto recordAt = [&](int block, int index) -> const MapRecord* {
    if (static_cast<std::size_t>(block) > c.data.blocks.size()) return nullptr;
    const auto& b = c.data.blocks[static_cast<std::size_t>(block - 1)];
    if (static_cast<std::uint32_t>(index) > b.recordCount) return nullptr;
    return &c.data.records[b.firstRecord + static_cast<std::uint32_t>(index) - 1];
  };
  auto verbatim = [&](int id, const std::string& street, const std::string& house, int type, double cx, double cy, int ci,
                      std::vector<MapPoint> pts) {
    const MapRecord* r = byId(c, id);
    if (!r) return c.breach("worked example", id, "present", "missing");
    if (orEmpty(r->street) != street || orEmpty(r->house) != house || r->typeCode != type || r->centreX != cx ||
        r->centreY != cy || r->colourIndex != ci)
      c.breach("worked example entry", id, "as given", "differs");
    const auto got = c.points(*r);
    for (std::size_t i = 0; i < pts.size(); ++i) {
      // A shorter list names the first two points and then the last ones. With 4 given of 21,
      // entries 0 and 1 stay in place, entry 2 goes to 21 - 2 = 19 and entry 3 to 20, which are
      // points 20 and 21. If the record has fewer points than the list, the subtraction wraps to a
      // huge index and the test below reports it.
      const std::size_t at = i < 2 || pts.size() == got.size() ? i : got.size() - (pts.size() - i);
      if (at >= got.size() || got[at].x != pts[i].x || got[at].y != pts[i].y)
        return c.breach("worked example points", id, "as given", "differs");
    }
  };
  verbatim(1194, cp("ул. Набережная"), "16", 29, 10.09593207, 7.02578447, 1,
           {{10.09556465, 7.03443952}, {10.10272399, 7.03116172}, {10.0962995, 7.01712941}, {10.08914016, 7.02040721}, {10.09556465, 7.03443952}});
  verbatim(8359, "", "", 18, 0.37251308, 7.94351317, 0,
           {{0.10891643, 8.10202732}, {0.49358271, 8.22627115}, {0.63610973, 7.78499902}, {0.25144344, 7.66075519}, {0.10891643, 8.10202732}});
  verbatim(4611, "", "", 35, 2.9600063, 9.0111748, 0, {{2.83717165, 9.00393071}, {2.86394331, 9.00849764}, {3.08284094, 9.0184189}});
  // Plates: points 1, 2, 20 and 21.
  verbatim(8451, "", "", 66, 3.20856273, 9.11532294, 0,
           {{2.76710468, 8.98579538}, {2.75146858, 8.98890559}, {3.65002078, 8.98579538}, {2.76710468, 8.98579538}});
  verbatim(8450, "", "", 66, 3.20856273, 9.11532294, 0,
           {{2.76958635, 9.01099223}, {2.7612999, 9.01264051}, {3.64753911, 9.01099223}, {2.76958635, 9.01099223}});
  const MapRecord* r751 = byId(c, 751);
  if (!r751 || r751->typeCode != 14 || r751->pointCount != 35 || r751->centreX != 10.55134488 || r751->centreY != 6.24030866)
    c.breach("worked example", 751, "type 14, 35 points at (10.55134488, 6.24030866)", "differs");
  const auto caption = [&](int id, int type, double cx, double cy, const std::string& text, double angle, std::int32_t colour, double size) {
    const MapRecord* r = byId(c, id);
    if (!r || r->form != MapRecordForm::Caption || r->typeCode != type || r->centreX != cx || r->centreY != cy ||
        orEmpty(r->text) != text || r->angle != angle || r->colour != colour || r->size != size)
      c.breach("worked caption", id, "as given", "differs");
  };
  caption(4511, 61, 8.92834511, 9.0005946, cp("ул. Новая"), -1.38753675533549, 0, 0.01);
  caption(3684, 62, 9.65449269, 9.13426241, cp("кврт. 6"), 0.200712863979348, static_cast<std::int32_t>(torvel_data::rgb(113, 113, 159)), 0.04);
  caption(1247, 62, 10.65688832, 8.03246761, cp("Южная\r\nкоммунальная\r\nзона"), 0.200712863979348,
          static_cast<std::int32_t>(torvel_data::rgb(54, 57, 92)), 0.05);
  for (int id : {7640, 9004, 1018, 2064}) {
    const MapRecord* r = byId(c, id);
    if (!r) continue;  // the small set may leave them out
    // Point counts of the odd shapes: 7640 has 2, the open polygon 9004 has 22, and the other two
    // have 3.
    const int want = id == 7640 ? 2 : id == 9004 ? 22 : 3;
    c.expect("points of " + std::to_string(id), id, want, static_cast<int>(r->pointCount));
  }
  if (!full) return;
  const auto at = [&](int block, int index, int id) {
    const MapRecord* r = recordAt(block, index);
    // A missing record is shown as id 0, which no record may have.
    c.expect("record " + std::to_string(index) + " of block " + std::to_string(block), id, id, r ? r->id : 0);
  };
  at(1, 1, 1194);
  at(111, 6, 8359);
  at(111, 18, 4611);
  at(128, 70, 8451);
  at(128, 71, 8450);
  bool found751 = false;
  // Block 128 begins with 10 captions of type 63, 59 of type 67 and 14 plates, 83 in all. Records
  // 84 to 87 are therefore the first four of type 14, and 751 may be any of them.
  for (int i = 84; i <= 87; ++i) found751 = found751 || (recordAt(128, i) && recordAt(128, i)->id == 751);
  if (!found751) c.breach("751 among the last four of block 128", 751, "there", "elsewhere");
  // The 17 records of type 15 come first in this block, so the 14 table-only ones take places 18
  // to 31.
  for (int i = 18; i <= 31; ++i) {
    const MapRecord* r = recordAt(109, i);
    if (!r || r->form != MapRecordForm::TableOnly) c.breach("block 109 records 18..31 table-only", r ? r->id : 0, "table-only", "other");
  }
  for (int id : {7640, 9004, 1018, 2064})
    if (!byId(c, id)) c.breach("worked example", id, "present", "missing");
}

void checkPlates(Ctx& c, bool full) {
  struct Pair {
    // A plate is three records: a filled shape, a framed one and the caption on them. alongX tells
    // whether its long side runs along x.
    int filled, framed, caption;
    bool alongX;
  };
  const Pair pairs[7] = {{8451, 8450, 8458, true}, {8445, 8447, 8459, true}, {8449, 8448, 8460, true}, {8452, 8462, 8461, false},
                         {8477, 8478, 8463, false}, {8444, 8381, 8479, true}, {8362, 8360, 8446, true}};
  const auto blue = static_cast<std::int32_t>(torvel_data::rgb(96, 122, 215));
  const auto white = static_cast<std::int32_t>(torvel_data::rgb(255, 255, 255));
  for (int p = 0; p < 7; ++p) {
    const Pair& pair = pairs[p];
    const MapRecord* a = byId(c, pair.filled);
    const MapRecord* b = byId(c, pair.framed);
    const MapRecord* t = byId(c, pair.caption);
    // Without all three there is nothing to compare. A smaller city may lack a plate, so only the
    // full one reports it, but whatever plates are complete get tested.
    if (!a || !b || !t) {
      if (full) c.breach("plate pair", pair.filled, "filled, framed and caption", "missing");
      continue;
    }
    if (a->colour != blue || a->contourColour != 0 || a->thinPen != 0) c.breach("filled plate", a->id, "blue, no outline", "differs");
    if (b->colour != blue || b->contourColour != white || b->thinPen != 1) c.breach("framed plate", b->id, "blue, white frame", "differs");
    if (a->centreX != b->centreX || a->centreY != b->centreY || t->centreX != a->centreX || t->centreY != a->centreY || t->typeCode != 63)
      c.breach("plate caption at the plate centre", t->id, "same centre", "differs");
    // Both pointers lead into the same record array, so this asks for the framed plate in the very
    // next place, not merely somewhere later.
    if (&*b != &*a + 1) c.breach("framed plate right after its filled one", b->id, "next", "elsewhere");
    for (const MapRecord* r : {a, b}) {
      const auto pts = c.points(*r);
      if (pts.size() != 21) {
        c.breach("plate points", r->id, "21", std::to_string(pts.size()));
        continue;
      }
      const BoxF box = boxOf(pts);
      const double w = box.x1 - box.x0, h = box.y1 - box.y0;
      const bool alongX = w > h;
      if (alongX != pair.alongX) c.breach("plate long side", r->id, pair.alongX ? "x" : "y", alongX ? "x" : "y");
      const double longSide = std::max(w, h), shortSide = std::min(w, h);
      const bool filled = r == a;
      // The framed plate is about 0.0504 smaller than the filled one in both directions. Sizes are
      // compared long side to long side, so the same numbers serve plates lying along x and along
      // y.
      if (std::abs(longSide - (filled ? 0.97165 : 0.92126)) > 0.00001 || std::abs(shortSide - (filled ? 0.25906 : 0.20866)) > 0.00001)
        c.breach("plate size", r->id, filled ? "0.97165 x 0.25906" : "0.92126 x 0.20866", std::to_string(longSide) + " x " + std::to_string(shortSide));
      // Symmetric about both axes through the centre: point i mirrors point 21 - i across one axis.
      const std::int64_t cx = fixed(r->centreX), cy = fixed(r->centreY);
      // The last point repeats the first, so 20 are enough.
      for (int i = 0; i < 20; ++i) {
        const MapPoint p = pts[static_cast<std::size_t>(i)];
        bool mirrored = false;
        // A partner lies opposite through the centre: both sums must equal twice the centre. The
        // test is in whole units and therefore exact, so moving one corner by 1e-8 breaks it.
        for (const MapPoint& q : pts)
          if (fixed(p.x) + fixed(q.x) == 2 * cx && fixed(p.y) + fixed(q.y) == 2 * cy) mirrored = true;
        if (!mirrored) {
          c.breach("plate symmetry", r->id, "symmetric", "point " + std::to_string(i + 1));
          break;
        }
      }
    }
  }
}

// Slots count from 1, while the catalogue is indexed from 0. Breaches here carry the slot number
// where other checks put a record id.
void checkCatalogue(Ctx& c, bool full) {
  const auto& cat = c.data.catalogue;
  c.expect("catalogue slots", 0, std::size_t{797}, cat.size());
  std::set<std::string> ids;
  int filled = 0;
  // The suffix begins with a space, so "61 кбайт" passes and the same text without the space does
  // not.
  const std::string kb = cp(" кбайт");
  for (std::size_t i = 0; i < cat.size(); ++i) {
    const int slot = static_cast<int>(i) + 1;
    const std::string id = orEmpty(cat[i].photoId);
    if (id.empty()) {
      // Dereferencing gives the first character, which is the terminator for an empty text.
      if (*orEmpty(cat[i].author) || *orEmpty(cat[i].date) || *orEmpty(cat[i].size)) c.breach("empty slot empty", slot, "empty", "fields");
      continue;
    }
    ++filled;
    if (slot < 68 || slot > 796) c.breach("photo slots 68..796", slot, "68..796", std::to_string(slot));
    // The length comes first, and then each character can only turn the result to false.
    bool hex = id.size() == 8;
    for (char ch : id) hex = hex && ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'));
    if (!hex) c.breach("photo id of 8 lower-case hex digits", slot, "8 lower-case hex", id);
    if (!ids.insert(id).second) c.breach("photo ids unique", slot, "unique", id);
    const std::string size = orEmpty(cat[i].size);
    // The length test must come before the others: it keeps the subtraction from wrapping and
    // makes sure that at least one character stands before the suffix.
    const bool sized = size.size() > kb.size() && size.compare(size.size() - kb.size(), kb.size(), kb) == 0 &&
                       std::all_of(size.begin(), size.end() - static_cast<long>(kb.size()), [](char ch) { return ch >= '0' && ch <= '9'; });
    if (!sized) c.breach("photo size in kilobytes", slot, "N кбайт", platform::text::toUtf8(size));
    if (*orEmpty(cat[i].description)) c.breach("photo description empty", slot, "empty", "text");
  }
  // The first and last slots that may hold a photo, 68 and 796, and slot 339 must be filled in
  // either profile. A catalogue too short for one is already reported by its size.
  for (int slot : {68, 339, 796})
    if (cat.size() >= static_cast<std::size_t>(slot) && !*orEmpty(cat[static_cast<std::size_t>(slot - 1)].photoId))
      c.breach("photo slot filled", slot, "filled", "empty");
  if (full) c.expect("filled photo slots", 0, 339, filled);
}

// Looks at how records stand to each other: addresses, street names, overlaps and the city's
// centre. The first loop sorts records into lists that the later steps share.
void checkPlausibility(Ctx& c, bool full) {
  // Buildings: centres > 0; no overlap with each other or with carriageways and squares.
  std::vector<const MapRecord*> buildings, roads, districts;
  std::map<std::pair<std::string, std::string>, int> houses;
  std::set<std::string> buildingStreets;
  int stop367 = 0;
  for (const MapRecord& r : c.data.records) {
    if (r.form == MapRecordForm::PlainPolygon && isBuildingType(r.typeCode)) {
      buildings.push_back(&r);
      if (r.centreX <= 0 || r.centreY <= 0) c.breach("building centre > 0", r.id, "> 0", "not");
      const std::string street = orEmpty(r.street), house = orEmpty(r.house);
      if (!street.empty()) buildingStreets.insert(street);
      // The increment returns the old count, so the first house at an address passes and each
      // later one is reported. It comes last in the condition, so blank and marked houses are
      // never counted.
      if (!street.empty() && !house.empty() && !isMark(house) && houses[{street, house}]++)
        c.breach("street and house unique", r.id, "unique", platform::text::toUtf8(street + ", " + house));
      if (street.rfind(cp("ул."), 0) == 0 && r.typeCode != 23) {
        const int n = leadingNumber(house);
        // House 16 is even and needs colour index 1, while 15 needs 0. A house text without a
        // leading number also needs 0, and the test for n >= 0 keeps its -1 away from the
        // remainder.
        const int want = n >= 0 && n % 2 == 0 ? 1 : 0;
        if (r.colourIndex != want) c.breach("odd houses 0, even 1 on ул.", r.id, std::to_string(want), std::to_string(r.colourIndex));
      }
      if (r.typeCode == 23 && house == "3 6 7") ++stop367;
    }
    // Only types 8, 9 and 11 keep buildings away; other ground may lie under them.
    if (r.form == MapRecordForm::PlainPolygon && (r.typeCode == 8 || r.typeCode == 9 || r.typeCode == 11)) roads.push_back(&r);
    if (r.typeCode == 18) districts.push_back(&r);
  }
  c.expect("bus stops serving 3 6 7", 0, 1, stop367);
  // Street captions name building streets exactly.
  const std::vector<std::string> kinds = {cp("ул."), cp("проезд"), cp("просп."), cp("переулок")};
  for (const MapRecord& r : c.data.records)
    if (r.form == MapRecordForm::Caption && r.typeCode == 61) {
      const std::string text = orEmpty(r.text);
      const bool street = std::any_of(kinds.begin(), kinds.end(), [&](const std::string& k) { return text.rfind(k, 0) == 0; });
      // Captions that do not begin with one of the four street words are not street names and
      // pass. The match is on the whole text, so a shortened name fails.
      if (street && !buildingStreets.count(text)) c.breach("street caption names a building street", r.id, "a building street", platform::text::toUtf8(text));
    }
  // Overlaps through a bucket grid.
  constexpr double kCell = 0.05;
  std::map<std::pair<int, int>, std::vector<std::size_t>> buckets;
  // Buildings go first, so an index below buildings.size() means a building. The pair test below
  // relies on this order.
  std::vector<const MapRecord*> all = buildings;
  all.insert(all.end(), roads.begin(), roads.end());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const BoxF b = boxOf(c.points(*all[i]));
    // Each figure is listed in all the cells its box touches: from 0.07 to 0.12 it takes cells 1
    // and 2. Rounding down instead of towards zero keeps slightly negative coordinates out of cell
    // 0.
    for (int x = static_cast<int>(std::floor(b.x0 / kCell)); x <= static_cast<int>(std::floor(b.x1 / kCell)); ++x)
      for (int y = static_cast<int>(std::floor(b.y0 / kCell)); y <= static_cast<int>(std::floor(b.y1 / kCell)); ++y)
        buckets[{x, y}].push_back(i);
  }
  // Figures that share several cells would meet again in each; this set lets a pair be tested
  // once.
  std::set<std::pair<std::size_t, std::size_t>> tested;
  int reported = 0;
  for (const auto& [cell, list] : buckets)
    for (std::size_t p = 0; p < list.size(); ++p)
      for (std::size_t q = p + 1; q < list.size(); ++q) {
        // With the smaller index first, a pair has one form for the set, and i is a building
        // whenever either of the two is.
        const std::size_t i = std::min(list[p], list[q]), j = std::max(list[p], list[q]);
        if (i >= buildings.size() || !tested.insert({i, j}).second) continue;  // road pairs are free to meet
        // The counter rises only on an overlap, since it stands after the && operator, and reports
        // stop after 20 so that a misplaced street does not flood the list.
        if (overlap(c.points(*all[i]), c.points(*all[j])) && reported++ < 20)
          c.breach(j < buildings.size() ? "buildings do not overlap" : "buildings stay off roads", all[i]->id, "apart",
                   "meets " + std::to_string(all[j]->id));
      }
  // There are few districts, 64 in the full city or 2016 pairs, so they are compared directly
  // without the grid.
  for (std::size_t i = 0; i < districts.size(); ++i)
    for (std::size_t j = i + 1; j < districts.size(); ++j)
      if (overlap(c.points(*districts[i]), c.points(*districts[j])))
        c.breach("districts do not overlap", districts[i]->id, "apart", "meets " + std::to_string(districts[j]->id));
  if (!full) return;
  // The central point is among buildings: one within a city block, their mean not far off.
  double best = 1e9, sx = 0, sy = 0;
  for (const MapRecord* b : buildings) {
    sx += b->centreX;
    sy += b->centreY;
  }
  // The mean of all building centres may lie up to 2 units from the central point. The empty list
  // is ruled out first because of the division.
  if (!buildings.empty() && std::hypot(sx / buildings.size() - kCentreX, sy / buildings.size() - kCentreY) > 2.0)
    c.breach("(8.13, 6.94) is central", 0, "building centres around it", "far off");
  for (const MapRecord* b : buildings)
    best = std::min(best, std::hypot(b->centreX - kCentreX, b->centreY - kCentreY));
  // best starts at a huge value, so the nearest building decides.
  if (!buildings.empty() && best > 0.25) c.breach("(8.13, 6.94) is central", 0, "a building within 0.25", std::to_string(best));
  for (const auto& anchor : kPictureAnchors) {
    double near = 1e9;
    for (const MapRecord* b : buildings)
      if (*orEmpty(b->street)) near = std::min(near, std::hypot(b->centreX - anchor[0], b->centreY - anchor[1]));
    if (near > 0.02) c.breach("building at a picture anchor", 0, "within 0.02", std::to_string(near));
  }
}

// Captions read as one name in one place: the same text twice in one view is a duplicate; a lone
// letter means nothing unless it marks a house; and text printed over a house hides both.
bool isHouseType(int t) { return (t >= 1 && t <= 7) || (t >= 20 && t <= 22) || t == 29; }

// The scales at which a caption type shows: [from, below).
std::pair<double, double> captionBand(int type) {
  // Upper ends are excluded, so types 67 and 62, which meet at 7, never show together, while 61
  // and 67 share the scales from 3 to 5.
  switch (type) {
    case 61: return {0, 5};
    case 67: return {3, 7};
    case 62: return {7, 20};
    default: return {20, 1e9};
  }
}

// Two captions of one text whose scales meet stand at least this far apart: a street name repeats
// along its street a block or more apart, an area name only across the city.
constexpr double kStreetNameSpacing = 0.3;
// Applies to any pair that is not two street names, so a street name and an area name with one
// text also need this distance.
constexpr double kAreaNameSpacing = 2.0;

// Compares each caption with the others first, then with the houses. Record order decides only
// which of two equal captions is named in the report.
void checkCaptions(Ctx& c) {
  std::vector<const MapRecord*> captions, houses;
  for (const MapRecord& r : c.data.records) {
    if (r.form == MapRecordForm::Caption) captions.push_back(&r);
    if (r.form == MapRecordForm::PlainPolygon && isHouseType(r.typeCode)) houses.push_back(&r);
  }
  for (std::size_t i = 0; i < captions.size(); ++i)
    for (std::size_t j = i + 1; j < captions.size(); ++j) {
      const MapRecord& a = *captions[i];
      const MapRecord& b = *captions[j];
      // Wrapping the texts in string_view compares their characters; comparing the raw pointers
      // would not.
      if (std::string_view(orEmpty(a.text)) != std::string_view(orEmpty(b.text))) continue;
      const auto [a0, a1] = captionBand(a.typeCode);
      const auto [b0, b1] = captionBand(b.typeCode);
      // Equal captions whose scales do not meet are never on screen at once and may stand in one
      // place.
      if (a1 <= b0 || b1 <= a0) continue;
      const double spacing = a.typeCode == 61 && b.typeCode == 61 ? kStreetNameSpacing : kAreaNameSpacing;
      const double apart = std::hypot(a.centreX - b.centreX, a.centreY - b.centreY);
      if (apart < spacing)
        c.breach("each caption once", b.id, "same text at least " + std::to_string(spacing) + " from " + std::to_string(a.id),
                 std::to_string(apart));
    }
  for (const MapRecord* r : captions) {
    const std::string text = orEmpty(r->text);
    // One byte is one letter in Windows-1251, so the size alone tells. A digit or sign on its own
    // is treated the same way.
    const bool loneLetter = text.size() == 1 && text[0] != ' ';
    if (loneLetter) {
      const MapPoint centre{r->centreX, r->centreY};
      const bool onHouse = std::any_of(houses.begin(), houses.end(), [&](const MapRecord* h) {
        return *orEmpty(h->house) && inside(centre, c.points(*h));
      });
      if (!onHouse) c.breach("no lone letter but a house letter on its house", r->id, "on a numbered house", platform::text::toUtf8(text));
      // A house letter is meant to stand on its house, so it must not reach the overlap test
      // below.
      continue;
    }
    // The outline follows the caption's centre, lines, size and angle, and is copied to map points
    // so that overlap can take it.
    const auto outline = captionOutline(r->centreX, r->centreY, captionLines(text, false), r->size, r->angle);
    std::vector<MapPoint> ring;
    for (const auto& p : outline) ring.push_back({p[0], p[1]});
    for (const MapRecord* h : houses)
      if (overlap(ring, c.points(*h))) {
        c.breach("no caption over a house", r->id, "open ground or a street", "over " + std::to_string(h->id));
        // One covered house is enough for a report; the rest would repeat the same caption.
        break;
      }
  }
}

// The map's distributions: each is printed beside the data's value, and a miss fails.
void checkDistributions(Ctx& c) {
  // Collects point counts in one pass and then compares medians, bins and totals. The report keeps
  // the hits as well as the misses, so it can be read as a summary of the city.
  std::map<int, std::vector<int>> counts;
  std::vector<int> lineCounts;
  int outside = 0;
  for (const MapRecord& r : c.data.records) {
    if (r.form == MapRecordForm::PlainPolygon || r.form == MapRecordForm::ColouredPolygon)
      counts[r.typeCode].push_back(static_cast<int>(r.pointCount));
    if (r.form == MapRecordForm::Line) lineCounts.push_back(static_cast<int>(r.pointCount));
    if (r.form == MapRecordForm::PlainPolygon)
      for (const MapPoint& p : c.points(r))
        if (p.x < 0 || p.x > 19.25 || p.y < 0 || p.y > 11.475) {
          ++outside;
          // Counts polygons, not points, so the first point outside ends the search.
          break;
        }
  }
  // Values are compared as text, which lets whole numbers and medians with ".5" use one path. The
  // wanted text must be written exactly as the code prints it.
  auto report = [&](const std::string& name, const std::string& got, const std::string& want) {
    c.report.targets.push_back(name + ": " + got + " (data: " + want + ")");
    if (got != want) c.breach(name, 0, want, got);
  };
  // Takes its list by value because it sorts it, and needs at least one entry. It works with twice
  // the median to stay in integers: middle values 29 and 30 give 59, printed as 29 and ".5".
  auto medianText = [](std::vector<int> list) {
    std::sort(list.begin(), list.end());
    const std::size_t n = list.size();
    const int twice = n % 2 ? 2 * list[n / 2] : list[n / 2 - 1] + list[n / 2];
    return std::to_string(twice / 2) + (twice % 2 ? ".5" : "");
  };
  const std::map<int, std::string> medians = {
      {1, "5"},  {2, "29.5"}, {3, "9"},  {4, "5"},   {5, "5"},  {6, "13"},   {7, "21"},  {8, "5"},
      {9, "5"},  {11, "23"},  {12, "5"}, {13, "15"}, {14, "21"}, {15, "23"}, {18, "25.5"}, {20, "8"},
      {21, "17"}, {22, "9"},  {23, "5"}, {24, "29"}, {25, "34"}, {29, "5"}};
  // The test with count comes first because indexing would add an empty list, which has no median.
  for (const auto& [type, want] : medians)
    if (counts.count(type)) report("median points of type " + std::to_string(type), medianText(counts[type]), want);
  struct Bin {
    int lo, hi, records;
  };
  // The bins leave no gap from 2 to 597 points and add up to the 8112 plain polygons of the full
  // city.
  const std::vector<Bin> bins = {{2, 2, 1},      {3, 3, 2},       {4, 4, 28},    {5, 5, 5032},   {6, 10, 904},
                                 {11, 20, 1126}, {21, 50, 797},   {51, 100, 168}, {101, 200, 39}, {201, 597, 15}};
  for (const Bin& b : bins) {
    int n = 0;
    // Type 18 is kept in counts for its median, but its polygons are coloured, so the bins leave
    // it out.
    for (const auto& [type, list] : counts)
      if (type != 18) n += static_cast<int>(std::count_if(list.begin(), list.end(), [&](int v) { return v >= b.lo && v <= b.hi; }));
    report("plain polygons of " + std::to_string(b.lo) + (b.hi > b.lo ? ".." + std::to_string(b.hi) : "") + " points",
           std::to_string(n), std::to_string(b.records));
  }
  report("plain polygons reaching outside the area", std::to_string(outside), "48");
  for (const auto& [vertices, want] : std::vector<std::pair<int, int>>{{2, 182}, {3, 109}, {4, 99}})
    report("lines of " + std::to_string(vertices) + " vertices",
           std::to_string(std::count(lineCounts.begin(), lineCounts.end(), vertices)), std::to_string(want));
  if (!lineCounts.empty()) {
    report("median vertices per line", medianText(lineCounts), "6");
    report("longest line", std::to_string(*std::max_element(lineCounts.begin(), lineCounts.end())), "126");
  }
  std::set<double> angles;
  std::set<std::string> texts;
  int along = 0, level = 0;
  for (const MapRecord& r : c.data.records)
    if (r.form == MapRecordForm::Caption) {
      texts.insert(orEmpty(r.text));
      angles.insert(r.angle);
      // An exact comparison, so an angle computed afresh and differing in the last bits is not
      // counted and would also raise the number of distinct angles.
      along += r.angle == 0.200712863979348;  // 11.5 degrees, as every record writes it
      level += r.angle == 0;
    }
  report("distinct caption angles", std::to_string(angles.size()), "97");
  report("captions at 11.5 degrees", std::to_string(along), "133");
  report("captions at 0 degrees", std::to_string(level), "7");
  report("distinct caption texts", std::to_string(texts.size()), "197");
}

}  // namespace

// The entry point. The data is only read, and the order of the checks affects nothing but the
// order of breaches in the report.
ValidationReport validateMapData(const MapDataSet& data, Profile profile) {
  Ctx c{data, {}};
  const bool full = profile == Profile::Full;
  checkForms(c);
  checkIds(c, full);
  // These tables describe the full city record by record, so a smaller one would fail them
  // throughout.
  if (full) {
    checkGroupsAndBlocks(c);
    checkCounts(c);
  }
  checkExamples(c, full);
  checkPlates(c, full);
  checkCatalogue(c, full);
  checkPlausibility(c, full);
  checkCaptions(c);
  if (full) checkDistributions(c);
  return c.report;
}

}  // namespace citygen
