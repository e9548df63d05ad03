#pragma once
// An office's working hours on its card page: a week table of seven day badges, then the opening
// and closing times beside a clock, the break beside a cup, and a comment line under it.
//
// The hours text is items separated by ";". An item is a repeat count (one digit), a kind ("р"
// working days, "в" days off, "к" a comment; anything else does nothing), one separator character
// and the item's text. A working day's text gives its times by their colons: opening, closing,
// then optionally break start and break end; each hour is the digits of the two characters before
// its colon, the minutes the two characters after it. "\n" in a text is a line break.
//
// Hours that do not describe a week of exactly seven days are the author's mistake. An empty item
// or an eighth day cannot be shown at all; fewer days are shown as far as they go.

#include <array>
#include <string>
#include <string_view>

namespace torvel_main {

struct HoursTime {
  std::string Hour;     // digits only
  std::string Minutes;  // as written (system text, not escaped)
};

struct HoursDay {
  std::string State;  // "1" working day, "0" day off, "" when no item reached the day
  HoursTime Opening, Closing, BreakStart, BreakEnd;
};

// The days of the week from Monday.
inline constexpr int kDaysInWeek = 7;

struct WorkingWeek {
  std::array<HoursDay, kDaysInWeek> Days;
  int DayCount = 0;        // how many days the items named
  bool HasTimes = false;   // some working day's text held a colon
  bool HasBreak = false;   // some working day's text held a third colon
  std::string Comment;     // the last comment item's text, as written
};

enum class HoursFault {
  None,
  EmptyItem,    // two ";" in a row, or one at the end
  TooManyDays,  // a working day or day off after the seventh
};

struct HoursReading {
  WorkingWeek Week;  // what was read up to a fault
  HoursFault Fault = HoursFault::None;
};

// Reads the items in order and stops at the first fault.
HoursReading ReadWorkingHours(std::string_view hours);

// The block's markup for the card page.
std::string DrawWorkingHours(const WorkingWeek& week);

}  // namespace torvel_main
