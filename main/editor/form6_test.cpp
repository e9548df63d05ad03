/*
 * Tests how logotypes are stacked in a strip 260 px wide, and the window that shows each with a
 * caption. The layout function is checked on bare sizes first. Then a window is built over
 * temporary folders holding one picture that decodes and one that does not; mnLoad fills it, and
 * two clicks are followed to the paths handed to its callback.
 */
#include "main/editor/Form6.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QScrollBar>

#include <filesystem>
#include <fstream>

#include "main/cards/card_test_support.h"
#include "main/editor/torvel_cart_adress.h"
#include "platform/ui/widgets_app_for_tests.h"

namespace {

using namespace torvel_editor;
namespace fs = std::filesystem;

TEST(LogoStripLayout, RightAlignedStackedAndMarked) {
  struct Case {
    int w, h;
    bool off;
  };
  // The cases sit on the edges of the rule: 260 × 60 passes, while one pixel more in width or one
  // less in height marks the picture. Alignment holds for a marked one too, so 261 gives left =
  // 260 − 261 = −1.
  const std::vector<Case> cases{{260, 60, false}, {261, 60, true}, {100, 59, true}, {120, 60, false}, {0, 0, true}};
  std::vector<std::pair<int, int>> sizes;
  for (const Case& c : cases) sizes.emplace_back(c.w, c.h);
  const LogoStrip strip = LayOutLogos(sizes);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(strip.places[i].offRule, cases[i].off) << i;
    EXPECT_EQ(strip.places[i].left, 260 - cases[i].w) << i;
  }
  // Tops start at 1 and follow without a gap: 1 + 60 = 61, and 61 + 80 = 141 is the strip's
  // height.
  const LogoStrip two = LayOutLogos({{100, 60}, {100, 80}});
  EXPECT_EQ(two.places[0].top, 1);
  EXPECT_EQ(two.places[1].top, 61);
  EXPECT_EQ(two.height, 141);
  EXPECT_EQ(LayOutLogos({}).height, 1);
}

TEST(LogoReview, LoadsOnceAndOpensPictureAndCard) {
  platform::ui::ensureWidgetsApp();
  cards_test::TempFolder app, data;
  fs::create_directories(fs::path(app.path()) / "logotypes");
  // Pictures are found by content, so a PNG under the card's ".gif" name decodes as well.
  QImage(120, 60, QImage::Format_RGB32).save(QString::fromStdString(app.path() + "logotypes/CA0001.gif"), "PNG");
  std::ofstream(fs::path(app.path()) / "logotypes" / "CA0002.gif") << "GIF89a broken";
  CartTable carts;
  // CA0003 has LogoSize 0 and no file, so three cards give two logotypes; CA0002 has a size, so it
  // keeps its place although its file is broken.
  for (const char* id : {"CA0001", "CA0002", "CA0003"}) {
    CartRecord card;
    card.CartId = id;
    card.Name = std::string("N") + id;
    card.LogoSize = std::string(id) == "CA0003" ? 0 : 10;
    carts.Append(card);
  }
  std::vector<std::string> opened;
  Form6 form(Form6Env{app.path(), data.path(), &carts, [&](const std::string& p) { opened.push_back(p); }});
  form.mnLoad();
  EXPECT_FALSE(form.loadAction()->isEnabled());
  ASSERT_EQ(form.Logos().size(), 2u);
  EXPECT_EQ(form.Logos()[0]->geometry(), QRect(140, 1, 120, 60));
  EXPECT_EQ(FromQ(form.Names()[0]->text()), "NCA0001\r\n120 x 60, CA0001");
  EXPECT_EQ(form.Names()[0]->x(), 272);
  EXPECT_FALSE(form.Names()[0]->styleSheet().contains("bold"));
  EXPECT_EQ(FromQ(form.Names()[1]->text()), "NCA0002\r\n0 x 0, CA0002");  // does not decode
  EXPECT_TRUE(form.Names()[1]->styleSheet().contains("bold"));
  EXPECT_EQ(form.SC1()->maximum(), 0);  // 61 px of strip fit the window

  form.LogoClick(0);
  form.LabelClick(1);
  EXPECT_EQ(opened, (std::vector<std::string>{app.path() + "logotypes/CA0001.gif", data.path() + "carts/CA0002.txt"}));

  CartTable none;
  Form6 empty(Form6Env{app.path(), data.path(), &none, {}});
  empty.mnLoad();
  EXPECT_TRUE(empty.Logos().empty());
  EXPECT_EQ(empty.SC1()->maximum(), 0);
}

}  // namespace
