/*
 * Runs the loaders directly, without a start-up around them, on real files in a temporary folder.
 * A Fixture supplies the folders, map, clock and exit through its CardStoreEnv and collects log
 * lines, messages and opened paths, so a test writes files, calls one loader and compares the
 * store with what was recorded. The cases cover the reading order, damaged archives, broken cards
 * in and out of editor mode, photo marking and the time format. Exact log comparisons also prove
 * that nothing else was logged.
 */
#include "main/cards/card_store.h"

#include <gtest/gtest.h>

#include "main/cards/card_test_support.h"
#include "main/cards/zarchive.h"
#include "main/codecs/archive.h"
#include "main/shell/mdlFileSystem.h"
#include "platform/sys/clock.h"
#include "platform/sys/exit.h"

namespace {

using cards_test::u8;
using ZArchive::Member;

// Each reading of the clock is 250 ms after the one before.
class SteppingClock final : public platform::sys::Clock {
 public:
  std::int64_t utcMs() const override { return 0; }
  std::int64_t localOffsetMs(std::int64_t) const override { return 0; }
  // A loader that reads the clock once at its start and once at its end therefore logs 0.250; a
  // further reading in between would change the logged time.
  std::int64_t monotonicMs() const override { return now_ += 250; }

 private:
  mutable std::int64_t now_ = 0;
};

// Converts to system text first, then turns each line feed into CR LF, so the sources can be
// written with plain line feeds.
std::string crlf(const char* utf8) {
  std::string out;
  for (char c : u8(utf8)) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

std::string sealed(const std::vector<Member>& members) {
  const ZArchive::Sealed s = ZArchive::Write(members);
  EXPECT_TRUE(s.ok()) << s.error;
  return {s.bytes.begin(), s.bytes.end()};
}

// An archive file around a container text written by hand.
std::string sealedContainer(const std::string& container) {
  // ZArchive::Write is passed over, so the directory inside can be malformed in whatever way a
  // test needs.
  const auto file = SealArchive({reinterpret_cast<const std::uint8_t*>(container.data()), container.size()});
  return {file.begin(), file.end()};
}

// env points at the members beside it and its callbacks capture this, so a Fixture must stay where
// it was built: a copy would still report into the first one. Tests that need editor mode switch
// it on themselves.
struct Fixture {
  cards_test::TempFolder root;
  cards_test::TinyMap map;
  SteppingClock clock;
  platform::sys::RecordingExit exit;
  CardStore store;
  CardStoreEnv env;
  std::vector<std::string> logLines, messages, opened;

  Fixture() {
    env.appFolder = root.path() + "app";
    env.dataFolder = root.path() + "data/";
    env.map = &map;
    env.clock = &clock;
    env.exit = &exit;
    env.log = [this](const std::string& line) { logLines.push_back(line); };
    env.showMessage = [this](const std::string& text) { messages.push_back(text); };
    env.openFile = [this](const std::string& path) { opened.push_back(path); };
  }

  // Ids in table order, so comparing them checks the reading order as well as which cards were
  // kept.
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const CartRecord& card : store.carts) out.push_back(card.CartId);
    return out;
  }

  bool logged(const std::string& line) const {
    return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
  }
};

