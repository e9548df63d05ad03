/*
 * Builds the directory data of a sample city: building cards, organisation cards and rubricator
 * texts, random in content but repeatable from the city's seed. makeDirectory creates one Builder,
 * whose constructor sorts the map entries into the lists that later steps choose from. The steps
 * then fill a shared DirectoryData in turn: rubricator, building cards, and the organisations of
 * the full or small profile. Random choices come from the Builder's single generator, so the order
 * of calls is part of the result: a draw added, dropped or moved can change the cards made after
 * it.
 */
#include "tools/citygen/cards.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <stdexcept>

#include "main/cards/cart_record.h"
#include "main/cards/write_cart.h"
#include "platform/text/cp1251.h"
#include "tools/citygen/card_words.h"
#include "tools/citygen/rng.h"

namespace citygen {

namespace {

// Literals here are UTF-8 and must pass through this before they join a card. Streets and house
// numbers from the City model are joined without it, so they have to be Windows-1251 already.
std::string cp(std::string_view utf8) { return platform::text::fromUtf8(utf8); }

// The first digit is drawn from 1 to 9, so the result has no leading zero and keeps n digits even
// when read as a number.
std::string digits(Rng& rng, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>('0' + rng.range(i == 0 ? 1 : 0, 9));
  return out;
}

// Pads with zeros on the left: ("G", 42, 5) gives "G00042". The number must have no more digits
// than width, because the pad length is an unsigned difference that would wrap to a huge value.
std::string cardId(std::string_view prefix, int number, int width) {
  std::string n = std::to_string(number);
  return std::string(prefix) + std::string(static_cast<std::size_t>(width) - n.size(), '0') + n;
}

// The card editor's nine building types.
const char* buildingWord(int typeCode, int id) {
  // Codes 3 and 22 each cover two words, and the id chooses between them without a random draw. A
  // type 3 building with id 9 is a production building, since 9 % 3 is 0, and one with id 10 is
  // administrative.
  switch (typeCode) {
    case 1:
    case 5:
    case 29: return "Жилое малоэтажное здание";
    case 2: return "Жилое многоэтажное здание";
    case 3: return id % 3 == 0 ? "Производственное здание" : "Административное здание";
    case 4: return "Гаражный бокс";
    case 6: return "Здание медицинского назначения";
    case 7: return "Административное здание";
    case 20: return "Здание торговли и сферы услуг";
    case 21: return "Здание торговли и сферы услуг";
    case 22: return id % 2 == 0 ? "Школа" : "Детский сад";
    default: return "Административное здание";
  }
}

// A phone of the digit counts the phone formatter knows: 5, 6, 8, 10 or 11 digits.
std::string phone(Rng& rng) {
  // The ten values act as weights: five of them give the six-digit form, two the eleven-digit one
  // and one each the rest. Seven digits never come out of here; smallCards adds such a phone by
  // hand.
  const int form = rng.range(0, 9);
  if (form < 5) return digits(rng, 2) + "-" + digits(rng, 2) + "-" + digits(rng, 2);  // 6
  if (form < 6) return digits(rng, 1) + "-" + digits(rng, 2) + "-" + digits(rng, 2);  // 5
  if (form < 8) return "8-9" + digits(rng, 2) + "-" + digits(rng, 3) + "-" + digits(rng, 2) + "-" + digits(rng, 2);  // 11
  if (form < 9) return "3452-" + digits(rng, 2) + "-" + digits(rng, 2) + "-" + digits(rng, 2);  // 10
  return "8" + digits(rng, 1) + "-" + digits(rng, 2) + "-" + digits(rng, 2) + "-" + digits(rng, 2);  // 8
}

// Working hours: working days and days off add up to seven; breaks and comments now and then.
std::string hours(Rng& rng) {
  // Parts are joined by semicolons, and a "к" part is a comment that takes no share of the week:
  // in "6р …;1в;1к …" the days are 6 + 1 = 7. A new form has to keep that sum.
  static constexpr const char* kForms[] = {
      "5р 09:00-18:00 13:00-14:00;2в",
      "5р 08:00-17:00 12:00-13:00;1р 09:00-14:00;1в",
      "7р 08:00-22:00",
      "6р 10:00-19:00;1в;1к Без перерыва на обед",
      "5р 09:00-18:00;2в",
      "1в;5р 10:00-19:00;1в",
      "5р 08:30-17:30 12:30-13:30;2в;1к Приём документов до 16:00",
      "6р 09:00-20:00;1р 10:00-18:00",
      "2в;5р 09:00-17:00",
  };
  return cp(kForms[rng.range(0, static_cast<int>(std::size(kForms)) - 1)]);
}

// N is deduced from the array, so the index stays within the table when words are added or
// removed. The result is a reference into the table, not a copy.
template <class T, std::size_t N>
const T& pick(Rng& rng, const T (&items)[N]) {
  return items[static_cast<std::size_t>(rng.range(0, static_cast<int>(N) - 1))];
}

ContactRecord contact(const char* kind, std::string value, std::string comment = {}) {
  return {kind, std::move(value), std::move(comment)};
}

// The fixed leading digits and the drawn ones together give the full lengths: 10 digits for inn, 9
// for kpp, 13 for ogr, 20 for rs_ and ks_, 9 for bik.
void addLegal(Rng& rng, OfficeRecord& office) {
  office.Contacts.push_back(contact("inn", "72" + digits(rng, 8)));
  office.Contacts.push_back(contact("kpp", "72" + digits(rng, 7)));
  office.Contacts.push_back(contact("ogr", "1" + digits(rng, 12)));
  office.Contacts.push_back(contact("rs_", "40702810" + digits(rng, 12)));
  office.Contacts.push_back(contact("ks_", "30101810" + digits(rng, 12)));
  office.Contacts.push_back(contact("bik", "047" + digits(rng, 6)));
}

OfficeRecord office(Rng& rng, const words::Word& word, bool legal) {
  OfficeRecord o;
  if (rng.chance(0.6)) o.Name = cp(pick(rng, words::kOfficeNames));
  o.Hours = hours(rng);
  // At least one phone is made, and phones go in before the other contacts, so the first contact
  // of a drawn office is a "tel".
  const int phones = rng.range(1, 3);
  for (int i = 0; i < phones; ++i) o.Contacts.push_back(contact("tel", phone(rng), cp(pick(rng, words::kPhoneComments))));
  if (rng.chance(0.3)) o.Contacts.push_back(contact("fax", phone(rng)));
  if (rng.chance(0.2)) o.Contacts.push_back(contact("eml", "office@" + std::string(word.slug) + ".example"));
  if (rng.chance(0.05)) o.Contacts.push_back(contact("icq", digits(rng, 9)));
  if (legal) addLegal(rng, o);
  return o;
}

std::string text(const CartRecord& card) {
  std::string out;
  const WriteOutcome written = torvel_main::CartText(card, out);
  // The cards are made by this program, so one that the writer refuses is a mistake in the
  // generator. It stops the run instead of being collected as a problem of the data.
  if (!written.ok()) throw std::logic_error("a sample card cannot be written: " + written.error);
  return out;
}

struct Housing {
  std::vector<int> buildings;  // ids of streeted buildings that are no stops
  std::vector<int> offices;    // of them, the kinds where organisations sit first
};

struct Builder {
  const City& city;
  DirectoryData data;
  Rng rng{0};
  Housing housing;
  std::map<int, std::vector<std::string>> photosOf;  // building id → photo ids
  std::set<int> streeted;                            // ids of entries with a street
  std::vector<int> stopIds;

