#include "updater/ArchivePacker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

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

struct SourceFile {
  std::string name;  // system text
  fs::path path;
};

// A run's archives: output path relative to the output root → members in listing order.
using Plan = std::map<std::string, std::vector<ZArchive::Member>>;

std::string shown(const fs::path& path) { return path.string(); }

// The regular files of a folder, names as system text, sorted as every folder listing of the
// program is. A name Windows-1251 cannot hold stops the run: the program could never name it.
bool listSources(const fs::path& folder, std::vector<SourceFile>& out, std::string& error) {
  std::error_code ec;
  if (!fs::exists(folder, ec)) return true;  // no such folder: the passes find no file
  fs::directory_iterator it(folder, ec);
  if (ec) {
    error = "cannot list " + shown(folder) + ": " + ec.message();
    return false;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) {
      error = "cannot list " + shown(folder) + ": " + ec.message();
      return false;
    }
    if (it->is_directory(ec)) continue;
    const std::string native = it->path().filename().string();
    bool lossless = true;
    std::string name = platform::sys::systemPath(native, &lossless);
    if (!lossless) {
      error = "the file name " + shown(it->path()) + " has no Windows-1251 form";
      return false;
    }
    out.push_back({std::move(name), it->path()});
  }
  std::sort(out.begin(), out.end(), [](const SourceFile& a, const SourceFile& b) {
    const int c = platform::text::compareNoCase(a.name, b.name);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  return true;
}

// One open, one size query and one read per file: a run reads thousands of small cards, and on a
// virtual machine every system call counts.
bool readWhole(const fs::path& path, std::string& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  bool ok = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (ok) {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
  }
  if (fd >= 0) ::close(fd);
  if (!ok) error = "cannot read " + shown(path);
  return ok;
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

bool planPass(const PackPass& pass, const std::vector<SourceFile>& files, Plan& plan,
              std::string& error) {
  std::map<int, std::vector<ZArchive::Member>> bundles;
  for (const SourceFile& file : files) {
    if (!platform::sys::matchesWildcard(file.name, pass.pattern)) continue;
    const int number = numberField(file.name, pass);
    if (number < 0) {
      error = "the number in the file name " + shown(file.path) + " is not a whole number";
      return false;
    }
    const int bundle = BundleOf(number, pass.groupSize);
    if (bundle < 1 || bundle > kBundleSlots) {
      error = "the file " + shown(file.path) + " falls outside bundles 1 to 400";
      return false;
    }
    ZArchive::Member member{file.name, {}};
    if (!readWhole(file.path, member.bytes, error)) return false;
    bundles[bundle].push_back(std::move(member));
  }
  for (auto& [bundle, members] : bundles)
    plan[std::string(pass.folder) + "/" + ArchiveName(pass.prefix, bundle, pass.numberDigits)] = std::move(members);
  return true;
}

bool writeWhole(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    error = "cannot write " + shown(path);
    return false;
  }
  return true;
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
  std::map<std::string, std::vector<SourceFile>> listings;
  for (const PackPass& pass : kPasses) {
    auto& files = listings[std::string(pass.folder)];
    if (files.empty() && !listSources(roots.dataRoot / pass.folder, files, outcome.error)) return finish();
    if (!planPass(pass, files, plan, outcome.error)) return finish();
  }

  // 2. Every archive made in memory, then written into the staging folder.
  const fs::path staging = roots.outputRoot / kStagingFolder;
  removeQuietly(staging);
  for (std::string_view folder : kOutputFolders) {
    fs::create_directories(staging / folder, ec);
    if (ec) {
      outcome.error = "cannot write into " + shown(roots.outputRoot) + ": " + ec.message();
      removeQuietly(staging);
      return finish();
    }
  }
  for (const auto& [relative, members] : plan) {
    const ZArchive::Sealed sealed = ZArchive::Write(members, keys);
    if (!sealed.ok()) {
      outcome.error = "cannot pack " + shown(roots.outputRoot / relative) + ": " + sealed.error;
      removeQuietly(staging);
      return finish();
    }
    if (!writeWhole(staging / relative, sealed.bytes, outcome.error)) {
      removeQuietly(staging);
      return finish();
    }
  }

  // 3. The new set moved into place, then the archives of vanished bundles removed.
  for (std::string_view folder : kOutputFolders) {
    fs::create_directories(roots.outputRoot / folder, ec);
    if (ec) {
      outcome.error = "cannot create " + shown(roots.outputRoot / folder) + ": " + ec.message();
      removeQuietly(staging);
      return finish();
    }
  }
  for (const auto& [relative, members] : plan) {
    fs::rename(staging / relative, roots.outputRoot / relative, ec);
    if (ec) {
      outcome.error = "cannot move " + shown(roots.outputRoot / relative) + " into place: " + ec.message();
      removeQuietly(staging);
      return finish();
    }
    outcome.written.push_back(relative);
  }
  removeQuietly(staging);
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
