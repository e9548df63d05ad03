// The card search as the visitor types, over the sample city's 5,494 cards with their pages:
// match, sort, cap and the list arrays for each keystroke of "кафе с" and "12-34". The anchor
// "find" does the same scan with std::string::find of the same folded words over the same folded
// fields of every card, then std::stable_sort of as many keys with operator<. The search should
// stay within twice the anchor per keystroke (and under 5 ms).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "bench/city_cards.h"
#include "main/cards/card_store.h"
#include "main/cards/cart_to_html.h"
#include "main/cards/search.h"
#include "platform/text/cp1251.h"

namespace {

CardStore& city() {
  static CardStore store = [] {
    CardStore s;
    bench::loadSampleCity(s);
    return s;
  }();
  return store;
}

struct Keystroke {
  const char* name;
  const char* text;
};
const Keystroke kKeys[] = {{"k", "к"},          {"ka", "ка"},        {"kaf", "каф"}, {"kafe", "кафе"},
                           {"kafe_", "кафе "}, {"kafe_s", "кафе с"}, {"1", "1"},     {"12", "12"},
                           {"12-3", "12-3"},    {"12-34", "12-34"}};

void ours(benchmark::State& state, const char* utf8) {
  const CardStore& s = city();
  if (s.carts.Empty()) state.SkipWithError("the sample city's cards are not built");
  const std::string text = platform::text::fromUtf8(utf8);
  for (auto _ : state) {
    auto r = card_search::Find(card_search::TrimBlanks(text), "", {s.carts, s.rubrics, nullptr});
    benchmark::DoNotOptimize(r.FoundCartCount);
  }
}

void anchor(benchmark::State& state, const char* utf8) {
  const CardStore& s = city();
  if (s.carts.Empty()) state.SkipWithError("the sample city's cards are not built");
  const std::string text = platform::text::fromUtf8(utf8);
  for (auto _ : state) {
    const auto keys = bench::plainScan(s, text);
    benchmark::DoNotOptimize(keys.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::Pair> pairs;
  for (const auto& k : kKeys) {
    benchmark::RegisterBenchmark((std::string("find/") + k.name).c_str(), anchor, k.text)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("ours/") + k.name).c_str(), ours, k.text)->Unit(benchmark::kMillisecond);
    pairs.push_back(bench::runs(std::string("ours/") + k.name, std::string("find/") + k.name, 2.0));
  }
  return bench::run(argc, argv, pairs);
}
