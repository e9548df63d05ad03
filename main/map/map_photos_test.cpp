/*
 * Drives the photo pile with a fake clock and stub automation objects, so the delays can be
 * checked to the millisecond without waiting. A test adds ids, advances the scheduler, then reads
 * the shapes back from the photo class itself rather than from MapPhotos. Pictures are added by
 * scheduled tasks, but a spread runs to its end inside one call, so its middle can be seen only
 * through the window's repaint hook. Movement is measured in pixels from corners noted before the
 * pile moved.
 */
#include "main/map/map_photos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/automation/lineforge_foundation_stubs.h"
#include "main/map/map_document_test.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace {

using platform::com::ComObject;
using platform::com::ComPtr;
using torvel_map::MapPhotos;

// The map window, counting its repaints and letting a test look between them.
class RepaintingWindow : public LineforgeFoundation::stubs::IWindowStub {
 public:
  std::function<void()> onUpdate;
  // The stub runs first so the repaint is on record before the hook looks. An unset hook is
  // skipped, because calling an empty std::function throws.
  HRESULT Update() override {
    const HRESULT hr = IWindowStub::Update();
    if (onUpdate) onUpdate();
    return hr;
  }
};

struct Corner {
  double x, y;
};

class MapThumbnails : public ::testing::Test {
 protected:
  // The scale has to be set before a test adds photos, since MapPhotos converts its pixel sizes
  // through the document, and pixels() is right for 1.5 only. With this folder the id a0000000
  // gives the path /nowhere/photo/96x60/a0000000.jpg.
  void SetUp() override {
    torvel_map::ConfigureDocument(*doc.doc, false);
    doc.doc->put_CurrentScale(1.5);
    photos.Bind({doc.doc, ComPtr<IWindow>(window), doc.templates.PhotoClass, "/nowhere/"});
  }
  long count() {
    ComPtr<IShapes> shapes;
    LONG n = 0;
    doc.templates.PhotoClass->get_Shapes(shapes.put());
    shapes->get_Count(&n);
    return n;
  }
  // The index is zero-based, and 0 is the shape made last, because the adding puts new shapes
  // before the older ones.
  ComPtr<IShape> item(long i) {
    ComPtr<IShapes> shapes;
    ComPtr<IShape> s;
    doc.templates.PhotoClass->get_Shapes(shapes.put());
    shapes->Item(platform::com::Variant(static_cast<std::int32_t>(i)), s.put());
    return s;
  }
  std::string name(long i) {
    BSTR b = nullptr;
    item(i)->get_Name(&b);
    return platform::com::Bstr::adopt(b).cp1251();
  }
  Corner corner(long i) {
    Corner c{};
    item(i)->get_AreaLeft(&c.x);
    item(i)->get_AreaTop(&c.y);
    return c;
  }
  // A corner's offset from where it was, in whole window pixels at the scale of 1.5.
  static std::pair<long, long> pixels(Corner from, Corner to) {
    // A 96-pixel picture is 0.0381 document units wide at this scale, so one pixel is 0.000396875.
    // Rounding removes the floating-point residue that a series of relative moves leaves behind.
    const double perPixel = 0.0381 / 96;
    return {std::lround((to.x - from.x) / perPixel), std::lround((to.y - from.y) / perPixel)};
  }
  // Counts from the start of the test and is never reset, so a gather adds to the repaints of the
  // spread before it.
  long updates() {
    long n = 0;
    for (const auto& c : window->calls) n += c.member == "Update";
    return n;
  }
  // Gives ids of exactly eight hexadecimal digits, which IsPhotoId accepts: ids(2) is "a0000000
  // a0000001". An id and its blank take nine characters, so id i starts at position 9 * i.
  static std::string ids(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
      char id[16];
      std::snprintf(id, sizeof id, "%08x", 0xa0000000 + i);
      out += (i ? " " : "") + std::string(id);
    }
    return out;
  }

  torvel_map::MapDocument doc;
  ComPtr<ComObject<RepaintingWindow>> window = ComObject<RepaintingWindow>::create();
  // Declared before photos, so it is destroyed after it: the destructor of MapPhotos may still
  // cancel a task here.
  platform::ui::FakeScheduler scheduler{0};
  MapPhotos photos{scheduler};
};

