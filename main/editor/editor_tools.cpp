/*
 * Produces the editor's text reports from the card table: contact statistics with an SQL export of
 * phones, cards without rubrics, rubric usage, streets and address names. Each report makes its
 * own pass over the cards and returns finished lines, which JoinLines can turn into one text. Card
 * ids select the cards by their first letter, C for the missing rubrics and G for streets and
 * addresses. The cards themselves are never changed.
 */
#include "main/editor/editor_tools.h"

#include <algorithm>
#include <cstdio>

#include "main/shell/mdlSortStrings.h"
#include "platform/text/cp1251.h"

namespace torvel_editor {

namespace {

using platform::text::equalsNoCase;

std::string u8(const char* utf8) { return platform::text::fromUtf8(utf8); }

// The letter must be given in upper case, as only the text's first character is converted. An
// empty text never matches.
bool startsNoCase(const std::string& text, char letter) {
  return !text.empty() && platform::text::toUpper(static_cast<unsigned char>(text[0])) ==
                              static_cast<unsigned char>(letter);
}

std::string trimBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Pads only; a text already wider is returned whole.
std::string padLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The zeros make text order agree with number order: "0012" sorts below "0105", while "12" would
// sort above "105". This holds up to 9999.
std::string fourDigits(long n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04ld", n);
  return buf;
}

// The rubric number of an id: whole numbers 1 to 2000 only; 0 for anything else.
long rubricNumber(const std::string& id) {
  const std::string digits = trimBlanks(id);
  // Six digits at most, so std::stol can't overflow. Blanks around the number and leading zeros
  // are accepted: " 0012 " gives 12.
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  const long n = std::stol(digits);
  return n >= 1 && n <= RubricNames::kMaxNumber ? n : 0;
}

// Inside a single-quoted literal of the target dialect: the backslash is the escape character,
// and the control bytes it knows are written as escapes so the file survives line-based tools.
std::string literal(const std::string& value) {
  // Each source character is handled once, so a backslash added by an escape is not doubled again.
  std::string out = "'";
  for (const char c : value) {
    switch (c) {
      case '\'':
      case '"':
        break;  // the quote stripper drops them
      case '\\': out += "\\\\"; break;
      case '\0': out += "\\0"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\x1A': out += "\\Z"; break;
      default: out += c;
    }
  }
  return out + "'";
}

}  // namespace

// Removes dashes only: "12-34-56" becomes "123456", while blanks and brackets stay.
std::string PhoneSearchText(const std::string& value) {
  std::string out;
  for (const char c : value)
    if (c != '-' && c != '\x96' && c != '\x97') out += c;  // hyphen-minus, en dash, em dash
  return out;
}

// Each statement ends with CR LF, so the caller can simply append one after another.
std::string PhoneStatement(const std::string& name, const std::string& job, const std::string& phone,
                           const std::string& phoneSearch) {
  return "INSERT INTO `pelmor106_misc`.`directory` (`name`, `job`, `phone`, `phonesearch`) VALUES (" +
         literal(name) + ", " + literal(job) + ", " + literal(phone) + ", " + literal(phoneSearch) + ");\r\n";
}

Statistics CartStatistics(const CartTable& carts, const PhoneFormatter& format) {
  Statistics out;
  long phones = 0, faxes = 0, webs = 0, mails = 0, logos = 0, photos = 0;
  for (const CartRecord& card : carts) {
    if (!card.Web.empty()) ++webs;
    if (!card.Mail.empty()) ++mails;
    if (card.LogoSize > 0) ++logos;
    // Photo names are separated by blanks, so "a b c" has two blanks and counts as 3. The trimmed
    // check comes first, as an empty or blank field would otherwise count as at least 1.
    if (!trimBlanks(card.Photos).empty()) photos += static_cast<long>(std::count(card.Photos.begin(), card.Photos.end(), ' ')) + 1;
    for (const AddressRecord& address : card.Addresses)
      for (const OfficeRecord& office : address.Offices)
        for (const ContactRecord& contact : office.Contacts) {
          if (equalsNoCase(contact.Kind, "tel")) {
            // Without a formatter the phone column stays empty, but the row is still written with
            // its search text.
            out.exportText += PhoneStatement(card.Name, contact.Comment, format ? format(contact.Value, card) : "",
                                             PhoneSearchText(contact.Value));
            ++phones;
          } else if (equalsNoCase(contact.Kind, "fax")) {
            // Faxes are counted but not exported.
            ++faxes;
          }
        }
  }
  out.lines = {u8("Телефонов: ") + std::to_string(phones),   u8("Факсов: ") + std::to_string(faxes),
               u8("Web-адресов: ") + std::to_string(webs),   "E-mail: " + std::to_string(mails),
               u8("Логотипов: ") + std::to_string(logos),    u8("Фото: ") + std::to_string(photos)};
  return out;
}

std::vector<std::string> CartsWithoutRubrics(const CartTable& carts) {
  std::vector<std::string> lines;
  // Only the first rubric decides: a card whose first entry is blank is listed even if later ones
  // are filled.
  for (const CartRecord& card : carts)
    if (startsNoCase(card.CartId, 'C') && (card.Rubrics.empty() || trimBlanks(card.Rubrics[0]).empty()))
      lines.push_back(card.CartId + "    " + card.Name);
  return lines;
}

std::vector<std::string> RubricUsage(const CartTable& carts, const RubricNames& names) {
  // One more than the highest number, so a rubric number is its own index; slot 0 stays unused
  // because 0 means an invalid id.
  std::vector<long> counts(RubricNames::kMaxNumber + 1, 0);
  for (const CartRecord& card : carts)
    for (const std::string& id : card.Rubrics)
      if (const long n = rubricNumber(id)) ++counts[static_cast<std::size_t>(n)];
  std::vector<long> order;
  for (long n = 1; n <= RubricNames::kMaxNumber; ++n) order.push_back(n);
  // Most used first, ties in descending number: the order of the keys "count|number" descending.
  std::sort(order.begin(), order.end(), [&](long a, long b) {
    return counts[a] != counts[b] ? counts[a] > counts[b] : a > b;
  });
  std::vector<std::string> lines;
  for (const long n : order) {
    // A number without a name is left out even if cards use it; a named one without uses is listed
    // with 0.
    if (names(n).empty()) continue;
    // The number stands behind the line's last bar, after 47 blanks, so it can be read back from
    // the line.
    lines.push_back(padLeft(std::to_string(counts[n]), 4) + "   " + names(n) + std::string(47, ' ') + "|" +
                    std::to_string(n));
  }
  return lines;
}

std::vector<std::string> StreetsList(const CartTable& carts, const std::function<void(const std::string&)>& emptyStreet) {
  std::vector<std::pair<std::string, long>> streets;
  for (const CartRecord& card : carts) {
    if (!startsNoCase(card.CartId, 'G')) continue;
    std::string street;
    bool skip = false;
    // All items are read before the card is judged, as the type may come after the street. An
    // empty street is therefore reported even for a card that is then skipped, and if there are
    // several streets the last one counts.
    for (const MiscRecord& item : card.Misc) {
      if (equalsNoCase(item.Kind, u8("улица"))) {
        if (item.Value.empty() && emptyStreet) emptyStreet(card.CartId);
        street = item.Value;
      } else if (equalsNoCase(item.Kind, u8("тип")) &&
                 (equalsNoCase(item.Value, u8("район города")) || equalsNoCase(item.Value, u8("достопримечательность")))) {
        skip = true;
      }
    }
    if (skip) continue;
    // Spellings that differ only in letter case are one street, shown as first met. Cards without
    // a street are counted together under an empty name.
    auto known = std::find_if(streets.begin(), streets.end(), [&](const auto& s) { return equalsNoCase(s.first, street); });
    if (known != streets.end())
      ++known->second;
    else
      streets.emplace_back(street, 1);
  }
  std::vector<std::string> keys;
  long most = 0;
  for (const auto& [name, count] : streets) {
    keys.push_back(fourDigits(count) + "|" + name);
    most = std::max(most, count);
  }
  // The bounds are inclusive, so an empty list would give -1 as the last index; the check avoids
  // that call.
  if (!keys.empty())
    mdlSortStrings::MergeSortStrings(keys, 0, static_cast<long>(keys.size()) - 1, -1, mdlSortStrings::CompareMode::Text);
  // One column wider than the highest line number: 120 streets give a width of 4.
  const std::size_t numberWidth = std::to_string(keys.size()).size() + 1;
  const std::size_t countWidth = std::to_string(most).size();
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The count in front holds no bar, so the first one always ends it, and a bar inside the name
    // stays in the name. std::stol drops the zeros added for sorting.
    const std::size_t bar = keys[i].find('|');
    const long count = std::stol(keys[i].substr(0, bar));
    lines.push_back(padLeft(std::to_string(i + 1), numberWidth) + "    " + padLeft(std::to_string(count), countWidth) +
                    "    " + keys[i].substr(bar + 1));
  }
  return lines;
}

std::vector<std::string> AddressesList(const CartTable& carts) {
  std::vector<std::string> lines;
  for (const CartRecord& card : carts) {
    if (!startsNoCase(card.CartId, 'G') || card.Name.empty()) continue;
    // Names keep the order of the cards; a name differing only in letter case from one already
    // listed is dropped.
    if (std::none_of(lines.begin(), lines.end(), [&](const std::string& l) { return equalsNoCase(l, card.Name); }))
      lines.push_back(card.Name);
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  // The break goes before every line but the first, so the text has none at its end and an empty
  // list gives an empty text.
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" : "") + lines[i];
  return out;
}

}  // namespace torvel_editor
