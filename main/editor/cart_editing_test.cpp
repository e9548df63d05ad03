/*
 * Runs the editor's card functions against real files in a temporary folder and compares the
 * resulting bytes, messages and card table with exact expected values. The tests that touch the
 * disk share a fixture whose environment points back at its own table and message vectors, so a
 * refusal is checked both by what was reported and by what stayed on disk. Their usual path is to
 * put a card file down, load it into a record, edit a copy, call the function and read the file
 * back raw. The list, tag and scroll tests need no disk and work on tables and records built in
 * memory.
 */
#include "main/editor/cart_editing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "main/cards/card_test_support.h"
#include "platform/text/cp1251.h"

namespace {

using cards_test::u8;
using namespace torvel_editor;
namespace fs = std::filesystem;

// Binary mode keeps "\r\n" as it stands, so comparisons cover the exact bytes. A file that cannot
// be opened gives an empty string, the same as an empty file, so absence has to be checked with
// fs::exists.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates the parent folders and replaces whatever the file held. The temporary stream closes at
// the end of its statement, so the bytes are on disk before the caller goes on.
void put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A record for table tests, with no file behind it: FilePath stays unset, so date mode needs it
// filled in by the test.
CartRecord listed(std::string id, std::string name) {
  CartRecord card;
  card.CartId = std::move(id);
  card.Name = std::move(name);
  return card;
}

// GoogleTest builds a new fixture object for each test, so the table and messages start empty. The
// environment holds a pointer to the table and lambdas over this object, and must not be used
// beyond its life.
class EditorFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    env.dataFolder = root.path();
    env.carts = &table;
    env.message = [this](const platform::sys::MessageBoxRequest& r) { messages.push_back(r.text); titles.push_back(r.title); };
    env.fatal = [this](const CardFault& fault, const std::string&) { fatal.push_back(fault.message); };
  }
  fs::path carts() const { return fs::path(root.path()) / "carts"; }
  // Loads through the same LoadCart the editor uses. ASSERT_TRUE cannot stand in a function that
  // returns a value, so a failed load is recorded and an empty record handed back; indexing its
  // Addresses would then be out of range.
  CartRecord open(const std::string& id) {
    std::optional<CartRecord> card = LoadCart(env, (carts() / (id + ".txt")).string());
    EXPECT_TRUE(card.has_value());
    return card.value_or(CartRecord{});
  }

  cards_test::TempFolder root;
  CartTable table;
  EditorEnv env;
  // Text and title are pushed together, so equal indexes belong to one message box. Clearing only
  // one of the two vectors breaks that pairing.
  std::vector<std::string> messages, titles, fatal;
};

TEST(CartList, ScoresSortsAndCounts) {
  CartTable table;
  table.Append(listed("CH8001", "Bakery"));
  table.Append(listed("CA0002", "123456789CH80"));
  table.Append(listed("CA0003", "Other"));
  table.Append(listed("G00001", ""));
  // The file-time function is empty here, and calling an empty std::function throws, so this also
  // shows that text mode never asks for file times.
  CartList all = BuildCartList(table, "", true, true, "", {});
  EXPECT_EQ(all.count, 4);
  EXPECT_EQ(all.lines, (std::vector<std::string>{"001  G00001  ", "002  CA0002  123456789CH80", "002  CA0003  Other",
                                                 "002  CH8001  Bakery"}));
  // The scores agree with the one-based place of the hit, without regard to case: "ch80" opens the
  // id CH8001 (001) and stands at character 10 of "123456789CH80" (010). Cards without a hit stay
  // in the list as 999, sorted last, but are left out of the count.
  CartList found = BuildCartList(table, "ch80", true, true, "", {});
  EXPECT_EQ(found.count, 2);
  EXPECT_EQ(found.lines, (std::vector<std::string>{"001  CH8001  Bakery", "010  CA0002  123456789CH80",
                                                   "999  CA0003  Other", "999  G00001  "}));
  EXPECT_EQ(LineCartId(found.lines[1]), "CA0002");
  CartList none = BuildCartList(table, "", false, false, "", {});
  EXPECT_TRUE(none.lines.empty());
  EXPECT_EQ(none.count, 0);
  CartList onlyG = BuildCartList(table, "", false, true, "", {});
  EXPECT_EQ(onlyG.lines, std::vector<std::string>{"001  G00001  "});
}

