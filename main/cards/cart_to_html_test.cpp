/*
 * Checks the card page as exact HTML: small helpers build a CartRecord and the markup it should
 * give, and the tests compare whole pages, page endings or single fragments. The first group calls
 * CartToHTML through Builder, which holds the environment and collects bad phones, log lines and
 * opened files. The second group goes through Store, where the page is built as cards are read
 * from an archive or a folder, so a page fault becomes a dropped card or an ended program. The
 * last test uses the shared program state and puts it back when done. Expected texts pass through
 * u8 into the single-byte code page of the card texts, since the comparisons are byte by byte.
 */
#include "main/cards/cart_to_html.h"

#include <gtest/gtest.h>

#include "main/cards/card_page_startup.h"
#include "main/cards/card_store.h"
#include "main/cards/card_store_startup.h"
#include "main/cards/card_test_support.h"
#include "main/cards/rubric_names.h"
#include "main/cards/working_hours.h"
#include "main/cards/zarchive.h"
#include "main/html/html_document.h"
#include "main/shell/mdlFileSystem.h"
#include "main/shell/torvel_main.h"
#include "platform/sys/exit.h"

namespace {

using cards_test::u8;
using torvel_main::CartToHTML;

const std::string kHead = u8("<html><body>\r\n<b>Кафе</b><br>\r\n");
const std::string kSeparator = "<img src=res:ORGSEPARATOR></img>";
// Expected near the end of desktop pages and absent from kiosk pages. It starts with its own line
// break, so a page whose last office closes with a break shows two in a row before the edit table.
const std::string kEdit = "<br><table><tr><td><a href=ts_href:edit><img src=res:ORGEDIT></img></a></td></tr></table>";
const std::string kEnd = "</body></html>";
const std::string kGrey = "<font color=#777777>";

// The content goes in as it is, so callers pass finished markup with escapes already applied.
std::string iconRow(const std::string& icon, const std::string& content) {
  return "<table><tr><td width=50><img src=res:" + icon + "></img></td><td>" + content + "</td></tr></table>";
}

// The path matters to the working-hours tests: it is the text expected in the log line and in the
// list of opened files.
CartRecord named(const char* name = "Кафе") {
  CartRecord card;
  card.Name = u8(name);
  card.FilePath = "/data/carts/CA0001.txt";
  return card;
}

// An address with one office holding the given items.
AddressRecord address(const char* idx, std::vector<ContactRecord> contacts = {}, const char* hours = "",
                      const char* officeName = "") {
  // There is one office even when no items, hours or name are given. An empty office still writes
  // line breaks, which is why pages built from a bare address contain them.
  AddressRecord a;
  a.Idx = u8(idx);
  OfficeRecord office;
  office.Name = u8(officeName);
  office.Hours = u8(hours);
  office.Contacts = std::move(contacts);
  a.Offices.push_back(std::move(office));
  return a;
}

ContactRecord contact(const char* kind, const char* value, const char* comment = "") {
  return {kind, u8(value), u8(comment)};
}

// The environment points at the map, rubrics and phone list beside it, and its callbacks capture
// this. A copied or moved Builder would still refer to the first object, so each test creates its
// own and keeps it in place.
struct Builder {
  cards_test::TinyMap map;
  RubricNames rubrics;
  std::vector<std::string> badPhones, logLines, opened;
  CardPageEnv env;

  Builder() {
    env.appFolder = "/opt/q/";
    env.map = &map;
    env.rubrics = &rubrics;
    // Replaces the default, which is the program-wide list, so that rejected numbers stay within
    // one test.
    env.badPhones = &badPhones;
    // The first value is the city code that appears in the expected rows: 12-34-56 is shown with a
    // grey "+7 3452" before it.
    env.phones = {"3452", u8("Связь"), "271"};
    env.log = [this](const std::string& line) { logLines.push_back(line); };
    env.openFile = [this](const std::string& path) { opened.push_back(path); };
  }

