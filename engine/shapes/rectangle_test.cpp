/*
 * Tests the rectangle's corner geometry, hit testing, picture loading, drawing and copying. Shapes
 * come from the fixture's rectangle() helper, which sets a known pen width and, unless told
 * otherwise, no fill. Picture tests write real image files into the test folder, because
 * SetFileName loads from disk at once. Drawing is checked through a recording canvas whose calls
 * are inspected afterwards, and failures through the engine log, which has to be cleared before
 * the step whose messages are compared.
 */
#include "engine/shapes/rectangle.h"

#include "engine/document/utilities.h"
#include "engine/shapes/primitives_testing.h"
#include "platform/settings/store.h"

#include <QImage>

#include <fstream>

using namespace primitives_testing;
using platform::gfx::Brush;
using platform::gfx::CanvasCall;
using platform::gfx::RecordingCanvas;

namespace {

using Corners = std::array<CDPoint, 4>;

class Rectangles : public PrimitivesTest {
 protected:
  // The log is cleared after the base set-up, so logSince(0) in a test starts from that test's own
  // messages.
  void SetUp() override {
    PrimitivesTest::SetUp();
    engineLog().Clear();
  }
  // The 0.2 is the pen width. Half of it lies outside the corners, so a 10 by 5 rectangle at the
  // origin has an area from -0.1 to 10.1 across and from -0.1 to 5.1 down. With the default null
  // brush the inside does not count as a hit.
  CVTXRectangle* rectangle(const CDRect& r, bool nullBrush = true) {
    auto* rect = make<CVTXRectangle>(makeClass<CVTXRectangleType>(0, 0.2, nullBrush));
    rect->SetRect(r);
    return rect;
  }
  // A picture file in the test folder, one colour.
  static std::string picture(const std::string& name, QColor colour = Qt::green) {
    // The 8 by 8 size matters to the drawing test, which expects the source rectangle (0, 0, 8,
    // 8).
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    const std::string path = (PrimitivesEnvironment::dir / name).string();
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    return path;
  }
  static void expectCorners(const CVTXRectangle& r, const Corners& want) {
    for (std::size_t i = 0; i < 4; ++i) {
      // Names the failing corner, since the four comparisons share one line.
      SCOPED_TRACE(i);
      expectNear(r.GetContur()[i], want[i]);
    }
  }
};

TEST_F(Rectangles, SetRectSortsAndKeepsTheAngle) {
  // Left and right, and top and bottom, are given the wrong way round, so the expected corners
  // hold only if SetRect sorts both pairs.
  CVTXRectangle* r = rectangle({10, 5, 0, 0});
  expectCorners(*r, {CDPoint{0, 0}, {10, 0}, {10, 5}, {0, 5}});
  EXPECT_EQ(r->GetArea(), (CDRect{-0.1, -0.1, 10.1, 5.1}));
  EXPECT_DOUBLE_EQ(r->GetWidth(), 10);
  EXPECT_DOUBLE_EQ(r->GetHeight(), 5);
  // The origin is corner 0: moving it from (0,0) to (1,1) shifts the other three by the same
  // amount and leaves the size alone.
  r->SetOrigin({1, 1});
  expectCorners(*r, {CDPoint{1, 1}, {11, 1}, {11, 6}, {1, 6}});
}

// The opposite corner is the fixed point and the two neighbours each take over one coordinate.
// Moving corner 0 to (2,1) keeps corner 2 at (10,5), so corner 1 becomes (10,1) and corner 3
// becomes (2,5). A target with x = 12 lies beyond the fixed x = 10 and leaves the whole shape as
// it was.
TEST_F(Rectangles, SetCornerMovesOneCornerInItsOwnFrame) {
  struct Case {
    int corner;
    CDPoint p;
    Corners want;
  } cases[] = {
      {0, {2, 1}, {CDPoint{2, 1}, {10, 1}, {10, 5}, {2, 5}}},
      {0, {12, 1}, {CDPoint{0, 0}, {10, 0}, {10, 5}, {0, 5}}},  // past the opposite corner
      {2, {12, 7}, {CDPoint{0, 0}, {12, 0}, {12, 7}, {0, 7}}},
      {1, {8, -2}, {CDPoint{0, -2}, {8, -2}, {8, 5}, {0, 5}}},
      {3, {1, 4}, {CDPoint{1, 0}, {10, 0}, {10, 4}, {1, 4}}},
      {4, {1, 4}, {CDPoint{0, 0}, {10, 0}, {10, 5}, {0, 5}}},  // no such corner
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.corner);
    CVTXRectangle* r = rectangle({0, 0, 10, 5});
    r->SetCorner(c.corner, c.p);
    expectCorners(*r, c.want);
  }
  // Turned by π/2 the corner moves along the turned edges and the angle stays.
  CVTXRectangle* turned = rectangle({0, 0, 10, 5});
  // A positive angle takes the width edge towards negative y, so (10,0) lands on (0,-10) and
  // (10,5) on (5,-10).
  turned->Rotate(kPi / 2, {0, 0});
  const Corners before = turned->GetContur();  // (0,0), (0,−10), (5,−10), (5,0)
  // In the turned frame the width runs along y and the height along x, so this target makes the
  // width 12 and the height 4 while corner 0 stays put.
  turned->SetCorner(2, {4, -12});
  EXPECT_DOUBLE_EQ(turned->GetAngle(), kPi / 2);
  expectCorners(*turned, {before[0], CDPoint{0, -12}, {4, -12}, {4, 0}});
}

