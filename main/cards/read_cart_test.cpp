/*
 * Runs ReadCart on small card texts and compares the filled CartRecord with the expected values,
 * down to blanks and letter case. A Reader holds the context, with a small map and a log kept in
 * memory; its read method writes the CR LF text, fills a new record and expects no fault. Tests
 * that need a fault, a bare line feed or a file on disk call ReadCart directly with the same
 * context. The tables of cases run through one Reader, since each read starts from a new record.
 */
#include "main/cards/read_cart.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "main/cards/card_test_support.h"
#include "main/cards/logo_index.h"

namespace {

using cards_test::u8;
using torvel_main::ReadCart;

cards_test::TinyMap tinyMap;

// The log function captures this, so a copied or moved Reader would go on logging into the first
// one. logLines grows over several reads; clear it before counting lines.
struct Reader {
  CartReaderContext context;
  std::vector<std::string> logLines;

  Reader() {
    context.map = &tinyMap;
    context.log = [this](const std::string& line) { logLines.push_back(line); };
  }

  // Reads a card text given in UTF-8 with "\n" for line ends (written as CR LF).
  CartRecord read(const std::string& utf8Lines, const std::string& name = "CA0001.txt") {
    std::string text;
    for (char c : u8(utf8Lines.c_str())) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    CartRecord card;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns a card. After an unexpected fault the half-filled card still comes
    // back.
    const auto fault = ReadCart(card, CartSource::Text(text, name), context);
    EXPECT_FALSE(fault) << (fault ? fault->reason : "");
    return card;
  }
};

TEST(ReadCart, KeysIgnoreCaseAndValuesKeepTheirBlanks) {
  Reader r;
  EXPECT_EQ(r.read("NAME=Кафе\n").Name, u8("Кафе"));
  EXPECT_EQ(r.read("name= Кафе\n").Name, u8(" Кафе"));

  // The doubled backslash in "abou" puts a backslash and an n into the value, not a line end, and
  // both must come out untouched. "foo=1" has an unknown key and "na" is shorter than a key; both
  // are skipped without a fault.
  const CartRecord card = r.read(
      "name=a\nname=b\nsort=0100\nabou=x\\ny\nwebb=w\nphot=0A0B0C0D 01020304\nmail=m\nempl=5\ntag3=kw\nfoo=1\nna\n");
  EXPECT_EQ(card.Name, "b");  // a later line replaces the earlier one
  EXPECT_EQ(card.SortKey, "0100");
  EXPECT_EQ(card.About, "x\\ny");
  EXPECT_EQ(card.Web, "w");
  EXPECT_EQ(card.Photos, "0A0B0C0D 01020304");
  EXPECT_EQ(card.Mail, "m");
  EXPECT_EQ(card.Employees, "5");
  EXPECT_EQ(card.Keywords, "kw");
  EXPECT_EQ(card.CartId, "CA0001");
  EXPECT_EQ(card.FilePath, "CA0001.txt");
}

TEST(ReadCart, SortClassComesFromTheLastDecidingRubric) {
  // The order of the rubrics counts: 101|606 gives class 3, while 606|101 gives 1. A rubric that
  // decides nothing leaves the class alone, so 1102|55 stays 4. With 606, a name that begins with
  // the city network's words in any letter case gives 5; one letter short gives 3 again.
  const struct {
    const char* name;
    const char* tag2;
    const char* sortClass;
    std::vector<std::string> rubrics;
  } cases[] = {
      {"Кафе", "tag2=101|606", "3", {"101", "606"}},  // 606 ends the scan for other names
      {"Кафе", "tag2=606|101", "1", {"606", "101"}},
      {"Кафе", "tag2=101|1806", "6", {"101", "1806"}},
      {"Кафе", "tag2=1102|55", "4", {"1102", "55"}},
      {"Кафе", "tag2=1103", "4", {"1103"}},
      {"Кафе", "tag2=", "3", {}},
      {"Кафе", "tag2=55||7", "3", {"55", "", "7"}},
      {"Городская компьютерная сеть Тальвинска", "tag2=101|606", "5", {"101", "606"}},
      {"ГОРОДСКАЯ КОМПЬЮТЕРНАЯ СЕТЬ", "tag2=606", "5", {"606"}},
      {"Городская компьютерная се", "tag2=606", "3", {"606"}},
  };
  Reader r;
  for (const auto& c : cases) {
    const CartRecord card = r.read(std::string("name=") + c.name + "\n" + c.tag2 + "\n");
    EXPECT_EQ(card.SortClass, c.sortClass) << c.tag2 << " " << c.name;
    EXPECT_EQ(card.Rubrics, c.rubrics) << c.tag2;
  }
  // The rubric line before the name line: the name is not known yet.
  EXPECT_EQ(r.read("tag2=606\nname=Городская компьютерная сеть\n").SortClass, "3");
}

TEST(ReadCart, EmptyTextGivesOnlyPathDerivedFields) {
  Reader r;
  const CartRecord card = r.read("", "G00123.txt");
  EXPECT_EQ(card.CartId, "G00123");
  EXPECT_EQ(card.SortClass, "");
  EXPECT_TRUE(card.Name.empty());
  EXPECT_TRUE(card.Addresses.empty());
  EXPECT_EQ(r.read("\n").SortClass, "3");  // any line gives the default class
}

TEST(ReadCart, AddressIdxNamesTheBuildingOrStandsAsFreeText) {
  // Up to five digits, followed by a blank or the end, are read as a building number, so "00123"
  // is building 123. Six digits or "12а" stay free text with building 0. The numbers 0 and 22845
  // are out of range and leave both building and text empty, while 22844 is still accepted
  // although the map has no street for it.
  const struct {
    const char* line;
    std::int32_t building;
    const char* text;
  } cases[] = {
      {"adrs=idx 123 оф. 5|txt Вход со двора", 123, "Садовая, 10 оф. 5"},
      {"adrs=idx 123", 123, "Садовая, 10"},
      {"adrs=idx 00123", 123, "Садовая, 10"},
      {"adrs=idx 123 ", 123, "Садовая, 10 "},
      {"adrs=idx 77 оф. 5", 77, "Лесная оф. 5"},  // no house number
      {"adrs=idx 123456", 0, "123456"},
      {"adrs=idx 12а", 0, "12а"},
      {"adrs=idx пр. Мира, 4", 0, "пр. Мира, 4"},
      {"adrs=idx 0", 0, ""},
      {"adrs=idx 22845", 0, ""},
      {"adrs=idx 22844", 22844, ""},
      {"adrs=idx ", 0, ""},
      {"adrs=idx", 0, ""},
  };
  Reader r;
  for (const auto& c : cases) {
    const CartRecord card = r.read(std::string("name=x\n") + c.line + "\n");
    // ASSERT ends the test here when the address is missing, before the next lines index element
    // 0.
    ASSERT_EQ(card.Addresses.size(), 1u) << c.line;
    EXPECT_EQ(card.Addresses[0].BuildingId, c.building) << c.line;
    EXPECT_EQ(card.Addresses[0].AddressText, u8(c.text)) << c.line;
  }
  // The unknown item "zzz" in an address line is passed over, whereas an unknown item in an office
  // line is a fault.
  const CartRecord card = r.read("adrs=idx 123 оф. 5|txt Вход со двора|zzz 1\n");
  EXPECT_EQ(card.Addresses[0].Idx, u8("123 оф. 5"));
  EXPECT_EQ(card.Addresses[0].Note, u8("Вход со двора"));
}

TEST(ReadCart, PositionTextsAndNumbers) {
  // The first blank after the key parts X from Y, so a doubled blank leaves X empty and makes 3
  // the Y. The texts are kept as written, while the numbers take what can be read: "10,5" stops at
  // the comma and gives 10, and "abc", "nan" and "inf" give 0.
  const struct {
    const char* item;
    const char* x;
    const char* y;
    double xValue, yValue;
  } cases[] = {
      {"pos 10.5 7.25", "10.5", "7.25", 10.5, 7.25},
      {"pos 10.5", "10.5", "", 10.5, 0},
      {"pos 10,5 abc", "10,5", "abc", 10, 0},
      {"pos  3", "", "3", 0, 3},
      {"pos nan inf", "nan", "inf", 0, 0},
  };
  Reader r;
  for (const auto& c : cases) {
    const AddressRecord a = r.read(std::string("adrs=idx 1|") + c.item + "\n").Addresses.at(0);
    EXPECT_EQ(a.PosX, c.x) << c.item;
    EXPECT_EQ(a.PosY, c.y) << c.item;
    EXPECT_EQ(a.PosXValue, c.xValue) << c.item;
    EXPECT_EQ(a.PosYValue, c.yValue) << c.item;
  }
}

TEST(ReadCart, OfficesContactsAndSearchText) {
  Reader r;
  // An office joins the latest address above it, so the first two belong to building 123 and the
  // fax office to building 1. The keywords stand before the offices because a contact can add to
  // the search text only keywords that are already read.
  const CartRecord card = r.read(
      "name=Кафе\ntag3=кафе\nadrs=idx 123\n"
      "offc=txt Приёмная|tel 12-34-56 (секретарь)|wrk Пн-Пт 9-18|TEL 65-43-21 |rs_ 4070 в банке А\n"
      "offc=\nadrs=idx 1\noffc=fax \n");
  ASSERT_EQ(card.Addresses.size(), 2u);
  ASSERT_EQ(card.Addresses[0].Offices.size(), 2u);
  const OfficeRecord& office = card.Addresses[0].Offices[0];
  EXPECT_EQ(office.Name, u8("Приёмная"));
  EXPECT_EQ(office.Hours, u8("Пн-Пт 9-18"));
  ASSERT_EQ(office.Contacts.size(), 3u);
  EXPECT_EQ(office.Contacts[0].Kind, "tel");
  EXPECT_EQ(office.Contacts[0].Value, "12-34-56");
  EXPECT_EQ(office.Contacts[0].Comment, u8("(секретарь)"));
  EXPECT_EQ(office.Contacts[1].Kind, "TEL");
  // The blank that ends this item parts the value from an empty comment. The kind keeps the letter
  // case of the card.
  EXPECT_EQ(office.Contacts[1].Comment, "");
  EXPECT_EQ(office.Contacts[2].Kind, "rs_");
  EXPECT_EQ(office.Contacts[2].Comment, u8("в банке А"));
  EXPECT_TRUE(card.Addresses[0].Offices[1].Contacts.empty());  // "offc=" alone: an empty office

  const ContactRecord& noValue = card.Addresses[1].Offices.at(0).Contacts.at(0);
  EXPECT_EQ(noValue.Kind, "fax");
  EXPECT_EQ(noValue.Value, "");

  // Each contact adds its value without dashes, a blank and the keywords read so far.
  EXPECT_EQ(card.SearchText, u8("123456 кафе654321 кафе4070 кафе кафе"));
  EXPECT_EQ(r.read("tag3=кафе\nadrs=idx 1\noffc=tel 12-34-56|tel 65-43-21\n").SearchText,
            u8("123456 кафе654321 кафе"));
}

TEST(ReadCart, MiscItemsAndTheStopMark) {
  Reader r;
  const CartRecord card = r.read("misc=ТИП~остановка|tel~1~extra|bare||icq~2\n");
  // The key matches in any letter case, and the mark comes out capitalised although the card has
  // it in small letters. The value must match as a whole: "Остановка вокзал" below sets no mark.
  EXPECT_EQ(card.StopMark, u8("Остановка"));
  ASSERT_EQ(card.Misc.size(), 5u);
  EXPECT_EQ(card.Misc[1].Value, "1");  // text after a second "~" is dropped
  EXPECT_EQ(card.Misc[2].Kind, "bare");
  EXPECT_EQ(card.Misc[2].Value, "");
  EXPECT_EQ(card.Misc[3].Kind, "");

  EXPECT_TRUE(r.read("misc=тип~Остановка вокзал\n").StopMark.empty());
  EXPECT_TRUE(r.read("misc=\n").Misc.empty());
  EXPECT_EQ(r.read("misc=a~1|b~2\nmisc=c~3\n").Misc.size(), 1u);  // a later line replaces the list
}

TEST(ReadCart, KioskOfficeLinesWithoutKeyAndStrayOffices) {
  Reader r;
  r.context.kioskMode = true;
  EXPECT_TRUE(r.read("phot=0A0B0C0D\n").Photos.empty());
  r.context.kioskMode = false;

  // Without the "=" neither line has a key, so both are skipped and no empty office appears.
  EXPECT_TRUE(r.read("adrs=idx 1\noffc\noffc x\n").Addresses[0].Offices.empty());

  r.logLines.clear();
  // An office line before the first address has nowhere to go. It is dropped with one log line
  // that names the card, adds nothing to the search text and is not given to the address that
  // follows.
  const CartRecord stray = r.read("offc=tel 1\nadrs=idx 1\n");
  EXPECT_TRUE(stray.Addresses[0].Offices.empty());
  EXPECT_TRUE(stray.SearchText.empty());
  ASSERT_EQ(r.logLines.size(), 1u);
  EXPECT_NE(r.logLines[0].find("CA0001.txt"), std::string::npos);
}

TEST(ReadCart, BareLineFeedsEndLinesToo) {
  Reader r;
  CartRecord card;
  // Calls ReadCart directly, because Reader::read would turn the bare line feeds into CR LF. Both
  // kinds of line end are mixed in one text.
  ASSERT_FALSE(ReadCart(card, CartSource::Text("name=a\ntag2=101\r\nwebb=w\n", "CA0001.txt"), r.context));
  EXPECT_EQ(card.Name, "a");
  EXPECT_EQ(card.SortClass, "1");
  EXPECT_EQ(card.Web, "w");
}

TEST(ReadCart, UnknownOfficeItemIsAFaultNamingTheItem) {
  Reader r;
  CartRecord card;
  const auto fault =
      ReadCart(card, CartSource::Text(u8("name=a\r\nadrs=idx 1\r\noffc=txt b|xyz 1\r\nwebb=w\r\n"), "CA0001.txt"), r.context);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->kind, CardFault::Kind::BrokenData);
  // The message ends with the item's four-character key, blank included, and leaves out its value.
  EXPECT_EQ(fault->message, u8("Неизвестное поле в *офисе*") + "\r\n\r\nxyz ");
  EXPECT_TRUE(card.Web.empty());  // reading stopped there

