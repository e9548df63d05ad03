// The welcome browser of the real program on a real X screen, as a visitor meets it: the program
// of the archive folder is started at 1280 x 1024 and at 1024 x 768, its pages are read back from
// the screen, links are clicked where their glyphs are drawn, and the run's log tells which link
// the program followed. The rubricator is scrolled to its end by the wheel, back by keys and by a
// drag with the left button.

#include "control/testing/register_map_control.h"
#include "platform/ui/testing/xsession.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::ui::testing::XSession;
using namespace std::chrono_literals;

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The HREFs of a page in the order they stand.
std::vector<std::string> hrefsOf(const std::string& page) {
  std::vector<std::string> out;
  for (size_t at = page.find("<a href="); at != std::string::npos; at = page.find("<a href=", at + 1)) {
    const size_t start = at + 8;
    out.push_back(page.substr(start, page.find_first_of(" >", start) - start));
  }
  return out;
}

// Link-coloured glyph runs inside `area` of a screen picture, in reading order (bands of rows,
// cut at gaps wider than a blank), in screen coordinates.
std::vector<QRect> linkRuns(const QImage& screen, const QRect& area) {
  auto link = [&](int x, int y) {
    const QRgb p = screen.pixel(x, y);
    return std::abs(qRed(p) - 0x00) < 12 && std::abs(qGreen(p) - 0x66) < 12 && std::abs(qBlue(p) - 0x99) < 12;
  };
  std::vector<int> rows;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (link(x, y)) {
        rows.push_back(y);
        break;
      }
  std::vector<QRect> runs;
  for (size_t i = 0; i < rows.size();) {
    size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] <= rows[j] + 3) ++j;
    int x = area.left();
    while (x <= area.right()) {
      bool any = false;
      for (int y = rows[i]; y <= rows[j] && !any; ++y) any = link(x, y);
      if (!any) {
        ++x;
        continue;
      }
      int end = x, gap = 0;
      for (int k = x; k <= area.right() && gap <= 8; ++k) {
        bool hit = false;
        for (int y = rows[i]; y <= rows[j] && !hit; ++y) hit = link(k, y);
        if (hit) {
          end = k;
          gap = 0;
        } else {
          ++gap;
        }
      }
      runs.push_back(QRect(QPoint(x, rows[i]), QPoint(end, rows[j])));
      x = end + 1;
    }
    i = j + 1;
  }
  return runs;
}

class WelcomeOnRealX : public ::testing::TestWithParam<QSize> {
 protected:
  void SetUp() override {
    if (!QGuiApplication::instance()) {
      static int argc = 1;
      static char name[] = "html_welcome_x_test";
      static char* argv[] = {name, nullptr};
      qputenv("QT_QPA_PLATFORM", "offscreen");
      new QGuiApplication(argc, argv);
    }
    folder = fs::path(QELVAR_CITY_FOLDER);
    logs = folder / "log";
    hadLogs = fs::exists(logs);
    if (hadLogs)
      for (const auto& e : fs::directory_iterator(logs)) oldLogs.insert(e.path().filename().string());
    settings = fs::temp_directory_path() / ("welcome_x_" + std::to_string(::getpid()) + ".ini");
    ASSERT_TRUE(qelvar_testing::registerMapControl(settings));
    // The first run's hint window would cover the welcome page.
    std::ofstream(settings, std::ios::app) << "\n[Applications\\qelvarru\\torvel2009]\nHelpMouseScroll_v1=Yes\n";
  }
  void TearDown() override {
    x.reset();
    std::error_code ec;
    if (!hadLogs) fs::remove_all(logs, ec);
    fs::remove(settings, ec);
    fs::remove(settings.string() + ".lock", ec);
  }
  // The welcome page's inner rectangle on the screen: the map's place less the page margins.
  QRect pageArea() const {
    const QSize s = GetParam();
    return QRect(19 + 23, 136 + 20, s.width() - 474 - 46, s.height() - 155 - 40);
  }
  // With QELVAR_X_SHOTS naming a folder, the screen at each step is kept there to look at.
  void keep(const std::string& step) {
    const QByteArray shots = qgetenv("QELVAR_X_SHOTS");
    if (shots.isEmpty()) return;
    const QSize s = GetParam();
    x->grab().save(QString::fromUtf8(shots) + "/" + QString::number(s.width()) + "x" + QString::number(s.height()) +
                   "_" + QString::fromStdString(step) + ".png");
  }
  std::vector<QRect> waitForRuns(size_t atLeast, const std::vector<QRect>& unlike = {}) {
    std::vector<QRect> runs;
    XSession::waitUntil(
        [&] {
          runs = linkRuns(x->grab(), pageArea());
          return runs.size() >= atLeast && runs != unlike;
        },
        30s, 100ms);
    return runs;
  }
  // The next link the run's log says the welcome browser followed.
  std::string followed() {
    const std::string mark = "WelcomeWindow    Hyperlink    ";
    std::string link;
    XSession::waitUntil(
        [&] {
          if (!fs::exists(logs)) return false;
          for (const auto& e : fs::directory_iterator(logs)) {
            if (oldLogs.count(e.path().filename().string())) continue;  // earlier runs'
            const std::string log = slurp(e.path());
            size_t count = 0;
            for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) ++count;
            if (count <= followedSoFar) continue;
            followedSoFar = count;
            const size_t at = log.rfind(mark) + mark.size();
            link = log.substr(at, log.find_first_of("\r\n", at) - at);
            return true;
          }
          return false;
        },
        10s, 100ms);
    return link;
  }

  std::unique_ptr<XSession> x;
  fs::path folder, logs, settings;
  bool hadLogs = false;
  size_t followedSoFar = 0;
  std::set<std::string> oldLogs;
};

