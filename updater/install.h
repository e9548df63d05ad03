#pragma once
// Putting verified staged files in place so that a fault at any moment (a kill, a full disk, a
// file that cannot be replaced) leaves either the previous version or the new one, never a mix:
//
//   1. the journal update/.install (each file's installed path, staged path, new update hash and
//      whether a file stood there) is written beside, synced and renamed into place;
//   2. every installed file is hard-linked to update/.previous/<path>, the backups' folders synced;
//   3. every staged copy takes the replaced file's mode bits and is renamed over it (atomic);
//      the folders are synced;
//   4. the journal and the backups go.
//
// A failure in 1–3 rolls back at once: new files go back to update/, backups to their places.
// A journal found at the next start is settled by Recover: when every journal file already holds
// its new hash the install is finished, otherwise it is rolled back.
//
// Paths here are native (UTF-8 on disk).

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace updater {

// Every change the installation makes goes through here, so that tests can make any single write,
// rename or sync fail (or stop the process there) without hooks in the program.
class InstallFs {
 public:
  virtual ~InstallFs() = default;
  // 0 on success, else an errno value.
  virtual int writeFile(const std::string& path, const std::string& bytes);  // created, written, synced
  virtual int rename(const std::string& from, const std::string& to);
  virtual int link(const std::string& from, const std::string& to);
  virtual int unlink(const std::string& path);
  virtual int chmod(const std::string& path, mode_t mode);
  virtual int makeFolders(const std::string& folder);
  virtual int syncFolder(const std::string& folder);
  // The write test's two questions: can the file be opened for writing, can the folder take a new
  // file (true when so).
  virtual bool canOpenForWrite(const std::string& path);
  virtual bool folderTakesNewFile(const std::string& folder);
};
InstallFs& realInstallFs();

struct InstallItem {
  std::string installed;  // relative to the program folder, "/" separators
  std::string staged;     // relative to the program folder (under update/)
  std::string hash;       // the new file's update hash
  bool existed = false;   // filled by Install
};

class Installation {
 public:
  // `programFolder`: native, with or without a trailing "/".
  Installation(std::string programFolder, InstallFs& fs);

  // Every existing installed file opens for writing and every target folder (or, for a folder
  // still to be made, its nearest existing ancestor) takes a new file. Empty when so, else the
  // first path that does not.
  std::string WriteTest(const std::vector<InstallItem>& items) const;

  // Journal, backups, renames, syncs; rolls back on any failure. Empty on success, else why not.
  std::string Install(std::vector<InstallItem> items);

  enum class Recovery { None, Completed, RolledBack, Failed };
  // Settles a journal left by an interrupted Install.
  Recovery Recover(std::string* error = nullptr);

  // Told after each file is in place (done, total).
  std::function<void(std::size_t, std::size_t)> progress;

  std::string journalPath() const;
  std::string backupRoot() const;

  // The mode a file takes when none stood in its place.
  static mode_t NewFileMode(const std::string& installed);

 private:
  std::string full(const std::string& relative) const { return root_ + relative; }
  std::string writeJournal(const std::vector<InstallItem>& items);
  // Undoes the first `renamed` renames and removes every backup made; the journal goes last.
  std::string rollBack(const std::vector<InstallItem>& items);
  void dropBackups(const std::vector<InstallItem>& items);

  std::string root_;  // ends in "/"
  InstallFs& fs_;
};

}  // namespace updater