  // The xor gives this generator a different starting seed from one seeded with the plain city
  // seed, while the same city still leads to the same cards.
  explicit Builder(const City& c) : city(c), rng(c.seed ^ 0x6361726473ull) {
    for (const Building& b : city.buildings()) {
      streeted.insert(b.id);
      if (b.busStop) {
        stopIds.push_back(b.id);
        continue;
      }
      housing.buildings.push_back(b.id);
      // These kinds go into both lists: someOfficeBuilding prefers the offices list and turns to
      // the full one only when no such building exists.
      if (b.typeCode == 3 || b.typeCode == 7 || b.typeCode == 20 || b.typeCode == 6 || b.typeCode == 22 ||
          b.typeCode == 21 || b.typeCode == 2)
        housing.offices.push_back(b.id);
    }
    // Ids keep the order of city.photos, so front() in organisationCards is the photo that the
    // building's own card lists first.
    for (const Photo& p : city.photos) photosOf[p.buildingId].push_back(p.photoId);
  }

  // The city needs at least one building that is no bus stop. With both lists empty the range
  // would run from 0 to -1 and there would be nothing to index.
  int someOfficeBuilding() {
    const auto& from = housing.offices.empty() ? housing.buildings : housing.offices;
    return from[static_cast<std::size_t>(rng.range(0, static_cast<int>(from.size()) - 1))];
  }

