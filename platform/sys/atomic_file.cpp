/*
 * Replaces a file through a temporary sibling: the target's folder and name are split off, the
 * bytes are written and flushed under the temporary name, then a rename puts them in place. The
 * first failing step fixes the error text, and later steps are skipped except closing and removing
 * the temporary file. The folder is flushed last, and its outcome does not change the result.
 */
#include "platform/sys/atomic_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::sys {
namespace {

// What open(…, 0666) would give a new file under the process's umask.
constexpr mode_t kNewFileMode = 0666;

std::string systemError(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

mode_t modeFor(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  // The mask can only be read by setting it, so it is put back at once; a mask of 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return kNewFileMode & ~mask;
}

// The rename itself is only durable once the folder is flushed too.
void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool writeAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, since retrying it could loop forever.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string replaceFileAtomically(const std::string& nativePath, std::string_view bytes) {
  const std::size_t slash = nativePath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : nativePath.substr(0, slash);
  const std::string name = slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
  // The temporary file shares the target's folder because rename cannot cross file systems.
  std::string temp = (folder == "/" ? "" : folder) + "/." + name + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return systemError("cannot create a file in", folder);

  std::string error;
  // mkstemp creates the file with mode 0600, so the wanted mode must be set explicitly.
  if (::fchmod(fd, modeFor(nativePath)) != 0 || !writeAllBytes(fd, bytes) || ::fsync(fd) != 0)
    error = systemError("cannot write", temp);
  if (::close(fd) != 0 && error.empty()) error = systemError("cannot write", temp);
  if (error.empty() && ::rename(temp.c_str(), nativePath.c_str()) != 0) error = systemError("cannot replace", nativePath);
  if (!error.empty()) {
    ::unlink(temp.c_str());
    return error;
  }
  syncFolder(folder);
  return {};
}

}  // namespace platform::sys
