/*
 * Checks how a card record becomes card text and how that text reaches a file. The tests named
 * CartText build the text in memory and compare it exactly or expect a refusal; those named
 * WriteCart save into a temporary folder and then look at the file's bytes, the folder's contents
 * or the file mode. Longer expectations are typed as UTF-8 with bare line feeds and pass through
 * lines(), which gives them the writer's form.
 */
#include "main/cards/write_cart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "main/cards/card_test_support.h"
#include "main/cards/read_cart.h"

namespace {

using cards_test::u8;
using torvel_main::CartText;
using torvel_main::WriteCart;

std::string textOf(const CartRecord& card) {
  std::string text;
  const WriteOutcome outcome = CartText(card, text);
  EXPECT_TRUE(outcome.ok()) << outcome.error;
  return text;
}

// Card text from UTF-8 lines separated by "\n", each ended by CR LF.
std::string lines(const char* utf8) {
  // The literal goes through u8 as a whole first, then each line feed grows to two bytes: "a\nb\n"
  // gives "a\r\nb\r\n". A carriage return typed in the literal would be doubled.
  std::string out;
  for (char c : u8(utf8)) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

AddressRecord address(const char* idx, const char* note, const char* x, const char* y, double xv, double yv) {
  AddressRecord a;
  a.Idx = u8(idx);
  a.Note = u8(note);
  a.PosX = x;
  a.PosY = y;
  a.PosXValue = xv;
  a.PosYValue = yv;
  return a;
}

TEST(CartText, LinesInFixedOrderEachEndedByCrLf) {
  EXPECT_EQ(textOf(CartRecord{}), "name=\r\n");

  CartRecord card;
  card.Name = u8("Кафе");
  card.SortKey = " 0100";
  card.Rubrics = {"101", "", "606"};
  card.About = "a";
  card.Web = "w";
  card.Photos = "0A0B0C0D";
  card.Mail = "m";
  card.Employees = "5";
  card.Keywords = "k";
  // Four of these five items are written: the one with an empty kind is dropped, and адрес, though
  // given first, is expected after tel and ICQ.
  card.Misc = {{u8("адрес"), "x"}, {"tel", "1"}, {"", "lost"}, {"ICQ", "2"}, {u8("тип"), u8("Остановка")}};
  card.Addresses.push_back(address("123", "Вход со двора", "10.5", "7.25", 10.5, 7.25));
  // A contact with an empty comment still gets the blank before it, hence "12-34-56 " at the
  // line's end. The empty office after this one yields a bare offc line.
  card.Addresses[0].Offices.push_back({{{"tel", "12-34-56", ""}}, u8("Приёмная"), ""});
  card.Addresses[0].Offices.push_back({});
  // The position texts are filled but the X number is 0, and that keeps the pos part out of the
  // second adrs line; the empty note leaves no txt part either.
  card.Addresses.push_back(address("7", "", "10.5", "7.25", 0, 7.25));
  // Derived fields are never written.
  card.SortClass = "1";
  card.SearchText = "s";
  card.StopMark = "x";
  card.PageHtml = "<p>";
  EXPECT_EQ(textOf(card), lines("name=Кафе\nsort= 0100\ntag2=101||606\nabou=a\nwebb=w\nphot=0A0B0C0D\nmail=m\n"
                                "empl=5\ntag3=k\nmisc=tel~1|ICQ~2|адрес~x|тип~Остановка\n"
                                "adrs=idx 123|txt Вход со двора|pos 10.5 7.25\n"
                                "offc=txt Приёмная|tel 12-34-56 \noffc=\nadrs=idx 7\n"));
}

TEST(CartText, BlankSortKeysAndKindlessMiscItemsAreLeftOut) {
  CartRecord card;
  card.SortKey = "  ";
  card.Misc = {{"", "x"}, {"", ""}};
  // No keyed item: no misc line at all, not a bare one.
  EXPECT_EQ(textOf(card), "name=\r\n");
  // One item with a kind is enough for the line, even when its value is empty; the two kindless
  // items are still in the list and stay out of the text.
  card.Misc.push_back({"tel", ""});
  EXPECT_EQ(textOf(card), "name=\r\nmisc=tel~\r\n");
}

TEST(CartText, LineBreaksInsideValuesBecomeBackslashN) {
  CartRecord card;
  // CR LF counts as one break, and a lone LF or a lone CR as one each, so the four letters come
  // out with three marks between them.
  card.Name = "a\r\nb\nc\rd";
  card.Addresses.push_back(address("1", "x\r\ny", "", "", 0, 0));
  EXPECT_EQ(textOf(card), "name=a\\nb\\nc\\nd\r\nadrs=idx 1|txt x\\ny\r\n");
}

TEST(CartText, SeparatorsInsideItemsAreRefused) {
  const struct {
    const char* what;
    void (*spoil)(CartRecord&);
  } cases[] = {
      {"misc value with |", [](CartRecord& c) { c.Misc = {{"kind", "a|b"}}; }},
      {"misc kind with ~", [](CartRecord& c) { c.Misc = {{"a~b", "1"}}; }},
      {"misc value with ~", [](CartRecord& c) { c.Misc = {{"kind", "a~b"}}; }},
      {"rubric with |", [](CartRecord& c) { c.Rubrics = {"1|2"}; }},
      {"idx with |", [](CartRecord& c) { c.Addresses = {address("1|2", "", "", "", 0, 0)}; }},
      {"note with |", [](CartRecord& c) { c.Addresses = {address("1", "a|b", "", "", 0, 0)}; }},
      {"office name with |",
       [](CartRecord& c) {
         c.Addresses = {address("1", "", "", "", 0, 0)};
         c.Addresses[0].Offices.push_back({{}, "a|b", ""});
       }},
      {"contact comment with |",
       [](CartRecord& c) {
         c.Addresses = {address("1", "", "", "", 0, 0)};
         c.Addresses[0].Offices.push_back({{{"tel", "1", "a|b"}}, "", ""});
       }},
  };
  for (const auto& c : cases) {
    // A fresh card for each case leaves the one spoiled field as the reason for the refusal.
    CartRecord card;
    c.spoil(card);
    std::string text;
    EXPECT_FALSE(CartText(card, text).ok()) << c.what;
  }
}

TEST(WriteCart, ReadThenWriteKeepsTheCardAndItsPosition) {
  // This text must already stand in the writer's own form, down to the blank after "fax 1",
  // because the saved bytes are compared with it exactly.
  const std::string original = lines(
      "name=Кафе\ntag2=101|606\nmisc=tel~1|тип~Остановка\nadrs=idx 123 оф. 5|txt Вход со двора|pos 10.5 7.25\n"
      "offc=txt Приёмная|wrk Пн-Пт|tel 12-34-56 (секретарь)|fax 1 \n");
  cards_test::TempFolder folder;
  const std::string path = folder.write("CA0001.txt", original);
  CartReaderContext context;

  CartRecord card;
  ASSERT_FALSE(torvel_main::ReadCart(card, CartSource::File(path), context));
  ASSERT_TRUE(WriteCart(card, path).ok());
  EXPECT_EQ(folder.read("CA0001.txt"), original);
}

TEST(WriteCart, CardWithOnlyKeylessMiscSavesTheSameBytesTwice) {
  cards_test::TempFolder folder;
  const std::string path = folder.write("CA0002.txt", lines("name=A\nmisc=~x|~\nadrs=idx 1\n"));
  CartReaderContext context;
  std::string saved[2];
  // The first pass reads the keyless items, the second reads what the first one saved, and the
  // bytes may not change again.
  for (std::string& text : saved) {
    CartRecord card;
    ASSERT_FALSE(torvel_main::ReadCart(card, CartSource::File(path), context));
    ASSERT_TRUE(WriteCart(card, path).ok());
    text = folder.read("CA0002.txt");
  }
  EXPECT_EQ(saved[0], lines("name=A\nadrs=idx 1\n"));
  EXPECT_EQ(saved[1], saved[0]);
}

TEST(WriteCart, FailureLeavesTheOldFileAndNoTempFile) {
  cards_test::TempFolder folder;
  folder.write("CA0001.txt", "old\r\n");
  CartRecord card;
  card.Name = "new";

  // A misc value that would split: nothing written.
  CartRecord spoiled = card;
  spoiled.Misc = {{"kind", "a|b"}};
  EXPECT_FALSE(WriteCart(spoiled, folder.path() + "CA0001.txt").ok());
  EXPECT_FALSE(WriteCart(spoiled, folder.path() + "CA0002.txt").ok());
  EXPECT_EQ(folder.read("CA0001.txt"), "old\r\n");

  // A folder in the way of the target, and a folder that does not exist.
  std::filesystem::create_directory(folder.path() + "CA0003.txt");
  EXPECT_FALSE(WriteCart(card, folder.path() + "CA0003.txt").ok());
  EXPECT_FALSE(WriteCart(card, folder.path() + "nowhere/CA0001.txt").ok());

  // Sorted because a folder listing has no fixed order. Two names and no more show that the
  // refused CA0002.txt was not created and that no temporary file stayed behind.
  std::vector<std::string> names = folder.names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CA0001.txt", "CA0003.txt"}));

  ASSERT_TRUE(WriteCart(card, folder.path() + "CA0001.txt").ok());
  EXPECT_EQ(folder.read("CA0001.txt"), "name=new\r\n");
}

TEST(WriteCart, UnwritableFolderIsAnErrorAndKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  cards_test::TempFolder folder;
  folder.write("cards/CA0001.txt", "old\r\n");
  const std::string cards = folder.path() + "cards";
  ::chmod(cards.c_str(), 0555);
  CartRecord card;
  // Saved while the folder's mode is 0555, which lets no file be created in it; the mode is put
  // back before the expectations so that the folder can be cleared later.
  const WriteOutcome outcome = WriteCart(card, cards + "/CA0001.txt");
  ::chmod(cards.c_str(), 0755);
  EXPECT_FALSE(outcome.ok());
  EXPECT_EQ(folder.read("cards/CA0001.txt"), "old\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cards), {}), 1);
}

TEST(WriteCart, ReplacedFileKeepsItsPermissions) {
  cards_test::TempFolder folder;
  const std::string path = folder.write("CA0001.txt", "old\r\n");
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(WriteCart(CartRecord{}, path).ok());
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits. 0640 differs from the 0644 a new file gets under the common
  // umask 022, so a replacement with default permissions would show.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
