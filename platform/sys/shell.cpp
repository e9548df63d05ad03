#include "platform/sys/shell.h"

#include "platform/sys/path.h"
#include "platform/text/cp1251.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <optional>

namespace platform::sys {
namespace {

constexpr std::array kAllowedSchemes = {"http", "https", "mailto"};
// The desktop's opener for web addresses and documents.
constexpr const char* kOpener = "xdg-open";

Launcher& launcher() {
  static Launcher l;
  return l;
}

// The scheme of a URL ("http" of "http://…"); empty for a path. One letter before ":" is a drive
// letter, not a scheme.
std::string_view schemeOf(std::string_view target) {
  const auto colon = target.find(':');
  if (colon == std::string_view::npos || colon < 2) return {};
  if (!std::isalpha(static_cast<unsigned char>(target.front()))) return {};
  for (char c : target.substr(0, colon))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  return target.substr(0, colon);
}

bool launch(const std::vector<std::string>& argv, const std::string& folder) {
  return launcher() ? launcher()(argv, folder) : launchDetached(argv, folder);
}

}  // namespace

void setLauncher(Launcher l) { launcher() = std::move(l); }

bool launchDetached(const std::vector<std::string>& argv, const std::string& nativeFolder) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // The grandchild reports a failed exec through this pipe; a successful exec closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    // The middle process leaves at once, so the started program is nobody's child here.
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    if (!nativeFolder.empty() && ::chdir(nativeFolder.c_str()) != 0) {
      // An unusable folder is ignored, as documented.
    }
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) ::dup2(devNull, 0);
    ::execvp(args[0], args.data());
    const int err = errno;
    [[maybe_unused]] auto written = ::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  int err = 0;
  ssize_t n;
  do n = ::read(report[0], &err, sizeof err);
  while (n < 0 && errno == EINTR);
  ::close(report[0]);
  return n == 0;
}

namespace {

struct LocalTarget {
  std::filesystem::path path;
  std::string folder;  // native, "" when none or not a folder
  struct stat st {};
};

// Relative paths count from the working folder; made absolute so that no path can pass for an
// option of the opener.
std::optional<LocalTarget> localTarget(const ShellRequest& request) {
  if (request.target.empty()) return std::nullopt;
  LocalTarget t;
  t.folder = nativePath(request.folder);
  struct stat st;
  if (t.folder.empty() || ::stat(t.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) t.folder.clear();
  t.path = resolveNoCase(nativePath(request.target));
  std::error_code ec;
  if (t.path.is_relative()) t.path = std::filesystem::absolute(t.folder.empty() ? t.path : t.folder / t.path, ec);
  if (ec || ::stat(t.path.c_str(), &t.st) != 0) return std::nullopt;
  return t;
}

}  // namespace

ShellResult shellOpen(const ShellRequest& request) {
  const std::string_view scheme = schemeOf(request.target);
  if (!scheme.empty()) {
    for (const char* allowed : kAllowedSchemes)
      if (platform::text::equalsNoCase(scheme, allowed))
        return launch({kOpener, platform::text::toUtf8(request.target)}, {}) ? ShellResult::Started : ShellResult::Failed;
    return ShellResult::Refused;
  }
  const auto target = localTarget(request);
  if (!target) return ShellResult::Failed;
  return launch({kOpener, target->path.string()}, target->folder) ? ShellResult::Started : ShellResult::Failed;
}

ShellResult startProgram(const ShellRequest& request) {
  if (!schemeOf(request.target).empty()) return ShellResult::Refused;
  const auto target = localTarget(request);
  if (!target || !S_ISREG(target->st.st_mode) || ::access(target->path.c_str(), X_OK) != 0) return ShellResult::Failed;
  std::vector<std::string> argv{target->path.string()};
  for (const auto& a : request.arguments) argv.push_back(platform::text::toUtf8(a));
  return launch(argv, target->folder) ? ShellResult::Started : ShellResult::Failed;
}

}  // namespace platform::sys
