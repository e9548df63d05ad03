/*
 * Keeps application settings and hive keys in one tree per file and serves both from it. Reads go
 * through loadShared, which hands out a parsed tree from a cache in this process while the file's
 * version still matches, and otherwise reads and parses again; they take no file lock. Changes go
 * through update, which locks a side file, parses the current bytes, lets a callback edit the
 * tree, replaces the file as a whole and then raises a change count, so that trees cached
 * elsewhere no longer match. Failures come back as defaults, false or a Status.
 */
#include "platform/settings/store.h"

#include "platform/sys/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <pwd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

namespace platform::settings {
namespace {

namespace fs = std::filesystem;

// Roots of the one tree in the file: the toolkit's application settings and the two per-user hives.
constexpr std::string_view kApplicationsRoot = "Applications";
constexpr std::string_view kCurrentUserRoot = "HKEY_CURRENT_USER";
constexpr std::string_view kClassesRoot = "HKEY_CLASSES_ROOT";

// A watchdog script holds the lock for a moment; ten seconds means it hangs, and the change fails
// with a log line instead of freezing the program.
constexpr auto kLockTimeout = std::chrono::seconds(10);
constexpr auto kLockPoll = std::chrono::milliseconds(5);
// Copies kept aside are numbered .bad, .bad.1 … up to this; the last number is reused after that.
constexpr int kMaxBadCopies = 100;

// The sink is a local static, built at the first call, so code that logs while other globals are
// still being set up finds it ready. An empty sink makes log() write to standard error.
LogSink& logSink() {
  static LogSink sink;
  return sink;
}

void log(const std::string& line) {
  if (logSink()) {
    logSink()(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

std::string errnoText() { return std::strerror(errno); }

enum class FileState { Missing, Read, Unreadable };

// Callers must look at `state` before `bytes`: a read that fails halfway leaves the first part in
// `bytes` with the state Unreadable. `info` comes from the open descriptor, so it describes the
// file the bytes came from even when another one is renamed over the path meanwhile.
struct FileContent {
  FileState state = FileState::Missing;
  std::string bytes;
  struct stat info {};
};

FileContent readWhole(const fs::path& file) {
  FileContent c;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is the normal state before the first save and is not logged. Any other reason
    // is kept apart, since update() may create a missing file but must not replace one it could
    // not read.
    c.state = errno == ENOENT ? FileState::Missing : FileState::Unreadable;
    if (c.state == FileState::Unreadable) log("settings: cannot read " + file.string() + ": " + errnoText());
    return c;
  }
  c.state = FileState::Read;
  // Opening a folder for reading succeeds on Linux, so the type has to be checked here. Setting
  // Unreadable makes the loop below run zero times, and the descriptor is still closed at the end.
  if (::fstat(fd, &c.info) != 0 || !S_ISREG(c.info.st_mode)) {
    log("settings: " + file.string() + " is not a regular file");
    c.state = FileState::Unreadable;
  }
  char buf[65536];
  while (c.state == FileState::Read) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    // A signal that interrupts the read is no error; the same piece is asked for again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      log("settings: cannot read " + file.string() + ": " + errnoText());
      c.state = FileState::Unreadable;
      break;
    }
    c.bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return c;
}

// Reading a damaged file happens on every call; say so once per version of the file.
void reportProblems(const fs::path& file, const FileContent& c, const std::vector<std::string>& problems) {
  if (problems.empty()) return;
  using Key = std::tuple<std::string, dev_t, ino_t, long, long, off_t>;
  // Just the last reported version is remembered, so an earlier damaged file that is parsed again
  // after another one was reported gets logged again.
  static Key last;
  const Key now{file.string(), c.info.st_dev, c.info.st_ino, static_cast<long>(c.info.st_mtim.tv_sec),
                c.info.st_mtim.tv_nsec, c.info.st_size};
  if (now == last) return;
  last = now;
  // One line for the whole file, so that a log shows one damaged file as one event.
  std::string line = "settings: " + file.string() + ": " + std::to_string(problems.size()) +
                     (problems.size() == 1 ? " damaged line" : " damaged lines") + " ignored (";
  // Two problems a and b give "2 damaged lines ignored (a; b)".
  for (std::size_t i = 0; i < problems.size(); ++i) line += (i ? "; " : "") + problems[i];
  log(line + ")");
}

// What a waiter sees of the settings file: it changes with every write another process finishes.
struct FileStamp {
  ino_t inode = 0;
  std::int64_t modifiedNs = 0;
  // No real file has size -1, so the stamp of a missing file differs from that of any existing
  // one, an empty one included.
  off_t size = -1;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  return {st.st_ino, std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, st.st_size};
}

// Exclusive flock held for the lifetime of the object. It is taken on a side file because the
// settings file is replaced by rename: a lock on the old file would not keep out a process that
// opens the new one. Check held() after construction, since failure is not thrown.
class FileLock {
 public:
  // Waits for the lock on `lockFile`. The wait gives up only when the holder has kept it for the
  // whole time-out without `guarded` changing: a stuck holder. Writers that keep finishing (many
  // processes saving at once on a slow disk) are waited for, however long the queue.
  FileLock(const fs::path& lockFile, const fs::path& guarded) {
    // O_CLOEXEC matters beyond tidiness: a program started while the lock is held would otherwise
    // inherit the descriptor and keep the lock after this process closes its own.
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      log("settings: cannot open " + lockFile.string() + ": " + errnoText());
      return;
    }
    auto deadline = std::chrono::steady_clock::now() + kLockTimeout;
    FileStamp seen = stampOf(guarded);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        fail(lockFile);
        return;
      }
      // Example: the wait starts at 0 s and other writers finish at 4 s and 9 s. Just after 10 s
      // the stamp differs from the one seen at the start, so the wait runs on to about 20 s. If
      // nothing is written in that second stretch, the stamps match and the wait fails.
      if (std::chrono::steady_clock::now() > deadline) {
        const FileStamp now = stampOf(guarded);
        errno = EWOULDBLOCK;  // the reason to report, whatever stat left behind
        if (now == seen) {
          fail(lockFile);
          return;
        }
        seen = now;
        deadline = std::chrono::steady_clock::now() + kLockTimeout;
      }
      std::this_thread::sleep_for(kLockPoll);
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

  // Counts a change in the lock file, so that readers that kept the last content see it at once,
  // however close in time to the previous one it came.
  void countChange() const {
    // Call this with the lock held, or two writers could read the same number and one change would
    // go uncounted. Reading at most 31 bytes into a zeroed buffer of 32 leaves the terminator
    // strtoull needs. "41\n" becomes "42\n"; a new, empty lock file counts as 0 and becomes "1\n".
    char text[32] = {};
    const ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
    const std::uint64_t next = (n > 0 ? std::strtoull(text, nullptr, 10) : 0) + 1;
    const std::string out = std::to_string(next) + "\n";
    // The text is cut to length after it is written, not before, so a reader, which takes no lock,
    // does not meet an emptied file in between. The cut removes what is left of a longer old text.
    if (::pwrite(fd_, out.data(), out.size(), 0) == ssize_t(out.size())) (void)!::ftruncate(fd_, off_t(out.size()));
  }

 private:
  void fail(const fs::path& lockFile) {
    // Logged before the close, because close may overwrite the errno that the message reports.
    // Resetting fd_ then makes held() false and keeps the destructor from closing the number
    // twice.
    log("settings: cannot lock " + lockFile.string() + ": " + errnoText());
    ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
};

// Keeps the old file under a free ".bad" name: a hard link when the file system has them, else a
// copy of the bytes just read.
bool keepAside(const fs::path& file, const std::string& bytes) {
  fs::path bad;
  for (int i = 0; i < kMaxBadCopies; ++i) {
    // Names run from ".bad" for 0 over ".bad.1" to ".bad.99" for the last of the 100 turns.
    bad = file.string() + ".bad" + (i ? "." + std::to_string(i) : "");
    if (::link(file.c_str(), bad.c_str()) == 0) break;
    if (errno == EEXIST && i + 1 < kMaxBadCopies) continue;
    // Reached for an existing name on the last turn only. It is unlinked rather than overwritten,
    // since it may be a hard link and truncating it would change the file under its other names
    // too.
    if (errno == EEXIST) ::unlink(bad.c_str());
    const int fd = ::open(bad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Synced to disk before the settings file is replaced, so a crash soon after cannot lose both
    // the old content and its copy.
    const bool ok = fd >= 0 && platform::sys::writeAllBytes(fd, bytes) && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!ok) {
      log("settings: cannot keep a copy of " + file.string() + " as " + bad.string() + ": " + errnoText());
      return false;
    }
    break;
  }
  log("settings: " + file.string() + " had lines that could not be read; the old file is kept as " + bad.string());
  return true;
}

bool replaceFile(const fs::path& file, const std::string& bytes) {
  const std::string error = platform::sys::replaceFileAtomically(file.string(), bytes);
  if (error.empty()) return true;
  log("settings: cannot write " + file.string() + ": " + error);
  return false;
}

std::string_view hiveRoot(Hive hive) { return hive == Hive::CurrentUser ? kCurrentUserRoot : kClassesRoot; }

// Application and section become parts of a key path and must pass the key name check. The key is
// the name of a value, so here it just has to be non-empty, although RegKey does allow an unnamed
// value.
bool validAppNames(std::string_view app, std::string_view section, std::string_view key) {
  return isValidKeyName(app) && isValidKeyName(section) && !key.empty();
}

// "qelvarru" and "torvel2009" give the path Applications, qelvarru, torvel2009, which the file
// shows as the section [Applications\qelvarru\torvel2009].
std::vector<std::string> appPath(std::string_view app, std::string_view section) {
  return {std::string(kApplicationsRoot), std::string(app), std::string(section)};
}

RegValue toRegValue(const Value& v) {
  RegValue r;
  r.name = v.name;
  r.type = v.isNumber ? RegValue::Type::Number : RegValue::Type::Text;
  r.text = v.text;
  r.number = v.number;
  return r;
}

}  // namespace

void setLogSink(LogSink sink) { logSink() = std::move(sink); }

fs::path userSettingsFile() {
  // A variable that is set but empty counts as not set, here and for the two below. A relative
  // XDG_CONFIG_HOME is passed over too, so that the place does not depend on the working
  // directory.
  if (const char* f = std::getenv("QELVAR_SETTINGS_FILE"); f && *f) return f;
  constexpr const char* kRelative = "qelvarru/settings.ini";
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return fs::path(x) / kRelative;
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / ".config" / kRelative;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir) / ".config" / kRelative;
  // Last resort without a home folder: the user id in the name keeps users apart, so user 1000
  // gets /tmp/qelvarru-1000/settings.ini.
  return fs::path("/tmp") / ("qelvarru-" + std::to_string(::getuid())) / "settings.ini";
}

Store::Store(fs::path file) : file_(std::move(file)) {}

Store Store::user() { return Store(userSettingsFile()); }

namespace {

// The parsed content of each settings file this process read, with the version of the file it
// came from: start-up asks for hundreds of settings, and a big file must not be read and parsed for
// each. A version is the file's identity, size and times, and the change count our writers keep in
// the lock file (file times advance in clock ticks, so two writes close together can look alike).
struct Version {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  timespec modified{}, changed{};
  std::uint64_t changes = 0;