  // Takes the card by value, so the built page lands in the copy and the caller can change its own
  // card and build again. A fault fails the test with its reason but does not stop it.
  std::string page(CartRecord card) {
    const auto fault = CartToHTML(card, env);
    EXPECT_FALSE(fault) << (fault ? fault->reason : "");
    return card.PageHtml;
  }
  // Kiosk mode stays on in this Builder afterwards, so a test that wants both forms has to build
  // the desktop page first.
  std::string kioskPage(CartRecord card) {
    env.kioskMode = true;
    return page(std::move(card));
  }
};

TEST(CardPage, NameOnlyOnTheDesktopAndTheKiosk) {
  Builder b;
  // With nothing but a name the page still has the separator, here directly after the heading.
  EXPECT_EQ(b.page(named()), kHead + kSeparator + kEdit + kEnd);
  EXPECT_EQ(b.kioskPage(named()), kHead + kSeparator + kEnd);
}

TEST(CardPage, RubricLinksEachEndTheirLine) {
  Builder b;
  b.rubrics.Set(1105, u8("Кафе"));
  b.rubrics.Set(101, u8("Еда"));
  CartRecord card = named();
  card.Rubrics = {"1105", "101"};
  EXPECT_EQ(b.kioskPage(card), kHead +
                                   u8("<table><tr><td><a href=ts_href:rub=1105>Кафе</a><br>\r\n"
                                      "<a href=ts_href:rub=101>Еда</a>\r\n</td></tr></table><br>") +
                                   kSeparator + kEnd);

  // Ids that are no rubric number keep their link but name nothing.
  b.rubrics.Set(1, "one");
  // Rubric 1 has just been given a name so that "1x" proves something: a conversion that stops at
  // the first non-digit would read 1 and show "one". The link text must stay empty while the link
  // keeps the id as stored.
  card.Rubrics = {"abc", "5000", "-1", "", "1x"};
  EXPECT_EQ(b.kioskPage(card), kHead +
                                   "<table><tr><td><a href=ts_href:rub=abc></a><br>\r\n"
                                   "<a href=ts_href:rub=5000></a><br>\r\n<a href=ts_href:rub=-1></a><br>\r\n"
                                   "<a href=ts_href:rub=></a><br>\r\n<a href=ts_href:rub=1x></a>\r\n"
                                   "</td></tr></table><br>" +
                                   kSeparator + kEnd);
}

// The same id appears twice, unquoted in the link and inside a quoted path in the image source.
std::string photoCell(const std::string& id) {
  return "<td width=98><a href=ts_href:pht=" + id + "><img src=\"/opt/q/photo/96x60/" + id + ".jpg\"></img></a></td>";
}

TEST(CardPage, PhotosStandFourToARow) {
  struct Case {
    const char* photos;
    std::string table;
  };
  // Five photos open a second row for the fifth. Exactly four must close the table without
  // starting an empty row, which is the boundary a row break written after the fourth cell would
  // get wrong.
  const Case cases[] = {
      {"A1 A2 A3 A4 A5", "<table><tr height=64>" + photoCell("A1") + photoCell("A2") + photoCell("A3") +
                             photoCell("A4") + "</tr><tr height=64>" + photoCell("A5") + "</tr></table><br>"},
      {"A1 A2 A3 A4", "<table><tr height=64>" + photoCell("A1") + photoCell("A2") + photoCell("A3") +
                          photoCell("A4") + "</tr></table><br>"},
      // Two blanks make a cell with no id.
      {"A1  A2", "<table><tr height=64>" + photoCell("A1") + photoCell("") + photoCell("A2") + "</tr></table><br>"},
  };
  for (const auto& c : cases) {
    Builder b;
    CartRecord card = named();
    card.Photos = c.photos;
    EXPECT_EQ(b.kioskPage(card), kHead + c.table + kSeparator + kEnd) << c.photos;
  }
}

TEST(CardPage, AnnouncementShowsTheSecondLineOnlyBesideTheFirst) {
  struct Case {
    const char *first, *second;
    std::string section;
  };
  // When both lines are set the section shows "two" and drops "one": the second line replaces the
  // first. A second line without a first shows nothing, and the section disappears together with
  // its trailing line break.
  const Case cases[] = {
      {"one", "two", "<table><tr><td><font color=#339933>two</font></td></tr></table><br>"},
      {"one", "", "<table><tr><td><font color=#339933>one</font></td></tr></table><br>"},
      {"", "two", ""},
  };
  for (const auto& c : cases) {
    Builder b;
    CartRecord card = named();
    card.Announce1 = c.first;
    card.Announce2 = c.second;
    EXPECT_EQ(b.kioskPage(card), kHead + c.section + kSeparator + kEnd) << c.first << "/" << c.second;
  }
}

TEST(CardPage, EmployeesWebAndMailInOrder) {
  Builder b;
  CartRecord card = named();
  card.Employees = "12";
  card.Web = "HTTP://WWW.Example.RU/";
  card.Mail = "a@b.ru";
  EXPECT_EQ(b.kioskPage(card),
            kHead +
                u8("<table><tr><td><font color=#777777>Количество сотрудников: 12</font></td></tr></table><br>") +
                "<table><tr><td width=50><img src=res:ORGWEB></img></td><td><a href=ts_href:url=HTTP://WWW.Example.RU/>"
                "example.ru</a></td></tr></table>" +
                iconRow("ORGEMAIL", "<a href=ts_href:eml=mailto:a@b.ru>a@b.ru</a>") + kSeparator + kEnd);
}

TEST(CardPage, ShownWebAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"www.A.ru", "a.ru"},
      {"  http://a.ru//  ", "a.ru/"},
      {"https://www.a.ru/", "https://www.a.ru"},
      {"http://WWW.x.ru/www.", "x.ru/www."},
  };
  for (const auto& [stored, shown] : cases) {
    Builder b;
    CartRecord card = named();
    card.Web = stored;
    const std::string link = std::string("<a href=ts_href:url=") + stored + ">" + shown + "</a>";
    EXPECT_NE(b.page(card).find(link), std::string::npos) << stored;
  }
}

