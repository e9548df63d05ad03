// The card editor over the editor-mode sample city (5,494 card texts).
//   list: the card list for the search text "а" with both boxes on, filled and drawn once
//         offscreen; anchor: the card store's text load of the same cards (read and page built).
//         The list should stay within a tenth of the load.
//   open: opening the largest card with its show in the editor; anchor: its ReadCart alone.

#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QListWidget>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_ratios.h"
#include "bench/editor_city.h"
#include "main/cards/card_store.h"
#include "main/cards/cart_to_html.h"
#include "main/editor/Form2.h"
#include "platform/text/cp1251.h"
#include "platform/ui/widgets_app_for_tests.h"

namespace {

const std::string& kRoot = bench::kEditorCityRoot;


CardStore& city() {
  static CardStore store = [] {
    CardStore s;
    const CardStoreEnv env = bench::editorCityStoreEnv();
    torvel_main::LoadRubricatorText(s, env);
    torvel_main::LoadCartsText(s, env);
    return s;
  }();
  return store;
}

torvel_editor::Form2& editor() {
  static std::unique_ptr<torvel_editor::Form2> form = [] {
    platform::ui::ensureWidgetsApp();
    torvel_editor::Form2Env env;
    env.appFolder = kRoot + "bin/";
    env.rubrics = &city().rubrics;
    env.editing.dataFolder = kRoot + "data/";
    env.editing.carts = &city().carts;
    env.editing.reader = CartReaderContext{env.appFolder, false, nullptr, nullptr, bench::editorCityStoreEnv().buildPage, {}};
    env.storeFileIndex = [](const std::string&) {};
    auto f = std::make_unique<torvel_editor::Form2>(std::move(env));
    f->tSearch()->setText(QString::fromUtf8("а"));
    return f;
  }();
  return *form;
}

std::string largestCard() {
  std::string best;
  std::uintmax_t size = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kRoot + "data/carts"))
    if (entry.file_size() > size) {
      size = entry.file_size();
      best = entry.path().string();
    }
  return best;
}

void ListOurs(benchmark::State& state) {
  if (city().carts.Empty()) state.SkipWithError("the sample city's card texts are not built");
  torvel_editor::Form2& form = editor();
  for (auto _ : state) {
    form.BuildCartList("");
    benchmark::DoNotOptimize(form.fSearch()->grab());
  }
  state.counters["lines"] = form.lSearch()->count();
}

void ListAnchor(benchmark::State& state) {
  const CardStoreEnv env = bench::editorCityStoreEnv();
  for (auto _ : state) {
    CardStore s;
    torvel_main::LoadCartsText(s, env);
    benchmark::DoNotOptimize(s.carts.Count());
  }
}

void OpenOurs(benchmark::State& state) {
  if (city().carts.Empty()) state.SkipWithError("the sample city's card texts are not built");
  const std::string path = largestCard();
  torvel_editor::Form2& form = editor();
  for (auto _ : state) {
    form.LoadCartIntoEditor(path);
    benchmark::DoNotOptimize(form.CurrentCart().Name.size());
  }
}

void OpenAnchor(benchmark::State& state) {
  const std::string path = largestCard();
  const CartReaderContext context{kRoot + "bin/", false, nullptr, nullptr, bench::editorCityStoreEnv().buildPage, {}};
  for (auto _ : state) {
    CartRecord card;
    benchmark::DoNotOptimize(torvel_main::ReadCart(card, CartSource::File(path), context));
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("load/list", ListAnchor)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ours/list", ListOurs)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("load/open", OpenAnchor)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ours/open", OpenOurs)->Unit(benchmark::kMillisecond);
  // The list must keep up with typing: a tenth of the load that brings the cards in. Opening a
  // card builds its controls; that figure is shown for reference.
  return bench::run(argc, argv,
                    {bench::runs("ours/list", "load/list", 0.1), bench::runs("ours/open", "load/open", bench::kReference)});
}
