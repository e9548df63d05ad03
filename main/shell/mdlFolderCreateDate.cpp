#include "main/shell/mdlFolderCreateDate.h"

#include "platform/sys/path.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

namespace mdlFolderCreateDate {
namespace {

constexpr std::size_t kRecordSize = 16;

void putWord(std::vector<std::uint8_t>& record, std::size_t at, int value) {
  record[at] = static_cast<std::uint8_t>(value & 0xFF);
  record[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

std::int64_t msOf(const struct statx_timestamp& t) {
  return std::int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1'000'000;
}

}  // namespace

std::vector<std::uint8_t> CreationTimeRecord(const platform::sys::DateTime& time) {
  std::vector<std::uint8_t> record(kRecordSize, 0);
  const int fields[] = {time.year, time.month, time.dayOfWeek, time.day, time.hour, time.minute, time.second};
  for (std::size_t i = 0; i < std::size(fields); ++i) putWord(record, 2 * i, fields[i]);
  record[14] = static_cast<std::uint8_t>(time.millisecond & 0xFF);
  return record;  // byte 15 stays 0: the record keeps only the low byte of the milliseconds
}

std::vector<std::uint8_t> GetFileCreationTime(std::string_view path) {
  if (path.empty()) return {};
  const std::string native = platform::sys::resolveNoCase(platform::sys::nativePath(path));
  struct statx st {};
  if (::statx(AT_FDCWD, native.c_str(), 0, STATX_BTIME | STATX_MTIME, &st) != 0) return {};
  // Many file systems keep no birth time; the modification time of a file that is never rewritten
  // serves as well.
  std::int64_t utc = 0;
  if (st.stx_mask & STATX_BTIME)
    utc = msOf(st.stx_btime);
  else if (st.stx_mask & STATX_MTIME)
    utc = msOf(st.stx_mtime);
  else
    return {};
  // Rendered in UTC, not local time: the machine id (and with it the stored installation id) must
  // not change when the time zone of a run does.
  return CreationTimeRecord(platform::sys::civilFromMs(utc));
}

}  // namespace mdlFolderCreateDate
