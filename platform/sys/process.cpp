#include "platform/sys/process.h"

#include "platform/sys/path.h"
#include "platform/text/cp1251.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string>

namespace platform::sys {
namespace {

std::string_view lastPart(std::string_view path) {
  const auto at = path.find_last_of("/\\");
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

// The file name a process runs: its executable (the link text keeps the name even after the file
// was replaced or deleted, with " (deleted)" added). Empty when the link cannot be read; the command
// line is never used, since any process can put any name there.
std::string programOf(const std::string& pidFolder) {
  char buf[4096];
  const ssize_t n = ::readlink((pidFolder + "/exe").c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string_view link(buf, static_cast<std::size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (link.size() > kDeleted.size() && link.substr(link.size() - kDeleted.size()) == kDeleted)
    link.remove_suffix(kDeleted.size());
  return std::string(lastPart(link));
}

// Only processes of the user this one runs as count: another user's run of the program is no
// second instance of this user's.
bool ownedByUs(const std::string& pidFolder) {
  struct stat st {};
  return ::stat(pidFolder.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

}  // namespace

int countProcesses(std::string_view program) {
  const std::string wanted = platform::text::upper(lastPart(program));
  if (wanted.empty()) return 0;
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  int count = 0;
  while (const dirent* d = ::readdir(proc)) {
    const std::string_view name = d->d_name;
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name.front()))) continue;
    const std::string folder = "/proc/" + std::string(name);
    if (!ownedByUs(folder)) continue;
    const std::string exe = programOf(folder);
    if (!exe.empty() && platform::text::upper(systemPath(exe)) == wanted) ++count;
  }
  ::closedir(proc);
  return count;
}

}  // namespace platform::sys
