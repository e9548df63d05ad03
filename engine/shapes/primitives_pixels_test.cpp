/*
 * Draws shapes through a real QPainter into small images and checks single pixels. Each test sets
 * up a class, gives it one shape and paints the whole class with draw. Expected positions come
 * from the fixture's scale, so document unit 1 is pixel 10.
 */
#include "engine/shapes/primitives_testing.h"

#include <QImage>
#include <QPainter>

using namespace primitives_testing;

namespace {

// Real drawing into images, ten pixels a document unit.
class Pixels : public PrimitivesTest {
 protected:
  QImage draw(CVTXType* type, int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    platform::gfx::PainterCanvas canvas(painter);
    type->DrawPlus(canvas, nullptr, {}, false, nullptr);
    // Painting has to be finished before the image is handed out.
    painter.end();
    return image;
  }
};

TEST_F(Pixels, ThreePixelLine) {
  CVTXLineType* type = makeClass<CVTXLineType>(0, 0.3);
  CVTXDrawParameters vp = type->GetViewParams();
  // Colours hold red in the low byte and blue in the high one.
  vp.SetContourColor(0x0000FF);  // red
  type->SetViewParams(vp);
  make<CVTXLine>(type)->SetContour({{0, 1}, {4, 1}});
  const QImage image = draw(type, 40, 20);
  int red = 0;
  // Column 20 crosses the line halfway along its 40 pixels. A pen of 0.3 units is 3 pixels, so
  // three rows must be pure red.
  for (int y = 0; y < 20; ++y) red += image.pixelColor(20, y) == QColor(Qt::red);
  EXPECT_EQ(red, 3);
  EXPECT_EQ(image.pixelColor(20, 10), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(20, 5), QColor(Qt::white));
}

TEST_F(Pixels, FilledSquareHasTheObjectColour) {
  CVTXPolygonType* type = makeClass<CVTXPolygonType>(0, 0.1, false);
  CVTXDrawParameters vp = type->GetViewParams();
  vp.SetObjectColor(0xFF0000);  // blue
  type->SetViewParams(vp);
  make<CVTXPolygon>(type)->SetContour({{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}});
  const QImage image = draw(type, 20, 20);
  // The square covers pixels 5 to 15, so 10 is inside and 18 is clear of the pen too.
  EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::blue));
  EXPECT_EQ(image.pixelColor(18, 18), QColor(Qt::white));
}

TEST_F(Pixels, PictureRectangleShowsThePicture) {
  // Green with a magenta middle: smoothing blends only near the border between them.
  QImage picture(9, 9, QImage::Format_ARGB32);
  picture.fill(Qt::green);
  for (int y = 3; y < 6; ++y) {
    for (int x = 3; x < 6; ++x) picture.setPixelColor(x, y, Qt::magenta);
  }
  const std::string path = (PrimitivesEnvironment::dir / "centre.png").string();
  ASSERT_TRUE(picture.save(QString::fromStdString(path)));
  CVTXRectangleType* type = makeClass<CVTXRectangleType>(0, 0.1, false);
  auto* rect = make<CVTXRectangle>(type);
  rect->SetRect({0, 0, 3, 3});
  rect->SetFileName(path);
  const QImage image = draw(type, 40, 40);
  // Nine picture pixels stretch over 30 image pixels, so the magenta middle covers about 10 to 20
  // and pixel 15 is its centre.
  EXPECT_EQ(image.pixelColor(15, 15), QColor(Qt::magenta));
  EXPECT_EQ(image.pixelColor(3, 15), QColor(Qt::green));
}

}  // namespace