TEST(CartList, DateModeOldestFirstAndUncounted) {
  CartTable table;
  CartRecord a = listed("CA0001", "A"), b = listed("CA0002", "B");
  a.FilePath = "a";
  b.FilePath = "b";
  table.Append(a);
  table.Append(b);
  const auto times = [](const std::string& path) -> std::optional<std::time_t> {
    return path == "a" ? 2000000000 : 1000000000;
  };
  // The search text matches neither card, yet both are listed and the count stays 0. Card b has
  // the smaller time, so it comes first although it was appended second.
  CartList list = BuildCartList(table, "zzz", true, true, "date", times);
  ASSERT_EQ(list.lines.size(), 2u);
  EXPECT_EQ(list.count, 0);
  // The date prefix depends on the machine's time zone, so only the tail and the total length are
  // checked.
  EXPECT_NE(list.lines[0].find("  CA0002  B"), std::string::npos);
  EXPECT_EQ(list.lines[0].size(), std::string("yyyy.MM.dd hh:mm:ss  CA0002  B").size());
  // The date and time take 19 characters and two blanks follow, which puts the id at offset 21.
  // Offset 5 is right only for lines that open with a three-digit score.
  EXPECT_EQ(LineCartId(list.lines[0]), "CA0002");  // found, but not at characters 6..11
  EXPECT_NE(list.lines[0].substr(5, 6), "CA0002");
}

TEST(CartList, RubricLines) {
  CartTable table;
  CartRecord a = listed("CA0001", "A");
  a.Rubrics = {"305", "101"};
  table.Append(a);
  table.Append(listed("CA0002", "B"));
  EXPECT_EQ(RubricCartLines(table, "305"), std::vector<std::string>{"000  CA0001  A"});
}

TEST_F(EditorFiles, SaveIsCanonicalStableCopiedAndTabled) {
  const std::string path = (carts() / "CA0001.txt").string();
  // The keys are deliberately out of the writer's order, so the expected bytes below prove that a
  // save reorders them.
  put(path, "webb=w\r\nname=Shop\r\nphot=x\r\nadrs=idx 5|txt note\r\noffc=tel 12 day\r\n");
  table.Append(listed("CA0000", "first"));
  // The id differs from the file's only in case. The save must find this row and replace it in
  // place, which is why the count stays 2 and row 2, counted from one, gets the new name.
  table.Append(listed("ca0001", "stale"));
  CartRecord current = open("CA0001");
  CartRecord typed = current;
  typed.About = "a\r\nb";
  typed.Photos = "AB12CD34";
  ASSERT_TRUE(SaveCart(env, typed, current));
  const std::string bytes = slurp(path);
  // The typed line break becomes the two characters "\" and "n" on its one line, and the photo id
  // is lowered to "ab12cd34".
  EXPECT_EQ(bytes, "name=Shop\r\nabou=a\\nb\r\nwebb=w\r\nphot=ab12cd34\r\nadrs=idx 5|txt note\r\noffc=tel 12 day\r\n");
  EXPECT_EQ(slurp(fs::path(root.path()) / "carts-new" / "CA0001.txt"), bytes);
  EXPECT_TRUE(messages.empty());
  // The same object serves as input and result, so SaveCart must cope with the two being one
  // record. Saving what was just read back must give identical bytes.
  ASSERT_TRUE(SaveCart(env, current, current));
  EXPECT_EQ(slurp(path), bytes);
  EXPECT_EQ(table.Count(), 2);
  EXPECT_EQ(table[2].Name, "Shop");
  EXPECT_EQ(table[2].About, "a\\nb");

  // No row in the table has this id, so the save appends the card as row 3 instead of replacing
  // one.
  put(carts() / "CA0009.txt", "name=New\r\nadrs=idx 1\r\n");
  CartRecord added = open("CA0009");
  ASSERT_TRUE(SaveCart(env, added, added));
  ASSERT_EQ(table.Count(), 3);
  EXPECT_EQ(table[3].CartId, "CA0009");
}

