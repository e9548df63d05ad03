// Screenshots of the HTML view's windows against checked-in goldens. A screenshot fails when more
// than 0.5 % of its pixels differ from the golden by more than 8 in a channel; the actual picture
// and a difference picture are then written beside the build. QELVAR_UPDATE_SCREENS=1 writes the
// goldens instead (testdata/update_screens.sh).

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
constexpr double kMaxDifferentShare = 0.005;

fs::path goldenFolder() { return fs::path(QELVAR_TESTDATA) / "screens"; }
fs::path outputFolder() {
  const char* build = std::getenv("QELVAR_BINARY_DIR");
  return fs::path(build != nullptr ? build : ".") / "screens";
}

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

void expectMatchesGolden(const QImage& shot, const std::string& name) {
  const QImage actual = shot.convertToFormat(QImage::Format_RGB32);
  const fs::path golden = goldenFolder() / (name + ".png");
  if (std::getenv("QELVAR_UPDATE_SCREENS") != nullptr) {
    ASSERT_TRUE(actual.save(qpath(golden))) << golden;
    return;
  }
  const QImage expected = QImage(qpath(golden)).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(expected.isNull()) << "no golden " << golden;
  fs::create_directories(outputFolder());
  auto keep = [&] {
    actual.save(qpath(outputFolder() / (name + ".actual.png")));
    return outputFolder() / (name + ".actual.png");
  };
  ASSERT_EQ(actual.size(), expected.size()) << name << ": size differs, actual picture " << keep();
  QImage diff(actual.size(), QImage::Format_RGB32);
  diff.fill(Qt::white);
  long different = 0;
  for (int y = 0; y < actual.height(); ++y) {
    for (int x = 0; x < actual.width(); ++x) {
      const QRgb a = actual.pixel(x, y);
      const QRgb e = expected.pixel(x, y);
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
  void SetUp() override { testing::ensureApp(); }
  testing::FakeShell shell;
  testing::RecordingHost host;
};

TEST_F(Screens, WelcomePage) {
  shell.appFolder = (fs::path(QELVAR_TESTDATA) / "welcome").string() + "/";
  torvel_welcome browser(shell, host);
  browser.resize(800, 600);
  browser.show();
  ASSERT_TRUE(browser.OpenHTMLFromFile((fs::path(QELVAR_TESTDATA) / "welcome" / "welcome.html").string()));
  expectMatchesGolden(browser.grab().toImage(), "welcome_800x600");
}

std::string namedCard() { return platform::text::fromUtf8("<b>ООО «Ромашка»</b>"); }

std::string fullCard() {
  return platform::text::fromUtf8(
      "<b>ООО «Ромашка»</b><br>"
      "<font color=\"#808080\"><a href=\"ts_href:rub=1102\">Аптеки</a>, <a href=\"ts_href:rub=1205\">Оптовая торговля "
      "лекарствами</a></font>"
      "<p>Аптечная сеть: лекарства, медицинская техника, товары для здоровья. Доставка по городу.</p>"
      "<p><img src=\"res:ORGHOME\"> <a href=\"ts_href:adr=1234\">ул. Ленина, 15</a>, офис 3</p>"
      "<table border=\"0\" cellpadding=\"2\">"
      "<tr><td><img src=\"res:PHONE\"></td><td>(3852) 55-12-34, 55-12-35</td></tr>"
      "<tr><td></td><td>Пн–Пт 9:00–20:00, Сб 10:00–18:00</td></tr>"
      "</table>"
      "<p><a href=\"ts_href:url=http://romashka.example\">romashka.example</a><br>"
      "<a href=\"ts_href:eml=info@romashka.example\">info@romashka.example</a></p>"
      "<p>ИНН 2225000000, р/с 40702810000000000000<br>Банк: ПАО «Сибирь», БИК 040100000</p>"
      "<p><a href=\"ts_href:edit\">Сообщить об ошибке</a></p>");
}

TEST_F(Screens, CardPagesInTheDragContainer) {
  QWidget window;
  window.resize(437, 600);
  window.show();
  torvel_shtml_sc container(shell, &window);
  container.resize(437, 300);
  container.show();
  container.LoadHTML(namedCard(), true, 0, 1);
  expectMatchesGolden(container.grab().toImage(), "card_name_437");

  container.resize(437, 500);
  container.LoadHTML(fullCard(), true, 0, 2);
  expectMatchesGolden(container.grab().toImage(), "card_full_437");
}

}  // namespace
}  // namespace html
