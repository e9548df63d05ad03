// The ready program folder on a real X server without a window manager, as a kiosk runs it, fed by
// our test site: the main window covers the screen, the one-time hint comes up above it and goes
// with a click on its picture, and the news strip shows the site's news and moves it.

#include "control/testing/register_map_control.h"
#include "main/shell/web_services.h"
#include "platform/settings/store.h"
#include "platform/ui/testing/xsession.h"
#include "tools/testsite/testsite.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;
using platform::ui::testing::XSession;
using namespace std::chrono_literals;

namespace {

class KioskScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kiosk_screen_test_XXXXXX";
    root_ = ::mkdtemp(tmpl);
    fs::copy(QELVAR_CITY_FOLDER, root_ / "prog", fs::copy_options::recursive);
    fs::remove_all(root_ / "prog" / "log");
    settings_ = root_ / "settings.ini";
    ASSERT_TRUE(qelvar_testing::registerMapControl(settings_));
    web_services::WebServices services;
    services.siteHost = "127.0.0.1";
    services.sitePort = site_.port();
    services.weatherUrl = services.ratesUrl = services.regNumUrl = services.newsPromUrl = site_.url("");
    ASSERT_TRUE(web_services::saveWebServices(platform::settings::Store(settings_), services));
  }
  void TearDown() override { fs::remove_all(root_); }

  testsite::Site site_;
  fs::path root_;
  fs::path settings_;
};

// How many pixels of `image` differ from its top-left pixel (the window's background there).
int inkOf(const QImage& image) {
  const QRgb back = image.pixel(0, 0);
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != back;
  return n;
}

TEST_F(KioskScreen, CoversTheScreenTheHintClosesOnAClickAndTheNewsMove) {
  std::string why;
  auto x = XSession::start({.width = 1280, .height = 1024}, &why);
  if (!x) GTEST_SKIP() << why;
  const pid_t program = x->launch((root_ / "prog" / "qelvarru").string(), {"-kiosk"},
                                  {"QELVAR_SETTINGS_FILE=" + settings_.string()});
  ASSERT_GT(program, 0);

  // The hint comes up above the main window, which covers the whole screen.
  XSession::Window hint;
  ASSERT_TRUE(x->waitForWindow(&hint, program, QString::fromUtf8("Подсказка"), 60s));
  XSession::Window main;
  ASSERT_TRUE(XSession::waitUntil(
      [&] {
        for (const auto& w : x->windows())
          if (w.pid == program && w.viewable && w.id != hint.id && w.geometry.width() > 600) main = w;
        return main.id != 0 && main.geometry == QRect(0, 0, 1280, 1024);
      },
      20s))
      << main.geometry.x() << "," << main.geometry.y() << " " << main.geometry.width() << "x"
      << main.geometry.height();
  for (const auto& w : x->windows())
    if (w.id == hint.id) EXPECT_GT(w.stackIndex, main.stackIndex) << "the hint is behind the main window";

  // A click on the hint's picture closes it. The hint shows before the cards are read, and the
  // click is handled once that is done: on a slow build (the sanitizers') that takes a while.
  x->click(hint.geometry.center().x(), hint.geometry.center().y());
  EXPECT_TRUE(XSession::waitUntil(
      [&] {
        for (const auto& w : x->windows())
          if (w.id == hint.id && w.viewable) return false;
        return true;
      },
      90s))
      << "the hint stays open";

  // The news strip across the top (right of the logo) shows the site's rows and moves them.
  const QRect strip(168, 0, 1280 - 184, 77);
  QImage first;
  ASSERT_TRUE(XSession::waitUntil(
      [&] {
        first = x->grab(strip);
        return inkOf(first) > 200;
      },
      20s))
      << "the news strip stays blank";
  EXPECT_TRUE(XSession::waitUntil([&] { return x->grab(strip) != first; }, 15s)) << "the news text does not move";
  EXPECT_FALSE(site_.requests().empty());
  x->key("Escape");
  x->key("Escape");
  EXPECT_GE(x->waitForExit(program, 30s), 0);
}

}  // namespace