TEST_F(EditorFiles, RefusedSavesWriteNothing) {
  const std::string path = (carts() / "CA0001.txt").string();
  const std::string original = "name=Shop\r\nmisc=tel~1\r\nadrs=idx 5\r\noffc=txt Office|tel 12 day\r\n";
  put(path, original);
  const CartRecord base = open("CA0001");
  // Each edit breaks one thing in a record that is otherwise valid, so a refusal can be put down
  // to that edit. Most put a separator of the file format inside a value: in "tel 12 day", a value
  // of "12 34" would push "34" into the comment when read back.
  struct Case {
    const char* what;
    std::function<void(CartRecord&)> edit;
  };
  const Case cases[] = {
      {"bar in office name", [](CartRecord& c) { c.Addresses[0].Offices[0].Name = "a|b"; }},
      {"bar in note", [](CartRecord& c) { c.Addresses[0].Note = "a|b"; }},
      {"bar in idx", [](CartRecord& c) { c.Addresses[0].Idx = "5|6"; }},
      {"bar in hours", [](CartRecord& c) { c.Addresses[0].Offices[0].Hours = "a|b"; }},
      {"bar in contact", [](CartRecord& c) { c.Addresses[0].Offices[0].Contacts[0].Comment = "a|b"; }},
      {"tilde in misc", [](CartRecord& c) { c.Misc[0].Value = "1~2"; }},
      {"blank in contact", [](CartRecord& c) { c.Addresses[0].Offices[0].Contacts[0].Value = "12 34"; }},
      {"x not a number", [](CartRecord& c) { c.Addresses[0].PosX = "abc", c.Addresses[0].PosY = "1"; }},
      {"y without x", [](CartRecord& c) { c.Addresses[0].PosY = "1"; }},
      {"empty address", [](CartRecord& c) { c.Addresses[0].Idx = ""; }},
      {"unknown office item", [](CartRecord& c) { c.Addresses[0].Offices[0].Contacts[0].Kind = "zzz"; }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    messages.clear();
    // Both records are copied afresh from the base, so one case's damage does not carry into the
    // next.
    CartRecord current = base;
    CartRecord typed = base;
    test.edit(typed);
    EXPECT_FALSE(SaveCart(env, typed, current));
    EXPECT_EQ(slurp(path), original);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(current.Addresses[0].Offices[0].Contacts.size(), 1u);
    // The missing folder shows that the check comes before any work on the copy, not just before
    // the card is written.
    EXPECT_FALSE(fs::exists(fs::path(root.path()) / "carts-new"));
  }
  // Corrected, the save writes; office line breaks become blanks.
  CartRecord typed = base, current = base;
  typed.Addresses[0].PosX = "1.5";
  typed.Addresses[0].PosY = "2";
  // The "\r\n" pair must turn into one blank, not two, giving "9-18 sat".
  typed.Addresses[0].Offices[0].Hours = "9-18\r\nsat";
  ASSERT_TRUE(SaveCart(env, typed, current));
  EXPECT_NE(slurp(path).find("adrs=idx 5|pos 1.5 2\r\noffc=txt Office|wrk 9-18 sat|tel 12 day\r\n"), std::string::npos);
}

TEST_F(EditorFiles, CopyFolderProblemsAreToldButTheCardIsSaved) {
  const std::string path = (carts() / "CA0001.txt").string();
  put(path, "name=A\r\nadrs=idx 1\r\n");
  // A plain file takes the folder's name, so neither the folder nor the copy inside it can be
  // made.
  put(fs::path(root.path()) / "carts-new", "a file");
  CartRecord current = open("CA0001");
  CartRecord typed = current;
  typed.Name = "B";
  // The result speaks for the card file alone: a failed copy is reported in three messages, in
  // this order, but the save still returns true and updates the current record.
  ASSERT_TRUE(SaveCart(env, typed, current));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], u8("carts-new является файлом"));
  // rfind with position 0 compared to 0 is a prefix test; the rest of the message is left open.
  EXPECT_EQ(messages[1].rfind(u8("При сохранении копии в carts-new: ошибка копирования файла"), 0), 0u);
  EXPECT_EQ(messages[2].rfind(u8("При сохранении копии в carts-new: файлы отличаются"), 0), 0u);
  EXPECT_EQ(slurp(path), "name=B\r\nadrs=idx 1\r\n");
  EXPECT_EQ(current.Name, "B");
}