  // "tel" lacks the blank that completes its key, and "wrkx" has a letter in the blank's place, so
  // neither counts as a known item.
  for (const char* item : {"tel", "wrkx 1"}) {
    CartRecord other;
    EXPECT_TRUE(ReadCart(other, CartSource::Text(std::string("adrs=idx 1\r\noffc=") + item, "CA0001.txt"), r.context))
        << item;
  }
}

TEST(ReadCart, SourcesAreExplicit) {
  cards_test::TempFolder folder;
  const std::string path = folder.write("CA0002.txt", "name=from file\r\n");
  Reader r;

  CartRecord fromFile;
  ASSERT_FALSE(ReadCart(fromFile, CartSource::File(path), r.context));
  EXPECT_EQ(fromFile.Name, "from file");
  EXPECT_EQ(fromFile.FilePath, path);
  EXPECT_EQ(fromFile.CartId, "CA0002");

  // An empty archive member is an empty card, even with a file of its name in the current folder.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  CartRecord member;
  // The current folder belongs to the whole process. The fault is kept and the folder set back
  // before the ASSERT below, which would otherwise leave the test early and let later tests run in
  // the temporary folder.
  const auto memberFault = ReadCart(member, CartSource::Text("", "CA0002.txt"), r.context);
  std::filesystem::current_path(cwd);
  ASSERT_FALSE(memberFault);
  EXPECT_TRUE(member.Name.empty());
  EXPECT_EQ(member.SortClass, "");

  CartRecord missing;
  const auto fault = ReadCart(missing, CartSource::File(folder.path() + "CA0003.txt"), r.context);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->kind, CardFault::Kind::Unreadable);
}