  void rubricator() {
    for (const words::RubricRow& row : words::kRubrics) data.rubrics.push_back({row.id, cp(row.name)});
    std::map<int, std::string> files;
    // Groups have ids below 100 and open a file; rubrics add lines to the file of their group.
    // Rubric 301 belongs to group 3, so its line "301~name" goes into the file whose name starts
    // with "03_".
    for (const words::RubricRow& row : words::kRubrics) {
      const int group = row.id < 100 ? row.id : row.id / 100;
      char number[16];
      std::snprintf(number, sizeof number, "%02d", group);
      if (row.id < 100) {
        files[group] = std::string(number) + "_" + cp(row.name) + ".txt";
        data.rubricator[files[group]] += std::string(number) + "~" + cp(row.name) + "\r\n";
        continue;
      }
      // A group row must come before its rubrics in kRubrics, because at() throws when the group's
      // file name is not known yet.
      data.rubricator[files.at(group)] += std::to_string(row.id) + "~" + cp(row.name) + "\r\n";
    }
    data.counts["rubrics"] = static_cast<int>(data.rubrics.size());
  }

  void buildingCards() {
    int buildings = 0, stops = 0;
    for (const Building& b : city.buildings()) {
      CartRecord card;
      if (b.busStop) {
        // For a bus stop the model's street field holds the name of the stop and the house field
        // its route numbers, separated by spaces.
        card.Name = cp("Остановка «") + b.street + cp("»");
        std::string routes = b.house;
        // Searching on from at + 2 steps over the space just inserted. "5 12 30" becomes "5, 12
        // 30" and then "5, 12, 30"; starting again from at would find the same space for ever.
        for (std::size_t at = routes.find(' '); at != std::string::npos; at = routes.find(' ', at + 2))
          routes.replace(at, 1, ", ");
        card.About = cp("Остановка маршрутов ") + routes;
        card.Misc.push_back({cp("тип"), cp("Остановка")});
        ++stops;
      } else {
        card.Name = b.street + ", " + b.house;
        const bool tall = b.typeCode == 2 || b.typeCode == 7;
        // Types 2 and 7 get 4 to 12 floors and others 1 to 3, but a type 4 building has one floor
        // and uses no draw for it.
        const int floors = tall ? rng.range(4, 12) : b.typeCode == 4 ? 1 : rng.range(1, 3);
        const int entrances = b.typeCode == 2 ? rng.range(2, 8) : 1;
        card.Misc = {{cp("улица"), b.street},
                     {cp("дом"), b.house},
                     {cp("тип"), cp(buildingWord(b.typeCode, b.id))},
                     {cp("этажей"), std::to_string(floors)},
                     {cp("подъездов"), std::to_string(entrances)}};
        ++buildings;
      }
      const auto photos = photosOf.find(b.id);
      if (photos != photosOf.end()) {
        // Photo ids are separated by single spaces, with none before the first. A building without
        // photos keeps the field empty.
        for (const std::string& id : photos->second) card.Photos += (card.Photos.empty() ? "" : " ") + id;
      }
      AddressRecord address;
      // The bare map id is what ties a card to its building; organisation cards put the same
      // number in their own address.
      address.Idx = std::to_string(b.id);
      card.Addresses.push_back(address);
      data.cards[cardId("G", b.id, 5) + ".txt"] = text(card);
    }
    data.counts["cards.G.buildings"] = buildings;
    data.counts["cards.G.stops"] = stops;
  }

  // One organisation card. `rubric` decides the kind in its name; the rest is drawn.
  CartRecord organisation(const words::RubricRow& rubric, const words::Word& word, int building) {
    CartRecord card;
    card.Name = cp(rubric.kind) + cp(" «") + cp(word.name) + cp("»");
    card.Rubrics.push_back(std::to_string(rubric.id));
    // Now and then a second rubric of the same group.
    if (rng.chance(0.15)) {
      // Takes the first other rubric of the same hundred in table order, so the second rubric is
      // fixed by the first one. A rubric that is alone in its group stays single.
      for (const words::RubricRow& other : words::kRubrics)
        if (other.id != rubric.id && other.id / 100 == rubric.id / 100 && other.id >= 100) {
          card.Rubrics.push_back(std::to_string(other.id));
          break;
        }
    }
    if (rng.chance(0.6)) card.About = cp(pick(rng, words::kAbout));
    if (rng.chance(0.4)) card.Web = "www." + std::string(word.slug) + ".example";
    if (rng.chance(0.4)) card.Mail = "info@" + std::string(word.slug) + ".example";
    if (rng.chance(0.3)) card.Employees = std::to_string(rng.range(3, 250));
    card.Keywords = cp(pick(rng, words::kKeywords));
    AddressRecord address;
    address.Idx = std::to_string(building);
    if (rng.chance(0.25)) address.Note = cp(pick(rng, words::kNotes));
    // Legal details go to the first office at most; the second is made with false, so a card does
    // not carry two differing sets of them.
    const bool legal = rng.chance(0.3);
    address.Offices.push_back(office(rng, word, legal));
    if (rng.chance(0.15)) address.Offices.push_back(office(rng, word, false));
    card.Addresses.push_back(address);
    return card;
  }