TEST_F(EditorFiles, UnwritableCardStopsBeforeTheCopy) {
  const std::string path = (carts() / "CA0001.txt").string();
  put(path, "name=A\r\nadrs=idx 1\r\n");
  CartRecord current = open("CA0001");
  // The card's folder has gone since the card was opened.
  fs::rename(carts(), fs::path(root.path()) / "moved");
  CartRecord typed = current;
  typed.Name = "B";
  // Failure to write the card ends the save: one message naming the path, the current record
  // untouched and no copy folder created.
  EXPECT_FALSE(SaveCart(env, typed, current));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(path), std::string::npos);
  EXPECT_EQ(current.Name, "A");
  EXPECT_FALSE(fs::exists(fs::path(root.path()) / "carts-new"));
}

TEST_F(EditorFiles, NewOrganisationCardTakesTheFirstFreeNumber) {
  for (int n = 8000; n <= 8004; ++n) put(carts() / ("CH" + std::to_string(n) + ".txt"), "name=x\r\n");
  put(fs::path(root.path()) / "carts-x" / "CH8005.txt", "x");
  // The lower-case name must still block the number. With 8000 to 8004 in carts and 8005 in
  // carts-x, the first number free in all three folders is 8007.
  put(fs::path(root.path()) / "carts-new" / "ch8006.txt", "x");
  const std::string path = NewOrganisationCart(env);
  EXPECT_EQ(fs::path(path).filename(), "CH8007.txt");
  EXPECT_EQ(slurp(path), u8("name=ООО «»\r\ntag2=1\r\nadrs=idx 1\r\noffc=txt отдел1\r\n"));
  EXPECT_EQ(open("CH8007").Addresses.size(), 1u);
}

TEST_F(EditorFiles, NewOrganisationCardWhenAllNumbersAreTaken) {
  fs::create_directories(carts());
  for (int n = 8000; n <= 9999; ++n) std::ofstream(carts() / ("CH" + std::to_string(n) + ".txt")) << "x";
  EXPECT_EQ(NewOrganisationCart(env), "");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], u8("Не удалось найти новый номер в диапазоне 8000..9999"));
  EXPECT_EQ(titles[0], u8("мои поздравления"));
  // The range holds 9999 - 8000 + 1 = 2000 numbers, so an unchanged count proves no extra file was
  // made.
  EXPECT_EQ(std::distance(fs::directory_iterator(carts()), fs::directory_iterator()), 2000);
}

TEST_F(EditorFiles, BuildingCardFromTheMapCaptionOnly) {
  fs::create_directories(carts());
  // These fail by path characters, emptiness, too few digits, other text and a lower-case "g". The
  // final count of one file confirms that none of them left anything in the folder.
  for (const std::string& bad : {std::string("G00123/../x"), std::string(), std::string("G1"), u8("не выбрано"),
                                 std::string("g00123")})
    EXPECT_EQ(NewBuildingCart(env, bad), "") << bad;
  const std::string path = NewBuildingCart(env, "G00123");
  // The index is the caption's number without its leading zeros: G00123 gives "idx 123". The misc
  // rows are written with their keys and empty values.
  const std::string skeleton =
      u8("name=\r\nmisc=улица~|дом~|тип~|этажей~|подъездов~|начало строительства~|неоконченное строительством~\r\n"
         "adrs=idx 123\r\n");
  EXPECT_EQ(slurp(path), skeleton);
  // Adds a line to the finished card, so a second call that rewrote the skeleton would lose it.
  // The call must return the same path and leave the content alone.
  put(path, skeleton + "tag3=kept\r\n");
  EXPECT_EQ(NewBuildingCart(env, "G00123"), path);
  EXPECT_EQ(slurp(path), skeleton + "tag3=kept\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(carts()), fs::directory_iterator()), 1);
}

TEST_F(EditorFiles, DeleteMovesIntoCartsXAndNeverOverwrites) {
  put(carts() / "CA0001.txt", "name=A\r\nadrs=idx 1\r\n");
  put(carts() / "CA0002.txt", "name=B\r\nadrs=idx 1\r\n");
  // The destination name is already taken, so the move has to fail with both files keeping their
  // bytes.
  put(fs::path(root.path()) / "carts-x" / "CA0002.txt", "older");
  EXPECT_TRUE(DeleteCart(env, open("CA0001")));
  EXPECT_FALSE(fs::exists(carts() / "CA0001.txt"));
  EXPECT_EQ(slurp(fs::path(root.path()) / "carts-x" / "CA0001.txt"), "name=A\r\nadrs=idx 1\r\n");
  EXPECT_FALSE(DeleteCart(env, open("CA0002")));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind(u8("При перемещении файла в carts-x: ошибка перемещения файла"), 0), 0u);
  EXPECT_EQ(slurp(carts() / "CA0002.txt"), "name=B\r\nadrs=idx 1\r\n");
  EXPECT_EQ(slurp(fs::path(root.path()) / "carts-x" / "CA0002.txt"), "older");
}

