/*
 * Runs the card search over small hand-built tables and pins the exact entries, their order and
 * the joined photo text. Find takes a text and a tag: an empty tag searches by words, "rubrika" by
 * rubric name, "adres N" by building number. Entries are strings whose text order is the result
 * order, so the collation test comes first and the later expectations rest on it. An entry ends in
 * the card index and an address number, which is 0 where no address is involved.
 */
#include "main/cards/search.h"

#include <gtest/gtest.h>

#include "main/cards/card_test_support.h"
#include "main/cards/page_text.h"
#include "main/shell/mdlSortStrings.h"

namespace {

using cards_test::u8;
using namespace card_search;

// The name starts at position 4 of the page, after the three characters of the opening tag; the
// scores of 4 below come from this. It goes in unescaped, so a test with markup characters in the
// name builds its own page.
CartRecord card(std::string id, std::string name, std::string sortClass = "3") {
  CartRecord c;
  c.CartId = std::move(id);
  c.Name = u8(name.c_str());
  c.SortClass = std::move(sortClass);
  c.PageHtml = "<p>" + c.Name + "</p>";
  return c;
}

AddressRecord at(std::int32_t building, const char* note = "") {
  AddressRecord a;
  a.BuildingId = building;
  a.Note = u8(note);
  return a;
}

std::vector<std::string> names(const SearchResult& r) { return r.sName.items; }

TEST(SearchCollation, BarsAndBlanksBeforeDigitsBeforeLettersPrefixFirst) {
  // The bar must sort before the digits so that index 1 precedes 10 when scores are equal. The
  // letter ё must fall between е and ж although its code lies outside the run from а to я.
  const std::vector<std::string> ascending = {
      "",  " ", "|", "-", "0", "300000012|1|0", "300000012|10|0", "300000012|9|0", "a", "B", "z",
      u8("а"), u8("Е"), u8("ё"), u8("ж"), u8("Я")};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i)
    EXPECT_LT(mdlSortStrings::CompareText(ascending[i], ascending[i + 1]), 0) << i;
  EXPECT_EQ(mdlSortStrings::CompareText("Ab|1", "aB|1"), 0);
  // The insertion path (61 elements) and the merge path (62) give the same order.
  for (std::size_t n : {61u, 62u}) {
    StringArray a;
    // 37 shares no factor with 61 or 62, so each number from 0 to n-1 appears once, scattered: 0,
    // 37, 13 and so on for 61.
    for (std::size_t i = 0; i < n; ++i) a.items.push_back("3|" + std::to_string((i * 37) % n) + "|0");
    auto expected = a.items;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& x, const auto& y) { return mdlSortStrings::CompareText(x, y) < 0; });
    mdlSortStrings::SortStrings(a, true, false);
    EXPECT_EQ(a.items, expected) << n;
    EXPECT_EQ(a.items[1], "3|1|0");
    EXPECT_EQ(a.items[2], "3|10|0");
  }
}

TEST(SearchWords, PrepareWordsTable) {
  // Dashes drop out between digits but stay between letters, and a lone dash or a double blank
  // makes no word. The escaped form is the one that can be found in page markup.
  struct Case {
    const char* text;
    std::vector<std::string> plain;
    std::vector<std::string> escaped;
  } cases[] = {
      {"12-34-56", {"123456"}, {"123456"}},
      {"a-b", {"a-b"}, {"a-b"}},
      {"-", {}, {}},
      {"a  b", {"a", "b"}, {"a", "b"}},
      {"A&B <", {"a&b", "<"}, {"a&amp;b", "&lt;"}},
      {"КАФЕ", {"кафе"}, {"кафе"}},
  };
  for (const auto& c : cases) {
    const auto words = PrepareWords(u8(c.text));
    ASSERT_EQ(words.size(), c.plain.size()) << c.text;
    for (std::size_t i = 0; i < words.size(); ++i) {
      EXPECT_EQ(words[i].plain, u8(c.plain[i].c_str())) << c.text;
      EXPECT_EQ(words[i].escaped, u8(c.escaped[i].c_str())) << c.text;
    }
  }
}