  void organisationCards() {
    struct Prefix {
      const char* prefix;
      int count;
    };
    // About 4,000 organisations; CH stays below 8000, where the editor's new cards begin.
    const Prefix prefixes[] = {{"CA", 1600}, {"CH", 1500}, {"CG", 900}};
    // Group rows are left out, so the random choice below yields level 2 rubrics. The pointers
    // refer to entries of kRubrics itself.
    std::vector<const words::RubricRow*> rubrics;
    for (const words::RubricRow& row : words::kRubrics)
      if (row.id >= 100) rubrics.push_back(&row);
    const words::RubricRow* shops = nullptr;
    // Rubric 301 must be in the table, since shops is dereferenced for the very first card.
    for (const words::RubricRow* r : rubrics)
      if (r->id == 301) shops = r;
    int serial = 0;
    int sharedPhotos = 0, twoInOne = 0, freeText = 0;
    for (const Prefix& p : prefixes) {
      // serial runs on across the prefixes while n starts again at 1. Over 4,000 cards serial % 8
      // is 0 for 500 of them, and random choice can add more shops to those.
      for (int n = 1; n <= p.count; ++n, ++serial) {
        const std::string id = cardId(p.prefix, n, 4);
        // Every eighth card is a shop, so that one rubric and one word pass the result list's cap.
        const words::RubricRow& rubric = serial % 8 == 0 ? *shops : *rubrics[static_cast<std::size_t>(rng.range(0, static_cast<int>(rubrics.size()) - 1))];
        const words::Word& word = pick(rng, words::kWords);
        const int building = someOfficeBuilding();
        CartRecord card = organisation(rubric, word, building);
        if (rubric.id == 606 && rng.chance(0.5))
          card.Name = cp("Городская компьютерная сеть «") + cp(word.name) + cp("»");
        // Copies the whole first address, offices included, and changes its Idx to the building id
        // followed by an office number. With 1600, 1500 and 900 cards this happens 16 + 15 + 9 =
        // 40 times. No n in these ranges is a multiple of both 97 and 311, so the free-text case
        // below never meets a card with two addresses.
        if (n % 97 == 0) {  // a second office in the same building, on another floor
          AddressRecord second = card.Addresses[0];
          second.Idx += cp(" оф. ") + std::to_string(rng.range(2, 40));
          second.Note.clear();
          card.Addresses.push_back(second);
          ++twoInOne;
        }
        // Tested before the multiples of 5, so card CA1555, a multiple of both, gets the free-text
        // address and no photo of a building it no longer names. The entry in listedAddresses
        // records the exception for the card validator.
        if (n % 311 == 0) {  // an organisation outside the mapped streets
          card.Addresses[0].Idx = cp("поселок Лесной, ул. Центральная, ") + std::to_string(rng.range(1, 40));
          data.listedAddresses[id] = "free-text address";
          ++freeText;
        } else if (n % 5 == 0) {
          const auto photos = photosOf.find(building);
          // A building without photos leaves the card without one, so the counter holds the cards
          // that really share a photo, not every fifth card.
          if (photos != photosOf.end()) {
            card.Photos = photos->second.front();
            ++sharedPhotos;
          }
        }
        data.cards[id + ".txt"] = text(card);
      }
      data.counts[std::string("cards.") + p.prefix] = p.count;
    }
    data.counts["cards.sharing.photos"] = sharedPhotos;
    data.counts["cards.two.addresses"] = twoInOne;
    data.counts["cards.free.addresses"] = freeText;
  }

