/*
 * Runs the driver over a small hand-made set and reads the outcome from the calls the recording
 * builder kept, from the object table and from the photo catalogue. The builder is given the same
 * table as the driver, so a recorded call can show the entry as it stood when the builder ran. The
 * failure tests start from the same valid set and either spoil one detail of it or make the
 * builder throw. Two further tests cover the table's bounds and the palette.
 */
#include "main/map/mapdatadriver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "main/map/recordingbuilder_test.h"

namespace torvel_data {
namespace {

using ::testing::HasSubstr;
using torvel_data::test_support::RecordingBuilder;

TEST(MapObjectTable, BoundsAndEmptyEntries) {
  MapObjectTable table;
  EXPECT_EQ(table.at(22844).typeCode, 0);
  EXPECT_EQ(table.at(1).street, "");
  // Both sides of the valid range 1..22844 are tried. A plain check for a throw would not do,
  // since the message must also name the id.
  for (int id : {0, -1, 22845}) {
    try {
      table.at(id);
      ADD_FAILURE() << id;
    } catch (const std::out_of_range& error) {
      EXPECT_THAT(error.what(), HasSubstr(std::to_string(id)));
    }
  }
}

TEST(MapObjectTable, PaletteHasTwelveColoursThenBlack) {
  EXPECT_EQ(paletteColour(0), rgb(145, 171, 208));
  EXPECT_EQ(paletteColour(11), rgb(163, 215, 179));
  for (int index : {12, 20, 21, -1, 1000}) EXPECT_EQ(paletteColour(index), 0u) << index;
}

// A hand-made set: a plain polygon, a caption, a table-only entry, a line, in two blocks.
struct Fixture {
  // Points 0 to 3 are the polygon, closed by repeating its first corner, and 4 to 5 are the line,
  // which ends exactly at the end of the table.
  std::vector<MapPoint> points = {{1, 1}, {2, 1}, {2, 2}, {1, 1}, {5, 5}, {6, 6}};
  std::vector<MapRecord> records = {
      {10, MapRecordForm::PlainPolygon, 1, 3, 1.5, 1.5, "street", "7", 0, 4, 0, 0, 0, 0, nullptr, 0, 0},
      {11, MapRecordForm::Caption, 61, 0, 3, 4, "", "", 0, 0, 0, 0, 0, 0, "name", 0.5, 0.01},
      {12, MapRecordForm::TableOnly, 16, 0, 7, 8, nullptr, nullptr, 0, 0, 0, 0, 0, 0, nullptr, 0, 0},
      {13, MapRecordForm::Line, 35, 0, 5.5, 5.5, "", "", 4, 2, 0, 0, 0, 0.003, nullptr, 0, 0},
  };
  std::vector<MapBlock> blocks = {{0, 2}, {2, 2}};
  std::vector<PhotoSeed> catalogue = {{"", "", "", "", ""}, {"0a1b2c3d", "author", "", "1 мая 2008", "12 kB"}};
  // The driver takes subspans of the records and points, so the set refers to this fixture's
  // vectors, and the fixture must outlive it.
  MapDataSet set() const { return {records, points, blocks, catalogue}; }
};

TEST(MapDataDriver, WritesEachEntryBeforeItsBuilderRuns) {
  Fixture f;
  MapObjectTable table;
  RecordingBuilder builder(table);
  PhotoCatalogue catalogue;
  MapDataDriver(f.set(), table, builder, catalogue);
  // Four records make three calls, because the table-only one has no builder.
  ASSERT_EQ(builder.calls.size(), 3u);
  EXPECT_EQ(builder.calls[0].kind, "AddPoly");
  EXPECT_EQ(builder.calls[0].entry.house, "7");
  EXPECT_EQ(builder.calls[0].entry.colourIndex, 3);
  EXPECT_EQ(builder.calls[0].x, (std::vector<double>{1, 2, 2, 1}));
  EXPECT_EQ(builder.calls[1].kind, "AddText");
  EXPECT_EQ(builder.calls[1].entry.typeCode, 61);
  EXPECT_EQ(builder.calls[2].kind, "AddLine");
  EXPECT_EQ(builder.calls[2].x, (std::vector<double>{5, 6}));
  EXPECT_EQ(builder.calls[2].width, 0.003);
  EXPECT_EQ(table.at(12).typeCode, 16);  // table-only: entry, no call
  EXPECT_EQ(table.at(12).centreY, 8);
  // The driver never writes shapeId, so the 1 is the builder's doing.
  EXPECT_EQ(table.at(10).shapeId, 1);
  EXPECT_EQ(table.at(13).shapeId, 0);
  EXPECT_EQ(catalogue.slot(2).photoId, "0a1b2c3d");
  EXPECT_EQ(catalogue.slot(2).date, "1 мая 2008");
  EXPECT_FALSE(catalogue.slot(2).linked);
  EXPECT_EQ(catalogue.slot(1).photoId, "");
  EXPECT_EQ(catalogue.slot(797).photoId, "");
}

TEST(MapDataDriver, RejectsMisshapenSetsBeforeAnyWrite) {
  struct Case {
    const char* what;
    void (*spoil)(Fixture&);
    const char* message;
  };
  // Each entry spoils one thing and names a piece of the expected message. In the first, the line
  // starts at point 4 and asks for 3 points where 2 are left.
  const Case cases[] = {
      {"points past the table", [](Fixture& f) { f.records[3].pointCount = 3; }, "id 13"},
      {"one point", [](Fixture& f) { f.records[0].pointCount = 1; }, "id 10"},
      {"block misses a record", [](Fixture& f) { f.blocks[1] = {3, 1}; }, "misses"},
      {"blocks overlap", [](Fixture& f) { f.blocks[1] = {1, 3}; }, "overlaps"},
      {"last record in no block", [](Fixture& f) { f.blocks[1].recordCount = 1; }, "id 13"},
      {"unknown form", [](Fixture& f) { f.records[1].form = static_cast<MapRecordForm>(9); }, "id 11"},
      {"id past the table", [](Fixture& f) { f.records[2].id = 22845; }, "id 22845"},
  };
  for (const Case& c : cases) {
    // Made afresh for each case, so one case's damage does not carry into the next.
    Fixture f;
    c.spoil(f);
    MapObjectTable table;
    RecordingBuilder builder(table);
    PhotoCatalogue catalogue;
    try {
      MapDataDriver(f.set(), table, builder, catalogue);
      ADD_FAILURE() << c.what;
    } catch (const MapDataSetError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.what;
    }
    EXPECT_TRUE(builder.calls.empty()) << c.what;
    // Record 10 comes first and would have set type code 1. A 0 shows that a fault in a later
    // record or block is found before the first entry is written.
    EXPECT_EQ(table.at(10).typeCode, 0) << c.what;
  }
}

TEST(MapDataDriver, BuilderFailureNamesRecordAndBlockAndStops) {
  Fixture f;
  MapObjectTable table;
  RecordingBuilder builder(table);
  builder.failOnId = 13;
  PhotoCatalogue catalogue;
  try {
    MapDataDriver(f.set(), table, builder, catalogue);
    FAIL();
  } catch (const MapBuildError& error) {
    EXPECT_EQ(error.id(), 13);
    EXPECT_EQ(error.block(), 2);
    EXPECT_EQ(error.cause(), "engine refused");
  }
  // The polygon and the caption were recorded; record 12 makes no call, and the refused line is
  // not counted.
  EXPECT_EQ(builder.calls.size(), 2u);
  EXPECT_EQ(catalogue.slot(2).photoId, "");  // the catalogue is filled only after the last block
}

}  // namespace
}  // namespace torvel_data
