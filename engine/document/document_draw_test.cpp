/*
 * Checks what the document draws, picks and finds against exact results. Tests build layers,
 * classes and rectangles on the fixture's document, then either draw into a white image and
 * compare single pixels, or draw on a recording canvas and look at the calls it kept. Later tests
 * skip drawing and compare the shapes returned for a point, a rectangle, a name or a parameter.
 * All of them start from the scale set in SetUp, so a coordinate of 0.2 stands for pixel 20.
 */
#include "engine/document/document.h"

#include "engine/document/document_testing.h"
#include "platform/gfx/canvas_recording.h"
#include "platform/gfx/gui_app_for_tests.h"

#include <QImage>

#include <filesystem>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace document_testing;
using platform::com::Variant;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000;

// A document where one unit is 100 pixels, drawn into a white 200 × 200 image.
struct DrawTest : ::testing::Test {
  Fixture f{true};
  QImage image{200, 200, QImage::Format_ARGB32_Premultiplied};

  // Reset comes first, since the area, scale and smoothing set after it must hold for the test.
  // Smoothing is off because blended edge pixels would not match the exact colours expected.
  void SetUp() override {
    platform::gfx::ensureGuiApp();
    f.doc->Reset();
    f.doc->SetArea({0, 0, 2, 2});
    f.doc->SetScale(ViewTransform::PixelsPerMetre(96) / 100);
    f.doc->SetAntiAliasing(false);
    image.fill(kWhite);
  }
  void TearDown() override { f.doc->SetAntiAliasing(true); }

  // Does not clear the image, so a test that wants a fresh picture after something was painted
  // fills it with white first.
  void draw(CPoint offset = {}) { f.doc->Draw(image, f.doc->GetArea(), offset); }
  QRgb at(int x, int y) const { return image.pixel(x, y); }
  bool untouched() const {
    QImage white(image.size(), image.format());
    white.fill(kWhite);
    return image == white;
  }
};

}  // namespace

TEST_F(DrawTest, TheHeadLayerAndTheFirstClassLieOnTop) {
  CVTXLayer* head = f.doc->CreateLayer(-1);
  CVTXLayer* tail = f.doc->CreateLayer(-1);
  // In pixels the red square covers 20 to 120 both ways, the green one below 80 to 180, and the
  // blue one 60 to 160 across and 60 to 190 down. All three cover (100, 100), but only blue
  // reaches row 185.
  addRect(rectClass(head, 0xFF0000), {0.2, 0.2, 1.2, 1.2});
  CVTXType* a = rectClass(tail, 0x00FF00);
  CVTXType* b = rectClass(tail, 0x0000FF);
  addRect(a, {0.8, 0.8, 1.8, 1.8});
  addRect(b, {0.6, 0.6, 1.6, 1.9});
  draw();
  EXPECT_EQ(at(100, 100), kRed);
  EXPECT_EQ(at(150, 150), 0xFF00FF00u);  // class A over class B
  EXPECT_EQ(at(100, 185), 0xFF0000FFu);
  EXPECT_EQ(at(10, 10), kWhite);

  // Index -1 moves the layer to the end of the list and so under the other one, which lets green
  // cover red.
  f.doc->SetLayerIndex(head, -1);
  image.fill(kWhite);
  draw();
  EXPECT_EQ(at(100, 100), 0xFF00FF00u);

  // The offset is the device point that lands on the image's corner.
  image.fill(kWhite);
  draw({100, 100});
  // Image pixel (50, 50) is now device point (150, 150), inside the green square; (150, 150) is
  // (250, 250), outside all three shapes.
  EXPECT_EQ(at(50, 50), 0xFF00FF00u);
  EXPECT_EQ(at(150, 150), kWhite);
}