// A name ends at the second tilde: 1105 becomes the text between the first two, and what follows
// is dropped. Unusable lines do not stop the file, as the group's own line after them is still
// read.
TEST(RubricatorLoaders, GroupNamesFromFileNamesAndRubricLines) {
  Fixture f;
  f.root.write("data/rub/03_Еда.txt", "");  // file names are written in UTF-8 by the tests
  f.root.write("data/rub/11_x.txt", crlf("1105~Кафе~старое\n\n1106~Бары\n2001~x\n12a~y\nnothing\n11~Досуг\n"));
  f.env.editorMode = true;
  torvel_main::LoadRubricatorText(f.store, f.env);
  // The digits before the underscore give the group, 03 being 3, and the rest of the file name is
  // kept with its extension.
  EXPECT_EQ(f.store.rubrics(3), u8("Еда.txt"));
  EXPECT_EQ(f.store.rubrics(11), u8("Досуг"));  // the group's own line wins over the file name
  EXPECT_EQ(f.store.rubrics(1105), u8("Кафе"));
  EXPECT_EQ(f.store.rubrics(1106), u8("Бары"));
  EXPECT_EQ(f.store.rubrics(2000), "");
  ASSERT_EQ(f.logLines.size(), 1u);  // one line for the three unusable lines of 11_x.txt
  EXPECT_NE(f.logLines[0].find("11_x.txt    3 "), std::string::npos) << f.logLines[0];

  // The same texts from the rubricator archive, where a member may end with CR LF.
  Fixture z;
  z.root.write("app/rub/rub1.z", sealed({{u8("03_Еда.txt"), ""}, {"11_x.txt", crlf("1105~Кафе~b\n3~Овощи\n")}}));
  torvel_main::LoadRubricatorArchive(z.store, z.env);
  EXPECT_EQ(z.store.rubrics(3), u8("Овощи"));
  EXPECT_EQ(z.store.rubrics(11), "x.txt");
  EXPECT_EQ(z.store.rubrics(1105), u8("Кафе"));
  EXPECT_EQ(z.logLines, (std::vector<std::string>{"Rub    Z    0.250"}));
}

// CH0001.z is written first but read second, as archives go by sorted path. Inside it CH0002 stays
// ahead of CH0001, because members are not sorted.
TEST(CartArchives, ArchivesInSortedOrderMembersInDirectoryOrder) {
  Fixture f;
  f.root.write("app/carts/CH0001.z", sealed({{"CH0002.txt", "name=b\r\n"}, {"CH0001.txt", "name=a\r\n"}}));
  f.root.write("app/carts/CA0001.z", sealed({{"CA0001.txt", "name=c\r\n"}}));
  f.root.write("app/carts/sub/G00001.z", sealed({{"G00001.txt", ""}}));
  // Not six characters before ".z": not card archives.
  f.root.write("app/carts/rub1.z", sealed({{"CA0009.txt", "name=x\r\n"}}));
  f.root.write("app/carts/CA00001.z", sealed({{"CA0008.txt", "name=x\r\n"}}));
  torvel_main::LoadCartsArchive(f.store, f.env);

  EXPECT_EQ(f.ids(), (std::vector<std::string>{"CA0001", "CH0002", "CH0001", "G00001"}));
  // A card from an archive carries the member's name as its path, not the path of the archive.
  EXPECT_EQ(f.store.carts[2].FilePath, "CH0002.txt");
  EXPECT_EQ(f.store.carts[2].Name, "b");
  EXPECT_EQ(f.store.carts[4].SortClass, "");  // the empty member is an empty card
  EXPECT_TRUE(f.store.bad.empty());
  EXPECT_EQ(f.logLines, (std::vector<std::string>{"Carts    Z    0.250"}));
}