TEST(CardPage, MiscItemsFillTwoTables) {
  Builder b;
  CartRecord card = named();
  // The items are deliberately mixed. Type, customer and provider go to the first table, the
  // provider even when its key is in capitals; the customer's value gets a label before it and the
  // other two show the value alone. Remaining items go to the second table with their key, and the
  // project's value is put in guillemets.
  card.Misc = {{u8("Тип"), u8("Кафе")},         {u8("проект"), u8("Дом")},
               {u8("заказчик"), u8("ООО Рога")}, {u8("этажность"), "5"},
               {u8("ПРОВАЙДЕР"), u8("Сеть")}};
  EXPECT_EQ(b.kioskPage(card),
            kHead +
                u8("<table><tr><td width=300>Кафе</td></tr><tr><td width=300>Заказчик ООО Рога</td></tr>"
                   "<tr><td width=300>Сеть</td></tr></table><br>"
                   "<table><tr><td width=150 align=right>проект</td><td width=16></td><td>«Дом»</td></tr>"
                   "<tr><td width=150 align=right>этажность</td><td width=16></td><td>5</td></tr></table>") +
                kSeparator + kEnd);

  // With no item for the first table, neither that table nor the line break after it may appear.
  card.Misc = {{u8("этажность"), "5"}};
  EXPECT_EQ(b.kioskPage(card),
            kHead + u8("<table><tr><td width=150 align=right>этажность</td><td width=16></td><td>5</td></tr></table>") +
                kSeparator + kEnd);
}

TEST(CardPage, AddressWithNoteRemarkAndOffice) {
  Builder b;
  CartRecord card = named();
  AddressRecord a = address("123 оф. 5", {contact("tel", "12-34-56", "(секретарь)")}, "", "Приёмная");
  // The doubled backslash puts the two characters \n into the note, the form in which card texts
  // hold a line break; the page turns them into a break tag.
  a.Note = u8("Вход\\nсо двора");
  card.Addresses = {a};
  const std::string page = b.page(card);
  // The leading number 123 is looked up in the map and becomes the linked street and house, while
  // the rest, " оф. 5", follows outside the link. Inside the office the order is name, then
  // contact rows.
  EXPECT_EQ(page, kHead + kSeparator +
                      u8("<table><tr><td width=50></td><td><b>Вход<br>со двора</b></td></tr></table>"
                         "<table><tr><td width=50><a href=ts_href:adr=123><img src=res:ORGHOME></img></a></td>"
                         "<td><a href=ts_href:adr=123>Садовая, 10</a> оф. 5</td></tr></table>"
                         "<br><table><tr><td><b>Приёмная</b></td></tr></table>") +
                      iconRow("ORGTELEPHONE", kGrey + "+7 3452</font> 12-34-56" + u8(" <font color=#777777> — (секретарь)</font>")) +
                      "<br>" + kEdit + kEnd);
  // The page comparison above runs its expected text through u8 as well, so this search pins the
  // actual byte.
  EXPECT_NE(page.find(" \x97 (", 0), std::string::npos);  // the em dash of the code page
}

