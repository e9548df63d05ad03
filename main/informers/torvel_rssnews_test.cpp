/*
 * Checks the news rows from a feed's bytes up to the strip's rotation: code page conversion, date
 * conversion, then the reads, merging and clicks of torvel_rssnews. The date and news tests run on
 * a fixed clock five hours ahead of UTC, so the expected times do not depend on the machine. The
 * news tests either read from the local test site, pumping the event loop until eReadBytes has
 * counted the finished reads, or hand bytes straight to ReadComplete. The fixtures replace
 * process-wide state (clock, program state, log sink) and reset it in TearDown, so these tests
 * cannot overlap within one process.
 */
#include "main/informers/torvel_rssnews.h"

#include "main/informers/mdlTimeConversions.h"
#include "main/shell/log.h"
#include "main/shell/mdlTime.h"
#include "main/shell/torvel_main.h"
#include "platform/sys/clock.h"
#include "platform/text/cp1251.h"
#include "tools/testsite/fixtures.h"
#include "tools/testsite/testsite.h"
#include "main/informers/event_loop_for_tests.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <QCoreApplication>

#include <filesystem>
#include <set>

namespace informers {
namespace {

using testing::pumpUntil;

namespace fs = std::filesystem;

std::string cp(std::string_view utf8) { return platform::text::fromUtf8(utf8); }

// One byte through iconv; -1 when the code page cannot write the character.
int iconvByte(const char* to, const char* from, unsigned char byte) {
  iconv_t cd = ::iconv_open(to, from);
  char in = static_cast<char>(byte), out[4];
  char *inPtr = &in, *outPtr = out;
  std::size_t inLeft = 1, outLeft = 4;
  // Only a conversion to exactly one byte counts; -1 cannot be mistaken for a result, since a real
  // byte comes back as 0 to 255.
  const bool ok = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != std::size_t(-1) && outPtr - out == 1;
  ::iconv_close(cd);
  return ok ? static_cast<unsigned char>(out[0]) : -1;
}

TEST(Recode, TablesAreOneToOneAndTheirLettersFollowTheCodePages) {
  const std::pair<int, const char*> pages[] = {{2, "CP866"}, {3, "KOI8-R"}, {5, "ISO-8859-5"}};
  for (const auto& [id, name] : pages) {
    SCOPED_TRACE(name);
    const auto& table = RecodeTable(id);
    // 128 distinct values in 128 places: no two characters share a byte, which the round trip
    // below depends on.
    EXPECT_EQ(std::set<unsigned char>(table.begin(), table.end()).size(), 128u);
    // Only the letters (here, and Ё and ё in the next loop) are held against iconv. A symbol the
    // other code page lacks still needs some byte of its own in a one-to-one table, so those
    // places have no iconv answer to match.
    for (int b = 0xC0; b <= 0xFF; ++b) EXPECT_EQ(table[b - 0x80], iconvByte(name, "CP1251", b)) << b;
    for (int b : {0xA8, 0xB8}) EXPECT_EQ(table[b - 0x80], iconvByte(name, "CP1251", b)) << b;
    // Every byte survives the way there and back.
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(Recode(Recode(all, 1, id), id, 1), all);
  }
  // Л is byte 0xCB in Windows-1251, and KOI8-R reads 0xCB as к.
  EXPECT_EQ(Recode(cp("Л"), 3, 1), cp("к"));
  EXPECT_EQ(Recode(cp("Привет"), 1, 2), std::string("\x8F\xE0\xA8\xA2\xA5\xE2"));
  EXPECT_EQ(Recode(cp("Ёж"), 2, 5), Recode(Recode(cp("Ёж"), 2, 1), 1, 5));  // through Windows-1251
  EXPECT_EQ(Recode("plain <ASCII> 0-9", 3, 1), "plain <ASCII> 0-9");
  EXPECT_EQ(Recode("\xCB\xFF", 3, 3), "\xCB\xFF");
  EXPECT_EQ(Recode("\xCB\xFF", 4, 1), "\xCB\xFF");  // no such code page
}

class ProgramClock : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.setUtc({2009, 3, 8, 12, 0, 0});
    clock_.setLocalOffsetMinutes(5 * 60);
    mdlTime::SetClock(clock_);
  }
  void TearDown() override { mdlTime::SetClock(platform::sys::systemClock()); }
  platform::sys::ManualClock clock_;
};