TEST(SearchWords, ScoresArePositionsInTheThreeFieldsAndMarkupNeverMatches) {
  CartRecord c = card("CA0001", "Кафе A&B");
  c.Keywords = u8("кафе");
  c.SearchText = u8("кафе 123456");
  c.PageHtml = "<td href=x>" + card_page::Escape(c.Name) + "</td>";
  // "кафе" stands at position 1 of keywords and search text, and at 12 of the page.
  EXPECT_EQ(Score(c, PrepareWords(u8("КАФЕ"))), 1 + 12 + 1);
  // The number starts at position 6 of the search text, after four letters and a blank.
  EXPECT_EQ(Score(c, PrepareWords("12-34-56")), 6);
  // The opening tag takes 11 characters, Кафе stands at 12 to 15 and a blank at 16, so the escaped
  // word is found at 17.
  EXPECT_EQ(Score(c, PrepareWords("a&b")), 17);
  EXPECT_EQ(Score(c, PrepareWords("td")), 0);
  EXPECT_EQ(Score(c, PrepareWords("href")), 0);
  EXPECT_EQ(Score(c, PrepareWords("<")), 0);
  EXPECT_EQ(Score(c, PrepareWords(u8("кафе  a&b"))), Score(c, PrepareWords(u8("кафе a&b"))));

  // Positions count from 1, so a word at the very start of a field still scores above 0, the value
  // for no match.
  CartRecord first = card("CA0002", "x");
  first.Keywords = "word";
  first.SearchText = "word";
  first.PageHtml = "word";
  EXPECT_EQ(Score(first, PrepareWords("word")), 3);
}

TEST(SearchWords, OrderCapAndEmptyTexts) {
  CartTable carts;
  for (int i = 1; i <= 150; ++i) {
    // Even cards get class 1, which makes 75 cards of each class.
    CartRecord c = card("CA" + std::to_string(1000 + i), "Cafe", i % 2 ? "3" : "1");
    FoldForSearch(c);
    carts.Append(c);
  }
  RubricNames rubrics;
  const SearchResult r = Find("cafe", "", {carts, rubrics});
  EXPECT_EQ(r.FoundCartCount, 100);
  ASSERT_EQ(r.FoundCarts.upperBound(), 100);
  EXPECT_EQ(r.FoundCarts.lowerBound, 1);
  // Class 1 first; the same score orders by the card index as text: 10 before 100 before 12.
  EXPECT_EQ(r.entries[0], "100000004|10|0");
  EXPECT_EQ(r.entries[1], "100000004|100|0");
  EXPECT_EQ(r.entries[2], "100000004|102|0");
  // The first class 3 entry comes after all 75 of class 1, so the cap of 100 is applied after
  // sorting. Cutting the table at its first 100 cards would have left just 50 of class 1.
  EXPECT_EQ(r.entries[75], "300000004|1|0");
  // These arrays count from 1, so element 1 describes entries[0]: card index 10, id 1000 + 10, and
  // the name behind its class digit.
  EXPECT_EQ(r.FoundCarts[1], 10);
  EXPECT_EQ(r.sName[1], "1Cafe");
  EXPECT_EQ(r.sCart[1], "CA1010");

  // The first three texts leave no word to search for; the last is a word no card holds.
  for (const char* text : {"", "-", "- -", "nothing"}) {
    const SearchResult none = Find(text, "", {carts, rubrics});
    EXPECT_EQ(none.FoundCartCount, 0) << text;
    EXPECT_TRUE(none.FoundCarts.empty()) << text;
  }
  CartTable empty;
  EXPECT_EQ(Find("cafe", "", {empty, rubrics}).FoundCartCount, 0);
}

TEST(SearchWords, UnfoldedCardsAndLongPastesStillSearch) {
  CartTable carts;
  carts.Append(card("CA0001", "abc"));  // never folded
  RubricNames rubrics;
  EXPECT_EQ(Find("ABC", "", {carts, rubrics}).FoundCartCount, 1);
  std::string paste;
  // Repeated words are not merged: each adds its position again. The eight-digit score field still
  // holds the sum, so the class digit stays in front.
  for (int i = 0; i < 50000; ++i) paste += "abc ";
  const SearchResult r = Find(paste, "", {carts, rubrics});
  ASSERT_EQ(r.FoundCartCount, 1);
  EXPECT_EQ(r.entries[0], "300200000|1|0");  // 50,000 times position 4
}

