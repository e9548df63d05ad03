#include "main/cards/format_phone.h"

#include "main/cards/page_text.h"

namespace torvel_main {

std::vector<std::string> BadPhoneList;

namespace {

constexpr std::string_view kGrey = "<font color=#777777>";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits a to b (from 1) of d.
std::string_view digits(std::string_view d, std::size_t a, std::size_t b) { return d.substr(a - 1, b - a + 1); }

// The subscriber part: the digits from `from` on in groups of the given lengths, joined by dashes.
std::string groups(std::string_view d, std::size_t from, std::initializer_list<std::size_t> lengths) {
  std::string out;
  for (const std::size_t length : lengths) {
    if (!out.empty()) out += '-';
    out += digits(d, from, from + length - 1);
    from += length;
  }
  return out;
}

// The prefix parts in grey, then the subscriber part.
std::string greyPrefix(std::initializer_list<std::string_view> prefix, const std::string& subscriber) {
  std::string out(kGrey);
  for (const std::string_view part : prefix) out += part;
  out += "</font> ";
  out += subscriber;
  return out;
}

void reject(std::vector<std::string>& badPhones, std::string_view mark, std::string_view number,
            std::string_view cardName) {
  std::string entry(mark);
  entry += number;
  entry += " * ";
  entry += cardName;
  badPhones.push_back(std::move(entry));
}

// Position (from 1) of the first "-", else of the first blank; 0 when there is neither. It tells
// how long the area code of a ten-digit number is as the author wrote it.
std::size_t separatorPosition(std::string_view number) {
  std::size_t at = number.find('-');
  if (at == std::string_view::npos) at = number.find(' ');
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string tenDigits(std::string_view number, std::string_view d, std::string_view cardName,
                      std::vector<std::string>& badPhones) {
  // Area codes of three to five digits all begin with 3, 4 or 7 here; other numbers are mobile
  // or long-distance ones with a three-digit code.
  const char first = number.front();
  if (first != '3' && first != '4' && first != '7')
    return greyPrefix({"+7 ", digits(d, 1, 3)}, groups(d, 4, {3, 2, 2}));
  switch (separatorPosition(number)) {
    case 4: return greyPrefix({"+7 ", digits(d, 1, 3)}, groups(d, 4, {3, 2, 2}));
    case 5: return greyPrefix({"+7 ", digits(d, 1, 4)}, groups(d, 5, {2, 2, 2}));
    case 6: return greyPrefix({"+7 ", digits(d, 1, 5)}, groups(d, 6, {1, 2, 2}));
    default:
      reject(badPhones, "!", number, cardName);
      return {};
  }
}

}  // namespace

std::string FormatPhone(std::string_view number, std::string_view cardName, const PhoneConfig& config,
                        std::vector<std::string>& badPhones) {
  std::string kept;
  for (const char c : number)
    if (c == '+' || isDigit(c)) kept.push_back(c);
  std::string d;
  for (const char c : kept)
    if (c != '+') d.push_back(c);

  switch (d.size()) {
    case 1: case 2: case 3: case 4:
      // Short service numbers ("01", "112 (экстренная)") are shown as written.
      return "<b> " + card_page::Escape(number).append("</b>");
    case 5: return greyPrefix({config.OperatorLabel, " ", config.OperatorCode}, groups(d, 1, {1, 2, 2}));
    case 6: return greyPrefix({"+7 ", config.HomeDialCode}, groups(d, 1, {2, 2, 2}));
    case 8: return greyPrefix({config.OperatorLabel, " ", digits(d, 1, 3)}, groups(d, 4, {1, 2, 2}));
    case 10: return tenDigits(number, d, cardName, badPhones);
    case 11: {
      const std::string_view plus = kept.front() == '+' ? "+" : "";
      return greyPrefix({plus, digits(d, 1, 1), " ", digits(d, 2, 4)}, groups(d, 5, {3, 2, 2}));
    }
    default:
      reject(badPhones, "", number, cardName);
      return {};
  }
}

}  // namespace torvel_main
