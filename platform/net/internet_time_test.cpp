/*
 * Checks the date reader with two tables: texts it must read, compared field by field, and texts
 * it must refuse without touching the output.
 */
#include "platform/net/internet_time.h"

#include <gtest/gtest.h>

namespace {

using platform::net::InternetTimeToSystemTime;
using platform::sys::DateTime;

TEST(InternetTimeTest, ReadsTheThreeFormsAsWrittenIgnoringTheZone) {
  struct Case {
    const char* text;
    int y, mo, d, h, mi, s, dow;
  };
  // Weekdays count from Sunday as 0, so Thursday is 4. The rows that differ only in GMT, +0300 or
  // -0130 expect equal fields, and "08:00" expects 0 seconds.
  const Case cases[] = {
      {"Thu, 15 Jan 2009 10:00:00 GMT", 2009, 1, 15, 10, 0, 0, 4},
      {"Thu, 15 Jan 2009 10:00:00 +0300", 2009, 1, 15, 10, 0, 0, 4},
      {"Thu, 15 Jan 2009 10:00:00 -0130", 2009, 1, 15, 10, 0, 0, 4},
      {"Thursday, 15-Jan-09 22:30:05 GMT", 2009, 1, 15, 22, 30, 5, 4},
      {"Thu Jan 15 10:00:00 2009", 2009, 1, 15, 10, 0, 0, 4},
      {"Fri, 06 Mar 2009 08:00 +0300", 2009, 3, 6, 8, 0, 0, 5},
      {"Sun, 29 Feb 2004 23:59:59 EST", 2004, 2, 29, 23, 59, 59, 0},
      {"Mon, 01 jan 99 00:00:00", 1999, 1, 1, 0, 0, 0, 5},  // weekday as written is not checked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DateTime t;
    ASSERT_TRUE(InternetTimeToSystemTime(c.text, t));
    EXPECT_EQ(t.year, c.y);
    EXPECT_EQ(t.month, c.mo);
    EXPECT_EQ(t.day, c.d);
    EXPECT_EQ(t.hour, c.h);
    EXPECT_EQ(t.minute, c.mi);
    EXPECT_EQ(t.second, c.s);
    EXPECT_EQ(t.dayOfWeek, c.dow);
  }
}

TEST(InternetTimeTest, RefusesWhatIsNoDateAndLeavesTheOutputAlone) {
  // The rows fail at different stages: "15.01.2009 10:00" has no month name, 30 Feb is split well
  // but exceeds the month's length, and the last row has a third number.
  const char* bad[] = {"", "garbage", "Thu, 15 Jan 2009", "Thu, 15 Foo 2009 10:00:00 GMT",
                       "Thu, 30 Feb 2009 10:00:00 GMT", "Thu, 15 Jan 2009 24:00:00 GMT",
                       "Thu, 15 Jan 2009 10:61:00 GMT", "Thu, 15 Jan 2009 10:00:00:00 GMT",
                       "Thu, 15 Jan 123456 10:00:00", "Thu, 0 Jan 2009 10:00:00", "15.01.2009 10:00",
                       "Thu, 15 Jan 2009 1 10:00:00"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    DateTime t;
    // A marker year, so that a write before the refusal would show.
    t.year = 1234;
    EXPECT_FALSE(InternetTimeToSystemTime(text, t));
    EXPECT_EQ(t.year, 1234);
  }
}

}  // namespace
