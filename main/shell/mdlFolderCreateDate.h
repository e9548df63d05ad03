#pragma once
// When a file or folder was made, as a 16-byte record: year, month, day of week (0 = Sunday), day,
// hour, minute and second of its creation time in UTC as 16-bit little-endian numbers, then the low
// byte of the milliseconds and a zero. The record is what the machine id is made from.

#include "platform/sys/clock.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace mdlFolderCreateDate {

// The record of the path's birth time (its modification time where the file system keeps no birth
// time), in UTC whatever the time zone of the run; empty when the path cannot be examined.
std::vector<std::uint8_t> GetFileCreationTime(std::string_view path);

// The record of a time.
std::vector<std::uint8_t> CreationTimeRecord(const platform::sys::DateTime& time);

}  // namespace mdlFolderCreateDate
