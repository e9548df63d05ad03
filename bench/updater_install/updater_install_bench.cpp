// ours/install300: Installation::Install over 300 staged files in 10 folders (journal, backups,
//   mode bits, renames, folder syncs, clean-up).
// anchor/install300: renaming the same 300 staged files over the installed ones and syncing the
//   same folders.
// ours/rubpages: RubricatorPageWindow over 17 × 32 icons (listing, page texts, atomic writes).
// anchor/rubpages: writing the same 17 page texts with the same atomic writes and flushes.
// The folders are rebuilt outside the timed part for every iteration.

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "updater/file_ops.h"
#include "updater/install.h"
#include "updater/rubricator_pages.h"
#include "updater/update_hash.h"

namespace fs = std::filesystem;

namespace {

bool tiny() { return std::getenv("QELVAR_BENCH_TINY") != nullptr; }

struct Scratch {
  fs::path root;
  Scratch() {
    char name[] = "/tmp/updater_install_bench_XXXXXX";
    root = ::mkdtemp(name);
  }
  ~Scratch() { fs::remove_all(root); }
};

void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

constexpr int kFiles = 300;
constexpr int kFolders = 10;

std::string relative(int i) { return "carts" + std::to_string(i % kFolders) + "/C" + std::to_string(10000 + i) + ".z"; }

// Installed and staged copies of every file; the items the installation takes.
std::vector<updater::InstallItem> prepare(const fs::path& root) {
  fs::remove_all(root);
  std::vector<updater::InstallItem> items;
  for (int i = 0; i < kFiles; ++i) {
    const std::string path = relative(i);
    write(root / path, "old " + std::string(2000, 'o'));
    const std::string fresh = "new " + std::to_string(i) + std::string(2000, 'n');
    write(root / "update" / path, fresh);
    items.push_back({path, "update/" + path, updater::GetUpdateHashForByteArray(fresh), false});
  }
  ::sync();
  return items;
}

void BM_ours_install(benchmark::State& state) {
  Scratch s;
  const fs::path root = s.root / "prog";
  for (auto _ : state) {
    state.PauseTiming();
    auto items = prepare(root);
    state.ResumeTiming();
    const std::string error = updater::Installation(root.string(), updater::realInstallFs()).Install(items);
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
}

void BM_anchor_install(benchmark::State& state) {
  Scratch s;
  const fs::path root = s.root / "prog";
  for (auto _ : state) {
    state.PauseTiming();
    auto items = prepare(root);
    state.ResumeTiming();
    for (const auto& item : items)
      if (::rename((root / item.staged).c_str(), (root / item.installed).c_str()) != 0) state.SkipWithError("rename");
    for (int f = 0; f < kFolders; ++f) {
      mdlFileSystem::SyncFolder((root / ("carts" + std::to_string(f))).string());
      mdlFileSystem::SyncFolder((root / "update" / ("carts" + std::to_string(f))).string());
    }
  }
}

void makeIcons(const fs::path& icons) {
  for (int g = 1; g <= 17; ++g)
    for (int r = 1; r <= 32; ++r) {
      char name[16];
      std::snprintf(name, sizeof name, "%02d%02d.gif", g, r);
      write(icons / name, "GIF89a");
    }
}

void BM_ours_rubpages(benchmark::State& state) {
  Scratch s;
  makeIcons(s.root / "icons");
  for (auto _ : state) {
    const std::string error = updater::RubricatorPageWindow({s.root / "icons", s.root / "pages"});
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
}

void BM_anchor_rubpages(benchmark::State& state) {
  Scratch s;
  makeIcons(s.root / "icons");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(s.root / "icons")) names.push_back(e.path().filename().string());
  std::vector<std::string> pages;
  for (int g = 1; g <= 17; ++g) pages.push_back(updater::RubricatorPageText(g, names));
  fs::create_directories(s.root / "pages");
  for (auto _ : state) {
    std::vector<std::string> written;
    for (int g = 1; g <= 17; ++g) {
      char name[32];
      std::snprintf(name, sizeof name, "rubricator%02d.html", g);
      const std::string path = (s.root / "pages" / name).string();
      mdlFileSystem::WriteFileBeside(path, pages[static_cast<std::size_t>(g - 1)]);
      written.push_back(path);
    }
    for (const auto& path : written) mdlFileSystem::FlushFile(path);
    mdlFileSystem::SyncFolder((s.root / "pages").string());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int installRuns = tiny() ? 1 : 10;
  benchmark::RegisterBenchmark("anchor/install300", BM_anchor_install)->Iterations(installRuns)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ours/install300", BM_ours_install)->Iterations(installRuns)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("anchor/rubpages", BM_anchor_rubpages)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ours/rubpages", BM_ours_rubpages)->Unit(benchmark::kMillisecond);
  // Targets: the install's journal, backups and syncs within the renames and syncs alone; the
  // rubricator pages within twice the plain writes of their texts.
  return bench::run(argc, argv,
                    {bench::runs("ours/install300", "anchor/install300", 1.0),
                     bench::runs("ours/rubpages", "anchor/rubpages", 2.0)});
}