  // The two organisations whose logotypes stand on the map beside their buildings.
  void landmarkCards() {
    // Rows 1 and 2 of the anchors are the places of the two logotypes, so each organisation is
    // housed in the building closest to its picture.
    const int net = nearestBuilding(city, kPictureAnchors[1][0], kPictureAnchors[1][1]);
    const int bank = nearestBuilding(city, kPictureAnchors[2][0], kPictureAnchors[2][1]);
    const words::RubricRow* provider = nullptr;
    const words::RubricRow* banks = nullptr;
    // Both rubrics must be in the table, because the pointers are dereferenced below without a
    // test.
    for (const words::RubricRow& row : words::kRubrics) {
      if (row.id == 606) provider = &row;
      if (row.id == 201) banks = &row;
    }
    CartRecord a = organisation(*provider, {"Тальнет", "talnet"}, net);
    a.Name = cp("Городская компьютерная сеть «Тальнет»");
    a.Web = "www.talnet.example";
    // In the full profile this replaces the card organisationCards made under the same id. Neither
    // 101 nor 301 is a multiple of 5, 97 or 311, so the counts of shared photos, second addresses
    // and free-text addresses stay right.
    data.cards["CH0101.txt"] = text(a);
    CartRecord b = organisation(*banks, {"Тальвинский", "talbank"}, bank);
    b.Name = cp("Банк «Тальвинский»");
    b.Web = "www.talbank.example";
    data.cards["CH0301.txt"] = text(b);
    data.logoIds = {"CH0101", "CH0301"};
    // A few dozen more organisations have logotypes of their own.
    int n = 0;
    // Needs the organisation cards to be stored already. The map is sorted by name, so the choice
    // is stable: CA0070 is the first pick of the full profile, and its 3,998 other organisations
    // give 57 picks. Building cards, whose names begin with G, are passed over.
    for (const auto& [name, card] : data.cards) {
      if (name[0] != 'C' || name == "CH0101.txt" || name == "CH0301.txt") continue;
      if (++n % 70 == 0) data.logoIds.push_back(name.substr(0, 6));
    }
    std::sort(data.logoIds.begin(), data.logoIds.end());
  }