TEST_F(Rectangles, SetWidthAndHeightFollowTheAngle) {
  const double a = 0.7;
  CVTXRectangle* r = rectangle({1, 2, 11, 7});
  // Turning about corner 0 keeps that corner at (1,2), which gives the later expectations a fixed
  // starting point.
  r->Rotate(a, {1, 2});
  r->SetWidth(4);
  const CDPoint c0 = r->GetCorner(0);
  expectNear(c0, {1, 2});
  // The width edge points along (cos a, -sin a) and the height edge along (sin a, cos a). With a =
  // 0.7 and width 4, corner 1 is near (4.06, -0.58); with height 2, corner 3 is near (2.29, 3.53).
  expectNear(r->GetCorner(1), {c0.x + 4 * std::cos(a), c0.y - 4 * std::sin(a)});
  EXPECT_NEAR(r->GetHeight(), 5, 1e-12);
  r->SetHeight(2);
  EXPECT_NEAR(r->GetWidth(), 4, 1e-12);
  expectNear(r->GetCorner(3), {c0.x + 2 * std::sin(a), c0.y + 2 * std::cos(a)});
}

TEST_F(Rectangles, HitInsideOnlyWithAFillOrAPicture) {
  CVTXRectangle* r = rectangle({0, 0, 10, 10});
  // With neither brush nor pen nothing is visible, so even the point on the edge must miss. A
  // picture then makes the inside hit again although the brush is still null.
  CVTXDrawParameters bare;
  bare.SetNullBrush(true);
  bare.SetNullPen(true);
  r->SetPrivateVP(&bare);
  EXPECT_FALSE(r->HitTest({5, 5}));
  EXPECT_FALSE(r->HitTest({0, 5}));
  r->SetFileName(picture("hit.png"));
  EXPECT_TRUE(r->HitTest({5, 5}));
  EXPECT_FALSE(r->HitTest({10.5, 5}));

  CVTXRectangle* outline = rectangle({0, 0, 10, 10});
  EXPECT_FALSE(outline->HitTest({5, 5}));
  // The point is 0.05 outside the edge at x = 10, still within the 0.1 that half the pen covers.
  EXPECT_TRUE(outline->HitTest({10.05, 5}));
  CVTXRectangle* filled = rectangle({0, 0, 10, 10}, false);
  EXPECT_TRUE(filled->HitTest({5, 5}));
}

