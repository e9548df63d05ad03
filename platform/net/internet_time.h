#pragma once
// Reads the date of an HTTP header or a feed: RFC 1123 ("Thu, 15 Jan 2009 10:00:00 GMT"),
// RFC 850 ("Thursday, 15-Jan-09 10:00:00 GMT") and asctime ("Thu Jan 15 10:00:00 2009"). The
// fields come back as written: a zone after the time is not applied (callers that need it read it
// themselves). The weekday is not checked against the date.

#include "platform/sys/clock.h"

#include <string_view>

namespace platform::net {

// True with `out` filled (dayOfWeek computed from the date, milliseconds 0) when the text holds a
// day, a month name, a year and a time "hh:mm[:ss]" that form a real date; false otherwise, `out`
// untouched. Two-digit years below 50 are 20xx, the others 19xx.
bool InternetTimeToSystemTime(std::string_view text, platform::sys::DateTime& out);

}  // namespace platform::net
