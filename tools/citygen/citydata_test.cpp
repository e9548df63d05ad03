// The sample city's directory data: the rules of the card validator and what it catches, the
// content the directory needs, the pictures, the archives and editor texts of the program folders,
// and the same bytes on every run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QCryptographicHash>
#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "main/cards/card_store.h"
#include "main/cards/map_object_lookup.h"
#include "main/cards/read_cart.h"
#include "main/cards/write_cart.h"
#include "main/cards/zarchive.h"
#include "platform/sys/clock.h"
#include "platform/sys/exit.h"
#include "platform/text/cp1251.h"
#include "tools/citygen/card_validator.h"
#include "tools/citygen/city_files.h"
#include "tools/citygen/pages.h"
#include "tools/citygen/bitmap.h"
#include "updater/ArchivePacker.h"

namespace citygen {
namespace {

namespace fs = std::filesystem;
using platform::text::fromUtf8;

// Literals here are UTF-8 while card text is CP1251, so anything compared with card bytes or given
// to the validator as card text goes through this first.
std::string u8(const char* text) { return fromUtf8(text); }

// Binary mode keeps CR LF as it is on disk. A file that can't be opened reads as an empty string,
// with no error raised.
std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the entries whose path starts with the prefix and drops the prefix from the target: with
// "data/", the key "data/carts/CA0001.txt" lands at root/carts/CA0001.txt. Other entries are
// passed over without notice.
void writeAll(const fs::path& root, const std::map<std::string, std::string>& files, const std::string& prefix) {
  for (const auto& [path, bytes] : files) {
    if (path.rfind(prefix, 0) != 0) continue;
    // The keys are UTF-8, and some file names are Cyrillic, so they are converted as UTF-8 rather
    // than as the platform's narrow encoding.
    const fs::path target = root / fs::u8path(path.substr(prefix.size()));
    fs::create_directories(target.parent_path());
    // The stream is a temporary and closes at the end of the statement, so the bytes are on disk
    // before a validator or packer opens the file.
    std::ofstream(target, std::ios::binary) << bytes;
  }
}

// Files under a folder, relative path → bytes.
std::map<std::string, std::string> readTree(const fs::path& root) {
  // The directory iterator gives no fixed order. The map sorts by path, which makes two trees
  // comparable with == and gives digestOf() a stable input.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = slurp(e.path());
  return out;
}

// One SHA-256 over a whole set of files. Each file goes in as path, NUL, decimal size, NUL, then
// its bytes, in the map's sorted order, so moving bytes from one file to its neighbour changes the
// digest. A change to this framing changes the value of each checked-in digest.
std::string digestOf(const std::map<std::string, std::string>& files) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const auto& [path, bytes] : files) {
    hash.addData(QByteArray::fromStdString(path + '\0' + std::to_string(bytes.size()) + '\0'));
    hash.addData(QByteArray::fromStdString(bytes));
  }
  return hash.result().toHex().toStdString();
}

// Selects like writeAll(), but in memory: it returns copies whose keys have lost the prefix. The
// result is a new map, so it can be looped over directly while the source stays as it was.
std::map<std::string, std::string> under(const std::map<std::string, std::string>& files, const std::string& prefix) {
  std::map<std::string, std::string> out;
  for (const auto& [path, bytes] : files)
    if (path.rfind(prefix, 0) == 0) out[path.substr(prefix.size())] = bytes;
  return out;
}

// Parses one card's text in memory, with the name used to label the source. ReadCart() answers
// with a value that tests true on failure; the expectation records that against the running test,
// and the card is returned all the same, however far it was filled.
CartRecord readCard(const std::string& name, const std::string& text) {
  CartRecord card;
  EXPECT_FALSE(torvel_main::ReadCart(card, CartSource::Text(text, name), CartReaderContext{})) << name;
  return card;
}

// One generation of each profile for the whole test program: the full city takes seconds.
struct Generated {
  City city;
  CityFiles files;
  std::map<std::string, CartRecord> cards;  // card id → record
};

// Builds the city, its files and the parsed cards on the first request for a profile and serves
// later requests from the cache. The reference stays good when the other profile is added, because
// std::map doesn't move its nodes. Tests share this data, hence the const result.
const Generated& generated(Profile profile) {
  static std::map<Profile, Generated> cache;
  auto it = cache.find(profile);
  if (it != cache.end()) return it->second;
  Generated g;
  g.city = buildCity(profile);
  g.files = makeCityFiles(g.city);
  // Card files are named by a six-character id, so "CA0001.txt" is stored under "CA0001".
  for (const auto& [path, text] : under(g.files.files, "data/carts/"))
    g.cards[path.substr(0, 6)] = readCard(path, text);
  return cache.emplace(profile, std::move(g)).first->second;
}

// ---------------------------------------------------------------------------------------------
// What the validator catches.

