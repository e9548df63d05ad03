/*
 * Converts paths between system text and the file system's UTF-8, and finds existing paths whose
 * letter case differs from the one given. The search walks the path part by part, listing a folder
 * only where the exact name is absent.
 */
#include "platform/sys/path.h"

#include "platform/sys/folder.h"
#include "platform/text/cp1251.h"

#include <sys/stat.h>

namespace platform::sys {
namespace {

// lstat does not follow links, so a dangling link still counts as an existing name.
bool exists(const std::string& native) {
  struct stat st;
  return ::lstat(native.c_str(), &st) == 0;
}

}  // namespace

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string nativePath(std::string_view systemPath) {
  std::string out = platform::text::toUtf8(systemPath);
  // Replacing bytes after the conversion cannot damage a character, since UTF-8 uses only bytes
  // above 0x7F in multi-byte sequences.
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string systemPath(std::string_view native, bool* lossless) {
  return platform::text::fromUtf8(native, lossless);
}

std::string resolveNoCase(std::string_view native) {
  if (native.empty() || exists(std::string(native))) return std::string(native);
  std::string done = native.front() == '/' ? "/" : "";
  std::size_t pos = 0;
  bool resolving = true;  // stops at the first part that does not exist
  while (pos < native.size()) {
    const auto end = native.find('/', pos);
    const std::string part(native.substr(pos, end == std::string_view::npos ? end : end - pos));
    pos = end == std::string_view::npos ? native.size() : end + 1;
    if (part.empty()) continue;
    std::string chosen = part;
    if (resolving && part != "." && part != ".." && !exists(done + part)) {
      // Stays false unless a match is found, so the remaining parts are copied without further
      // lookups. With only "/data" present, "/Data/New/x" becomes "/data/New/x".
      resolving = false;
      std::vector<FolderEntry> entries;
      bool lossless = false;
      const std::string wanted = systemPath(part, &lossless);
      if (lossless && listFolder(done.empty() ? "." : done, entries)) {
        for (const auto& e : entries) {
          if (platform::text::equalsNoCase(e.name, wanted)) {
            chosen = e.nativeName;
            resolving = true;
            break;
          }
        }
      }
    }
    done += chosen;
    // Empty parts were skipped, so repeated slashes collapse while a trailing one is kept: "a//b/"
    // gives "a/b/".
    if (pos < native.size() || native.back() == '/') done += '/';
  }
  return done;
}

}  // namespace platform::sys
