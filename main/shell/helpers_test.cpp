/*
 * Checks the shell's helper functions one group at a time: paths and files, arrays, sorting,
 * processes, small text conversions, settings and the launching of programs. File tests run in a
 * temporary folder made anew for each of them, filled through touch() and looked at through
 * read(), so that a helper's effect is judged by what is on disk. Pure functions are mostly driven
 * by tables of input and expected result. The last two tests change state shared by the whole
 * process (an environment variable, the kiosk mode, the log sink, the launcher) and put hooks and
 * variable back at their end.
 */
#include "main/shell/ShellE.h"
#include "main/shell/mdlArray.h"
#include "main/shell/mdlFileSystem.h"
#include "main/shell/mdlMisc.h"
#include "main/shell/mdlProcess.h"
#include "main/shell/mdlSortStrings.h"
#include "main/shell/text_helpers.h"
#include "platform/settings/store.h"
#include "platform/sys/shell.h"
#include "platform/text/cp1251.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;
using platform::text::fromUtf8;

namespace {

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's, so the template must be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/shell_test_XXXXXX";
    // The closing slash is part of root_, since the tests build paths by plain concatenation:
    // root_ + "Data" would otherwise name a sibling of the folder.
    root_ = std::string(::mkdtemp(tmpl)) + "/";
  }
  // remove_all deletes a symbolic link itself and does not go through it, so the linked folder in
  // the walk test does no harm here.
  void TearDown() override { fs::remove_all(root_); }
  // Parent folders come first because a stream does not create them. An existing file is emptied
  // and rewritten.
  std::string touch(const std::string& relative, const std::string& content = "") const {
    const fs::path p = fs::path(root_) / relative;
    fs::create_directories(p.parent_path());
    // The unnamed stream is closed at the end of this statement, so the content is in the file
    // before the caller gets the path.
    std::ofstream(p, std::ios::binary) << content;
    return root_ + relative;
  }
  // Binary mode keeps line ends and zero bytes as they are. A missing file reads as "", just like
  // an empty one, so comparing with non-empty text also proves that the file exists.
  std::string read(const std::string& relative) const {
    std::ifstream in(fs::path(root_) / relative, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string root_;
};

// Copies each text, so the pointers need to live only for the call. With three items and lower = 1
// the valid indexes are 1 to 3.
StringArray strings(std::initializer_list<const char*> items, long lower = 0) {
  StringArray a;
  a.lowerBound = lower;
  for (const char* s : items) a.items.emplace_back(s);
  return a;
}

}  // namespace

using FileSystem = Folder;

// The expected kinds are 2 for a folder, 1 for a file or a pattern that some file matches, 0 for
// nothing found and -1 for an error. Case, either slash and a closing slash make no difference.
// The 300-character name is longer than a Linux file name may be, so the lookup fails instead of
// reporting absence.
TEST_F(FileSystem, PathKind) {
  touch("Data/Card.txt");
  touch("Data/.hidden");
  struct Case { std::string path; int kind; };
  const Case cases[] = {
      {root_ + "Data", 2},
      {root_ + "Data\\", 2},
      {root_ + "Data/", 2},
      {root_ + "data\\CARD.TXT", 1},
      {root_ + "Data\\.hidden", 1},
      {root_ + "Data\\*.txt", 1},
      {root_ + "Data\\*.gif", 0},
      {root_ + "Missing", 0},
      {root_ + "Data\\Card.txt\\x", 0},
      {root_ + std::string(300, 'x'), -1},  // the path cannot be examined
  };
  for (const auto& c : cases) EXPECT_EQ(mdlFileSystem::PathKind(c.path), c.kind) << c.path;
  EXPECT_TRUE(ULTRA::FileExists(root_ + "DATA\\card.txt"));
  EXPECT_FALSE(ULTRA::FileExists(root_ + "Data"));
  EXPECT_FALSE(ULTRA::FileExists(root_ + "Data\\none"));
}

