// Cost of the component model's hot paths against plain virtual calls, run side by side.
// The map build makes about 200,000 such calls, so these ratios are what it pays for the layer.
//   AddRef+Release pair    vs a plain virtual call pair   (aim: ≤ 2×)
//   QueryInterface hit     vs a plain virtual call pair   (aim: ≤ 2×)
//   Fire, 3 args, 2 sinks  vs 2 direct virtual calls      (aim: ≤ 4×)

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/bench_ratios.h"
#include "platform/com/comobject.h"
#include "platform/com/connection.h"

namespace {

using platform::com::ComObject;
using platform::com::ComPtr;
using platform::com::InterfaceTable;
using platform::com::Variant;

struct Plain {
  virtual ~Plain() = default;
  virtual int up() = 0;
  virtual int down() = 0;
  virtual void onMove(int32_t flags, double x, double y) = 0;
};

struct PlainImpl final : Plain {
  int up() override { return ++count; }
  int down() override { return --count; }
  void onMove(int32_t flags, double x, double y) override { sum += flags + x + y; }
  int count = 0;
  double sum = 0;
};

struct IFirst : IUnknown {
  static constexpr IID iid = platform::com::guid("A1000000-0000-4000-8000-000000000001");
  virtual HRESULT One() = 0;
};
struct ISecond : IUnknown {
  static constexpr IID iid = platform::com::guid("A1000000-0000-4000-8000-000000000002");
  virtual HRESULT Two() = 0;
};

class Both : public IFirst, public ISecond {
 public:
  using Interfaces = InterfaceTable<IFirst, ISecond>;
  HRESULT One() override { return S_OK; }
  HRESULT Two() override { return S_OK; }
};

const IID DIID_BenchEvents = platform::com::guid("A1000000-0000-4000-8000-000000000003");

// An event sink as a client writes one: Invoke reads its three arguments.
class Sink : public IDispatch {
 public:
  using Interfaces = InterfaceTable<IDispatch>;
  void* findInterface(REFIID riid) { return riid == DIID_BenchEvents ? static_cast<IDispatch*>(this) : nullptr; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    if (p->cArgs == 3) sum += p->rgvarg[2].lVal + p->rgvarg[1].dblVal + p->rgvarg[0].dblVal;
    return S_OK;
  }
  double sum = 0;
};

class Source : public IConnectionPointContainer {
 public:
  using Interfaces = InterfaceTable<IConnectionPointContainer>;
  Source() : events(this, DIID_BenchEvents) {}
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) override {
    return platform::com::findConnectionPoint(riid, out, {&events});
  }
  platform::com::ConnectionPoint events;
};

Plain* makePlain() {
  static PlainImpl impl;
  Plain* p = &impl;
  benchmark::DoNotOptimize(p);  // keep the calls virtual
  return p;
}

void PlainVirtualPair(benchmark::State& state) {
  Plain* p = makePlain();
  for (auto _ : state) {
    benchmark::DoNotOptimize(p->up());
    benchmark::DoNotOptimize(p->down());
  }
}
BENCHMARK(PlainVirtualPair);

void AddRefRelease(benchmark::State& state) {
  ComPtr<IFirst> object = ComObject<Both>::create().get();
  IFirst* p = object.get();
  benchmark::DoNotOptimize(p);
  for (auto _ : state) {
    benchmark::DoNotOptimize(p->AddRef());
    benchmark::DoNotOptimize(p->Release());
  }
}
BENCHMARK(AddRefRelease);

void QueryInterfaceHit(benchmark::State& state) {
  ComPtr<IFirst> object = ComObject<Both>::create().get();
  IFirst* p = object.get();
  benchmark::DoNotOptimize(p);
  for (auto _ : state) {
    void* second = nullptr;
    p->QueryInterface(ISecond::iid, &second);
    static_cast<ISecond*>(second)->Release();
    benchmark::DoNotOptimize(second);
  }
}
BENCHMARK(QueryInterfaceHit);

void DirectTwoCalls(benchmark::State& state) {
  Plain* a = makePlain();
  Plain* b = makePlain();
  for (auto _ : state) {
    a->onMove(1, 2.5, 3.5);
    b->onMove(1, 2.5, 3.5);
  }
}
BENCHMARK(DirectTwoCalls);

void FireThreeArgsTwoSinks(benchmark::State& state) {
  auto source = ComObject<Source>::create();
  auto first = ComObject<Sink>::create();
  auto second = ComObject<Sink>::create();
  DWORD cookie = 0;
  source->events.Advise(static_cast<IDispatch*>(first.get()), &cookie);
  source->events.Advise(static_cast<IDispatch*>(second.get()), &cookie);
  const Variant flags(int32_t{1}), x(2.5), y(3.5);
  for (auto _ : state) source->events.fire(1, flags, x, y);
  benchmark::DoNotOptimize(first->sum + second->sum);
}
BENCHMARK(FireThreeArgsTwoSinks);

}  // namespace

// CPU time, not the wall clock, so that time spent preempted on a busy machine does not count.
int main(int argc, char** argv) {
  return bench::run(argc, argv,
                    {bench::runs("AddRefRelease", "PlainVirtualPair", 2), bench::runs("QueryInterfaceHit", "PlainVirtualPair", 2),
                     bench::runs("FireThreeArgsTwoSinks", "DirectTwoCalls", 4)},
                    bench::Clock::Cpu);
}