TEST(CardPage, AddressLines) {
  const std::string office = u8("<br><table><tr><td><b>Склад</b></td></tr></table><br>");
  const std::string home = "<table><tr><td width=50><a href=ts_href:adr=";
  struct Case {
    const char* idx;
    std::string line;
  };
  // The index is split at its first blank: "123 " links 123 and keeps the blank after the link. A
  // building without a house number, 77, shows its street with no comma. Digits followed by a
  // letter, as in "12а", are not a building id and fall back to plain text, whereas a leading
  // blank, a zero or an empty index gives no line at all.
  const Case cases[] = {
      {"123", home + u8("123><img src=res:ORGHOME></img></a></td><td><a href=ts_href:adr=123>Садовая, 10</a></td></tr></table>")},
      {"123 ", home + u8("123><img src=res:ORGHOME></img></a></td><td><a href=ts_href:adr=123>Садовая, 10</a> </td></tr></table>")},
      {"77", home + u8("77><img src=res:ORGHOME></img></a></td><td><a href=ts_href:adr=77>Лесная</a></td></tr></table>")},
      // Leading zeros link as written and show the building of that number.
      {"00123", home + u8("00123><img src=res:ORGHOME></img></a></td><td><a href=ts_href:adr=00123>Садовая, 10</a></td></tr></table>")},
      // No building id: only the house icon links, to the whole text.
      {"123456", home + "123456><img src=res:ORGHOME></img></a></td><td>123456</td></tr></table>"},
      {"ул. Ленина 5", home + u8("ул. Ленина 5><img src=res:ORGHOME></img></a></td><td>ул. Ленина 5</td></tr></table>")},
      {"12а", home + u8("12а><img src=res:ORGHOME></img></a></td><td>12а</td></tr></table>")},
      // Nothing that names a building: no line, the offices stay.
      {"22845", ""},
      {"22845 оф. 1", ""},
      {"", ""},
      {" 12", ""},
      {"0", ""},
      {"00000", ""},
  };
  for (const auto& c : cases) {
    Builder b;
    CartRecord card = named();
    card.Addresses = {address(c.idx, {}, "", "Склад")};
    EXPECT_EQ(b.page(card), kHead + kSeparator + c.line + office + kEdit + kEnd) << c.idx;
  }
}

TEST(CardPage, ContactRowsByKind) {
  Builder b;
  CartRecord card = named();
  // The kind is matched without regard to case, hence "TEL". Web and mail items of an office are
  // plain text with no link or shortening, unlike the card's own Web and Mail, and the comment
  // given to the mail item does not reach the page.
  card.Addresses = {address("x", {contact("tel", "8-800-123-45-67"), contact("TEL", "8800555", "ночью"),
                                  contact("fax", "12-34-56", "факс"), contact("web", "www.a.ru"),
                                  contact("eml", "a@b.ru", "почта"), contact("icq", "12345")})};
  const std::string freeCall = u8(" <font color=#777777> — звонок бесплатный</font>");
  EXPECT_EQ(b.kioskPage(card),
            kHead + kSeparator + "<table><tr><td width=50><a href=ts_href:adr=x><img src=res:ORGHOME></img></a></td><td>x</td></tr></table><br>" +
                iconRow("ORGTELEPHONE", kGrey + "8 800</font> 123-45-67" + freeCall) +
                // The formatter gives up on seven digits; the free-call note still shows.
                iconRow("ORGTELEPHONE", freeCall + u8(" <font color=#777777> — ночью</font>")) +
                iconRow("ORGFAX", kGrey + "+7 3452</font> 12-34-56" + u8(" <font color=#777777> — факс</font>")) +
                iconRow("ORGWEB", "www.a.ru") + iconRow("ORGEMAIL", "a@b.ru") + iconRow("ORGICQ", "12345") + kEnd);
  // A number the formatter rejects is listed with the card's name, so it can be traced to its
  // card. The first number, with its eleven digits, is accepted and not listed.
  EXPECT_EQ(b.badPhones, std::vector<std::string>{u8("8800555 * Кафе")});
}