// The split falls after the last separator of either kind, and only a dot in the name itself
// starts an extension: "dir.old\file" keeps "file" whole, while "b.tar.gz" loses just ".gz".
// Folder and name put together give the path again.
TEST(PathTexts, SplitAndJoin) {
  struct Case { const char* path; const char* folder; const char* name; const char* base; };
  const Case cases[] = {
      {"c:\\dir.old\\file", "c:\\dir.old\\", "file", "file"},
      {"c:\\a\\b.tar.gz", "c:\\a\\", "b.tar.gz", "b.tar"},
      {"/opt/q/log/log 1.txt", "/opt/q/log/", "log 1.txt", "log 1"},
      {"name.txt", "", "name.txt", "name"},
      {"dir\\", "dir\\", "", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mdlFileSystem::FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(mdlFileSystem::FileNameOf(c.path), c.name) << c.path;
    EXPECT_EQ(mdlFileSystem::BaseNameOf(c.path), c.base) << c.path;
  }
  // A forward slash is what gets added, and a closing backslash already there is kept. Empty stays
  // empty, because "/" would turn "no folder" into the root.
  EXPECT_EQ(mdlFileSystem::WithTrailingBackslash("/opt/q"), "/opt/q/");
  EXPECT_EQ(mdlFileSystem::WithTrailingBackslash("/opt/q\\"), "/opt/q\\");
  EXPECT_EQ(mdlFileSystem::WithTrailingBackslash(""), "");
  EXPECT_EQ(mdlFileSystem::SlashesToBackslashes("html\\misc/a.png"), "html/misc/a.png");
}

TEST_F(FileSystem, ReadWriteCopyDeleteRename) {
  touch("f.txt", "a much longer old text");
  // The new text is shorter than the old one, so a write that failed to truncate would leave old
  // characters behind "new".
  mdlFileSystem::WriteStringToFile(root_ + "F.TXT", "new");  // the existing file, whatever its case
  EXPECT_EQ(read("f.txt"), "new");
  EXPECT_EQ(mdlFileSystem::ReadFileToString(root_ + "f.txt"), "new");
  EXPECT_EQ(mdlFileSystem::ReadFileToString(root_ + "f.txt", 0x419), "new");
  // The optional second argument is checked: 0x419 is accepted above, 0x409 is refused with an
  // exception before any text comes back.
  EXPECT_THROW(mdlFileSystem::ReadFileToString(root_ + "f.txt", 0x409), std::invalid_argument);
  EXPECT_THROW(mdlFileSystem::ReadFileToString(root_ + "none.txt"), std::system_error);
  EXPECT_THROW(mdlFileSystem::WriteStringToFile(root_ + "no\\such\\f.txt", "x"), std::system_error);
  const std::vector<std::uint8_t> bytes = {0, 0xFF, 0x98, '\r', '\n'};
  mdlFileSystem::WriteBytesToFile(root_ + "b.bin", bytes);
  // The length 5 is needed because the text starts with a zero byte, at which a plain literal
  // would end.
  EXPECT_EQ(read("b.bin"), std::string("\0\xFF\x98\r\n", 5));
  touch("empty.txt");
  EXPECT_EQ(mdlFileSystem::ReadFileToString(root_ + "empty.txt"), "");

  // Copying replaces an existing target. A missing source and a missing target folder both give -1
  // instead of an exception.
  EXPECT_EQ(mdlFileSystem::CopyFile(root_ + "f.txt", root_ + "b.bin"), 0);
  EXPECT_EQ(read("b.bin"), "new");
  EXPECT_EQ(mdlFileSystem::CopyFile(root_ + "none.txt", root_ + "x.txt"), -1);
  EXPECT_EQ(mdlFileSystem::CopyFile(root_ + "f.txt", root_ + "no\\x.txt"), -1);

  EXPECT_TRUE(mdlFileSystem::RenameFile(root_ + "b.bin", root_ + "moved.bin"));
  EXPECT_FALSE(mdlFileSystem::RenameFile(root_ + "moved.bin", root_ + "f.txt"));  // the new path exists
  EXPECT_EQ(read("moved.bin"), "new");
  EXPECT_EQ(read("f.txt"), "new");
  EXPECT_FALSE(mdlFileSystem::RenameFile(root_ + "none", root_ + "other"));

  touch("log/a.txt", "12345");
  touch("log/b.txt", "1");
  touch("log/c.dat");
  // a.txt holds 5 bytes and b.txt 1, so the answer for a pattern is the size of one matching file,
  // not the sum of 6.
  EXPECT_EQ(mdlFileSystem::FileSize64(root_ + "log\\*.txt"), 5);
  EXPECT_EQ(mdlFileSystem::FileSize64(root_ + "log\\B.TXT"), 1);
  EXPECT_EQ(mdlFileSystem::FileSize64(root_ + "log\\*.gif"), -1);
  EXPECT_EQ(mdlFileSystem::FileSize64(root_ + "log"), -1);
  // One call removes all matches and reports whether there were any; the second call finds none,
  // and c.dat stays.
  EXPECT_TRUE(mdlFileSystem::DeleteFile(root_ + "log\\*.txt"));
  EXPECT_FALSE(mdlFileSystem::DeleteFile(root_ + "log\\*.txt"));  // nothing matches any more
  EXPECT_TRUE(fs::exists(root_ + "log/c.dat"));
  EXPECT_TRUE(mdlFileSystem::DeleteFile(root_ + "LOG\\C.DAT"));
  EXPECT_FALSE(mdlFileSystem::DeleteFile(root_ + "log"));  // folders are not files
}

// Each half is taken as an unsigned 32-bit number, the high one times 4294967296: (2, 5) gives
// 8589934592 + 5. A double holds 53 significant bits, so the last literal is rounded to 2 to the
// power of 64 and is compared as such.
TEST(FileSizes, HighAndLowHalvesWithoutLoss) {
  EXPECT_EQ(mdlFileSystem::HiLoToUnsigned64(0, -1), 4294967295.0);
  EXPECT_EQ(mdlFileSystem::HiLoToUnsigned64(1, 0), 4294967296.0);
  EXPECT_EQ(mdlFileSystem::HiLoToUnsigned64(2, 5), 8589934597.0);
  EXPECT_EQ(mdlFileSystem::HiLoToUnsigned64(-1, -1), 18446744073709551615.0);
}

TEST_F(FileSystem, MakePathAndMakeFolder) {
  mdlFileSystem::MakePath(root_ + "a\\b\\c\\");
  EXPECT_TRUE(fs::is_directory(root_ + "a/b/c"));
  mdlFileSystem::MakePath(root_ + "x/y");  // a last part without separator is a folder too
  EXPECT_TRUE(fs::is_directory(root_ + "x/y"));
  mdlFileSystem::MakePath(root_ + "A\\B\\new\\");  // existing folders in another case are used
  EXPECT_TRUE(fs::is_directory(root_ + "a/b/new"));
  mdlFileSystem::MakePath("//server/share/");  // a network share: nothing
  touch("file");
  // A plain file in the way of the path is an error for MakePath, whereas MakeFolder below makes
  // one level only and stays silent when it can't.
  EXPECT_THROW(mdlFileSystem::MakePath(root_ + "file\\sub\\"), std::system_error);
  mdlFileSystem::MakeFolder(root_ + "a");  // exists: ignored
  mdlFileSystem::MakeFolder(root_ + "missing\\parent");  // ignored
  mdlFileSystem::MakeFolder(root_ + "one");
  EXPECT_TRUE(fs::is_directory(root_ + "one"));
}

// The order ignores case, so "sub1" comes before "Sub2". Names starting with a dot appear only in
// ListFilesRecursive's result; the folders "中" and "pagefile.sys" appear in neither.
TEST_F(FileSystem, FolderWalksListOwnFilesFirstThenSubfoldersInNameOrder) {
  for (const char* f : {"b.txt", "A.TXT", ".hid.txt", "c.dat", "Sub2/z.txt", "sub1/y.txt", "sub1/deep/x.txt",
                        ".hdir/h.txt", "中/u.txt", "pagefile.sys/p.txt"})
    touch(f);
  // If the walk followed this link, the files of sub1 would be listed a second time under "link/".
  fs::create_directory_symlink(root_ + "sub1", root_ + "link");

  StringArray found;
  mdlFileSystem::FindFilesLike(found, root_, "*.txt");
  EXPECT_EQ(found.items, (std::vector<std::string>{root_ + "A.TXT", root_ + "b.txt", root_ + "sub1/y.txt",
                                                   root_ + "sub1/deep/x.txt", root_ + "Sub2/z.txt"}));

  // The array starts with one empty item, which must still be first afterwards: the walk appends
  // and does not clear.
  StringArray all = strings({""});
  mdlFileSystem::ListFilesRecursive(all, root_);
  EXPECT_EQ(all.items, (std::vector<std::string>{"", root_ + ".hid.txt", root_ + "A.TXT", root_ + "b.txt",
                                                 root_ + "c.dat", root_ + ".hdir/h.txt", root_ + "sub1/y.txt",
                                                 root_ + "sub1/deep/x.txt", root_ + "Sub2/z.txt"}));

  StringArray none;
  // A missing start folder is treated differently by the two walks: this one adds nothing,
  // FindFilesLike throws.
  mdlFileSystem::ListFilesRecursive(none, root_ + "missing\\");
  EXPECT_TRUE(none.empty());
  EXPECT_THROW(mdlFileSystem::FindFilesLike(none, root_ + "missing\\", "*.txt"), std::system_error);
}

TEST(Arrays, AppendEmptyAndFind) {
  StringArray a = strings({"x", "y", "z"}, 1);
  EXPECT_EQ(mdlArray::AppendToArray(a, "w"), "w");
  EXPECT_EQ(a.lowerBound, 1);
  EXPECT_EQ(a.upperBound(), 4);
  EXPECT_EQ(a[4], "w");

  StringArray e;
  // An empty array's lower bound is not kept: the first append starts the array at 0, whereas the
  // array above kept its bound of 1.
  e.lowerBound = 5;
  EXPECT_TRUE(mdlArray::ArrayIsEmpty(e));
  EXPECT_FALSE(mdlArray::ArrayHasItems(e));
  mdlArray::AppendToArray(e, "first");
  EXPECT_EQ(e.lowerBound, 0);
  EXPECT_EQ(e[0], "first");
  EXPECT_FALSE(mdlArray::ArrayIsEmpty(e));
  EXPECT_TRUE(mdlArray::ArrayHasItems(e));

  // Results count from the array's lower bound, and the first match wins: "aBC" without case finds
  // "Abc" at 2, not "abc" at 4. The converted temporary lives until the end of this statement, by
  // which time strings() has copied it.
  const StringArray f = strings({"x", "Abc", fromUtf8("Ёлка").c_str(), "abc"}, 1);
  EXPECT_EQ(FindInArray(f, "aBC", true), 2);
  EXPECT_EQ(FindInArray(f, "aBC", false), -1);
  EXPECT_EQ(FindInArray(f, "abc", false), 4);
  EXPECT_EQ(FindInArray(f, fromUtf8("ёЛКА"), true), 3);
  EXPECT_EQ(FindInArray(StringArray{}, "x", true), -1);
}

// With remove false the target gets the slice, with remove true what is left without it. A
// negative start is raised to 0 and a negative length reaches to the end: (7, -1) takes 7, 8, 9.
// The result is false when the target ends up empty, as when (0, 20) removes everything.
TEST(Arrays, ByteArraySlice) {
  ByteArray src;
  for (std::uint8_t i = 0; i < 10; ++i) src.items.push_back(i);
  struct Case { long start, length; bool remove; bool result; std::vector<std::uint8_t> target; };
  const Case cases[] = {
      {3, 4, false, true, {3, 4, 5, 6}},
      {3, 4, true, true, {0, 1, 2, 7, 8, 9}},
      {12, 4, true, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {12, 4, false, false, {}},
      {0, 20, true, false, {}},
      {0, 20, false, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {-5, 2, false, true, {0, 1}},
      {7, -1, false, true, {7, 8, 9}},
      {7, -1, true, true, {0, 1, 2, 3, 4, 5, 6}},
      {4, 0, false, false, {}},
      {4, 0, true, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {0, 3, true, true, {3, 4, 5, 6, 7, 8, 9}},
  };
  for (const auto& c : cases) {
    // The leftover 42 shows that the target is replaced or emptied, not added to.
    ByteArray target{0, {42}};
    EXPECT_EQ(mdlArray::ByteArraySlice(src, target, c.start, c.length, c.remove), c.result)
        << c.start << " " << c.length << " " << c.remove;
    EXPECT_EQ(target.items, c.target) << c.start << " " << c.length << " " << c.remove;
  }
  // The target keeps the source's lower bound.
  const ByteArray one{1, {10, 11, 12}};
  ByteArray target;
  // The start is an index in the source's own bounds, so 2 in an array beginning at 1 means the
  // second byte, 11.
  EXPECT_TRUE(mdlArray::ByteArraySlice(one, target, 2, 1, false));
  EXPECT_EQ(target, (ByteArray{1, {11}}));
  target = ByteArray{0, {9}};
  // An empty source leaves the target untouched, unlike a start past the end, which empties it.
  EXPECT_FALSE(mdlArray::ByteArraySlice(ByteArray{}, target, 0, 1, false));
  EXPECT_EQ(target, (ByteArray{0, {9}}));

  // The value is (first - second) * third / fourth: (10 - 2) * 1 / 4 = 2. A fourth argument of 0
  // gives 0 instead of a division by zero.
  EXPECT_DOUBLE_EQ(mdlArray::Interpolate(10, 2, 1, 4), 2);
  EXPECT_DOUBLE_EQ(mdlArray::Interpolate(2, 10, 4, 4), -8);
  EXPECT_DOUBLE_EQ(mdlArray::Interpolate(2, 10, 1, 0), 0);
}

TEST(Sort, WithoutAndWithRegardToCase) {
  StringArray a = strings({"B", "a", "C"});
  mdlSortStrings::SortStrings(a, true, false);
  EXPECT_EQ(a.items, (std::vector<std::string>{"a", "B", "C"}));
  mdlSortStrings::SortStrings(a, true, true);
  EXPECT_EQ(a.items, (std::vector<std::string>{"B", "C", "a"}));
  mdlSortStrings::SortStrings(a, false, false);
  EXPECT_EQ(a.items, (std::vector<std::string>{"C", "B", "a"}));
  // In cp1251 the letter Ё lies outside the run of the other letters, so comparing bytes would put
  // it before "а"; the sort must place it right after "е".
  StringArray cyr = strings({"ж", "Ё", "е", "а"});
  for (auto& s : cyr.items) s = fromUtf8(s);
  mdlSortStrings::SortStrings(cyr, true, false);
  EXPECT_EQ(cyr.items, (std::vector<std::string>{fromUtf8("а"), fromUtf8("е"), fromUtf8("Ё"), fromUtf8("ж")}));
}

TEST(Sort, InsertionAndMergePathsAgreeAndKeepEqualElementsInOrder) {
  // Letters that compare equal without regard to case tell whether equal keys kept their order.
  std::mt19937 random(7);
  const char* letters[] = {"a", "A", "b", "B", "c", "C", "ab", "AB"};
  for (std::size_t n : {2u, 60u, 61u, 62u, 300u}) {
    for (bool ascending : {true, false}) {
      StringArray a;
      for (std::size_t i = 0; i < n; ++i) a.items.push_back(letters[random() % 8]);
      std::vector<std::string> expected = a.items;
      std::stable_sort(expected.begin(), expected.end(), [&](const std::string& x, const std::string& y) {
        const int c = platform::text::compareNoCase(x, y);
        // Descending order turns the comparison round instead of reversing the result, which would
        // also reverse equal elements: "a", "A" must stay in that order both ways.
        return ascending ? c < 0 : c > 0;
      });
      mdlSortStrings::SortStrings(a, ascending, false);
      EXPECT_EQ(a.items, expected) << n << " " << ascending;
    }
  }
}

TEST(Processes, CountAndNames) {
  // This test's own program runs at least once, however its name is written.
  EXPECT_GE(mdlProcess::CountProcesses("shell_helpers_test"), 1);
  EXPECT_GE(mdlProcess::CountProcesses("C:\\Program Files\\SHELL_HELPERS_TEST"), 1);
  EXPECT_EQ(mdlProcess::CountProcesses("no-such-program-here"), 0);
  // The explicit length keeps the zero byte and "def" in the string; without it there would be
  // nothing to trim.
  EXPECT_EQ(mdlProcess::TrimAtNul(std::string("abc\0def", 7)), "abc");
  EXPECT_EQ(mdlProcess::TrimAtNul("abc"), "abc");
  EXPECT_EQ(ExeNameOf("C:\\dir\\qelvarru.exe"), "qelvarru.exe");
  EXPECT_EQ(ExeNameOf("/opt/q/updater"), "updater");
  EXPECT_EQ(ExeNameOf("plain"), "plain");
  EXPECT_EQ(ExeNameOf(""), "");
}

TEST(TextHelpers, ColoursDigitsBlanksCapitals) {
  // Red goes into the lowest byte and blue into the highest: 215 * 65536 + 238 * 256 + 238 =
  // 14151406.
  EXPECT_EQ(torvel_main::HexToColor("eeeed7"), 14151406);  // red 238, green 238, blue 215
  EXPECT_EQ(torvel_main::HexToColor("FF0000"), 255);
  EXPECT_EQ(torvel_main::HexToColor("0000ff"), 16711680);
  EXPECT_EQ(torvel_main::HexToColor("DAEAE8"), 0xE8EADA);
  for (const char* bad : {"eeee", "zz0000", "", "ee ed7"}) EXPECT_THROW(torvel_main::HexToColor(bad), std::invalid_argument) << bad;

  struct Digits { const char* text; bool all; };
  // Empty text counts as all digits, so a caller that needs a number must test for emptiness
  // itself.
  for (const Digits& d : {Digits{"0123", true}, Digits{"12-3", false}, Digits{"", true}, Digits{" 1", false}})
    EXPECT_EQ(mdlTime::IsAllDigits(d.text), d.all) << d.text;

  struct Blanks { const char* in; const char* out; };
  // A run of blanks shrinks to one even at the ends, so this does not trim; tabs are left alone.
  for (const Blanks& b : {Blanks{"a   b", "a b"}, Blanks{"  a", " a"}, Blanks{"a  b  c ", "a b c "}, Blanks{"", ""},
                          Blanks{"a\t\tb", "a\t\tb"}})
    EXPECT_EQ(mdlStrings::CollapseSpaces(b.in), b.out) << b.in;

  EXPECT_EQ(mdlMisc::Capitalize(fromUtf8("ёлка в лесу")), fromUtf8("Ёлка в лесу"));
  EXPECT_EQ(mdlMisc::Capitalize("abc Def"), "Abc Def");
  EXPECT_EQ(mdlMisc::Capitalize("1a"), "1a");
  EXPECT_EQ(mdlMisc::Capitalize(""), "");
}

TEST_F(Folder, AppSettingsLiveInTheProgramsSection) {
  ::setenv("QELVAR_SETTINGS_FILE", (root_ + "settings.ini").c_str(), 1);
  // The store's file lies in the temporary folder and does not exist yet, so the default comes
  // back. After the save the key is found in another case too.
  EXPECT_EQ(mdlMisc::GetAppSetting("Internet", "1"), "1");
  ASSERT_TRUE(mdlMisc::SaveAppSetting("Internet", "0"));
  EXPECT_EQ(mdlMisc::GetAppSetting("INTERNET", "1"), "0");
  EXPECT_EQ(platform::settings::Store::user().getSetting("qelvarru", "torvel2009", "Internet"), "0");
  ::unsetenv("QELVAR_SETTINGS_FILE");
}

TEST_F(Folder, ShellGateLogsEveryRequestAndOpensOnlyWhatIsAllowed) {
  std::vector<std::string> lines;
  std::vector<std::vector<std::string>> started;
  // The sink and the launcher hold references to the local vectors, which is why both are reset
  // before the test returns.
  torvel_main::SetShellLogSink([&](const std::string& l) { lines.push_back(l); });
  platform::sys::setLauncher([&](const std::vector<std::string>& argv, const std::string&) {
    started.push_back(argv);
    // Reporting success without starting anything keeps the test from opening a real browser or
    // program.
    return true;
  });

  torvel_main::SetShellKioskMode(true);
  torvel_main::ShellE(0, "Open", "http://example.org", "0", "0", 1);
  // In kiosk mode the request is still logged, with four spaces between the fields, but nothing is
  // launched.
  EXPECT_EQ(lines, std::vector<std::string>{"ShellE    Open    http://example.org    0    0    1"});
  EXPECT_TRUE(started.empty());

  torvel_main::SetShellKioskMode(false);
  lines.clear();
  torvel_main::ShellE(0, "Open", "http://example.org", "0", "0", 1);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", "http://example.org"}));

  lines.clear();
  started.clear();
  torvel_main::ShellE(0, "Open", "ftp://example.org/x", "0", "0", 1);
  torvel_main::ShellE(0, "print", "http://example.org", "", "", 1);
  EXPECT_TRUE(started.empty());
  // A refusal adds a second line naming the cause: the address for the scheme, the verb for
  // "print". Two empty arguments leave twelve spaces, three separators in a row.
  EXPECT_EQ(lines, (std::vector<std::string>{"ShellE    Open    ftp://example.org/x    0    0    1",
                                             "ShellE    Refused    ftp://example.org/x",
                                             "ShellE    print    http://example.org            1",
                                             "ShellE    Refused    print"}));

  const std::string prog = touch("updater", "#!/bin/sh\n");
  fs::permissions(prog, fs::perms::owner_all);
  torvel_main::ShellE(0, "Open", prog, "copy \"10 20\"  x", "", 7);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", prog}));  // opened, not run
  started.clear();
  // Unlike ShellE, this runs the file itself and splits the parameters at blanks: quotes hold "10
  // 20" together, and the double blank yields no empty argument.
  torvel_main::StartProgram(0, prog, "copy \"10 20\"  x", "", 7);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{prog, "copy", "10 20", "x"}));

  platform::sys::setLauncher(nullptr);
  torvel_main::SetShellLogSink(nullptr);
}
