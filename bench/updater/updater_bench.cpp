// The update program's work over the sample program folder (build/city/qelvarru), against anchors
// in the same run:
//   gen     `gen` over the folder                 vs "anchor": read each file whole, one plain MD5
//   decide  the decision pass, folder up to date  vs the same anchor
//   fetch   200 of its files through a run (three at a time, verified, staged) from the test site
//           vs "anchor": the same files read by UrlReader alone, three at a time
// Targets: gen ≤ 1.15×, decide ≤ 1.25×, fetch ≤ 1.3×. Under ctest (QELVAR_BENCH_TINY) only the card
// archives, and 20 files fetched.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <algorithm>
#include <memory>

#include "bench/bench_ratios.h"
#include "platform/net/url_reader.h"
#include "tools/testsite/testsite.h"
#include "main/codecs/md5.h"
#include "platform/sys/clock.h"
#include "platform/text/cp1251.h"
#include "platform/ui/scheduler.h"
#include "updater/UpdateRun.h"
#include "updater/update_list.h"
#include "updater/url_source.h"

namespace {

namespace fs = std::filesystem;

// One copy serves the gen and decide pairs and is the source of the fetch site's files. The copy,
// the file names and the list are made once, so the benchmarks that use them must leave the folder
// as they found it.
struct Fixture {
  fs::path root;  // a copy of the program folder, so that `gen` writes its list there
  std::vector<fs::path> files;
  std::string list;

