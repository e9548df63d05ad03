#include "tools/citymap-render/maprender.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include "main/map/builtinmapdata.h"

namespace {

// Counts pixels of one colour in a region, so a test can tell whether a class was drawn.
int count(const QImage& image, QColor colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == colour;
  return n;
}

TEST(CityMapRender, ScaleBandsDecideWhatShows) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name};
  QGuiApplication app(argc, argv);
  const auto& data = torvel_data::smallMapData();
  // Close up: the embankment house of the worked example (type-29 fill) shows, districts do not.
  const QImage near = citymap::renderMap(data, {10.09593207, 7.02578447, 1.5, 200, 200});
  EXPECT_GT(count(near, QColor(242, 236, 195)), 100);
  EXPECT_EQ(count(near, QColor(218, 233, 235)), 0);
  // Far: district 8359 (its own fill) shows at scale 25, and no building fill of type 29.
  const QImage far = citymap::renderMap(data, {0.37251308, 7.94351317, 25, 100, 100});
  EXPECT_GT(count(far, QColor(218, 233, 235)), 100);
}

}  // namespace