TEST(CardPage, LegalDetailsFollowTheLastAddressInOfficeOrder) {
  Builder b;
  CartRecord card = named();
  // Legal items are spread over two offices and two addresses and mixed with a phone. They must be
  // held back while the offices are written and come out together after the last address, in the
  // order they were read: 1 to 6.
  AddressRecord first = address("x", {contact("inn", "1"), contact("tel", "01"), contact("rs_", "2")});
  OfficeRecord second;
  second.Contacts = {contact("kpp", "3"), contact("ks_", "4")};
  first.Offices.push_back(second);
  card.Addresses = {first, address("y", {contact("bik", "5"), contact("ogr", "6")})};
  card.About = u8("<b>жир</b>");
  const auto legal = [](const char* label, const char* value) {
    return u8("<table><tr><td width=50>") + u8(label) + "</td><td>" + value + "</td></tr></table>";
  };
  const std::string page = b.kioskPage(card);
  const std::string expectedTail = legal("ИНН", "1") + legal("р/с", "2") + legal("КПП", "3") + legal("к/с", "4") +
                                   legal("БИК", "5") + legal("ОГРН", "6") + kSeparator +
                                   u8("<table><tr><td><b>жир</b></td></tr></table>") + kEnd;
  EXPECT_TRUE(page.ends_with(expectedTail)) << page;
  // The second office holds legal items alone, so at its place nothing but line breaks remains
  // after the first office's phone row.
  EXPECT_NE(page.find(iconRow("ORGTELEPHONE", "<b> 01</b>") + "<br><br><br>"), std::string::npos) << page;
}

TEST(CardPage, KioskRemovesOneFinalLineBreak) {
  Builder b;
  CartRecord card = named();
  card.Addresses = {address("x", {}, "7р")};
  // The block is drawn by the program's own functions, so this test checks where it stands and
  // what follows it, not how it looks.
  const std::string block = torvel_main::DrawWorkingHours(torvel_main::ReadWorkingHours(u8("7р")).Week);
  const std::string page = b.kioskPage(card);
  // Two line breaks follow the hours; one is taken.
  EXPECT_TRUE(page.ends_with(block + "<br>" + kEnd)) << page;

  // The description comes last and ends in a table tag, so there is no final line break to take
  // and the page must stay whole.
  card.About = "a\\nb";
  EXPECT_TRUE(b.kioskPage(card).ends_with(kSeparator + "<table><tr><td>a<br>b</td></tr></table>" + kEnd));
}

TEST(CardPage, HoursBlockStandsInItsOffice) {
  Builder b;
  CartRecord card = named();
  // Five working days and two days off make seven, so the week is complete and nothing is logged
  // or opened. The hours follow the contact rows of their office, and on the desktop both line
  // breaks after the block remain.
  card.Addresses = {address("x", {contact("tel", "01")}, "5р 09:00-18:00 13:00-14:00;2в", "Офис")};
  const std::string page = b.page(card);
  const std::string block =
      torvel_main::DrawWorkingHours(torvel_main::ReadWorkingHours(u8("5р 09:00-18:00 13:00-14:00;2в")).Week);
  EXPECT_NE(page.find(iconRow("ORGTELEPHONE", "<b> 01</b>") + "<br><table width=400><tr><td width=50></td>"),
            std::string::npos);
  EXPECT_NE(page.find(block + "<br><br>" + kEdit + kEnd), std::string::npos);
  EXPECT_TRUE(b.logLines.empty());
  EXPECT_TRUE(b.opened.empty());
}

TEST(CardPage, HoursFaultsLeaveThePageAsItWas) {
  struct Case {
    const char* hours;
    std::string message;
  };
  // A trailing semicolon counts as an empty item just like a doubled one. "5р;3в" names 5 + 3 = 8
  // days. Only the day count carries a text for the message box; the empty item leaves it blank.
  const Case cases[] = {
      {"5р;;2в", ""},
      {"5р;", ""},
      {"5р;3в", u8("Количество дней в неделе всетаки 7")},
  };
  for (const auto& c : cases) {
    Builder b;
    CartRecord card = named();
    // A marker text, to prove that a failed build does not store a partial page.
    card.PageHtml = "old";
    card.Addresses = {address("x", {}, c.hours)};
    const auto fault = CartToHTML(card, b.env);
    ASSERT_TRUE(fault) << c.hours;
    EXPECT_EQ(fault->kind, CardFault::Kind::BrokenData);
    EXPECT_EQ(fault->message, c.message) << c.hours;
    EXPECT_EQ(card.PageHtml, "old");
  }
}

