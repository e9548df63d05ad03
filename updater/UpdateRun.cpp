/*
 * Brings an installed program folder up to date from a server: it fetches a list of files,
 * compares hashes with what is installed or already staged, downloads the rest into a staging
 * folder and hands over to the installer. Control moves through callbacks, from Start to the list,
 * its signature when a public key is set, the decision pass, the transfers and a last check. The
 * records in files_ carry the state between these steps, and a record's position counted from 1,
 * written as text, is the key of its transfer. A lock file in the staging folder keeps a second
 * run out until the object is destroyed. The free functions at the end read the one-time start
 * settings and the command line.
 */
#include "updater/UpdateRun.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>

#include "main/shell/settings_keys.h"
#include "platform/sys/atomic_file.h"
#include "platform/sys/path.h"
#include "platform/text/cp1251.h"
#include "updater/file_ops.h"
#include "updater/list_signature.h"
#include "updater/update_hash.h"

namespace updater {
namespace {

// The server is given time to answer before the run says it cannot be reached.
constexpr int kListTimeoutSeconds = 20;
// Each step of the list's arrival stays on screen this long, so the user can read it.
constexpr int kStepPauseMs = 500;
// More failed transfers than this and no new transfer starts.
constexpr int kMaxFailures = 3;
// Transfers that run at once.
constexpr std::size_t kParallel = 3;

// Lies directly in the program folder and holds the lock file as well as the staged copies.
constexpr std::string_view kStagingFolder = "update";
// The list's signature is read under this name beside the list's own (the base number).
const std::string kSignatureKey = "sig";
constexpr std::string_view kLockName = ".updater.lock";

// Follows links, and answers false for a folder as well as for a path that cannot be examined.
bool isFile(const std::string& native) {
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Rounds down, so 2 of 3 gives 66%. A whole of zero counts as finished, which also avoids dividing
// by zero when a list has only empty files.
std::string percent(std::int64_t part, std::int64_t whole) {
  if (whole <= 0) return "100%";
  return std::to_string(part * 100 / whole) + "%";
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

// Ends a run that has files ready but no means of installing them; the staged copies stay for a
// later run.
void NoInstaller::CopyUpdates(UpdaterRun& run) { run.Halt(captions::CannotApply, 1, true); }

// Two loaders are used: aru_ for the list and its signature, ar_ for the files. Their callbacks
// and the timers hold a plain pointer to this object, so it must stay at its address while they
// can still fire.
UpdaterRun::UpdaterRun(RunSetup setup, RunFace& face, UrlSource& listSource, UrlSource& fileSource,
                       platform::ui::Scheduler& scheduler, const platform::sys::Clock& clock,
                       UpdateInstaller& installer)
    : setup_(std::move(setup)),
      face_(face),
      scheduler_(scheduler),
      clock_(clock),
      installer_(installer),
      aru_(listSource, scheduler),
      ar_(fileSource, scheduler),
      writer_([](const std::string&, int fd, std::string_view bytes) -> std::string {
        // Returns an empty text on success. On failure errno is left as the write set it, and
        // filePiece reads it to choose the caption.
        return platform::sys::writeAllBytes(fd, bytes) ? "" : std::strerror(errno);
      }) {
  // Paths are built by simply appending to the program folder, so it has to end in a separator.
  if (setup_.programFolder.empty() || !platform::sys::isSeparator(setup_.programFolder.back()))
    setup_.programFolder += platform::sys::kSeparator;
  aru_.Complete = [this](const std::string& key, std::string data) {
    if (key == kSignatureKey) signatureArrived(std::move(data));
    else listArrived(std::move(data));
  };
  // A failed list may still be followed by a late one, but a failed signature is final:
  // signatureDone_ makes signatureArrived ignore whatever comes afterwards.
  aru_.Error = [this](const std::string& key) {
    if (key != kSignatureKey) return listFailed();
    if (signatureDone_) return;
    signatureDone_ = true;
    std::fprintf(stderr, "updater: the update list is refused: no signature beside it (%s%s: %s)\n",
                 setup_.base.c_str(), std::string(kSignatureName).c_str(),
                 aru_.FailureText(kSignatureKey).empty() ? "timed out" : aru_.FailureText(kSignatureKey).c_str());
    Halt(captions::ListBad, 1, false);
  };
  ar_.Complete = [this](const std::string& key, std::string data) { fileArrived(key, std::move(data)); };
  ar_.Piece = [this](const std::string& key, std::string_view bytes) { return filePiece(key, bytes); };
  ar_.Error = [this](const std::string& key) { fileFailed(key); };
  ar_.Progress = [this](const std::string& key, std::int64_t, std::int64_t read) { fileProgress(key, read); };
}

UpdaterRun::~UpdaterRun() {
  // The waiting calls point to this object, so they are cancelled before anything else is taken
  // apart.
  for (const auto id : waits_) scheduler_.cancel(id);
  while (!downloads_.empty()) dropDownload(downloads_.begin()->first);
  // Without the lock the file and folder may belong to another run and are left alone. Otherwise
  // the lock file is removed while the lock is still held, and only then is the descriptor closed.
  if (lockFd_ < 0) return;
  const std::string staging = platform::sys::nativePath(setup_.programFolder) + std::string(kStagingFolder);
  ::unlink((staging + "/" + std::string(kLockName)).c_str());
  ::close(lockFd_);
  // The folder was made for the lock alone: a run that staged nothing leaves the program folder as
  // it found it.
  if (madeStagingFolder_) ::rmdir(staging.c_str());
}

void UpdaterRun::Caption(std::string_view utf8) { face_.SetCaption(platform::text::fromUtf8(utf8)); }

// Shows the final caption and decides whether the program ends too. An unattended run ends each
// time, a cards-only run only when cardsOnlyEnds is set; in the other cases the window stays open
// with the caption.
void UpdaterRun::Halt(std::string_view caption, int code, bool cardsOnlyEnds) {
  halted_ = true;
  Caption(caption);
  if (setup_.unattended || (setup_.cartsOnly && cardsOnlyEnds)) face_.End(code);
}

// Returns false only when flock refuses the lock. The lock belongs to the open descriptor, so a
// lock file left by a crashed run does not block the next one.
bool UpdaterRun::takeLock() {
  const std::string staging = platform::sys::nativePath(setup_.programFolder) + std::string(kStagingFolder);
  std::error_code ec;
  if (!std::filesystem::exists(staging, ec)) {
    // Remembered only when this call made the folder, so the destructor does not remove one that
    // was there before.
    if (::mkdir(staging.c_str(), 0777) == 0) madeStagingFolder_ = true;
  }
  const std::string lock = staging + "/" + std::string(kLockName);
  // O_CLOEXEC keeps the descriptor out of programs started from here, which would otherwise go on
  // holding the lock after this run has ended.
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return true;  // a read-only program folder: the run fails later with a clear caption
  // LOCK_NB makes a second run give up at once instead of waiting for the first.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  lockFd_ = fd;
  return true;
}

void UpdaterRun::Start() {
  if (!takeLock()) {
    Halt(captions::Busy, 1, true);
    return;
  }
  Caption(captions::Searching);
  // The base number as text is the key of the list; listFailed asks for the failure text under the
  // same key.
  aru_.Start(std::to_string(setup_.baseNumber), setup_.base + "update.z", kListTimeoutSeconds, kMaxListBytes);
}

void UpdaterRun::listFailed() {
  // A failure reported after a list was accepted, or after the run has stopped, must not replace
  // the caption on screen.
  if (listTaken_ || halted_) return;
  if (const std::string why = aru_.FailureText(std::to_string(setup_.baseNumber)); !why.empty())
    std::fprintf(stderr, "updater: %s: %s\n", (setup_.base + "update.z").c_str(), why.c_str());
  Halt(captions::NoServer, 1, true);
  halted_ = false;  // a full run still takes a list that arrives late
}

void UpdaterRun::listArrived(std::string bytes) {
  // Only the first list counts; a second arrival would start the decision pass again over running
  // transfers.
  if (listTaken_) return;
  listTaken_ = true;
  // The list may come after listFailed has shown its caption, so the run is marked as going on
  // again.
  halted_ = false;
  Caption(captions::Found);
  // The bytes move into the waiting call because the argument is gone when the timer fires. The id
  // is kept for the destructor to cancel.
  waits_.push_back(scheduler_.callAfter(kStepPauseMs, [this, bytes = std::move(bytes)] { afterList(bytes); }));
}

// Splits the path: without a public key the list is used at once, with one it waits in listBytes_
// until its signature has been fetched and checked.
void UpdaterRun::afterList(const std::string& bytes) {
  face_.ShowListText(bytes);
  if (setup_.publicKey.empty()) {
    std::fprintf(stderr, "updater: the update list is not verified (no Updater.PublicKey)\n");
    takeList(bytes);
    return;
  }
  listBytes_ = bytes;
  aru_.Start(kSignatureKey, setup_.base + std::string(kSignatureName), kListTimeoutSeconds, kMaxSignatureBytes);
}

void UpdaterRun::signatureArrived(std::string signature) {
  // Shares its flag with the error callback, so whichever of arrival and failure comes first
  // settles the matter.
  if (signatureDone_) return;
  signatureDone_ = true;
  // VerifyList answers with the reason for a refusal; an empty text means that the signature fits
  // the list.
  if (const std::string why = VerifyList(listBytes_, signature, setup_.publicKey); !why.empty()) {
    std::fprintf(stderr, "updater: the update list is refused: %s\n", why.c_str());
    Halt(captions::ListBad, 1, false);
    return;
  }
  takeList(std::exchange(listBytes_, {}));
}

// Reads into a local list first, so list_ is not replaced by a list that turns out to be
// unreadable.
void UpdaterRun::takeList(const std::string& bytes) {
  UpdateList list;
  if (!ReadUpdateList(bytes, list).empty()) {
    Halt(captions::ListBad, 1, false);
    return;
  }
  list_ = std::move(list);
  Caption(captions::ListOk);
  waits_.push_back(scheduler_.callAfter(kStepPauseMs, [this] {
    // The decision pass appends to files_, so it has to start from an empty set.
    files_.clear();
    DesisionAboutWhatToDownload();
  }));
}

// The list may spell a name in other case than the disk does, so the path is looked up without
// regard to case.
std::string UpdaterRun::InstalledPath(std::string_view listPath) const {
  return platform::sys::resolveNoCase(platform::sys::nativePath(setup_.programFolder) +
                                      platform::sys::nativePath(listPath));
}

std::string UpdaterRun::StagedPath(std::string_view listPath) const {
  // Staged copies are written by the run under the list's own spelling, so no case-blind lookup.
  return platform::sys::nativePath(setup_.programFolder) + std::string(kStagingFolder) + "/" +
         platform::sys::nativePath(listPath);
}

// Builds the address from the base and the path, cut at either kind of slash. Each part is turned
// into UTF-8 and its special bytes are escaped: "rub\a b.z" becomes the base followed by
// "rub/a%20b.z".
std::string UpdaterRun::FileUrl(std::string_view listPath) const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = setup_.base;
  std::size_t at = 0;
  // The last part ends at the end of the text, which sets the position one past the length and
  // stops the loop.
  while (at <= listPath.size()) {
    const std::size_t end = std::min(listPath.find_first_of("\\/", at), listPath.size());
    // No slash goes before the first part, because the base is expected to bring its own.
    if (at > 0) url += '/';
    for (const unsigned char c : platform::text::toUtf8(listPath.substr(at, end - at))) {
      const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '.' || c == '_' || c == '~';
      if (plain) {
        url += static_cast<char>(c);
      } else {
        url += '%';
        // The byte is unsigned, so both halves are between 0 and 15 and index the digit table
        // correctly for letters outside ASCII too.
        url += kHex[c >> 4];
        url += kHex[c & 15];
      }
    }
    at = end + 1;
  }
  return url;
}

// Sorts the listed files into current, staged and still to be fetched, then picks the next step:
// prune and finish, install at once, download at once, or offer the download and wait for the
// button.
void UpdaterRun::DesisionAboutWhatToDownload() {
  std::int64_t sum = 0;
  // Lines that are not considered count here and in processed alike, so the percentage still
  // reaches 100.
  for (const auto& line : list_.lines) sum += line.size;
  listed_.clear();
  listNamesCarts_ = listNamesRub_ = false;
  total_ = loaded_ = 0;
  std::int64_t processed = 0;
  for (const auto& line : list_.lines) {
    const std::string form = ListForm(line.path);
    // Every line is recorded, even one that is skipped below, because DeleteGhostFiles deletes
    // archives whose names are missing from this set.
    listed_.insert(form);
    listNamesCarts_ |= startsWith(form, "carts\\");
    listNamesRub_ |= startsWith(form, "rub\\");
    const bool considered = IsSafeListPath(line.path) &&
                            (!setup_.cartsOnly || startsWith(line.path, "rub\\") || startsWith(line.path, "carts\\"));
    if (considered) decideLine(line);
    processed += line.size;
    Caption(std::string(captions::Checking) + percent(processed, sum));
  }
  if (setup_.developerMachine) face_.OpenStatusWindow();
  // Old archives are pruned only when there is nothing to fetch or install, so a run that stops
  // halfway has deleted none of them.
  if (files_.empty()) {
    const std::size_t deleted = DeleteGhostFiles();
    if (setup_.cartsOnly) {
      face_.End(0);
      return;
    }
    // The files are current, but the run did change the folder: the window says how.
    std::string caption(captions::UpToDate);
    if (deleted > 0) caption += std::string(captions::Pruned) + std::to_string(deleted);
    Halt(caption, 0, false);
    return;
  }
  // All the files needed are already staged and decideLine has just compared their hashes, so the
  // installer follows without a transfer.
  if (std::all_of(files_.begin(), files_.end(), [](const auto& f) { return f.State == UpdateFileRecord::Ready; })) {
    installer_.CopyUpdates(*this);
    return;
  }
  if (setup_.cartsOnly || setup_.unattended) {
    StartDownloading();
    return;
  }
  char size[32];
  // The size covers only files still to be fetched, in units of 1024 × 1024 bytes: 1572864 bytes
  // are shown as 1.50.
  std::snprintf(size, sizeof size, "%.2f", static_cast<double>(total_) / 1024.0 / 1024.0);
  face_.SetCaption(platform::text::fromUtf8(captions::Offer) + OfferDate(list_.date) +
                   platform::text::fromUtf8(", размер ") + size + platform::text::fromUtf8(" МБайт"));
  face_.EnableStart(true);
}

// Settles one line. A matching installed file needs nothing, a matching staged copy becomes Ready,
// and everything else becomes Waiting; a staged copy that does not match is deleted.
void UpdaterRun::decideLine(const ListLine& line) {
  const std::string installed = InstalledPath(line.path);
  const std::string staged = StagedPath(line.path);
  // An installed file that cannot be read counts as differing: it is fetched again.
  const bool installedMatches = isFile(installed) && GetUpdateHashForFile(installed) == line.hash;
  const bool stagedPresent = isFile(staged);
  if (installedMatches) {
    // The installed file is already right, so the staged copy has no further use.
    if (stagedPresent) ::unlink(staged.c_str());
    return;
  }
  if (stagedPresent) {
    // An unreadable staged copy cannot be trusted: it goes and is fetched again.
    if (GetUpdateHashForFile(staged) == line.hash) {
      AddUpdateFile(line, UpdateFileRecord::Ready);
      return;
    }
    ::unlink(staged.c_str());
  }
  AddUpdateFile(line, UpdateFileRecord::Waiting);
}

void UpdaterRun::AddUpdateFile(const ListLine& line, std::int32_t state) {
  // This is the name under which Start fetches the list itself, so it is never treated as a file
  // to install.
  if (line.path == "update.z") return;
  UpdateFileRecord r;
  r.Path = line.path;
  r.Size = line.size;
  r.Hash = line.hash;
  r.State = state;
  // Ready files need no transfer and would distort the percentage of bytes loaded.
  if (state == UpdateFileRecord::Waiting) total_ += line.size;
  // The position becomes the transfer key, so records must not be moved or removed while transfers
  // run.
  files_.push_back(std::move(r));
}

void UpdaterRun::cmdStart_Click() {
  face_.EnableStart(false);
  StartDownloading();
}

void UpdaterRun::StartDownloading() {
  for (std::size_t i = 1; i <= std::min(kParallel, files_.size()); ++i) StartDownload(i);
}

void UpdaterRun::StartDownload(std::size_t i) {
  UpdateFileRecord& r = files_[i - 1];
  // Set before the transfer starts, so that StartNext cannot pick the same record a second time.
  r.State = UpdateFileRecord::Loading;
  r.Started = clock_.utcMs();
  // More than the listed size is never the listed file: the transfer stops there.
  ar_.Start(std::to_string(i), FileUrl(r.Path), 0, r.Size);
}

// Turns a transfer key back into its record, or null when it is not a number from 1 to the count
// of files. The limit of nine digits keeps stoul from throwing on a number too large.
UpdateFileRecord* UpdaterRun::record(const std::string& key) {
  if (key.empty() || key.size() > 9 || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return nullptr;
  const std::size_t i = std::stoul(key);
  return i >= 1 && i <= files_.size() ? &files_[i - 1] : nullptr;
}

// Finds the open temporary file of a transfer or creates it at the first piece. Returns null only
// for an unknown key; a failure to create the file is stored in the entry's error.
UpdaterRun::Download* UpdaterRun::openDownload(const std::string& key) {
  UpdateFileRecord* r = record(key);
  if (!r) return nullptr;
  Download& d = downloads_[key];
  // A transfer that has already failed to open or write is not tried again, so its first error is
  // the one reported.
  if (d.fd >= 0 || !d.error.empty()) return &d;
  const std::string staged = StagedPath(r->Path);
  const std::filesystem::path folder = std::filesystem::path(staged).parent_path();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The temporary file lies in the target's own folder, so the later rename stays on one file
  // system. For carts/CA0001.z the name is carts/.CA0001.z.XXXXXX, whose X characters mkstemp
  // replaces in place.
  d.temp = folder.string() + "/." + std::filesystem::path(staged).filename().string() + ".XXXXXX";
  d.fd = ec ? -1 : ::mkstemp(d.temp.data());
  if (d.fd < 0) {
    d.error = ec ? ec.message() : std::strerror(errno);
    d.errorCode = ec ? ec.value() : errno;
    // No file was created, so dropDownload must find no name to delete.
    d.temp.clear();
  } else {
    ::fcntl(d.fd, F_SETFD, FD_CLOEXEC);
  }
  return &d;
}

// Writes one piece and adds it to the running hash, so the finished file need not be read again on
// arrival. An empty piece still opens the file, which is how a listed file of zero bytes comes to
// exist.
bool UpdaterRun::filePiece(const std::string& key, std::string_view bytes) {
  Download* d = openDownload(key);
  if (!d || !d->error.empty()) return false;
  // The writer returns only a text, so errno is cleared first; an old value could otherwise lead
  // to the wrong caption.
  errno = 0;
  const std::string error = writer_(StagedPath(record(key)->Path), d->fd, bytes);
  if (!error.empty()) {
    d->error = error;
    d->errorCode = errno;
    return false;
  }
  d->hasher.update(bytes);
  d->bytes += static_cast<std::int64_t>(bytes.size());
  return true;
}

// Ends a transfer in either outcome. After a success the descriptor is −1 and the temporary name
// empty, so only the entry goes; otherwise the partial file is closed and deleted.
void UpdaterRun::dropDownload(const std::string& key) {
  const auto it = downloads_.find(key);
  if (it == downloads_.end()) return;
  if (it->second.fd >= 0) ::close(it->second.fd);
  if (!it->second.temp.empty()) ::unlink(it->second.temp.c_str());
  if (!it->second.error.empty()) noteWriteFailure(it->second);
  // Erased last, because the destructor passes the key stored in this very entry, and the
  // reference dies with it.
  downloads_.erase(it);
}

void UpdaterRun::noteWriteFailure(const Download& d) {
  // A used-up quota is shown as a full disk, and a refused permission or read-only file system as
  // not writable. StartNext uses the caption if the run ends without its files.
  writeFailure_ = d.errorCode == ENOSPC || d.errorCode == EDQUOT ? captions::DiskFull
                  : d.errorCode == EACCES || d.errorCode == EROFS || d.errorCode == EPERM ? captions::NotWritable
                                                                                          : captions::WriteFailed;
  std::fprintf(stderr, "updater: cannot write to %s: %s\n",
               (platform::sys::nativePath(setup_.programFolder) + std::string(kStagingFolder)).c_str(), d.error.c_str());
}

void UpdaterRun::fileArrived(const std::string& key, std::string data) {
  UpdateFileRecord* r = record(key);
  if (!r) return;
  // A source may bring the body at the end rather than on its way.
  const bool written = filePiece(key, data);
  // The entry exists by now, since filePiece opens it for every valid key.
  Download& d = downloads_[key];
  // Only too many bytes are caught here; a file that came too short fails the hash comparison
  // below.
  if (!written || d.bytes > r->Size) {
    r->State = UpdateFileRecord::Failed;
  } else if (d.hasher.finish() != r->Hash) {
    r->State = UpdateFileRecord::Rejected;
  } else {
    // Start writing the bytes out now, without waiting: FlushFile later finds them on their way.
    ::sync_file_range(d.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    // Taking the descriptor out of the entry keeps dropDownload from closing it a second time.
    const int fd = std::exchange(d.fd, -1);
    // Closing comes first because it can still report a write error. Only the rename gives the
    // file its staged name, so an incomplete file is never found under it.
    if (::close(fd) != 0 || ::rename(d.temp.c_str(), StagedPath(r->Path).c_str()) != 0) {
      d.error = std::strerror(errno);
      d.errorCode = errno;
      r->State = UpdateFileRecord::Failed;
    } else {
      // The temporary name no longer exists after the rename, so there is nothing left to delete.
      d.temp.clear();
      r->State = UpdateFileRecord::Ready;
    }
  }
  // Has to come before StartNext, which reads the write failure noted here when it chooses the
  // closing caption.
  dropDownload(key);
  StartNext();
}

void UpdaterRun::fileFailed(const std::string& key) {
  UpdateFileRecord* r = record(key);
  if (!r) return;
  r->State = UpdateFileRecord::Failed;
  // When a local write error stopped the transfer, dropDownload reports that one, so the loader's
  // text is printed only without it.
  const auto download = downloads_.find(key);
  if (const std::string why = ar_.FailureText(key);
      !why.empty() && (download == downloads_.end() || download->second.error.empty()))
    std::fprintf(stderr, "updater: %s: %s\n", FileUrl(r->Path).c_str(), why.c_str());
  dropDownload(key);
  StartNext();
}

void UpdaterRun::fileProgress(const std::string& key, std::int64_t read) {
  UpdateFileRecord* r = record(key);
  if (!r) return;
  // BytesRead has 32 bits, so a larger or negative count is brought into range before it is
  // stored.
  const auto now = static_cast<std::int32_t>(std::clamp<std::int64_t>(read, 0, INT32_MAX));
  // Only the change since the last report is added: reports of 1000 and then 2500 for one file add
  // 1000 and 1500.
  loaded_ += now - r->BytesRead;
  r->BytesRead = now;
  Caption(std::string(captions::Loaded) + (loaded_ <= 0 ? "0%" : percent(loaded_, total_)));
}

// Runs after each finished transfer and recounts all the records, so no separate counters can get
// out of step. It goes to the final check, starts one more transfer, waits for those still
// running, or ends the run.
void UpdaterRun::StartNext() {
  std::size_t waiting = 0, highestWaiting = 0, failed = 0, ready = 0, loading = 0;
  bool rejected = false;
  for (std::size_t i = 1; i <= files_.size(); ++i) {
    const auto state = files_[i - 1].State;
    // The last waiting record wins: of ten waiting files 1, 2 and 3 start first, then 10, 9 and so
    // on.
    if (state == UpdateFileRecord::Waiting) ++waiting, highestWaiting = i;
    if (state == UpdateFileRecord::Failed || state == UpdateFileRecord::Rejected) ++failed;
    if (state == UpdateFileRecord::Rejected) rejected = true;
    if (state == UpdateFileRecord::Ready) ++ready;
    if (state == UpdateFileRecord::Loading) ++loading;
  }
  if (ready == files_.size()) {
    FinalCheck();
    return;
  }
  // Three failures still let new transfers start; the fourth stops them. Failed files are not
  // tried again in this run.
  if (failed != files_.size() && failed <= kMaxFailures && waiting > 0) {
    StartDownload(highestWaiting);
    return;
  }
  // Nothing runs and nothing more will start: the run is over without its files.
  if (loading == 0 && failed > 0)
    Halt(rejected ? captions::BadFile : !writeFailure_.empty() ? writeFailure_ : captions::NoServer, 1, true);
}

// Runs once every record is Ready. It flushes the staged files, reads each back from its staged
// path to compare it with the list's hash, and calls the installer only if all of them match.
void UpdaterRun::FinalCheck() {
  // Nothing reaches the installation before it is on disk: the staged files and their folders are
  // flushed here, all together (a file torn by a crash before this point fails its hash at the
  // next run's decision pass and is fetched again).
  std::set<std::string> folders;
  for (const auto& r : files_) {
    const std::string staged = StagedPath(r.Path);
    if (!mdlFileSystem::FlushFile(staged)) {
      Halt(captions::BadFile, 1, true);
      return;
    }
    // The set keeps each folder once, however many files it holds, so it is synchronised a single
    // time.
    folders.insert(std::filesystem::path(staged).parent_path().string());
  }
  for (const auto& folder : folders) mdlFileSystem::SyncFolder(folder);
  const std::size_t n = files_.size();
  for (std::size_t k = 1; k <= n; ++k) {
    Caption(std::string(captions::Verified) + percent(static_cast<std::int64_t>(k), static_cast<std::int64_t>(n)));
    const UpdateFileRecord& r = files_[k - 1];
    if (GetUpdateHashForFile(StagedPath(r.Path)) != r.Hash) {
      Halt(captions::BadFile, 1, true);
      return;
    }
  }
  installer_.CopyUpdates(*this);
}

std::size_t UpdaterRun::DeleteGhostFiles() {
  // A list that names no archive of a folder says nothing about that folder's archives: pruning it
  // would delete every one of them. One that names any archive there names all that are current,
  // so the others go, and each is reported with the reason.
  const std::string root = platform::sys::nativePath(setup_.programFolder);
  std::size_t deleted = 0;
  auto prune = [&](std::string_view folder, const std::vector<std::string>& patterns) {
    // The folder's own name may differ in case on disk, so it is looked up before the search.
    const std::string start = platform::sys::resolveNoCase(root + std::string(folder));
    std::vector<std::string> found;
    mdlFileSystem::FindFilesRecursive(found, platform::sys::systemPath(start), patterns);
    const std::string rootText = platform::sys::systemPath(root);
    for (const std::string& file : found) {
      // The relative name is cut off by the length of the root, which makes sense only for a path
      // that really begins with it.
      if (file.size() < rootText.size() || !platform::text::equalsNoCase(file.substr(0, rootText.size()), rootText))
        continue;
      const std::string relative = file.substr(rootText.size());
      // Both sides go through ListForm, so the file's name is compared in the same form as the
      // names from the list.
      if (listed_.count(ListForm(relative))) continue;
      const std::string native = platform::sys::nativePath(file);
      if (::unlink(native.c_str()) == 0) {
        ++deleted;
        std::fprintf(stderr, "updater: deleted %s: an archive of %s/ that the list of %s does not name\n",
                     platform::text::toUtf8(relative).c_str(), std::string(folder).c_str(),
                     platform::text::toUtf8(list_.date).c_str());
      } else {
        std::fprintf(stderr, "updater: cannot delete %s (not in the list): %s\n",
                     platform::text::toUtf8(relative).c_str(), std::strerror(errno));
      }
    }
  };
  // The patterns cover archives with a C or G and five more characters, such as CA0001.z; other
  // files in the folder are not touched.
  if (listNamesCarts_) prune("carts", {"C?????.z", "G?????.z"});
  if (listNamesRub_) prune("rub", {"*.z"});
  return deleted;
}

// Reads settings meant for a single start and clears them, so the next start is an ordinary one.
// The window state is cleared only if it was "Minimize", and the cards-only mark in any case.
StartupSettings TakeStartupSettings(const platform::settings::Store& store) {
  using namespace torvel_main::keys;
  constexpr std::string_view app = "qelvarru", section = "torvel2009";
  StartupSettings s;
  if (store.getSetting(app, section, UpdaterWindowState) == "Minimize") {
    s.minimised = true;
    store.saveSetting(app, section, UpdaterWindowState, "");
  }
  s.cartsOnly = store.getSetting(app, section, RunOnceCartsOnly) == "True";
  store.saveSetting(app, section, RunOnceCartsOnly, "");
  return s;
}

// Splits the arguments at the first blank into a word and the rest. Words that need an argument
// are recognised only with the blank behind them; a problem is returned in error for the caller to
// check.
CommandLine ParseCommandLine(std::string_view arguments) {
  CommandLine c;
  const std::size_t blank = arguments.find(' ');
  c.rest = blank == std::string_view::npos ? std::string() : std::string(arguments.substr(blank + 1));
  if (startsWith(arguments, "copy ")) c.word = CommandLine::Copy;
  else if (startsWith(arguments, "remove ")) c.word = CommandLine::Remove;
  else if (startsWith(arguments, "gen ")) c.word = CommandLine::Gen;
  else if (startsWith(arguments, "pack")) c.word = CommandLine::Pack;
  else if (startsWith(arguments, "server ")) c.word = CommandLine::Server;
  else if (startsWith(arguments, "rubpages")) c.word = CommandLine::RubPages;
  // The bare words ask for something they do not say: refused rather than taken for a normal run.
  else if (arguments == "gen") c.error = "gen needs a folder";
  else if (arguments == "server") c.error = "server needs an http:// or https:// base";
  if (c.word == CommandLine::Gen) {
    // "gen <folder> -key <private key file>"
    constexpr std::string_view kKeyWord = " -key ";
    // The last occurrence is taken, so a folder name may itself contain " -key ". From "out -key
    // k.pem" the folder is "out" and the key file "k.pem".
    if (const std::size_t at = c.rest.rfind(kKeyWord); at != std::string::npos) {
      c.key = c.rest.substr(at + kKeyWord.size());
      c.rest.resize(at);
    }
  }
  if (c.word == CommandLine::Server) {
    const std::string scheme = platform::text::lower(c.rest.substr(0, 8));
    const bool web = startsWith(scheme, "http://") ? c.rest.size() > 7 : startsWith(scheme, "https://") && c.rest.size() > 8;
    if (!web) {
      c.error = "server needs an http:// or https:// base";
    } else if (c.rest.back() != '/') {
      // Start and FileUrl append names directly to the base, so it must end in a slash.
      c.rest += '/';
    }
  }
  return c;
}

}  // namespace updater
