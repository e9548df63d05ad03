#include "platform/sys/process_list.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace platform::sys {
namespace {

std::string programOf(const std::string& folder) {
  char buf[4096];
  const ssize_t n = ::readlink((folder + "/exe").c_str(), buf, sizeof buf - 1);
  if (n > 0) {
    std::string_view link(buf, static_cast<std::size_t>(n));
    // The kernel marks a replaced or deleted program file this way; the name is still the one run.
    constexpr std::string_view kDeleted = " (deleted)";
    if (link.size() > kDeleted.size() && link.substr(link.size() - kDeleted.size()) == kDeleted)
      link.remove_suffix(kDeleted.size());
    return std::string(link);
  }
  std::ifstream cmdline(folder + "/cmdline", std::ios::binary);
  std::string argv0;
  std::getline(cmdline, argv0, '\0');
  return argv0;
}

bool alive(pid_t id) {
  // A process that ended but is not yet reaped by its parent (a zombie) counts as ended; reaping is
  // its parent's business.
  if (::kill(id, 0) != 0) return errno == EPERM;
  std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

}  // namespace

std::vector<ProcessEntry> listProcesses() {
  std::vector<ProcessEntry> out;
  DIR* proc = ::opendir("/proc");
  if (!proc) return out;
  while (const dirent* d = ::readdir(proc)) {
    const std::string_view name = d->d_name;
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      continue;
    const std::string folder = "/proc/" + std::string(name);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) continue;  // ended meanwhile
    ProcessEntry e;
    e.id = static_cast<pid_t>(std::strtol(std::string(name).c_str(), nullptr, 10));
    e.program = programOf(folder);
    e.owner = st.st_uid;
    out.push_back(std::move(e));
  }
  ::closedir(proc);
  std::sort(out.begin(), out.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.id < b.id; });
  return out;
}

bool terminateProcess(pid_t id, int graceMs) {
  if (id <= 0) return false;
  struct stat st;
  if (::stat(("/proc/" + std::to_string(id)).c_str(), &st) != 0 || st.st_uid != ::getuid()) return false;
  if (::kill(id, SIGTERM) != 0) return false;
  // Poll in small steps: most programs end well within the grace time.
  constexpr int kStepMs = 10;
  for (int waited = 0; waited < graceMs; waited += kStepMs) {
    if (!alive(id)) return true;
    const timespec step{0, kStepMs * 1'000'000L};
    ::nanosleep(&step, nullptr);
  }
  if (alive(id)) ::kill(id, SIGKILL);
  return true;
}

}  // namespace platform::sys
