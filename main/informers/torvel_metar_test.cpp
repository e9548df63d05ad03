/*
 * Checks METAR reading at two levels. The plain tests hand literal text to the number, compass and
 * reply functions, while the MetarReader tests run a real torvel_metar against a test site and
 * collect in events_ what it raises through WeatherIs. Replies arrive through the event loop, so
 * those tests call pumpUntil after each GetWeather and look at the results only when the awaited
 * state has come. Tests that set the mdlTime clock put the system clock back, since that setting
 * is shared.
 */
#include "main/informers/torvel_metar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "main/shell/mdlTime.h"
#include "main/shell/web_services.h"
#include "platform/text/cp1251.h"
#include "tools/testsite/fixtures.h"
#include "tools/testsite/testsite.h"
#include "main/informers/event_loop_for_tests.h"

namespace informers {
namespace {

using testing::pumpUntil;

// Expected Cyrillic is written here in UTF-8, but the code under test returns Windows-1251 bytes,
// so literals are converted before they are compared.
std::string sys(const char* utf8) { return platform::text::fromUtf8(utf8); }


// A reply with the header and one report row; `wx` and the sky covers as the columns hold them.
std::string reply(std::string_view temp, std::string_view dir, std::string_view kt, std::string_view inHg,
                  std::string_view wx, std::string_view sky1, std::string_view sky2 = "") {
  // The row has nine fields under eight column names. The surplus one lengthens the row and, with
  // CR LF line ends, takes the carriage return that would otherwise stick to the last sky cover.
  return "No errors\n1 results\nstation_id,temp_c,wind_dir_degrees,wind_speed_kt,altim_in_hg,wx_string,"
         "sky_cover,sky_cover\nXTAL," +
         std::string(temp) + "," + std::string(dir) + "," + std::string(kt) + "," + std::string(inHg) + "," +
         std::string(wx) + "," + std::string(sky1) + "," + std::string(sky2) + ",padding to make it long\n";
}

// A number is read from the start and the rest ignored: 2.5e1x gives 25, 1e gives 1, and text
// without a number gives 0. A comma counts as the point unless the second argument is false, when
// 3,5 stops at 3.
TEST(MetarNumbers, ReadRoundAndPoint) {
  struct Case {
    const char* text;
    double value;
  } numbers[] = {{"12.5", 12.5}, {" - 3,5", -3.5}, {"2.5e1x", 25}, {"1e", 1}, {"VRB", 0}, {"", 0}, {"+.5", 0.5}};
  for (const auto& c : numbers) EXPECT_DOUBLE_EQ(metarNumber(c.text), c.value) << c.text;
  EXPECT_DOUBLE_EQ(metarNumber("3,5", false), 3);  // the direction reads without the comma rule

  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, and -0.4 gives 0 without a
  // minus sign. Values outside the signed 32-bit range give no text at all.
  struct Rounding {
    double value;
    std::optional<std::string> text;
  } rounding[] = {{2.5, "2"}, {3.5, "4"}, {-0.4, "0"}, {-12.0, "-12"}, {1e300, std::nullopt},
                  {2147483647.0, "2147483647"}, {2147483648.0, std::nullopt}, {-2147483648.0, "-2147483648"}};
  for (const auto& r : rounding) EXPECT_EQ(metarRounded(r.value), r.text) << r.value;

  // Each of the eight points covers 45 degrees centred on it, so the edges lie at 22.5, 67.5 and
  // so on: 22 is still north, 23 already north-east. VRB and empty text read as 0 and give north,
  // while a number out of range gives an empty point.
  struct Point {
    const char* dir;
    const char* utf8;
  } points[] = {{"22", "С"},  {"23", "С-В"}, {"67", "С-В"}, {"68", "В"},   {"157", "Ю-В"}, {"158", "Ю"},
                {"247", "Ю-З"}, {"248", "З"}, {"337", "С-З"}, {"338", "С"}, {"360", "С"},   {"VRB", "С"},
                {"", "С"},    {"1e300", ""}};
  for (const auto& p : points) EXPECT_EQ(compassPoint(p.dir), sys(p.utf8)) << p.dir;
}

// The rows also fix which column wins: snow under SKC still shows clear, whereas rain under BKN
// shows rain2.
TEST(MetarParse, IconsAndUnits) {
  struct Case {
    const char* wx;
    const char* sky1;
    const char* sky2;
    const char* icon;  // "" when no event
  } cases[] = {
      {"-SHRA", "", "", "rain1"},      {"-SHSN", "", "", "snow3"},     {"TSRA", "", "", "rain2"},
      {"+TSRA", "", "", "rain3"},      {"-RASN", "", "", "rainsnow"},  {"BCFG BR", "", "", "mist"},
      {"FZFG", "", "", "fog"},         {"GS", "", "", "sgrains"},      {"TS", "", "", "tstorm2"},
      {"", "FEW", "BKN", "cloudy1"},   {"RA", "BKN", "", "rain2"},     {"SN", "SKC", "", "clear"},
      {"", "CLR", "", "clear"},        {"", "-OVC+", "", "cloudyoc"},  {"", "CAVOK", "", "clear"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    const MetarParse p = parseMetar(reply("2.5", "310", "10", "29.92", c.wx, c.sky1, c.sky2));
    EXPECT_EQ(p.texts.mSky, c.icon) << c.wx << " " << c.sky1;
  }
  // 3.5 rounds to the even 4 and gains a plus sign, 1 knot is about 0.51 m/s and rounds to 1, and
  // 30.00 inches times 25.4 is 762 mm.
  const MetarParse p = parseMetar(reply("3.5", "310", "1", "30.00", "", "SKC"));
  EXPECT_EQ(p.texts.mTemp, "+4");
  EXPECT_EQ(p.texts.mWindSpeed, "1");
  EXPECT_EQ(p.texts.mAltim, "762");
  EXPECT_EQ(p.texts.mWind, sys("С-З"));
  EXPECT_EQ(parseMetar(reply("-0.4", "310", "0", "29.92", "", "SKC")).texts.mTemp, "0");
  EXPECT_TRUE(parseMetar(reply("-0.4", "310", "0", "29.92", "", "SKC")).texts.complete());
  // The diagnostic lines: every column from the second on, signs gone from sky covers.
  EXPECT_EQ(parseMetar(reply("1", "2", "3", "4", "RA", "-OVC")).diagnostics,
            "temp_c=1\r\nwind_dir_degrees=2\r\nwind_speed_kt=3\r\naltim_in_hg=4\r\nwx_string=RA\r\nsky_cover=OVC\r\n"
            "sky_cover=\r\n");
}

TEST(MetarParse, BadRepliesRaiseNothing) {
  std::string wide = "No errors\n";
  for (int i = 0; i < 10'000; ++i) wide += "c" + std::to_string(i) + ",";
  wide += "\n" + std::string(40'000, ',') + "\n";
  const std::string cases[] = {
      "",
      "short\nlines\nonly\n",
      "<html><head><title>502 Bad Gateway</title></head><body>nginx and a long line</body></html>",
      testsite::fixtures::metarCsv("ZZZZ"),                                  // header only
      "temp_c,wind_dir_degrees\r\n,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n",  // no named column has a value
      reply("1e300", "310", "1e300", "1e300", "", "SKC"),                   // out of range: texts stay empty
      "station_id,temp_c,wind_dir_degrees\nXTAL,5,310 and a report row that is long\n",  // row shorter than its header
      wide,
  };
  for (const std::string& text : cases) EXPECT_FALSE(parseMetar(text).texts.complete()) << text.substr(0, 80);
  // CR LF line ends keep the carriage return in the last field only.
  std::string crlf = reply("5", "310", "3", "29.92", "", "SKC");
  // The insertion moves the line feed one place on, so the step of 2 passes both characters; a
  // smaller one would find the same line feed for ever.
  for (std::size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) crlf.insert(at, "\r");
  EXPECT_EQ(parseMetar(crlf).texts.mSky, "clear");
  // An empty direction gives the point but no event.
  const MetarParse noDir = parseMetar(reply("5", "", "3", "29.92", "", "SKC"));
  EXPECT_EQ(noDir.texts.mWind, sys("С"));
  EXPECT_FALSE(noDir.texts.complete());
}

// Gives each test a fixed clock, a site and a reader of its own. site_ must stay declared before
// metar_, whose initialiser asks it for the address.
class MetarReader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QCoreApplication keeps using argc and argv for as long as it lives, hence the statics.
    static int argc = 1;
    static char name[] = "metar_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  void SetUp() override {
    clock_.setUtc({2026, 12, 18, 8, 5, 9});
    clock_.setLocalOffsetMinutes(3 * 60);
    mdlTime::SetClock(clock_);
    metar_.WeatherIs = [this](const MetarTexts& t, std::int32_t bytes) { events_.push_back({t, bytes}); };
  }
  // The clock setting outlives the fixture but clock_ does not, so later tests must not be left
  // with it.
  void TearDown() override { mdlTime::SetClock(platform::sys::systemClock()); }

  struct Event {
    MetarTexts texts;
    std::int32_t bytes;
  };
  platform::sys::ManualClock clock_;
  testsite::Site site_;
  torvel_metar metar_{site_.url("")};
  std::vector<Event> events_;
};

TEST_F(MetarReader, ReadsEveryStationOfTheSite) {
  site_.clearRequests();
  metar_.GetWeather("XTAL");
  ASSERT_TRUE(pumpUntil([this] { return events_.size() == 1; }));
  const auto requests = site_.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The expected target is the default address with its default base cut off: the path and query
  // must be the same whatever server the reader was given.
  EXPECT_EQ(requests[0].target, web_services::WebServices{}.metarUrl("XTAL").substr(std::string(web_services::kWeatherUrlDefault).size()));
  EXPECT_EQ(events_[0].bytes, static_cast<std::int32_t>(testsite::fixtures::metarCsv("XTAL").size()));
  EXPECT_TRUE(metar_.t().starts_with("station_id=XTAL\r\n"));

  struct Expected {
    const char* station;
    const char* wind;
    const char* deg;
    const char* speed;
    const char* temp;
    const char* altim;
    const char* sky;
  } expected[] = {
      {"XTAL", "С-З", "310", "3", "-6", "765", "snow1"}, {"USDD", "С", "0", "0", "-12", "760", "clear"},
      {"USTR", "С", "22", "5", "+2", "762", "rain1"},     {"UUWW", "С-В", "23", "1", "+4", "760", "rain2"},
      {"UUDD", "С-З", "337", "4", "0", "765", "rain3"},   {"UUEE", "С", "338", "6", "0", "749", "rainsnow"},
      {"ULLI", "С", "360", "2", "+5", "763", "mist"},     {"UWWW", "С", "VRB", "2", "+15", "757", "cloudy1"},
      {"UWUU", "Ю", "200", "3", "-1", "767", "clear"},
  };
  // The table carries the edge cases through a whole read: 22 and 23 degrees lie on either side of
  // one compass border, 337 and 338 of another, and VRB stays as it is in mWindDeg while its point
  // is north.
  for (const auto& e : expected) {
    events_.clear();
    metar_.GetWeather(e.station);
    ASSERT_TRUE(pumpUntil([this] { return events_.size() == 1; })) << e.station;
    const MetarTexts& t = events_[0].texts;
    EXPECT_EQ(t.mWind, sys(e.wind)) << e.station;
    EXPECT_EQ(t.mWindDeg, e.deg) << e.station;
    EXPECT_EQ(t.mWindSpeed, e.speed) << e.station;
    EXPECT_EQ(t.mTemp, e.temp) << e.station;
    EXPECT_EQ(t.mAltim, e.altim) << e.station;
    EXPECT_EQ(t.mSky, e.sky) << e.station;
  }
  // An unknown station: the read completes, no event follows.
  events_.clear();
  site_.clearRequests();
  metar_.GetWeather("ZZZZ");
  ASSERT_TRUE(pumpUntil([this] { return !site_.requests().empty(); }));
  metar_.GetWeather("XTAL");  // a later good read proves the unknown one has been handled
  ASSERT_TRUE(pumpUntil([this] { return events_.size() == 1; }));
  EXPECT_EQ(events_[0].texts.mSky, "snow1");
}

TEST(MetarReadName, SecondsSinceLocalMidnight) {
  platform::sys::ManualClock clock;
  clock.setUtc({2026, 12, 18, 8, 5, 9});
  clock.setLocalOffsetMinutes(3 * 60);  // local 11:05:09
  mdlTime::SetClock(clock);
  // Local 11:05:09 is 39600 + 300 + 9 = 39909 seconds; without the offset the count would be
  // 29109.
  EXPECT_EQ(downloadReadName(), "Download 39909");
  mdlTime::SetClock(platform::sys::systemClock());
}

TEST_F(MetarReader, HostileRepliesRaiseNothingAndANewReadReplacesAHangingOne) {
  const char* modes[] = {"truncated", "garbage", "reset", "status:500", "redirect-loop", "oversized"};
  for (const char* mode : modes) {
    site_.setFault(web_services::kMetarPath, *testsite::parseFault(mode));
    site_.clearRequests();
    metar_.GetWeather("XTAL");
    // Both waits are needed: the request shows that the read reached the site, and reading()
    // turning false that it ended. Only then does an empty event list mean a refused reply and not
    // a late one.
    ASSERT_TRUE(pumpUntil([this] { return !site_.requests().empty(); })) << mode;
    ASSERT_TRUE(pumpUntil([this] { return !metar_.reading(); })) << mode;
    EXPECT_TRUE(events_.empty()) << mode;
  }
  site_.setFault(web_services::kMetarPath, *testsite::parseFault("hang"));
  site_.clearRequests();
  metar_.GetWeather("XTAL");
  // The request must have arrived before the fault is lifted, or the first read could get a good
  // reply and leave nothing hanging to replace.
  ASSERT_TRUE(pumpUntil([this] { return !site_.requests().empty(); }));
  site_.clearFaults();
  metar_.GetWeather("UWUU");
  ASSERT_TRUE(pumpUntil([this] { return events_.size() == 1; }));
  EXPECT_FALSE(metar_.reading());  // the hanging read is gone, not waiting behind the new one
  EXPECT_EQ(events_[0].texts.mWind, sys("Ю"));
}

}  // namespace
}  // namespace informers
