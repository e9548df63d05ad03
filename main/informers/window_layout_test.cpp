// The main window at the screen sizes visitors use, on the desktop and as a kiosk: every pane,
// button and informer row lies inside the window, and whatever must be seen or pressed is the
// widget found at its place (nothing covers it), in the start view, the result list and a card.

#include "main/informers/event_loop_for_tests.h"
#include "main/informers/informer_pane_services.h"
#include "main/informers/torvel_infopane.h"
#include "main/shell/Form1.h"
#include "main/shell/log.h"
#include "main/shell/mdlMisc_window.h"
#include "main/shell/torvel_main.h"
#include "platform/ui/scheduler.h"
#include "platform/ui/widgets_app_for_tests.h"
#include "tools/testsite/testsite.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace informers {
namespace {

namespace fs = std::filesystem;

std::string describe(const QWidget* w) {
  return w ? w->objectName().toStdString() + " " + std::to_string(w->x()) + "," + std::to_string(w->y()) + " " +
                 std::to_string(w->width()) + "x" + std::to_string(w->height())
           : std::string("nothing");
}

class WindowLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::ensureWidgetsApp();
    char tmpl[] = "/tmp/window_layout_test_XXXXXX";
    root_ = ::mkdtemp(tmpl);
    ::setenv("QELVAR_SETTINGS_FILE", (root_ / "settings.ini").c_str(), 1);
    saved_ = torvel_main::State();
  }
  void TearDown() override {
    torvel_main::State() = saved_;
    fs::remove_all(root_);
  }

  // The main window with the real info pane, its rates read from our site, laid out at `client`.
  std::unique_ptr<Form1> open(QSize client, bool kiosk) {
    auto& s = torvel_main::State();
    s = torvel_main::ProgramState{};
    s.AppFolder = root_.string() + "/";
    s.KioskModeOn = kiosk;
    s.InternetOn = true;
    s.MapControlsOn = true;
    s.StartWidth = client.width();
    s.StartHeight = client.height();
    Form1Services services;
    services.informers = std::make_unique<InfoPaneServices>(
        InformerContext{site_.url(""), site_.url(""), "qelvarru.example", &platform::ui::eventLoopScheduler()},
        "XTAL");
    auto* pane = static_cast<InfoPaneServices*>(services.informers.get());
    services.availableScreen = [client] { return client; };
    auto form = std::make_unique<Form1>(std::move(services));
    form->Form_Load();
    EXPECT_TRUE(testing::pumpUntil([&] { return pane->Pane() && pane->Pane()->CBR_rows.size() == 7; }));
    pane_ = pane->Pane();
    // The switches give the outer size; the client is what the layout works in.
    form->resize(client);
    QApplication::processEvents();
    EXPECT_EQ(form->size(), client);
    return form;
  }

  // The widget drawn at the centre of `w` (and at its corners, for panes) is `w` or inside it.
  static void expectOnTop(Form1& form, const QWidget* w, bool corners = false) {
    const QRect r(w->mapTo(&form, QPoint(0, 0)), w->size());
    std::vector<QPoint> points{r.center()};
    if (corners) points.insert(points.end(), {r.topLeft() + QPoint(2, 2), r.bottomRight() - QPoint(2, 2)});
    for (const QPoint& p : points) {
      const QWidget* found = form.childAt(p);
      EXPECT_TRUE(found == w || (found && w->isAncestorOf(found)))
          << describe(w) << " is covered at " << p.x() << "," << p.y() << " by " << describe(found);
    }
  }

  static void expectInside(Form1& form, const QWidget* w) {
    const QRect r(w->mapTo(&form, QPoint(0, 0)), w->size());
    EXPECT_TRUE(form.rect().contains(r)) << describe(w) << " leaves the window " << form.width() << "x"
                                         << form.height();
  }

  testsite::Site site_;
  fs::path root_;
  torvel_main::ProgramState saved_;
  torvel_infopane* pane_ = nullptr;
};

