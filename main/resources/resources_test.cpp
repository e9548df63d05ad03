// Every resource the manifest names is in the program's resources, as a picture of its size, and
// the program's own lookups find it.

#include "platform/ui/resources.h"

#include <gtest/gtest.h>

#include <QImage>

#include <fstream>
#include <sstream>
#include <string>

TEST(Resources, EveryManifestEntryLoadsAtItsSize) {
  std::ifstream in(RESOURCE_MANIFEST);
  ASSERT_TRUE(in) << RESOURCE_MANIFEST;
  std::string line;
  int entries = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, kind;
    int width = 0, height = 0;
    ASSERT_TRUE(fields >> name >> kind >> width >> height) << line;
    const platform::ui::ResourceKind k = kind == "png"      ? platform::ui::ResourceKind::Png
                                         : kind == "icon"   ? platform::ui::ResourceKind::Icon
                                         : kind == "cursor" ? platform::ui::ResourceKind::Cursor
                                                            : platform::ui::ResourceKind::Bitmap;
    const QString path = platform::ui::resourcePath(k, name);
    ASSERT_FALSE(path.isEmpty()) << name;
    const QImage picture(path);
    EXPECT_FALSE(picture.isNull()) << name;
    EXPECT_EQ(picture.width(), width) << name;
    EXPECT_EQ(picture.height(), height) << name;
    // PNG pictures are blended over the window: their corners let the background through.
    if (kind == "png") {
      EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << name;
    }
    ++entries;
  }
  EXPECT_GT(entries, 0);
}

TEST(Resources, AnUnlistedNameIsNoResource) {
  EXPECT_TRUE(QImage(":/png/ORGBACK2").isNull());  // state 2 is never drawn
}

TEST(Resources, LookupsIgnoreCaseAndFindNothingForUnknownNames) {
  using platform::ui::ResourceKind;
  EXPECT_FALSE(platform::ui::resourcePath(ResourceKind::Bitmap, "iwelcome1").isEmpty());
  EXPECT_FALSE(platform::ui::resourcePath(ResourceKind::Png, "orgback0").isEmpty());
  EXPECT_FALSE(platform::ui::bitmapResource("MAPPLUS0").isNull());
  EXPECT_TRUE(platform::ui::cursorPicture("CHECK_CURSOR").has_value());
  EXPECT_FALSE(platform::ui::resourceBytes(ResourceKind::Png, "ORGSEARCH").isEmpty());
  EXPECT_TRUE(platform::ui::resourcePath(ResourceKind::Png, "MAPPLUS0").isEmpty());  // a bitmap, not a PNG
  EXPECT_TRUE(platform::ui::resourcePath(ResourceKind::Png, "").isEmpty());
  EXPECT_TRUE(platform::ui::resourceBytes(ResourceKind::Icon, "NOSUCH").isEmpty());
}
