/*
 * Checks the sample city's cards and rubricator files and gathers breaches as text lines, going on
 * after most of them so that one run shows as many as possible. validateDirectory reads the
 * rubricator first, since the cards' rubrics are looked up in the ids it collects, then passes
 * each card through validateCardText, which hands working hours to validateHours. References to
 * map entries and photos are checked against the City passed in. An empty result means that no
 * check failed.
 */
#include "tools/citygen/card_validator.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "main/cards/read_cart.h"
#include "main/cards/write_cart.h"
#include "platform/text/cp1251.h"

namespace citygen {

namespace fs = std::filesystem;

namespace {

// Kinds are single Windows-1251 bytes, written as escapes because the same letters take two bytes
// in UTF-8.
constexpr char kWorkDay = '\xF0';  // р
constexpr char kDayOff = '\xE2';   // в
constexpr char kComment = '\xEA';  // к

// Each key is five characters with its "=", which is why validateCardText compares the first five
// characters of a line.
constexpr const char* kKeys[] = {"name=", "sort=", "tag2=", "abou=", "webb=", "phot=",
                                 "mail=", "empl=", "tag3=", "misc=", "adrs=", "offc="};
// Each key is four characters with its blank, so the value starts at offset 4.
constexpr const char* kOfficeItems[] = {"txt ", "wrk ", "tel ", "fax ", "web ", "eml ", "icq ",
                                        "inn ", "kpp ", "ogr ", "rs_ ", "ks_ ", "bik "};
// Digit counts the phone formatter writes out in groups.
constexpr int kPhoneDigits[] = {5, 6, 8, 10, 11};

// Gives at least one part: an empty text gives one empty string, and separators side by side or at
// the end give empty parts. Callers report those as errors or rely on there being a last part.
std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t at = text.find(by); at != std::string::npos; at = text.find(by, start)) {
    out.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  out.push_back(text.substr(start));
  return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length is tested first, so the indexing stays in range. Hour 24 is accepted, so a day can
// end at 24:00; 23:60 is not.
bool isTime(std::string_view t) {
  return t.size() == 5 && isDigit(t[0]) && isDigit(t[1]) && t[2] == ':' && isDigit(t[3]) && isDigit(t[4]) &&
         (t[0] - '0') * 10 + (t[1] - '0') <= 24 && (t[3] - '0') * 10 + (t[4] - '0') < 60;
}

// The two ends are not compared, so a span over midnight such as 22:00-02:00 passes.
bool isSpan(std::string_view s) { return s.size() == 11 && isTime(s.substr(0, 5)) && s[5] == '-' && isTime(s.substr(6)); }

// Binary mode keeps CR LF as it lies on disk, which the line-end checks need. A file that cannot
// be opened reads as empty text.
std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What follows the last LF is dropped, and each line loses its last character, taken to be the CR.
// Wrong line ends are not noticed here; validateCardText reports them itself.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out = split(text, '\n');
  out.pop_back();  // after the last CR LF
  for (std::string& l : out)
    if (!l.empty()) l.pop_back();
  return out;
}

// Being listed waives the digit count but not the character rule: 12-34-56 passes with 6 digits,
// while a "+" or a blank fails for any card.
void checkPhone(const std::string& file, const std::string& value, bool listed, std::vector<std::string>& out) {
  const auto n = static_cast<int>(std::count_if(value.begin(), value.end(), isDigit));
  const bool known = std::find(std::begin(kPhoneDigits), std::end(kPhoneDigits), n) != std::end(kPhoneDigits);
  const bool clean = std::all_of(value.begin(), value.end(), [](char c) { return isDigit(c) || c == '-'; });
  if (!clean || (!known && !listed)) out.push_back(file + ": phone " + value + " has " + std::to_string(n) + " digits");
}

}  // namespace

std::vector<std::string> validateHours(const std::string& hours) {
  std::vector<std::string> out;
  if (!hours.empty() && hours.back() == ';') out.push_back("hours end with \";\"");
  int days = 0;
  // An empty text still gives one empty item, so it is reported, and its total of 0 days fails as
  // well. A ";" at the end likewise gives two messages.
  for (const std::string& item : split(hours, ';')) {
    if (item.empty()) {
      out.push_back("empty hours item");
      continue;
    }
    // A day off reads nothing after its kind, so "2в" stands alone; the others need the separator.
    const bool bareDayOff = item.size() == 2 && isDigit(item[0]) && item[1] == kDayOff;
    // The length test comes first and guards the indexing. A malformed item adds no days, so it
    // often brings the day-count message too.
    if (!bareDayOff && (item.size() < 3 || !isDigit(item[0]) || item[2] != ' ')) {
      out.push_back("hours item \"" + item + "\" is not <digit><kind> <text>");
      continue;
    }
    const int count = item[0] - '0';
    const std::string body = item.size() > 3 ? item.substr(3) : std::string();
    if (item[1] == kDayOff) {
      days += count;
      continue;
    }
    // A comment needs a digit in front like the others, but the digit does not count towards the
    // days.
    if (item[1] == kComment) {
      if (body.empty()) out.push_back("empty hours comment");
      continue;
    }
    if (item[1] != kWorkDay) {
      out.push_back("hours item \"" + item + "\" has an unknown kind");
      continue;
    }
    days += count;
    // One or two spans are allowed. An empty body or a doubled blank gives an empty span, which
    // fails isSpan.
    const std::vector<std::string> spans = split(body, ' ');
    if (spans.size() > 2 || !std::all_of(spans.begin(), spans.end(), [](const std::string& s) { return isSpan(s); }))
      out.push_back("working-day times \"" + body + "\" are not HH:MM-HH:MM");
  }
  // Only the sum is tested: "5р 09:00-18:00;2в" gives 5 + 2 = 7.
  if (days != 7) out.push_back("hours name " + std::to_string(days) + " days");
  return out;
}

