// The kiosk's idle reset as a visitor meets it: the program in kiosk mode on a bare X server (no
// window manager), driven by real clicks and keys; the test stands for four idle minutes by moving
// the program's clock forward (idle_clock_program), and the screen after the reset is compared
// with the screen the program started with.

#include "control/testing/register_map_control.h"
#include "main/testing/program_logs.h"
#include "platform/settings/store.h"
#include "platform/ui/testing/xsession.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDateTime>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using platform::ui::testing::XSession;
using namespace std::chrono_literals;

namespace {

std::string readLogs(const fs::path& folder) { return qelvar_testing::readProgramLogs(folder); }

class KioskReset : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    x = XSession::start({.width = 1280, .height = 1024}, &why);
    if (!x) GTEST_SKIP() << why;
    char tmpl[] = "/tmp/kiosk_reset_test_XXXXXX";
    root = ::mkdtemp(tmpl);
    fs::copy(QELVAR_CITY_FOLDER, root / "prog", fs::copy_options::recursive);
    fs::remove_all(root / "prog" / "log");
    fs::remove(root / "prog" / "qelvarru");
    fs::copy_file(IDLE_CLOCK_PROGRAM, root / "prog" / "qelvarru");
    settings = root / "settings.ini";
    ASSERT_TRUE(qelvar_testing::registerMapControl(settings));
    // The one-time hint would stand over the start screen.
    platform::settings::Store(settings).saveSetting("qelvarru", "torvel2009", "HelpMouseScroll_v1", "Yes");
  }
  void TearDown() override {
    if (x && pid > 0) x->stop(pid);
    x.reset();
    if (!root.empty()) fs::remove_all(root);
  }

  void start() {
    pid = x->launch((root / "prog" / "qelvarru").string(), {"-kiosk", "-log"},
                    {"QELVAR_SETTINGS_FILE=" + settings.string()});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(XSession::waitUntil([&] { return readLogs(root / "prog" / "log").find("Main    Read    >") != std::string::npos; }, 90s));
    ASSERT_TRUE(x->waitForWindow(&window, pid, "", 30s));
    ASSERT_TRUE(XSession::waitUntil([&] { return heartbeat().isValid(); }, 30s)) << "no daemon tick";
    settle();
  }
  // Waits until two grabs a moment apart agree outside the news strip.
  QImage settle() {
    QImage last = x->grab();
    for (int i = 0; i < 50; ++i) {
      std::this_thread::sleep_for(300ms);
      QImage now = x->grab();
      if (differing(now, last) == 0) return now;
      last = now;
    }
    return last;
  }
  // Pixels that differ by more than a little, outside the strip along the top.
  static long differing(const QImage& a, const QImage& b) {
    long n = 0;
    for (int y = kStripHeight; y < std::min(a.height(), b.height()); ++y)
      for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) > 8) ++n;
      }
    return n;
  }
  // Four idle minutes pass. The tick that writes the first heartbeat from after the jump runs the
  // reset too, so input sent once that heartbeat is there comes after the reset.
  void idle() {
    const QDateTime before = heartbeat();
    ::kill(pid, SIGUSR1);
    EXPECT_TRUE(XSession::waitUntil([&] { return heartbeat() > before.addSecs(200); }, 15s)) << "no reset";
  }
  QDateTime heartbeat() const {
    const std::string stamp = platform::settings::Store(settings).getSetting("qelvarru", "torvel2009", "kioskwatchdog");
    return QDateTime::fromString(QString::fromStdString(stamp), QStringLiteral("yyyy.MM.dd hh:mm:ss"));
  }
  // Writes the picture beside the build for a look after a failure; the text names the file.
  static std::string keep(const QImage& image, std::string name) {
    std::replace(name.begin(), name.end(), ' ', '_');
    const char* build = std::getenv("QELVAR_BINARY_DIR");
    const fs::path out = fs::path(build != nullptr ? build : ".") / "screens";
    fs::create_directories(out);
    const fs::path file = out / ("kiosk_reset_" + name + ".png");
    image.save(QString::fromStdString(file.string()));
    return "\n  " + file.string();
  }

  // The news strip along the top moves on its own and is left out of every comparison.
  static constexpr int kStripHeight = 77;
  // A few pixels may differ by a little (antialiasing).
  static constexpr long kTolerance = 200;
  // Places on the main window of the sample city (window coordinates).
  static constexpr QPoint kTab{114, 107};          // the left tab: welcome, back or rubricator
  static constexpr QPoint kCafeLink{411, 409};     // the start page's rubric "Кафе"
  static constexpr QPoint kSearchBox{818, 102};
  static constexpr QPoint kFirstEntry{869, 172};   // the result list's first entry
  static constexpr QPoint kMap{380, 480};
  static constexpr QPoint kAside{1270, 1000};      // off the window
  // Keys of the on-screen keyboard.
  static constexpr QPoint kKeyB{147, 430}, kKeyA{84, 430}, kKeyN{276, 494}, kKeyK{84, 494};
  std::unique_ptr<XSession> x;
  fs::path root, settings;
  pid_t pid = -1;
  XSession::Window window;
};

// One run, one visitor after another; after each the idle reset must bring back the start screen.
TEST_F(KioskReset, EveryVisitorLeavesTheStartScreenBehind) {
  start();
  const QPoint o = window.geometry.topLeft();
  const auto at = [&](QPoint p) { x->click(o.x() + p.x(), o.y() + p.y()); };
  const auto type = [&](std::initializer_list<QPoint> keys) {
    for (const QPoint& k : keys) at(k), settle();
  };
  const QImage first = settle();
  const auto expectStartScreen = [&](const char* what) {
    x->moveTo(o.x() + kAside.x(), o.y() + kAside.y());
    idle();
    XSession::waitUntil([&] { return differing(x->grab(), first) < kTolerance; }, 15s);
    const QImage after = settle();
    const long n = differing(after, first);
    EXPECT_LT(n, kTolerance) << what << ": " << n << " pixels differ from the start screen" << keep(after, what)
                             << keep(first, "start");
  };

  at(kTab);  // the welcome tab
  settle();
  at(kCafeLink);
  settle();
  at(kTab);  // the rubricator tab: the page covers the map
  settle();
  expectStartScreen("the rubricator page");

  at(kSearchBox);  // the on-screen keyboard comes up
  settle();
  type({kKeyB, kKeyA, kKeyN, kKeyK});
  at(kFirstEntry);  // the card slides in
  settle();
  expectStartScreen("a card found with the keyboard");

  at(kSearchBox);
  settle();
  expectStartScreen("the keyboard shown");

  // The reset comes while the visitor still holds the map; the release afterwards is no click.
  x->moveTo(o.x() + kMap.x(), o.y() + kMap.y());
  x->press(1);
  for (int i = 1; i <= 10; ++i) x->moveTo(o.x() + kMap.x() + 8 * i, o.y() + kMap.y() + 6 * i);
  idle();
  XSession::waitUntil([&] { return differing(x->grab(), first) < kTolerance; }, 15s);
  x->release(1);
  expectStartScreen("a held drag");
  expectStartScreen("a second reset in a row");

  // The first Escape shows the service buttons; after the reset one Escape only shows them again.
  x->key("Escape");
  settle();
  expectStartScreen("the service buttons");
  x->key("Escape");
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(x->running(pid)) << "one Escape after the reset ended the kiosk";
  expectStartScreen("the service buttons again");
}

}  // namespace
