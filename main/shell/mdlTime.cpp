#include "main/shell/mdlTime.h"

#include <cstdio>

namespace mdlTime {
namespace {

const platform::sys::Clock* g_clock = nullptr;

using platform::sys::DateTime;

DateTime utcNow() { return CurrentClock().utcNow(); }
DateTime localNow() { return CurrentClock().localNow(); }

// Each field zero-filled to its width; `pattern` takes year, month, day, hour, minute, second and,
// where it has seven conversions, the milliseconds.
std::string format(const char* pattern, const DateTime& t) {
  char text[40];
  std::snprintf(text, sizeof text, pattern, t.year % 10000, t.month, t.day, t.hour, t.minute, t.second,
                t.millisecond);
  return text;
}

}  // namespace

void SetClock(const platform::sys::Clock& clock) { g_clock = &clock; }

const platform::sys::Clock& CurrentClock() { return g_clock ? *g_clock : platform::sys::systemClock(); }

std::string UtcStampText() { return format("%04d.%02d.%02d %02d:%02d:%02d.%03d", utcNow()); }

std::string UtcStampCompact() { return format("%04d%02d%02d%02d%02d%02d%03d", utcNow()); }

double SecondsNow() { return static_cast<double>(CurrentClock().utcMs()) / 1000.0; }

std::string LocalFileStamp() { return format("%04d.%02d.%02d %02d-%02d-%02d", localNow()); }

std::string LocalSettingStamp() { return format("%04d.%02d.%02d %02d:%02d:%02d", localNow()); }

}  // namespace mdlTime
