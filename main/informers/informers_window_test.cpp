// The main window with every informer against our test site, as `testsite --configure` leaves the
// settings: the news strip's rows from both feeds and the site, the weather tile and the rates, the
// cards' announcements, and a correction request with its delivery notice. With every host at a
// closed port the strip keeps its built-in rows and the window still closes cleanly.

#include "main/cards/card_store.h"
#include "main/informers/informer_pane_services.h"
#include "main/informers/news_strip.h"
#include "main/informers/torvel_infopane.h"
#include "main/shell/Form1.h"
#include "main/shell/log.h"
#include "main/shell/mdlTime.h"
#include "main/shell/torvel_main.h"
#include "main/shell/web_services.h"
#include "platform/gfx/fonts.h"
#include "platform/settings/store.h"
#include "platform/sys/clock.h"
#include "platform/sys/exit.h"
#include "platform/text/cp1251.h"
#include "platform/ui/widgets_app_for_tests.h"
#include "tools/testsite/testsite.h"
#include "main/informers/event_loop_for_tests.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace informers {
namespace {

using testing::pumpUntil;

namespace fs = std::filesystem;


class EveryInformer : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::ensureWidgetsApp();
    platform::gfx::setupFonts();
    char tmpl[] = "/tmp/informers_window_test_XXXXXX";
    root = ::mkdtemp(tmpl);
    fs::create_directories(root / "log");
    ::setenv("QELVAR_SETTINGS_FILE", (root / "settings.ini").c_str(), 1);
    torvel_main::State() = torvel_main::ProgramState{};
    auto& s = torvel_main::State();
    s.AppFolder = root.string() + "/";
    s.StartWidth = 1280;
    s.StartHeight = 1024;
    s.InternetOn = true;
    s.LogModeOn = true;
    s.DevelopmentBuild = true;  // no window hooks
    torvel_main::ResetLog();
    clock.setUtc({2009, 3, 8, 12, 0, 0});
    mdlTime::SetClock(clock);
    torvel_main::SetLogWindowSink([this](const std::string& line) { lines.push_back(line); });
    CartRecord card;
    card.CartId = "CH0101";
    card.Name = "Card CH0101";
    cards.carts.Append(card);
  }
  void TearDown() override {
    form.reset();
    torvel_main::SetLogWindowSink(nullptr);
    mdlTime::SetClock(platform::sys::systemClock());
    torvel_main::State() = torvel_main::ProgramState{};
    fs::remove_all(root);
  }

  // What `testsite --configure` writes: every host and service at `base`.
  void configure(std::uint16_t port) {
    web_services::WebServices services;
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    services.siteHost = "127.0.0.1";
    services.sitePort = port;
    services.weatherUrl = services.ratesUrl = services.regNumUrl = services.newsPromUrl = base;
    ASSERT_TRUE(web_services::saveWebServices(platform::settings::Store::user(), services));
  }

  // The window as the program builds it, loaded.
  void load() {
    auto services = std::make_unique<NewsInformerServices>(PageBuilder{}, web_services::readWebServices(),
                                                           [](const std::string&) { return QSize(300, 33); });
    informers = services.get();
    Form1Services fs;
    fs.scheduler = &scheduler;
    fs.exit = &exit;
    fs.cards = &cards;
    fs.availableScreen = [] { return QSize(1920, 1080); };
    fs.informers = std::move(services);
    form = std::make_unique<Form1>(std::move(fs));
    form->Form_Load();
    scheduler.advance(1000);  // the site feeds' start
  }

  std::size_t count(std::string_view what) const {
    std::size_t n = 0;
    for (const std::string& line : lines) n += line.find(what) != std::string::npos;
    return n;
  }

  // Every logo and text the strip shows over `seconds` of program time.
  void watchStrip(int seconds) {
    for (int s = 0; s < seconds; ++s) {
      clock.advance(1000);
      scheduler.advance(1000);
      logos.insert(informers->Strip()->LogoTag());
      for (const std::string& text : {informers->Strip()->Ticker().pendingText(), informers->Strip()->Ticker().currentText()})
        if (!text.empty()) texts.insert(text);
    }
  }

  fs::path root;
  platform::sys::ManualClock clock;
  platform::sys::RecordingExit exit;
  platform::ui::FakeScheduler scheduler;
  CardStore cards;
  NewsInformerServices* informers = nullptr;
  std::unique_ptr<Form1> form;
  std::vector<std::string> lines;
  std::set<std::string> logos, texts;
};