// The stated offset is taken off to reach UTC, then the clock's five hours are added: 10:00 +0300
// is 07:00 UTC and 12:00 local, while 10:00 -0130 is 11:30 UTC and 16:30 local. The day, month and
// year may roll over on the way. The weekday is not checked against the date: 31 Dec 2008 was no
// Saturday, yet its row converts.
TEST_F(ProgramClock, FeedDatesBecomeLocalTime) {
  const std::pair<const char*, const char*> cases[] = {
      {"Thu, 15 Jan 2009 10:00:00 +0300", "2009.01.15 12:00"},
      {"Thu, 15 Jan 2009 10:00:00 GMT", "2009.01.15 15:00"},
      {"  Thu, 15 Jan 2009 10:00:00  ", "2009.01.15 15:00"},  // no zone: UTC
      {"15 Jan 2009 10:00:00 -0130", "2009.01.15 16:30"},
      {"Thu, 15 Jan 2009 22:30:00 +0300", "2009.01.16 00:30"},
      {"Sun, 01 Mar 2009 01:00:00 +03:00", "2009.03.01 03:00"},
      {"Sat, 31 Dec 2008 23:59:00 -1200", "2009.01.01 16:59"},
      {"Thu, 15 Jan 2009 10:00:00 EST", ""},  // a zone by name is not read: the item goes
      {"Thu, 15 Jan 2009 10:00:00 +03xx", ""},
      {"not a date", ""},
      {"", ""},
  };
  for (const auto& [text, local] : cases) {
    const auto t = mdlTimeConversions::ParseRfc822Date(text);
    EXPECT_EQ(t ? mdlTimeConversions::FormatFeedDate(*t) : "", local) << text;
  }
  EXPECT_EQ(mdlTimeConversions::UtcOffsetSeconds(), 18000);

  // These texts count as local already, so no offset is applied; seconds are dropped and a missing
  // time becomes 00:00. Text that is no real date, such as 29.02 in the non-leap year 2009, comes
  // back unchanged instead of empty, so its item keeps its row.
  const std::pair<const char*, const char*> locale[] = {
      {"07.03.2009 14:30", "2009.03.07 14:30"},
      {"06.03.2009 09:15:59", "2009.03.06 09:15"},
      {"05.03.2009", "2009.03.05 00:00"},
      {"29.02.2008 10:00", "2008.02.29 10:00"},
      {"29.02.2009 10:00", "29.02.2009 10:00"},
      {"32.01.2009", "32.01.2009"},
      {"07.03.2009 25:00", "07.03.2009 25:00"},
      {"Fri, 06 Mar 2009 08:00:00 +0300", "Fri, 06 Mar 2009 08:00:00 +0300"},
      {"", ""},
  };
  for (const auto& [text, shown] : locale) EXPECT_EQ(mdlTimeConversions::FormatLocaleDateText(text), shown) << text;
}

class News : public ProgramClock {
 protected:
  static void SetUpTestSuite() {
    // QCoreApplication keeps references to argc and argv for as long as it lives, so they must
    // outlast this function.
    static int argc = 1;
    static char name[] = "rssnews_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  void SetUp() override {
    ProgramClock::SetUp();
    root_ = fs::temp_directory_path() / ("rssnews_test_" + std::to_string(::getpid()));
    fs::create_directories(root_);
    // A fresh state for each test: settings such as InternetOn, switched on by one test, must not
    // reach the next.
    torvel_main::State() = torvel_main::ProgramState{};
    torvel_main::State().AppFolder = root_.string() + "/";
    torvel_main::State().LogModeOn = true;
    torvel_main::ResetLog();
    torvel_main::SetLogWindowSink([this](const std::string& line) { log_.push_back(line); });
  }
  void TearDown() override {
    // The sink holds this fixture's pointer, so it has to go before the fixture does.
    torvel_main::SetLogWindowSink(nullptr);
    torvel_main::State() = torvel_main::ProgramState{};
    fs::remove_all(root_);
    ProgramClock::TearDown();
  }
  // Both feeds share one base address; the class adds each feed's own path, which lets a test
  // fault one of them alone.
  web_services::WebServices servicesAt(const std::string& base) {
    web_services::WebServices s;
    s.regNumUrl = s.newsPromUrl = base;
    return s;
  }
  std::vector<std::string> logLines(std::string_view with) const {
    std::vector<std::string> out;
    for (const auto& l : log_)
      if (l.find(with) != std::string::npos) out.push_back(l);
    return out;
  }
  fs::path root_;
  std::vector<std::string> log_;
};