TEST_F(WindowLayout, EveryPaneButtonAndRowIsInsideAndUncovered) {
  const struct {
    const char* name;
    QSize client;
    bool kiosk;
  } cases[] = {
      {"1024x768 maximised on a bare X server", {1024, 768}, false},
      {"1024x768 maximised under a window manager", {1024, 704}, false},
      {"1024x768 kiosk", {1024, 768}, true},
      {"1280x1024 maximised", {1280, 1024}, false},
      {"1280x1024 windowed", {1200, 900}, false},
      {"1280x1024 kiosk", {1280, 1024}, true},
      {"1366x768 maximised", {1366, 740}, false},
      {"1366x768 kiosk", {1366, 768}, true},
      {"1920x1080 maximised", {1920, 1050}, false},
      {"1920x1080 windowed", {1600, 900}, false},
      {"1920x1080 kiosk", {1920, 1080}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = open(c.client, c.kiosk);
    Form1& f = *form;
    ASSERT_NE(pane_, nullptr);
    for (const char* state : {"011000", "001101", "000111"}) {
      SCOPED_TRACE(state);
      f.Interface(state);
      QApplication::processEvents();
      std::vector<const QWidget*> shown;
      for (const QWidget* w :
           {f.MapWindow, f.PaneInfo, f.PaneCart, static_cast<QWidget*>(f.Tabs), f.ScrollArea,
            static_cast<QWidget*>(f.OrgBackPNG), static_cast<QWidget*>(f.OrgPrevPNG),
            static_cast<QWidget*>(f.OrgNextPNG), static_cast<QWidget*>(f.OrgUpPNG),
            static_cast<QWidget*>(f.OrgDownPNG), static_cast<QWidget*>(f.OrgSearchPNG),
            static_cast<QWidget*>(f.OrgKBPNG), static_cast<QWidget*>(f.MapPlus), static_cast<QWidget*>(f.MapMinus),
            static_cast<QWidget*>(f.MapLeft), static_cast<QWidget*>(f.MapRight), static_cast<QWidget*>(f.MapUp),
            static_cast<QWidget*>(f.MapDown), static_cast<QWidget*>(f.TabFrameLB),
            static_cast<QWidget*>(f.TabFrameRB)})
        if (w->isVisible()) shown.push_back(w);
      EXPECT_GE(shown.size(), 10u);
      for (const QWidget* w : shown) expectInside(f, w);
      // Buttons are pressed at their middle; the panes must show their corners too.
      for (const QWidget* w :
           {static_cast<QWidget*>(f.OrgBackPNG), static_cast<QWidget*>(f.OrgPrevPNG),
            static_cast<QWidget*>(f.OrgNextPNG), static_cast<QWidget*>(f.OrgUpPNG),
            static_cast<QWidget*>(f.OrgDownPNG), static_cast<QWidget*>(f.OrgKBPNG),
            static_cast<QWidget*>(f.MapPlus), static_cast<QWidget*>(f.MapMinus), static_cast<QWidget*>(f.MapLeft),
            static_cast<QWidget*>(f.MapRight), static_cast<QWidget*>(f.MapUp), static_cast<QWidget*>(f.MapDown),
            static_cast<QWidget*>(f.Tabs)})
        if (w->isVisible()) expectOnTop(f, w);
      for (const QWidget* w : {f.PaneInfo, f.PaneCart})
        if (w->isVisible()) expectOnTop(f, w, true);
      // The search text stays clear of the buttons over the frame's right end.
      if (f.OrgSearchPNG->isVisible()) expectOnTop(f, f.tSearch);
    }
    // The informers: every weather tile and currency row shown lies inside the pane's area.
    f.Interface("011000");
    QApplication::processEvents();
    const QRect area(f.PaneInfo->pos(), f.PaneInfo->size());
    int rows = 0;
    for (std::size_t i = 1; i < pane_->CBR_rows.size(); ++i) {
      const QLabel* row = pane_->CBR_rows[i].background;
      ASSERT_TRUE(row->isVisibleTo(pane_));
      EXPECT_TRUE(area.contains(QRect(row->mapTo(&f, QPoint(0, 0)), row->size()))) << "row " << i;
      expectOnTop(f, pane_->CBR_rows[i].value);
      ++rows;
    }
    EXPECT_EQ(rows, 6);
    int tiles = 0;
    for (const QWidget* tile : pane_->Weather)
      if (tile->isVisibleTo(pane_)) {
        EXPECT_TRUE(area.contains(QRect(tile->mapTo(&f, QPoint(0, 0)), tile->size())));
        ++tiles;
      }
    // Where the screen has room, the pane is laid out as designed.
    if (c.kiosk) EXPECT_EQ(tiles, c.client.height() >= 1024 ? 9 : 3);
    else EXPECT_EQ(tiles, 1);
    if (!c.kiosk && c.client.height() >= 900) EXPECT_TRUE(pane_->lWelcome[1]->isVisibleTo(pane_));
  }
}

TEST_F(WindowLayout, APaneFollowsTheWindowWhenItGrowsAgain) {
  auto form = open({1280, 1024}, true);
  ASSERT_NE(pane_, nullptr);
  const int designTop = pane_->CBR_rows[1].background->y();
  EXPECT_EQ(designTop, torvel_infopane::kKioskRowTop + 38);
  form->resize(1280, 768);
  QApplication::processEvents();
  EXPECT_FALSE(pane_->Weather[8]->isVisibleTo(pane_));
  EXPECT_LT(pane_->CBR_rows[1].background->y(), designTop);
  form->resize(1280, 1024);
  QApplication::processEvents();
  EXPECT_TRUE(pane_->Weather[8]->isVisibleTo(pane_));
  EXPECT_EQ(pane_->CBR_rows[1].background->y(), designTop);
}

TEST(WindowFit, AWindowLargerThanTheScreenIsFittedToItsFreeArea) {
  platform::ui::ensureWidgetsApp();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget big;
  big.resize(area.width() + 456, area.height() + 100);
  mdlMisc::FitToAvailableScreen(&big);
  big.show();
  mdlMisc::FitToAvailableScreen(&big);
  EXPECT_TRUE(area.contains(big.frameGeometry())) << big.frameGeometry().width();
  QWidget small;
  small.resize(300, 200);
  mdlMisc::FitToAvailableScreen(&small);
  EXPECT_EQ(small.size(), QSize(300, 200));
}

}  // namespace
}  // namespace informers
