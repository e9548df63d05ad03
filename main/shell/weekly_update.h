#pragma once
// When the weekly cards-only update is due: seven or more calendar days (differences of local
// dates) since the updater last installed one.

#include "platform/sys/clock.h"

#include <string_view>

namespace torvel_main {

// What an absent, unreadable or future "Updater.LastWeeklyUpdate" counts as: long ago.
inline constexpr std::string_view kNoWeeklyUpdate = "2000.01.01 03:00:00";

// Calendar days from the stored time ("yyyy.MM.dd hh:mm:ss", local) to `nowLocal`.
int DaysSinceWeeklyUpdate(std::string_view stored, const platform::sys::DateTime& nowLocal);

}  // namespace torvel_main
