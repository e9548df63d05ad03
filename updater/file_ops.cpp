/*
 * Reads, replaces and finds files, and looks up or ends processes by program name. For a
 * replacement meant to survive a power loss the order is WriteFileBeside, FlushFile on the new
 * file, then SyncFolder on its folder, because the first step does not wait for the disk. File
 * searches compare lower-cased names through Like; process searches compare upper-cased last path
 * parts. The functions share no state.
 */
#include "updater/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/sys/atomic_file.h"
#include "platform/sys/folder.h"
#include "platform/sys/path.h"
#include "platform/sys/process_list.h"
#include "platform/text/cp1251.h"

namespace mdlFileSystem {

// The caller's vector is replaced only after the whole file has been read; on failure it keeps its
// old content. An empty file succeeds with an empty vector.
bool ReadFileBytes(std::string_view path, std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(platform::sys::nativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<std::uint8_t> out;
  std::uint8_t piece[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    // A signal interrupted the read before any data came; that is no error, so it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.insert(out.end(), piece, piece + n);
  }
  ::close(fd);
  bytes = std::move(out);
  return true;
}

// Tells whether a file could be replaced or created here without changing it: the open neither
// truncates nor creates. On Linux a program that is currently running fails this open with
// ETXTBSY.
bool CanOpenForWrite(std::string_view path) {
  const std::string native = platform::sys::nativePath(path);
  struct stat st;
  // A path that does not exist has nothing blocking it, so it counts as writable; other stat
  // errors do not.
  if (::stat(native.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  if (S_ISDIR(st.st_mode)) return true;  // not a file
  const int fd = ::open(native.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Returns an empty string on success, otherwise the error text. The bytes go to a temporary file
// that is renamed over the target, so readers see either the old content or the complete new one.
std::string WriteFileBeside(const std::string& nativePath, std::string_view bytes) {
  const std::size_t slash = nativePath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : nativePath.substr(0, slash);
  const std::string name = slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
  // For "/a/b.txt" this is "/a/.b.txt.XXXXXX", where mkstemp fills in the X's. It must be in the
  // target's folder, since rename cannot cross file systems.
  std::string temp = folder + "/." + name + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return "cannot create a file in " + folder + ": " + std::strerror(errno);
  std::string error;
  if (!platform::sys::writeAllBytes(fd, bytes)) error = "cannot write " + temp + ": " + std::strerror(errno);
  // Start writing the bytes out now, without waiting: FlushFile later finds them on their way.
  if (error.empty()) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  // close runs first in the condition, so the descriptor is released even after an earlier error,
  // and that earlier message is kept.
  if (::close(fd) != 0 && error.empty()) error = "cannot write " + temp + ": " + std::strerror(errno);
  if (error.empty() && ::rename(temp.c_str(), nativePath.c_str()) != 0)
    error = "cannot replace " + nativePath + ": " + std::strerror(errno);
  if (!error.empty()) ::unlink(temp.c_str());
  return error;
}

// A read-only descriptor is enough: fdatasync writes out the file's pending data whichever
// descriptor wrote it.
bool FlushFile(const std::string& nativePath) {
  const int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fdatasync(fd) == 0;
  ::close(fd);
  return ok;
}

// A rename changes the folder, not the file, so the folder needs its own fsync for the new name to
// last.
bool SyncFolder(const std::string& nativeFolder) {
  const int fd = ::open(nativeFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Matches the whole text, case-sensitively: "?" is one character, "#" a digit, "*" any run,
// "[a-c]" a set and "[!a-c]" its opposite.
bool Like(std::string_view text, std::string_view pattern) {
  // Iterative matching with one remembered "*": linear in practice, no recursion on hostile input.
  std::size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
  auto one = [&](std::size_t& pi, char c) -> bool {  // matches one pattern element; advances pi
    const char pc = pattern[pi];
    if (pc == '?') return ++pi, true;
    if (pc == '#') return ++pi, c >= '0' && c <= '9';
    if (pc == '[') {
      const std::size_t close = pattern.find(']', pi + 1);
      // Without a closing bracket, "[" stands for itself.
      if (close == std::string_view::npos) return ++pi, c == '[';
      std::size_t i = pi + 1;
      const bool negate = i < close && pattern[i] == '!';
      if (negate) ++i;
      bool hit = false;
      for (; i < close; ++i) {
        // A range needs a character on both sides of the "-"; in "[a-]" the "-" is an ordinary
        // member. The unsigned comparison keeps bytes above 127 after the ASCII letters.
        if (i + 2 < close && pattern[i + 1] == '-') {
          hit |= static_cast<unsigned char>(c) >= static_cast<unsigned char>(pattern[i]) &&
                 static_cast<unsigned char>(c) <= static_cast<unsigned char>(pattern[i + 2]);
          i += 2;
        } else {
          hit |= c == pattern[i];
        }
      }
      pi = close + 1;
      return hit != negate;
    }
    return ++pi, c == pc;
  };
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starT = t;
      continue;
    }
    std::size_t next = p;
    if (p < pattern.size() && one(next, text[t])) {
      p = next;
      ++t;
      continue;
    }
    // On a mismatch the last "*" takes one more character and matching resumes after it. For "aab"
    // and "*ab", the second "a" fails against "b", so the star takes the first "a" and "ab" then
    // fits.
    if (starP == std::string_view::npos) return false;
    p = starP;
    t = ++starT;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

bool anyLike(const std::string& name, const std::vector<std::string>& patterns) {
  for (const auto& p : patterns)
    if (Like(name, p)) return true;
  return false;
}

// Expects a folder ending in a separator and lower-cased patterns. A folder's own files come
// before those of its subfolders, and a folder that cannot be listed is skipped.
void search(std::vector<std::string>& found, const std::string& folder, const std::vector<std::string>& include,
            const std::vector<std::string>& exclude) {
  std::vector<platform::sys::FolderEntry> entries;
  if (!platform::sys::listFolder(platform::sys::nativePath(folder), entries)) return;
  for (const auto& e : entries) {
    if (e.isFolder) continue;
    const std::string lower = platform::text::lower(e.name);
    // An empty include list admits every file, and exclusion wins over inclusion. Folder names are
    // not tested against the patterns.
    if (!include.empty() && !anyLike(lower, include)) continue;
    if (!exclude.empty() && anyLike(lower, exclude)) continue;
    found.push_back(folder + e.name);
  }
  for (const auto& e : entries) {
    // Linked folders are not entered, so a link to a parent cannot make the recursion endless.
    if (!e.isFolder || e.isLink || e.name == "pagefile.sys") continue;
    search(found, folder + e.name + platform::sys::kSeparator, include, exclude);
  }
}

std::vector<std::string> lowered(const std::vector<std::string>& patterns) {
  std::vector<std::string> out;
  for (const auto& p : patterns) out.push_back(platform::text::lower(p));
  return out;
}

}  // namespace

void FindFilesRecursive(std::vector<std::string>& found, std::string_view folder,
                        const std::vector<std::string>& include, const std::vector<std::string>& exclude) {
  found.clear();
  std::string start(folder);
  if (start.empty() || !platform::sys::isSeparator(start.back())) start += platform::sys::kSeparator;
  search(found, start, lowered(include), lowered(exclude));
}

}  // namespace mdlFileSystem

namespace mdlProcess {
namespace {

std::string_view lastPart(std::string_view path) {
  const auto at = path.find_last_of("/\\");
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

}  // namespace

// Returns 0 when nothing matches or the name is empty. Unlike KillProcessByName, it can return
// another user's process or the calling one.
pid_t ProcessIdByName(std::string_view program) {
  const std::string wanted = platform::text::upper(lastPart(program));
  if (wanted.empty()) return 0;
  for (const auto& p : platform::sys::listProcesses()) {
    if (platform::text::upper(platform::sys::systemPath(lastPart(p.program))) == wanted) return p.id;
  }
  return 0;
}

void KillProcessByName(std::string_view program) {
  const std::string wanted = platform::text::upper(lastPart(program));
  if (wanted.empty()) return;
  const uid_t me = ::getuid();
  // The first of this user's processes: another user's cannot be ended anyway, and must not hide ours.
  for (const auto& p : platform::sys::listProcesses()) {
    // Skipping its own id lets a program pass its own name and end another copy instead of itself.
    if (p.owner != me || p.id == ::getpid()) continue;
    if (platform::text::upper(platform::sys::systemPath(lastPart(p.program))) != wanted) continue;
    platform::sys::terminateProcess(p.id, 1000);
    return;
  }
}

}  // namespace mdlProcess
