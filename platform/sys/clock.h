#pragma once
// The clock, behind an interface so that tests can set the time.

#include <cstdint>

namespace platform::sys {

struct DateTime {
  int year = 1970, month = 1, day = 1;  // month and day from 1
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int dayOfWeek = 4;  // 0 = Sunday
};

// The calendar fields of a count of milliseconds since 1970-01-01 00:00 (no time zone applied).
DateTime civilFromMs(std::int64_t ms);
// The reverse of civilFromMs (dayOfWeek is not read).
std::int64_t msFromCivil(const DateTime& t);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t utcMs() const = 0;                            // since 1970-01-01 UTC
  virtual std::int64_t localOffsetMs(std::int64_t utcMs) const = 0;  // local time − UTC then
  virtual std::int64_t monotonicMs() const = 0;                      // never goes back

  DateTime utcNow() const { return civilFromMs(utcMs()); }
  DateTime localNow() const {
    const std::int64_t u = utcMs();
    return civilFromMs(u + localOffsetMs(u));
  }
};

// The machine's clock and time zone.
Clock& systemClock();

// A clock that stands still until told otherwise.
class ManualClock final : public Clock {
 public:
  std::int64_t utcMs() const override { return utc_; }
  std::int64_t localOffsetMs(std::int64_t) const override { return offset_; }
  std::int64_t monotonicMs() const override { return monotonic_; }

  void setUtc(const DateTime& t) { utc_ = msFromCivil(t); }
  void setUtcMs(std::int64_t ms) { utc_ = ms; }
  void setLocalOffsetMinutes(int minutes) { offset_ = std::int64_t{minutes} * 60'000; }
  // Moves both the wall clock and the monotonic clock.
  void advance(std::int64_t ms) {
    utc_ += ms;
    monotonic_ += ms;
  }

 private:
  std::int64_t utc_ = 0, offset_ = 0, monotonic_ = 0;
};

}  // namespace platform::sys