TEST_F(News, OfflineTheBuiltInRowsAlternateAndAddNewsRestartsTheRotation) {
  torvel_rssnews news;
  news.GetRSS();
  EXPECT_EQ(news.readsRunning(), 0u);
  const std::string one = news.ShowNextNews(), two = news.ShowNextNews();
  EXPECT_TRUE(one.starts_with("2008.11.11 11:11:11|||"));
  EXPECT_TRUE(one.ends_with("|||mailto:info@qelvarru.example|||LOGOqelvar")) << one;
  EXPECT_TRUE(two.ends_with("|||http://qelvarru.example/|||LOGOqelvar")) << two;
  EXPECT_EQ(news.ShowNextNews(), one);
  EXPECT_EQ(news.ShowNextNews(), two);
  EXPECT_EQ(news.frontLogo(), "LOGOqelvar");
  EXPECT_EQ(news.imageLink("LOGOqelvar"), "http://qelvarru.example/");

  // Row 1 comes again after an addition, unless it was the last one given.
  news.AddNews("2009.03.01 10:00|||x|||http://site/x|||LOGOSITE");
  // The last row given was the second, so the restarted rotation begins at the first.
  EXPECT_EQ(news.ShowNextNews(), one);
  news.AddNews("2009.03.01 11:00|||y|||http://site/y|||LOGOSITE");
  // Now the first row was the last one given, so the restart passes over it and goes on from the
  // second to the added rows.
  EXPECT_EQ(news.ShowNextNews(), two);
  EXPECT_EQ(news.ShowNextNews(), "2009.03.01 10:00|||x|||http://site/x|||LOGOSITE");
  EXPECT_EQ(news.frontLogo(), "LOGOqelvar");  // an unknown logo moves no image

  // A separator inside the title would make the logo open a piece of it.
  news.AddNews("2009.03.02 10:00|||a|||b|||c|||http://site/z|||LOGOSITE");
  // The first field is the date and the last two are link and logo; whatever lies between is the
  // title, where each separator shrinks to one "|".
  EXPECT_EQ(news.NewsRows().back(), "2009.03.02 10:00|||a|b|c|||http://site/z|||LOGOSITE");
}