TEST_F(EveryInformer, TheWindowShowsWhatTheTestSiteServes) {
  testsite::Site site;
  configure(site.port());
  load();
  torvel_rssnews& news = informers->RSSNews();
  ASSERT_TRUE(pumpUntil([&] {
    return news.readsRunning() == 0 && count("    Site    otu    ") == 1 && count("    Site    pit    ") == 1 &&
           count("    Weather    XTAL    ") >= 1 && informers->Pane()->CBR_rows.size() > 1;
  }));
  EXPECT_EQ(count("    Site    pit    Applied    2"), 1u);
  EXPECT_EQ(count("    Error    "), 0u);
  EXPECT_FALSE(cards.carts[1].Announce1.empty());  // CH0101's page line

  // The rotation: the two built-in rows, the site's two and the feeds' nine.
  std::size_t builtIn = 0, fromSite = 0, regNum = 0, newsProm = 0;
  for (const std::string& row : news.NewsRows()) {
    if (row.starts_with(torvel_rssnews::kBuiltInDate)) ++builtIn;
    else if (row.starts_with("2020.11.11 11:11:11|||")) ++fromSite;
    else if (row.ends_with("|||LOGOREGNUM")) ++regNum;
    else if (row.ends_with("|||LOGONEWSPROM")) ++newsProm;
  }
  EXPECT_EQ(builtIn, 2u);
  EXPECT_EQ(fromSite, 2u);
  EXPECT_GT(regNum, 0u);
  EXPECT_GT(newsProm, 0u);
  EXPECT_EQ(regNum + newsProm, 9u);
  const std::size_t rows = news.NewsRows().size() - 1;  // element 0 stays empty
  EXPECT_EQ(rows, 13u);
  watchStrip(8 * static_cast<int>(rows));
  EXPECT_TRUE(logos.count("LOGOREGNUM") && logos.count("LOGONEWSPROM") && logos.count("LOGOqelvar"));
  EXPECT_EQ(texts.size(), rows);

  // A correction request: the site gets it, the strip shows the notice.
  torvel_requests_window* request = informers->RequestsWindow();
  form->Informers().SetRequest(*form, "Card CH0101\r\n\r\n");
  form->RequestsWindowShow();
  request->urFIO->ucTextSet("name");
  request->urContact->ucTextSet("contact");
  request->bSend_Click();
  ASSERT_TRUE(pumpUntil([&] { return informers->Strip()->LogoTag() == "LOGOSENDC"; }));
  EXPECT_EQ(site.userRequests().size(), 1u);
  EXPECT_EQ(informers->Strip()->Ticker().pendingText(),
            platform::text::fromUtf8("Ваш запрос доставлен на сайт программы"));
}

TEST_F(EveryInformer, WithEveryHostClosedTheBuiltInRowsRotateAndTheWindowCloses) {
  configure(testsite::Site::closedPort());
  load();
  torvel_rssnews& news = informers->RSSNews();
  ASSERT_TRUE(pumpUntil([&] {
    return news.readsRunning() == 0 && count("    Site    otu    Error    ") == 1 &&
           count("    Site    pit    Error    ") == 1 && count("    Rates    Error    ") == 1;
  }));
  EXPECT_EQ(count("    News    RegNum    Error    "), 1u);
  EXPECT_EQ(count("    News    NewsProm    Error    "), 1u);
  ASSERT_EQ(news.NewsRows().size(), 3u);
  watchStrip(24);
  EXPECT_EQ(logos, std::set<std::string>{"LOGOqelvar"});
  EXPECT_EQ(texts.size(), 2u);

  form->Form_Unload();
  ASSERT_TRUE(pumpUntil([&] { return exit.quitWith.has_value(); }));
  EXPECT_EQ(*exit.quitWith, 0);
}

}  // namespace
}  // namespace informers