TEST_F(MapThumbnails, ThirtyIdsMakeAPileOfTwentyAddedEveryTenthOfASecond) {
  const std::string list = ids(30);
  photos.AddMapPhotos(8, 7, list);
  EXPECT_EQ(photos.CurrentPhotoList, list);
  EXPECT_EQ(photos.PhotoAnimationState, "add...");
  // The first picture is made inside AddMapPhotos itself, at 0 ms. Picture k therefore comes at (k
  // - 1) * 100 ms, the twentieth at 1900, and the state turns compact one more delay later, at
  // 2000.
  EXPECT_EQ(count(), 1);
  scheduler.advance(1899);
  EXPECT_EQ(count(), 19);
  scheduler.advance(1);
  EXPECT_EQ(count(), 20);
  EXPECT_EQ(photos.PhotoAnimationState, "add...");
  scheduler.advance(99);
  EXPECT_EQ(photos.PhotoAnimationState, "add...");
  scheduler.advance(1);
  EXPECT_EQ(photos.PhotoAnimationState, "compact");
  EXPECT_EQ(scheduler.pendingTasks(), 0u);

  for (long i = 0; i < 20; ++i) EXPECT_EQ(name(i), ids(30).substr(9 * i, 8)) << i;
  const Corner first = corner(0), last = corner(19);
  // The left edge is 8 less half a picture (48 pixels, 0.01905) and less half the pile's slant (19
  // steps of 4 pixels, 0.0301625 / 2). The top is 7 less 60 pixels, 0.0238125.
  EXPECT_NEAR(first.x, 7.96586875, 1e-9);
  EXPECT_NEAR(first.y, 6.9761875, 1e-9);
  EXPECT_NEAR(last.x - first.x, 0.0301625, 1e-9);
  EXPECT_NEAR(last.y - first.y, 0.0301625, 1e-9);
  double w = 0, h = 0;
  item(0)->get_AreaWidth(&w);
  item(0)->get_AreaHeight(&h);
  EXPECT_NEAR(w, 0.0381, 1e-9);
  EXPECT_NEAR(h, 0.0238125, 1e-9);
  EXPECT_EQ(photos.CurrentPhotoList, list);
}

TEST_F(MapThumbnails, HoverWhileAddingHurriesAndSpreadsAtTheEnd) {
  photos.AddMapPhotos(8, 7, ids(20));
  scheduler.advance(250);
  EXPECT_EQ(count(), 3);
  // The third picture was made at 200 ms, so the shorter wait ended at 220, already past. The new
  // delay is cut to zero, and even advance(0) makes the fourth. The other sixteen follow every 20
  // ms, up to 570.
  photos.Hover();
  EXPECT_EQ(photos.PhotoAnimationState, "add faster");
  scheduler.advance(0);
  EXPECT_EQ(count(), 4);  // 50 ms since the third: past the shorter wait already
  scheduler.advance(319);
  EXPECT_EQ(count(), 19);
  scheduler.advance(1);  // 570 ms
  EXPECT_EQ(count(), 20);
  EXPECT_EQ(updates(), 0);
  scheduler.advance(19);
  EXPECT_EQ(photos.PhotoAnimationState, "add faster");
  scheduler.advance(1);  // 590 ms: spread at once
  EXPECT_EQ(photos.PhotoAnimationState, "full");
  EXPECT_EQ(photos.PhotoLayoutCount, 20);
  EXPECT_EQ(updates(), 15);
}

TEST_F(MapThumbnails, SpreadsGathersAfterThreeSecondsAndLandsExactly) {
  photos.AddMapPhotos(8, 7, ids(2));
  scheduler.advance(200);
  ASSERT_EQ(photos.PhotoAnimationState, "compact");
  const Corner a0 = corner(0), b0 = corner(1);
  photos.Hover();
  EXPECT_EQ(photos.PhotoAnimationState, "full");
  EXPECT_EQ(updates(), 4);  // 1, 16, 31, 48
  // The last step equals the whole distance of 48, so the offsets end on the layout's whole
  // pixels, and gathering by the same amounts backwards returns to the start.
  EXPECT_EQ(pixels(a0, corner(0)), (std::pair<long, long>{-48, 1}));
  EXPECT_EQ(pixels(b0, corner(1)), (std::pair<long, long>{48, -3}));

  // A hover on the spread pile starts the three seconds again.
  scheduler.advance(2000);
  // Without this hover the timer set at 200 ms would fire at 3200; restarted at 2200, it fires at
  // 5200.
  photos.Hover();
  scheduler.advance(2999);
  EXPECT_EQ(photos.PhotoAnimationState, "full");
  scheduler.advance(1);
  EXPECT_EQ(photos.PhotoAnimationState, "compact");
  EXPECT_EQ(updates(), 8);
  EXPECT_EQ(pixels(a0, corner(0)), (std::pair<long, long>{0, 0}));
  EXPECT_EQ(pixels(b0, corner(1)), (std::pair<long, long>{0, 0}));
  EXPECT_FALSE(photos.PhotoTimerOn());
}