TEST(CardValidator, AcceptsWhatTheWriterWrites) {
  // A card with a wide mix of items in the writer's order. The hours add up to a week, 5р + 2в = 7
  // days; the 1к item is a remark and adds no day. The blank after the phone number belongs to the
  // format, as the last case of the next test shows.
  const std::string card = u8(
      "name=Кафе «Уют»\r\ntag2=401\r\nmisc=тип~кафе\r\nadrs=idx 12|txt Вход со двора\r\n"
      "offc=txt Зал|wrk 5р 09:00-18:00 13:00-14:00;2в;1к Без выходных\\nпо праздникам|tel 23-45-67 |fax 8-912-345-67-89 ночью\r\n");
  EXPECT_THAT(validateCardText("CA0001.txt", card), testing::IsEmpty());
}

TEST(CardValidator, NamesEveryBrokenRule) {
  // The cases below are small departures from cards of this kind. It is checked first, so that a
  // validator that rejects everything can't pass the test.
  const std::string good = u8("name=Кафе\r\nadrs=idx 12\r\noffc=wrk 7р 08:00-20:00|tel 23-45-67 \r\n");
  struct Case {
    const char* what;
    std::string text;
    // A part of the expected message, so the rest of the wording can change freely.
    const char* breach;
  };
  // Some of the arithmetic: 6р and 2в make 8 days, and 2-345-678 has seven digits. Byte 0x98 is
  // written raw because CP1251 assigns no character to it, so no UTF-8 text would convert to it.
  // The last two cases differ from what the writer writes just in line order or in one missing
  // blank, and both are reported as "another text".
  const std::vector<Case> cases = {
      {"LF alone", u8("name=Кафе\nadrs=idx 12\r\n"), "LF without CR"},
      {"no CR LF at the end", u8("name=Кафе"), "last line"},
      {"byte 0x98", "name=A\x98\r\n", "0x98"},
      {"name not first", u8("tag2=401\r\nname=Кафе\r\n"), "first line"},
      {"unknown key", u8("name=Кафе\r\npos =1\r\n"), "unknown line"},
      {"unknown office item", u8("name=Кафе\r\nadrs=idx 12\r\noffc=tel 23-45-67 |www x\r\n"), "office item"},
      {"eight days", u8("name=Кафе\r\nadrs=idx 12\r\noffc=wrk 6р 08:00-20:00;2в\r\n"), "8 days"},
      {"trailing semicolon", u8("name=Кафе\r\nadrs=idx 12\r\noffc=wrk 7р 08:00-20:00;\r\n"), "end with"},
      {"time without minutes", u8("name=Кафе\r\nadrs=idx 12\r\noffc=wrk 7р 8-20\r\n"), "HH:MM-HH:MM"},
      {"phone of seven digits", u8("name=Кафе\r\nadrs=idx 12\r\noffc=tel 2-345-678 \r\n"), "7 digits"},
      {"double blank in photos", u8("name=Кафе\r\nphot=0000abcd  0000abce\r\n"), "single blanks"},
      {"writer order", u8("name=Кафе\r\nmisc=тип~кафе\r\ntag2=401\r\n"), "another text"},
      {"contact without its blank", u8("name=Кафе\r\nadrs=idx 12\r\noffc=tel 23-45-67\r\n"), "another text"},
  };
  EXPECT_THAT(validateCardText("CA0001.txt", good), testing::IsEmpty());
  for (const Case& c : cases) {
    std::vector<std::string> breaches = validateCardText("CA0001.txt", c.text);
    // The phone rule needs the listed cards, which only the folder check has.
    if (std::string(c.what) == "phone of seven digits") {
      // The folder gets this one card and an empty rubricator, so other breaches are expected as
      // well. That does no harm, since the check below looks for one message among them.
      const City small = buildCity(Profile::Small);
      // The process id keeps test programs that run side by side out of each other's folders.
      const fs::path root = fs::temp_directory_path() / ("citydata_phone_" + std::to_string(::getpid()));
      fs::create_directories(root / "carts");
      fs::create_directories(root / "rub");
      std::ofstream(root / "carts/CA0001.txt", std::ios::binary) << c.text;
      breaches = validateDirectory(root, small, {});
      fs::remove_all(root);
    }
    // Contains, not equality: one broken line may break several rules at once.
    EXPECT_THAT(breaches, testing::Contains(testing::HasSubstr(c.breach))) << c.what;
  }
}

