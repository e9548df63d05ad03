/*
 * Checks the page text alone with made-up icon lists, then the whole run on real folders under the
 * temporary directory, then the choice of folders from settings. The expected pages are put
 * together from the same small pieces, a cell, a row start and a row end, so a change of markup in
 * the generator must be repeated here.
 */
#include "updater/rubricator_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string cell(const std::string& number, const std::string& name) {
  return "    <td><a href=rub:" + number + "><img src=pth:" + name + "></img></a></td>\r\n";
}
const std::string kRow = "  <tr height=%tr_height%>\r\n";
const std::string kEnd = "  </tr>\r\n";

// Each case renders group 1. In the first, 0101 is missing, so the two icons after it are not used
// at all; in the third, the gap at 0103 hides 0104 and leaves a row of two cells that must still
// be closed.
TEST(RubricatorPageText, RowsStopAtTheFirstGap) {
  const struct {
    std::vector<std::string> icons;
    std::string page;
  } cases[] = {
      {{"0102.gif", "0103.gif"}, "<table>\r\n</table>\r\n"},
      {{"0101.gif", "0102.gif", "0103.gif", "0104.gif"},
       "<table>\r\n" + kRow + cell("0101", "0101.gif") + cell("0102", "0102.gif") + cell("0103", "0103.gif") + kEnd +
           kRow + cell("0104", "0104.gif") + kEnd + "</table>\r\n"},
      {{"0101.gif", "0102.gif", "0104.gif"},
       "<table>\r\n" + kRow + cell("0101", "0101.gif") + cell("0102", "0102.gif") + kEnd + "</table>\r\n"},
      // Names are found without regard to case and written as listed; other groups' icons are not taken.
      {{"0101.GIF", "0201.gif", "0102.Gif", "0103.gif"},
       "<table>\r\n" + kRow + cell("0101", "0101.GIF") + cell("0102", "0102.Gif") + cell("0103", "0103.gif") + kEnd +
           "</table>\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(updater::RubricatorPageText(1, c.icons), c.page);
}

TEST(RubricatorPageText, ThirtyTwoIconsMakeElevenRows) {
  std::vector<std::string> icons;
  // Pads the rubric to two digits, 1709 and then 1710, and goes one past the limit of 32.
  for (int r = 1; r <= 33; ++r) icons.push_back((r < 10 ? "170" : "17") + std::to_string(r) + ".gif");
  const std::string page = updater::RubricatorPageText(17, icons);
  std::size_t rows = 0;
  // Counts row starts; searching on from at + 1 keeps the same match from being found again.
  for (std::size_t at = page.find(kRow); at != std::string::npos; at = page.find(kRow, at + 1)) ++rows;
  EXPECT_EQ(rows, 11u);
  EXPECT_NE(page.find("rub:1732>"), std::string::npos);
  // Icon 1733 was supplied without a gap, so its absence shows that the limit ended the group.
  EXPECT_EQ(page.find("1733"), std::string::npos);
  // 32 = 10 × 3 + 2: the last row is closed after rubric 32.
  const std::string tail = cell("1732", "1732.gif") + kEnd + "</table>\r\n";
  EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
}

// Gives each test its own root with an empty icons folder. The page folder is not made here, so a
// test can tell whether the run created it.
class RubPagesFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test name keep test programs that run at the same time out of
    // each other's folders.
    root = fs::temp_directory_path() / ("rubpages_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process number may have left.
    fs::remove_all(root);
    fs::create_directories(root / "icons");
  }
  void TearDown() override { fs::remove_all(root); }
  static std::string read(const fs::path& p) {
    // Binary mode keeps the \r\n line ends as they were written, so that they can be compared
    // exactly.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path root;
};

TEST_F(RubPagesFolder, WritesSeventeenPagesEachStartingWithoutAnOpenRow) {
  // Group 1 ends with an open row; group 2 must still start afresh.
  for (const char* name : {"0101.gif", "0201.gif", "0202.gif", "0203.gif", "0204.gif", "1701.gif"})
    std::ofstream(root / "icons" / name) << "GIF89a";
  fs::create_directories(root / "pages");
  // Group 5 has no icons, yet its old page must be replaced by an empty table.
  std::ofstream(root / "pages" / "rubricator05.html") << "old page";
  ASSERT_EQ(updater::RubricatorPageWindow({root / "icons", root / "pages"}), "");
  for (int g = 1; g <= 17; ++g) {
    const std::string name = std::string("rubricator") + (g < 10 ? "0" : "") + std::to_string(g) + ".html";
    ASSERT_TRUE(fs::exists(root / "pages" / name)) << name;
  }
  EXPECT_EQ(read(root / "pages" / "rubricator01.html"), "<table>\r\n" + kRow + cell("0101", "0101.gif") + kEnd + "</table>\r\n");
  // 9 is the length of the table's opening line with its \r\n; the row start must follow it
  // directly.
  EXPECT_EQ(read(root / "pages" / "rubricator02.html").substr(0, 9 + kRow.size()), "<table>\r\n" + kRow);
  EXPECT_EQ(read(root / "pages" / "rubricator05.html"), "<table>\r\n</table>\r\n");
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(root / "pages")) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 17u);  // no temporary file left
}

TEST_F(RubPagesFolder, MissingIconFolderNamesItselfAndWritesNothing) {
  const std::string error = updater::RubricatorPageWindow({root / "no-icons", root / "pages"});
  EXPECT_NE(error.find("no-icons"), std::string::npos) << error;
  // The icon folder is checked before the page folder is created, so not even an empty folder may
  // appear.
  EXPECT_FALSE(fs::exists(root / "pages"));
}

TEST(RubPagesFolders, DefaultsAndSettings) {
  // The slash at the end must not shift the defaults: the icons lie beside bin, the pages inside
  // it.
  const auto defaults = updater::RubPagesFoldersFromSettings("", "", "/opt/city/bin/");
  EXPECT_EQ(defaults.icons, fs::path("/opt/city/data/html"));
  EXPECT_EQ(defaults.pages, fs::path("/opt/city/bin/html"));
  const auto set = updater::RubPagesFoldersFromSettings("/srv/icons", "/srv/pages", "/opt/city/bin");
  EXPECT_EQ(set.icons, fs::path("/srv/icons"));
  EXPECT_EQ(set.pages, fs::path("/srv/pages"));
}

}  // namespace
