/*
 * Drives the weather tile, the info pane and its status post through their public members and
 * checks texts, pixels, positions, log lines and the requests that reach a test site. The fixture
 * builds a temporary program folder and sets the shared program state before each test, then puts
 * the old state back. Reads finish in the Qt event loop, so a test starts one, pumps the loop
 * until its effect shows and only then compares. Minutes pass only when a test advances the fake
 * scheduler. The status post talks to a small socket peer that runs on its own thread.
 */
#include "main/informers/torvel_infopane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "main/codecs/md5.h"
#include "main/codecs/site_request.h"
#include "main/shell/log.h"
#include "main/shell/torvel_main.h"
#include "platform/gfx/fonts.h"
#include "platform/text/cp1251.h"
#include "platform/text/qstring.h"
#include "platform/ui/picture_box.h"
#include "tools/testsite/testsite.h"
#include "main/informers/event_loop_for_tests.h"

namespace informers {
namespace {

using testing::pumpUntil;

// Expected texts are written in UTF-8 here and turned into the program's 8-bit text, so they
// compare byte for byte with what text() returns for a label.
std::string sys(const char* utf8) { return platform::text::fromUtf8(utf8); }
std::string text(const QLabel* l) { return platform::text::fromQString(l->text()); }


// The two colours differ, so one pixel tells whether the icon or the city picture is drawn. Both
// carry alpha FF, as QColor::rgb() returns it.
constexpr QRgb kIconColour = 0xFF3366CC;
constexpr QRgb kCityColour = 0xFF884422;

// A program folder with the city picture and one weather icon: opaque in its left half,
// transparent in its right half.
class PaneFixture : public ::testing::Test {
 protected:
  // Both test suites use this one class, so this runs once for each of them; the instance check
  // keeps the second run from making another QApplication. argc and argv are static because
  // QApplication goes on referring to them after this function returns.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "infopane_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    platform::gfx::setupFonts();
  }
  void SetUp() override {
    // The process id keeps test runs that go on side by side out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() / ("infopane_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_ / "html/weather");
    std::filesystem::create_directories(folder_ / "html/misc");
    QImage icon(128, 160, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    // Columns 0 to 63 of 128 get the colour: a pixel at x = 10 must show the icon, one at x = 100
    // what lies behind it.
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 64; ++x) icon.setPixel(x, y, kIconColour);
    ASSERT_TRUE(icon.save(QString::fromStdString((folder_ / "html/weather/snow1_d.png").string())));
    ASSERT_TRUE(icon.save(QString::fromStdString((folder_ / "html/weather/clear_d.png").string())));
    QImage city(128, 160, QImage::Format_ARGB32);
    city.fill(kCityColour);
    ASSERT_TRUE(city.save(QString::fromStdString((folder_ / "html/misc/Talvinsk_160x.png").string())));
    auto& s = torvel_main::State();
    // The state is shared by the whole process. It is copied before the first change, and TearDown
    // writes the copy back, so a test may switch settings freely.
    saved_ = s;
    s.AppFolder = folder_.string() + "/";
    s.InternetOn = true;
    s.KioskModeOn = false;
    s.LogModeOn = true;
    // The sink holds a pointer to this fixture, which is why TearDown takes it out before the
    // fixture goes.
    torvel_main::SetLogWindowSink([this](const std::string& line) { log_.push_back(line); });
    context_ = {site_.url(""), site_.url(""), "qelvarru.example", &scheduler_};
  }
  void TearDown() override {
    torvel_main::SetLogWindowSink({});
    torvel_main::State() = saved_;
    std::filesystem::remove_all(folder_);
  }
  // Picks the lines that contain the given text and cuts each one after its first four blanks: "X
  // Weather    XTAL" is returned as "Weather    XTAL". The comparisons thus don't depend on what
  // stands at the start of a log line.
  std::vector<std::string> logLines(std::string_view containing) const {
    std::vector<std::string> out;
    for (const auto& l : log_)
      if (l.find(containing) != std::string::npos) out.push_back(l.substr(l.find("    ") + 4));
    return out;
  }