// The days must add up to seven. 5р + 2в = 7 and 1в + 5р + 1в = 7 pass, the latter with a 1к
// remark that isn't counted; 5р + 1в gives the "6 days" breach. The other lines break the syntax:
// an empty item, a missing blank after the kind, and a Latin x as the kind.
TEST(CardValidator, HoursGrammar) {
  EXPECT_THAT(validateHours(u8("5р 09:00-18:00 13:00-14:00;2в")), testing::IsEmpty());
  EXPECT_THAT(validateHours(u8("1в;5р 10:00-19:00;1в;1к Обед с 13:00")), testing::IsEmpty());
  EXPECT_THAT(validateHours(u8("5р 09:00-18:00;;2в")), testing::Contains(testing::HasSubstr("empty")));
  EXPECT_THAT(validateHours(u8("5р09:00-18:00;2в")), testing::Contains(testing::HasSubstr("<digit><kind>")));
  EXPECT_THAT(validateHours(u8("5x 09:00-18:00;2в")), testing::Contains(testing::HasSubstr("unknown kind")));
  EXPECT_THAT(validateHours(u8("5р 09:00-18:00;1в")), testing::Contains(testing::HasSubstr("6 days")));
}

// Plants several faults in one small folder and expects each to be reported. Rubric 135 sits in
// group 01 without belonging there, the name Мэрия is used by both 101 and 201, and the second
// file lacks its 02~ heading. The card refers to rubric 777, photo ffffffff and building 22000,
// none of which the folder or the small city supplies.
TEST(CardValidator, FolderRulesOnRubricatorPhotosAndAddresses) {
  const City small = buildCity(Profile::Small);
  const fs::path root = fs::temp_directory_path() / ("citydata_folder_" + std::to_string(::getpid()));
  fs::create_directories(root / "carts");
  fs::create_directories(root / "rub");
  std::ofstream(root / fs::u8path("rub/01_Власть.txt"), std::ios::binary) << u8("01~Власть\r\n101~Мэрия\r\n135~Лишняя\r\n");
  std::ofstream(root / fs::u8path("rub/02_Финансы.txt"), std::ios::binary) << u8("201~Мэрия\r\n");
  std::ofstream(root / "carts/CA0001.txt", std::ios::binary)
      << u8("name=Кафе\r\ntag2=101|777\r\nphot=ffffffff\r\nadrs=idx 22000\r\n");
  // The breaches are held in a value, so the folder can go before the expectations run and a
  // failure leaves nothing behind.
  const auto breaches = validateDirectory(root, small, {});
  fs::remove_all(root);
  // The small catalogue's photos signed by building cards find no card in this folder.
  for (const char* expected : {"135 does not belong", "name \"", "no line 02~", "rubric 777", "photo ffffffff",
                               "idx 22000", "has no card"})
    EXPECT_THAT(breaches, testing::Contains(testing::HasSubstr(expected))) << expected;
}

// ---------------------------------------------------------------------------------------------
// The generated data.

TEST(SampleCity, BothProfilesKeepEveryRule) {
  for (Profile profile : {Profile::Full, Profile::Small}) {
    const Generated& g = generated(profile);
    // Problems met while making the files are checked apart from the breaches the validator finds
    // in the finished folder.
    EXPECT_THAT(g.files.problems, testing::IsEmpty());
    // Both profiles use the same folder name in turn. The removal at the end of the pass matters:
    // cards left over from the full city would be checked as part of the small one.
    const fs::path root = fs::temp_directory_path() / ("citydata_rules_" + std::to_string(::getpid()));
    writeAll(root, g.files.files, "data/");
    EXPECT_THAT(validateDirectory(root, g.city, g.files.rules), testing::IsEmpty());
    fs::remove_all(root);
  }
}

TEST(SampleCity, FullHasOneCardPerStreetedEntryAndAboutFourThousandOrganisations) {
  const Generated& g = generated(Profile::Full);
  int buildings = 0, stops = 0, organisations = 0;
  for (const auto& [id, card] : g.cards) {
    // Cards with a G id stand for buildings and for stops; a filled StopMark tells the two apart.
    if (id[0] == 'G') (card.StopMark.empty() ? buildings : stops) += 1;
    if (id[0] == 'C') ++organisations;
    if (id.rfind("CH", 0) == 0) {
      // The number is what follows the two letters: "CH0101" gives 101. An id with no digits there
      // would make stoi throw and fail the test.
      EXPECT_LT(std::stoi(id.substr(2)), 8000) << id;
    }
  }
  // Together with the 102 stops this makes 1494, the number of entries that citygen_test.cpp
  // expects from buildings().
  EXPECT_EQ(buildings, 1392);
  EXPECT_EQ(stops, 102);
  EXPECT_GE(organisations, 3800);
  EXPECT_LE(organisations, 4200);

  // Building cards: the editor's name rule and the misc rows.
  for (const Building& b : g.city.buildings()) {
    std::string id = std::to_string(b.id);
    // Pads the id to five digits and then puts G in front: 751 becomes "00751" and then "G00751".
    // This holds for ids of up to five digits; for a longer one the unsigned subtraction would
    // wrap and insert() would throw.
    id.insert(0, 5 - id.size(), '0');
    const CartRecord& card = g.cards.at(id.insert(0, 1, 'G'));
    ASSERT_FALSE(card.Addresses.empty());
    EXPECT_EQ(card.Addresses[0].Idx, std::to_string(b.id));
    // A stop card takes its name from the street field alone. It is left before the Misc checks,
    // which are for buildings with a house number.
    if (b.busStop) {
      EXPECT_EQ(card.Name, u8("Остановка «") + b.street + u8("»"));
      continue;
    }
    EXPECT_EQ(card.Name, b.street + ", " + b.house);
    // Fatal on purpose, since the next lines index the first two rows.
    ASSERT_EQ(card.Misc.size(), 5u);
    EXPECT_EQ(card.Misc[0].Value, b.street);
    EXPECT_EQ(card.Misc[1].Value, b.house);
  }
}

