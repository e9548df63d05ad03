// The engine-wide application object: class images, parameters and modeless dialogs.

#include "engine/document/application.h"

#include "platform/com/variant.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>

#include <thread>

#include <gtest/gtest.h>

namespace {

// Pins the image order that tree views index into: seven overlays, one layer icon and eight kinds,
// 16 images in each list.
TEST(ApplicationObject, ClassImagesOverlaysFirstThenTheLayerThenTheKindsInRegistrationOrder) {
  ASSERT_TRUE(Initialize());
  const CVTXApplicationCOM& app = GetCOMApplication();
  for (const bool small : {true, false}) {
    const CVTXImageList& list = app.GetImageList(small);
    const int size = small ? 16 : 32;
    EXPECT_EQ(list.GetSize(), size);
    ASSERT_EQ(list.GetImageCount(), 16);
    // Overlay numbers start at 1 and image indices at 0, hence the difference of one.
    for (int overlay = 1; overlay <= 7; ++overlay) EXPECT_EQ(list.GetOverlayImage(overlay), overlay - 1);
    for (int i = 0; i < 16; ++i) {
      const QImage image = list.GetImage(i);
      EXPECT_EQ(image.size(), QSize(size, size)) << i;
      // Every icon draws something, and no two are the same picture.
      QImage blank(size, size, image.format());
      // The blank takes the image's own format and size, so the comparison turns on the pixels
      // alone.
      blank.fill(Qt::transparent);
      EXPECT_NE(image, blank) << i;
      for (int j = 0; j < i; ++j) EXPECT_NE(image, list.GetImage(j)) << i << " " << j;
    }
    EXPECT_TRUE(list.GetImage(16).isNull());
  }
  const std::map<std::int32_t, int> expected = {{ciLayer, 7},     {ciText, 8},  {ciLine, 9},   {ciArc, 10},
                                                {ciRectangle, 11}, {ciPolygon, 12}, {ciComposition, 13},
                                                {ciGroup, 14},     {ciFolder, 15}};
  EXPECT_EQ(app.GetImageMap(), expected);
  // A second start makes the lists anew, not longer.
  ASSERT_TRUE(Initialize());
  EXPECT_EQ(app.GetImageList(true).GetImageCount(), 16);

  // The class icon is the list's picture of that kind; an unknown kind has none.
  EXPECT_EQ(app.GetClassIcon(ciArc, true), app.GetImageList(true).GetImage(10));
  EXPECT_EQ(app.GetClassIcon(ciLayer, false), app.GetImageList(false).GetImage(7));
  EXPECT_TRUE(app.GetClassIcon(4242, true).isNull());
  // ciLibrary has an id but is not among the kinds the constructor registers, so its lookup fails
  // like that of a made-up id.
  EXPECT_TRUE(app.GetClassIcon(ciLibrary, false).isNull());
}

// Writes through one reference and reads through a fresh GetCOMApplication call, which shows that
// both reach the same parameters.
TEST(ApplicationObject, EngineWideParametersAndTheirAutomationObject) {
  CVTXParameters& parameters = GetCOMApplication().GetParameters();
  parameters.SetAt(platform::com::Variant(int32_t{7}), platform::com::Variant(int32_t{25}));
  platform::com::Variant value;
  ASSERT_TRUE(GetCOMApplication().GetParameters().Lookup(platform::com::Variant(int32_t{7}), value));
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, 25);
  EXPECT_NE(parameters.GetInterface(), nullptr);
  // The parameters live as long as the process, so they are emptied here to keep the value from
  // reaching other tests.
  parameters.RemoveAll();
}

TEST(ApplicationObject, ModelessDialogsTakeTheirOwnEventsAndGoWhenDestroyed) {
  // Qt needs its application object before any widget is made, so this comes before the dialog.
  platform::ui::ensureWidgetsApp();
  CVTXApplicationCOM& app = GetCOMApplication();
  CVTXApplication host;
  auto dialog = std::make_unique<QDialog>();
  auto* field = new QLineEdit(dialog.get());
  QWidget elsewhere;
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);

  EXPECT_FALSE(app.RegisterModelessDialog(nullptr));
  // Starts as true so that the check passes only if the thread really wrote false. The join makes
  // the result ready to read.
  bool fromOtherThread = true;
  std::thread([&] { fromOtherThread = app.RegisterModelessDialog(dialog.get()); }).join();
  EXPECT_FALSE(fromOtherThread) << "a dialog of another thread is refused";
  EXPECT_FALSE(host.PreTranslateMessage(field, &tab));

  ASSERT_TRUE(app.RegisterModelessDialog(dialog.get()));
  // A repeated registration still answers true but adds no second entry, which the count of 1
  // confirms.
  EXPECT_TRUE(app.RegisterModelessDialog(dialog.get())) << "registered once";
  EXPECT_EQ(app.ModelessDialogCount(), 1u);
  // The field is a child of the dialog, so it is claimed through its ancestor; the dialog itself
  // is claimed by the equality test.
  EXPECT_TRUE(host.PreTranslateMessage(field, &tab));
  EXPECT_TRUE(host.PreTranslateMessage(dialog.get(), &tab));
  EXPECT_FALSE(host.PreTranslateMessage(&elsewhere, &tab));

  // Destroyed while registered: dropped at the next routed event.
  dialog.reset();
  // The field died with its dialog, so a widget outside it carries the event that triggers the
  // clean-up.
  EXPECT_FALSE(host.PreTranslateMessage(&elsewhere, &tab));
  EXPECT_EQ(app.ModelessDialogCount(), 0u);

  QDialog second;
  ASSERT_TRUE(app.RegisterModelessDialog(&second));
  EXPECT_TRUE(app.UnregisterModelessDialog(&second));
  EXPECT_FALSE(app.UnregisterModelessDialog(&second));
  EXPECT_FALSE(host.PreTranslateMessage(&second, &tab));
}

}  // namespace
