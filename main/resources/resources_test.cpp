// Every resource the manifest names is in the program's resources, as a picture of its size.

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
    const QImage picture(QString::fromStdString(":/" + kind + "/" + name));
    EXPECT_FALSE(picture.isNull()) << name;
    EXPECT_EQ(picture.width(), width) << name;
    EXPECT_EQ(picture.height(), height) << name;
    ++entries;
  }
  EXPECT_GT(entries, 0);
}

TEST(Resources, AnUnlistedNameIsNoResource) {
  EXPECT_TRUE(QImage(":/png/ORGBACK2").isNull());  // state 2 is never drawn
}