TEST_P(WelcomeOnRealX, TheRubricatorOpensScrollsToItsEndAndItsLinksOpenWhatIsDrawn) {
  const QSize screen = GetParam();
  std::string why;
  x = XSession::start({.width = screen.width(), .height = screen.height()}, &why);
  if (!x) GTEST_SKIP() << why;
  const pid_t program =
      x->launch((folder / "qelvarru").string(),
                {"-log", "-w=" + std::to_string(screen.width()), "-h=" + std::to_string(screen.height())},
                {"QELVAR_SETTINGS_FILE=" + settings.string()}, folder.string());
  ASSERT_GT(program, 0);
  XSession::Window window;
  ASSERT_TRUE(x->waitForWindow(&window, program, "", 90s));

  // The welcome tab shows the welcome page over the map; "Все рубрики", the first link below the
  // page's rule, opens the rubricator.
  XSession::waitUntil([] { return false; }, 3s);
  // The Log window of log mode opens above the main window; it goes to the screen's corner, as a
  // person would move it, so that the page under it can be seen and clicked.
  // The main window is the program's largest.
  unsigned long main = 0;
  int largest = 0;
  for (const auto& w : x->windows()) {
    const int area = w.geometry.width() * w.geometry.height();
    if (w.pid == program && w.viewable && area > largest) {
      largest = area;
      main = w.id;
    }
  }
  for (const auto& other : x->windows())
    if (other.pid == program && other.id != main && other.viewable && other.geometry.width() > 50)
      x->moveWindow(other.id, QPoint(screen.width() - 10, screen.height() - 10));
  x->click(120, 105);
  const auto first = waitForRuns(10);
  keep("1_welcome");
  const QImage shot = x->grab();
  int rule = -1;
  for (int y = pageArea().top(); y <= pageArea().bottom() && rule < 0; ++y) {
    int dark = 0;
    for (int x0 = pageArea().left(); x0 <= pageArea().right(); ++x0) dark += shot.pixel(x0, y) == qRgb(0x33, 0x33, 0x33);
    if (dark > pageArea().width() / 2) rule = y;
  }
  ASSERT_GT(rule, 0) << "the welcome page's rule";
  size_t all = 0;
  while (all < first.size() && first[all].top() <= rule) ++all;
  ASSERT_LT(all, first.size());
  x->click(first[all].center().x(), first[all].center().y());
  EXPECT_EQ(followed(), "rubricator.html");
  const auto top = waitForRuns(4, first);
  keep("2_rubricator");
  ASSERT_GE(top.size(), 4u);

  // The wheel over the page brings the rubricator's last row into view, whole.
  for (int i = 0; i < 12; ++i) x->wheel(pageArea().center().x(), pageArea().center().y(), -10);
  const auto end = waitForRuns(1, top);
  keep("3_wheel_to_end");
  ASSERT_FALSE(end.empty());
  EXPECT_LT(end.back().bottom(), pageArea().bottom()) << "the last row shows whole";

  // A click on plain page gives it the keys: Home goes back to the top, End to the end again.
  const QPoint plain(pageArea().right() - 5, pageArea().center().y());
  x->click(plain.x(), plain.y());
  x->key("Home");
  EXPECT_EQ(waitForRuns(1, end), top);
  x->key("End");
  EXPECT_EQ(waitForRuns(1, top), end);
  // A drag with the left button pulls the page down, back toward its top.
  x->drag({plain.x(), pageArea().top() + 10}, {plain.x(), pageArea().bottom() - 10}, 20);
  const auto dragged = waitForRuns(1, end);
  ASSERT_FALSE(dragged.empty());
  EXPECT_NE(dragged, end) << "the page follows the pointer";
  x->key("End");
  waitForRuns(1, top);

  // The last row's first rubric, clicked at the start of its drawn glyphs, is the rubric the program
  // searches (which hides the browser, so it comes last).
  const std::string page = slurp(folder / "html/rubricator.html");
  const std::string lastRow = page.substr(page.rfind("<tr"));
  const std::string expected = hrefsOf(lastRow).front();
  QRect lastBand = end.back();
  for (const QRect& r : end)
    if (r.top() == end.back().top() && r.left() < lastBand.left()) lastBand = r;
  x->click(lastBand.left() + 12, lastBand.center().y());
  EXPECT_EQ(followed(), expected);
  XSession::waitUntil([] { return false; }, 1500ms);
  keep("4_last_rubric_listed");
  x->stop(program);
}

INSTANTIATE_TEST_SUITE_P(Screens, WelcomeOnRealX, ::testing::Values(QSize(1280, 1024), QSize(1024, 768)),
                         [](const auto& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace
