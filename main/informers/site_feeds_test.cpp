/*
 * Runs both feed windows against a local test site and checks the request bytes, the effect on
 * cards and news rows, and the one log line of each exchange. Time comes from a FakeScheduler that
 * the tests advance by hand, while the sockets are real and need the Qt event loop to be pumped.
 * The windows write to the fixture's log, and a line there tells a test that the exchange is over.
 */
#include "main/informers/site_feeds.h"

#include "main/cards/card_store.h"
#include "main/cards/cart_to_html.h"
#include "main/codecs/md5.h"
#include "main/codecs/site_request.h"
#include "platform/net/sockets.h"
#include "platform/text/cp1251.h"
#include "platform/ui/scheduler.h"
#include "tools/testsite/fixtures.h"
#include "tools/testsite/testsite.h"
#include "main/informers/event_loop_for_tests.h"

#include <QApplication>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace informers {
namespace {

using testing::pumpUntil;

using platform::text::fromUtf8;

constexpr std::string_view kNonce = "0123456789abcdef";
constexpr const char* kHost = "qelvarru.example";


CartRecord card(std::string id, std::string name) {
  CartRecord c;
  c.CartId = std::move(id);
  c.Name = std::move(name);
  return c;
}

class SiteFeeds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "site_feeds_test";
    static char* argv[] = {name, nullptr};
    // Widgets need a QApplication and only one may exist, so it is made once and never deleted. It
    // keeps references to argc and argv, which are static for that reason.
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    // The site's built-in host is the test site.
    platform::net::HostLookups::setResolver([](const std::string& host, std::uint32_t& address) {
      if (host != kHost) return 11001;
      address = htonl(0x7F000001);
      return 0;
    });
  }

  SiteFeedEnv env(std::uint16_t port) {
    SiteFeedEnv e;
    e.scheduler = &scheduler;
    e.siteHost = kHost;
    e.sitePort = port;
    e.machineId = "3f2a9c0b7d1e5a64";
    e.installationId = "a1386ae66f59e134";
    e.random = [] { return 123456789u; };
    e.log = [this](const std::string& line) { log.push_back(line); };
    return e;
  }

  std::unique_ptr<Form9a> announcements(std::uint16_t port) {
    return std::make_unique<Form9a>(env(port), cards, [](CartRecord& c) {
      return torvel_main::CartToHTML(c, CardPageEnv{});
    });
  }

  // Fires the one-second start and waits for the exchange's one log line.
  void run() {
    // Equals kStartDelayMs and stays far below the 30000 ms limit, so Timeout cannot be the line
    // that ends the wait.
    scheduler.advance(1000);
    ASSERT_TRUE(pumpUntil([&] { return !log.empty(); }));
  }

  // Gives cards 1 to 4 with built pages. Two tests clear the table and call it again to start each
  // pass afresh.
  void SetUp() override {
    for (const char* id : {"CH0001", "CH0101", "CH0301", "CH0501"}) cards.carts.Append(card(id, std::string("Card ") + id));
    for (CartRecord& c : cards.carts) torvel_main::CartToHTML(c, CardPageEnv{});
  }

  platform::ui::FakeScheduler scheduler;
  CardStore cards;
  std::vector<std::string> log;
};

TEST_F(SiteFeeds, RequestsAreSignedAsTheSiteExpects) {
  EXPECT_EQ(SiteFeedWindow::NonceOf(123456789), "25f9e794323b4538");
  const auto otu = announcements(80);
  const std::string request = otu->RequestText(kNonce);
  EXPECT_NE(request.find("&a=0123456789abcdefcf96642df2b2be31&b=3f2a9c0b7d1e5a64&c=a1386ae66f59e134&x1=otu"),
            std::string::npos);
  // Size and digest pin the whole request, headers included, not just the signed fields above.
  EXPECT_EQ(request.size(), 533u);
  EXPECT_EQ(mdlMD5_2010::MD5StringLower(request), "6e082feb8e26a32b68153659bd3c8154");

  Form9b pit(env(80), {});
  EXPECT_EQ(mdlMD5_2010::MD5StringLower(pit.RequestText(kNonce)), "6491b5787b8c94a1e99c9c6f996e269a");
  EXPECT_EQ(mdlCipher::SignedRequestCheck(kNonce, "3f2a9c0b7d1e5a64", "a1386ae66f59e134", "pit"), "8c820f92c3dadf44");
}

