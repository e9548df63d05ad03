// Screenshots of the HTML view's windows against checked-in goldens. A screenshot fails when more
// than 0.5 % of its pixels differ from the golden by more than 8 in a channel; the actual picture
// and a difference picture are then written beside the build. QELVAR_UPDATE_SCREENS=1 writes the
// goldens instead (testdata/update_screens.sh).

#include "main/html/card_page_test_support.h"
#include "main/html/torvel_shtml_sc.h"
#include "main/html/torvel_welcome.h"
#include "main/html/widget_test_support.h"
#include "platform/text/cp1251.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace html {
namespace {

namespace fs = std::filesystem;

constexpr int kChannelTolerance = 8;
// On the 800 by 600 welcome screenshot this allows 2400 of 480000 pixels to differ; one more fails
// the test.
constexpr double kMaxDifferentShare = 0.005;

fs::path goldenFolder() { return fs::path(QELVAR_TESTDATA) / "screens"; }
fs::path outputFolder() {
  const char* build = std::getenv("QELVAR_BINARY_DIR");
  return fs::path(build != nullptr ? build : ".") / "screens";
}

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

// Fatal assertions return from this helper only. The calling test runs on, so the card test still
// compares its second picture after the first one failed.
void expectMatchesGolden(const QImage& shot, const std::string& name) {
  // Both pictures are brought to the same format without alpha, so the comparison does not depend
  // on how the widget or the PNG file stored its pixels.
  const QImage actual = shot.convertToFormat(QImage::Format_RGB32);
  const fs::path golden = goldenFolder() / (name + ".png");
  // Only the presence of the variable is tested, so setting it to 0 also writes goldens.
  if (std::getenv("QELVAR_UPDATE_SCREENS") != nullptr) {
    ASSERT_TRUE(actual.save(qpath(golden))) << golden;
    return;
  }
  const QImage expected = QImage(qpath(golden)).convertToFormat(QImage::Format_RGB32);
  // A golden that is absent or cannot be decoded loads as a null image and ends the comparison
  // here, before the output folder is made.
  ASSERT_FALSE(expected.isNull()) << "no golden " << golden;
  fs::create_directories(outputFolder());
  // The picture is saved inside the failure message. GoogleTest evaluates streamed operands only
  // when an assertion fails, so a passing test writes no files.
  auto keep = [&] {
    actual.save(qpath(outputFolder() / (name + ".actual.png")));
    return outputFolder() / (name + ".actual.png");
  };
  // The sizes must agree before the loop, which reads both pictures at the same coordinates.
  ASSERT_EQ(actual.size(), expected.size()) << name << ": size differs, actual picture " << keep();
  QImage diff(actual.size(), QImage::Format_RGB32);
  diff.fill(Qt::white);
  long different = 0;
  for (int y = 0; y < actual.height(); ++y) {
    for (int x = 0; x < actual.width(); ++x) {
      const QRgb a = actual.pixel(x, y);
      const QRgb e = expected.pixel(x, y);
      // The worst channel decides: (10, 20, 30) against (10, 29, 30) gives 9 and counts as
      // different, while a difference of 8 in all three channels does not.
      const int d = std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)), std::abs(qBlue(a) - qBlue(e))});
      if (d > kChannelTolerance) {
        ++different;
        diff.setPixel(x, y, qRgb(255, 0, 0));
      }
    }
  }
  const double share = static_cast<double>(different) / (actual.width() * actual.height());
  if (share > kMaxDifferentShare) {
    diff.save(qpath(outputFolder() / (name + ".diff.png")));
    ADD_FAILURE() << name << ": " << different << " pixels differ (" << share * 100 << " %), actual picture "
                  << keep();
  }
}

class Screens : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is constructed, so this belongs ahead
  // of the test bodies.
  void SetUp() override { testing::ensureApp(); }
  testing::FakeShell shell;
  testing::RecordingHost host;
};

TEST_F(Screens, WelcomePage) {
  shell.appFolder = (fs::path(QELVAR_TESTDATA) / "welcome").string() + "/";
  torvel_welcome browser(shell, host);
  browser.resize(800, 600);
  browser.show();
  // A page that did not open must stop the test here, or update mode would save its picture as the
  // golden.
  ASSERT_TRUE(browser.OpenHTMLFromFile((fs::path(QELVAR_TESTDATA) / "welcome" / "welcome.html").string()));
  expectMatchesGolden(browser.grab().toImage(), "welcome_800x600");
}

using testing::cardPage;
using testing::u8;

CartRecord namedCard() {
  CartRecord card;
  card.Name = u8("ООО «Ромашка»");
  return card;
}

CartRecord fullCard() {
  CartRecord card = namedCard();
  card.Rubrics = {"1102", "1205"};
  card.About = u8("Аптечная сеть: лекарства, медицинская техника, товары для здоровья. Доставка по городу.");
  card.Web = "http://romashka.example/";
  card.Mail = "info@romashka.example";
  AddressRecord address;
  address.Idx = u8("ул. Ленина 15");
  address.Note = u8("Вход со двора");
  OfficeRecord office;
  office.Name = u8("Аптека");
  office.Hours = u8("5р 09:00-20:00 13:00-14:00;2в");
  office.Contacts = {{"tel", "55-12-34", u8("справочная")}, {"fax", "55-12-35", ""}, {"inn", "2225000000", ""},
                     {"rs_", "40702810000000000000", ""}, {"bik", "040100000", ""}};
  address.Offices.push_back(office);
  // The address is copied into the card, so its offices must be complete by now; later changes to
  // the local would not reach the card.
  card.Addresses = {address};
  return card;
}

TEST_F(Screens, CardPagesInTheDragContainer) {
  QWidget window;
  window.resize(437, 600);
  window.show();
  // The container lives on the stack with the window as its parent. Declared second, it is
  // destroyed first and leaves the window's child list; in the other order the window would delete
  // a stack object.
  torvel_shtml_sc container(shell, &window);
  container.resize(437, 300);
  container.show();
  container.LoadHTML(cardPage(namedCard()), true, 0, 1);
  expectMatchesGolden(container.grab().toImage(), "card_name_437");

  container.resize(437, 500);
  // The same container is loaded a second time, so this picture also shows that nothing of the
  // first card remains.
  container.LoadHTML(cardPage(fullCard()), true, 0, 2);
  expectMatchesGolden(container.grab().toImage(), "card_full_437");
}

}  // namespace
}  // namespace html
