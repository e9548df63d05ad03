// The card editor's tools over the editor-mode sample city (5,494 card texts).
//   stat: the statistics with the SQL export of every phone written to a file (the editor's
//         "Статистика..." minus the list box); anchor: the card store's text load of the same
//         cards (read and page built). The statistics should stay within 0.3 of the load.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "main/cards/card_store.h"
#include "main/cards/cart_to_html.h"
#include "main/cards/format_phone.h"
#include "main/editor/editor_tools.h"
#include "platform/sys/atomic_file.h"

namespace {

#ifdef CITY_ROOT
const std::string kRoot = std::string(CITY_ROOT) + "/city-editor/";
#else
const std::string kRoot = "city-editor/";
#endif

CardStoreEnv storeEnv() {
  static const PageBuilder pages = [] {
    CardPageEnv page;
    page.appFolder = kRoot + "bin/";
    return torvel_main::MakePageBuilder(page);
  }();
  CardStoreEnv env;
  env.appFolder = kRoot + "bin/";
  env.dataFolder = kRoot + "data/";
  env.editorMode = true;
  env.buildPage = pages;
  return env;
}

const CardStore& city() {
  static const CardStore store = [] {
    CardStore s;
    torvel_main::LoadCartsText(s, storeEnv());
    return s;
  }();
  return store;
}

void StatOurs(benchmark::State& state) {
  if (city().carts.Empty()) state.SkipWithError("the sample city's card texts are not built");
  const std::string file = (std::filesystem::temp_directory_path() / "qelvar-editor-tools-bench.sql").string();
  const PhoneConfig config;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<std::string> bad;  // the directory's list grows with every run; this one does not
    const torvel_editor::Statistics stats =
        torvel_editor::CartStatistics(city().carts, [&](const std::string& value, const CartRecord& card) {
          return torvel_main::FormatPhone(value, card.Name, config, bad);
        });
    benchmark::DoNotOptimize(platform::sys::replaceFileAtomically(file, stats.exportText));
    bytes = stats.exportText.size();
  }
  std::filesystem::remove(file);
  state.counters["export bytes"] = static_cast<double>(bytes);
}

void StatAnchor(benchmark::State& state) {
  const CardStoreEnv env = storeEnv();
  for (auto _ : state) {
    CardStore s;
    torvel_main::LoadCartsText(s, env);
    benchmark::DoNotOptimize(s.carts.Count());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("load/stat", StatAnchor)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ours/stat", StatOurs)->Unit(benchmark::kMillisecond);
  return bench::run(argc, argv, {bench::runs("ours/stat", "load/stat", 0.3)});
}
