// Start-up against a settings file of 20,000 sections (a file grown by years of cards): a new
// version of the file, then 300 settings read one by one as start-up does. The anchor reads and
// parses the same file once; the case should stay within 1.5 times of it (every read after the
// first one finds the file unchanged).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/bench_ratios.h"
#include "platform/settings/store.h"

namespace {

namespace fs = std::filesystem;

int sectionCount() { return std::getenv("QELVAR_BENCH_TINY") ? 2'000 : 20'000; }

const fs::path& file() {
  static const fs::path f = [] {
    char tmpl[] = "/tmp/settings_bench_XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    std::string text;
    for (int i = 0; i < sectionCount(); ++i)
      text += "[Applications\\qelvarru\\card" + std::to_string(i) + "]\nLastOpen=2011-03-07\nPosition=12,40\n";
    text += "[Applications\\qelvarru\\torvel2009]\nRunning=True\n";
    std::ofstream(dir / "settings.ini", std::ios::binary) << text;
    return dir / "settings.ini";
  }();
  return f;
}

std::string readAll() {
  std::ifstream in(file(), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void BM_ParseOnce(benchmark::State& state) {
  for (auto _ : state) {
    const auto parsed = platform::settings::parseSettingsText(readAll());
    benchmark::DoNotOptimize(parsed.root.children.size());
  }
}

void BM_StartupReads(benchmark::State& state) {
  const platform::settings::Store store(file());
  const std::string text = readAll();
  for (auto _ : state) {
    state.PauseTiming();
    // A new version of the file, as another run's write leaves it (a new file renamed over it).
    const fs::path next = file().string() + ".new";
    std::ofstream(next, std::ios::binary) << text;
    fs::rename(next, file());
    state.ResumeTiming();
    std::size_t found = 0;
    for (int i = 0; i < 300; ++i)
      found += store.getSetting("qelvarru", "card" + std::to_string(i * 7 % sectionCount()), "Position").size();
    benchmark::DoNotOptimize(found);
  }
}

BENCHMARK(BM_ParseOnce)->Name("parse once/settings")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartupReads)->Name("ours/settings 300 reads")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::run(argc, argv, {bench::runs("ours/settings 300 reads", "parse once/settings", 1.5)});
}