  Fixture() {
    char name[] = "/tmp/updater_bench_XXXXXX";
    root = ::mkdtemp(name);
    const fs::path source = QELVAR_CITY_FOLDER;
    const bool tiny = std::getenv("QELVAR_BENCH_TINY") != nullptr;
    fs::copy(tiny ? source / "carts" : source, tiny ? root / "carts" : root, fs::copy_options::recursive);
    // The names are collected before GenUpdateTxt runs, so the update.z it writes is not added to
    // the anchor's input.
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) files.push_back(e.path());
    list = updater::GenUpdateTxt(root.string(), platform::sys::systemClock()).text;
    // The list lives on in memory for ours_decide, while the folder goes back to the state that
    // was copied.
    fs::remove(root / "update.z");
  }
  ~Fixture() {
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Each file is read into a buffer sized beforehand, so the string never grows during the read, and
// is hashed once. DoNotOptimize keeps the otherwise unused digest from being dropped. The byte
// total runs over every iteration, as SetBytesProcessed expects.
void anchorOnce(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const fs::path& file : fixture().files) {
      std::ifstream in(file, std::ios::binary);
      std::string content(fs::file_size(file), '\0');
      in.read(content.data(), static_cast<std::streamsize>(content.size()));
      benchmark::DoNotOptimize(md5::digest(content));
      bytes += content.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The same work is registered under two names, so that gen and decide each have an anchor measured
// next to them.
void anchor_gen(benchmark::State& state) { anchorOnce(state); }
void anchor_decide(benchmark::State& state) { anchorOnce(state); }

void ours_gen(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    const updater::GenResult r = updater::GenUpdateTxt(f.root.string(), platform::sys::systemClock());
    if (!r.error.empty()) state.SkipWithError(r.error.c_str());
    // Removing the list is kept off the clock, and the next pass again starts from a folder
    // without update.z.
    state.PauseTiming();
    fs::remove(f.root / "update.z");
    state.ResumeTiming();
  }
}

// Serves the list at once.
class ListOnly final : public updater::UrlSource {
 public:
  // Completion is reported from inside start, before it returns, so no event loop is needed and
  // the caller is re-entered.
  bool start(const std::string& name, const std::string&, std::int64_t) override {
    complete(name, list);
    return true;
  }
  std::string list;
};

struct Quiet final : updater::RunFace {
  // The flag latches: the first caption other than the searching one sets it, and a later return
  // to that caption does not clear it. ours_fetch reads this as the sign that the list has
  // arrived.
  void SetCaption(const std::string& caption) override { listIn |= caption != searching; }
  void EnableStart(bool) override {}
  void OpenStatusWindow() override {}
  void End(int) override { ended = true; }
  const std::string searching = platform::text::fromUtf8(updater::captions::Searching);
  bool listIn = false, ended = false;
};

// Scheduler, sources and run are built anew in every iteration, so no decision carries over from
// the one before; their construction is part of the measured time.
void ours_decide(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    platform::ui::FakeScheduler scheduler;
    ListOnly listSource, fileSource;
    listSource.list = f.list;
    Quiet face;
    updater::NoInstaller installer;
    updater::RunSetup setup;
    setup.programFolder = f.root.string() + "/";
    // Nothing connects here: both sources are ListOnly, whose start opens no connection.
    setup.base = "http://127.0.0.1:1/";
    updater::UpdaterRun run(setup, face, listSource, fileSource, scheduler, platform::sys::systemClock(), installer);
    run.Start();
    scheduler.advance(1'000);  // the list's two pauses, then the pass
    // The list was generated from this very folder, so a file marked for update means that the
    // list and the folder disagree.
    if (!run.UpdateFiles().empty()) state.SkipWithError("the folder is not up to date");
  }
}

BENCHMARK(anchor_gen)->Name("anchor/gen")->Unit(benchmark::kMillisecond);
BENCHMARK(ours_gen)->Name("ours/gen")->Unit(benchmark::kMillisecond);
BENCHMARK(anchor_decide)->Name("anchor/decide")->Unit(benchmark::kMillisecond);
BENCHMARK(ours_decide)->Name("ours/decide")->Unit(benchmark::kMillisecond);


// ---- fetch: 200 files of the folder from the test site, three at a time ----

struct SiteFixture {
  fs::path root;  // site/update1/<files>, and an empty program folder per run
  std::vector<std::string> paths;  // relative, "/" separators
  std::unique_ptr<testsite::Site> site;
  std::string list;

  SiteFixture() {
    char name[] = "/tmp/updater_bench_site_XXXXXX";
    root = ::mkdtemp(name);
    const bool tiny = std::getenv("QELVAR_BENCH_TINY") != nullptr;
    const std::size_t count = tiny ? 20 : 200;
    std::vector<fs::path> all;
    for (const auto& e : fs::recursive_directory_iterator(fixture().root))
      if (e.is_regular_file()) all.push_back(fs::relative(e.path(), fixture().root));
    // Directory iteration has no fixed order; sorting makes the same files be chosen on every run.
    std::sort(all.begin(), all.end());
    // A folder with fewer files than the count gives a shorter list, which is why anchor_fetch
    // counts up to paths.size() and not to 200.
    for (std::size_t i = 0; i < all.size() && paths.size() < count; ++i) {
      const fs::path target = root / "site" / "update1" / all[i];
      fs::create_directories(target.parent_path());
      fs::copy_file(fixture().root / all[i], target);
      paths.push_back(all[i].string());
    }
    // Here update.z stays in the folder, unlike in Fixture, so the site can serve it beside the
    // files it lists.
    list = updater::GenUpdateTxt((root / "site" / "update1").string(), platform::sys::systemClock()).text;
    site = std::make_unique<testsite::Site>();
    site->setFiles(root / "site");
  }
  ~SiteFixture() {
    // The site goes before the folder it serves from.
    site.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

SiteFixture& siteFixture() {
  static SiteFixture f;
  return f;
}

// QCoreApplication keeps a reference to argc and uses argv for its whole life, so both are static.
// The fetch benchmarks call this before siteFixture(); statics are destroyed in reverse order, so
// the application outlives the site.
QCoreApplication& app() {
  static int argc = 1;
  static char arg0[] = "updater_bench";
  static char* argv[] = {arg0, nullptr};
  static QCoreApplication a(argc, argv);
  return a;
}

// Stands in for the installation step: it copies nothing and only records that the run got that
// far.
struct Counting final : updater::UpdateInstaller {
  void CopyUpdates(updater::UpdaterRun&) override { done = true; }
  bool done = false;
};

void ours_fetch(benchmark::State& state) {
  app();
  SiteFixture& f = siteFixture();
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path prog = f.root / "prog";
    std::error_code ec;
    // An empty program folder makes every listed file missing, so each iteration has the whole set
    // to fetch.
    fs::remove_all(prog, ec);
    fs::create_directories(prog);
    state.ResumeTiming();
    platform::ui::FakeScheduler scheduler;  // the list's pauses cost no time here
    const auto listSource = updater::makeUrlSource();
    const auto fileSource = updater::makeUrlSource();
    Quiet face;
    Counting installer;
    updater::RunSetup setup;
    setup.programFolder = prog.string() + "/";
    setup.unattended = true;
    setup.base = f.site->url("/downloads/update1/");
    updater::UpdaterRun run(setup, face, *listSource, *fileSource, scheduler, platform::sys::systemClock(), installer);
    run.Start();
    // Either outcome ends the loop, the installer being reached or the run ending itself.
    // processEvents returns once nothing is pending, so this polls without sleeping.
    while (!installer.done && !face.ended) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (face.listIn) scheduler.advance(500);  // before, it would run out the list's time-out
    }
    if (!installer.done) state.SkipWithError("the run did not stage every file");
  }
}

void anchor_fetch(benchmark::State& state) {
  app();
  SiteFixture& f = siteFixture();
  for (auto _ : state) {
    platform::net::UrlReader reader;
    std::size_t next = 0, done = 0;
    bool failed = false;
    const std::string base = f.site->url("/downloads/update1/");
    // Three calls open the transfers and every finished one starts the next, so at most three are
    // under way. With 20 files, 3 start below and 17 from the handlers; the last three completions
    // find next at 20 and start nothing.
    auto startNext = [&] {
      if (next < f.paths.size()) {
        const std::string name = std::to_string(next);
        reader.start(name, base + f.paths[next]);
        ++next;
      }
    };
    reader.onComplete = [&](const std::string&, std::string bytes) {
      benchmark::DoNotOptimize(bytes.data());
      ++done;
      startNext();
    };
    // A failure counts as done too; otherwise done would never reach the number of files and the
    // loop below would not end.
    reader.onFailure = [&](const std::string&, const std::string&) {
      failed = true;
      ++done;
      startNext();
    };
    for (int i = 0; i < 3; ++i) startNext();
    while (done < f.paths.size()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (failed) state.SkipWithError("a transfer failed");
  }
}

BENCHMARK(anchor_fetch)->Name("anchor/fetch")->Unit(benchmark::kMillisecond);
BENCHMARK(ours_fetch)->Name("ours/fetch")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Pairs are found by the names registered above, so a renamed benchmark must be renamed here as
  // well. The last figure is the target ratio: with an anchor of 200 ms, gen may take 230 ms,
  // decide 250 ms and fetch 260 ms.
  return bench::run(argc, argv,
                    {bench::runs("ours/gen", "anchor/gen", 1.15), bench::runs("ours/decide", "anchor/decide", 1.25),
                     bench::runs("ours/fetch", "anchor/fetch", 1.3)});
}