TEST(SampleCity, StopsSortClassesRubricsAndPhotosServeTheDirectory) {
  const Generated& g = generated(Profile::Full);
  // How many cards list each rubric. The link check near the end reads it with [], so an unknown
  // rubric counts as 0 and fails there.
  std::map<std::string, int> perRubric;
  std::map<std::string, std::set<std::string>> classesOf;  // rubric → sort classes of its cards
  int shopNames = 0;
  bool routes367 = false;
  for (const auto& [id, card] : g.cards) {
    for (const std::string& r : card.Rubrics) {
      ++perRubric[r];
      classesOf[r].insert(card.SortClass);
    }
    // The comparison adds 1 or 0, so this counts the cards whose name contains the word anywhere.
    shopNames += card.Name.find(u8("Магазин")) != std::string::npos;
    if (!card.StopMark.empty()) {
      // The card's Idx leads back to the map record. The pointer is checked before use, and an Idx
      // that isn't a number would make stoi throw.
      const Record* entry = g.city.find(std::stoi(card.Addresses[0].Idx));
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->typeCode, 23) << id;
      // A stop keeps its route numbers in the house field, separated by blanks; the card's text
      // lists them with commas, so "3 6 7" becomes "3, 6, 7".
      if (entry->house == "3 6 7") {
        routes367 = true;
        EXPECT_EQ(card.About, u8("Остановка маршрутов 3, 6, 7"));
      }
    }
  }
  // Without this the check on the route text could pass because no such stop was met.
  EXPECT_TRUE(routes367);
  // These lines ask for at least one card of the given sort class in the rubric; cards of other
  // classes may stand beside it.
  EXPECT_THAT(classesOf["101"], testing::Contains("1"));
  EXPECT_THAT(classesOf["606"], testing::Contains("5"));
  EXPECT_THAT(classesOf["1102"], testing::Contains("4"));
  EXPECT_THAT(classesOf["1103"], testing::Contains("4"));
  EXPECT_THAT(classesOf["1806"], testing::Contains("6"));
  EXPECT_THAT(classesOf["401"], testing::Contains("3"));
  // The most frequent rubric must hold at least 150 cards, so that the directory has one long list
  // to show.
  EXPECT_GE(std::max_element(perRubric.begin(), perRubric.end(), [](auto& a, auto& b) { return a.second < b.second; })->second, 150);
  EXPECT_GE(shopNames, 150);

  // The landmark organisations sit at the buildings nearest their logotypes' places on the map.
  EXPECT_EQ(g.cards.at("CH0101").Addresses[0].Idx, std::to_string(nearestBuilding(g.city, 9.77, 8.15)));
  EXPECT_EQ(g.cards.at("CH0301").Addresses[0].Idx, std::to_string(nearestBuilding(g.city, 10.75, 9.39)));

  // Every rubric link of the pages lists cards.
  for (const auto& [path, page] : under(g.files.files, "program/html/"))
    for (int id : rubricLinks(page)) EXPECT_GT(perRubric[std::to_string(id)], 0) << path << " rub:" << id;
  EXPECT_THAT(g.files.files.at("program/html/welcome_k.html"), testing::HasSubstr("%tr_height%"));
  for (const char* link : {"href=settings", "href=update", "href=add", "href=adm.html", "href=aeroport.html", "href=rubricator.html"})
    EXPECT_THAT(g.files.files.at("program/html/welcome.html"), testing::HasSubstr(link));
}

