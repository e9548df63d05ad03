#pragma once
// The time routines of the log and the timers. They read the program's clock, which start-up sets
// (tests set a clock of their own).

#include "platform/sys/clock.h"

#include <string>

namespace mdlTime {

// The clock every routine here reads; the machine's clock until set. The clock must outlive its use.
void SetClock(const platform::sys::Clock& clock);
const platform::sys::Clock& CurrentClock();

// The current UTC time, "yyyy.MM.dd HH:mm:ss.fff" (23 characters).
std::string UtcStampText();
// The same fields without separators, "yyyyMMddHHmmssfff" (17 digits).
std::string UtcStampCompact();
// Seconds on the UTC clock since 1970, with the milliseconds as fraction; only differences count.
double SecondsNow();

// The current local time as the log and user-action file names have it, "yyyy.MM.dd hh-mm-ss".
std::string LocalFileStamp();
// The current local time as the settings hold it, "yyyy.MM.dd hh:mm:ss" (24-hour clock).
std::string LocalSettingStamp();

}  // namespace mdlTime
