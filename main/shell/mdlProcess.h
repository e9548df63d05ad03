#pragma once
// Process helpers.

#include <string>
#include <string_view>

namespace mdlProcess {

// Running processes whose program file name equals the part of `program` after its last
// separator, without regard to case; 0 when none (or the process list cannot be read).
int CountProcesses(std::string_view program);

// The text up to its first NUL; all of it when it has none.
std::string TrimAtNul(std::string_view text);

}  // namespace mdlProcess

// The part after the last "\" (or "/"); the whole text when there is none.
std::string ExeNameOf(std::string_view text);