  std::filesystem::path folder_;
  torvel_main::ProgramState saved_;
  testsite::Site site_;
  platform::ui::FakeScheduler scheduler_;
  InformerContext context_;
  std::vector<std::string> log_;
};

using WeatherTile = PaneFixture;

// One tile goes through its whole life: the city picture before any report, the first report, two
// periods of the timer, then reports whose icon can't be drawn.
TEST_F(WeatherTile, ReadsAtOnceThenEvery31TicksAndDrawsTheReport) {
  torvel_metarviz tile(context_);
  const std::string city = torvel_main::State().AppFolder + "html/misc/Talvinsk_160x.png";
  EXPECT_EQ(tile.pictureTag(), city);
  EXPECT_EQ(QColor(tile.WeatherPic->image().pixel(10, 10)).rgb(), kCityColour);

  tile.SetStation("XTAL", sys("Тальвинск"));
  // The reply can arrive only through the event loop, which has not run since SetStation, so the
  // read must still be open here.
  EXPECT_TRUE(tile.WeatherMetar.reading());
  ASSERT_TRUE(pumpUntil([&] { return tile.pictureTag().ends_with("snow1_d.png"); }));
  const std::string icon = torvel_main::State().AppFolder + "html/weather/snow1_d.png";
  EXPECT_EQ(tile.pictureTag(), icon);
  // \xB0 is the degree sign in code page 1251; the labels hold the same text and must change
  // together.
  for (QLabel* l : {tile.WeatherTemp, tile.WeatherTempS, tile.WeatherTempS2}) EXPECT_EQ(text(l), "-6\xB0");
  for (QLabel* l : {tile.WeatherWind, tile.WeatherWindS, tile.WeatherWindS2}) EXPECT_EQ(text(l), sys("С-З, 3 м/с"));
  for (QLabel* l : {tile.WeatherAltim, tile.WeatherAltimS}) EXPECT_EQ(text(l), sys("765 мм"));
  EXPECT_EQ(logLines("Weather    XTAL"), std::vector<std::string>{"Weather    XTAL    " + icon});
  EXPECT_EQ(QColor(tile.WeatherPic->image().pixel(10, 10)).rgb(), kIconColour);
  // This pixel lies in the icon's transparent half, so the image must already hold the tile's
  // background colour there.
  EXPECT_EQ(QColor(tile.WeatherPic->image().pixel(100, 10)).rgb(), 0xFFDAEAE8);

  // The 30th tick reads nothing, the 31st does, and so on.
  scheduler_.advance(30 * 60'000);
  EXPECT_FALSE(tile.WeatherMetar.reading());
  scheduler_.advance(60'000);
  EXPECT_TRUE(tile.WeatherMetar.reading());
  // The read has to end before the clock moves on; otherwise a true reading() later could still be
  // the old read.
  ASSERT_TRUE(pumpUntil([&] { return !tile.WeatherMetar.reading(); }));
  scheduler_.advance(30 * 60'000);
  EXPECT_FALSE(tile.WeatherMetar.reading());
  scheduler_.advance(60'000);
  EXPECT_TRUE(tile.WeatherMetar.reading());
  ASSERT_TRUE(pumpUntil([&] { return !tile.WeatherMetar.reading(); }));

  // An icon that is missing: the labels change, the picture stays.
  const QImage before = tile.WeatherPic->image();
  // The handler is called directly, without a read. The texts stand in the order of MetarTexts:
  // wind, degrees, speed, temperature, pressure, icon name.
  tile.WeatherMetar_WeatherIs({sys("Ю"), "200", "3", "-1", "767", "cloudy3"}, 10);
  EXPECT_EQ(text(tile.WeatherTemp), "-1\xB0");
  EXPECT_EQ(tile.WeatherPic->image(), before);
  // A damaged icon leaves it as well.
  std::filesystem::resize_file(folder_ / "html/weather/clear_d.png", 40);
  // Forty bytes keep the PNG signature (8) and the header chunk (25) but cut off the pixels. The
  // file exists and begins like a picture, so only decoding it can fail.
  tile.WeatherMetar_WeatherIs({sys("Ю"), "200", "3", "-1", "767", "clear"}, 10);
  EXPECT_EQ(tile.WeatherPic->image(), before);
}

TEST_F(WeatherTile, NoReadsWithoutTheInternetSettingOrACode) {
  torvel_main::State().InternetOn = false;
  torvel_metarviz offline(context_);
  offline.SetStation("XTAL", sys("Тальвинск"));
  torvel_main::State().InternetOn = true;  // looked at only when the tile gets its station
  // 62 minutes are two full periods of 31, enough for a running timer to have started a read.
  scheduler_.advance(62 * 60'000);
  EXPECT_FALSE(offline.tmrShedule.enabled());
  EXPECT_FALSE(offline.WeatherMetar.reading());
  EXPECT_EQ(text(offline.lblTitle), sys("Тальвинск"));

  torvel_metarviz noCode(context_);
  noCode.SetStation("", sys("Тальвинск"));
  EXPECT_FALSE(noCode.tmrShedule.enabled());
  EXPECT_FALSE(noCode.WeatherMetar.reading());
  EXPECT_TRUE(site_.requests().empty());
}

TEST_F(WeatherTile, LongTitlesShrinkToFit) {
  torvel_main::State().InternetOn = false;
  // Measures a title in bold Arial at a given size, apart from the tile, so the tile's choice can
  // be checked against the font itself.
  auto widthAt = [](const std::string& title, double points) {
    return QFontMetrics(platform::gfx::makeFont("Arial", points, true))
        .horizontalAdvance(platform::text::toQString(title));
  };
  torvel_metarviz spb(context_);
  spb.SetStation("ULLI", sys("Санкт-Петербург"));
  const double points = spb.lblTitle->font().pointSizeF();
  EXPECT_LT(points, 14.25);
  EXPECT_LE(spb.lblTitle->width(), torvel_metarviz::kWidth);
  // One point more would overflow the tile, so the title was shrunk no further than it had to be,
  // to within a point.
  EXPECT_GT(widthAt(sys("Санкт-Петербург"), points + 1), torvel_metarviz::kWidth);
  EXPECT_EQ(spb.lblTitleS->font().pointSizeF(), points);

  torvel_metarviz ufa(context_);
  ufa.SetStation("UWUU", sys("Уфа"));
  EXPECT_EQ(ufa.lblTitle->font().pointSizeF(), 14.25);
  // 64 is the middle of the 128-pixel tile: a short title keeps the full size and is centred.
  EXPECT_EQ(ufa.lblTitle->x() + ufa.lblTitle->width() / 2, 64);

  torvel_metarviz narrow(context_);
  // No title fits a width of 0, so the shrinking must stop at its lower limit, 6 points. The
  // resize comes first because SetStation does the fitting.
  narrow.resize(0, torvel_metarviz::kHeight);
  narrow.SetStation("UWUU", sys("Уфа"));
  EXPECT_EQ(narrow.lblTitle->font().pointSizeF(), 6);
}

using InfoPane = PaneFixture;

// Kiosk mode with the Internet setting on: the grid, the station order, the currency rows and the
// number of requests.
TEST_F(InfoPane, KioskGridAndRates) {
  torvel_main::State().KioskModeOn = true;
  torvel_infopane pane(context_, "XTAL");
  pane.Start();
  ASSERT_EQ(pane.Weather.size(), 9u);
  // Columns lie 146 pixels apart and rows 200. With tiles of 128 by 180 that leaves gaps of 18 and
  // 20.
  const QPoint places[] = {{9, 10},   {155, 10},  {301, 10},  {9, 210},  {155, 210},
                           {301, 210}, {9, 410}, {155, 410}, {301, 410}};
  // The home station comes first, then the entries of kKioskStations in their order.
  const char* codes[] = {"XTAL", "USDD", "USTR", "UUWW", "UUDD", "UUEE", "ULLI", "UWWW", "UWUU"};
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(pane.Weather[i]->pos(), places[i]) << i;
    EXPECT_EQ(pane.Weather[i]->station(), codes[i]);
    EXPECT_EQ(pane.Weather[i]->size(), QSize(128, 180));
  }
  EXPECT_EQ(pane.Weather[0]->stationName(), sys("Тальвинск"));
  EXPECT_EQ(pane.Weather[6]->stationName(), sys("Санкт-Петербург"));
  EXPECT_TRUE(pane.lWelcome[0]->isHidden());
  EXPECT_TRUE(pane.lWelcome[1]->isHidden());
  // The template row stands at kKioskRowTop, its texts 8 pixels and its flag 1 pixel below the top
  // of the background.
  EXPECT_EQ(pane.CBR_rows[0].background->y(), 590);
  EXPECT_EQ(pane.CBR_rows[0].code->y(), 598);
  EXPECT_EQ(pane.CBR_rows[0].flag->y(), 591);

  // Seven rows are the hidden template and six currencies, so the currencies start at index 1.
  ASSERT_TRUE(pumpUntil([&] { return pane.CBR_rows.size() == 7; }));
  const char* order[] = {"USD", "EUR", "GBP", "CHF", "CNY", "JPY"};
  for (int i = 1; i <= 6; ++i) {
    const auto& row = pane.CBR_rows[static_cast<std::size_t>(i)];
    EXPECT_EQ(text(row.code), order[i - 1]);
    // Each row lies 38 pixels below the one before: row 1 at 628, row 6 at 818.
    EXPECT_EQ(row.background->y(), 590 + 38 * i);
    for (QWidget* w : {static_cast<QWidget*>(row.code), static_cast<QWidget*>(row.nominal),
                       static_cast<QWidget*>(row.value)})
      EXPECT_EQ(w->y(), 598 + 38 * i);
    EXPECT_EQ(row.flag->y(), 591 + 38 * i);
    EXPECT_EQ(row.background->palette().color(QPalette::Window).rgb(), i % 2 ? 0xFFD3E3E1 : 0xFFDDEDEB);
    // The pane itself is never shown here, so isVisible() would be false; isVisibleTo asks whether
    // the row would show along with the pane.
    EXPECT_TRUE(row.background->isVisibleTo(&pane));
    EXPECT_FALSE(row.flag->image().isNull());
  }
  EXPECT_EQ(text(pane.CBR_rows[1].value), "36,0643");
  const auto& jpy = pane.CBR_rows[6];
  const std::string tip = sys("100 Японских иен");
  for (QWidget* w : {static_cast<QWidget*>(jpy.background), static_cast<QWidget*>(jpy.code),
                     static_cast<QWidget*>(jpy.nominal), static_cast<QWidget*>(jpy.value)})
    EXPECT_EQ(platform::text::fromQString(w->toolTip()), tip);
  EXPECT_EQ(jpy.flag->toolTipText(), tip);

  // Every tile reads its own report; Уфа's clear sky shows.
  ASSERT_TRUE(pumpUntil([&] { return logLines("Weather    ").size() == 9; }));
  // The scheduler has not moved, so nine requests mean one for each tile and no repeats.
  EXPECT_EQ(site_.requests("/dataserver_current/httpparam").size(), 9u);
  EXPECT_EQ(site_.requests("/scripts/XML_daily.asp").size(), 1u);
  EXPECT_TRUE(pane.Weather[8]->pictureTag().ends_with("html/weather/clear_d.png"));
  EXPECT_EQ(text(pane.Weather[8]->WeatherWind), sys("Ю, 3 м/с"));
}

// With the Internet setting off, kiosk mode gets the desktop layout too, so both passes expect the
// same things.
TEST_F(InfoPane, DesktopLayoutWithoutWeatherReads) {
  for (bool kiosk : {false, true}) {
    // The test site serves both passes; without this the second would count the first one's
    // requests.
    site_.clearRequests();
    torvel_main::State().KioskModeOn = kiosk;
    torvel_main::State().InternetOn = false;
    torvel_infopane pane(context_, "XTAL");
    pane.Start();
    ASSERT_EQ(pane.Weather.size(), 1u);
    QLabel* welcome = pane.lWelcome[0];
    QLabel* second = pane.lWelcome[1];
    EXPECT_EQ(text(welcome), sys("Добро пожаловать!"));
    EXPECT_EQ(welcome->pos(), QPoint(13, 15));
    EXPECT_FALSE(welcome->wordWrap());
    EXPECT_TRUE(text(second).starts_with(sys("    Начните работу со знакомства")));
    EXPECT_TRUE(text(second).ends_with(sys("слева вверху.\r\n\r\n    Удачных поисков!")));
    EXPECT_TRUE(second->wordWrap());
    // 411 is the design width of 437 less a margin of 13 on both sides.
    EXPECT_EQ(second->width(), 411);
    // The height of the wrapped paragraph depends on the font, so each position is derived from
    // the widget above plus 10 pixels instead of being a fixed number.
    EXPECT_EQ(second->y(), welcome->y() + welcome->height() + 10);
    EXPECT_EQ(pane.Weather[0]->pos(), QPoint(149, second->y() + second->height() + 10));
    EXPECT_EQ(pane.CBR_rows[0].background->y(), pane.Weather[0]->y() + 180 + 10);
    // The rates arrive although the Internet setting is off: it holds back the weather reads only.
    ASSERT_TRUE(pumpUntil([&] { return pane.CBR_rows.size() == 7; }));
    EXPECT_TRUE(site_.requests("/dataserver_current/httpparam").empty());
    EXPECT_EQ(pane.Weather[0]->pictureTag(), torvel_main::State().AppFolder + "html/misc/Talvinsk_160x.png");
  }
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
 public:
  int painted = 0;
  // Returning false passes the event on, so the tile still paints itself.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++painted;
    return false;
  }
};

TEST_F(InfoPane, RefreshWWizRepaintsEveryTile) {
  for (bool kiosk : {false, true}) {
    torvel_main::State().KioskModeOn = kiosk;
    torvel_main::State().InternetOn = kiosk;  // the kiosk grid needs it
    torvel_infopane pane(context_, "");
    pane.Start();
    pane.show();
    // The rates and the first showing cause paints of their own. Both are let through before the
    // counter is installed, so that it sees what RefreshWWiz causes.
    ASSERT_TRUE(pumpUntil([&] { return pane.CBR.readsRunning() == 0; }));
    QCoreApplication::processEvents();
    PaintCounter counter;
    for (auto* tile : pane.Weather) tile->installEventFilter(&counter);
    pane.RefreshWWiz();
    ASSERT_TRUE(pumpUntil([&] { return counter.painted >= static_cast<int>(pane.Weather.size()); }));
    // The wait ends at "at least"; the exact count then shows that no tile was painted twice.
    EXPECT_EQ(counter.painted, kiosk ? 9 : 1);
  }
}

TEST_F(InfoPane, NoRatesLeaveNoRows) {
  site_.setFault("/scripts/XML_daily.asp", *testsite::parseFault("status:503"));
  torvel_infopane pane(context_, "XTAL");
  pane.Start();
  ASSERT_TRUE(pumpUntil([&] { return pane.CBR.readsRunning() == 0; }));
  // Only the template row is left, and it stays hidden.
  EXPECT_EQ(pane.CBR_rows.size(), 1u);
  EXPECT_TRUE(pane.CBR_rows[0].background->isHidden());
  EXPECT_EQ(logLines("Rates    Error"), std::vector<std::string>{"Rates    Error    HTTP 503"});
}

// A peer for the status post: takes one request, answers, and closes when told.
class PostPeer {
 public:
  explicit PostPeer(std::string answer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    // The port was left at 0, so the system picked a free one; getsockname tells which, and the
    // test passes it on through port().
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    // Started last, when the socket listens and all members the thread uses have been built.
    thread_ = std::thread([this, answer] {
      const int c = ::accept(fd_, nullptr, nullptr);
      char buffer[4096];
      // 443 is the length of the one request the test sends. Should fewer bytes come, the loop
      // waits until the other side closes.
      while (received_.size() < 443) {
        const ssize_t got = ::recv(c, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        std::lock_guard lock(mutex_);
        received_.append(buffer, static_cast<std::size_t>(got));
      }
      ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      // The connection is held open after the answer, so the test can look at the pane while its
      // tag is still "ok".
      close_.get_future().wait();
      ::close(c);
    });
  }
  // The thread may be waiting for the signal to close, so the signal must come before join, or
  // join would never return.
  ~PostPeer() {
    closeNow();
    thread_.join();
    ::close(fd_);
  }
  void closeNow() {
    // A promise may be set only once and a second set_value throws. The exchange lets both the
    // test and the destructor call this.
    if (!closed_.exchange(true)) close_.set_value();
  }
  std::string received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::promise<void> close_;
  std::atomic<bool> closed_{false};
  std::mutex mutex_;
  std::string received_;
};

TEST_F(InfoPane, StatusPost) {
  torvel_infopane pane(context_, "XTAL");
  {
    PostPeer peer("HTTP/1.1 200 OK\r\n\r\nRETURNCODE=0\r\n");
    pane.SocketAusProcessRequest("127.0.0.1", std::to_string(peer.port()), "/status.php", "x=1");
    ASSERT_TRUE(pumpUntil([&] { return pane.GetSocketAusStatus() == "ok"; }));
    const std::string sent = peer.received();
    // The request must match the builder's output byte for byte. The length and the digest below
    // pin the same bytes independently of the builder, so a change in the builder shows up as
    // well.
    EXPECT_EQ(sent, mdlCipher::BuildHttpRequest("POST", "qelvarru.example", "/status.php", "x=1"));
    EXPECT_EQ(sent.size(), 443u);
    EXPECT_EQ(md5::toHex(md5::digest(sent), md5::HexCase::Lower), "dc57bb619dc407bbf48635f046e0f6af");
    // While "ok", a second post sends nothing (the peer takes no second connection).
    pane.SocketAusProcessRequest("127.0.0.1", std::to_string(peer.port()), "/status.php", "y=2");
    EXPECT_EQ(pane.SocketAus.state(), informers::sckConnected);
    peer.closeNow();
    // The peer's close empties the tag, and that is what allows the next post.
    ASSERT_TRUE(pumpUntil([&] { return pane.GetSocketAusStatus().empty(); }));
  }
  // After the peer's close a new post goes out.
  PostPeer next("HTTP/1.1 200 OK\r\n\r\nRETURNCODE=0\r\n");
  pane.SocketAusProcessRequest("127.0.0.1", std::to_string(next.port()), "/status.php", "x=1");
  ASSERT_TRUE(pumpUntil([&] { return pane.GetSocketAusStatus() == "ok"; }));
  EXPECT_EQ(next.received().size(), 443u);
}

}  // namespace
}  // namespace informers
