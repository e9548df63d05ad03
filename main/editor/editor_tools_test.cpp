/*
 * Runs the card table tools over small tables built in memory and compares their output with lines
 * written out in full. The tests append cards to a CartTable and call a list or counter function
 * on it, so the choice of cards, the sort order and the column widths are all fixed here. The
 * export tests also compare the SQL text character by character, escapes included.
 */
#include "main/editor/editor_tools.h"

#include <gtest/gtest.h>

#include "main/cards/format_phone.h"
#include "platform/text/cp1251.h"

namespace {

using namespace torvel_editor;

// Source literals are UTF-8 while cards hold Windows-1251, so Cyrillic has to pass through here or
// a comparison fails on the bytes.
std::string u8(const char* utf8) { return platform::text::fromUtf8(utf8); }

CartRecord card(const std::string& id, const std::string& name) {
  CartRecord c;
  c.CartId = id;
  c.Name = name;
  return c;
}

ContactRecord contact(const char* kind, const std::string& value, const std::string& comment = {}) {
  return ContactRecord{kind, value, comment};
}

TEST(EditorStatistics, CountsContactsAndPhotosAndExportsPhones) {
  CartTable carts;
  CartRecord a = card("CA0001", "A");
  a.Web = "a.example";
  a.Mail = "a@example";
  a.LogoSize = 100;
  a.Photos = " a  b ";  // five pieces at single blanks
  a.Addresses.resize(2);
  a.Addresses[0].Offices.resize(1);
  // "TEL" counts together with "tel", which makes three phones over both addresses; "rs_" falls
  // under none of the six counters.
  a.Addresses[0].Offices[0].Contacts = {contact("tel", "1"), contact("TEL", "2"), contact("fax", "3"),
                                        contact("rs_", "4")};
  a.Addresses[1].Offices.resize(1);
  a.Addresses[1].Offices[0].Contacts = {contact("tel", "5")};
  carts.Append(a);
  carts.Append(card("CA0002", "B"));
  CartRecord blanks = card("CA0003", "C");
  // Blanks alone add nothing to the photo count, though splitting them as above would give four
  // empty pieces.
  blanks.Photos = "   ";
  carts.Append(blanks);

  std::vector<std::string> seen;
  const Statistics s = CartStatistics(carts, [&](const std::string& value, const CartRecord& c) {
    seen.push_back(value + "/" + c.Name);
    return "<b>" + value + "</b>";
  });
  EXPECT_EQ(s.lines, (std::vector<std::string>{u8("Телефонов: 3"), u8("Факсов: 1"), u8("Web-адресов: 1"),
                                               "E-mail: 1", u8("Логотипов: 1"), u8("Фото: 5")}));
  // The formatter gets the phones in table order, each with its owner; the fax and the "rs_"
  // contact do not reach it.
  EXPECT_EQ(seen, (std::vector<std::string>{"1/A", "2/A", "5/A"}));
  EXPECT_EQ(std::count(s.exportText.begin(), s.exportText.end(), '\n'), 3);
  EXPECT_NE(s.exportText.find("'<b>2</b>'"), std::string::npos);

  // With no cards there is no phone to format, so the null formatter is not called.
  EXPECT_EQ(CartStatistics(CartTable{}, nullptr).exportText, "");
}

TEST(EditorStatistics, StatementStripsQuotesAndEscapesEverythingElse) {
  // A real formatter: seven digits is no number it knows, so the number lands on the wrong list.
  CartTable carts;
  CartRecord c = card("CA0001", u8("Кафе \"Уют\" O'Neil\\"));
  c.Addresses.resize(1);
  c.Addresses[0].Offices.resize(1);
  c.Addresses[0].Offices[0].Contacts = {contact("tel", "12-34-567", u8("приёмная"))};
  carts.Append(c);
  std::vector<std::string> bad;
  const PhoneConfig config;
  const Statistics s = CartStatistics(carts, [&](const std::string& value, const CartRecord& owner) {
    return torvel_main::FormatPhone(value, owner.Name, config, bad);
  });
  // The name loses its double quotes and apostrophe, and its one backslash is doubled. The phone
  // is empty because the formatter rejected it, but the search text comes from the raw value:
  // "12-34-567" gives 1234567.
  EXPECT_EQ(s.exportText,
            u8("INSERT INTO `pelmor106_misc`.`directory` (`name`, `job`, `phone`, `phonesearch`) VALUES "
               "('Кафе Уют ONeil\\\\', 'приёмная', '', '1234567');\r\n"));
  // The wrong list keeps the name with its quotes, since they are dropped only for the export.
  EXPECT_EQ(bad, (std::vector<std::string>{u8("12-34-567 * Кафе \"Уют\" O'Neil\\")}));

  // Nothing a card holds ends a literal or breaks the line.
  EXPECT_EQ(PhoneStatement(std::string("a\0b", 3), "c\r\nd", "\x1A", "x\\'"),
            "INSERT INTO `pelmor106_misc`.`directory` (`name`, `job`, `phone`, `phonesearch`) VALUES "
            "('a\\0b', 'c\\r\\nd', '\\Z', 'x\\\\');\r\n");
  // \x96 and \x97 are the two dashes of Windows-1251. The literal is split after \x96 because the
  // escape would otherwise swallow the 3.
  EXPECT_EQ(PhoneSearchText("1-2\x96" "3\x97" "4 5"), "1234 5");
}

TEST(EditorLists, CartsWithoutRubrics) {
  CartTable carts;
  carts.Append(card("CA0001", u8("Кафе")));
  CartRecord blank = card("CA0002", "Blank");
  // Only the first rubric decides, so the 305 behind a blank one does not help this card.
  blank.Rubrics = {"  ", "305"};
  carts.Append(blank);
  CartRecord filed = card("CA0003", "Filed");
  filed.Rubrics = {"305"};
  carts.Append(filed);
  carts.Append(card("G00001", "House"));
  EXPECT_EQ(CartsWithoutRubrics(carts), (std::vector<std::string>{u8("CA0001    Кафе"), "CA0002    Blank"}));
}

TEST(EditorLists, RubricUsageCountsWholeNumbersAndListsUnusedLast) {
  RubricNames names;
  names.Set(305, u8("Кафе"));
  names.Set(101, "Unused");
  names.Set(102, "Also");
  names.Set(7, "Seven");
  CartTable carts;
  CartRecord a = card("CA0001", "a");
  // "abc" and 5000 name no known rubric and give no line. The "0305" of the next card counts as
  // 305, which brings that rubric to 2.
  a.Rubrics = {"305", "abc", "5000", "7"};
  CartRecord b = card("CA0002", "b");
  b.Rubrics = {"0305", ""};
  carts.Append(a);
  carts.Append(b);
  // The padding is a fixed 47 blanks after the name, so the "|" moves with the name's length.
  const std::string pad(47, ' ');
  EXPECT_EQ(RubricUsage(carts, names),
            (std::vector<std::string>{u8("   2   Кафе") + pad + "|305", "   1   Seven" + pad + "|7",
                                      "   0   Also" + pad + "|102", "   0   Unused" + pad + "|101"}));
}

TEST(EditorLists, StreetsCountBuildingsWithoutRegardToCase) {
  auto building = [](const char* id, std::vector<MiscRecord> misc) {
    CartRecord c = card(id, id);
    c.Misc = std::move(misc);
    return c;
  };
  CartTable carts;
  carts.Append(building("G00001", {{u8("улица"), u8("Садовая")}}));
  carts.Append(building("G00002", {{u8("улица"), u8("Лесная")}}));
  carts.Append(building("G00003", {{u8("УЛИЦА"), u8("садовая")}}));
  carts.Append(building("G00004", {}));
  carts.Append(building("G00005", {{u8("улица"), u8("Лесная")}, {u8("тип"), u8("район города")}}));
  carts.Append(building("CA0001", {{u8("улица"), u8("Лесная")}}));
  carts.Append(building("G00006", {{u8("улица"), ""}, {u8("улица"), u8("Садовая")}}));  // a later one wins
  std::vector<std::string> empties;
  // "Садовая" reaches 3 from G00001, G00003 and G00006. "Лесная" stays at 1, as G00005 is a
  // district and CA0001 no building. G00004 has no street item and gives the line with the blank
  // name.
  EXPECT_EQ(StreetsList(carts, [&](const std::string& id) { empties.push_back(id); }),
            (std::vector<std::string>{u8(" 1    3    Садовая"), u8(" 2    1    Лесная"), " 3    1    "}));
  // G00006 is reported although its later item replaces the empty one; G00004, with no item at
  // all, is not.
  EXPECT_EQ(empties, (std::vector<std::string>{"G00006"}));

  // Widths follow the number of streets and the largest count.
  CartTable many;
  // S0 gets 1 + 9 = 10 buildings, counted by record although the ids repeat. Ten streets and a
  // count of ten widen both number columns by one.
  for (int i = 0; i < 10; ++i) many.Append(building("G0000", {{u8("улица"), "S" + std::to_string(i)}}));
  for (int i = 0; i < 9; ++i) many.Append(building("G0000", {{u8("улица"), "S0"}}));
  const std::vector<std::string> lines = StreetsList(many, nullptr);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "  1    10    S0");
  // S1 comes last among the equal counts though it was appended before S2 to S9, so ties do not
  // keep table order.
  EXPECT_EQ(lines[9], " 10     1    S1");
}

TEST(EditorLists, AddressesOncePerNameAndClipboardJoin) {
  CartTable carts;
  carts.Append(card("G00001", u8("Садовая, 1")));
  carts.Append(card("G00002", u8("САДОВАЯ, 1")));
  carts.Append(card("G00003", ""));
  carts.Append(card("CA0001", "Org"));
  carts.Append(card("g00004", u8("Лесная, 2")));
  // The nameless G00003 is left out, and the lower-case "g00004" still passes for a building.
  EXPECT_EQ(AddressesList(carts), (std::vector<std::string>{u8("Садовая, 1"), u8("Лесная, 2")}));

  EXPECT_EQ(JoinLines({"a", "b", "c"}), "a\r\nb\r\nc");
  EXPECT_EQ(JoinLines({}), "");
}

}  // namespace
