/*
 * Puts staged files in place as one step that can be undone, and settles what an interrupted run
 * left behind. Install checks the items, writes the journal, links the old files into the backup
 * tree, renames the staged copies over them and then drops journal and backups; an error after the
 * journal is written goes to rollBack. Recover reads the same journal at a later start and either
 * finishes the clean-up or calls rollBack. The order carries the guarantee: each stage is synced
 * before the next one relies on it, and the journal exists for as long as the backups may be
 * needed.
 */
#include "updater/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/sys/atomic_file.h"
#include "updater/file_ops.h"
#include "updater/update_hash.h"

namespace fs = std::filesystem;

namespace updater {
namespace {

// Recover refuses a journal whose first line is not exactly this, so changing the text makes
// journals already on disk unreadable.
constexpr char kJournalHeader[] = "qelvarru install journal 1";

// Works on the text alone: "update/carts/a.z" gives "update/carts", and a name without "/" gives
// ".".
std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// lstat does not follow links, so a symbolic link does not count as a file here, even when it
// points to one.
bool isFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A journal path stays inside the program folder: relative, no "." or ".." parts, nothing that
// would break the journal's lines.
bool safeRelative(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find_first_of("\t\r\n") != std::string::npos) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // An empty part means a doubled or trailing "/". "carts/CA0001.z" is checked as "carts" and
    // then "CA0001.z"; "carts/../x" fails at its second part.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

std::string failure(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + std::strerror(error);
}

}  // namespace

// The bytes are synced before the call returns, which writeJournal relies on when it renames the
// file afterwards. The first error is the one reported, and the descriptor is closed on failure
// too.
int InstallFs::writeFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int error = 0;
  // Zero means success to the callers, so a failure that left errno at 0 is reported as EIO.
  if (!platform::sys::writeAllBytes(fd, bytes)) error = errno ? errno : EIO;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}
int InstallFs::rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}
// Unlike rename, link fails when `to` already exists; Install therefore clears old backups before
// it makes new ones.
int InstallFs::link(const std::string& from, const std::string& to) {
  return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}