TEST(CardPage, ShortWeekIsDrawnAndReported) {
  Builder desk;
  CartRecord card = named();
  card.Addresses = {address("x", {}, "5р 09:00-18:00")};
  // Five days are given, so the two that are missing appear as empty cells at the end of the row.
  EXPECT_NE(desk.page(card).find("<td width=50 colspan=2></td><td width=50 colspan=2></td></tr>"), std::string::npos);
  EXPECT_TRUE(desk.opened.empty());
  EXPECT_EQ(desk.logLines, std::vector<std::string>{
                               "Carts    Hours    /data/carts/CA0001.txt    working hours name fewer than 7 days"});

  Builder editor;
  // The same short week takes the other route in editor mode: the file is opened and the log stays
  // empty, while the page is still built.
  editor.env.editorMode = true;
  EXPECT_NE(editor.page(card).find("<td width=50 colspan=2></td></tr>"), std::string::npos);
  EXPECT_EQ(editor.opened, std::vector<std::string>{"/data/carts/CA0001.txt"});
  EXPECT_TRUE(editor.logLines.empty());
}

TEST(CardPage, RebuildingListsBadPhonesAgain) {
  Builder b;
  CartRecord card = named();
  card.Addresses = {address("x", {contact("tel", "1234567"), contact("fax", "34-31-23-45-67")})};
  b.page(card);
  b.page(card);
  const std::vector<std::string> once = {u8("1234567 * Кафе"), u8("!34-31-23-45-67 * Кафе")};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  // The list is appended to and not checked for duplicates, so two builds of one card give the
  // same two entries twice, in page order. The ten-digit number is marked with "!".
  EXPECT_EQ(b.badPhones, twice);
}

TEST(CardPage, CardTextsAreEscapedAndTheDescriptionIsNot) {
  Builder b;
  b.env.appFolder = "/opt/a\"&b/";
  CartRecord card = named("A<b>&C");
  card.Rubrics = {"<1>"};
  card.Photos = "p\"1";
  card.Web = "http://a.ru/?a=1&b=<2>";
  card.Misc = {{"k<", "v&"}};
  card.Addresses = {address("x&y", {contact("tel", "01<"), contact("inn", "1&2", "")})};
  card.Addresses[0].Note = "x\\ny<";
  card.About = u8("<b>жир</b>");
  const std::string page = b.page(card);
  // Angle brackets and ampersands are escaped in texts and links alike. A quotation mark is
  // escaped in the quoted image source but stays as it is in the unquoted link. In the note the
  // line break is a real tag while the "<" beside it is text.
  for (const char* part : {"<b>A&lt;b&gt;&amp;C</b>", "ts_href:rub=&lt;1&gt;>", "ts_href:pht=p\"1>",
                           "src=\"/opt/a&quot;&amp;b/photo/96x60/p&quot;1.jpg\"",
                           "<a href=ts_href:url=http://a.ru/?a=1&amp;b=&lt;2&gt;>a.ru/?a=1&amp;b=&lt;2&gt;</a>",
                           "k&lt;</td>", "v&amp;</td>", "<b>x<br>y&lt;</b>", "ts_href:adr=x&amp;y>", "<b> 01&lt;</b>",
                           "<td>1&amp;2</td>", "<table><tr><td><b>\xE6\xE8\xF0</b></td></tr></table>"})
    EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
}

// The HTML view shows the stored texts and follows the stored targets.
TEST(CardPage, ParsedPageGivesBackTheStoredTexts) {
  Builder b;
  // The name contains text that looks like a character reference. Unless its ampersand is escaped,
  // the view could decode it, so it has to come back as the same six characters.
  CartRecord card = named("A<b>&C &#300;");
  card.Web = "http://a.ru/?a=1&b=<2>";
  card.Photos = "p\"1";
  html::HtmlDocument doc;
  doc.load(b.page(card), html::HtmlOptions{});
  std::vector<std::string> words, hrefs, srcs;
  for (const auto& e : doc.Elements) {
    words.insert(words.end(), e.Words.begin(), e.Words.end());
    if (!e.Href.empty()) hrefs.push_back(e.Href);
    if (!e.Src.empty()) srcs.push_back(e.Src);
  }
  EXPECT_NE(std::find(words.begin(), words.end(), "A<b>&C"), words.end());
  EXPECT_NE(std::find(words.begin(), words.end(), "&#300;"), words.end());
  EXPECT_NE(std::find(hrefs.begin(), hrefs.end(), "ts_href:url=http://a.ru/?a=1&b=<2>"), hrefs.end());
  EXPECT_NE(std::find(srcs.begin(), srcs.end(), "/opt/q/photo/96x60/p\"1.jpg"), srcs.end());
}