TEST_F(News, ReadsBothFeedsFromTheSiteNewestFirst) {
  testsite::Site site;
  torvel_main::State().InternetOn = true;
  torvel_rssnews news(servicesAt(site.url("")));
  std::vector<std::int32_t> bytes;
  news.eReadBytes = [&](std::int32_t n) { bytes.push_back(n); };
  news.GetRSS();
  ASSERT_TRUE(pumpUntil([&] { return bytes.size() == 2; }));
  // Compared as a multiset because either read may finish first.
  EXPECT_EQ(std::multiset<std::int32_t>(bytes.begin(), bytes.end()),
            (std::multiset<std::int32_t>{static_cast<std::int32_t>(testsite::fixtures::regNumRss().size()),
                                         static_cast<std::int32_t>(testsite::fixtures::newsPromRssCp1251().size())}));
  std::set<std::string> targets;
  for (const auto& r : site.requests()) targets.insert(r.target);
  EXPECT_EQ(targets, (std::set<std::string>{"/getexp/?id=28",
                                            "/cgi-bin/newsmngr/lot_list_export.cgi?mode=rss1&body=0&img=0&maxlot=10&"
                                            "region_id=86"}));

  const auto& rows = news.NewsRows();
  // The empty element 0, the two built-in rows, then nine feed rows; the feed rows therefore start
  // at index 3.
  ASSERT_EQ(rows.size(), 1u + 2u + 9u);
  const char* dates[] = {"Fri, 06 Mar 2009 08:00:00 +0300", "2009.03.07 14:30", "2009.03.06 09:15",
                         "2009.03.05 18:00", "2009.01.16 00:30", "2009.01.15 16:30", "2009.01.15 15:00",
                         "2009.01.15 15:00", "2009.01.15 12:00"};
  // The order is descending by text, not by time: "Fri, ..." stayed as written, and "F" sorts
  // above "2", so that row leads although its day is older than the next row's.
  for (std::size_t i = 0; i < 9; ++i) EXPECT_TRUE(rows[3 + i].starts_with(std::string(dates[i]) + "|||")) << rows[3 + i];
  EXPECT_EQ(rows[3 + 6], cp("2009.01.15 15:00|||Театр \"Северная звезда\" представил премьеру|||"
                            "http://regnum.example/news/1002.html|||LOGOREGNUM"));
  EXPECT_EQ(rows[3 + 2], cp("2009.03.06 09:15|||Ярмарка промышленных товаров|||http://newsprom.example/lot/502.html"
                            "|||LOGONEWSPROM"));
  EXPECT_EQ(rows[3 + 8], cp("2009.01.15 12:00|||В Тальвинске открылся новый мост через реку|||"
                            "http://regnum.example/news/1001.html|||LOGOREGNUM"));
  for (const auto& row : rows) EXPECT_EQ(row.find(cp("без ссылки")), std::string::npos);
  EXPECT_TRUE(logLines("News").empty());

  news.ShowNextNews();
  news.ShowNextNews();
  EXPECT_EQ(news.ShowNextNews(), rows[3]);
  EXPECT_EQ(news.frontLogo(), "LOGONEWSPROM");
  EXPECT_EQ(news.imageLink("LOGONEWSPROM"), "http://newsprom.example/lot/503.html");
}

TEST_F(News, AFailedReadLeavesOnlyThatFeedEmpty) {
  testsite::Site site;
  torvel_main::State().InternetOn = true;
  for (const char* mode : {"status:500", "garbage", "reset", "truncated", "oversized", "hang"}) {
    SCOPED_TRACE(mode);
    log_.clear();
    site.clearFaults();
    // The fault sits on RegNum's path only, so NewsProm's four rows must arrive in every mode.
    site.setFault("/getexp/", *testsite::parseFault(mode));
    auto services = servicesAt(site.url(""));
    torvel_rssnews news(services, nullptr);
    int reads = 0;
    news.eReadBytes = [&](std::int32_t) { ++reads; };
    news.GetRSS();
    if (std::string_view(mode) == "hang") {
      // The hanging read runs until its time-out; the other feed is there at once.
      ASSERT_TRUE(pumpUntil([&] { return reads == 1; }));
      EXPECT_EQ(news.NewsRows().size(), 3u + 4u);
      continue;
    }
    // A failed read raises eReadBytes as well, so the count reaches two here too.
    ASSERT_TRUE(pumpUntil([&] { return reads == 2; }));
    EXPECT_EQ(news.NewsRows().size(), 3u + 4u);
    for (std::size_t i = 3; i < news.NewsRows().size(); ++i) EXPECT_TRUE(news.NewsRows()[i].ends_with("LOGONEWSPROM"));
    EXPECT_EQ(logLines("News    RegNum    Error    ").size(), 1u) << (log_.empty() ? "" : log_.back());
  }

  // Nothing listens: both feeds fail, the built-in rows remain.
  log_.clear();
  torvel_rssnews offline(servicesAt("http://127.0.0.1:" + std::to_string(testsite::Site::closedPort())));
  int reads = 0;
  offline.eReadBytes = [&](std::int32_t) { ++reads; };
  offline.GetRSS();
  ASSERT_TRUE(pumpUntil([&] { return reads == 2; }));
  EXPECT_EQ(offline.NewsRows().size(), 3u);
  EXPECT_EQ(logLines("    Error    ").size(), 2u);
}

