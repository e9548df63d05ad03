/*
 * Counts running processes through the platform layer and cuts strings at a NUL or after a path
 * separator.
 */
#include "main/shell/mdlProcess.h"

#include "platform/sys/process.h"

namespace mdlProcess {

int CountProcesses(std::string_view program) { return platform::sys::countProcesses(program); }

std::string TrimAtNul(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

}  // namespace mdlProcess

std::string ExeNameOf(std::string_view text) {
  // "a\b.exe" gives "b.exe"; a trailing separator gives empty text.
  const auto at = text.find_last_of("\\/");
  return std::string(at == std::string_view::npos ? text : text.substr(at + 1));
}
