/*
 * Turns a date text into calendar fields by sorting its tokens by shape instead of matching whole
 * formats. The first token with a colon is the time, one led by a sign is passed over as a zone,
 * digits are day or year, and a word may name the month. The helpers judge single tokens; the
 * entry point then demands a month, a time and exactly two numbers, and writes the result only
 * after the range checks. The two numbers are told apart by order alone: day first, then year.
 */
#include "platform/net/internet_time.h"

#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace platform::net {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

bool allDigits(std::string_view s) {
  // Four digits at most keep number() far from overflow and refuse a year such as 123456. Empty
  // text is refused for the gaps that splitting leaves, as in "10::00".
  if (s.empty() || s.size() > 4) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Does no checking: the text must have passed allDigits().
int number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// 1..12 for a token that starts with a month's three letters, else 0.
int monthOf(std::string_view s) {
  if (s.size() < 3) return 0;
  std::string lead;
  for (char c : s.substr(0, 3)) lead.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  for (std::size_t i = 0; i < kMonths.size(); ++i)
    if (kMonths[i] == lead) return static_cast<int>(i) + 1;
  return 0;
}

bool readTime(std::string_view s, int& h, int& m, int& sec) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t colon = s.find(':', from);
    parts.push_back(s.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from));
    if (colon == std::string_view::npos) break;
    from = colon + 1;
  }
  if (parts.size() < 2 || parts.size() > 3) return false;
  for (auto p : parts)
    if (!allDigits(p) || p.size() > 2) return false;
  // The fields are written before their ranges are checked, so after a false result they must not
  // be used.
  h = number(parts[0]);
  m = number(parts[1]);
  sec = parts.size() == 3 ? number(parts[2]) : 0;
  return h < 24 && m < 60 && sec < 60;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, since it indexes the table; the caller has turned away month 0 by then.
int daysIn(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

}  // namespace

bool InternetTimeToSystemTime(std::string_view text, platform::sys::DateTime& out) {
  // Tokens split at blanks and commas; an RFC 850 date "15-Jan-09" splits further at its dashes.
  // A zone such as "-0130" is one token that starts with its sign and is never taken for a field.
  std::vector<std::string_view> tokens;
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != ',' && text[j] != '\t') ++j;
    // Only non-empty tokens are kept, which makes t.front() below valid.
    if (j > i) tokens.push_back(text.substr(i, j - i));
    i = j;
  }
  int day = 0, month = 0, year = -1, h = -1, m = 0, s = 0;
  bool timeSeen = false;
  std::vector<std::string_view> numbers;
  for (std::string_view t : tokens) {
    if (t.find(':') != std::string_view::npos && !timeSeen) {
      if (!readTime(t, h, m, s)) return false;
      timeSeen = true;
      continue;
    }
    if (t.front() == '+' || t.front() == '-') continue;  // a zone
    const std::size_t dash = t.find('-');
    if (dash != std::string_view::npos && !month) {
      const std::size_t dash2 = t.find('-', dash + 1);
      if (dash2 == std::string_view::npos) return false;
      // "15-Jan-09" yields the numbers "15" and "09" and month 1, just as separate tokens would.
      numbers.push_back(t.substr(0, dash));
      month = monthOf(t.substr(dash + 1, dash2 - dash - 1));
      if (!month) return false;
      numbers.push_back(t.substr(dash2 + 1));
      continue;
    }
    if (allDigits(t)) {
      numbers.push_back(t);
      continue;
    }
    // Weekday names start like no month; a month may be written out ("March").
    if (!month) month = monthOf(t);
  }
  if (!month || !timeSeen || numbers.size() != 2) return false;
  // The parts of a dashed date came in without a digit check, so it is made here, before number()
  // reads them.
  for (auto n : numbers)
    if (!allDigits(n)) return false;
  day = number(numbers[0]);
  year = number(numbers[1]);
  // The count of digits decides, not the value: "09" becomes 2009 and "99" 1999, while a year of
  // three digits is refused.
  if (numbers[1].size() <= 2) year += year < 50 ? 2000 : 1900;
  else if (numbers[1].size() != 4) return false;
  if (year < 1601 || year > 30827 || day < 1 || day > daysIn(year, month)) return false;
  platform::sys::DateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = h;
  t.minute = m;
  t.second = s;
  // The trip through milliseconds derives the weekday from the date, whatever name the text gave.
  t.dayOfWeek = platform::sys::civilFromMs(platform::sys::msFromCivil(t)).dayOfWeek;
  out = t;
  return true;
}

}  // namespace platform::net
