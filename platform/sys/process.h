#pragma once
// Running processes, from /proc.

#include <string_view>

namespace platform::sys {

// How many running processes of this user have this program file name (the part after the last "/"
// or "\" of `program`), compared without regard to case. A process's program file name is the name
// of the file it runs, also when that file has since been replaced or deleted; its command line does
// not count.
int countProcesses(std::string_view program);

}  // namespace platform::sys