std::vector<std::string> validateCardText(const std::string& name, const std::string& text) {
  std::vector<std::string> out;
  const auto fail = [&](const std::string& what) { out.push_back(name + ": " + what); };
  if (text.find('\x98') != std::string::npos) fail("byte 0x98");
  // Each stray CR or LF gets its own message; a proper pair gives none.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if (text[i] == '\r' && !crlf) fail("a CR without LF");
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) fail("an LF without CR");
  }
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) fail("the last line has no CR LF");
  const std::vector<std::string> all = lines(text);
  if (all.empty() || all[0].rfind("name=", 0) != 0) fail("\"name=\" is not the first line");
  for (const std::string& line : all) {
    const std::string key = line.substr(0, 5);
    if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) fail("unknown line \"" + line + "\"");
    // A bare "offc=" is accepted. Otherwise an empty item, as between two bars, fails as an
    // unknown one.
    if (key == "offc=" && line.size() > 5) {
      for (const std::string& item : split(line.substr(5), '|')) {
        const std::string itemKey = item.substr(0, 4);
        if (std::find(std::begin(kOfficeItems), std::end(kOfficeItems), itemKey) == std::end(kOfficeItems))
          fail("office item \"" + item + "\"");
        // The key matched four characters, so substr(4) cannot run past the end.
        if (itemKey == "wrk ")
          for (const std::string& e : validateHours(item.substr(4))) fail(e);
      }
    }
    if (key == "phot=") {
      const std::string v = line.substr(5);
      // An empty value fails as well: a card without photos leaves the line out.
      if (v.empty() || v.front() == ' ' || v.back() == ' ' || v.find("  ") != std::string::npos)
        fail("photo ids not separated by single blanks");
    }
  }
  // The card writer must write this very text for the card it reads as.
  CartRecord card;
  const CartReaderContext context;
  // A result that tests true means refusal. There is then no card to write back, so the round trip
  // is skipped.
  if (torvel_main::ReadCart(card, CartSource::Text(text, name), context)) {
    fail("the card reader refuses it");
    return out;
  }
  std::string again;
  // Compared byte for byte, so a text the reader accepts but the writer would order or spell
  // differently is a breach.
  if (!torvel_main::CartText(card, again).ok() || again != text) fail("reading and writing it gives another text");
  return out;
}