TEST(SearchRubric, KeysOrderAndRefusals) {
  RubricNames rubrics;
  rubrics.Set(1105, u8("Кафе"));
  CartTable carts;
  auto filed = [&](const char* id, const char* sortKey, const char* cls, std::vector<std::string> rubricIds) {
    CartRecord c = card(id, id, cls);
    c.SortKey = sortKey;
    c.Rubrics = std::move(rubricIds);
    carts.Append(c);
  };
  filed("CA0003", "12", "3", {"1105"});
  filed("CB0001", "", "5", {"1105"});
  filed("CA0001", " 5 ", "3", {"abc", "1105"});
  // A rubric listed twice must still give one entry.
  filed("CA0002", "", "3", {"7", "1105", "1105"});
  filed("G00001", "", "1", {"1105"});
  filed("CA0009", "", "3", {"5000"});
  const SearchResult r = Find(u8("Кафе"), "rubrika", {carts, rubrics});
  ASSERT_EQ(r.FoundCartCount, 4);
  // An empty sort key leaves a blank after the A, and a blank sorts before digits, so CA0002
  // leads. Keys 5 and 12 are padded to 0005 and 0012 so that text order is number order.
  EXPECT_EQ(r.entries[0], "A CA0002 00000000|4|0");
  EXPECT_EQ(r.entries[1], "A0005 CA0001 00000000|3|0");
  EXPECT_EQ(r.entries[2], "A0012 CA0003 00000000|1|0");
  EXPECT_EQ(r.entries[3], "B0000 CB0001 00000000|2|0");
  // A rubric name must match in case, unlike the words of a text search.
  EXPECT_EQ(Find(u8("кафе"), "rubrika", {carts, rubrics}).FoundCartCount, 0);
  EXPECT_EQ(Find("", "rubrika", {carts, rubrics}).FoundCartCount, 0);
}

TEST(SearchBuilding, BuildingCardFirstOneEntryPerAddressWithNotesAndPhotos) {
  CartTable carts;
  CartRecord office = card("CA0001", "Офис", "3");
  // Address numbers count from 1 over the card's whole list, so the two addresses in building 500
  // give entries ending in 2 and 3.
  office.Addresses = {at(77, "Вход со двора"), at(500), at(500, "ТЦ Север")};
  office.Photos = "p1 p2";
  CartRecord building = card("G00500", "Дом", "1");
  building.Addresses = {at(500)};
  building.Photos = "p2 p3";
  CartRecord elsewhere = card("CA0002", "Другой", "1");
  elsewhere.Addresses = {at(501)};
  carts.Append(office);
  carts.Append(building);
  carts.Append(elsewhere);
  RubricNames rubrics;
  cards_test::CountingCatalogue catalogue({"p1", "P2"});
  catalogue.SetLinked(1);
  const SearchResult r = Find("", "adres 500", {carts, rubrics, &catalogue});
  ASSERT_EQ(r.FoundCartCount, 3);
  // The building's own card has class 1, but its entry leads with 0 and then the card index in
  // seven digits, which sorts it ahead of the offices.
  EXPECT_EQ(r.entries[0], "00000002|2|1");
  EXPECT_EQ(r.entries[1], "30000001|1|2");
  EXPECT_EQ(r.entries[2], "30000001|1|3");
  EXPECT_EQ(names(r), (std::vector<std::string>{u8("1Дом"), u8("3Офис"), u8("3Офис, ТЦ Север")}));
  // The office's first address is elsewhere: its photo shared with the building stays the building's.
  EXPECT_EQ(r.photoText, "p2 p3 p1 p1");

  for (const char* tag : {"adres abc", "adres 99999", "adres 0", "adres"})
    EXPECT_EQ(Find("", tag, {carts, rubrics}).FoundCartCount, 0) << tag;
  // The character between the tag word and the number need not be a blank.
  EXPECT_EQ(Find("", "adresX501", {carts, rubrics}).FoundCartCount, 1);
}

TEST(SearchBuilding, NotesAndSortKeys) {
  struct Case {
    const char* in;
    // A leading capital is lowered unless a second capital follows, as in the abbreviation ТЦ.
    const char* out;
  } notes[] = {{"Вход", "вход"}, {"ТЦ", "ТЦ"}, {"В", "в"}, {"", ""}, {"1 этаж", "1 этаж"}, {"Ab", "ab"}};
  for (const auto& c : notes) EXPECT_EQ(NoteInList(u8(c.in)), u8(c.out)) << c.in;
  struct Key {
    const char* in;
    const char* out;
  } keys[] = {{"12", "0012"}, {" 5 ", "0005"}, {"", ""}, {"12345", "12345"}, {"x1", "x1"}};
  for (const auto& k : keys) EXPECT_EQ(FourDigitSortKey(k.in), k.out) << k.in;
}

TEST(SearchPhotos, WordsAndRubricModesTakeEveryPhoto) {
  CartTable carts;
  CartRecord c = card("CA0001", "Cafe");
  c.Photos = "a1 b2";
  carts.Append(c);
  RubricNames rubrics;
  cards_test::CountingCatalogue catalogue({"a1"});
  catalogue.SetLinked(0);
  // The catalogue above is given a1 alone, yet b2 must appear too.
  EXPECT_EQ(Find("cafe", "", {carts, rubrics, &catalogue}).photoText, "a1 b2");
}

}  // namespace
