/*
 * Turns the hours text of an office into a week of days and then into the markup of its table.
 * Reading splits the text into items, repeats each by its count and fills the days in order; the
 * colons found in a working day's text set its times and the week's flags. Drawing relies on those
 * flags, not on the times themselves, to decide which rows appear. A fault ends the reading but
 * keeps the days already filled.
 */
#include "main/cards/working_hours.h"

#include <vector>

#include "main/cards/page_text.h"

namespace torvel_main {

namespace {

// Kinds of an hours item (system text).
constexpr char kWorkingDay = '\xF0';  // р
// The kinds are single bytes of the system code page. In UTF-8 these letters take two bytes, and
// no item would match.
constexpr char kDayOff = '\xE2';      // в
constexpr char kComment = '\xEA';     // к

// The item's text starts after the count, the kind and one separator character.
constexpr std::size_t kItemTextStart = 3;

// One more item than there are separators comes back, so an empty text gives one empty item and a
// trailing ";" gives an empty last one. The views point into the caller's text, which must outlive
// them.
std::vector<std::string_view> splitItems(std::string_view hours) {
  std::vector<std::string_view> items;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = hours.find(';', from);
    items.push_back(hours.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return items;
    from = at + 1;
  }
}

HoursTime timeAt(std::string_view text, std::size_t colon) {
  HoursTime time;
  // With fewer than two characters before the colon, take what is there: " :30" has its colon at
  // 1, reads the blank and leaves the hour empty.
  const std::size_t from = colon >= 2 ? colon - 2 : 0;
  for (const char c : text.substr(from, colon - from))
    if (c >= '0' && c <= '9') time.Hour.push_back(c);
  // The colon is inside the text, so colon + 1 is at most its length and substr cannot throw; a
  // text ending there gives fewer than two characters.
  time.Minutes = std::string(text.substr(colon + 1, 2));
  return time;
}

// Fills the times of one working day from its text; returns how many colons were read (0 to 4).
int readTimes(std::string_view itemText, HoursDay& day) {
  // The leading blank gives a one-digit opening hour at the very start two characters to stand in.
  std::string text(1, ' ');
  text += card_page::BreakLinesAnyCase(itemText);
  // The slot order gives each colon its meaning: first opening, second closing, third break start,
  // fourth break end. Later colons are ignored.
  HoursTime* slots[] = {&day.Opening, &day.Closing, &day.BreakStart, &day.BreakEnd};
  int found = 0;
  std::size_t colon = text.find(':');
  for (; found < 4 && colon != std::string::npos; ++found) {
    *slots[found] = timeAt(text, colon);
    colon = text.find(':', colon + 1);
  }
  return found;
}

// The member pointer picks which of the four times to draw. Days without that time still get their
// two cells, which keeps the columns under the badges, each two columns wide. The hour holds
// digits only and needs no escaping; the minutes are raw text.
void timeCells(std::string& out, const WorkingWeek& week, HoursTime HoursDay::*time, std::string_view hourColour,
               std::string_view minuteColour) {
  for (const HoursDay& day : week.Days) {
    out += "<td width=25 rowspan=2 align=right><font color=";
    out += hourColour;
    out += "><b>";
    out += (day.*time).Hour;
    out += "</b></font></td><td width=25 valign=top><font size=-2 color=";
    out += minuteColour;
    out += '>';
    out += card_page::Escape((day.*time).Minutes);
    out += "</font></td>";
  }
}

}  // namespace

HoursReading ReadWorkingHours(std::string_view hours) {
  HoursReading reading;
  WorkingWeek& week = reading.Week;
  for (const std::string_view item : splitItems(hours)) {
    if (item.empty()) {
      reading.Fault = HoursFault::EmptyItem;
      return reading;
    }
    // The count is a single digit. A missing or zero count skips the item without a fault, and
    // "12р" is read as count 1 with the unknown kind "2".
    const int repeat = item[0] >= '0' && item[0] <= '9' ? item[0] - '0' : 0;
    const char kind = item.size() > 1 ? item[1] : '\0';
    const std::string_view text = item.size() > kItemTextStart ? item.substr(kItemTextStart) : std::string_view();
    for (int i = 0; i < repeat; ++i) {
      if (kind == kComment) {
        week.Comment = std::string(text);
        continue;
      }
      if (kind != kWorkingDay && kind != kDayOff) continue;
      // Checked before the index is used, so an eighth day cannot write past the array. "9р" fills
      // seven days and then faults.
      if (week.DayCount == kDaysInWeek) {
        reading.Fault = HoursFault::TooManyDays;
        return reading;
      }
      HoursDay& day = week.Days[static_cast<std::size_t>(week.DayCount++)];
      day.State.assign(1, kind == kWorkingDay ? '1' : '0');
      if (kind != kWorkingDay) continue;
      const int colons = readTimes(text, day);
      // One working day with a colon is enough to draw the clock rows for the whole week, and one
      // with a third colon the break rows.
      if (colons >= 1) week.HasTimes = true;
      if (colons >= 3) week.HasBreak = true;
    }
  }
  return reading;
}

std::string DrawWorkingHours(const WorkingWeek& week) {
  std::string out = "<br><table width=400><tr><td width=50></td>";
  for (int d = 0; d < kDaysInWeek; ++d) {
    const std::string& state = week.Days[static_cast<std::size_t>(d)].State;
    // A day no item reached has no badge of its own.
    if (state.empty()) {
      out += "<td width=50 colspan=2></td>";
      continue;
    }
    // The picture name is the state followed by the day number from 1, so a Saturday off is
    // ORGRR06.
    out += "<td width=50 colspan=2><img src=res:ORGRR" + state + std::to_string(d + 1) + "></img></td>";
  }
  out += "</tr>";
  if (week.HasTimes) {
    out += "<tr height=20><td width=50 valign=bottom><img src=res:ORGRRCLOCKA></img></td>";
    timeCells(out, week, &HoursDay::Opening, "#445cb2", "#6579c0");
    out += "</tr><tr><td width=50 valign=top><img src=res:ORGRRCLOCKB></img></td>";
    timeCells(out, week, &HoursDay::Closing, "#445cb2", "#6579c0");
    out += "</tr>";
  }
  if (week.HasBreak) {
    out += "<tr height=20><td width=50 valign=bottom><img src=res:ORGRRCOFFEEA></img></td>";
    timeCells(out, week, &HoursDay::BreakStart, "#c9282d", "#d34e52");
    out += "</tr><tr height=20><td width=50><img src=res:ORGRRCOFFEEB></img></td>";
    timeCells(out, week, &HoursDay::BreakEnd, "#c9282d", "#d34e52");
    out += "</tr>";
  }
  out += "</table>";
  // The comment is escaped before its line breaks become tags; in the other order the tags would
  // be escaped too and show as text.
  if (!week.Comment.empty())
    out += "<table width=400><tr height=20><td width=40></td><td>" +
           card_page::BreakLinesAnyCase(card_page::Escape(week.Comment)) + "</td></tr></table>";
  return out;
}

}  // namespace torvel_main