// Both profiles: every photo is listed by its building's card, some also by an organisation card
// in that building, and catalogue authors that are card ids name cards that exist.
TEST(SampleCity, PhotosBelongToBuildingCardsAreSharedAndSignedByExistingCards) {
  for (Profile profile : {Profile::Full, Profile::Small}) {
    SCOPED_TRACE(profile == Profile::Full ? "full" : "small");
    const Generated& g = generated(profile);
    // Photo ids gathered by kind of card. Ids of organisation cards start with C; the remaining
    // cards go to the G set.
    std::set<std::string> photosOfC, photosOfG;
    for (const auto& [id, card] : g.cards) {
      // The added blank ends the last id like the others. "0000abcd 0000abce " is cut at 8 and 17,
      // with starts 0 and 9. A card without photos gives a single blank, where at equals start and
      // nothing is inserted.
      std::string photos = card.Photos + " ";
      for (std::size_t at = photos.find(' '), start = 0; at != std::string::npos; start = at + 1, at = photos.find(' ', start))
        if (at > start) (id[0] == 'C' ? photosOfC : photosOfG).insert(photos.substr(start, at - start));
    }
    std::vector<std::string> both;
    // The algorithm needs sorted ranges, which std::set provides. A photo in the result is listed
    // by both an organisation and a building or stop card.
    std::set_intersection(photosOfC.begin(), photosOfC.end(), photosOfG.begin(), photosOfG.end(), std::back_inserter(both));
    EXPECT_FALSE(both.empty());
    int cardAuthors = 0;
    for (const Photo& p : g.city.photos) {
      std::string owner = std::to_string(p.buildingId);
      // The same G id as above, but the size is capped at 5, so an id that is too long gets no
      // padding and fails the lookup below with a message instead of throwing.
      owner.insert(0, 5 - std::min<std::size_t>(5, owner.size()), '0').insert(0, 1, 'G');
      ASSERT_TRUE(g.cards.count(owner)) << p.photoId << " of " << owner;
      EXPECT_THAT(g.cards.at(owner).Photos, testing::HasSubstr(p.photoId)) << owner;
      // An author is free text or a card id. Six bytes starting with G or C are taken as an id and
      // must then name a card that exists.
      if (p.author.size() == 6 && (p.author[0] == 'G' || p.author[0] == 'C')) {
        ++cardAuthors;
        EXPECT_TRUE(g.cards.count(p.author)) << p.photoId << " by " << p.author;
      }
    }
    // Makes sure the check on signed photos had something to look at in each profile.
    EXPECT_GT(cardAuthors, 0);
  }
}

TEST(SampleCity, SmallCoversEachReaderFeature) {
  const Generated& g = generated(Profile::Small);
  std::set<std::string> classes, sortKeys, idx;
  int keywordCards = 0;
  bool sevenDigits = false, breakAndComment = false;
  for (const auto& [id, card] : g.cards) {
    // The features are looked for on organisation cards; building and stop cards don't count
    // towards them.
    if (id[0] != 'C') continue;
    classes.insert(card.SortClass);
    sortKeys.insert(card.SortKey);
    keywordCards += card.Keywords == u8("продукты");
    for (const AddressRecord& a : card.Addresses) {
      idx.insert(a.Idx);
      for (const OfficeRecord& o : a.Offices) {
        // One time range holds two colons, so work hours with a break, as in "09:00-18:00
        // 13:00-14:00", give four. The 1к item must follow another item, because its semicolon is
        // part of the search.
        breakAndComment |= std::count(o.Hours.begin(), o.Hours.end(), ':') >= 4 && o.Hours.find(u8(";1к ")) != std::string::npos;
        for (const ContactRecord& c : o.Contacts) sevenDigits |= c.Value == "2-345-678";
      }
    }
  }
  // The three superset checks allow further values. The empty sort key stands for a card that has
  // none, and the last idx shows that an address may be plain text instead of a building number.
  EXPECT_THAT(classes, testing::IsSupersetOf(std::vector<std::string>{"1", "3", "4", "5", "6"}));
  EXPECT_THAT(sortKeys, testing::IsSupersetOf(std::vector<std::string>{"5", "12", ""}));
  EXPECT_THAT(idx, testing::IsSupersetOf(std::vector<std::string>{"1301", "123456", u8("поселок Лесной, ул. Центральная, 7")}));
  EXPECT_GE(keywordCards, 150);
  EXPECT_TRUE(sevenDigits);
  EXPECT_TRUE(breakAndComment);
  EXPECT_EQ(under(g.files.files, "program/logotypes/").size(), 2u);
  EXPECT_EQ(g.city.photos.size(), 5u);
  EXPECT_EQ(std::count_if(g.city.photos.begin(), g.city.photos.end(), [](const Photo& p) { return !p.hasLarge; }), 1);
}