// In the handwritten containers eight digits give the directory's length, then come entries of
// offset, length and name joined by stars and separated by bars, then the data. Offsets count from
// 1. In "past the end" the directory is 14 + 1 + 14 = 29 characters long, and its second entry
// asks for byte 2 of data that holds only one.
TEST(CartArchives, EachDamagedArchiveIsSkippedAndLoggedWhileOthersLoad) {
  const std::string good = sealed({{"CA0001.txt", "name=a\r\n"}});
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"wrongly keyed", [] {
         // Well formed, but sealed with another pair of keys than the reader uses.
         const auto s = ZArchive::Write({{"CH0001.txt", "name=x"}}, {"Qw7rTb2Kp9f", "Rz8vHq51tJp6w"});
         return std::string(s.bytes.begin(), s.bytes.end());
       }()},
      {"truncated", [] {
         std::string text;  // hardly compressible, so that the cut lands inside the stream
         // Unsigned arithmetic wraps, so the sequence is defined and the same on each run. The top
         // eight bits of x become one character.
         for (std::uint32_t i = 0, x = 1; i < 3000; ++i) text += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
         const std::string file = sealed({{"CH0001.txt", text}});
         return file.substr(0, file.size() / 2);
       }()},
      {"bad D", sealedContainer("0000009x1*1*CH0001.txtn")},
      {"D past the end", sealedContainer("00000099" "1*1*CH0001.txtn")},
      {"two-field entry", sealedContainer("00000027" "1*1*CH0001.txt|2*CH0002.txt" "nn")},
      {"offset 0", sealedContainer("00000014" "0*1*CH0001.txt" "n")},
      {"past the end", sealedContainer("00000029" "1*1*CH0001.txt|2*1*CH0002.txt" "n")},
      {"empty name", sealedContainer("00000019" "1*1*CH0001.txt|2*0*" "n")},
      {"trailing bar", sealedContainer("00000015" "1*1*CH0001.txt|" "n")},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    // A new Fixture for each case gives an empty store and folder, so no damaged archive is left
    // for the next case.
    Fixture f;
    f.root.write("app/carts/CA0001.z", good);
    const std::string bad = f.root.write("app/carts/CH0001.z", c.bytes);
    f.root.write("app/carts/G00001.z", sealed({{"G00001.txt", "name=g\r\n"}}));
    torvel_main::LoadCartsArchive(f.store, f.env);

    // G00001 sorts after the damaged archive, so its presence shows that reading went on.
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"CA0001", "G00001"})) << c.what;
    ASSERT_EQ(f.store.bad.size(), 1u) << c.what;
    EXPECT_EQ(f.store.bad[0].path, bad) << c.what;
    // One line for the damaged archive and the usual time line.
    ASSERT_EQ(f.logLines.size(), 2u) << c.what;
    // A prefix match: the reason that follows the path may be worded freely.
    EXPECT_EQ(f.logLines[0].rfind("Carts    Bad    " + bad + "    ", 0), 0u) << c.what << ": " << f.logLines[0];
  }
}

// The fault costs only its own card: the members before and after it in the same archive are kept,
// and neither a message nor an exit follows.
TEST(CartArchives, BrokenCardOutsideEditorModeIsLeftOutAndLogged) {
  Fixture f;
  f.root.write("app/carts/CA0001.z", sealed({{"CA0001.txt", "name=a\r\n"},
                                             {"CA0002.txt", "name=b\r\nadrs=idx 1\r\noffc=xyz 1\r\n"},
                                             {"CA0003.txt", "name=c\r\n"}}));
  torvel_main::LoadCartsArchive(f.store, f.env);
  EXPECT_EQ(f.ids(), (std::vector<std::string>{"CA0001", "CA0003"}));
  EXPECT_EQ(f.logLines.at(0), "Carts    Bad    CA0002.txt    unknown office item \"xyz \"");
  ASSERT_EQ(f.store.bad.size(), 1u);
  EXPECT_EQ(f.store.bad[0].path, "CA0002.txt");
  EXPECT_TRUE(f.messages.empty());
  EXPECT_TRUE(f.opened.empty());
  EXPECT_FALSE(f.exit.endedWith);
}

// CA0003 is broken too, so one message and one opened file show that reading ends at the first
// fault. RecordingExit only notes the code and returns, which means the loader has to stop by
// itself.
TEST(CartFiles, BrokenCardInEditorModeShowsTheMessageOpensTheFileAndEnds) {
  Fixture f;
  f.env.editorMode = true;
  f.root.write("data/carts/CA0001.txt", "name=a\r\n");
  f.root.write("data/carts/CA0002.txt", "adrs=idx 1\r\noffc=xyz 1\r\n");
  f.root.write("data/carts/CA0003.txt", "adrs=idx 1\r\noffc=qqq 1\r\n");
  torvel_main::LoadCartsText(f.store, f.env);

  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages[0], u8("Неизвестное поле в *офисе*") + "\r\n\r\nxyz ");
  ASSERT_EQ(f.opened.size(), 1u);
  EXPECT_EQ(mdlFileSystem::FileNameOf(f.opened[0]), "CA0002.txt");
  EXPECT_EQ(f.exit.endedWith, kBrokenCardExitCode);
  EXPECT_TRUE(f.logLines.empty());  // reading stopped: no time line
}

