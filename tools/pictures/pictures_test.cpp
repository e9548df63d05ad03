// The drawn pictures: every resource of the manifest at its size and drawn for real (many colours,
// no colour taking nearly all of it), the states and day badges told apart, the same pixels on
// every run, and a name or glyph without a drawing refused with its name.

#include "tools/pictures/pictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace pictures {
namespace {

struct Entry {
  std::string name;
  int width = 0, height = 0;
};

std::vector<Entry> manifest() {
  std::ifstream in(RESOURCE_MANIFEST);
  std::vector<Entry> entries;
  std::string line, kind;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Entry e;
    fields >> e.name >> kind >> e.width >> e.height;
    entries.push_back(e);
  }
  return entries;
}

// Distinct colours of the visible pixels, and the share of the commonest one.
struct Census {
  std::size_t colours = 0;
  double commonest = 0;
};
Census censusOf(const QImage& drawn) {
  const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
  std::map<QRgb, int> counts;
  int visible = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      if (qAlpha(c) == 0) continue;
      ++counts[c];
      ++visible;
    }
  int most = 0;
  for (const auto& [c, n] : counts) most = std::max(most, n);
  return {counts.size(), visible ? static_cast<double>(most) / visible : 1.0};
}

// Panels and backgrounds: a plain face is what they are for.
const std::set<std::string> kPanels = {"PHOTOBORDER", "KBBACK", "ORGSEPARATOR"};

TEST(Pictures, EveryResourceIsDrawnAtItsSizeWithRealShapes) {
  const auto entries = manifest();
  ASSERT_GT(entries.size(), 100u);
  for (const Entry& e : entries) {
    const QImage picture = drawResource(e.name, e.width, e.height);
    ASSERT_EQ(picture.size(), QSize(e.width, e.height)) << e.name;
    if (e.width < 20 || e.height < 20) continue;
    const Census c = censusOf(picture);
    EXPECT_GT(c.colours, 12u) << e.name;
    if (!kPanels.count(e.name)) {
      EXPECT_LE(c.commonest, 0.85) << e.name;
    }
  }
}

TEST(Pictures, WeatherIconsAndSignsAreDrawnAndEachIconDiffers) {
  const std::vector<std::string> icons = {"tstorm1", "tstorm2", "tstorm3", "rain1",   "rain2",   "rain3",
                                          "snow1",   "snow2",   "snow3",   "rainsnow", "sgrains", "fog",
                                          "mist",    "clear",   "cloudy1", "cloudy2", "cloudy3", "cloudyoc"};
  std::set<QByteArray> seen;
  for (const std::string& name : icons) {
    const QImage icon = drawWeatherIcon(name);
    ASSERT_EQ(icon.size(), QSize(128, 160)) << name;
    EXPECT_EQ(qAlpha(icon.pixel(0, 159)), 0) << name;  // blended over the tile's own ground
    EXPECT_GT(censusOf(icon).colours, 12u) << name;
    EXPECT_TRUE(seen.insert(QByteArray(reinterpret_cast<const char*>(icon.constBits()), icon.sizeInBytes())).second) << name;
  }
  for (const auto& [name, picture, size] : {std::tuple{"stela", drawStela(), QSize(48, 52)},
                                            std::tuple{"tower", drawTowerSign(), QSize(76, 111)},
                                            std::tuple{"city", drawCityPicture(), QSize(128, 160)}}) {
    EXPECT_EQ(picture.size(), size) << name;
    EXPECT_GT(censusOf(picture).colours, 12u) << name;
  }
}

TEST(Pictures, StatesAndDayBadgesDifferAndRunsRepeat) {
  const auto differ = [](const char* a, const char* b, int w, int h) { return drawResource(a, w, h) != drawResource(b, w, h); };
  EXPECT_TRUE(differ("ORGBACK0", "ORGBACK1", 134, 70));
  EXPECT_TRUE(differ("ORGBACK0", "ORGBACK3", 134, 70));
  EXPECT_TRUE(differ("MAPPLUS1", "MAPPLUS3", 52, 52));
  EXPECT_TRUE(differ("ORGRR01", "ORGRR11", 32, 24));  // day off against working day
  EXPECT_TRUE(differ("ORGRR11", "ORGRR17", 32, 24));  // Monday against Sunday
  EXPECT_TRUE(differ("iWelcome1", "iWelcome2", 238, 59));
  EXPECT_EQ(drawResource("HINTSCROLL", 600, 400), drawResource("HINTSCROLL", 600, 400));
  EXPECT_EQ(drawWeatherIcon("tstorm2"), drawWeatherIcon("tstorm2"));
}

TEST(Pictures, KeysLeaveTheirLetterToTheProgram) {
  // The program writes a key's letter over the middle of the key: the picture keeps it plain.
  const QImage keyPicture = drawResource("KB0", 64, 64);
  std::set<QRgb> middle;
  for (int x = 16; x < 48; ++x) middle.insert(keyPicture.pixel(x, 32));
  EXPECT_EQ(middle.size(), 1u);
}

TEST(Pictures, NamesWithoutADrawingAreRefusedByName) {
  const auto refused = [](auto draw) -> std::string {
    try {
      draw();
    } catch (const PictureError& e) {
      return e.what();
    }
    return "drawn";
  };
  EXPECT_THAT(refused([] { drawResource("ORGNEWTHING0", 40, 40); }), testing::HasSubstr("ORGNEWTHING0"));
  EXPECT_THAT(refused([] { drawResource("ORGBACK2", 134, 70); }), testing::HasSubstr("ORGBACK2"));  // no state 2
  EXPECT_THAT(refused([] { drawWeatherIcon("hail"); }), testing::HasSubstr("hail"));
  EXPECT_THAT(refused([] { glyph("no-such-glyph", QRectF(0, 0, 10, 10)); }), testing::HasSubstr("no-such-glyph"));
  EXPECT_EQ(refused([] { drawResource("KB0", 64, 64); }), "drawn");
}

TEST(Pictures, ContactSheetHoldsEveryPicture) {
  std::vector<std::pair<std::string, QImage>> all;
  for (const Entry& e : manifest()) all.emplace_back(e.name, drawResource(e.name, e.width, e.height));
  const QImage sheet = contactSheet(all);
  EXPECT_EQ(sheet.width(), 1600);
  // Every picture's area is on the page: at least their summed area.
  qint64 area = 0;
  for (const auto& [name, picture] : all) area += static_cast<qint64>(picture.width()) * picture.height();
  EXPECT_GT(static_cast<qint64>(sheet.width()) * sheet.height(), area);
}

}  // namespace
}  // namespace pictures
