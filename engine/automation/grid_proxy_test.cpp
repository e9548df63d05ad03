// The grid object: values stored as given, colour and alpha kept apart, one change notice per put.

#include <gtest/gtest.h>

#include "engine/automation/automation_testing.h"
#include "engine/document/document.h"

using namespace automation_testing;

namespace {

namespace ev = dispid::IDocumentEvents;

// Checks the grid object through the document that hands it out, counting events at a recording
// sink. The set-up fetches the grid and then empties the sink, so the counts in the tests cover
// their own puts alone.
struct GridTest : ::testing::Test {
  Scene s;
  ComPtr<IGrid> grid;
  void SetUp() override {
    ASSERT_EQ(s.f.doc->get_Grid(grid.put()), S_OK);
    ASSERT_TRUE(grid);
    s.f.sink->events.clear();
  }
};

TEST_F(GridTest, ColourAndAlphaShareTheWordWithoutMixing) {
  // 300 is 0x12C; its low byte 0x2C is 44, which must also survive the colour put below.
  ASSERT_EQ(grid->put_Alpha(300), S_OK);
  SHORT alpha = 0;
  grid->get_Alpha(&alpha);
  EXPECT_EQ(alpha, 44);
  ASSERT_EQ(grid->put_Color(0x00FF0000), S_OK);
  grid->get_Alpha(&alpha);
  EXPECT_EQ(alpha, 44);
  OLE_COLOR colour = 0;
  grid->get_Color(&colour);
  EXPECT_EQ(colour, 0x00FF0000u);
  EXPECT_EQ(s.f.sink->count(ev::ParametersChange), 2);
}

TEST_F(GridTest, PutsChangeOneThingAndAnnounceOnce) {
  double stepY = 0;
  grid->get_StepY(&stepY);
  ASSERT_EQ(grid->put_StepX(0.25), S_OK);
  double y = 0;
  grid->get_StepY(&y);
  EXPECT_EQ(y, stepY);
  ASSERT_EQ(grid->put_Visible(VARIANT_TRUE), S_OK);
  ASSERT_EQ(grid->put_Visible(1), S_OK);  // only True (−1) shows
  VARIANT_BOOL visible = VARIANT_TRUE;
  grid->get_Visible(&visible);
  EXPECT_EQ(visible, VARIANT_FALSE);
  // One put of StepX and two of Visible make three notices.
  EXPECT_EQ(s.f.sink->count(ev::ParametersChange), 3);
  ComPtr<IGrid> again;
  s.f.doc->get_Grid(again.put());
  // A second fetch must give the same object, which shows the cache slot at work.
  EXPECT_EQ(again.get(), grid.get());
}

}  // namespace
