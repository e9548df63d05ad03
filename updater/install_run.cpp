/*
 * Installs the checked files of an update run and, when the updater itself is among them, swaps
 * that program in three steps spread over separate processes. Control moves by timer callbacks
 * rather than loops: each step sets a waiting caption, asks the scheduler for another call in 250
 * ms and returns. Those callbacks capture `this`, so both classes must outlive their pending
 * timers. The processes of a self-replacement share no memory; they pass the window position as
 * arguments and the expected hash in update/.selfupdate. The last one decides between success and
 * failure by comparing the installed program with that hash.
 */
#include "updater/install_run.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <regex>
#include <thread>

#include "main/shell/settings_keys.h"
#include "platform/sys/path.h"
#include "platform/sys/process_list.h"
#include "platform/sys/shell.h"
#include "platform/text/cp1251.h"
#include "updater/file_ops.h"
#include "updater/update_hash.h"

namespace fs = std::filesystem;

namespace updater {
namespace {

// The staging folder's subfolders that the installed files left empty, deepest first (rmdir takes
// only empty ones); the staging folder itself stays for the run's lock.
void RemoveEmptyFolders(const std::string& staging) {
  // The paths are collected before anything is removed, so the walk never runs over folders that
  // are vanishing. Symbolic links are left out.
  std::vector<std::string> folders;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path().string());
  // A folder's path is longer than its parent's, so sorting by falling length puts "a/b" before
  // "a", and a parent emptied by removing its child can go in the same pass.
  std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const auto& folder : folders) ::rmdir(folder.c_str());
}

constexpr int kStepMs = 250;
constexpr int kQuitSteps = 20;  // the main program polls `command` every 2 s
constexpr int kEndSteps = 4;