TEST_F(SiteFeeds, TheRequestLeavesOneSecondAfterTheLoadAndPassesTheSitesCheck) {
  testsite::Site site;
  const auto otu = announcements(site.port());
  scheduler.advance(999);
  // Lets a connection opened too early reach the site before the count is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(site.connectionCount(), 0);
  scheduler.advance(1);
  ASSERT_TRUE(pumpUntil([&] { return !log.empty(); }));
  ASSERT_EQ(site.requests("/map/otuget-1.php").size(), 1u);
  EXPECT_EQ(log, std::vector<std::string>{"Site    otu    Applied    2"});
}

std::string announcementBox(const std::string& line) {
  return "<table><tr><td><font color=#339933>" + line + "</font></td></tr></table><br>";
}

// Each mode must give the same cards, so gathering the reply may not depend on how its bytes
// arrive.
TEST_F(SiteFeeds, AnnouncementsSetTheFirstCardOfEachIdInEveryDeliveryMode) {
  for (const char* mode : {"", "slow:64:5", "split"}) {
    SCOPED_TRACE(mode);
    cards.carts.Clear();
    SetUp();
    // Index 5 repeats the id of index 2; Form9a must write to 2 and leave 5 alone.
    cards.carts.Append(card("CH0101", "second"));
    torvel_main::CartToHTML(cards.carts[5], CardPageEnv{});
    const std::vector<CartRecord> before(cards.carts.begin(), cards.carts.end());
    log.clear();
    testsite::Site site;
    if (*mode) site.setFault("/map/otuget-1.php", *testsite::parseFault(mode));
    const auto otu = announcements(site.port());
    run();
    EXPECT_EQ(log, std::vector<std::string>{"Site    otu    Applied    2"});
    const std::string line1 = fromUtf8("Подключение за 1 рубль");
    const std::string line2 = fromUtf8("Только до конца месяца");
    EXPECT_EQ(cards.carts[2].Announce1, line1);
    EXPECT_EQ(cards.carts[2].Announce2, line2);
    EXPECT_NE(cards.carts[2].PageHtml.find(announcementBox(line2)), std::string::npos);
    EXPECT_EQ(cards.carts[3].Announce1, fromUtf8("Новый банкомат"));
    EXPECT_EQ(cards.carts[3].Announce2, "");
    EXPECT_NE(cards.carts[3].PageHtml.find(announcementBox(fromUtf8("Новый банкомат"))), std::string::npos);
    // Cards 1 and 4 are not named by the feed, and 5 is the duplicate; their pages must be
    // unchanged too.
    for (long i : {1L, 4L, 5L}) {
      EXPECT_EQ(cards.carts[i].Announce1, "") << i;
      EXPECT_EQ(cards.carts[i].PageHtml, before[static_cast<std::size_t>(i - 1)].PageHtml) << i;
    }
  }
}

TEST_F(SiteFeeds, NewsItemsBecomeRowsWithAKnownLogo) {
  testsite::Site site;
  std::vector<std::string> rows;
  Form9b pit(env(site.port()), [&](const std::string& row) { rows.push_back(row); });
  run();
  EXPECT_EQ(log, std::vector<std::string>{"Site    pit    Applied    2"});
  // The second title keeps its "~", since the third field runs to the item's end, and its row
  // shows LOGOqelvar, the logo used when the named one is not found.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      fromUtf8("2020.11.11 11:11:11|||Открыт новый сквер на ул. Набережной|||"
                               "http://qelvarru.example/news/1.html|||LOGOREGNUM"),
                      fromUtf8("2020.11.11 11:11:11|||Ярмарка~выходного дня|||"
                               "http://qelvarru.example/news/2.html|||LOGOqelvar")}));
  for (const char* logo : {"LOGOREGNUM", "logoregnum"}) EXPECT_TRUE(Form9b::PngResourceExists(logo)) << logo;
  // "LOGOnone" fails the resource lookup; the others are refused earlier, being empty or holding a
  // dot, slash, space or colon.
  for (const char* logo : {"", "LOGOnone", "../png/LOGOREGNUM", "LOGO REGNUM", ":/png/LOGOREGNUM"})
    EXPECT_FALSE(Form9b::PngResourceExists(logo)) << logo;
}