TEST(ReadCart, LogoSizeComesFromTheListedLogotypeFile) {
  cards_test::TempFolder app;
  app.write("logotypes/CA0001.GIF", std::string(37, 'g'));
  app.write("logotypes/sub/CA0002.gif", std::string(5, 'g'));
  const std::vector<std::string> ids = {"", "ca0001", "ca0002"};
  // Declared before the Reader, whose context points to it, so that it outlives the Reader.
  const LogoIndex logos(ids);
  Reader r;
  r.context.appFolder = app.path();
  r.context.logos = &logos;

  // The path, the listed id and the file name differ in letter case and still meet; the size is
  // the file's 37 bytes.
  EXPECT_EQ(r.read("name=a\n", "ca0001.txt").LogoSize, 37);
  EXPECT_EQ(r.read("name=a\n", "CA0002.txt").LogoSize, 0);  // listed, but not in the logotype folder itself
  EXPECT_EQ(r.read("name=a\n", "CA0003.txt").LogoSize, 0);
}

TEST(ReadCart, PageBuilderRunsLastAndItsFaultStopsTheCard) {
  Reader r;
  std::string seenName;
  // The builder sees the name already filled in, and what it writes to PageHtml stays in the card
  // that the caller gets.
  r.context.buildPage = [&](CartRecord& card) -> std::optional<CardFault> {
    seenName = card.Name;
    card.PageHtml = "<p>" + card.Name + "</p>";
    return std::nullopt;
  };
  EXPECT_EQ(r.read("name=a\nwebb=w\n").PageHtml, "<p>a</p>");
  EXPECT_EQ(seenName, "a");

  r.context.buildPage = [](CartRecord&) -> std::optional<CardFault> {
    return CardFault{CardFault::Kind::BrokenData, "hours", "eight days"};
  };
  CartRecord card;
  const auto fault = ReadCart(card, CartSource::Text("name=a", "CA0001.txt"), r.context);
  // The builder's fault comes back from ReadCart with its reason unchanged.
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->reason, "eight days");
}

}  // namespace
