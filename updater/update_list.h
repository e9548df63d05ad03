#pragma once
// The update list update.z: a date line, the list hash, a line "1", then one line per file of the
// release, "path|size|hash", lines joined by CR LF. Paths use "\" and are relative to the program
// folder. The reader accepts a list only when every part of it is well formed, since a run acts on
// it: it downloads what it names and deletes archives it does not name.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/clock.h"

namespace updater {

struct ListLine {
  std::string path;  // as listed (Windows-1251, "\" separators)
  std::int32_t size = 0;
  std::string hash;  // 32 upper-case hexadecimal digits
};

struct UpdateList {
  std::string date;  // "yyyy.MM.dd hh:mm:ss"
  std::string body;
  std::vector<ListLine> lines;
};

// A list bigger than this is no list of ours; the transfer stops there.
inline constexpr std::int64_t kMaxListBytes = 16 * 1024 * 1024;

// Empty on success (the list filled in); otherwise why the list was refused.
std::string ReadUpdateList(std::string_view bytes, UpdateList& list);

// True when a list path may name a file of the program folder: not empty, not absolute, no drive,
// no empty, "." or ".." part, no control character, and not inside the staging folder "update".
bool IsSafeListPath(std::string_view path);

// The list form of a path: "\" separators, lower case (how listed paths are compared).
std::string ListForm(std::string_view path);

// "05 марта 2024" for "2024.03.05 10:00:00" (Windows-1251); empty when the date is not valid.
std::string OfferDate(std::string_view listDate);

// The whole text of update.z for the files of a release folder (`gen`).
struct GenResult {
  std::string error;  // empty on success; names what was refused
  std::string text;   // the list as written
  std::int64_t seconds = 0;
};
// `folder` is system text ("\" or "/" separators, a final separator optional). The list is
// written to the folder's update.z atomically; nothing is written when the folder holds no file
// or a name Windows-1251 cannot hold.
// With `privateKeyFile`, the list's signature goes beside it as update.z.sig (list_signature.h);
// without, an update.z.sig left there goes.
GenResult GenUpdateTxt(std::string_view folder, const platform::sys::Clock& clock,
                       const std::string& privateKeyFile = {});

// The closing message of `gen`.
std::string GenMessage(std::int64_t seconds);

}  // namespace updater
