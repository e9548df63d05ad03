// Every mouse move over the map reaches the main program as IWindowEvents.MouseMove, fired through
// the window's connection point into the main program's DispEventSinks. Anchor, in the same run:
// the same two handlers called directly through a virtual call. Aim: ≤ 4×.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/bench_ratios.h"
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

// CPU time, not the wall clock: both sides run on this thread, and a busy machine preempts.
int main(int argc, char** argv) {
  return bench::run(argc, argv, {bench::runs("BM_FireToSinks", "BM_DirectHandlers", 4)}, bench::Clock::Cpu);
}
