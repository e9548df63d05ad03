#pragma once
// One update run, from the list request to the hand-over to the installation, without the
// toolkit: the window (UpdaterWindow) shows what the run tells its Face and forwards the start
// button. Every step runs on the UI thread; waits are timer steps on the scheduler.

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings/store.h"
#include "platform/sys/clock.h"
#include "platform/ui/scheduler.h"
#include "updater/torvel_downloader.h"
#include "updater/update_hash.h"
#include "updater/update_list.h"

namespace updater {

struct UpdateFileRecord {
  enum : std::int32_t { Waiting = 0, Loading = 1, Ready = 2, Failed = -1, Rejected = -2 };
  std::string Path;  // list path ("\" separators)
  std::int32_t Size = 0;
  std::string Hash;
  std::int32_t BytesRead = 0;
  std::int64_t Started = 0;  // UTC milliseconds
  std::int32_t State = Waiting;
};

// What the run shows and asks of its window.
class RunFace {
 public:
  virtual ~RunFace() = default;
  virtual void SetCaption(const std::string& cp1251) = 0;  // shown and painted at once
  virtual void EnableStart(bool on) = 0;
  virtual void OpenStatusWindow() = 0;
  // The received list's text as it arrived (Windows-1251), for a developer's look.
  virtual void ShowListText(const std::string& cp1251) { (void)cp1251; }
  // The program ends with this exit code.
  virtual void End(int code) = 0;
};

class UpdaterRun;

// The installation of a verified set of staged files (the `copy` and `remove` words belong to it
// as well).
class UpdateInstaller {
 public:
  virtual ~UpdateInstaller() = default;
  virtual void CopyUpdates(UpdaterRun& run) = 0;
};

// Until the installation exists: installs nothing and says so.
class NoInstaller final : public UpdateInstaller {
 public:
  void CopyUpdates(UpdaterRun& run) override;
};

// Captions of the run (UTF-8 here; the run passes them on as Windows-1251).
namespace captions {
inline constexpr std::string_view Searching = "Поиск сервера обновлений";
inline constexpr std::string_view Found = "Сервер обновлений найден";
inline constexpr std::string_view ListOk = "Сведения о обновлении доступны";
inline constexpr std::string_view ListBad = "Ошибка получения сведений о обновлении";
inline constexpr std::string_view NoServer = "Ошибка связи с сервером обновлений";
inline constexpr std::string_view Checking = "Проверка текущей версии ";
inline constexpr std::string_view UpToDate = "Приложение не требует обновления";
inline constexpr std::string_view Offer = "Доступно обновление от ";
inline constexpr std::string_view Loaded = "Загружено обновлений ";
inline constexpr std::string_view Verified = "Проверено обновлений ";
inline constexpr std::string_view BadFile = "Ошибка в принятом файле. Обновление остановлено";
inline constexpr std::string_view CannotApply = "Невозможно применить обновление";
inline constexpr std::string_view Busy = "Обновление уже выполняется";
// Said after UpToDate, with the number, when archives the list does not name were deleted.
inline constexpr std::string_view Pruned = ". Удалено архивов, которых нет в списке: ";
// A download that could not be kept in the staging folder.
inline constexpr std::string_view DiskFull = "Недостаточно места на диске. Обновление остановлено";
inline constexpr std::string_view NotWritable = "Нет доступа на запись в папку программы. Обновление остановлено";
inline constexpr std::string_view WriteFailed = "Ошибка записи на диск. Обновление остановлено";
}  // namespace captions

struct RunSetup {
  std::string programFolder;  // system text, ending in a separator
  bool developerMachine = false;
  bool cartsOnly = false;
  // No one to press buttons: the offer starts the downloads itself, and a run that would wait for
  // "Закрыть" ends (0 after success, 1 after a failure).
  bool unattended = false;
  std::string base;     // the update base in use, ending in "/"
  int baseNumber = 2;   // 1 after the `server` word
  // Updater.PublicKey: when set, a list is taken only with a good signature beside it
  // (update.z.sig); when empty, the list is taken unchecked and standard error says so once.
  std::string publicKey;
};

class UpdaterRun {
 public:
  // Writes a piece of a download to the open file `fd` on its way to `stagedPath`; empty on
  // success, else why not. Tests put a full disk here.
  using FileWriter = std::function<std::string(const std::string& stagedPath, int fd, std::string_view bytes)>;