std::vector<std::string> validateDirectory(const fs::path& dataFolder, const City& city, const CardRules& rules) {
  std::vector<std::string> out;
  // The pointers refer into city.records, which must stay unchanged during the call. If an id
  // occurs twice, the later record wins.
  std::map<int, const Record*> entries;
  for (const Record& r : city.records) entries[r.id] = &r;
  std::set<std::string> photoIds;
  for (const Photo& p : city.photos) photoIds.insert(p.photoId);

  // Rubricator.
  std::set<int> rubricIds;
  // Ids and names are collected across all groups, so a repeat in another file is caught too.
  std::set<std::string> rubricNames;
  std::vector<fs::path> rubFiles;
  for (const auto& e : fs::directory_iterator(dataFolder / "rub")) rubFiles.push_back(e.path());
  // Directory order is unspecified; sorting keeps the messages in the same order from run to run.
  std::sort(rubFiles.begin(), rubFiles.end());
  for (const fs::path& file : rubFiles) {
    // Converted from UTF-8 so that the group name can be compared with the bytes inside the file.
    const std::string name = platform::text::fromUtf8(file.filename().string());
    const auto fail = [&](const std::string& what) { out.push_back("rub/" + name + ": " + what); };
    // Eight is the shortest possible name: two digits, "_", one character and ".txt". The group
    // name below is what remains without those 3 + 4 characters.
    if (name.size() < 8 || !isDigit(name[0]) || !isDigit(name[1]) || name[2] != '_' ||
        name.compare(name.size() - 4, 4, ".txt") != 0) {
      fail("not named NN_<group>.txt");
      continue;
    }
    const int group = (name[0] - '0') * 10 + (name[1] - '0');
    const std::string groupName = name.substr(3, name.size() - 7);
    const std::string text = slurp(file);
    if (group < 1 || group > 19) fail("group number outside 1..19");
    bool named = false;
    for (const std::string& line : lines(text)) {
      const std::vector<std::string> parts = split(line, '~');
      if (parts.size() != 2 || parts[0].empty() || !std::all_of(parts[0].begin(), parts[0].end(), isDigit)) {
        fail("line \"" + line + "\" is not <id>~<name>");
        continue;
      }
      const int id = std::stoi(parts[0]);
      // The group's own line has its two-digit number as id. Other ids carry the group in their
      // hundreds: 512 belongs to group 5 as number 12.
      if (id == group && parts[0].size() == 2) {
        named = parts[1] == groupName;
        if (!named) fail("its group line names another group");
      } else if (id / 100 != group || id % 100 < 1 || id % 100 > 30 || id > 2000) {
        fail("rubric " + parts[0] + " does not belong to group " + std::to_string(group));
      }
      if (!rubricIds.insert(id).second) fail("rubric id " + parts[0] + " twice");
      if (!rubricNames.insert(parts[1]).second) fail("rubric name \"" + parts[1] + "\" twice");
    }
    if (!named) fail("no line " + name.substr(0, 2) + "~<group>");
  }

  // Cards.
  std::set<std::string> cardIds;
  std::vector<fs::path> cardFiles;
  for (const auto& e : fs::directory_iterator(dataFolder / "carts")) cardFiles.push_back(e.path());
  std::sort(cardFiles.begin(), cardFiles.end());
  for (const fs::path& file : cardFiles) cardIds.insert(file.filename().string().substr(0, 6));
  for (const fs::path& file : cardFiles) {
    const std::string name = file.filename().string();
    const std::string id = name.substr(0, 6);
    const auto fail = [&](const std::string& what) { out.push_back(name + ": " + what); };
    const std::string text = slurp(file);
    for (const std::string& e : validateCardText(name, text)) out.push_back(e);
    CartRecord card;
    // validateCardText has already reported the refusal, so only the cross-checks are skipped.
    if (torvel_main::ReadCart(card, CartSource::Text(text, name), CartReaderContext{})) continue;
    for (const std::string& r : card.Rubrics)
      if (r.empty() || !std::all_of(r.begin(), r.end(), isDigit) || !rubricIds.count(std::stoi(r)))
        fail("rubric " + r + " is not in the rubricator");
    std::string photos = card.Photos;
    // Empty parts are passed over because the text check has already reported stray blanks.
    for (const std::string& p : split(photos, ' '))
      if (!p.empty() && !photoIds.count(p)) fail("photo " + p + " is not in the catalogue");
    const bool listedAddress = rules.listedAddresses.count(id) > 0;
    for (std::size_t a = 0; a < card.Addresses.size(); ++a) {
      const std::string idx = card.Addresses[a].Idx.substr(0, card.Addresses[a].Idx.find(' '));
      // At most five digits keeps the number well within int for stoi below.
      const bool number = !idx.empty() && idx.size() <= 5 && std::all_of(idx.begin(), idx.end(), isDigit);
      const auto entry = number ? entries.find(std::stoi(idx)) : entries.end();
      const bool streeted = entry != entries.end() && !entry->second->street.empty();
      // A listed card is excused from this check alone; the stop and building checks below still
      // apply.
      if (!streeted && !listedAddress) fail("idx " + card.Addresses[a].Idx + " names no entry with a street");
      if (a == 0 && !card.StopMark.empty() && (!streeted || entry->second->typeCode != 23))
        fail("a stop card whose first address is no bus stop");
      // Leading zeros do not matter, since both sides are compared as numbers: G00042 matches idx
      // 42.
      if (id[0] == 'G' && (!number || std::stoi(idx) != std::stoi(id.substr(1))))
        fail("a building card that names another entry");
      for (const OfficeRecord& o : card.Addresses[a].Offices)
        for (const ContactRecord& c : o.Contacts)
          if (c.Kind == "tel" || c.Kind == "fax") checkPhone(name, c.Value, rules.listedPhones.count(id) > 0, out);
    }
  }

  // Catalogue authors that are card ids.
  for (const Photo& p : city.photos) {
    // The digits are tested from the third character on. Authors of another shape count as plain
    // names and are not looked up.
    const bool looksLikeCard = p.author.size() == 6 && (p.author[0] == 'G' || p.author[0] == 'C') &&
                               std::all_of(p.author.begin() + 2, p.author.end(), isDigit);
    if (looksLikeCard && !cardIds.count(p.author)) out.push_back("photo " + p.photoId + ": author " + p.author + " has no card");
  }
  return out;
}

}  // namespace citygen
