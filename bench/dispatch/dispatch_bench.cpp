// Every mouse move over the map reaches the main program as IWindowEvents.MouseMove, fired through
// the window's connection point into the main program's DispEventSinks. Anchor, in the same run:
// the same two handlers called directly through a virtual call. Aim: ≤ 5×.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "engine/automation/typelib.h"
#include "platform/com/comobject.h"
#include "platform/com/connection.h"
#include "platform/com/dispeventsink.h"

namespace {

using platform::com::ComObject;
using platform::com::Variant;

struct Handler {
  virtual ~Handler() = default;
  virtual void onMouseMove(int32_t flags, double x, double y) = 0;
};

struct Direct final : Handler {
  void onMouseMove(int32_t flags, double x, double y) override { sum += flags + x + y; }
  double sum = 0;
};

class MouseSink : public platform::com::DispEventSink<MouseSink, DIID_IWindowEvents> {
 public:
  void onMouseMove(int32_t flags, double x, double y) { sum += flags + x + y; }
  using Handlers =
      platform::com::EventHandlers<platform::com::On<dispid::IWindowEvents::MouseMove, &MouseSink::onMouseMove>>;
  double sum = 0;
};

class Window : public IConnectionPointContainer {
 public:
  using Interfaces = platform::com::InterfaceTable<IConnectionPointContainer>;
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) override {
    return platform::com::findConnectionPoint(riid, out, {&events});
  }
  platform::com::ConnectionPoint events{this, DIID_IWindowEvents};
};

double directNs = 0;
double sinkNs = 0;

void BM_DirectHandlers(benchmark::State& state) {
  Direct a, b;
  Handler* handlers[] = {&a, &b};
  benchmark::DoNotOptimize(handlers);
  int32_t flags = 1;
  for (auto _ : state) {
    for (Handler* h : handlers) h->onMouseMove(flags, 1.5, 2.5);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(a.sum + b.sum);
}

void BM_FireToSinks(benchmark::State& state) {
  auto window = ComObject<Window>::create();
  MouseSink a, b;
  a.advise(static_cast<IConnectionPointContainer*>(window.get()));
  b.advise(static_cast<IConnectionPointContainer*>(window.get()));
  const Variant flags(int32_t{1}), x(1.5), y(2.5);
  for (auto _ : state) {
    window->events.fire(dispid::IWindowEvents::MouseMove, flags, x, y);
  }
  benchmark::DoNotOptimize(a.sum + b.sum);
}

}  // namespace

BENCHMARK(BM_DirectHandlers);
BENCHMARK(BM_FireToSinks);

// Prints the ratio of the two runs beside their times; with --benchmark_repetitions, of their medians.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type != Run::RT_Iteration && !median) continue;
      const double ns = r.GetAdjustedCPUTime();  // not the wall clock: a busy machine preempts
      if (r.run_name.str() == "BM_DirectHandlers") directNs = ns;
      if (r.run_name.str() == "BM_FireToSinks") sinkNs = ns;
    }
  }
};

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (directNs > 0) {
    std::printf("MouseMove to 2 DispEventSinks vs 2 direct handler calls: %.2fx (aim: <= 5x)\n", sinkNs / directNs);
  }
  benchmark::Shutdown();
  return 0;
}