int InstallFs::unlink(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }
int InstallFs::chmod(const std::string& path, mode_t mode) { return ::chmod(path.c_str(), mode) == 0 ? 0 : errno; }
// A folder that already exists is no error.
int InstallFs::makeFolders(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return ec ? ec.value() : 0;
}
int InstallFs::syncFolder(const std::string& folder) { return mdlFileSystem::SyncFolder(folder) ? 0 : (errno ? errno : EIO); }
bool InstallFs::canOpenForWrite(const std::string& path) {
  if (mdlFileSystem::CanOpenForWrite(path)) return true;
  // A program file that is running refuses writers (ETXTBSY) but is replaced by a rename all the
  // same: it counts as replaceable.
  return errno == ETXTBSY;
}
bool InstallFs::folderTakesNewFile(const std::string& folder) {
  // Asked by trying: permissions, read-only mounts and ACLs all answer the same way.
  std::string probe = folder + "/.qelvarru-write-test.XXXXXX";
  // mkstemp writes the name it chose over the X's in `probe`, which is why the string must be
  // writable and can be used for the unlink.
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

InstallFs& realInstallFs() {
  static InstallFs real;
  return real;
}

// The closing "/" lets full() join paths by appending, and gives the folder loops their stop:
// parentOf of a direct child is one character shorter than root_. `fs` is kept by reference and
// must outlive this object.
Installation::Installation(std::string programFolder, InstallFs& fs) : root_(std::move(programFolder)), fs_(fs) {
  if (root_.empty() || root_.back() != '/') root_ += '/';
}

std::string Installation::journalPath() const { return root_ + "update/.install"; }
std::string Installation::backupRoot() const { return root_ + "update/.previous/"; }

// A name without "/" works as well, since npos + 1 is 0. The comparison is exact in case, so
// "Updater" would get 0644.
mode_t Installation::NewFileMode(const std::string& installed) {
  const std::string name = installed.substr(installed.rfind('/') + 1);
  return name == "qelvarru" || name == "updater" ? 0755 : 0644;
}

// Folders are collected in a set, so each is probed once however many files go into it. The path
// returned is the full one, not the item's relative one.
std::string Installation::WriteTest(const std::vector<InstallItem>& items) const {
  std::set<std::string> folders;
  for (const InstallItem& item : items) {
    const std::string path = full(item.installed);
    if (isFile(path) && !fs_.canOpenForWrite(path)) return path;
    // Climbs to the nearest folder that exists. With root "/p/" and "html/img/a.png", where html
    // is missing, it goes "/p/html/img", "/p/html", "/p" and stops there, as "/p" is shorter than
    // the root.
    std::string folder = parentOf(path);
    std::error_code ec;
    while (!fs::is_directory(folder, ec) && folder.size() > root_.size()) folder = parentOf(folder);
    folders.insert(folder);
  }
  for (const std::string& folder : folders)
    if (!fs_.folderTakesNewFile(folder)) return folder;
  return {};
}

// On an error return no journal is meant to stand, because Install then leaves without rolling
// back. The synced temporary file and the rename mean a reader finds a whole journal or none.
std::string Installation::writeJournal(const std::vector<InstallItem>& items) {
  std::string text = std::string(kJournalHeader) + "\n";
  for (const InstallItem& item : items)
    text += item.hash + "\t" + (item.existed ? "1" : "0") + "\t" + item.installed + "\t" + item.staged + "\n";
  const std::string journal = journalPath();
  const std::string temp = journal + ".new";
  if (const int e = fs_.makeFolders(parentOf(journal))) return failure("cannot create", parentOf(journal), e);
  if (const int e = fs_.writeFile(temp, text)) {
    fs_.unlink(temp);
    return failure("cannot write", temp, e);
  }
  if (const int e = fs_.rename(temp, journal)) {
    fs_.unlink(temp);
    return failure("cannot write", journal, e);
  }
  if (const int e = fs_.syncFolder(parentOf(journal))) {
    // The rename has already taken effect here. Left in place, the journal would make the next
    // Recover act on an install that never began.
    fs_.unlink(journal);
    return failure("cannot flush", parentOf(journal), e);
  }
  return {};
}

// The items are taken by value because `existed` is filled in here. Up to the end of writeJournal
// no program file has been touched, so errors simply return.
std::string Installation::Install(std::vector<InstallItem> items) {
  if (items.empty()) return {};
  for (InstallItem& item : items) {
    if (!safeRelative(item.installed) || !safeRelative(item.staged))
      return "a path the installation cannot take: " + item.installed;
    std::error_code ec;
    if (fs::is_directory(full(item.installed), ec)) return "a folder stands where a file goes: " + item.installed;
    // Must be settled before the renames, since afterwards a file stands there either way.
    // rollBack uses it to choose between restoring and leaving the place empty.
    item.existed = isFile(full(item.installed));
  }
  // A stale backup tree belongs to no journal (Recover found none): nothing in it is needed.
  std::error_code ec;
  fs::remove_all(backupRoot(), ec);
  if (std::string error = writeJournal(items); !error.empty()) return error;

  // From here a journal is on disk, so failures no longer return: they set `error`, the remaining
  // loops stop on it, and rollBack runs below.
  std::string error;
  std::set<std::string> backupFolders, folders;
  for (const InstallItem& item : items) {
    if (!item.existed) continue;
    const std::string backup = backupRoot() + item.installed;
    if (const int e = fs_.makeFolders(parentOf(backup))) {
      error = failure("cannot create", parentOf(backup), e);
      break;
    }
    // A second name for the same file: no bytes are copied and the installed path is never
    // missing. The later rename replaces only the installed name, so the backup keeps the old
    // content.
    if (const int e = fs_.link(full(item.installed), backup)) {
      error = failure("cannot keep", full(item.installed), e);
      break;
    }
    backupFolders.insert(parentOf(backup));
  }
  // The backup names must be on disk before the first rename, or a power cut could leave a new
  // file with no old one to return to.
  for (const std::string& folder : backupFolders) {
    if (!error.empty()) break;
    if (const int e = fs_.syncFolder(folder)) error = failure("cannot flush", folder, e);
  }
  for (const InstallItem& item : items) {
    if (!error.empty()) break;
    const std::string installed = full(item.installed), staged = full(item.staged);
    mode_t mode = NewFileMode(item.installed);
    struct stat st;
    // An installed file with mode 0640 passes 0640 on to its replacement; the mask drops the file
    // type bits.
    if (item.existed && ::stat(installed.c_str(), &st) == 0) mode = st.st_mode & 07777;
    // Set before the rename, so the file never appears under its installed name with the wrong
    // mode.
    if (const int e = fs_.chmod(staged, mode)) {
      error = failure("cannot set the mode of", staged, e);
      break;
    }
    if (const int e = fs_.makeFolders(parentOf(installed))) {
      error = failure("cannot create", parentOf(installed), e);
      break;
    }
    if (const int e = fs_.rename(staged, installed)) {
      error = failure("cannot replace", installed, e);
      break;
    }
    // A rename changes both the folder it leaves and the one it enters, so both are synced.
    folders.insert(parentOf(installed));
    folders.insert(parentOf(staged));
    // `item` refers into the vector, so the address difference is its index: the third item gives
    // 2 + 1 = 3 done.
    if (progress) progress(static_cast<std::size_t>(&item - items.data()) + 1, items.size());
  }
  for (const std::string& folder : folders) {
    if (!error.empty()) break;
    if (const int e = fs_.syncFolder(folder)) error = failure("cannot flush", folder, e);
  }
  if (!error.empty()) {
    const std::string undo = rollBack(items);
    return undo.empty() ? error : error + "; " + undo;
  }
  // Installed and durable: the journal goes first, so a stop from here on never rolls back.
  if (fs_.unlink(journalPath()) == 0) fs_.syncFolder(parentOf(journalPath()));
  dropBackups(items);
  return {};
}

// Goes by what is on disk for each item, not by how far Install got. That lets Recover call it
// after a kill, and lets it run again after a failed try.
std::string Installation::rollBack(const std::vector<InstallItem>& items) {
  std::set<std::string> folders;
  std::string error;
  // Keeps the first failure only; the loop carries on, so one stuck file does not stop the others
  // from being restored.
  auto note = [&error](const std::string& what) {
    if (error.empty()) error = what;
  };
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const std::string installed = full(it->installed), staged = full(it->staged);
    const std::string backup = backupRoot() + it->installed;
    // Renamed already when the staged copy is gone and the installed file holds the new bytes.
    if (!isFile(staged) && isFile(installed) && GetUpdateHashForFile(installed) == it->hash) {
      // Moving the new file back keeps the staged copy for another try. It has to happen before
      // the backup is renamed to the installed path, which would overwrite the new bytes.
      fs_.makeFolders(parentOf(staged));
      if (const int e = fs_.rename(installed, staged)) note(failure("cannot move back", installed, e));
      folders.insert(parentOf(staged));
    }
    if (it->existed && isFile(backup)) {
      // Over a link to the same file rename does nothing; the unlink below then drops the backup.
      if (const int e = fs_.rename(backup, installed)) note(failure("cannot restore", installed, e));
      if (isFile(backup) && isFile(installed)) fs_.unlink(backup);
    }
    if (!it->existed) {
      // Folders made for new files go again (rmdir takes only empty ones).
      std::string folder = parentOf(installed);
      while (folder.size() > root_.size() && ::rmdir(folder.c_str()) == 0) folder = parentOf(folder);
      // The loop stops at the first folder it could not or may not remove; that is the one whose
      // entries changed.
      folders.insert(folder);
    } else {
      folders.insert(parentOf(installed));
    }
  }
  for (const std::string& folder : folders) {
    std::error_code ec;
    // A folder noted for one item may have been removed while a later item was undone.
    if (!fs::is_directory(folder, ec)) continue;
    if (const int e = fs_.syncFolder(folder)) note(failure("cannot flush", folder, e));
  }
  if (!error.empty()) return error;  // the journal stays: the next start tries again
  if (fs_.unlink(journalPath()) == 0) fs_.syncFolder(parentOf(journalPath()));
  std::error_code ec;
  fs::remove_all(backupRoot(), ec);
  return {};
}

