#pragma once
// The installation of a run's verified files (`CopyUpdates`) and the self-replacement of the
// update program (`copy` and `remove` words).
//
// A full run tests that every file can be replaced, asks qelvarru to quit through the command
// channel (20 waits of 250 ms), ends this folder's qelvarru processes of this user (SIGTERM, four
// waits, SIGKILL), tests again and installs through an Installation. A new `updater` is not moved
// with the rest: the running program copies itself to updater_<stamp>_<nnnnn> and hands over to
// the copy ("copy <left> <top>"), which puts the new file in place and starts it ("remove …"),
// which deletes the copies and says how it went. Every wait is a timer step on the scheduler.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings/store.h"
#include "platform/sys/clock.h"
#include "platform/ui/scheduler.h"
#include "updater/UpdateRun.h"
#include "updater/install.h"

namespace updater {

namespace captions {
inline constexpr std::string_view Applied = "Применено обновлений ";
inline constexpr std::string_view Done = "Обновление завершено успешно";
inline constexpr std::string_view Wait = "Ожидайте";
}  // namespace captions

// "Ожидайте." "Ожидайте.." "Ожидайте..." for steps 0, 1, 2, 3, …
std::string WaitingCaption(int step);

// The local time as `Updater.LastWeeklyUpdate` holds it: "yyyy.MM.dd hh:mm:ss".
std::string LocalStamp(const platform::sys::Clock& clock);

// The processes of this user that run `programFile` (a full native path).
std::vector<pid_t> ProgramProcesses(const std::string& programFile);

// True for a temporary copy's file name: updater_yyyy.MM.dd_hh-mm-ss_nnnnn (five digits or more).
bool IsUpdaterCopyName(std::string_view name);

// What the installation needs from the world beyond the file system; tests replace the parts.
struct InstallEnvironment {
  const platform::settings::Store* settings = nullptr;
  // The window's left and top, in twips, passed on to the next program of a self-replacement.
  std::function<std::pair<int, int>()> windowPosition = [] { return std::pair<int, int>(0, 0); };
  // Starts a program; false when it could not be executed.
  std::function<bool(const std::vector<std::string>& argv, const std::string& folder)> launch;
  // The file system seam of the installation.
  InstallFs* fs = nullptr;
  // No one to close the window: the last step ends the program.
  bool unattended = false;
};

class FileInstaller final : public UpdateInstaller {
 public:
  FileInstaller(platform::ui::Scheduler& scheduler, const platform::sys::Clock& clock, InstallEnvironment env);
  ~FileInstaller() override;

  void CopyUpdates(UpdaterRun& run) override;
  // From the first write test to the end: the window must not be closed.
  bool busy() const { return busy_; }

 private:
  void handShake(int step);
  void endMainProgram();
  void afterHandShake(int step);
  void install();
  void SelfReplaceStep1();
  void fail();

  platform::ui::Scheduler& scheduler_;
  const platform::sys::Clock& clock_;
  InstallEnvironment env_;
  UpdaterRun* run_ = nullptr;
  std::vector<InstallItem> items_;
  const UpdateFileRecord* self_ = nullptr;
  std::vector<pid_t> ending_;
  bool busy_ = false;
};

// The `copy` and `remove` steps of a self-replacement, in the copy and in the new program.
class SelfReplacement {
 public:
  SelfReplacement(std::string programFolder, RunFace& face, platform::ui::Scheduler& scheduler, InstallEnvironment env);

  // Step 2, in the copy: waits for this folder's `updater` to end (20 × 250 ms, then ends it),
  // checks update/updater against update/.selfupdate, puts it in place and starts it with
  // "remove <left> <top>"; a start that fails puts the old file back and starts that instead.
  void CopyStep();
  // Step 3, in the new program: `RemoveUpdaterCopyes`, then the verdict.
  void RemoveStep();
  bool busy() const { return busy_; }

  std::string selfUpdatePath() const { return folder_ + "update/.selfupdate"; }
  std::string backupPath() const { return folder_ + "update/.updater-previous"; }

 private:
  void waitForOldProgram(int step);
  void replace();
  void RemoveUpdaterCopyes(std::size_t index, int step);
  void verdict();
  void finish(std::string_view caption, int code);

  std::string folder_;  // native, ends in "/"
  RunFace& face_;
  platform::ui::Scheduler& scheduler_;
  InstallEnvironment env_;
  std::vector<std::string> copies_;
  bool busy_ = false;
};

// Writes `Updater.LastWeeklyUpdate`; the main program's weekly check reads it.
void RecordUpdate(const platform::settings::Store& settings, const platform::sys::Clock& clock);

}  // namespace updater
