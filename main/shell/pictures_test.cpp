// State pictures drawn from the program's own PNG resources over the form's background.

#include "main/shell/mdlMisc_pictures.h"
#include "main/shell/png_drawing.h"
#include "platform/ui/resources.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "pictures_test";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

const QRgb kFormColour = qRgb(218, 234, 232);

// A form background whose pixels differ from place to place, so an offset error shows.
QImage formBackground() {
  QImage image(640, 300, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, 100));
  return image;
}

QImage resource(const char* name) { return QImage(platform::ui::resourcePath(platform::ui::ResourceKind::Png, name)); }

// The application exists before any widget of a fixture is made.
struct WithApp {
  WithApp() { app(); }
};

class StatePictures : public ::testing::Test, private WithApp {
 protected:
  void SetUp() override {
    form.resize(640, 300);
    box = new mdlMisc::StatePictureBox("OrgBackPNG", &form);
    box->setGeometry(100, 40, 134, 70);
    platform::ui::resizeNow(box, 134, 70);
  }
  QWidget form;
  mdlMisc::StatePictureBox* box = nullptr;
  QImage back = formBackground();
};

TEST_F(StatePictures, EmptyStateOverEmptyTagDrawsTheNormalPictureBlendedOverTheForm) {
  mdlMisc::SetStatePicture(*box, back, "");
  EXPECT_EQ(box->Tag, "0");
  const QImage want = resource("ORGBACK0");
  ASSERT_FALSE(want.isNull());
  // The transparent corner shows the form behind the box's place; the middle is the picture's.
  EXPECT_EQ(box->image().pixel(0, 0), back.pixel(100, 40));
  EXPECT_EQ(box->image().pixel(67, 35), want.pixel(67, 35) | 0xFF000000u);
  EXPECT_EQ(box->image().size(), QSize(134, 70));
}

TEST_F(StatePictures, StatesAndTags) {
  struct Step {
    const char* state;
    const char* tagBefore;
    const char* picture;  // what the box shows afterwards; nullptr: unchanged
    const char* tagAfter;
  } steps[] = {
      {"3", "", "ORGBACK3", "3"},
      {"1", "3", nullptr, "3"},  // a disabled box is never shown pressed
      {"", "3", "ORGBACK3", "3"},
      {"0", "3", "ORGBACK0", "0"},
      {"1", "0", "ORGBACK1", "1"},
      {"", "1", "ORGBACK1", "1"},
      {"7", "1", nullptr, "7"},  // no such picture: the image stays, the Tag changes
  };
  for (const Step& s : steps) {
    ASSERT_EQ(box->Tag, s.tagBefore) << s.state;
    const QImage before = box->image();
    mdlMisc::SetStatePicture(*box, back, s.state);
    EXPECT_EQ(box->Tag, s.tagAfter) << s.state;
    if (!s.picture) {
      EXPECT_EQ(box->image(), before) << s.state;
      continue;
    }
    EXPECT_EQ(box->image().pixel(67, 35), resource(s.picture).pixel(67, 35) | 0xFF000000u) << s.state;
  }
}

TEST_F(StatePictures, PictureWiderThanItsBoxIsCutOffAndTheBoxKeepsItsSize) {
  auto* prev = new mdlMisc::StatePictureBox("OrgPrevPNG", &form);
  prev->setGeometry(300, 77, 91, 70);
  platform::ui::resizeNow(prev, 91, 70);
  mdlMisc::SetStatePicture(*prev, back, "0");
  EXPECT_EQ(prev->size(), QSize(91, 70));
  EXPECT_EQ(prev->image().size(), QSize(91, 70));
  EXPECT_EQ(resource("ORGPREV0").width(), 97);
  EXPECT_EQ(prev->image().pixel(90, 35), resource("ORGPREV0").pixel(90, 35) | 0xFF000000u);
}

TEST_F(StatePictures, BackPictureUsesTheStemAloneAndLeavesTheTag) {
  auto* search = new mdlMisc::StatePictureBox("OrgSearchPNG", &form);
  search->setGeometry(10, 10, 428, 53);
  platform::ui::resizeNow(search, 428, 53);
  search->Tag = "x";
  mdlMisc::SetBackPicture(*search, back);
  EXPECT_EQ(search->Tag, "x");
  EXPECT_EQ(search->image().pixel(214, 26), resource("ORGSEARCH").pixel(214, 26) | 0xFF000000u);
  EXPECT_EQ(search->image().pixel(0, 0), back.pixel(10, 10));
}

// A box that reaches past the form's background: the part outside takes the plain colour, and the
// background image is left as it was (a button never resizes the window).
TEST_F(StatePictures, BoxPartlyOutsideTheFormBackground) {
  box->move(600, 250);
  const QImage before = back;
  mdlMisc::SetStatePicture(*box, back, "0");
  EXPECT_EQ(back, before);
  EXPECT_EQ(box->image().pixel(0, 0), back.pixel(600, 250));
  EXPECT_EQ(box->image().pixel(133, 69), 0xFF000000u);  // the picture has no bKGD: black
}

TEST(PNGDrawingTarget, NoTargetDecodesButDrawsNothing) {
  app();
  PNGDrawing png;
  png.OpenPNGfromRes("ORGKB0", "PNG");
  EXPECT_EQ(png.ErrorNumber(), PNGDrawing::kNoTarget);
  EXPECT_EQ(png.Decoder().Width(), 200);
  EXPECT_EQ(png.Decoder().Height(), 70);

  platform::ui::PictureBox box;
  platform::ui::resizeNow(&box, 10, 10);
  png.PicBox(&box);
  png.OpenPNGfromRes("NOSUCHPICTURE", "PNG");
  EXPECT_EQ(png.ErrorNumber(), 1);
  const QImage before = box.image();
  const uint8_t notPng[] = {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0};
  png.OpenPNGfromBytes(notPng);
  EXPECT_EQ(png.ErrorNumber(), 1);
  EXPECT_EQ(box.image(), before);
  png.SetToBkgrnd(false, 0, 0);  // the target takes the picture's size
  png.OpenPNGfromRes("ORGUP0", "PNG");
  EXPECT_EQ(png.ErrorNumber(), 0);
  EXPECT_EQ(box.size(), QSize(61, 70));
}

}  // namespace
