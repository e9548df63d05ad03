#pragma once
// System paths are Windows-1251 text and may be written with "\" as the separator, as the program's
// own texts and settings have them. Everything that reaches the file system goes through
// nativePath, the one place where "\" becomes "/" and the text becomes UTF-8.

#include <string>
#include <string_view>

namespace platform::sys {

// The separator this platform writes when code joins names to a folder.
inline constexpr char kSeparator = '/';

bool isSeparator(char c);

// A system path as the file system wants it: every "\" a "/", UTF-8.
std::string nativePath(std::string_view systemPath);

// A name or path from the file system as system text; `lossless` (when given) is false when
// Windows-1251 cannot hold some character of it (that character becomes '?').
std::string systemPath(std::string_view native, bool* lossless = nullptr);

// The existing path whose parts equal those of `native` without regard to case (the exact name
// wins when several match). Parts that do not exist are kept as given, so the result also names
// the file to create in the existing folders. "." and ".." stay as they are.
std::string resolveNoCase(std::string_view native);

}  // namespace platform::sys