TEST_F(MapThumbnails, PartOfTheWayEachStepIsRoundedToWholePixels) {
  // Two thumbnails stopped after their second step (16 of 48): offsets -16 and +16 across, the
  // small vertical ones rounded half to even (1/3 -> 0, -1 -> -1).
  photos.AddMapPhotos(8, 7, ids(2));
  scheduler.advance(200);
  const Corner a0 = corner(0), b0 = corner(1);
  int seen = 0;
  std::pair<long, long> a{}, b{};
  // The window's repaints mark the steps; the second one is read off.
  window->onUpdate = [&] {
    // The repaint comes after both thumbnails have moved for the step, so the two corners read
    // here belong to the same step.
    if (++seen == 2) {
      a = pixels(a0, corner(0));
      b = pixels(b0, corner(1));
    }
  };
  photos.Hover();
  EXPECT_EQ(a, (std::pair<long, long>{-16, 0}));
  EXPECT_EQ(b, (std::pair<long, long>{16, -1}));
}

TEST_F(MapThumbnails, OnePhotoNeverMovesAndRemovalStopsTheAdding) {
  photos.AddMapPhotos(8, 7, ids(1));
  scheduler.advance(100);
  EXPECT_EQ(photos.PhotoAnimationState, "compact");
  const Corner c = corner(0);
  photos.Hover();
  // One thumbnail is too few for a layout, so the spread returns before its first move, leaving
  // the state at "full..." and the timer off. That is why five more seconds change nothing.
  EXPECT_EQ(photos.PhotoAnimationState, "full...");
  EXPECT_EQ(updates(), 0);
  scheduler.advance(5000);
  EXPECT_EQ(corner(0).x, c.x);
  EXPECT_EQ(photos.PhotoAnimationState, "full...");

  photos.AddMapPhotos(8, 7, ids(20));
  // Adding first removes the old pile, so this one shape is the new pile's first picture, not the
  // photo from before.
  EXPECT_EQ(count(), 1);
  scheduler.advance(300);
  // Four pictures stand by now, made at 0, 100, 200 and 300 ms. Removal deletes them and drops the
  // sixteen ids still waiting along with the scheduled task.
  photos.RemoveMapPhotos();
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(photos.PhotoAnimationState, "");
  EXPECT_EQ(photos.CurrentPhotoList, "");
  scheduler.advance(5000);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(scheduler.pendingTasks(), 0u);
}

TEST_F(MapThumbnails, OddIdsGetPicturesWithoutAFileAndEmptyPartsNoPlace) {
  // None of these may become part of a path; each still gets its named place in the pile.
  photos.AddMapPhotos(8, 7, " 12  ../../x 0a1b2c3 0a1b2c3d9 ");
  scheduler.advance(1000);
  // The leading, doubled and trailing blanks give empty parts, which are dropped, so four ids
  // remain.
  ASSERT_EQ(count(), 4);
  const char* expected[] = {"12", "../../x", "0a1b2c3", "0a1b2c3d9"};
  for (long i = 0; i < 4; ++i) {
    EXPECT_EQ(name(i), expected[i]);
    ComPtr<IRectangle> r = item(i).as<IRectangle>();
    BSTR b = nullptr;
    r->get_PicturePath(&b);
    EXPECT_EQ(platform::com::Bstr::adopt(b).cp1251(), "") << i;
  }
  for (const char* id : {"0a1b2c3d", "ABCDEF01"}) EXPECT_TRUE(torvel_map::IsPhotoId(id));
  // The third and the last of these are eight characters long, so the length test lets them
  // through and the digit test has to refuse them.
  for (const char* id : {"", "12", "0a1b2c3g", "0a1b2c3d9", "../../x1"}) EXPECT_FALSE(torvel_map::IsPhotoId(id));
}

}  // namespace