testsite::Response chunkedReply(std::string body) {
  testsite::Response r;
  r.body = std::move(body);
  r.chunked = true;
  return r;
}

TEST_F(SiteFeeds, ABadReplyAppliesNothingAndEndsInOneLine) {
  const std::string payload = testsite::fixtures::announcementsPayload();
  std::string badCheck = mdlCipher::CheckedReplyChunk(testsite::fixtures::kSiteNonce, payload);
  // One changed character leaves the length right, so only the check can refuse the chunk.
  badCheck[20] = badCheck[20] == '0' ? '1' : '0';
  std::string plain = mdlCipher::CheckedReplyChunk(testsite::fixtures::kSiteNonce, payload);
  // Each row uses one of three means: a site fault, a reply built here, or a closed port. The
  // outcome is a prefix, because error descriptions vary. The last row sends 1536 KiB against a
  // limit of 1024 KiB.
  struct Case {
    const char* name;
    const char* fault;  // a test site fault, or
    std::function<testsite::Response()> reply;  // an answer of ours
    bool closedPort;
    const char* outcome;  // the log line's start after "Site    otu    "
  } cases[] = {
      {"garbage", "garbage", {}, false, "Rejected"},
      {"reset", "reset", {}, false, "Error    "},
      {"closed port", nullptr, {}, true, "Error    "},
      {"truncated", "truncated", {}, false, "Rejected"},
      {"oversized", "oversized", {}, false, "Too large"},
      {"status 500", "status:500", {}, false, "Rejected"},
      {"bad check", nullptr, [&] { return chunkedReply(badCheck); }, false, "Rejected"},
      {"refused by the site", nullptr, [] { return chunkedReply("Reply = BAD"); }, false, "Rejected"},
      {"length instead of chunks", nullptr, [&] {
         // The body is valid and only the chunked framing is missing, so a reply with a plain
         // length is refused even when its check is right.
         testsite::Response r;
         r.body = plain;
         return r;
       }, false, "Rejected"},
      {"too large", nullptr, [] { return chunkedReply(std::string(1536 * 1024, 'x')); }, false, "Too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cards.carts.Clear();
    SetUp();
    log.clear();
    testsite::Site site;
    if (c.fault) site.setFault("/map/otuget-1.php", *testsite::parseFault(c.fault));
    if (c.reply) site.setHandler("/map/otuget-1.php", [&](const testsite::Request&) { return c.reply(); });
    const auto otu = announcements(c.closedPort ? testsite::Site::closedPort() : site.port());
    run();
    // Gives late close or error callbacks the chance to add a second line, which the size check
    // would catch.
    QCoreApplication::processEvents();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].starts_with(std::string("Site    otu    ") + c.outcome)) << log[0];
    for (const CartRecord& cr : cards.carts) EXPECT_EQ(cr.Announce1, "") << cr.CartId;
  }
}

TEST_F(SiteFeeds, ASiteThatNeverFinishesIsGivenUpAfterThirtySeconds) {
  testsite::Site site;
  site.setFault("/map/otuget-1.php", *testsite::parseFault("hang"));
  const auto otu = announcements(site.port());
  scheduler.advance(1000);
  // The request must have reached the site before time moves on; otherwise the test would cover a
  // slow connect, not a silent site.
  ASSERT_TRUE(pumpUntil([&] { return !site.requests().empty(); }));
  // The limit was armed when the start fired at 1000 ms, so this stops at 30999, one millisecond
  // short; the next advance reaches 31000 and finish logs at once, with no pumping.
  scheduler.advance(SiteFeedWindow::kReplyTimeLimitMs - 1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(log.empty());
  scheduler.advance(1);
  EXPECT_EQ(log, std::vector<std::string>{"Site    otu    Timeout"});
}

}  // namespace
}  // namespace informers