// Gives one spelling of a folder for the exact path comparison in ProgramProcesses.
// weakly_canonical also accepts a path whose tail does not exist; on an error the folder is used
// as given. The result ends in "/", so a file name can be appended directly.
std::string canonicalFolder(const std::string& folder) {
  std::error_code ec;
  std::string path = fs::weakly_canonical(folder, ec).string();
  if (ec) path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Sends `signal` to the processes and waits briefly for those killed outright to leave /proc.
void signalAll(const std::vector<pid_t>& ids, int signal) {
  for (const pid_t id : ids) ::kill(id, signal);
}

// Blocks the calling thread, polling every 10 ms, because kill returns before the process has left
// the process list. Nothing is reported on a timeout: callers go on either way.
void awaitGone(const std::string& programFile, int maxMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  while (!ProgramProcesses(programFile).empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// An unreadable file and one over 4096 bytes both give an empty string, which the callers' test
// for exactly 33 bytes then turns down.
std::string readSmallFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (!mdlFileSystem::ReadFileBytes(path, bytes) || bytes.size() > 4096) return {};
  return std::string(bytes.begin(), bytes.end());
}

// The order matters: the bytes are flushed first, then the folder, so that the file's name also
// survives a power loss. The first failure stops the chain. `path` must contain a "/", since the
// folder is cut from it.
bool writeDurably(const std::string& path, std::string_view bytes) {
  return mdlFileSystem::WriteFileBeside(path, bytes).empty() && mdlFileSystem::FlushFile(path) &&
         mdlFileSystem::SyncFolder(path.substr(0, path.rfind('/')));
}

std::string twips(int value) { return std::to_string(value); }

}  // namespace

std::string WaitingCaption(int step) { return std::string(captions::Wait) + std::string(1 + step % 3, '.'); }

std::string LocalStamp(const platform::sys::Clock& clock) {
  const std::int64_t utc = clock.utcMs();
  // The offset is added before the conversion and gmtime_r then splits the sum, so the clock
  // passed in decides the local time and not the time zone of the process.
  const std::time_t local = static_cast<std::time_t>((utc + clock.localOffsetMs(utc)) / 1000);
  std::tm parts{};
  ::gmtime_r(&local, &parts);
  char text[80];
  std::snprintf(text, sizeof text, "%04d.%02d.%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

std::vector<pid_t> ProgramProcesses(const std::string& programFile) {
  std::vector<pid_t> ids;
  const uid_t me = ::getuid();
  // The own process is left out, so a program can look for other instances of itself.
  // `entry.program` must equal the path character for character, hence canonicalFolder at the
  // callers.
  for (const platform::sys::ProcessEntry& entry : platform::sys::listProcesses())
    if (entry.owner == me && entry.id != ::getpid() && entry.program == programFile) ids.push_back(entry.id);
  return ids;
}

bool IsUpdaterCopyName(std::string_view name) {
  // regex_match needs the whole name to fit, so plain "updater" is never taken for a copy, while
  // "updater_2024.01.02_03-04-05_00042" is. The pattern is built once, on the first call.
  static const std::regex pattern(R"(updater_\d{4}\.\d\d\.\d\d_\d\d-\d\d-\d\d_\d{5,})");
  return std::regex_match(name.begin(), name.end(), pattern);
}

void RecordUpdate(const platform::settings::Store& settings, const platform::sys::Clock& clock) {
  settings.saveSetting("qelvarru", "torvel2009", torvel_main::keys::LastWeeklyUpdate, LocalStamp(clock));
}

// ---------------------------------------------------------------------------------------------
// The installation.

FileInstaller::FileInstaller(platform::ui::Scheduler& scheduler, const platform::sys::Clock& clock,
                             InstallEnvironment env)
    : scheduler_(scheduler), clock_(clock), env_(std::move(env)) {
  // Parts left unset get the real implementation; calling an empty std::function would throw.
  if (!env_.fs) env_.fs = &realInstallFs();
  if (!env_.launch) env_.launch = platform::sys::launchDetached;
}

FileInstaller::~FileInstaller() = default;

void FileInstaller::fail() {
  busy_ = false;
  run_->Halt(captions::CannotApply, 1, true);
}

// Keeps a pointer to `run`, which later timer steps use, so the run must live until the
// installation ends.
void FileInstaller::CopyUpdates(UpdaterRun& run) {
  run_ = &run;
  busy_ = true;
  items_.clear();
  self_ = nullptr;
  const std::string root = platform::sys::nativePath(run.setup().programFolder);
  // Turns full paths into paths relative to the program folder: with root "/p/", "/p/carts/a"
  // becomes "carts/a". A path that does not start with root passes through unchanged.
  auto relative = [&root](const std::string& path) {
    return path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
  };
  for (const UpdateFileRecord& r : run.UpdateFiles()) {
    // Only the exact name is the running program's own file; "Updater" is a file like any other.
    if (r.Path == "updater") {
      // Points into the run's own records; SelfReplaceStep1 reads the hash through it after all
      // the waits, so the records must stay in place until then.
      self_ = &r;
      continue;
    }
    items_.push_back(InstallItem{relative(run.InstalledPath(r.Path)), relative(run.StagedPath(r.Path)), r.Hash, false});
  }
  run.Caption(std::string(captions::Applied) + "0%");
  Installation installation(root, *env_.fs);
  // A separate list, so the entry for the temporary copy is tested but never reaches Install.
  std::vector<InstallItem> tested = items_;
  // The copy of a self-replacement is made in the program folder.
  if (self_) tested.push_back(InstallItem{"updater_copy", "", "", false});
  // An empty answer means nothing stands in the way. Testing before the quit request means a
  // folder that cannot be written ends the run while the main program is still untouched.
  if (!installation.WriteTest(tested).empty()) return fail();
  if (run.setup().cartsOnly) return install();
  env_.settings->saveSetting("qelvarsite", "main", "command", "please quit");
  handShake(0);
}

// Steps 0 to 19 each wait 250 ms, 5 s in all, which spans at least two of the main program's 2 s
// polls. The full time is waited even if it quits at once.
void FileInstaller::handShake(int step) {
  if (step == kQuitSteps) {
    // The command is cleared so that the quit request does not outlast this wait.
    env_.settings->saveSetting("qelvarsite", "main", "command", "");
    endMainProgram();
    afterHandShake(0);
    return;
  }
  run_->Caption(WaitingCaption(step));
  scheduler_.callAfter(kStepMs, [this, step] { handShake(step + 1); });
}

void FileInstaller::endMainProgram() {
  // Only this folder's program of this user: another installation's qelvarru is none of ours.
  const std::string program = canonicalFolder(platform::sys::nativePath(run_->setup().programFolder)) + "qelvarru";
  ending_ = ProgramProcesses(program);
  signalAll(ending_, SIGTERM);
}

// Allows 4 × 250 ms = 1 s after SIGTERM for an orderly end before SIGKILL.
void FileInstaller::afterHandShake(int step) {
  if (step == kEndSteps) {
    const std::string program = canonicalFolder(platform::sys::nativePath(run_->setup().programFolder)) + "qelvarru";
    // Listed afresh rather than taken from the earlier list: processes that have ended since are
    // skipped, and an id reused meanwhile is not hit.
    const std::vector<pid_t> still = ProgramProcesses(program);
    signalAll(still, SIGKILL);
    awaitGone(program, 2000);
    install();
    return;
  }
  // Counting on from 20 keeps the dots in rhythm: step 19 shows two (19 % 3 = 1), and this one
  // starts with three (20 % 3 = 2).
  run_->Caption(WaitingCaption(kQuitSteps + step));
  scheduler_.callAfter(kStepMs, [this, step] { afterHandShake(step + 1); });
}

void FileInstaller::install() {
  const std::string root = platform::sys::nativePath(run_->setup().programFolder);
  Installation installation(root, *env_.fs);
  // Asked again: the main program may have held a file, or something changed during the waits.
  if (!installation.WriteTest(items_).empty()) return fail();
  // Integer division rounds down: 1 of 3 files shows 33%, 2 of 3 shows 66%, and 100% appears only
  // with the last file.
  installation.progress = [this](std::size_t done, std::size_t total) {
    run_->Caption(std::string(captions::Applied) + std::to_string(done * 100 / total) + "%");
  };
  const std::string error = installation.Install(items_);
  if (!error.empty()) {
    std::fprintf(stderr, "updater: %s\n", error.c_str());
    return fail();
  }
  // Clean-up and the update stamp come only after Install has succeeded, so a failed run leaves
  // the recorded date as it was.
  run_->DeleteGhostFiles();
  RemoveEmptyFolders(root + "update");
  RecordUpdate(*env_.settings, clock_);
  if (run_->setup().cartsOnly) {
    busy_ = false;
    run_->face().End(0);
    return;
  }
  // busy_ stays set here, as the run is not over until the copy has been started.
  if (self_) return SelfReplaceStep1();
  busy_ = false;
  run_->Halt(captions::Done, 0, false);
}

void FileInstaller::SelfReplaceStep1() {
  const std::string root = platform::sys::nativePath(run_->setup().programFolder);
  // The hash the new program must have, for the copy to check before it replaces anything.
  if (!writeDurably(root + "update/.selfupdate", self_->Hash + "\n")) return fail();

  std::mt19937 random(static_cast<std::mt19937::result_type>(clock_.utcMs()));
  const std::int64_t utc = clock_.utcMs();
  const std::int64_t localMs = utc + clock_.localOffsetMs(utc);
  const double secondsToday = static_cast<double>((localMs / 1000) % 86400);
  // A random share of the seconds since local midnight: at 01:00:00 that is 0 to 3600. The value
  // stays below 86400, and "%05ld" pads it, so 42 becomes "_00042".
  const long number = std::lround(secondsToday * std::uniform_real_distribution<double>(0.0, 1.0)(random));
  std::string stamp = LocalStamp(clock_);  // "yyyy.MM.dd hh:mm:ss"
  // Positions 10, 13 and 16 hold the space and the two colons: "2024.01.02 03:04:05" becomes
  // "2024.01.02_03-04-05". The name must fit IsUpdaterCopyName, or RemoveStep would not find the
  // copy to delete it.
  stamp[10] = '_';
  stamp[13] = '-';
  stamp[16] = '-';
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "_%05ld", number);
  const std::string copy = root + "updater_" + stamp + suffix;

  std::vector<std::uint8_t> self;
  if (!mdlFileSystem::ReadFileBytes(root + "updater", self) ||
      !mdlFileSystem::WriteFileBeside(copy, std::string_view(reinterpret_cast<const char*>(self.data()), self.size()))
           .empty() ||
      ::chmod(copy.c_str(), 0755) != 0) {
    ::unlink(copy.c_str());
    return fail();
  }
  const auto [left, top] = env_.windowPosition();
  // Ending this program after a successful launch is what the copy waits for in waitForOldProgram.
  // If the launch fails, the copy and the hash file are removed again and the run fails.
  scheduler_.callAfter(kStepMs, [this, copy, root, left = left, top = top] {
    if (!env_.launch({copy, "copy", twips(left), twips(top)}, root)) {
      ::unlink(copy.c_str());
      ::unlink((root + "update/.selfupdate").c_str());
      return fail();
    }
    busy_ = false;
    run_->face().End(0);
  });
}

// ---------------------------------------------------------------------------------------------
// Self-replacement, steps 2 and 3.

SelfReplacement::SelfReplacement(std::string programFolder, RunFace& face, platform::ui::Scheduler& scheduler,
                                 InstallEnvironment env)
    : folder_(canonicalFolder(programFolder)), face_(face), scheduler_(scheduler), env_(std::move(env)) {
  if (!env_.launch) env_.launch = platform::sys::launchDetached;
}

void SelfReplacement::finish(std::string_view caption, int code) {
  busy_ = false;
  face_.SetCaption(platform::text::fromUtf8(caption));
  face_.End(code);
}

void SelfReplacement::CopyStep() {
  busy_ = true;
  face_.SetCaption(platform::text::fromUtf8(captions::Wait));
  waitForOldProgram(0);
}

// Goes on as soon as no `updater` of this folder runs; after 20 waits (5 s) the remaining ones are
// killed.
void SelfReplacement::waitForOldProgram(int step) {
  const std::string program = folder_ + "updater";
  const std::vector<pid_t> running = ProgramProcesses(program);
  if (running.empty()) return replace();
  if (step == kQuitSteps) {
    signalAll(running, SIGKILL);
    awaitGone(program, 2000);
    return replace();
  }
  face_.SetCaption(platform::text::fromUtf8(WaitingCaption(step)));
  scheduler_.callAfter(kStepMs, [this, step] { waitForOldProgram(step + 1); });
}

void SelfReplacement::replace() {
  const std::string installed = folder_ + "updater", staged = folder_ + "update/updater";
  const std::string expected = readSmallFile(selfUpdatePath());
  const auto [left, top] = env_.windowPosition();
  const std::vector<std::string> next = {installed, "remove", twips(left), twips(top)};
  // The size is tested first because back() on an empty string is undefined. Once the hash file is
  // deleted, the started program's verdict() reads an empty string and reports failure.
  if (expected.size() != 33 || expected.back() != '\n' || GetUpdateHashForFile(staged) != expected.substr(0, 32)) {
    // Nothing is replaced; the old program is started to clear up and say so.
    ::unlink(selfUpdatePath().c_str());
    if (!env_.launch(next, folder_)) return finish(captions::CannotApply, 1);
    return finish(captions::CannotApply, 1);
  }
  ::unlink(backupPath().c_str());
  // The hard link keeps the old program under the backup name while the installed name stays in
  // use; link fails if that name is taken, hence the unlink before it. The mode is set before the
  // rename, so the new file is executable from the moment it appears, and rename swaps it in
  // without a gap.
  if (::link(installed.c_str(), backupPath().c_str()) != 0 || ::chmod(staged.c_str(), 0755) != 0 ||
      ::rename(staged.c_str(), installed.c_str()) != 0) {
    ::unlink(backupPath().c_str());
    ::unlink(selfUpdatePath().c_str());
    env_.launch(next, folder_);
    return finish(captions::CannotApply, 1);
  }
  // The rename changed two folders, the one that lost the name and the one that gained it, so both
  // are synced.
  mdlFileSystem::SyncFolder(folder_);
  mdlFileSystem::SyncFolder(folder_ + "update");
  // The backup and the hash file stay behind on purpose: the started program needs the hash for
  // its verdict and deletes both.
  if (env_.launch(next, folder_)) return finish(captions::Wait, 0);
  // The new program cannot start: the old one goes back and is started instead.
  ::rename(backupPath().c_str(), installed.c_str());
  // The hash file is still there too, so the restored program finds that its own hash differs from
  // the expected one and reports the failure.
  mdlFileSystem::SyncFolder(folder_);
  if (env_.launch(next, folder_)) return finish(captions::CannotApply, 1);
  finish(captions::CannotApply, 1);
}

void SelfReplacement::RemoveStep() {
  busy_ = true;
  copies_.clear();
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (IsUpdaterCopyName(name)) copies_.push_back(it->path().string());
  }
  RemoveUpdaterCopyes(0, 0);
}

// `index` walks the copies and `step` counts the waits for the current one, starting at 0 for
// each, so one stubborn copy costs at most 20 × 250 ms = 5 s. The copy that started this program
// may still be ending, which is why a running one is given time.
void SelfReplacement::RemoveUpdaterCopyes(std::size_t index, int step) {
  if (index == copies_.size()) return verdict();
  if (ProgramProcesses(copies_[index]).empty()) {
    ::unlink(copies_[index].c_str());
    return RemoveUpdaterCopyes(index + 1, 0);
  }
  if (step == kQuitSteps) return RemoveUpdaterCopyes(index + 1, 0);  // still running: left in place
  face_.SetCaption(platform::text::fromUtf8(WaitingCaption(step)));
  scheduler_.callAfter(kStepMs, [this, index, step] { RemoveUpdaterCopyes(index, step + 1); });
}

void SelfReplacement::verdict() {
  ::unlink(backupPath().c_str());
  // Read before the file is deleted below. A missing file gives an empty string, so the size test
  // fails and the outcome counts as not replaced.
  const std::string expected = readSmallFile(selfUpdatePath());
  ::unlink(selfUpdatePath().c_str());
  mdlFileSystem::SyncFolder(folder_ + "update");
  const bool replaced = expected.size() == 33 && GetUpdateHashForFile(folder_ + "updater") == expected.substr(0, 32);
  busy_ = false;
  face_.SetCaption(platform::text::fromUtf8(replaced ? captions::Done : captions::CannotApply));
  // The window stays open; an unattended run ends here.
  if (env_.unattended) face_.End(replaced ? 0 : 1);
}

}  // namespace updater