  // Small profile: a handful of cards, each showing one thing the reader and the page must handle.
  void smallCards() {
    const auto rubricRow = [](int id) -> const words::RubricRow& {
      for (const words::RubricRow& row : words::kRubrics)
        if (row.id == id) return row;
      throw std::logic_error("no rubric " + std::to_string(id));
    };
    int w = 0;
    // Walks through the word table in order and starts again at its end, so names in the small
    // profile do not depend on the random generator, though words can repeat.
    const auto nextWord = [&]() -> const words::Word& { return words::kWords[static_cast<std::size_t>(w++ % std::size(words::kWords))]; };
    // Takes the card by value, so the caller can assign the next card to the same variable. An id
    // used twice would replace the earlier card.
    const auto put = [&](const std::string& id, CartRecord card) { data.cards[id + ".txt"] = text(card); };
    // Every sort class, sort keys 5 and 12 and none, in rubric 301.
    {
      CartRecord c = organisation(rubricRow(101), nextWord(), someOfficeBuilding());
      put("CA0001", c);
      c = organisation(rubricRow(1102), nextWord(), someOfficeBuilding());
      put("CA0002", c);
      c = organisation(rubricRow(1806), nextWord(), someOfficeBuilding());
      put("CA0003", c);
      c = organisation(rubricRow(606), nextWord(), someOfficeBuilding());
      c.Name = cp("Городская компьютерная сеть «Линк»");
      put("CA0004", c);
      c = organisation(rubricRow(301), nextWord(), someOfficeBuilding());
      // As text "12" sorts before "5", as numbers after it, so this card, the next one and the one
      // without a key tell the two orders apart.
      c.SortKey = "5";
      put("CA0005", c);
      c = organisation(rubricRow(301), nextWord(), someOfficeBuilding());
      c.SortKey = "12";
      put("CA0006", c);
      c = organisation(rubricRow(301), nextWord(), someOfficeBuilding());
      put("CA0007", c);
    }
    // Addresses: free text, an id without a street, an id too long for the map.
    {
      CartRecord c = organisation(rubricRow(1201), nextWord(), someOfficeBuilding());
      c.Addresses[0].Idx = cp("поселок Лесной, ул. Центральная, 7");
      put("CA0008", c);
      // Listed under the card id without ".txt". Each deliberately odd address in this block is
      // entered this way, with its reason, so that validation can tell it from a mistake.
      data.listedAddresses["CA0008"] = "free-text address";
      c = organisation(rubricRow(1202), nextWord(), someOfficeBuilding());
      c.Addresses[0].Idx = "1301";
      put("CA0009", c);
      data.listedAddresses["CA0009"] = "idx 1301: an entry without a street";
      c = organisation(rubricRow(1203), nextWord(), someOfficeBuilding());
      c.Addresses[0].Idx = "123456";
      put("CA0010", c);
      data.listedAddresses["CA0010"] = "idx 123456: beyond the map object table";
    }
    // A 7-digit phone; hours with a break and a comment; a photo shared with a building card.
    {
      CartRecord c = organisation(rubricRow(401), nextWord(), someOfficeBuilding());
      // Inserted in front, so the odd phone is the first contact of the office and the ordinary
      // phones follow it.
      c.Addresses[0].Offices[0].Contacts.insert(c.Addresses[0].Offices[0].Contacts.begin(), contact("tel", "2-345-678"));
      put("CA0011", c);
      data.listedPhones["CA0011"] = "2-345-678 (7 digits)";
      c = organisation(rubricRow(804), nextWord(), someOfficeBuilding());
      // The doubled backslash puts a backslash and the letter n into the text, not a real line
      // break.
      c.Addresses[0].Offices[0].Hours = cp("5р 08:30-17:30 12:30-13:30;2в;1к Санитарный день\\nпоследняя пятница месяца");
      put("CA0012", c);
      // A photo of a building on the small map, listed by the building card too.
      for (const Photo& shared : city.photos) {
        // A photo may belong to a building that this map lacks. The first one whose building is
        // present is used, and the organisation is housed there so that both cards name the same
        // photo. If no photo qualifies, CA0013 is not made.
        if (!streeted.count(shared.buildingId)) continue;
        c = organisation(rubricRow(902), nextWord(), shared.buildingId);
        c.Photos = shared.photoId;
        put("CA0013", c);
        break;
      }
    }
    // The two landmark organisations with logotypes.
    landmarkCards();
    // Keeps the list at the two landmarks. With so few cards stored by now the choice of every
    // seventieth adds nothing, but more cards placed before this call would change that.
    data.logoIds = {"CH0101", "CH0301"};
    // 150 shops sharing one keyword, more than the result list shows.
    for (int n = 1; n <= 150; ++n) {
      CartRecord c = organisation(rubricRow(301), nextWord(), someOfficeBuilding());
      c.Keywords = cp("продукты");
      // Together with CA0005 to CA0007 this makes at least 153 cards in rubric 301.
      put(cardId("CG", n, 4), c);
    }
    int organisations = 0;
    for (const auto& [name, card] : data.cards) organisations += name[0] == 'C';
    data.counts["cards.C"] = organisations;
  }
};

}  // namespace

// Compares squared distances, which order the same way as real ones and need no square root. On a
// tie the building that comes first in the city wins, and 0 is returned when there is no building
// but bus stops.
int nearestBuilding(const City& city, double x, double y) {
  int best = 0;
  double bestDistance = std::numeric_limits<double>::max();
  for (const Building& b : city.buildings()) {
    if (b.busStop) continue;
    const double d = (b.centreX - x) * (b.centreX - x) + (b.centreY - y) * (b.centreY - y);
    if (d < bestDistance) {
      bestDistance = d;
      best = b.id;
    }
  }
  return best;
}

const std::vector<int>& welcomeRubrics() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<int> ids = {101, 201, 301, 401, 501, 606, 701, 801, 804, 1102, 1103, 1701, 1806};
  return ids;
}

DirectoryData makeDirectory(const City& city) {
  Builder builder(city);
  builder.rubricator();
  builder.buildingCards();
  // In the full profile landmarkCards has to come second: run first, its two cards would be
  // overwritten by ordinary ones, and the choice of further logotypes would find no organisations.
  if (city.profile == Profile::Full) {
    builder.organisationCards();
    builder.landmarkCards();
  } else {
    builder.smallCards();
  }
  int photos = 0, large = 0;
  for (const Photo& p : city.photos) {
    ++photos;
    large += p.hasLarge;
  }
  builder.data.counts["photos.small"] = photos;
  builder.data.counts["photos.large"] = large;
  // These totals are taken last, when no step adds or replaces cards or logotypes any more.
  builder.data.counts["logotypes"] = static_cast<int>(builder.data.logoIds.size());
  builder.data.counts["cards"] = static_cast<int>(builder.data.cards.size());
  // The data is a member of a local object, not a local variable itself, so without std::move all
  // the card texts would be copied.
  return std::move(builder.data);
}

}  // namespace citygen