TEST(SampleCity, PicturesLoadAtTheirSizes) {
  for (Profile profile : {Profile::Full, Profile::Small}) {
    const Generated& g = generated(profile);
    // Qt returns a null image of size 0x0 for bytes it can't decode, so the size checks below also
    // catch broken pictures.
    const auto load = [](const std::string& bytes) { return QImage::fromData(QByteArray::fromStdString(bytes)); };
    int large = 0;
    for (const Photo& p : g.city.photos) {
      const QImage thumb = load(g.files.files.at("program/photo/96x60/" + p.photoId + ".jpg"));
      EXPECT_EQ(thumb.size(), QSize(96, 60)) << p.photoId;
      const auto it = g.files.files.find("program/photo/640x400/" + p.photoId + ".jpg");
      // The large picture must exist exactly when the catalogue says so. The check is fatal
      // because the iterator is used further down.
      ASSERT_EQ(it != g.files.files.end(), p.hasLarge) << p.photoId;
      if (!p.hasLarge) continue;
      ++large;
      // The catalogue's size must be met to the byte, not rounded: an entry of 45 means a file of
      // 46080 bytes.
      EXPECT_EQ(it->second.size(), static_cast<std::size_t>(p.sizeKb) * 1024) << p.photoId;
      EXPECT_EQ(load(it->second).size(), QSize(640, 400)) << p.photoId;
    }
    if (profile == Profile::Full) {
      // The full catalogue has 339 photos, 12 of them without a large picture, which leaves 327.
      EXPECT_EQ(large, 339 - 12);
    }
    for (const auto& [name, gif] : under(g.files.files, "program/logotypes/")) {
      const QImage logo = load(gif);
      EXPECT_EQ(logo.height(), 60) << name;
      EXPECT_LE(logo.width(), 260) << name;
      if (name == "CH0101.gif" || name == "CH0301.gif") {
        EXPECT_EQ(logo.width(), 111) << name;
      }
    }
    EXPECT_EQ(load(g.files.files.at("program/html/misc/sign_stela_52x.png")).size(), QSize(48, 52));
    EXPECT_EQ(load(g.files.files.at("program/html/misc/sign_tl35_111x.png")).size(), QSize(76, 111));
    // Counts the whole weather folder, while the loop after it opens just the _d picture of each
    // icon.
    EXPECT_EQ(under(g.files.files, "program/html/weather/").size(), 18u);
    for (const std::string& icon : weatherIcons())
      EXPECT_EQ(load(g.files.files.at("program/html/weather/" + icon + "_d.png")).size(), QSize(128, 160)) << icon;
    EXPECT_EQ(load(g.files.files.at("program/html/misc/Talvinsk_160x.png")).size(), QSize(128, 160));
  }
}

TEST(ResourcePictures, TheGeneratorRefusesAnEntryWithoutADrawingByName) {
  const fs::path root = fs::temp_directory_path() / ("citydata_resources_" + std::to_string(::getpid()));
  fs::create_directories(root);
  // Two entries: one the generator can draw and a new one it has no drawing for. The good one
  // comes first, so the run has to leave no qrc behind even after a valid entry.
  std::ofstream(root / "resources.txt") << "MAPPLUS0 bitmap 52 52 map button\nORGSHINY0 png 40 40 a new button\n";
  // The binary runs through the shell, with its error output sent to a file so that the message
  // can be examined.
  const std::string command = std::string(CITYDATA_BINARY) + " resources --manifest " + (root / "resources.txt").string() +
                              " --out " + (root / "out").string() + " 2>" + (root / "err.txt").string();
  const int status = std::system(command.c_str());
  std::ifstream err(root / "err.txt");
  // The message and the presence of the qrc are read before the folder is removed; the
  // expectations then work on these copies.
  const std::string message{std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>()};
  const bool wroteQrc = fs::exists(root / "out" / "resources.qrc");
  fs::remove_all(root);
  // system() returns a wait status, so a normal exit has to be established before the code is
  // extracted. Asking for exactly 1 also tells a refusal from a binary the shell couldn't find,
  // which gives 127.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_THAT(message, testing::HasSubstr("ORGSHINY0"));
  EXPECT_FALSE(wroteQrc);  // nothing half made is left for the resource compiler
}

TEST(Bitmap, GifKeepsEveryPixelAcrossDictionaryResets) {
  // 200 colours in a pattern that fills the code table several times over.
  Bitmap picture(300, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
    {
      // The index stays within 0..199, and each index gives its own colour. At x = 10, y = 7 it is
      // 70 + 91 + 2 * 1 = 163, hence the colour (163, 92, 9).
      const auto i = static_cast<std::uint8_t>((x * 7 + y * 13 + (x / 5) * (y / 7)) % 200);
      picture.set(x, y, {i, static_cast<std::uint8_t>(255 - i), 9});
    }
  const QImage decoded = QImage::fromData(QByteArray::fromStdString(encodeGif(picture)));
  // Fatal, because pixel() below needs coordinates inside the decoded image.
  ASSERT_EQ(decoded.size(), QSize(300, 200));
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      const QRgb c = decoded.pixel(x, y);
      const Rgb want = picture.at(x, y);
      ASSERT_EQ((Rgb{static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)), static_cast<std::uint8_t>(qBlue(c))}), want)
          << x << "," << y;
    }
  // 300 different colours: x = 299 gives (43, 1, 0). A GIF colour table holds at most 256, and the
  // encoder answers with an empty string instead of merging colours.
  Bitmap tooMany(300, 1);
  for (int x = 0; x < 300; ++x) tooMany.set(x, 0, {static_cast<std::uint8_t>(x % 256), static_cast<std::uint8_t>(x / 256), 0});
  EXPECT_EQ(encodeGif(tooMany), "");
}

