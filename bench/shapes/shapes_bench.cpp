// A class's shape list under the map build's load: every new shape is attached at index 0 (the
// loader puts shapes at the head), and shapes leave in any order. Anchor, in the same run: a plain
// std::list push_front plus an unordered_map insert and erase of the same pointers.
//   attach at 0 + detach at random   vs the anchor   (aim: ≤ 3×; an O(n²) list fails it at once)

#include <benchmark/benchmark.h>

#include "bench/bench_ratios.h"
#include "engine/shapes/shapes_testing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using shapes_testing::FakeShape;

// The map build puts tens of thousands of shapes into its larger classes.
constexpr std::size_t kShapes = 20'000;
// Enough to exercise the code when ctest runs the benchmark once.
constexpr std::size_t kTinyShapes = 200;

std::size_t shapeCount() { return std::getenv("QELVAR_BENCH_TINY") ? kTinyShapes : kShapes; }

void AttachDetachAgainstAnchor(benchmark::State& state) {
  const std::size_t n = shapeCount();
  CVTXLineType cls;
  std::vector<std::unique_ptr<FakeShape>> shapes;
  for (std::size_t i = 0; i < n; ++i) shapes.push_back(std::make_unique<FakeShape>(ciLine, "CVTXLine"));
  std::vector<CVTXObject*> leaving;
  for (auto& s : shapes) leaving.push_back(s.get());
  std::shuffle(leaving.begin(), leaving.end(), std::mt19937(15));

  double ours = 0;
  double anchor = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (auto& s : shapes) cls.AttachShape(s.get(), 0);
    for (CVTXObject* s : leaving) cls.DetachShape(s);
    auto t1 = Clock::now();

    std::list<CVTXObject*> list;
    std::unordered_map<CVTXObject*, std::list<CVTXObject*>::iterator> index;
    for (auto& s : shapes) {
      list.push_front(s.get());
      index.emplace(s.get(), list.begin());
    }
    for (CVTXObject* s : leaving) {
      auto it = index.find(s);
      list.erase(it->second);
      index.erase(it);
    }
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(list);
    ours += std::chrono::duration<double>(t1 - t0).count();
    anchor += std::chrono::duration<double>(t2 - t1).count();
  }
  for (auto& s : shapes) s->SetType(nullptr);
  state.counters["shapes"] = static_cast<double>(n);
  state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
  state.counters["anchor_s"] = anchor / static_cast<double>(state.iterations());
}
BENCHMARK(AttachDetachAgainstAnchor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::run(argc, argv, {bench::counters("AttachDetachAgainstAnchor", "std::list + unordered_map", 3)});
}
