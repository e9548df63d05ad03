/*
 * Fills the tables from the built-in city with a builder that draws nothing, then asks the card
 * adapters for a known object, ids outside the table and one photo.
 */
#include "main/map/card_tables.h"

#include "main/map/builtinmapdata.h"
#include "main/map/mapdatadriver.h"
#include "platform/text/cp1251.h"

#include <gtest/gtest.h>

namespace {

using namespace torvel_data;

TEST(CardTables, TheSampleCityAnswersTheCardReadersLookups) {
  MapObjectTable table;
  torvel_data::PhotoCatalogue catalogue;
  TableOnlyBuilder builder;
  MapDataDriver(fullMapData(), table, builder, catalogue);

  const CardMapLookup lookup(table);
  EXPECT_EQ(platform::text::toUtf8(lookup.Street(1194)), "ул. Набережная");
  EXPECT_EQ(lookup.House(1194), "16");
  for (const int id : {0, -1, 22845}) {
    EXPECT_EQ(lookup.Street(id), "");
    EXPECT_EQ(lookup.House(id), "");
  }

  CardPhotoCatalogue photos(catalogue);
  const std::string id = catalogue.slot(68).photoId;
  ASSERT_FALSE(id.empty());
  // Upper-cased because the search has to match in whatever case.
  EXPECT_EQ(photos.FindSlot(platform::text::upper(id)), 68);
  EXPECT_EQ(photos.FindSlot("not-a-photo"), -1);
  photos.SetLinked(68);
  photos.SetLinked(0);  // out of range: ignored
  // Read from the catalogue itself: the adapter writes through to it.
  EXPECT_TRUE(catalogue.slot(68).linked);
}

}  // namespace