// --- Through the card store: the page is the reader's last step, and its faults are card faults.

std::string sealed(const std::vector<ZArchive::Member>& members) {
  const ZArchive::Sealed s = ZArchive::Write(members);
  EXPECT_TRUE(s.ok()) << s.error;
  return {s.bytes.begin(), s.bytes.end()};
}

// The environments hold pointers to the members beside them and callbacks that capture this, so a
// Store has to stay where it was created.
struct Store {
  cards_test::TempFolder root;
  cards_test::TinyMap map;
  platform::sys::RecordingExit exit;
  CardStore store;
  CardStoreEnv env;
  CardPageEnv page;
  std::vector<std::string> logLines, messages, opened, badPhones;

  explicit Store(bool editorMode) {
    env.appFolder = root.path() + "app/";
    env.dataFolder = root.path() + "data/";
    env.editorMode = editorMode;
    env.map = &map;
    env.exit = &exit;
    env.log = [this](const std::string& line) { logLines.push_back(line); };
    env.showMessage = [this](const std::string& text) { messages.push_back(text); };
    env.openFile = [this](const std::string& path) { opened.push_back(path); };
    page.appFolder = env.appFolder;
    page.editorMode = editorMode;
    page.dataFolder = env.dataFolder;
    page.map = &map;
    page.rubrics = &store.rubrics;
    page.badPhones = &badPhones;
    page.log = env.log;
    page.openFile = env.openFile;
    // The builder takes a copy of the page environment, so this comes after the fields are filled
    // in; changing page later would not affect pages. The copied pointers still lead to the live
    // map, rubrics and phone list.
    env.buildPage = torvel_main::MakePageBuilder(page);
  }

  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const CartRecord& card : store.carts) out.push_back(card.CartId);
    return out;
  }
};

// Kept as UTF-8 and converted by u8 where they are written out. The three weeks are an empty item,
// 5 + 3 = 8 days, and 5 days.
const char* const kEmptyItem = "name=b\r\nadrs=idx 1\r\noffc=wrk 5р;;2в\r\n";
const char* const kEightDays = "name=c\r\nadrs=idx 1\r\noffc=wrk 5р;3в\r\n";
const char* const kShortWeek = "name=d\r\nadrs=idx 1\r\noffc=wrk 5р\r\n";

TEST(CardPageInStore, OutsideEditorModeBadHoursLeaveTheCardOut) {
  Store s(false);
  s.root.write("app/carts/CA0001.z", sealed({{"CA0001.txt", u8("name=Кафе\r\n")},
                                             {"CA0002.txt", u8(kEmptyItem)},
                                             {"CA0003.txt", u8(kEightDays)},
                                             {"CA0004.txt", u8(kShortWeek)}}));
  torvel_main::LoadCartsArchive(s.store, s.env);
  EXPECT_EQ(s.ids(), (std::vector<std::string>{"CA0001", "CA0004"}));
  // The store's cards are numbered from 1, so this is CA0001 and the next one is CA0004; the two
  // cards with faults take no number.
  EXPECT_EQ(s.store.carts[1].PageHtml, kHead + kSeparator + kEdit + kEnd);
  EXPECT_NE(s.store.carts[2].PageHtml.find("ORGRR15"), std::string::npos);
  // The closing line is built from the log's own last line: substr(14) skips the 14 characters of
  // "Carts    Z    ". This checks the prefix, the order and the count of lines, but leaves the
  // rest of that line open.
  EXPECT_EQ(s.logLines, (std::vector<std::string>{
                            "Carts    Bad    CA0002.txt    empty item in the working hours",
                            "Carts    Bad    CA0003.txt    working hours name more than 7 days",
                            "Carts    Hours    CA0004.txt    working hours name fewer than 7 days",
                            "Carts    Z    " + s.logLines.back().substr(14)}));
  EXPECT_FALSE(s.exit.endedWith);
  EXPECT_TRUE(s.opened.empty());
  EXPECT_TRUE(s.messages.empty());
}