// Letter case is ignored in both folder and extension. A path with ".." is refused, and data2 does
// not pass for data although it begins with the same letters.
TEST(FatalCardData, OnlyCardTextsUnderTheDataFolderAreOpened) {
  const struct {
    const char* path;
    bool opens;
  } cases[] = {
      {"/srv/data/carts/CA0001.txt", true},  {"/srv/data/carts/sub/CA0001.TXT", true},
      {"/srv/DATA/carts/CA0001.txt", true},  {"/srv/data/carts/CA0001.exe", false},
      {"/srv/data/../bin/CA0001.txt", false}, {"/srv/data2/CA0001.txt", false},
      {"CA0001.txt", false},                  {"/srv/data", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsCardTextUnder(c.path, "/srv/data/"), c.opens) << c.path;

  platform::sys::RecordingExit exit;
  std::vector<std::string> opened;
  FatalCardDataEnv env;
  env.editorMode = true;
  env.dataFolder = "/srv/data";
  env.exit = &exit;
  env.openFile = [&](const std::string& path) { opened.push_back(path); };
  const CardFault fault{CardFault::Kind::BrokenData, "m", "r"};
  // The program still ends when there is no file to open, and showMessage may be left unset.
  EXPECT_EQ(HandleFatalCardData(fault, "CA0001.txt", env), FaultOutcome::ProgramEnding);
  EXPECT_TRUE(opened.empty());  // a member name is never opened
  EXPECT_EQ(exit.endedWith, kBrokenCardExitCode);
}

// A photo is marked when a building card (G) and a card of another kind both hold it. BBBB0002 is
// held by CA0001 alone and CCCC0003 by G00003 alone, so neither is marked.
TEST(PhotoLinks, SharedPhotoMarksItsSlotOnceAndUnheldPhotosNothing) {
  CartTable carts;
  const auto add = [&](const char* id, const char* photos) {
    CartRecord card;
    card.CartId = id;
    card.Photos = photos;
    carts.Append(card);
  };
  add("CA0001", "AAAA0001  BBBB0002 dddd0004");
  add("G00001", "aaaa0001");
  add("G00002", "xx AAAA0001 DDDD0004");
  add("G00003", "CCCC0003");  // only a building holds it
  add("CH0001", "");
  cards_test::CountingCatalogue catalogue({"CCCC0003", "aaaa0001", "BBBB0002", "DDDD0004", "AAAA0001"});
  torvel_main::LinkSharedPhotos(carts, catalogue);
  EXPECT_EQ(catalogue.linkCalls(0), 0);
  EXPECT_EQ(catalogue.linkCalls(1), 1);  // the first slot of the id, once, though two buildings hold it
  EXPECT_EQ(catalogue.linkCalls(2), 0);
  // CA0001 writes this id in small letters and after a double blank; it is found all the same.
  EXPECT_EQ(catalogue.linkCalls(3), 1);
  EXPECT_EQ(catalogue.linkCalls(4), 0);
}

// The fraction is padded with zeros, so 5 ms reads .005, and 60 seconds are not turned into a
// minute.
TEST(LogLines, SecondsHaveThreeDecimalsAndAPoint) {
  EXPECT_EQ(torvel_main::FormatSeconds(0), "0.000");
  EXPECT_EQ(torvel_main::FormatSeconds(1234), "1.234");
  EXPECT_EQ(torvel_main::FormatSeconds(60005), "60.005");
}

}  // namespace