// Puts the texts in without escaping, so an item's text must not contain markup unless a test
// wants it parsed. The channel's own title and link stand before the first item and must not
// become a row.
std::string feed(const std::vector<std::array<std::string, 3>>& items) {
  std::string s = "<?xml version=\"1.0\"?><rss><channel><title>t</title><link>http://c/</link>";
  for (const auto& [title, link, date] : items)
    s += "<item><title>" + title + "</title><link>" + link + "</link><pubDate>" + date + "</pubDate></item>";
  return s + "</channel></rss>";
}

TEST_F(News, HostileFeedTextGivesSafeRows) {
  torvel_rssnews news;
  const std::string d = "Thu, 15 Jan 2009 10:00:00 +0300";
  news.ReadComplete("RegNum", feed({{"a|||b|||c", "http://x/1", d},
                                    {"zone by name", "http://x/2", "Thu, 15 Jan 2009 10:00:00 EST"},
                                    {"click me", "javascript:x", d},
                                    {"file", "file:///etc/passwd", d},
                                    {"", "http://x/3", d}}));
  const auto& rows = news.NewsRows();
  // Five items leave three rows: the unreadable date and the empty title each drop theirs. A bad
  // link does not; it is only refused when clicked.
  ASSERT_EQ(rows.size(), 3u + 3u);
  // All three share one date, so the titles decide, in descending order: "file", "click me",
  // "a|b|c".
  EXPECT_EQ(rows[5], "2009.01.15 12:00|||a|b|c|||http://x/1|||LOGOREGNUM");
  // Links that are no web address are refused at the click.
  for (int i = 0; i < 3; ++i) news.ShowNextNews();
  // The third row handed out is the first feed row, "file", after the two built-in ones.
  EXPECT_EQ(news.imageLink("LOGOREGNUM"), "file:///etc/passwd");
  EXPECT_FALSE(news.ClickImage("LOGOREGNUM"));
  news.ShowNextNews();
  EXPECT_EQ(news.imageLink("LOGOREGNUM"), "javascript:x");
  EXPECT_FALSE(news.ClickImage("LOGOREGNUM"));
  EXPECT_EQ(logLines("javascript:x").size(), 1u);

  // KOI8-R bytes where Windows-1251 is expected only garble the titles.
  news.ReadComplete("RegNum", Recode(feed({{cp("Новость"), "http://x/k", d}}), 1, 3));
  // Four, not seven: a finished read replaces its feed's earlier rows. Markup, link and date are
  // ASCII, which recoding leaves alone, so the item still parses.
  ASSERT_EQ(news.NewsRows().size(), 4u);
  EXPECT_NE(news.NewsRows()[3], cp("2009.01.15 12:00|||Новость|||http://x/k|||LOGOREGNUM"));

  // Thousands of items, and a feed that is no XML at all.
  std::vector<std::array<std::string, 3>> many;
  for (int i = 0; i < 5000; ++i) many.push_back({"n" + std::to_string(i), "http://x/" + std::to_string(i), d});
  news.ReadComplete("NewsProm", Recode(feed(many), 1, 3));
  // The second feed's dates are no local dates here and stay as written.
  ASSERT_EQ(news.NewsRows().size(), 4u + 5000u);
  // "n9" comes before "n999" because the "|" that follows the 9 sorts above any digit. The whole
  // feed precedes RegNum's row, as "T" sorts above "2".
  EXPECT_EQ(news.NewsRows()[3], "Thu, 15 Jan 2009 10:00:00 +0300|||n9|||http://x/9|||LOGONEWSPROM");  // text order
  news.ReadComplete("NewsProm", feed({{"t", "http://x/p", "07.03.2009 14:30"}}));
  EXPECT_EQ(news.NewsRows().size(), 5u);
  // The length is given because the text begins with a zero byte, which would otherwise end it at
  // once. The unreadable feed loses its earlier row, and RegNum's stays.
  news.ReadComplete("NewsProm", std::string("\0\xFF<<>>&&", 8));
  EXPECT_EQ(news.NewsRows().size(), 4u);

  // A read again: an item without a title now leaves no row, whatever the item before it held.
  news.ReadComplete("RegNum", "<rss><item><link>http://x/a</link><pubDate>" + d + "</pubDate></item></rss>");
  // Both feeds are empty now: element 0 and the two built-in rows remain.
  EXPECT_EQ(news.NewsRows().size(), 3u);
}

}  // namespace
}  // namespace informers
