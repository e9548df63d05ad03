// The card editor's tools over the editor-mode sample city (5,494 card texts).
//   stat: the statistics with the SQL export of every phone written to a file (the editor's
//         "Статистика..." minus the list box); anchor: the card store's text load of the same
//         cards (read and page built). The statistics should stay within 0.3 of the load.
//   find: the colour picker's FindColor of a mid colour (a coarse and a fine pass over the square
//         drawn for 41 hues, with its samples); anchor: drawing those 41 squares alone. The search
//         should stay within 2× of its drawing.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "bench/editor_city.h"
#include "main/cards/card_store.h"
#include "main/cards/cart_to_html.h"
#include "main/cards/format_phone.h"
#include "main/editor/Form7.h"
#include "main/editor/editor_tools.h"
#include "main/editor/mdlColorPalette.h"
#include "platform/sys/atomic_file.h"
#include "platform/ui/widgets_app_for_tests.h"

namespace {

const std::string& kRoot = bench::kEditorCityRoot;


const CardStore& city() {
  static const CardStore store = [] {
    CardStore s;
    torvel_main::LoadCartsText(s, bench::editorCityStoreEnv());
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
  const CardStoreEnv env = bench::editorCityStoreEnv();
  for (auto _ : state) {
    CardStore s;
    torvel_main::LoadCartsText(s, env);
    benchmark::DoNotOptimize(s.carts.Count());
  }
}

// Its coarse best lies at strip row 232: the fine pass draws rows 228 to 236 and samples them
// until it meets the colour itself at row 234.
constexpr std::uint32_t kMidColour = mdlColorPalette::RGBColour(120, 90, 60);

torvel_editor::Form7& picker() {
  static torvel_editor::Form7* form = [] {
    platform::ui::ensureWidgetsApp();
    torvel_editor::Form7Env env;
    env.loadRecent = [] { return std::string(); };
    env.saveRecent = [](const std::string&) {};
    return new torvel_editor::Form7(env);
  }();
  return *form;
}

void FindOurs(benchmark::State& state) {
  torvel_editor::Form7& form = picker();
  for (auto _ : state) {
    form.FindColor(kMidColour);
    benchmark::DoNotOptimize(form.CurrentColour());
  }
}

void FindAnchor(benchmark::State& state) {
  using namespace mdlColorPalette;
  const QImage strip = picker().Strip();
  QImage square(256, 256, QImage::Format_RGB32);
  std::vector<int> rows;
  for (int p = 0; p <= 255; p += 8) rows.push_back(p);
  for (int p = 228; p <= 236; ++p) rows.push_back(p);
  for (auto _ : state) {
    for (int p : rows)
      GradientRows(square, 1, 1, 256, 256, kWhite, static_cast<std::uint32_t>(PixelAt(strip, 1, p)), kBlack, kBlack);
    benchmark::DoNotOptimize(square.constBits()[1000]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("load/stat", StatAnchor)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ours/stat", StatOurs)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("draw/find", FindAnchor)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ours/find", FindOurs)->Unit(benchmark::kMillisecond);
  return bench::run(argc, argv,
                    {bench::runs("ours/stat", "load/stat", 0.3), bench::runs("ours/find", "draw/find", 2.0)});
}