TEST_F(EditorFiles, CartsXAsAFileKeepsTheCard) {
  put(carts() / "CA0001.txt", "name=A\r\nadrs=idx 1\r\n");
  put(fs::path(root.path()) / "carts-x", "a file");
  EXPECT_FALSE(DeleteCart(env, open("CA0001")));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], u8("carts-x является файлом"));
  EXPECT_EQ(messages[1].rfind(u8("При перемещении файла в carts-x: ошибка перемещения файла"), 0), 0u);
  EXPECT_EQ(slurp(carts() / "CA0001.txt"), "name=A\r\nadrs=idx 1\r\n");
  EXPECT_EQ(slurp(fs::path(root.path()) / "carts-x"), "a file");
}

TEST_F(EditorFiles, StructuralEditsRoundTripThroughTheFile) {
  put(carts() / "CA0001.txt", "name=A\r\nmisc=tel~1\r\nadrs=idx 1\r\noffc=txt O|tel 1 x\r\n");
  CartRecord current = open("CA0001");
  CartRecord card = current;
  EXPECT_FALSE(RemoveAddress(card, 0));
  AddAddress(card);
  AddOffice(card, 0);
  // Office 1 is the one AddOffice has just appended; the call depends on that order. Its blank
  // contact is written as "tel" and two blanks, with empty value and comment.
  AddContact(card, 0, 1);
  AddMisc(card, "", "9");
  ASSERT_TRUE(SaveCart(env, card, current));
  EXPECT_EQ(slurp(carts() / "CA0001.txt"),
            u8("name=A\r\nmisc=tel~1|этажей~9\r\nadrs=idx 1\r\noffc=txt O|tel 1 x\r\noffc=txt empty|tel  \r\n"
               "adrs=idx empty\r\n"));
  card = current;
  RemoveMisc(card, 0);
  // Removing row 0 shifts the next row down, so the same index empties the two-row list. With no
  // rows left, the misc line disappears from the file.
  RemoveMisc(card, 0);
  RemoveContact(card, 0, 0, 0);
  RemoveOffice(card, 0, 1);
  EXPECT_TRUE(RemoveAddress(card, 1));
  ASSERT_TRUE(SaveCart(env, card, current));
  EXPECT_EQ(slurp(carts() / "CA0001.txt"), "name=A\r\nadrs=idx 1\r\noffc=txt O\r\n");
}

