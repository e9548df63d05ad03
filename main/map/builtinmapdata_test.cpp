// The compiled sample city as the main window would run it, observed through a recording builder.

#include "main/map/builtinmapdata.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "main/map/mapdatadriver.h"
#include "main/map/recordingbuilder_test.h"
#include "platform/text/cp1251.h"
#include "tools/citygen/validate.h"

namespace torvel_data {
namespace {

using torvel_data::test_support::Call;
using torvel_data::test_support::RecordingBuilder;

// Map texts are compared in the program's encoding, so the UTF-8 literals here are converted
// first.
std::string cp(const char* utf8) { return platform::text::fromUtf8(utf8); }

// Holds everything one run of the driver produces: the object table, the recorded builder calls
// and the photo catalogue. The constructor does the whole run.
struct DriverRun {
  MapObjectTable table;
  // Members are built in the order of declaration, and the builder is given the table, so the
  // table must stay above it.
  RecordingBuilder builder{table};
  PhotoCatalogue catalogue;
  // Index of the first call made by each block's records (blocks with no call share the next).
  explicit DriverRun(const MapDataSet& data) { MapDataDriver(data, table, builder, catalogue); }
};

// The whole city is run once, at the first use, and shared by the tests. It is const, so no test
// can change what another sees.
const DriverRun& fullRun() {
  static const DriverRun run(fullMapData());
  return run;
}

// The call the record at (block, index) made, found by counting calls of the records before it.
const Call* callOf(const MapDataSet& data, const DriverRun& run, int block, int index) {
  // Each record makes exactly one call unless its form is TableOnly, so the number of earlier
  // records with a call is the index of this one's call.
  std::size_t calls = 0;
  // Block and index both count from 1, while firstRecord is an offset from 0: block 1, index 1 is
  // the very first record.
  const std::size_t at = data.blocks[static_cast<std::size_t>(block - 1)].firstRecord + static_cast<std::size_t>(index - 1);
  for (std::size_t i = 0; i < at; ++i) calls += data.records[i].form != MapRecordForm::TableOnly;
  // Checked before the calls are indexed; otherwise the call of a later record would be returned.
  if (data.records[at].form == MapRecordForm::TableOnly) return nullptr;
  return &run.builder.calls[calls];
}

TEST(BuiltInMap, WorkedExamplesReachTheBuilders) {
  const MapDataSet& data = fullMapData();
  const DriverRun& run = fullRun();
  const Call* c = callOf(data, run, 1, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, "AddPoly");
  EXPECT_EQ(c->id, 1194.0);
  EXPECT_EQ(c->entry.street, cp("ул. Набережная"));
  EXPECT_EQ(c->entry.house, "16");
  EXPECT_EQ(c->entry.typeCode, 29);
  // EXPECT_EQ compares doubles exactly, so a coordinate must arrive without even a rounding
  // difference.
  EXPECT_EQ(c->entry.centreX, 10.09593207);
  EXPECT_EQ(c->entry.centreY, 7.02578447);
  EXPECT_EQ(c->entry.colourIndex, 1);
  // Five points for four corners: the outline is closed by repeating its first point.
  EXPECT_EQ(c->x, (std::vector<double>{10.09556465, 10.10272399, 10.0962995, 10.08914016, 10.09556465}));
  EXPECT_EQ(c->y, (std::vector<double>{7.03443952, 7.03116172, 7.01712941, 7.02040721, 7.03443952}));
  EXPECT_EQ(c->colour, 0);

  c = callOf(data, run, 111, 6);
  EXPECT_EQ(c->kind, "AddPoly");
  EXPECT_EQ(c->id, 8359.0);
  EXPECT_EQ(c->cx, 0.37251308);
  EXPECT_EQ(c->cy, 7.94351317);
  EXPECT_EQ(c->colour, 15460826);

  c = callOf(data, run, 111, 18);
  EXPECT_EQ(c->kind, "AddLine");
  EXPECT_EQ(c->x.size(), 3u);
  EXPECT_EQ(c->id, 4611.0);
  EXPECT_EQ(c->cx, 2.9600063);
  EXPECT_EQ(c->cy, 9.0111748);
  EXPECT_EQ(c->width, 0.00333333);
  EXPECT_EQ(c->lineColour, 0.0);

  // Two neighbouring records whose ids run against their order, 8451 before 8450, and which differ
  // in contour and pen.
  for (int index : {70, 71}) {
    c = callOf(data, run, 128, index);
    EXPECT_EQ(c->kind, "AddPoly2");
    EXPECT_EQ(c->id, index == 70 ? 8451.0 : 8450.0);
    EXPECT_EQ(c->colour, 14121568);
    EXPECT_EQ(c->contour, index == 70 ? 0 : 16777215);
    EXPECT_EQ(c->thinPen, index == 70 ? 0 : 1);
    EXPECT_EQ(c->x.size(), 21u);
  }
  // The record with id 751 may be any of four; the flag makes the test fail when none of them has
  // it, where the loop alone would pass without checking anything.
  bool found751 = false;
  for (int index = 84; index <= 87; ++index) {
    c = callOf(data, run, 128, index);
    if (c->id != 751.0) continue;
    found751 = true;
    EXPECT_EQ(c->x.size(), 35u);
    EXPECT_EQ(c->x.front(), c->x.back());
    EXPECT_EQ(c->y.front(), c->y.back());
    EXPECT_EQ(c->cx, 10.55134488);
    EXPECT_EQ(c->cy, 6.24030866);
    EXPECT_EQ(c->colour, 0);
  }
  EXPECT_TRUE(found751);
  // These fourteen records are TableOnly and draw nothing.
  for (int index = 18; index <= 31; ++index) EXPECT_EQ(callOf(data, run, 109, index), nullptr) << index;
}

TEST(BuiltInMap, WorkedCaptions) {
  struct Want {
    double id, cx, cy;
    const char* text;
    double angle;
    std::int32_t colour;
    double size;
  };
  const Want wants[] = {
      {4511, 8.92834511, 9.0005946, "ул. Новая", -1.38753675533549, 0, 0.01},
      {3684, 9.65449269, 9.13426241, "кврт. 6", 0.200712863979348, 10449265, 0.04},
      {1247, 10.65688832, 8.03246761, "Южная\r\nкоммунальная\r\nзона", 0.200712863979348, 6043958, 0.05},
  };
  for (const Want& w : wants) {
    const auto& calls = fullRun().builder.calls;
    // Captions are found by id alone, wherever their blocks lie.
    const auto it = std::find_if(calls.begin(), calls.end(), [&](const Call& c) { return c.id == w.id; });
    ASSERT_NE(it, calls.end()) << w.id;
    EXPECT_EQ(it->kind, "AddText");
    EXPECT_EQ(it->cx, w.cx);
    EXPECT_EQ(it->cy, w.cy);
    // A caption of several lines arrives as one text with its line breaks inside.
    EXPECT_EQ(it->text, cp(w.text));
    EXPECT_EQ(it->angle, w.angle);
    EXPECT_EQ(it->colour, w.colour);
    EXPECT_EQ(it->size, w.size);
  }
}

TEST(BuiltInMap, TotalsOfCallsAndPoints) {
  std::map<std::string, int> kinds;
  int coloured = 0;
  std::size_t points = 0;
  for (const Call& c : fullRun().builder.calls) {
    ++kinds[c.kind];
    // Counts only the AddPoly calls with a colour of their own, so these 64 are part of the 8176
    // above and not added to them.
    coloured += c.kind == "AddPoly" && c.colour != 0;
    points += c.x.size();
  }
  EXPECT_EQ(kinds["AddPoly"], 8176);
  EXPECT_EQ(coloured, 64);
  EXPECT_EQ(kinds["AddPoly2"], 14);
  EXPECT_EQ(kinds["AddLine"], 1023);
  EXPECT_EQ(kinds["AddText"], 351);
  // 8176 + 14 + 1023 + 351 = 9564, so there is no fifth kind of call. The 14 records short of 9578
  // are the TableOnly ones.
  EXPECT_EQ(fullRun().builder.calls.size(), 9564u);
  EXPECT_EQ(points, 106710u);
}

TEST(BuiltInMap, IdsWrittenAndShapeIds) {
  const MapObjectTable& table = fullRun().table;
  // Gaps in the numbering: 9585 ids less these seven leave the 9578 written entries counted below.
  const std::set<int> missing = {1301, 4569, 4931, 4932, 4933, 8483, 9272};
  int written = 0, shaped = 0;
  for (int id = 1; id <= MapObjectTable::kUpperBound; ++id) {
    const MapObjectEntry& e = table.at(id);
    // An entry with type code 0 counts as never written.
    const bool isWritten = e.typeCode != 0;
    EXPECT_EQ(isWritten, id <= 9585 && !missing.count(id)) << id;
    written += isWritten;
    shaped += e.shapeId != 0;
    if (e.typeCode == 16) {
      EXPECT_EQ(e.shapeId, 0) << id;
    }
  }
  EXPECT_EQ(written, 9578);
  // Matches the polygon calls: 8176 of AddPoly and 14 of AddPoly2 make 8190.
  EXPECT_EQ(shaped, 8190);
  // A gap, the first id past the last one written, and the upper bound itself: all can be read and
  // give empty entries.
  for (int id : {1301, 9586, 22844}) {
    EXPECT_EQ(table.at(id).street, "");
    EXPECT_EQ(table.at(id).centreX, 0);
  }
  // Ids start at 1 and end at 22844; one step outside either end throws.
  EXPECT_THROW(table.at(0), std::out_of_range);
  EXPECT_THROW(table.at(22845), std::out_of_range);
}

TEST(BuiltInMap, PhotoCatalogue) {
  const PhotoCatalogue& catalogue = fullRun().catalogue;
  EXPECT_EQ(catalogue.slot(1).photoId, "");
  EXPECT_EQ(catalogue.slot(67).photoId, "");
  std::set<std::string> ids;
  int filled = 0;
  for (int slot = 1; slot <= PhotoCatalogue::kSlots; ++slot) {
    const PhotoRecord& p = catalogue.slot(slot);
    EXPECT_FALSE(p.linked);
    if (p.photoId.empty()) continue;
    ++filled;
    // insert reports false for an id already in the set, so this catches duplicates.
    EXPECT_TRUE(ids.insert(p.photoId).second) << slot;
    EXPECT_THAT(p.photoId, ::testing::MatchesRegex("[0-9a-f]{8}"));
    EXPECT_THAT(platform::text::toUtf8(p.size), ::testing::MatchesRegex("[0-9]+ кбайт"));
  }
  EXPECT_EQ(filled, 339);
  // Filled slots do not lie in one run: slot 67 is empty while 68 is not, and 796 lies far beyond
  // the count of 339.
  for (int slot : {68, 339, 796}) EXPECT_NE(catalogue.slot(slot).photoId, "") << slot;
}

TEST(BuiltInMap, SmallRunsTheSameAsOneBlockOrAsItsBlocks) {
  const MapDataSet& small = smallMapData();
  // A single block that starts at record 0 and covers them all.
  const std::vector<MapBlock> one = {{0, static_cast<std::uint32_t>(small.records.size())}};
  const MapDataSet asOne{small.records, small.points, one, small.catalogue};
  DriverRun blocks(small), single(asOne);
  // With only one block in the small map the comparison below would prove nothing.
  EXPECT_GT(small.blocks.size(), 1u);
  // Block borders must leave no trace: the same calls with the same values in the same order.
  EXPECT_EQ(blocks.builder.calls, single.builder.calls);
  for (int id = 1; id <= MapObjectTable::kUpperBound; ++id)
    ASSERT_TRUE(blocks.table.at(id) == single.table.at(id)) << id;
}

TEST(BuiltInMap, CompiledTablesPassTheValidator) {
  for (const auto& [data, profile] : {std::pair{&fullMapData(), citygen::Profile::Full}, std::pair{&smallMapData(), citygen::Profile::Small}}) {
    const citygen::ValidationReport report = citygen::validateMapData(*data, profile);
    // Every breach becomes a failure of its own with its rule and id, so one run lists them all;
    // an empty report passes.
    for (const citygen::Breach& b : report.breaches) ADD_FAILURE() << b.rule << " id " << b.id << ": " << b.got;
  }
}

}  // namespace
}  // namespace torvel_data
