/*
 * Lists a folder into sorted entries and matches names against wildcard patterns. Each name is
 * converted to system text first, and that text decides whether the entry is kept and where it
 * sorts, while the native name is used for the file system calls.
 */
#include "platform/sys/folder.h"

#include "platform/sys/path.h"
#include "platform/text/cp1251.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace platform::sys {

bool listFolder(std::string_view nativeFolder, std::vector<FolderEntry>& out) {
  out.clear();
  const std::string folder(nativeFolder.empty() ? "." : nativeFolder);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  while (const dirent* d = ::readdir(dir)) {
    const std::string_view native = d->d_name;
    if (native == "." || native == "..") continue;
    bool lossless = false;
    FolderEntry e;
    e.name = systemPath(native, &lossless);
    if (!lossless || e.name.find('\\') != std::string::npos) continue;
    e.nativeName = std::string(native);
    e.hidden = native.front() == '.';
    const std::string full = prefix + e.nativeName;
    struct stat st;
    // lstat looks at the link itself and stat at what it leads to, so a dangling link has isLink
    // true and isFolder false.
    e.isLink = ::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    e.isFolder = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    out.push_back(std::move(e));
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) {
    const int c = platform::text::compareNoCase(a.name, b.name);
    // Names that differ only in case compare equal, so the native bytes break the tie and keep the
    // order fixed.
    return c != 0 ? c < 0 : a.nativeName < b.nativeName;
  });
  return true;
}

bool matchesWildcard(std::string_view name, std::string_view pattern) {
  if (pattern == "*.*") pattern = "*";
  // Greedy match with one back-track point: the last "*" seen.
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || platform::text::toLower(static_cast<unsigned char>(pattern[p])) ==
                                         platform::text::toLower(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the last "*" takes one more character and matching resumes after it. For
      // "aab" against "*ab", "b" fails on the second "a", so the star takes the first "a" and "ab"
      // matches the rest.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace platform::sys