TEST_F(Rectangles, PictureFailuresAreLoggedAndDrawPlain) {
  const std::string notAnImage = (PrimitivesEnvironment::dir / "notes.png").string();
  std::ofstream(notAnImage) << "not a picture";
  struct Case {
    std::string file;
    std::string log;
  } cases[] = {
      {"@nowhere\\pic.png", "Bad alias @nowhere\\pic.png."},
      {(PrimitivesEnvironment::dir / "missing.png").string(),
       "Error reading data from file " + (PrimitivesEnvironment::dir / "missing.png").string() + "."},
      {notAnImage, "Error reading data from file " + notAnImage + "."},
      {(PrimitivesEnvironment::dir / "large.png").string(),
       "Picture " + (PrimitivesEnvironment::dir / "large.png").string() + " is larger than the picture memory limit."},
  };
  // A picture larger than the memory limit allows.
  const std::string large = picture("large.png");
  {
    // Overwrites the small file that picture() wrote under this name. At four bytes a pixel the
    // image takes 1100 × 1100 × 4 = 4,840,000 bytes, so it exceeds the limit set below.
    QImage big(1100, 1100, QImage::Format_RGB32);
    big.fill(Qt::gray);
    ASSERT_TRUE(big.save(QString::fromStdString(large)));
  }
  platform::settings::RegKey settings(platform::settings::Store::user(), platform::settings::Hive::CurrentUser,
                                      VTXGlobalNS::kSettingsKey);
  ASSERT_EQ(settings.writeNumber("PictureMemoryLimit", 1), platform::settings::Status::Ok);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    engineLog().Clear();
    // Filled, so that the plain rectangle drawn in place of the picture shows up as exactly one
    // fill call.
    CVTXRectangle* r = rectangle({0, 0, 10, 10}, false);
    r->SetFileName(c.file);
    EXPECT_TRUE(r->GetPicture().isNull());
    EXPECT_EQ(logSince(0), std::vector<std::string>{c.log});
    RecordingCanvas canvas;
    r->GetType()->DrawPlus(canvas, nullptr, {}, false, nullptr);
    EXPECT_TRUE(canvas.of(CanvasCall::Kind::Image).empty());
    EXPECT_EQ(canvas.of(CanvasCall::Kind::Fill).size(), 1u);
  }
  // The limit sits in the user settings, not in the shape, so it is removed once the cases are
  // done.
  settings.removeValue("PictureMemoryLimit");

  // Read from a file, an unknown alias is logged once.
  CVTXRectangle* stored = rectangle({0, 0, 10, 10});
  stored->SetFileName("@nowhere\\photo.jpg");
  // SetFileName has already logged the alias; without clearing, the message from reading the
  // record could not be counted alone.
  engineLog().Clear();
  auto loaded = readRecord(recordOf(*stored));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(logSince(0), std::vector<std::string>{"Bad alias @nowhere\\photo.jpg."});
  EXPECT_EQ(static_cast<CVTXRectangle*>(loaded.get())->GetFileName(), "@nowhere\\photo.jpg");
}

TEST_F(Rectangles, RelativePicturesResolveAgainstTheDocumentFolder) {
  picture("relative.png", Qt::blue);
  // The folder has to be set before the file name, because the path is resolved while SetFileName
  // loads the picture.
  doc.folder = PrimitivesEnvironment::dir.string();
  CVTXRectangle* r = rectangle({0, 0, 10, 10});
  r->SetFileName("relative.png");
  ASSERT_FALSE(r->GetPicture().isNull());
  EXPECT_EQ(r->GetPicture().pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_TRUE(logSince(0).empty());
}

TEST_F(Rectangles, PictureGoesIntoTheCornerParallelogram) {
  doc.attachWindow();
  CVTXRectangle* r = rectangle({0, 0, 10, 5}, false);
  r->SetFileName(picture("thumb.png"));
  r->SetState(ssSelected);
  RecordingCanvas canvas;
  r->GetType()->DrawPlus(canvas, nullptr, {}, false, nullptr);
  const CanvasCall& image = only(canvas, CanvasCall::Kind::Image);
  // Three points fix the parallelogram: corners 0, 1 and 3. The test view maps one unit to ten
  // pixels, so 10 by 5 becomes 100 by 50.
  EXPECT_EQ(image.dest[0], QPointF(0, 0));
  EXPECT_EQ(image.dest[1], QPointF(100, 0));
  EXPECT_EQ(image.dest[2], QPointF(0, 50));
  EXPECT_EQ(image.rect, QRectF(0, 0, 8, 8));
  // Selected: the selection hatch over the picture, no fill of its own, the contour twice.
  const CanvasCall& fill = only(canvas, CanvasCall::Kind::Fill);
  EXPECT_EQ(fill.brush.kind, Brush::Kind::Hatch);
  EXPECT_EQ(canvas.of(CanvasCall::Kind::Stroke).size(), 2u);
}

TEST_F(Rectangles, CopiesLoadTheirOwnPicture) {
  CVTXRectangle* source = rectangle({0, 0, 10, 10});
  source->SetFileName(picture("source.png", Qt::green));
  std::unique_ptr<CVTXObject> copied(source->Clone(nullptr, nullptr));
  auto* copy = dynamic_cast<CVTXRectangle*>(copied.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetFileName(), source->GetFileName());
  EXPECT_EQ(copy->GetPicture().pixelColor(1, 1), QColor(Qt::green));
  // Giving the copy another file must leave both the name and the pixels of the source untouched.
  copy->SetFileName(picture("other.png", Qt::red));
  EXPECT_EQ(copy->GetPicture().pixelColor(1, 1), QColor(Qt::red));
  EXPECT_EQ(source->GetPicture().pixelColor(1, 1), QColor(Qt::green));
  EXPECT_EQ(source->GetFileName(), (PrimitivesEnvironment::dir / "source.png").string());
}

}  // namespace
