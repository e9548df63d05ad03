#pragma once
// Feed dates to local time. The local offset is the program clock's offset now; it is applied to
// every date, whatever its season, so a summer date read in winter shows winter's offset.

#include "platform/sys/clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mdlTimeConversions {

std::int32_t UtcOffsetSeconds();
platform::sys::DateTime UtcToLocal(const platform::sys::DateTime& utc);
// A feed's RFC 822 date as local time. A missing weekday or zone is tolerated (no zone is UTC);
// nothing when the text is no date or its zone is not numeric ("EST").
std::optional<platform::sys::DateTime> ParseRfc822Date(std::string_view text);

// "yyyy.MM.dd hh:mm" (24-hour clock).
std::string FormatFeedDate(const platform::sys::DateTime& t);
// The second feed's dates, written in the local fashion "dd.MM.yyyy hh:mm[:ss]" or "dd.MM.yyyy",
// become "yyyy.MM.dd hh:mm"; any other text is returned as it stands.
std::string FormatLocaleDateText(std::string_view text);

}  // namespace mdlTimeConversions
