/*
 * Brings feed dates to the program's local time and to one text form. A feed's date is first
 * patched into a shape with weekday and zone, its clock fields are read as written, and the zone
 * at the end of the text is then taken off to reach UTC before the local offset is added. Dates
 * already in local fashion are only checked and reordered, with no shift. The one outside state is
 * the program clock, asked anew at each conversion.
 */
#include "main/informers/mdlTimeConversions.h"

#include "main/shell/mdlTime.h"
#include "platform/net/internet_time.h"

#include <cctype>
#include <cstdio>

namespace mdlTimeConversions {

namespace {

// An empty view is no number, so a missing field fails here. The cast matters because isdigit is
// undefined for a negative char, which a Cyrillic byte can be.
bool digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Callers test with digits() first; at most four characters reach it, so the int cannot overflow.
int num(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Going through milliseconds carries across midnight, months and years: 23:30 plus 3600 s is 00:30
// the next day.
platform::sys::DateTime shifted(const platform::sys::DateTime& t, std::int64_t seconds) {
  return platform::sys::civilFromMs(platform::sys::msFromCivil(t) + seconds * 1000);
}

}  // namespace

std::int32_t UtcOffsetSeconds() {
  const auto& clock = mdlTime::CurrentClock();
  return static_cast<std::int32_t>(clock.localOffsetMs(clock.utcMs()) / 1000);
}

platform::sys::DateTime UtcToLocal(const platform::sys::DateTime& utc) { return shifted(utc, UtcOffsetSeconds()); }

std::optional<platform::sys::DateTime> ParseRfc822Date(std::string_view input) {
  std::string text(input);
  // "GMT" (capitals only are rewritten) is the zero zone; a date without any zone is UTC.
  for (std::size_t at; (at = text.find("GMT")) != std::string::npos;) text.replace(at, 3, "+0000");
  text = std::string(trim(text));
  if (text.size() == 25) text += " +0000";
  if (text.find(',') == std::string::npos) text = "Thu, " + text;

  platform::sys::DateTime written;
  if (!platform::net::InternetTimeToSystemTime(text, written)) return std::nullopt;

  // The zone: its sign, then hours and minutes, with or without a colon between them.
  std::string noColons;
  for (char c : text)
    if (c != ':') noColons.push_back(c);
  if (noColons.size() < 5) return std::nullopt;
  // With the colons gone, "-0500" and "-05:00" both have their sign fifth from the end.
  const bool west = noColons[noColons.size() - 5] == '-';
  const std::size_t blank = text.rfind(' ');
  if (blank == std::string::npos || blank + 2 > text.size()) return std::nullopt;
  std::string rest;
  for (char c : std::string_view(text).substr(blank + 2))
    if (c != ':' && c != ' ') rest.push_back(c);
  if (rest.size() < 2 || text.size() < 2) return std::nullopt;
  const std::string_view hours = std::string_view(rest).substr(0, 2);
  const std::string_view minutes = std::string_view(text).substr(text.size() - 2);
  if (!digits(hours) || !digits(minutes)) return std::nullopt;
  const std::int64_t zone = num(hours) * 3600 + num(minutes) * 60;
  // A zone east of Greenwich is ahead of UTC, so it is subtracted: 10:00 +0300 has zone 10800 and
  // becomes 07:00 UTC, while 10:00 -0500 becomes 15:00.
  return UtcToLocal(shifted(written, west ? zone : -zone));
}

std::string FormatFeedDate(const platform::sys::DateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d.%02d.%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  return buf;
}

std::string FormatLocaleDateText(std::string_view text) {
  const std::string_view t = trim(text);
  // dd.MM.yyyy
  if (t.size() < 10 || t[2] != '.' || t[5] != '.' || !digits(t.substr(0, 2)) || !digits(t.substr(3, 2)) ||
      !digits(t.substr(6, 4)))
    return std::string(text);
  platform::sys::DateTime d;
  d.day = num(t.substr(0, 2));
  d.month = num(t.substr(3, 2));
  d.year = num(t.substr(6, 4));
  const std::string_view time = t.substr(10);
  if (!time.empty()) {
    // " hh:mm" or " hh:mm:ss"
    if (!(time.size() == 6 || time.size() == 9) || time[0] != ' ' || time[3] != ':' || !digits(time.substr(1, 2)) ||
        !digits(time.substr(4, 2)))
      return std::string(text);
    if (time.size() == 9 && (time[6] != ':' || !digits(time.substr(7, 2)))) return std::string(text);
    d.hour = num(time.substr(1, 2));
    d.minute = num(time.substr(4, 2));
    d.second = time.size() == 9 ? num(time.substr(7, 2)) : 0;
  }
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > kDays[d.month - 1] || d.hour > 23 || d.minute > 59 ||
      d.second > 59)
    return std::string(text);
  // The table lets 29 February pass in every year; in a common year such as 2009 the round trip
  // lands in March and the text is returned unchanged.
  if (d.month == 2 && d.day == 29 && platform::sys::civilFromMs(platform::sys::msFromCivil(d)).month != 2)
    return std::string(text);
  return FormatFeedDate(d);
}

}  // namespace mdlTimeConversions
