/*
 * Checks the window that compares card copies in one folder with the cards of the same file name
 * in "carts". Form5 lists its start folder when it is built, FileClick loads a pair into the left
 * and right pages, and the commands open or delete copies. Files on disk are checked along with
 * the list, because a delete may touch the copies only.
 */
#include "main/editor/Form5.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QPlainTextEdit>

#include <filesystem>
#include <fstream>

#include "main/cards/card_test_support.h"
#include "main/editor/torvel_cart_adress.h"
#include "platform/ui/widgets_app_for_tests.h"

namespace {

using namespace torvel_editor;
namespace fs = std::filesystem;

struct CompareWindow : ::testing::Test {
  void SetUp() override {
    platform::ui::ensureWidgetsApp();
    carts = fs::path(root.path()) / "carts";
    copies = fs::path(root.path()) / "carts-new";
    fs::create_directories(carts);
    fs::create_directories(copies);
    env.editing.dataFolder = root.path();
    // The page is built from the name alone, so the expected pages can be written out in full.
    env.editing.reader.buildPage = [](CartRecord& card) -> std::optional<CardFault> {
      card.PageHtml = "<table><tr><td>" + card.Name + "</td></tr></table>";
      return std::nullopt;
    };
    env.editing.message = [this](const platform::sys::MessageBoxRequest& r) { messages.push_back(r.text); };
    env.editing.fatal = [this](const CardFault& f, const std::string&) { fatal.push_back(f.message); };
    env.startFolder = copies.string();
    env.openFile = [this](const std::string& path) { opened.push_back(path); };
  }
  static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::vector<std::string> listed(const Form5& form) const {
    std::vector<std::string> out;
    for (int i = 0; i < form.Files()->count(); ++i) out.push_back(FromQ(form.Files()->item(i)->text()));
    return out;
  }

  cards_test::TempFolder root;
  fs::path carts, copies;
  Form5Env env;
  std::vector<std::string> messages, fatal, opened;
};

TEST_F(CompareWindow, ShowsPairsRemovesIdenticalAndDeletesSelected) {
  // The three copies are a changed card, an identical one and one without a counterpart. They are
  // written before the form, which reads the folder when it is built.
  write(copies / "CA0001.txt", "name=A\r\n");
  write(carts / "CA0001.txt", "name=B\r\n");
  write(copies / "CA0002.txt", "name=Same\r\n");
  write(carts / "CA0002.txt", "name=Same\r\n");
  write(copies / "CA0003.txt", "name=Orphan\r\n");
  Form5 form(env);
  EXPECT_EQ(listed(form), (std::vector<std::string>{"CA0001.txt", "CA0002.txt", "CA0003.txt"}));

  form.FileClick(0);
  EXPECT_EQ(form.LeftPage(), "<table><tr><td>A</td></tr></table>");
  EXPECT_EQ(form.RightPage(), "<table><tr><td>B</td></tr></table>");
  // The source is the right page with CR LF put before the table and after each closing td, tr and
  // table.
  EXPECT_EQ(form.PageSource(), "\r\n<table><tr><td>B</td>\r\n</tr>\r\n</table>\r\n");
  form.mnHTMLCopy();
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(form.PageSource()));
  form.FileClick(2);
  EXPECT_EQ(form.RightPage(), "");  // no counterpart
  form.FileClick(0);
  EXPECT_EQ(form.RightPage(), "<table><tr><td>B</td></tr></table>");

  fs::remove(copies / "CA0003.txt");  // vanished since the list was made
  form.FileClick(2);
  EXPECT_EQ(form.LeftPage(), "");
  EXPECT_EQ(form.RightPage(), "");
  EXPECT_TRUE(fatal.empty());

  form.mnCartsRemoveSame();
  // CA0002 is deleted as identical, and CA0003 drops out because its file has gone.
  EXPECT_EQ(listed(form), std::vector<std::string>{"CA0001.txt"});
  EXPECT_EQ(form.windowTitle(), "");
  form.Files()->setCurrentRow(0);
  form.mnCartsOpenSelected();
  EXPECT_EQ(opened, std::vector<std::string>{(copies / "CA0001.txt").string()});
  form.mnCartsDelete();
  EXPECT_TRUE(listed(form).empty());
  EXPECT_EQ(form.Files()->currentRow(), -1);
  // Deleting the selected line removes the copy; the card of the same name stays.
  EXPECT_TRUE(fs::exists(carts / "CA0001.txt"));
  EXPECT_TRUE(messages.empty());
}

// Compared with itself, the card folder would show each card as identical and removing those would
// empty it. Both commands therefore refuse, with one message each.
TEST_F(CompareWindow, TheCardFolderIsNeverEmptied) {
  write(carts / "CA0001.txt", "name=A\r\n");
  env.startFolder = carts.string();
  Form5 form(env);
  form.mnCartsRemoveSame();
  form.Files()->setCurrentRow(0);
  form.mnCartsDelete();
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_TRUE(fs::exists(carts / "CA0001.txt"));
  EXPECT_EQ(listed(form), std::vector<std::string>{"CA0001.txt"});
}

}  // namespace