  UpdaterRun(RunSetup setup, RunFace& face, UrlSource& listSource, UrlSource& fileSource,
             platform::ui::Scheduler& scheduler, const platform::sys::Clock& clock, UpdateInstaller& installer);
  ~UpdaterRun();

  void setFileWriter(FileWriter writer) { writer_ = std::move(writer); }

  // A normal run: takes the run lock, then asks for the list.
  void Start();
  // The start button.
  void cmdStart_Click();

  // Steps of the run, public for the installation and for tests.
  void DesisionAboutWhatToDownload();
  void StartDownloading();
  void StartDownload(std::size_t record);  // from 1
  void StartNext();
  // Deletes the archives of carts/ and rub/ that the list does not name (only in a folder of which it
  // names at least one), each reported on standard error; how many went.
  std::size_t DeleteGhostFiles();

  const std::vector<UpdateFileRecord>& UpdateFiles() const { return files_; }
  const RunSetup& setup() const { return setup_; }
  const std::string& listDate() const { return list_.date; }
  const std::set<std::string>& ListedPaths() const { return listed_; }
  std::int64_t totalBytes() const { return total_; }
  RunFace& face() { return face_; }

  // Where a list path lies on disk: installed (found without regard to case), or in the staging
  // folder (under the list's spelling, as the run writes it).
  std::string InstalledPath(std::string_view listPath) const;
  std::string StagedPath(std::string_view listPath) const;
  // The URL of a listed file: the base followed by the path, its parts percent-encoded as UTF-8.
  std::string FileUrl(std::string_view listPath) const;

  // Says `caption` and ends when nobody can close the window: the cards-only run in the background
  // (when `cardsOnlyEnds`) and unattended runs.
  void Halt(std::string_view caption, int code, bool cardsOnlyEnds);
  void Caption(std::string_view utf8);

 private:
  void listArrived(std::string bytes);
  void listFailed();
  void afterList(const std::string& bytes);
  void signatureArrived(std::string signature);
  void takeList(const std::string& bytes);
  void decideLine(const ListLine& line);
  void AddUpdateFile(const ListLine& line, std::int32_t state);
  void fileArrived(const std::string& key, std::string data);
  bool filePiece(const std::string& key, std::string_view bytes);
  void dropDownload(const std::string& key);
  void fileFailed(const std::string& key);
  void fileProgress(const std::string& key, std::int64_t read);
  void FinalCheck();
  UpdateFileRecord* record(const std::string& key);
  bool takeLock();

  RunSetup setup_;
  RunFace& face_;
  platform::ui::Scheduler& scheduler_;
  const platform::sys::Clock& clock_;
  UpdateInstaller& installer_;
  torvel_downloader aru_;
  torvel_downloader ar_;
  FileWriter writer_;
  // Downloads on their way to the staging folder: a hidden file beside the staged place, and the
  // hash of what came so far; renamed into place once the whole file arrived with its hash.
  struct Download {
    int fd = -1;
    std::string temp;
    UpdateHasher hasher;
    std::int64_t bytes = 0;
    std::string error;  // why a write failed
    int errorCode = 0;
  };
  Download* openDownload(const std::string& key);
  void noteWriteFailure(const Download& d);
  std::string_view writeFailure_;  // the caption of the last write that failed
  std::map<std::string, Download> downloads_;

  UpdateList list_;
  bool listTaken_ = false;
  std::string listBytes_;       // the list while its signature is on its way
  bool signatureDone_ = false;
  std::set<std::string> listed_;
  bool listNamesCarts_ = false, listNamesRub_ = false;
  std::vector<UpdateFileRecord> files_;
  std::int64_t total_ = 0, loaded_ = 0;
  bool halted_ = false;
  int lockFd_ = -1;
  bool madeStagingFolder_ = false;
  std::vector<platform::ui::Scheduler::TaskId> waits_;
};

// Startup settings the main program leaves for the next run; both are read once and cleared.
struct StartupSettings {
  bool cartsOnly = false;
  bool minimised = false;
};
StartupSettings TakeStartupSettings(const platform::settings::Store& store);

// The command line's word, as compared at the start of the whole argument text.
struct CommandLine {
  enum Word { Normal, Copy, Remove, Gen, Pack, Server, RubPages } word = Normal;
  std::string rest;   // the text after the first blank
  std::string key;    // gen: the private key file after " -key " (the rest ends before it)
  std::string error;  // a `server` base that cannot be used
};
CommandLine ParseCommandLine(std::string_view arguments);

}  // namespace updater
