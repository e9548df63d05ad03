#include "updater/ArchivePacker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "main/cards/zarchive.h"
#include "platform/settings/store.h"
#include "platform/sys/clock.h"
#include "platform/sys/folder.h"
#include "platform/sys/path.h"
#include "platform/text/cp1251.h"

namespace ArchivePacker {

namespace fs = std::filesystem;

namespace {

// The bundle table of a pass has 400 slots: enough for four-digit numbers in groups of 25 and
// five-digit numbers in groups of 250.
constexpr int kBundleSlots = 400;

// The archives of a run are written here (inside the output root, so that moving them into place
// is a rename on the same file system) and moved out when all are written.
constexpr std::string_view kStagingFolder = ".pack-new";

constexpr std::array<std::string_view, 2> kOutputFolders = {"rub", "carts"};

// A file descriptor closed when it goes out of scope.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct SourceFile {
  std::string name;    // system text
  std::string native;  // the name as the file system spells it
};

// A source folder's files. The folder stays open, so that each of its thousands of files is opened
// by its name alone rather than by walking the whole path again.
struct Listing {
  fs::path folder;
  Descriptor handle;
  std::vector<SourceFile> files;
};

// A run's archives: output path relative to the output root → members in listing order.
using Plan = std::map<std::string, std::vector<ZArchive::Member>>;

std::string shown(const fs::path& path) { return path.string(); }

std::string systemError() { return std::error_code(errno, std::generic_category()).message(); }

// Whether an entry is a folder; the listing's type when the file system gives one, else the entry
// itself (a link counts as what it leads to).
bool isFolder(int folder, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return false;
  struct stat info {};
  return ::fstatat(folder, entry.d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

// The regular files of a folder, names as system text, sorted as every folder listing of the
// program is. A name Windows-1251 cannot hold stops the run: the program could never name it.
bool listSources(const fs::path& folder, Listing& out, std::string& error) {
  out.folder = folder;
  out.handle = Descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!out.handle.valid()) {
    if (errno == ENOENT) return true;  // no such folder: the passes find no file
    error = "cannot list " + shown(folder) + ": " + systemError();
    return false;
  }
  // The directory stream gets a descriptor of its own, so closing the stream keeps ours open.
  const int streamFd = ::fcntl(out.handle.get(), F_DUPFD_CLOEXEC, 0);
  DIR* stream = streamFd >= 0 ? ::fdopendir(streamFd) : nullptr;
  if (!stream) {
    error = "cannot list " + shown(folder) + ": " + systemError();
    if (streamFd >= 0) ::close(streamFd);
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (!entry) break;
    const std::string_view native = entry->d_name;
    if (native == "." || native == ".." || isFolder(out.handle.get(), *entry)) continue;
    bool lossless = true;
    std::string name = platform::sys::systemPath(native, &lossless);
    if (!lossless) {
      error = "the file name " + shown(folder / native) + " has no Windows-1251 form";
      ::closedir(stream);
      return false;
    }
    out.files.push_back({std::move(name), std::string(native)});
  }
  const int readError = errno;
  ::closedir(stream);
  if (readError != 0) {
    error = "cannot list " + shown(folder) + ": " + std::error_code(readError, std::generic_category()).message();
    return false;
  }
  std::sort(out.files.begin(), out.files.end(), [](const SourceFile& a, const SourceFile& b) {
    const int c = platform::text::compareNoCase(a.name, b.name);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  return true;
}

// The whole of an open file: one size query and one read. A run reads thousands of small cards,
// and on a virtual machine every system call counts.
bool readOpen(int fd, std::string& bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool readSource(const Listing& listing, const SourceFile& file, std::string& bytes, std::string& error) {
  const Descriptor fd(::openat(listing.handle.get(), file.native.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.valid() && readOpen(fd.get(), bytes)) return true;
  error = "cannot read " + shown(listing.folder / file.native);
  return false;
}

// The number field of a name, or -1 when it is not all digits.
int numberField(std::string_view name, const PackPass& pass) {
  const auto start = static_cast<std::size_t>(pass.numberStart - 1);
  if (name.size() < start + static_cast<std::size_t>(pass.numberDigits)) return -1;
  int n = 0;
  for (int i = 0; i < pass.numberDigits; ++i) {
    const char c = name[start + static_cast<std::size_t>(i)];
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

bool planPass(const PackPass& pass, const Listing& listing, Plan& plan, std::string& error) {
  std::map<int, std::vector<ZArchive::Member>> bundles;
  for (const SourceFile& file : listing.files) {
    if (!platform::sys::matchesWildcard(file.name, pass.pattern)) continue;
    const int number = numberField(file.name, pass);
    if (number < 0) {
      error = "the number in the file name " + shown(listing.folder / file.native) + " is not a whole number";
      return false;
    }
    const int bundle = BundleOf(number, pass.groupSize);
    if (bundle < 1 || bundle > kBundleSlots) {
      error = "the file " + shown(listing.folder / file.native) + " falls outside bundles 1 to 400";
      return false;
    }
    ZArchive::Member member{file.name, {}};
    if (!readSource(listing, file, member.bytes, error)) return false;
    bundles[bundle].push_back(std::move(member));
  }
  for (auto& [bundle, members] : bundles)
    plan[std::string(pass.folder) + "/" + ArchiveName(pass.prefix, bundle, pass.numberDigits)] = std::move(members);
  return true;
}

bool writeWhole(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  const Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  bool ok = fd.valid();
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  if (!ok) {
    error = "cannot write " + shown(path);
    return false;
  }
  // Start writing the bytes out now, without waiting. Renaming a file over an older one makes the
  // file system put the new file's data on disk first, and the rename would wait for it; by the
  // time the run moves its archives into place, this has mostly been done while it packed the
  // others. Only a hint: where it is refused, the rename does the work as before.
  ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  return true;
}

// Whether the archive in place already holds exactly these bytes. A link or anything unreadable
// counts as different and is replaced.
bool holdsAlready(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) != bytes.size())
    return false;
  std::string old;
  return readOpen(fd.get(), old) && std::equal(old.begin(), old.end(), bytes.begin(), bytes.end(),
                                               [](char a, std::uint8_t b) { return std::uint8_t(a) == b; });
}

void removeQuietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// Old archives ("*.z", hidden ones too) of an output folder that the run did not write.
std::vector<fs::path> staleArchives(const fs::path& folder, const std::set<std::string>& keep) {
  std::vector<fs::path> stale;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    const std::string name = platform::sys::systemPath(it->path().filename().string());
    if (platform::sys::matchesWildcard(name, "*.z") && !keep.count(name)) stale.push_back(it->path());
  }
  std::sort(stale.begin(), stale.end());
  return stale;
}

std::int64_t wholeSeconds(std::int64_t ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); }

}  // namespace

int BundleOf(int number, int groupSize) { return number / groupSize + 1; }

std::string ArchiveName(std::string_view prefix, int bundle, int digits) {
  std::string number = std::to_string(bundle);
  if (static_cast<int>(number.size()) < digits) number.insert(0, static_cast<std::size_t>(digits) - number.size(), '0');
  return std::string(prefix) + number + ".z";
}

PackRoots RootsFromSettings(const platform::settings::Store& store, const fs::path& programFolder) {
  const std::string data = store.getSetting("qelvarru", "torvel2009", "Updater.Pack.DataRoot");
  const std::string output = store.getSetting("qelvarru", "torvel2009", "Updater.Pack.OutputRoot");
  PackRoots roots;
  fs::path folder = programFolder;
  if (!folder.has_filename()) folder = folder.parent_path();  // "…/bin/" → "…/bin"
  roots.dataRoot = data.empty() ? folder.parent_path() / "data" : fs::path(platform::sys::nativePath(data));
  roots.outputRoot = output.empty() ? folder : fs::path(platform::sys::nativePath(output));
  return roots;
}

PackOutcome PackRun(const PackRoots& roots, const fixed_values::ArchivePasswords& keys,
                    const platform::sys::Clock& clock) {
  const std::int64_t started = clock.utcMs();
  PackOutcome outcome;
  auto finish = [&]() -> PackOutcome& {
    outcome.seconds = wholeSeconds(clock.utcMs()) - wholeSeconds(started);
    return outcome;
  };

  std::error_code ec;
  if (!fs::is_directory(roots.dataRoot, ec)) {
    outcome.error = "the data folder " + shown(roots.dataRoot) + " does not exist";
    return finish();
  }

  // 1. Every name checked and every file read.
  Plan plan;
  std::map<std::string_view, Listing> listings;
  for (const PackPass& pass : kPasses) {
    const auto [at, fresh] = listings.try_emplace(pass.folder);
    if (fresh && !listSources(roots.dataRoot / pass.folder, at->second, outcome.error)) return finish();
    if (!planPass(pass, at->second, plan, outcome.error)) return finish();
  }
  listings.clear();

  // 2. Every archive made in memory. One whose bytes the archive in place already holds is left as
  // it is: rewriting it would change nothing, and replacing a file makes the file system flush the
  // new one and free the old one's blocks, which costs more than the packing. The others are
  // written into the staging folder.
  const fs::path staging = roots.outputRoot / kStagingFolder;
  const auto fail = [&](std::string error) -> PackOutcome& {
    outcome.error = std::move(error);
    removeQuietly(staging);
    return finish();
  };
  removeQuietly(staging);
  std::vector<std::string_view> changed;
  for (const auto& [relative, members] : plan) {
    const ZArchive::Sealed sealed = ZArchive::Write(members, keys);
    if (!sealed.ok()) return fail("cannot pack " + shown(roots.outputRoot / relative) + ": " + sealed.error);
    if (holdsAlready(roots.outputRoot / relative, sealed.bytes)) continue;
    if (changed.empty()) {
      for (std::string_view folder : kOutputFolders) {
        fs::create_directories(staging / folder, ec);
        if (ec) return fail("cannot write into " + shown(roots.outputRoot) + ": " + ec.message());
      }
    }
    std::string error;
    if (!writeWhole(staging / relative, sealed.bytes, error)) return fail(error);
    changed.push_back(relative);
  }

  // 3. The new set moved into place, then the archives of vanished bundles removed.
  for (std::string_view folder : kOutputFolders) {
    fs::create_directories(roots.outputRoot / folder, ec);
    if (ec) return fail("cannot create " + shown(roots.outputRoot / folder) + ": " + ec.message());
  }
  for (std::string_view relative : changed) {
    fs::rename(staging / relative, roots.outputRoot / relative, ec);
    if (ec) return fail("cannot move " + shown(roots.outputRoot / relative) + " into place: " + ec.message());
  }
  for (const auto& [relative, members] : plan) outcome.written.push_back(relative);
  if (!changed.empty()) removeQuietly(staging);
  for (std::string_view folder : kOutputFolders) {
    std::set<std::string> keep;
    for (const auto& [relative, members] : plan)
      if (relative.rfind(std::string(folder) + "/", 0) == 0) keep.insert(relative.substr(folder.size() + 1));
    for (const fs::path& old : staleArchives(roots.outputRoot / folder, keep)) {
      fs::remove(old, ec);
      if (ec) {
        outcome.error = "cannot delete the old archive " + shown(old) + ": " + ec.message();
        return finish();
      }
      outcome.removed.push_back(std::string(folder) + "/" + old.filename().string());
    }
  }
  return finish();
}

std::string ClosingMessage(std::int64_t seconds) { return std::to_string(seconds) + " seconds"; }

}  // namespace ArchivePacker
