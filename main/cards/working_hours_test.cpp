/*
 * Checks both halves of the working hours block: what the reader makes of an hours text, and what
 * markup the drawing gives for the week read. One test compares the whole block character by
 * character, and the others look for telling fragments or read the week's fields directly. Most
 * inputs are tables of short texts in which a single detail varies, such as the number of colons
 * or the place of an empty item.
 */
#include "main/cards/working_hours.h"

#include <gtest/gtest.h>

#include "platform/text/cp1251.h"

namespace {

using torvel_main::DrawWorkingHours;
using torvel_main::HoursFault;
using torvel_main::ReadWorkingHours;

// The source literals are UTF-8, while the reader compares the kind as one byte of the system code
// page, so texts with Cyrillic letters are converted first.
std::string u8(const char* utf8) { return platform::text::fromUtf8(utf8); }

// Builds the two cells of one day's time. The minutes go in as given, so a caller must pass them
// already escaped.
std::string cell(const std::string& hour, const std::string& minutes, const char* hourColour,
                 const char* minuteColour) {
  return std::string("<td width=25 rowspan=2 align=right><font color=") + hourColour + "><b>" + hour +
         "</b></font></td><td width=25 valign=top><font size=-2 color=" + minuteColour + ">" + minutes +
         "</font></td>";
}

// Five cells of the working days, then two empty ones for the days off.
std::string weekRow(const std::string& hour, const std::string& minutes, const char* hourColour,
                    const char* minuteColour) {
  std::string out;
  for (int d = 0; d < 5; ++d) out += cell(hour, minutes, hourColour, minuteColour);
  // Days off have no times but keep their cells, with both texts empty.
  for (int d = 0; d < 2; ++d) out += cell("", "", hourColour, minuteColour);
  return out;
}

TEST(WorkingHours, FiveDaysWithBreakAndTwoDaysOff) {
  // The count is 5, the kind р and the blank the separator. The four colons that follow fill
  // opening, closing, break start and break end; the second item completes the week with two days.
  const auto reading = ReadWorkingHours(u8("5р 09:00-18:00 13:00-14:00;2в"));
  ASSERT_EQ(reading.Fault, HoursFault::None);
  EXPECT_EQ(reading.Week.DayCount, 7);

  // Comparing the full text fixes the order of the rows as well as the cells. In the badge names
  // the first digit is the state and the second the day, so 11 to 15 are worked and 06 and 07 are
  // off.
  const std::string expected =
      "<br><table width=400><tr><td width=50></td>"
      "<td width=50 colspan=2><img src=res:ORGRR11></img></td>"
      "<td width=50 colspan=2><img src=res:ORGRR12></img></td>"
      "<td width=50 colspan=2><img src=res:ORGRR13></img></td>"
      "<td width=50 colspan=2><img src=res:ORGRR14></img></td>"
      "<td width=50 colspan=2><img src=res:ORGRR15></img></td>"
      "<td width=50 colspan=2><img src=res:ORGRR06></img></td>"
      "<td width=50 colspan=2><img src=res:ORGRR07></img></td></tr>"
      "<tr height=20><td width=50 valign=bottom><img src=res:ORGRRCLOCKA></img></td>" +
      weekRow("09", "00", "#445cb2", "#6579c0") +
      "</tr><tr><td width=50 valign=top><img src=res:ORGRRCLOCKB></img></td>" +
      weekRow("18", "00", "#445cb2", "#6579c0") +
      "</tr><tr height=20><td width=50 valign=bottom><img src=res:ORGRRCOFFEEA></img></td>" +
      weekRow("13", "00", "#c9282d", "#d34e52") +
      "</tr><tr height=20><td width=50><img src=res:ORGRRCOFFEEB></img></td>" +
      weekRow("14", "00", "#c9282d", "#d34e52") + "</tr></table>";
  EXPECT_EQ(DrawWorkingHours(reading.Week), expected);
}

TEST(WorkingHours, RowsFollowTheColonsFound) {
  // Two colons give clock rows alone, four give the break rows as well, and a text without a colon
  // gives neither, although its days are working days.
  struct Case {
    const char* hours;
    bool clockRows, cupRows, commentTable;
  };
  const Case cases[] = {
      {"5р 09:00-18:00;2в", true, false, false},
      {"5р круглосуточно;2в", false, false, false},
      {"7в", false, false, false},
      {"5р 9:00-18:00 13:00-14:00;2в;1к обед по пятницам", true, true, true},
  };
  for (const auto& c : cases) {
    const auto reading = ReadWorkingHours(u8(c.hours));
    ASSERT_EQ(reading.Fault, HoursFault::None) << c.hours;
    const std::string block = DrawWorkingHours(reading.Week);
    EXPECT_EQ(block.find("ORGRRCLOCKA") != std::string::npos, c.clockRows) << c.hours;
    EXPECT_EQ(block.find("ORGRRCOFFEEA") != std::string::npos, c.cupRows) << c.hours;
    // The outer table has the same width, so the row height and the 40 wide first cell are needed
    // to recognise the comment table.
    EXPECT_EQ(block.find("<table width=400><tr height=20><td width=40>") != std::string::npos, c.commentTable)
        << c.hours;
  }
}

TEST(WorkingHours, TimesOfOneDay) {
  // Each pair is hour, then minutes. An empty pair means that no colon was found for that time.
  struct Case {
    const char* text;  // after "1р "
    const char* opening[2];
    const char* closing[2];
    const char* breakStart[2];
    const char* breakEnd[2];
    bool hasBreak;
  };
  const Case cases[] = {
      // A one-digit opening hour at the very start still has two characters to stand in.
      {"9:00-18:00", {"9", "00"}, {"18", "00"}, {"", ""}, {"", ""}, false},
      // Only the digits of the two characters before a colon make the hour, so the dash does not show.
      {"10:00-9:30", {"10", "00"}, {"9", "30"}, {"", ""}, {"", ""}, false},
      {"08:00", {"08", "00"}, {"", ""}, {"", ""}, {"", ""}, false},
      {"08:00-17:00 12:00", {"08", "00"}, {"17", "00"}, {"12", "00"}, {"", ""}, true},
      {"08:00-17:00 12:00-12:4", {"08", "00"}, {"17", "00"}, {"12", "00"}, {"12", "4"}, true},
      {":30-17:00", {"", "30"}, {"17", "00"}, {"", ""}, {"", ""}, false},
  };
  for (const auto& c : cases) {
    // A count of 1 puts the whole text on the first day, so Days[0] is the one to look at.
    const auto reading = ReadWorkingHours(u8("1р ") + c.text);
    const auto& day = reading.Week.Days[0];
    EXPECT_EQ(day.Opening.Hour, c.opening[0]) << c.text;
    EXPECT_EQ(day.Opening.Minutes, c.opening[1]) << c.text;
    EXPECT_EQ(day.Closing.Hour, c.closing[0]) << c.text;
    EXPECT_EQ(day.Closing.Minutes, c.closing[1]) << c.text;
    EXPECT_EQ(day.BreakStart.Hour, c.breakStart[0]) << c.text;
    EXPECT_EQ(day.BreakStart.Minutes, c.breakStart[1]) << c.text;
    EXPECT_EQ(day.BreakEnd.Hour, c.breakEnd[0]) << c.text;
    EXPECT_EQ(day.BreakEnd.Minutes, c.breakEnd[1]) << c.text;
    // A third colon is enough for a break, even when its end is absent.
    EXPECT_EQ(reading.Week.HasBreak, c.hasBreak) << c.text;
    // Each text above has at least one colon, so the clock rows are due in every case, even where
    // the opening hour is empty.
    EXPECT_TRUE(reading.Week.HasTimes) << c.text;
  }
  // The separator character is never read: written without it, "09" loses its "0".
  EXPECT_EQ(ReadWorkingHours(u8("1р09:00-18:00")).Week.Days[0].Opening.Hour, "9");
}

TEST(WorkingHours, ItemsThatCountNoDay) {
  // Days add up from working days and days off alone. A short or unreadable item is no fault here,
  // and neither is a week that stops at five days.
  struct Case {
    const char* hours;
    int days;
  };
  const Case cases[] = {
      {"р 09:00", 0},          // no count
      {"5x 1", 0},             // no known kind
      {"0р", 0},               // count 0
      {"5", 0},                // no kind at all
      {"1к", 0},               // a comment
      {"5р 09:00;5x 1;2в", 7}, // the unknown item is skipped; the week is complete
      {"5р", 5},
  };
  for (const auto& c : cases) {
    const auto reading = ReadWorkingHours(u8(c.hours));
    EXPECT_EQ(reading.Fault, HoursFault::None) << c.hours;
    EXPECT_EQ(reading.Week.DayCount, c.days) << c.hours;
  }
}

TEST(WorkingHours, ShortWeekDrawsEmptyBadgeCells) {
  const auto reading = ReadWorkingHours(u8("5р"));
  ASSERT_EQ(reading.Fault, HoursFault::None);
  const std::string block = DrawWorkingHours(reading.Week);
  // Days six and seven were not reached by an item. Their cells must stay, without a picture, to
  // keep the row at seven days.
  EXPECT_NE(block.find("<img src=res:ORGRR15></img></td><td width=50 colspan=2></td><td width=50 colspan=2></td></tr>"),
            std::string::npos)
      << block;
  // An empty state joined to the day number would give this name, which has no state digit. A real
  // day off is ORGRR06 and does not contain it.
  EXPECT_EQ(block.find("ORGRR6"), std::string::npos);
}

TEST(WorkingHours, Faults) {
  struct Case {
    const char* hours;
    HoursFault fault;
    // Days filled before the fault are kept. "3р;;4в" stops at 3 because the last item is not
    // reached, while "5р;3в" takes two of its three days off before the eighth day faults. A
    // comment on a full week is accepted, so in the last case it is the working day after it that
    // faults.
    int daysRead;
  };
  const Case cases[] = {
      {"", HoursFault::EmptyItem, 0},
      {"5р 09:00-18:00;2в;", HoursFault::EmptyItem, 7},
      {"3р;;4в", HoursFault::EmptyItem, 3},
      {"5р;3в", HoursFault::TooManyDays, 7},
      {"7р;1в;;", HoursFault::TooManyDays, 7},  // the eighth day stops before the empty item is met
      {"9р", HoursFault::TooManyDays, 7},
      {"7в;1к ok;1р", HoursFault::TooManyDays, 7},
  };
  for (const auto& c : cases) {
    const auto reading = ReadWorkingHours(u8(c.hours));
    EXPECT_EQ(reading.Fault, c.fault) << c.hours;
    EXPECT_EQ(reading.Week.DayCount, c.daysRead) << c.hours;
  }
}

TEST(WorkingHours, CommentIsTheLastOneEscapedWithLineBreaks) {
  // The doubled backslashes put a backslash and a letter into the text, not a real line break.
  // Both the small and the capital letter make a break.
  const auto reading = ReadWorkingHours(u8("7р;1к first;1к a<b>&c\\nd\\Ne"));
  EXPECT_NE(DrawWorkingHours(reading.Week).find("<td>a&lt;b&gt;&amp;c<br>d<br>e</td></tr></table>"),
            std::string::npos);
  // A later comment replaces the earlier one and is not added to it.
  EXPECT_EQ(DrawWorkingHours(reading.Week).find("first"), std::string::npos);
}

TEST(WorkingHours, MinutesAreEscaped) {
  // Minutes are the two characters after the colon, whatever they are, so markup characters can
  // reach the page through them.
  const auto reading = ReadWorkingHours(u8("7р 9:<>"));
  EXPECT_NE(DrawWorkingHours(reading.Week).find(">&lt;&gt;</font>"), std::string::npos);
}

}  // namespace
