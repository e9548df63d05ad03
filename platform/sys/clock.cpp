/*
 * Converts between milliseconds since 1970 and calendar fields with integer arithmetic alone, and
 * reads the system's clocks and time zone. Both conversions count years from 1 March, which puts
 * the leap day at the end, and group them into 400-year eras of 146097 days. The two must stay
 * exact inverses, so their constants belong together.
 */
#include "platform/sys/clock.h"

#include <chrono>
#include <ctime>

namespace platform::sys {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down; yoe then
  // stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, y is 1969, era 4, yoe 369 and doy 306, so doe is 135080 and the sum 584388 +
  // 135080 - 719468 is 0.
  return era * 146097 + doe - 719468;
}

class SystemClock final : public Clock {
 public:
  std::int64_t utcMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
  std::int64_t localOffsetMs(std::int64_t utc) const override {
    const std::time_t seconds = static_cast<std::time_t>(utc / 1000);
    std::tm local{};
    // A time that cannot be converted gets offset 0, so local time then equals UTC.
    if (!::localtime_r(&seconds, &local)) return 0;
    return std::int64_t{local.tm_gmtoff} * 1000;
  }
  std::int64_t monotonicMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
};

}  // namespace

DateTime civilFromMs(std::int64_t ms) {
  std::int64_t days = ms / kMsPerDay, rest = ms % kMsPerDay;
  // Times before 1970 leave a negative remainder: -1 ms becomes day -1 with 86399999 ms, the last
  // millisecond of 1969-12-31.
  if (rest < 0) {
    rest += kMsPerDay;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The terms take out leap days before dividing; the era's last day, 146096, gives 145999 / 365 =
  // 399, not 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  DateTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
  t.hour = static_cast<int>(rest / 3'600'000);
  t.minute = static_cast<int>(rest / 60'000 % 60);
  t.second = static_cast<int>(rest / 1000 % 60);
  t.millisecond = static_cast<int>(rest % 1000);
  // Adding 11 keeps the sum positive for negative days: day -1 gives 10 % 7 = 3, a Wednesday.
  t.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return t;
}

std::int64_t msFromCivil(const DateTime& t) {
  return daysFromCivil(t.year, t.month, t.day) * kMsPerDay + std::int64_t{t.hour} * 3'600'000 +
         std::int64_t{t.minute} * 60'000 + std::int64_t{t.second} * 1000 + t.millisecond;
}

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace platform::sys