TEST(Tags, ChooseDeleteAndMove) {
  RubricNames names;
  // Groups are numbered 1 to 12 and their rubrics group * 100 + r, so group 12 gives four-digit
  // ids such as 1201.
  for (int g = 1; g <= 12; ++g) {
    names.Set(g, "group" + std::to_string(g));
    for (int r = 1; r <= 5; ++r) names.Set(g * 100 + r, "r" + std::to_string(g * 100 + r));
  }
  CartRecord card;
  TagList tags;
  tags.Show(card, names);
  tags.BeginAdd(names);
  EXPECT_EQ(tags.lines().size(), 12u);
  tags.Click(2, card, names);
  EXPECT_EQ(tags.mode(), TagList::Mode::Level2);
  EXPECT_TRUE(tags.Click(4, card, names));
  tags.BeginAdd(names);
  tags.Click(11, card, names);
  tags.Click(0, card, names);
  EXPECT_EQ(card.Rubrics, (std::vector<std::string>{"305", "1201"}));
  EXPECT_EQ(tags.lines()[0], "305~r305");

  card.Rubrics = {"101", "305", "1201"};
  tags.Show(card, names);
  tags.Delete(card);  // nothing chosen among several: nothing goes
  EXPECT_EQ(card.Rubrics.size(), 3u);
  tags.Select(1);
  tags.Up(card, names);
  EXPECT_EQ(card.Rubrics, (std::vector<std::string>{"305", "101", "1201"}));
  // A move drops the selection, so every further move needs its own Select.
  EXPECT_EQ(tags.selected(), -1);
  // Up on the first tag and Down on the last must leave the order as it is.
  tags.Select(0);
  tags.Up(card, names);
  tags.Select(2);
  tags.Down(card, names);
  EXPECT_EQ(card.Rubrics, (std::vector<std::string>{"305", "101", "1201"}));
  tags.Select(1);
  tags.Delete(card);
  EXPECT_EQ(card.Rubrics, (std::vector<std::string>{"305", "1201"}));
  EXPECT_EQ(tags.lines(), (std::vector<std::string>{"305~r305", "1201~r1201"}));
  // The previous delete cleared the selection, and with two tags left nothing is removed.
  tags.Delete(card);
  EXPECT_EQ(card.Rubrics.size(), 2u);
  // A tag that is not a number still gets a line, with nothing after the tilde.
  card.Rubrics = {"abc"};
  tags.Show(card, names);
  EXPECT_EQ(tags.lines()[0], "abc~");
  tags.Delete(card);  // a lone tag goes unselected
  EXPECT_TRUE(card.Rubrics.empty());
}

TEST(Tags, UnfinishedChoiceEndsWithTheCardAndAnEmptyGroupReturns) {
  RubricNames names;
  names.Set(1, "g1");
  names.Set(2, "g2");
  names.Set(101, "r101");
  CartRecord first, second;
  TagList tags;
  tags.BeginAdd(names);
  tags.Click(0, first, names);
  tags.Show(second, names);  // another card shown mid-choice
  EXPECT_EQ(tags.mode(), TagList::Mode::Normal);
  // After Show ended the choice, a click is an ordinary one and must not add the rubric meant for
  // the first card.
  EXPECT_FALSE(tags.Click(0, second, names));
  EXPECT_TRUE(second.Rubrics.empty());
  tags.BeginAdd(names);
  tags.Click(1, second, names);  // group 2 has no rubrics
  EXPECT_EQ(tags.mode(), TagList::Mode::Normal);
}

TEST(Lists, KeysKindsAndScroll) {
  EXPECT_EQ(MiscKeys().size(), 17u);
  // The key is in capitals, so the match without regard to case has to cover Cyrillic letters as
  // well as Latin ones.
  EXPECT_EQ(MiscValueList(u8("ПРОЕКТ"))->size(), 16u);
  EXPECT_EQ(MiscValueList(u8("тип"))->size(), 9u);
  EXPECT_EQ(MiscValueList(u8("этажей")), nullptr);
  EXPECT_EQ(MiscKeyIndex("zzz"), -1);
  EXPECT_EQ(ContactKindIndex("TEL"), 0);
  EXPECT_EQ(ContactKindIndex("bik"), 10);
  EXPECT_EQ(StreetHouseName("", "5"), ", 5");
  // The maximum is half the height by which the frame exceeds the bar, halves going to the even
  // number: 3 / 2 = 1.5 gives 2, 1 / 2 = 0.5 gives 0 and 5 / 2 = 2.5 gives 2. A frame shorter than
  // the bar gives 0, and the large change stays at least 1.
  struct {
    long frame, bar, max, large;
  } const ranges[] = {{503, 500, 2, 1}, {501, 500, 0, 1}, {400, 500, 0, 1}, {520, 500, 10, 5}, {505, 500, 2, 1}};
  for (const auto& r : ranges) {
    const ScrollRange range = CardScrollRange(r.frame, r.bar);
    EXPECT_EQ(range.max, r.max) << r.frame;
    EXPECT_EQ(range.largeChange, r.large) << r.frame;
  }
}

}  // namespace