// Failures are ignored: without a journal, leftovers are cleared by the next Recover or Install.
void Installation::dropBackups(const std::vector<InstallItem>& items) {
  for (const InstallItem& item : items)
    if (item.existed) fs_.unlink(backupRoot() + item.installed);
  std::error_code ec;
  fs::remove_all(backupRoot(), ec);
}

// Meant to run before Install, which discards the backup tree. An unreadable journal gives Failed
// before any file is moved.
Installation::Recovery Installation::Recover(std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return Recovery::Failed;
  };
  std::ifstream in(journalPath(), std::ios::binary);
  if (!in) {
    std::error_code ec;
    fs::remove_all(backupRoot(), ec);  // left by a stop after the journal went
    // Left by a stop before the journal's rename, so no program file had changed yet.
    fs_.unlink(journalPath() + ".new");
    return Recovery::None;
  }
  std::string line;
  if (!std::getline(in, line) || line != kJournalHeader) return fail("the install journal cannot be read");
  std::vector<InstallItem> items;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    InstallItem item;
    std::string existed;
    if (!std::getline(fields, item.hash, '\t') || !std::getline(fields, existed, '\t') ||
        !std::getline(fields, item.installed, '\t') || !std::getline(fields, item.staged) || item.hash.size() != 32 ||
        (existed != "0" && existed != "1") || !safeRelative(item.installed) || !safeRelative(item.staged))
      return fail("the install journal cannot be read");
    // One bad line refuses the whole journal, because rolling back only the readable items would
    // leave a mix of versions.
    item.existed = existed == "1";
    items.push_back(std::move(item));
  }
  // getline also stops on a read error, which only eof() tells from the real end. Install writes
  // no journal for an empty list, so one without items is damaged.
  if (!in.eof() || items.empty()) return fail("the install journal cannot be read");

  // One file without its new bytes is enough to roll back: with two items and only the first
  // renamed, the second one's hash differs.
  bool complete = true;
  for (const InstallItem& item : items) {
    const std::string installed = full(item.installed);
    if (!isFile(installed) || GetUpdateHashForFile(installed) != item.hash) {
      complete = false;
      break;
    }
  }
  if (complete) {
    // The backups are dropped only once the journal is gone; if it cannot be removed, both stay
    // for the next start.
    if (const int e = fs_.unlink(journalPath())) return fail(failure("cannot remove", journalPath(), e));
    fs_.syncFolder(parentOf(journalPath()));
    dropBackups(items);
    return Recovery::Completed;
  }
  const std::string undo = rollBack(items);
  if (!undo.empty()) return fail(undo);
  return Recovery::RolledBack;
}

}  // namespace updater
