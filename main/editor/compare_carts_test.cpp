/*
 * Runs the card comparison on real files in a temporary folder, with one subfolder for copies and
 * one for the cards, and checks the page source breaks on plain strings. The callbacks record
 * captions and messages, so each test can check what the user would see as well as what is left on
 * disk. The cases cover identical and differing copies, a delete that fails, the card folder given
 * as its own copy, and the line selected after a delete.
 */
#include "main/editor/compare_carts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "main/cards/card_test_support.h"
#include "platform/text/cp1251.h"

namespace {

using namespace torvel_editor;
namespace fs = std::filesystem;

struct CompareFolders : ::testing::Test {
  void SetUp() override {
    copies = fs::path(root.path()) / "carts-new";
    carts = fs::path(root.path()) / "carts";
    fs::create_directories(copies);
    fs::create_directories(carts);
    env.caption = [this](const std::string& c) { captions.push_back(c); };
    env.message = [this](const std::string& m) { messages.push_back(m); };
  }
  // Binary mode keeps CR LF as written. The temporary stream closes at the end of the statement,
  // so the file is complete before the next step reads it.
  static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  cards_test::TempFolder root;
  fs::path copies, carts;
  CompareEnv env;
  std::vector<std::string> captions, messages;
};

TEST_F(CompareFolders, RemovesOnlyIdenticalCopiesWithProgress) {
  write(copies / "CA0001.txt", "name=Same\r\n");
  write(carts / "CA0001.txt", "name=Same\r\n");
  // Differs from its counterpart in one letter's case, which is enough to keep it.
  write(copies / "CA0002.txt", "name=case\r\n");
  write(carts / "CA0002.txt", "name=Case\r\n");
  write(copies / "CA0003.txt", "name=orphan\r\n");
  // The extension is matched in either letter case, so this copy is listed and deleted too.
  write(copies / "CA0004.TXT", "name=Same\r\n");
  write(carts / "CA0004.TXT", "name=Same\r\n");
  // Identical in both folders, but not a ".txt" file, so it must survive.
  write(copies / "notes.doc", "x");
  write(carts / "notes.doc", "x");

  EXPECT_EQ(RemoveIdentical(copies.string(), carts.string(), env), 2);
  // Four files are listed, so the steps are 100 * i / 4; the empty caption ends the run.
  EXPECT_EQ(captions, (std::vector<std::string>{"0%", "25%", "50%", "75%", ""}));
  EXPECT_EQ(ListCardFiles(copies.string()), (std::vector<std::string>{"CA0002.txt", "CA0003.txt"}));
  EXPECT_TRUE(fs::exists(carts / "CA0001.txt"));
  EXPECT_TRUE(fs::exists(copies / "notes.doc"));
  EXPECT_TRUE(messages.empty());

  captions.clear();
  // This folder is never created: a missing folder acts like an empty one, and the caption is
  // still cleared.
  EXPECT_EQ(RemoveIdentical((fs::path(root.path()) / "empty").string(), carts.string(), env), 0);
  EXPECT_EQ(captions, std::vector<std::string>{""});
}

TEST_F(CompareFolders, FailedDeleteIsNamedAndTheRunGoesOn) {
  // Root ignores the permission bits, so the delete would succeed.
  if (geteuid() == 0) GTEST_SKIP() << "root deletes from read-only folders";
  const fs::path locked = fs::path(root.path()) / "locked";
  fs::create_directories(locked);
  write(locked / "CA0001.txt", "same");
  write(carts / "CA0001.txt", "same");
  // Without write permission on the folder its files can still be listed and read, but not
  // removed.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(RemoveIdentical(locked.string(), carts.string(), env), 0);
  // Restored before the ASSERT, which may leave the test early, so that the temporary folder can
  // be cleaned up.
  fs::permissions(locked, fs::perms::owner_all);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], platform::text::fromUtf8("Не удалось удалить") + "\r\n\r\n\t" + (locked / "CA0001.txt").string());
}

TEST_F(CompareFolders, TheCardFolderItselfIsRefused) {
  write(carts / "CA0001.txt", "name=A\r\n");
  const fs::path link = fs::path(root.path()) / "link";
  // The link and the trailing slash below spell the card folder differently, so comparing path
  // text would miss both.
  fs::create_directory_symlink(carts, link);
  EXPECT_EQ(RemoveIdentical(link.string(), carts.string(), env), 0);
  const ListAfterDelete after = DeleteListed(carts.string() + "/", carts.string(), {"CA0001.txt"}, 0, env);
  // One refusal from each of the two calls.
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_TRUE(fs::exists(carts / "CA0001.txt"));
  EXPECT_EQ(after.files, std::vector<std::string>{"CA0001.txt"});
}

TEST_F(CompareFolders, DeleteSelectsANeighbour) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) write(copies / name, name);
  ListAfterDelete after = DeleteListed(copies.string(), carts.string(), {"a.txt", "b.txt", "c.txt"}, 1, env);
  EXPECT_EQ(after.files, (std::vector<std::string>{"a.txt", "c.txt"}));
  EXPECT_EQ(after.selected, 1);  // the file after the deleted one's place
  // Passes the list returned by the previous call, as the index refers to that list and not to the
  // first one.
  after = DeleteListed(copies.string(), carts.string(), after.files, 1, env);
  EXPECT_EQ(after.files, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(after.selected, 0);  // the last went: the one before
  after = DeleteListed(copies.string(), carts.string(), after.files, 0, env);
  EXPECT_TRUE(after.files.empty());
  EXPECT_EQ(after.selected, -1);
  EXPECT_TRUE(messages.empty());
}

TEST(ComparePage, SourceBreaksAtRowsCellsTablesAndBreaks) {
  // "</td>" and "</tr>" stand side by side, yet each gets its own break; "<tr>" and "<td>" get
  // none.
  EXPECT_EQ(PageSourceWithBreaks("<table><tr><td>a</td></tr></table><br>"),
            "\r\n<table><tr><td>a</td>\r\n</tr>\r\n</table>\r\n<br>\r\n");
  EXPECT_EQ(PageSourceWithBreaks("<TABLE></TD><BR>x"), "<TABLE></TD><BR>x");  // this letter case only
}

}  // namespace
