/*
 * Tests the downloader's percentage arithmetic directly, and its events and log against a test
 * site. The fixture sets a manual clock so that log stamps are predictable, records events as
 * lines of text, and runs the Qt event loop until no download is running. The download tests start
 * reads, pump the loop, then compare the recorded events and log lines.
 */
#include "main/informers/torvel_http.h"

#include "main/shell/mdlTime.h"
#include "tools/testsite/testsite.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace informers {
namespace {

// The divisor is the expected size plus 0.001, so 50,000 of 200,000 comes to just under 25 and
// floors to 24, and a full download gives 99. With nothing expected, 100 bytes give 100 / 0.001 ×
// 100 = 10,000,000.
TEST(Download, PercentKeepsTheAddedThousandth) {
  const struct {
    std::int64_t read, max;
    std::int32_t procent;
  } cases[] = {{50'000, 200'000, 24}, {200'000, 200'000, 99}, {0, 200'000, 0},
               {100, 0, 10'000'000}, {21'475, 0, 0},  // 2,147,500,000 leaves 32 bits
               {0, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(torvel_http::Procent(c.read, c.max), c.procent) << c.read << "/" << c.max;
}

class DownloadRead : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static because QCoreApplication keeps references to argc and argv for as long as it lives,
    // which is longer than this function runs.
    static int argc = 1;
    static char name[] = "http_download_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  void SetUp() override {
    clock.setUtc({2009, 3, 8, 7, 8, 9});
    // 07:08:09 UTC plus five hours gives the 12:08:09 expected in the log lines.
    clock.setLocalOffsetMinutes(5 * 60);
    mdlTime::SetClock(clock);
    http.Progress = [this](const std::string& tag, std::int32_t p, std::int32_t r, std::int32_t m) {
      events.push_back("Progress " + tag + " " + std::to_string(p) + " " + std::to_string(r) + "/" + std::to_string(m));
    };
    http.Complete = [this](const std::string& tag, const std::string& bytes) {
      events.push_back("Complete " + tag + " " + std::to_string(bytes.size()));
    };
    http.Error = [this](const std::string& tag) { events.push_back("Error " + tag); };
  }
  // The manual clock is a member of this fixture, so the system clock is put back before it is
  // destroyed.
  void TearDown() override { mdlTime::SetClock(platform::sys::systemClock()); }
  bool pumpUntilIdle(int limitMs = 20'000) {
    QElapsedTimer t;
    t.start();
    // Gives up with false after the limit, so a read that never ends fails the test instead of
    // hanging it.
    while (http.running() > 0) {
      if (t.elapsed() > limitMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }
  // Progress events are left out because the tests don't fix how many arrive.
  std::vector<std::string> finals() const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (!e.starts_with("Progress")) out.push_back(e);
    return out;
  }
  platform::sys::ManualClock clock;
  testsite::Site site;
  torvel_http http;
  std::vector<std::string> events;
};

TEST_F(DownloadRead, TwoTagsSideBySideWithProgressAndLog) {
  site.putFile("/downloads/photo/640x400/a.jpg", std::string(200'000, 'a'), "image/jpeg");
  site.putFile("/downloads/photo/640x400/b.jpg", std::string(1'000, 'b'), "image/jpeg");
  http.Start(site.url("/downloads/photo/640x400/a.jpg"), "a");
  http.Start(site.url("/downloads/photo/640x400/b.jpg"), "b");
  ASSERT_TRUE(pumpUntilIdle());
  auto f = finals();
  // The two downloads may finish in either order.
  std::sort(f.begin(), f.end());
  EXPECT_EQ(f, (std::vector<std::string>{"Complete a 200000", "Complete b 1000"}));
  ASSERT_FALSE(http.l().empty());
  EXPECT_EQ(http.l()[0], "12:08:09    Start    a    " + site.url("/downloads/photo/640x400/a.jpg"));
  EXPECT_EQ(http.selected(), static_cast<int>(http.l().size()) - 1);
  bool lastProgress = false;
  for (const auto& e : events) lastProgress |= e == "Progress a 99 200000/200000";
  EXPECT_TRUE(lastProgress);
  bool logged = false;
  for (const auto& line : http.l()) logged |= line == "12:08:09    Progress    a    200000/200000";
  EXPECT_TRUE(logged);
  // The stamp takes eight characters and the gap four, so the word starts at index 12.
  EXPECT_EQ(http.l().back().substr(12, 8), "Complete");
}

TEST_F(DownloadRead, FailuresGiveOneErrorAndNoBytes) {
  for (const char* mode : {"status:404", "status:500", "truncated", "garbage", "reset", "oversized"}) {
    SCOPED_TRACE(mode);
    // Leaves only this mode's events for the comparison below.
    events.clear();
    site.setFault("/downloads/photo/640x400/x.jpg", *testsite::parseFault(mode));
    http.Start(site.url("/downloads/photo/640x400/x.jpg"), "x");
    ASSERT_TRUE(pumpUntilIdle());
    EXPECT_EQ(finals(), (std::vector<std::string>{"Error x"}));
    EXPECT_EQ(http.l().back(), "12:08:09    Error    x");
  }
  // A capped download is a failure too, not a cut photo.
  torvel_http small(nullptr, 1000);
  std::vector<std::string> smallEvents;
  small.Complete = [&](const std::string& tag, const std::string&) { smallEvents.push_back("Complete " + tag); };
  small.Error = [&](const std::string& tag) { smallEvents.push_back("Error " + tag); };
  // 5,000 bytes against a cap of 1,000.
  site.putFile("/downloads/big.jpg", std::string(5000, 'z'));
  small.Start(site.url("/downloads/big.jpg"), "big");
  QElapsedTimer t;
  t.start();
  while (small.running() && t.elapsed() < 20'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(smallEvents, (std::vector<std::string>{"Error big"}));

  // A bad address is logged and raises nothing.
  events.clear();
  const std::size_t before = http.l().size();
  http.Start("ftp://x", "f");
  // Must hold before the two new lines are indexed.
  ASSERT_EQ(http.l().size(), before + 2);
  EXPECT_EQ(http.l()[before], "12:08:09    Start    f    ftp://x");
  EXPECT_EQ(http.l()[before + 1], "12:08:09    Start    ERROR#689    f    ftp://x");
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace informers