TEST_F(DrawTest, LockedDocumentsAndEmptySelectedAreasPaintNothing) {
  CVTXLayer* layer = f.doc->CreateLayer(-1);
  addRect(rectClass(layer, 0xFF0000), {0.2, 0.2, 1.2, 1.2});
  f.doc->SetDrawLocked(true);
  draw();
  EXPECT_TRUE(untouched());
  f.doc->SetDrawLocked(false);

  f.doc->DropLayer(layer);
  delete layer;
  f.doc->SetShowSelArea(true);
  draw();
  EXPECT_TRUE(untouched());

  // The left edge falls on half a pixel, at 50.5, so the check below accepts a black pixel in
  // either of two neighbouring columns.
  f.doc->SetSelArea({0.505, 0.505, 1.505, 1.505});
  draw();
  EXPECT_FALSE(untouched());
  EXPECT_TRUE(at(49, 100) == 0xFF000000u || at(50, 100) == 0xFF000000u);  // the outline
  EXPECT_EQ(at(20, 20), kWhite);
}

TEST_F(DrawTest, ConnectionsOfTheCurrentLayerOnly) {
  CVTXLayer* current = f.doc->CreateLayer(-1);
  CVTXLayer* other = f.doc->CreateLayer(-1);
  CVTXType* type = rectClass(current, 0x0000FF);
  // Centres half a pixel off the grid, so that the circles' corners are whole pixels for sure.
  CVTXObject* left = addRect(type, {0.105, 0.905, 0.305, 1.105});   // centre (20.5, 100.5)
  CVTXObject* right = addRect(type, {1.705, 0.905, 1.905, 1.105});  // centre (180.5, 100.5)
  current->SetConnection(left, right, true);
  CVTXType* otherType = rectClass(other, 0x0000FF);
  CVTXObject* top = addRect(otherType, {0.905, 0.105, 1.105, 0.305});     // centre (100.5, 20.5)
  CVTXObject* bottom = addRect(otherType, {0.905, 1.705, 1.105, 1.905});  // centre (100.5, 180.5)
  other->SetConnection(top, bottom, true);
  f.doc->SetCurLayer(current);

  draw();
  // This pixel lies between the left shape, which ends at 30.5, and the right one, which starts at
  // 170.5, so nothing but a connection line could colour it.
  EXPECT_EQ(at(60, 100), kWhite);  // connections are off
  f.doc->SetDrawConn(true);
  image.fill(kWhite);
  draw();
  EXPECT_EQ(at(60, 100), kRed);
  EXPECT_EQ(at(140, 100), kRed);
  EXPECT_EQ(at(20, 100), kWhite);  // the end circle over the shape
  EXPECT_EQ(at(180, 100), kWhite);
  EXPECT_EQ(at(16, 100), kRed);    // its outline, in the 9 × 9 square from (16, 96)
  // The corner of that square lies outside the circle, so the blue shape still shows there.
  EXPECT_EQ(at(16, 96), 0xFF0000FFu);
  EXPECT_EQ(at(100, 60), kWhite);  // the other layer's connection is not shown
  EXPECT_EQ(at(100, 20), 0xFF0000FFu);
}

TEST_F(DrawTest, TheConnectionOverlayLeavesSmoothingAsItFoundIt) {
  CVTXLayer* layer = f.doc->CreateLayer(-1);
  CVTXType* type = rectClass(layer);
  layer->SetConnection(addRect(type, {0, 0, 0.1, 0.1}), addRect(type, {1, 1, 1.1, 1.1}), true);
  f.doc->SetCurLayer(layer);
  f.doc->SetDrawConn(true);
  platform::gfx::RecordingCanvas canvas;
  f.doc->Draw(canvas, f.doc->GetArea(), {});
  const auto aa = canvas.of(platform::gfx::CanvasCall::Kind::Antialiasing);
  // An empty list would let the loop below pass without checking anything. SetUp turned smoothing
  // off, so a call that switches it on would be a change made by the drawing.
  ASSERT_FALSE(aa.empty());
  for (const auto* call : aa) EXPECT_FALSE(call->flag);
  const auto saves = canvas.of(platform::gfx::CanvasCall::Kind::Save).size();
  EXPECT_EQ(saves, canvas.of(platform::gfx::CanvasCall::Kind::Restore).size());
}

