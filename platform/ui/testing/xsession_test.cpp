/*
 * Drives the probe program from outside on a private X screen: its window is found by pid and
 * title, its centre pixel is polled for colour, and its keys file shows which keys arrived. The
 * one test body runs without and with a window manager, and skips where no session can be had. The
 * order matters: blue must be seen before the click, since the probe never turns back from red.
 */
#include "platform/ui/testing/xsession.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using platform::ui::testing::XSession;
using namespace std::chrono_literals;

namespace {

// A file that cannot be opened reads as an empty string, so a poll just tries again.
QString readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class XSessionTest : public ::testing::TestWithParam<bool> {};

// With and without a window manager: the probe's window is found where it is, a real click changes
// its pixels, and typed Latin and Cyrillic text and named keys reach it.
TEST_P(XSessionTest, WindowsInputAndPixelsGoThroughTheRealServer) {
  std::string why;
  auto x = XSession::start({.width = 800, .height = 600, .windowManager = GetParam()}, &why);
  if (!x) GTEST_SKIP() << why;
  EXPECT_EQ(x->screenSize(), QSize(800, 600));

  QTemporaryDir dir;
  const QString keys = dir.filePath("keys.txt");
  const pid_t probe = x->launch(QELVAR_XSESSION_PROBE, {keys.toStdString()});
  XSession::Window w;
  ASSERT_TRUE(x->waitForWindow(&w, probe, "xsession probe", 60s)) << [&] {
    std::string all;
    for (const auto& s : x->windows())
      all += s.title.toStdString() + " pid " + std::to_string(s.pid) + (s.viewable ? " shown " : " hidden ") +
             std::to_string(s.geometry.width()) + "x" + std::to_string(s.geometry.height()) + "\n";
    return all;
  }();
  EXPECT_EQ(w.geometry.size(), QSize(300, 200));
  const QPoint centre = w.geometry.center();
  // A window can be listed before it has painted, hence a poll, not one read.
  ASSERT_TRUE(XSession::waitUntil([&] { return x->grab(QRect(centre, QSize(1, 1))).pixel(0, 0) == qRgb(0, 0, 255); },
                                  10s));

  x->click(centre.x(), centre.y());
  EXPECT_TRUE(XSession::waitUntil([&] { return x->grab(QRect(centre, QSize(1, 1))).pixel(0, 0) == qRgb(255, 0, 0); },
                                  10s));

  x->type("Ab1 кафе банк");
  x->key("Escape");
  EXPECT_TRUE(XSession::waitUntil([&] { return readAll(keys) == "Ab1 кафе банк<Esc>"; }, 10s)) << readAll(keys).toStdString();

  x->stop(probe);
  EXPECT_FALSE(x->running(probe));
}

INSTANTIATE_TEST_SUITE_P(Screens, XSessionTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WindowManager" : "BareServer"; });

}  // namespace