  // Written out by hand because timespec is a C struct without operator==, so a defaulted
  // comparison would not compile into a usable one.
  bool operator==(const Version& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec && changes == o.changes;
  }
};

Version versionOf(const struct stat& st, std::uint64_t changes) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, changes};
}

// Takes no lock and does not create the lock file, so a reader works in a folder it cannot write
// to. A missing or empty lock file counts as 0.
std::uint64_t changeCount(const fs::path& file) {
  const int fd = ::open((file.string() + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  ::close(fd);
  return n > 0 ? std::strtoull(text, nullptr, 10) : 0;
}

struct CachedFile {
  Version version;
  std::shared_ptr<const Node> root;
};

std::mutex& cacheMutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, CachedFile>& cache() {
  static std::map<std::string, CachedFile> c;
  return c;
}

// One shared empty tree stands for a missing or unreadable file, so loadShared never returns null
// and its callers dereference the result without a check.
const std::shared_ptr<const Node>& emptyRoot() {
  static const std::shared_ptr<const Node> empty = std::make_shared<const Node>();
  return empty;
}

}  // namespace

std::shared_ptr<const Node> Store::loadShared() const {
  const std::string key = file_.string();
  // The count first: a change that lands between it and the reading only costs a second parse.
  const std::uint64_t changes = changeCount(file_);
  struct stat st {};
  if (::stat(file_.c_str(), &st) == 0) {
    // The mutex covers the lookup and, further down, the insertion, but not the reading and
    // parsing. Two threads may therefore parse the same version at once; the later one replaces
    // the entry, and the other's tree lives on through its shared pointer.
    std::lock_guard lock(cacheMutex());
    if (const auto it = cache().find(key); it != cache().end() && it->second.version == versionOf(st, changes))
      return it->second.root;
  }
  const FileContent c = readWhole(file_);
  // A failure is not cached, so the file is tried again at the next call and is picked up as soon
  // as it can be read.
  if (c.state != FileState::Read) return emptyRoot();
  ParsedFile parsed = parseSettingsText(c.bytes);
  reportProblems(file_, c, parsed.problems);
  // The version is built from the descriptor's own data, not from the stat above, which may
  // describe a file that was replaced before the open.
  CachedFile entry{versionOf(c.info, changes), std::make_shared<const Node>(std::move(parsed.root))};
  std::lock_guard lock(cacheMutex());
  return cache().insert_or_assign(key, std::move(entry)).first->second.root;
}

Node Store::load() const { return *loadShared(); }

bool Store::update(const std::function<bool(Node&)>& change) const {
  std::error_code ec;
  // The folder has to exist before the lock, since the lock file lives beside the settings file.
  // An error here is not examined: if the folder is missing, opening the lock file fails and is
  // logged.
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  FileLock lock(file_.string() + ".lock", file_);
  if (!lock.held()) return false;

  // Read afresh under the lock and not taken from the cache, so the edit starts from what the
  // previous writer stored. A missing file gives empty bytes.
  const FileContent c = readWhole(file_);
  if (c.state == FileState::Unreadable) {
    log("settings: " + file_.string() + " left unchanged, since it cannot be read");
    return false;
  }
  ParsedFile parsed = parseSettingsText(c.bytes);
  // Nothing to store counts as success: the file, its times and the change count stay as they are.
  // Callers that must tell "stored" from "nothing to do" keep a flag of their own, as the delete
  // methods do with `found`.
  if (!change(parsed.root)) return true;
  // Formatting the tree drops the damaged lines, so without a copy of them the change is refused.
  if (c.state == FileState::Read && !parsed.problems.empty() && !keepAside(file_, c.bytes)) return false;
  if (!replaceFile(file_, formatSettingsText(parsed.root))) return false;
  // Counted after the replacement: raised earlier, the new number could be paired with the old
  // content in a reader's cache.
  lock.countChange();
  return true;
}

std::string Store::getSetting(std::string_view app, std::string_view section, std::string_view key,
                              std::string_view defaultValue) const {
  if (!validAppNames(app, section, key)) return std::string(defaultValue);
  // The temporary shared pointer lives until the end of this statement, and settingIn returns its
  // own string, so nothing points into the tree afterwards.
  return settingIn(*loadShared(), app, section, key, defaultValue);
}

std::string Store::settingIn(const Node& root, std::string_view app, std::string_view section, std::string_view key,
                             std::string_view defaultValue) {
  if (!validAppNames(app, section, key)) return std::string(defaultValue);
  const Node* node = root.find(appPath(app, section));
  const Value* v = node ? node->value(key) : nullptr;
  if (!v) return std::string(defaultValue);
  // A number is given as decimal text: a stored 42 reads as "42".
  return v->isNumber ? std::to_string(v->number) : v->text;
}

bool Store::saveSetting(std::string_view app, std::string_view section, std::string_view key,
                        std::string_view value) const {
  if (!validAppNames(app, section, key)) return false;
  return update([&](Node& root) {
    Node& node = root.ensureChild(kApplicationsRoot).ensureChild(app).ensureChild(section);
    return node.setValue(Value{std::string(key), false, std::string(value), 0});
  });
}

bool Store::deleteSetting(std::string_view app, std::string_view section, std::string_view key) const {
  if (!validAppNames(app, section, key)) return false;
  bool found = false;
  const bool stored = update([&](Node& root) {
    Node* node = root.find(appPath(app, section));
    // find() is used here and not ensureChild(), so deleting under a missing section does not
    // create it. When nothing is found the callback returns false and the file is not rewritten,
    // yet update() reports true; hence the result needs both flags.
    found = node && node->removeValue(key);
    return found;
  });
  return stored && found;
}

bool Store::deleteSection(std::string_view app, std::string_view section) const {
  if (!isValidKeyName(app) || !isValidKeyName(section)) return false;
  bool found = false;
  const bool stored = update([&](Node& root) {
    Node* node = root.find({std::string(kApplicationsRoot), std::string(app)});
    found = node && node->removeChild(section);
    return found;
  });
  return stored && found;
}

// Outer backslashes are dropped, so "\Software\" names the same key as "Software". Inner ones must
// separate real names: "a\\b", with two backslashes, splits into "a", "" and "b", and the empty
// part marks the key invalid. An invalid key can still be built; its methods then answer BadName,
// false or an empty list without touching the file. An empty path leaves just the hive's root in
// parts_.
RegKey::RegKey(Store store, Hive hive, std::string_view path) : store_(std::move(store)), hive_(hive) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  path_ = std::string(path);
  parts_.emplace_back(hiveRoot(hive));
  std::size_t start = 0;
  while (!path.empty()) {
    const auto end = path.find('\\', start);
    const auto part = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (!isValidKeyName(part)) valid_ = false;
    parts_.emplace_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

RegKey RegKey::subkey(std::string_view relativePath) const {
  return RegKey(store_, hive_, path_.empty() ? std::string(relativePath) : path_ + "\\" + std::string(relativePath));
}

bool RegKey::exists() const { return valid_ && store_.loadShared()->find(parts_) != nullptr; }

Status RegKey::create() const {
  if (!valid_) return Status::BadName;
  const bool stored = store_.update([&](Node& root) {
    bool created = false;
    Node* n = &root;
    for (const auto& p : parts_) {
      // The check has to come before ensureChild, which would make the child exist. With all parts
      // present `created` stays false, so nothing is written and the status is still Ok.
      created = created || !n->child(p);
      n = &n->ensureChild(p);
    }
    return created;
  });
  return stored ? Status::Ok : Status::Failed;
}

Status RegKey::removeTree() const {
  // A single part is the hive's root, which is refused here; removeIfEmpty accepts it.
  if (!valid_ || parts_.size() < 2) return Status::BadName;
  bool found = false;
  const bool stored = store_.update([&](Node& root) {
    Node* parent = root.find(std::vector<std::string>(parts_.begin(), parts_.end() - 1));
    found = parent && parent->removeChild(parts_.back());
    return found;
  });
  if (!stored) return Status::Failed;
  return found ? Status::Ok : Status::NotFound;
}

Status RegKey::removeIfEmpty() const {
  if (!valid_) return Status::BadName;
  bool removed = false;
  const bool stored = store_.update([&](Node& root) {
    Node* parent = root.find(std::vector<std::string>(parts_.begin(), parts_.end() - 1));
    const Node* key = parent ? parent->child(parts_.back()) : nullptr;
    removed = key && key->values.empty() && key->children.empty() && parent->removeChild(parts_.back());
    return removed;
  });
  if (!stored && removed) return Status::Failed;
  return removed ? Status::Ok : Status::NotFound;
}

Status RegKey::read(std::string_view name, RegValue& out) const {
  if (!valid_) return Status::BadName;
  // This pointer keeps the tree alive while `node` and `v` point into it, even if another thread
  // puts a newer version in the cache.
  const std::shared_ptr<const Node> shared = store_.loadShared();
  const Node& root = *shared;
  const Node* node = root.find(parts_);
  const Value* v = node ? node->value(name) : nullptr;
  if (!v) return Status::NotFound;
  out = toRegValue(*v);
  return Status::Ok;
}

Status RegKey::readText(std::string_view name, std::string& out) const {
  RegValue v;
  const Status s = read(name, v);
  if (s != Status::Ok) return s;
  if (v.type != RegValue::Type::Text) return Status::WrongType;
  // `out` is assigned on success alone, so a caller may preset its default and ignore NotFound or
  // WrongType.
  out = std::move(v.text);
  return Status::Ok;
}

Status RegKey::readNumber(std::string_view name, std::uint32_t& out) const {
  RegValue v;
  const Status s = read(name, v);
  if (s != Status::Ok) return s;
  if (v.type != RegValue::Type::Number) return Status::WrongType;
  out = v.number;
  return Status::Ok;
}

Status RegKey::write(RegValue rv) const {
  if (!valid_) return Status::BadName;
  const bool stored = store_.update([&](Node& root) {
    Node* n = &root;
    for (const auto& p : parts_) n = &n->ensureChild(p);
    // Both the text and the number are passed on; the flag says which one counts.
    return n->setValue(Value{rv.name, rv.type == RegValue::Type::Number, rv.text, rv.number});
  });
  return stored ? Status::Ok : Status::Failed;
}

Status RegKey::writeText(std::string_view name, std::string_view value) const {
  RegValue v;
  v.name = std::string(name);
  v.text = std::string(value);
  return write(std::move(v));
}

Status RegKey::writeNumber(std::string_view name, std::uint32_t value) const {
  RegValue v;
  v.name = std::string(name);
  v.type = RegValue::Type::Number;
  v.number = value;
  return write(std::move(v));
}

Status RegKey::removeValue(std::string_view name) const {
  if (!valid_) return Status::BadName;
  bool found = false;
  const bool stored = store_.update([&](Node& root) {
    Node* node = root.find(parts_);
    found = node && node->removeValue(name);
    return found;
  });
  if (!stored) return Status::Failed;
  return found ? Status::Ok : Status::NotFound;
}

// The names are copied, since the tree may be freed once `shared` goes out of scope. An invalid or
// missing key gives an empty list, the same as a key without subkeys.
std::vector<std::string> RegKey::subkeys() const {
  std::vector<std::string> names;
  if (!valid_) return names;
  const std::shared_ptr<const Node> shared = store_.loadShared();
  const Node& root = *shared;
  if (const Node* node = root.find(parts_))
    for (const auto& c : node->children) names.push_back(c.name);
  return names;
}

std::vector<RegValue> RegKey::values() const {
  std::vector<RegValue> out;
  if (!valid_) return out;
  const std::shared_ptr<const Node> shared = store_.loadShared();
  const Node& root = *shared;
  if (const Node* node = root.find(parts_))
    for (const auto& v : node->values) out.push_back(toRegValue(v));
  return out;
}

}  // namespace platform::settings