TEST(CardPageInStore, InEditorModeBadHoursOpenTheFileAndEnd) {
  struct Case {
    const char* text;
    std::string message;  // "": no message box
  };
  const Case cases[] = {{kEmptyItem, ""}, {kEightDays, u8("Количество дней в неделе всетаки 7")}};
  for (const auto& c : cases) {
    Store s(true);
    s.root.write("data/carts/CA0002.txt", u8(c.text));
    torvel_main::LoadCartsText(s.store, s.env);
    // RecordingExit notes the exit code instead of ending the process, which lets the test go on
    // to look at the opened file and the messages.
    EXPECT_EQ(s.exit.endedWith, kBrokenCardExitCode) << c.text;
    ASSERT_EQ(s.opened.size(), 1u) << c.text;
    EXPECT_EQ(mdlFileSystem::FileNameOf(s.opened[0]), "CA0002.txt");
    EXPECT_EQ(s.messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
        << c.text;
  }
}

// Differs from the fault cases above in that the card is kept and the program is not ended,
// although the author's file is opened just the same.
TEST(CardPageInStore, InEditorModeAShortWeekOpensTheFileAndReadingGoesOn) {
  Store s(true);
  s.root.write("data/carts/CA0004.txt", u8(kShortWeek));
  torvel_main::LoadCartsText(s.store, s.env);
  EXPECT_EQ(s.ids(), std::vector<std::string>{"CA0004"});
  ASSERT_EQ(s.opened.size(), 1u);
  EXPECT_EQ(mdlFileSystem::FileNameOf(s.opened[0]), "CA0004.txt");
  EXPECT_FALSE(s.exit.endedWith);
}

TEST(ProgramPageBuilder, FollowsTheProgramStateWhenAPageIsBuilt) {
  torvel_main::ProgramState& state = torvel_main::State();
  // State() refers to the one program-wide object, so the changes below would reach other tests.
  // The copy is written back at the end, and the shared rubric names are cleared there as well.
  const torvel_main::ProgramState saved = state;
  torvel_main::Cards().rubrics.Set(101, "r");
  std::vector<std::string> warnings;
  // Connected before start-up has decided anything, and before the map is known.
  torvel_main::CardStoreStartup cards;
  const PageBuilder build =
      torvel_main::ProgramPageBuilder(cards, [&](const std::string& text) { warnings.push_back(text); });
  const cards_test::TinyMap map;
  // Set after the builder was made: the page can show the street only if the builder looks at the
  // start-up object at build time and does not copy the map pointer earlier.
  cards.map = &map;

  state.AppFolder = "/p/";
  state.KioskModeOn = true;
  CartRecord card = named();
  card.Rubrics = {"101"};
  card.Photos = "A1";
  card.Addresses = {address("123")};
  EXPECT_FALSE(build(card));
  EXPECT_NE(card.PageHtml.find("<a href=ts_href:rub=101>r</a>"), std::string::npos);
  EXPECT_NE(card.PageHtml.find(u8("Садовая, 10")), std::string::npos);
  EXPECT_NE(card.PageHtml.find("\"/p/photo/96x60/A1.jpg\""), std::string::npos);
  EXPECT_EQ(card.PageHtml.find("ORGEDIT"), std::string::npos);
  // The same builder is called again with no new set-up, so the returning edit link shows that the
  // mode is read at each build.
  state.KioskModeOn = false;
  EXPECT_FALSE(build(card));
  EXPECT_NE(card.PageHtml.find("ORGEDIT"), std::string::npos);

  // Eight days: the editor's warning box comes from here, so the fault carries no second message.
  card.Addresses = {address("x", {}, "8р")};
  state.EditorModeOn = true;
  auto fault = build(card);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->message, "");
  EXPECT_EQ(warnings, std::vector<std::string>{u8("Количество дней в неделе всетаки 7")});
  state.EditorModeOn = false;
  warnings.clear();
  // Outside editor mode the eight days are still a fault for the caller, but no warning is shown.
  fault = build(card);
  ASSERT_TRUE(fault);
  EXPECT_TRUE(warnings.empty());

  state = saved;
  torvel_main::Cards().rubrics.Clear();
}

}  // namespace