TEST_F(DrawTest, HighQualityPicturesAreScaledSmoothly) {
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("document_draw_" + std::to_string(::getpid()) + ".png")).string();
  QImage picture(4, 4, QImage::Format_ARGB32);
  picture.fill(Qt::green);
  ASSERT_TRUE(picture.save(QString::fromStdString(file)));
  auto* shape = addRect(rectClass(f.doc->CreateLayer(-1)), {0, 0, 1, 1});
  shape->SetFileName(file);
  for (bool high : {false, true}) {
    f.doc->SetHighQualityPictures(high);
    platform::gfx::RecordingCanvas canvas;
    f.doc->Draw(canvas, f.doc->GetArea(), {});
    const auto images = canvas.of(platform::gfx::CanvasCall::Kind::Image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->quality, high ? platform::gfx::ImageQuality::High : platform::gfx::ImageQuality::Default);
  }
  f.doc->SetHighQualityPictures(false);
  std::filesystem::remove(file);
}

TEST_F(DrawTest, RotatingKeepsTheLock) {
  CVTXObject* shape = addRect(rectClass(f.doc->CreateLayer(-1)), {0, 0, 1, 0.5});
  f.doc->SetDrawLocked(true);
  f.doc->RotateDocument(3.14159265358979 / 2);
  EXPECT_TRUE(f.doc->IsDrawLocked());
  f.doc->SetDrawLocked(false);
  f.doc->RotateDocument(0.1);
  EXPECT_FALSE(f.doc->IsDrawLocked());
  const CDRect area = shape->GetArea();
  // The shape was 0.5 high. A quarter turn and another 0.1 radian make it about 1.05 high (cos 0.1
  // + 0.5 · sin 0.1), while the second turn alone would give about 0.6, so the turn made under the
  // lock must have counted.
  EXPECT_GT(area.Height(), 0.9);  // turned on its side
  f.doc->RotateDocument(0);       // an empty document is fine too
  f.doc->DeleteContents();
  f.doc->RotateDocument(1);
}

// ---------------------------------------------------------------------------------------------
// Finding

TEST_F(DrawTest, PickingWalksFromTheTop) {
  CVTXLayer* head = f.doc->CreateLayer(-1);
  CVTXLayer* tail = f.doc->CreateLayer(-1);
  CVTXObject* top = addRect(rectClass(head), {0, 0, 1, 1});
  CVTXType* a = rectClass(tail);
  CVTXType* a1 = rectClass(tail, 0x00FF00, a);
  CVTXType* b = rectClass(tail);
  // In this layer B's shape is added first and A's last, so the expected order cannot come from
  // the order of creation.
  CVTXObject* inB = addRect(b, {0, 0, 1, 1});
  CVTXObject* inA1 = addRect(a1, {0, 0, 1, 1});
  CVTXObject* inA = addRect(a, {0, 0, 1, 1});
  CVTXObject* secondInA = addRect(a, {0, 0, 1, 1});
  const CDPoint p{0.5, 0.5};

  EXPECT_EQ(f.doc->FindObject(p), top);
  EXPECT_EQ(f.doc->FindObject(CPoint{50, 50}), top);
  head->SetVisFlag(false);
  EXPECT_EQ(f.doc->FindObject(p), inA);  // A before A1 before B; first shape first, though drawn below
  EXPECT_EQ(f.doc->SimpleFind(p), top);  // blind to what the layers allow
  head->SetVisFlag(true);
  head->SetSelFlag(false);
  EXPECT_EQ(f.doc->FindObject(p), inA);
  a->SetSelFlag(false);
  // Turning off selection for A does not reach its child class, so A1 is still found.
  EXPECT_EQ(f.doc->FindObject(p), inA1);
  EXPECT_EQ(f.doc->FindObject(CDPoint{5, 5}), nullptr);
  (void)inB;
  (void)secondInA;

  // A class that does not show at the current scale is not picked.
  a1->SetMaxScale(0.1);
  EXPECT_EQ(f.doc->FindObject(p), inB);
}

TEST_F(DrawTest, PickingFollowsShapesThatMoveComeAndGo) {
  CVTXLayer* layer = f.doc->CreateLayer(-1);
  CVTXType* type = rectClass(layer);
  CVTXObject* shape = addRect(type, {0, 0, 0.5, 0.5});
  EXPECT_EQ(f.doc->FindObject(CDPoint{0.25, 0.25}), shape);
  // A search has already run by now, so anything the document kept from it must follow the move.
  shape->Move({1, 1});
  EXPECT_EQ(f.doc->FindObject(CDPoint{0.25, 0.25}), nullptr);
  EXPECT_EQ(f.doc->FindObject(CDPoint{1.25, 1.25}), shape);
  CVTXObject* before = addRect(type, {1, 1, 2, 2});
  // Attaching at index 0 puts the newer shape before the older one, and the first shape in a class
  // is the one picked.
  before->DetachFromType();
  before->AttachToType(0);
  EXPECT_EQ(f.doc->FindObject(CDPoint{1.25, 1.25}), before);
  before->Delete();
  EXPECT_EQ(f.doc->FindObject(CDPoint{1.25, 1.25}), shape);
}

