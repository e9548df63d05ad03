/*
 * Gathers the lines that start with "5" into streets with their house numbers, then reports the
 * pairs absent from the map table. MatchAddresses cuts the text into blocks and lines and hands
 * address lines to addAddress, which normalises the spelling and merges the numbers of a street
 * met before. The streets and numbers vectors of AddressMatch run in parallel, so one index means
 * the same street in both. The lookup starts after the last line is read, which keeps the report
 * grouped by street.
 */
#include "main/shell/address_matcher.h"

#include "main/shell/text_helpers.h"
#include "platform/text/cp1251.h"

namespace torvel_devtools {
namespace {

std::string sys(const char* utf8) { return platform::text::fromUtf8(utf8); }

std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// Separators side by side give empty parts, and a text without a separator, even an empty one,
// gives one part, so the result is never empty.
std::vector<std::string> split(std::string_view s, std::string_view at) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t hit; (hit = s.find(at, from)) != std::string_view::npos; from = hit + at.size())
    parts.emplace_back(s.substr(from, hit - from));
  parts.emplace_back(s.substr(from));
  return parts;
}

// Every occurrence, left to right; the case is ignored when asked (single-byte text: positions
// in the lower-case copy are positions in the text).
std::string replaceAll(std::string_view text, std::string_view find, std::string_view by, bool noCase = false) {
  // An empty search text would be found at the same place for ever, as the loop moves on by its
  // length.
  if (find.empty()) return std::string(text);
  const std::string hay = noCase ? platform::text::lower(text) : std::string(text);
  const std::string needle = noCase ? platform::text::lower(find) : std::string(find);
  std::string out;
  std::size_t from = 0;
  for (std::size_t hit; (hit = hay.find(needle, from)) != std::string::npos; from = hit + needle.size())
    (out += text.substr(from, hit - from)) += by;
  out += text.substr(from);
  return out;
}

std::string replaceFirst(const std::string& text, std::string_view find, std::string_view by) {
  const std::size_t hit = text.find(find);
  if (hit == std::string::npos) return text;
  return text.substr(0, hit) + std::string(by) + text.substr(hit + find.size());
}

void dropLast(std::string& s, char c) {
  if (!s.empty() && s.back() == c) s.pop_back();
}

std::string normalise(std::string a) {
  struct Rule {
    const char* find;
    const char* by;
    bool noCase;
  };
  // The rules run in this order, each on the result of the one before: "5, корп. 2" becomes "5/ 2"
  // and then "5/2". " дом №" has to come before " дом ", which would otherwise leave the "№"
  // behind.
  static const Rule rules[] = {
      {"–", "-", false},      {"—", "-", false},     {", корп.", "/", false}, {" корп. ", "/", false},
      {"/ ", "/", false},     {" /", "/", false},    {" д.", "", false},      {"дома №", "", false},
      {" дом №", " ", false}, {" дом ", " ", false}, {"улица", "ул.", true},  {"микрорайон", "мкр.", true},
      {"проспект", "просп.", true},
  };
  for (const Rule& r : rules) a = replaceAll(a, sys(r.find), sys(r.by), r.noCase);
  return trim(mdlStrings::CollapseSpaces(a));
}

void addAddress(std::string address, AddressMatch& m) {
  address = normalise(std::move(address));
  // Only a hyphen with a space beside it parts the street from its numbers, so a hyphenated street
  // name stays whole.
  address = replaceFirst(address, " - ", "|");
  address = replaceFirst(address, " -", "|");
  address = replaceFirst(address, "- ", "|");
  const std::size_t bar = address.find('|');
  std::string street = trim(address.substr(0, bar));
  for (char c : {'.', ',', ';', ':'}) dropLast(street, c);
  street = trim(street);

  std::string numbers;
  if (bar != std::string::npos) {
    // "10, 12." goes through "10;12;" and "10, 12," to "10, 12, "; the closing separator lets a
    // later line's numbers be appended directly.
    numbers = replaceAll(replaceAll(address.substr(bar + 1), ".", ";"), ",", ";");
    numbers = replaceAll(numbers, " ", "");
    numbers = trim(replaceAll(numbers, ";", ", "));
    dropLast(numbers, ',');
    numbers = platform::text::upper(trim(numbers)) + ", ";
  }
  for (std::size_t i = 0; i < m.streets.size(); ++i) {
    if (!platform::text::equalsNoCase(m.streets[i], street)) continue;
    m.numbers[i] += numbers;
    return;
  }
  m.streets.push_back(street);
  m.numbers.push_back(numbers);
}

bool onMap(const torvel_data::MapObjectTable& table, const std::string& street, const std::string& number) {
  for (int id = 1; id <= torvel_data::MapObjectTable::kUpperBound; ++id) {
    const auto& e = table.at(id);
    // The house has to match exactly, while the street may differ in case.
    if (e.house == number && platform::text::equalsNoCase(e.street, street)) return true;
  }
  return false;
}

}  // namespace

AddressMatch MatchAddresses(std::string_view text, const torvel_data::MapObjectTable& table,
                            const std::function<void(const std::string&)>& show) {
  AddressMatch m;
  for (const std::string& rawBlock : split(text, "\r\n\r\n")) {
    const std::string block = trim(mdlStrings::CollapseSpaces(rawBlock));
    for (std::string line : split(block, "\r\n")) {
      line = replaceAll(line, sys("ё"), sys("е"), true);
      line = replaceAll(line, sys("26 съезда кпсс"), sys("26 Съезда"), true);
      const char first = line.empty() ? '\0' : line[0];
      if (first >= '1' && first <= '4') continue;
      if (first == '5') {
        addAddress(trim(line).substr(1), m);
        continue;
      }
      if (show) show(line);
    }
  }
  // Trimming takes the last separator's space away and the added one restores it, so "10, 12, "
  // splits into 10, 12 and an empty part that is skipped.
  for (std::size_t i = 0; i < m.streets.size(); ++i)
    for (const std::string& raw : split(trim(m.numbers[i]) + " ", ", ")) {
      const std::string number = trim(raw);
      if (number.empty() || onMap(table, m.streets[i], number)) continue;
      m.report += m.streets[i] + "\t" + number + "\r\n";
    }
  return m;
}

}  // namespace torvel_devtools