// The sizes follow from JPEG marker segments. A segment takes at least 4 bytes, two for the marker
// and two for the length, and at most 65537, since the 16-bit length counts itself. Two full
// segments are 131074 bytes, so 131075 would leave a single byte over, too little for a third; the
// padding has to be divided differently there.
TEST(Bitmap, JpegPaddingReachesTheExactSizeOrRefuses) {
  const std::string jpeg = encodeJpeg(Bitmap(64, 40, {10, 120, 200}), 70);
  for (std::size_t size : {jpeg.size(), jpeg.size() + 4, jpeg.size() + 5, jpeg.size() + 65537, jpeg.size() + 131075, jpeg.size() + 200000}) {
    const std::string padded = padJpeg(jpeg, size);
    ASSERT_EQ(padded.size(), size);
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(padded)).size(), QSize(64, 40)) << size;
  }
  // Two bytes can't hold a segment, and a target below the present size would mean cutting the
  // picture; both give an empty string.
  EXPECT_EQ(padJpeg(jpeg, jpeg.size() + 2), "");
  EXPECT_EQ(padJpeg(jpeg, jpeg.size() - 1), "");
}

// ---------------------------------------------------------------------------------------------
// The program folders of the build.

class StubMap final : public MapObjectLookup {
 public:
  // Copies street and house for each entry of buildings(), so lookups don't touch the city
  // afterwards. An unknown id yields empty strings rather than an exception.
  explicit StubMap(const City& city) {
    for (const Building& b : city.buildings()) entries_[b.id] = {b.street, b.house};
  }
  std::string Street(std::int32_t id) const override { return entries_.count(id) ? entries_.at(id).first : ""; }
  std::string House(std::int32_t id) const override { return entries_.count(id) ? entries_.at(id).second : ""; }

 private:
  std::map<int, std::pair<std::string, std::string>> entries_;
};