TEST_F(DrawTest, RectanglesHoldOnlyWhatLiesStrictlyInside) {
  CVTXLayer* layer = f.doc->CreateLayer(-1);
  CVTXType* type = rectClass(layer);
  CVTXObject* inside = addRect(type, {0.2, 0.2, 0.4, 0.4});
  addRect(type, {0.0, 0.2, 0.4, 0.4});  // touches the left edge
  CVTXLayer* hidden = f.doc->CreateLayer(-1);
  CVTXObject* hiddenInside = addRect(rectClass(hidden), {0.3, 0.3, 0.5, 0.5});
  hidden->SetVisFlag(false);
  const CDRect r{0, 0, 1, 1};

  CVTXObjectList out;
  // SimpleFind also counts the shape of the hidden layer. The shape whose left edge equals the
  // rectangle's is missing from both kinds of search.
  EXPECT_EQ(f.doc->SimpleFind(r, out), 2u);
  EXPECT_EQ(out, (CVTXObjectList{inside, hiddenInside}));
  out = {hiddenInside};  // FindObjects adds to what the list holds
  EXPECT_EQ(f.doc->FindObjects(r, out), 2u);
  EXPECT_EQ(out.back(), inside);
  out.clear();
  EXPECT_EQ(f.doc->FindObjects(CRect{0, 0, 100, 100}, out), 1u);
}

TEST_F(DrawTest, SearchesByNameParameterAndBounds) {
  EXPECT_EQ(f.doc->CalculateArea(), (CDRect{0, 0, 0, 0}));
  CVTXLayer* first = f.doc->CreateLayer(-1);
  CVTXLayer* second = f.doc->CreateLayer(-1);
  // x is created first but sits in the second layer, so results in layer order give it last.
  CVTXObject* x = addRect(rectClass(second), {1, 1, 2, 3});
  CVTXObject* y = addRect(rectClass(first), {-1, 0.5, 0, 1});
  CVTXObject* z = addRect(rectClass(first), {0, 0, 1, 1});
  x->SetName("gis|17");
  y->SetName("gis|17");
  z->SetName("GIS|17");

  CVTXObjectList out;
  f.doc->FindShapesByName("gis|17", out);
  EXPECT_EQ(out, (CVTXObjectList{y, x}));

  CVTXParameters params;
  params.SetAt(Variant::fromUtf8("kind"), Variant(static_cast<std::int32_t>(5)));
  x->SetParameters(&params);
  // The same set is changed and used again. The search by value below relies on x still holding
  // the integer 5 while z holds the text "5".
  params.SetAt(Variant::fromUtf8("kind"), Variant::fromUtf8("5"));
  z->SetParameters(&params);
  f.doc->FindShapesByParam(Variant::fromUtf8("kind"), Variant(), false, out);
  EXPECT_EQ(out, (CVTXObjectList{z, x}));
  // With the flag true the type counts as well as the value, so the text in z does not match.
  // Unlike FindObjects, this search replaces what the list held.
  f.doc->FindShapesByParam(Variant::fromUtf8("kind"), Variant(static_cast<std::int32_t>(5)), true, out);
  EXPECT_EQ(out, (CVTXObjectList{x}));
  f.doc->FindShapesByParam(Variant::fromUtf8("size"), Variant(), false, out);
  EXPECT_TRUE(out.empty());

  const CDRect bounds = f.doc->CalculateArea();
  EXPECT_NEAR(bounds.left, -1, 1e-9);
  EXPECT_NEAR(bounds.top, 0, 1e-9);
  EXPECT_NEAR(bounds.right, 2, 1e-9);
  EXPECT_NEAR(bounds.bottom, 3, 1e-9);
  EXPECT_EQ(f.doc->GetCalculatedArea(), bounds);
}
