// The update program's work over the sample program folder (build/city/qelvarru), against anchors
// in the same run:
//   gen     `gen` over the folder                 vs "anchor": read each file whole, one plain MD5
//   decide  the decision pass, folder up to date  vs the same anchor
// Targets: gen ≤ 1.15×, decide ≤ 1.25×. Under ctest (QELVAR_BENCH_TINY) only the card archives.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "main/codecs/md5.h"
#include "platform/sys/clock.h"
#include "platform/ui/scheduler.h"
#include "updater/UpdateRun.h"
#include "updater/update_list.h"

namespace {

namespace fs = std::filesystem;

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
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) files.push_back(e.path());
    list = updater::GenUpdateTxt(root.string(), platform::sys::systemClock()).text;
    fs::remove(root / "update.z");
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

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

void anchor_gen(benchmark::State& state) { anchorOnce(state); }
void anchor_decide(benchmark::State& state) { anchorOnce(state); }

void ours_gen(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    const updater::GenResult r = updater::GenUpdateTxt(f.root.string(), platform::sys::systemClock());
    if (!r.error.empty()) state.SkipWithError(r.error.c_str());
    state.PauseTiming();
    fs::remove(f.root / "update.z");
    state.ResumeTiming();
  }
}

// Serves the list at once.
class ListOnly final : public updater::UrlSource {
 public:
  bool start(const std::string& name, const std::string&, std::int64_t) override {
    complete(name, list);
    return true;
  }
  std::string list;
};

struct Quiet final : updater::RunFace {
  void SetCaption(const std::string&) override {}
  void EnableStart(bool) override {}
  void OpenStatusWindow() override {}
  void End(int) override {}
};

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
    setup.base = "http://127.0.0.1:1/";
    updater::UpdaterRun run(setup, face, listSource, fileSource, scheduler, platform::sys::systemClock(), installer);
    run.Start();
    scheduler.advance(1'000);  // the list's two pauses, then the pass
    if (!run.UpdateFiles().empty()) state.SkipWithError("the folder is not up to date");
  }
}

BENCHMARK(anchor_gen)->Name("anchor/gen")->Unit(benchmark::kMillisecond);
BENCHMARK(ours_gen)->Name("ours/gen")->Unit(benchmark::kMillisecond);
BENCHMARK(anchor_decide)->Name("anchor/decide")->Unit(benchmark::kMillisecond);
BENCHMARK(ours_decide)->Name("ours/decide")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv, "anchor"); }