// Works on the program folders made by the build, not on data generated here. It first compares
// the archive members with the editor's text files, then loads the cards both ways and compares
// the resulting records.
TEST(ProgramFolders, ArchivesHoldTheTextsAndBothModesReadTheSameCards) {
  const fs::path archive = fs::path(CITY_ROOT) / "city/qelvarru";
  const fs::path editor = fs::path(CITY_ROOT) / "city-editor";
  // Fatal, since the directory iterator below would throw on a missing folder.
  ASSERT_TRUE(fs::is_directory(archive / "carts")) << archive;
  EXPECT_FALSE(fs::exists(archive.parent_path() / "data"));
  EXPECT_TRUE(fs::exists(archive / "qelvarru") && fs::exists(archive / "updater"));
  EXPECT_TRUE(fs::exists(editor / "bin/qelvarru") && fs::exists(editor / "bin/updater"));

  // Every member is its text file, byte for byte, and every text file is a member.
  std::map<std::string, std::string> members;
  for (const auto& e : fs::directory_iterator(archive / "carts")) {
    const std::string bytes = slurp(e.path());
    // The archive is handed over as a view of the string's bytes, so the string has to stay alive
    // while it is read.
    const auto contents = ZArchive::Read({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(contents.ok()) << e.path() << contents.error;
    // Members of the separate archives are merged into one map by name, to be held against the
    // flat folder of text files.
    for (const auto& m : contents.members) members[m.name] = m.bytes;
  }
  std::map<std::string, std::string> texts;
  for (const auto& e : fs::directory_iterator(editor / "data/carts")) texts[e.path().filename().string()] = slurp(e.path());
  // The counts come first for a readable message. The maps are compared inside EXPECT_TRUE, so a
  // mismatch doesn't print thousands of cards.
  EXPECT_EQ(members.size(), texts.size());
  EXPECT_TRUE(members == texts);

  const City city = buildCity(Profile::Full);
  const StubMap map(city);
  platform::sys::ManualClock clock;
  CardStoreEnv env;
  // The archive loaders and the text loaders share this environment. It points to the map and the
  // clock, which therefore have to live until the last load is done.
  env.appFolder = archive.string();
  env.dataFolder = (editor / "data").string() + "/";
  env.map = &map;
  env.clock = &clock;
  CardStore fromArchives, fromTexts;
  torvel_main::LoadRubricatorArchive(fromArchives, env);
  torvel_main::LoadCartsArchive(fromArchives, env);
  // Switched on after both archive loads and before the text loads, so each store is filled in its
  // own mode.
  env.editorMode = true;
  torvel_main::LoadRubricatorText(fromTexts, env);
  torvel_main::LoadCartsText(fromTexts, env);
  ASSERT_EQ(fromArchives.carts.Count(), fromTexts.carts.Count());
  EXPECT_GT(fromArchives.carts.Count(), 5000);
  EXPECT_TRUE(fromArchives.bad.empty() && fromTexts.bad.empty());
  // The store counts its cards from 1, so the last valid index is Count() itself.
  for (long i = 1; i <= fromArchives.carts.Count(); ++i) {
    const CartRecord& a = fromArchives.carts[i];
    const CartRecord& b = fromTexts.carts[i];
    ASSERT_EQ(a.CartId, b.CartId) << i;
    // Writing both cards back to text compares what the writer puts out in one go. The page, the
    // sort class, the search text, the stop mark and the logo size are compared separately.
    std::string textA, textB;
    ASSERT_TRUE(torvel_main::CartText(a, textA).ok());
    ASSERT_TRUE(torvel_main::CartText(b, textB).ok());
    EXPECT_EQ(textA, textB) << a.CartId;
    EXPECT_EQ(a.PageHtml, b.PageHtml) << a.CartId;
    EXPECT_EQ(a.SortClass + a.SearchText + a.StopMark + std::to_string(a.LogoSize),
              b.SortClass + b.SearchText + b.StopMark + std::to_string(b.LogoSize)) << a.CartId;
    // Fatal, because the loop uses one index for both lists.
    ASSERT_EQ(a.Addresses.size(), b.Addresses.size());
    for (std::size_t k = 0; k < a.Addresses.size(); ++k) {
      EXPECT_EQ(a.Addresses[k].AddressText, b.Addresses[k].AddressText) << a.CartId;
      EXPECT_EQ(a.Addresses[k].BuildingId, b.Addresses[k].BuildingId) << a.CartId;
    }
  }
  // The range runs over possible ids, whether or not a rubric exists there: both stores must give
  // the same answer for a missing one too.
  for (int id = 0; id <= 2000; ++id) EXPECT_EQ(fromArchives.rubrics(id), fromTexts.rubrics(id)) << id;
}

TEST(ProgramFolders, TwoRunsGiveTheSameBytesAndTheCheckedInDigest) {
  // This run against the build's run, archives included.
  std::map<std::string, std::string> digests;
  for (Profile profile : {Profile::Full, Profile::Small}) {
    const std::string name = profile == Profile::Full ? "full" : "small";
    const Generated& g = generated(profile);
    const fs::path built = fs::path(QELVAR_BINARY_DIR_AT_BUILD) / "citydata" / name;
    // A fresh generation in this process against the files the build wrote earlier. Anything that
    // depended on time, addresses or hash order would show up as a difference.
    std::map<std::string, std::string> mine = g.files.files;
    const auto theirs = readTree(built);
    EXPECT_EQ(mine.size(), theirs.size()) << name;
    EXPECT_TRUE(mine == theirs) << name;
    // The digests are taken over paths without the prefix, so the name of the top folder has no
    // part in them.
    digests[name + "-data"] = digestOf(under(mine, "data/"));
    digests[name + "-program"] = digestOf(under(mine, "program/"));

    const fs::path root = fs::temp_directory_path() / ("citydata_pack_" + std::to_string(::getpid()));
    writeAll(root / "data", mine, "data/");
    // The packer is given the real clock, yet its output must match a fixed digest and the build's
    // own archives, so the time of the run must not reach the bytes.
    const auto packed = ArchivePacker::PackRun({root / "data", root / "out"}, fixed_values::ArchivePasswords{"Qw7rTb2Kp9e", "Rz8vHq51tJp6w"},
                                               platform::sys::systemClock());
    ASSERT_TRUE(packed.ok()) << packed.error;
    // Read into memory before the temporary folder goes, as the digest and the comparison below
    // still need it.
    const auto archives = readTree(root / "out");
    fs::remove_all(root);
    digests[name + "-archives"] = digestOf(archives);
    if (profile == Profile::Full) {
      const fs::path folder = fs::path(CITY_ROOT) / "city/qelvarru";
      // The program folder holds more than archives, so the two subfolders are read one by one and
      // their names put back in front, which gives the same keys as the packer's output tree.
      // Within this block the name hides the path declared above.
      std::map<std::string, std::string> built;
      for (const char* sub : {"carts", "rub"})
        for (const auto& [path, bytes] : readTree(folder / sub)) built[std::string(sub) + "/" + path] = bytes;
      EXPECT_TRUE(built == archives);
    }
  }
  std::ifstream expected(fs::path(CITYDATA_SOURCE_DIR) / "expected_citydata.sha256");
  std::string hash, name;
  int checked = 0;
  // Each line holds a hash and a name. A name with no digest looks up an empty string and fails
  // the comparison.
  while (expected >> hash >> name) {
    EXPECT_EQ(digests[name], hash) << name;
    ++checked;
  }
  // Two profiles with three digests each. The count catches an expectation file that is missing or
  // cut short, with which the loop would check too little.
  EXPECT_EQ(checked, 6);
  // On any failure in this test the current digests are printed as hash and name, the layout the
  // expectation file is read in.
  if (checked != 6 || HasFailure())
    for (const auto& [key, value] : digests) std::printf("%s  %s\n", value.c_str(), key.c_str());
}

}  // namespace
}  // namespace citygen
