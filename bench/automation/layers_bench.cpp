// Above scale 5 the main program hit-tests the buildings layer through ILayer.Find on every mouse
// move, and every move reaches it through the window object's events. Two cases, each beside its
// anchor in the same run:
//   find  — ILayer.Find by function-table slot at 10,000 seeded points of the city map, against
//           CVTXLayer::FindToSelect called directly at the same points (aim: <= 1.2x);
//   move  — CVTXWnd::EvMouseMove through IWindowSink to two DispEventSinks, against
//           ConnectionPoint::fire to two such sinks (aim: <= 1.3x).

#include <benchmark/benchmark.h>

#include "bench/bench_ratios.h"
#include "bench/document/seeded_map.h"
#include "engine/automation/automation.h"
#include "engine/automation/automation_testing.h"
#include "engine/document/vtx_wnd.h"
#include "platform/com/connection.h"
#include "platform/com/dispeventsink.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <QPainter>

#include <memory>

namespace {

using platform::com::ComObject;
using platform::com::ComPtr;
using platform::com::Variant;

CVTXLayer* buildings() { return seeded_map::map().layers[2]; }

void anchorFind(benchmark::State& state) {
  CVTXLayer* layer = buildings();
  const auto& points = seeded_map::data().findAt;
  for (auto _ : state) {
    std::size_t hits = 0;
    for (const CDPoint& p : points) {
      CVTXObject* hit = layer->FindToSelect(p);
      // The object's side hands the hit out as its automation object; so does the anchor.
      if (hit) hits += hit->GetInterface() ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
  }
}

void oursFind(benchmark::State& state) {
  ComPtr<ILayer> layer = buildings()->GetInterface();
  const auto& points = seeded_map::data().findAt;
  for (auto _ : state) {
    std::size_t hits = 0;
    for (const CDPoint& p : points) {
      ComPtr<IShape> hit;
      automation_testing::callSlot(layer.get(), 28, p.x, p.y, static_cast<VARIANT*>(nullptr), hit.put());
      hits += hit ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
  }
}

class MouseSink : public platform::com::DispEventSink<MouseSink, DIID_IWindowEvents> {
 public:
  void onMouseMove(int32_t flags, double x, double y) { sum += flags + x + y; }
  using Handlers =
      platform::com::EventHandlers<platform::com::On<dispid::IWindowEvents::MouseMove, &MouseSink::onMouseMove>>;
  double sum = 0;
};

class Source : public IConnectionPointContainer {
 public:
  using Interfaces = platform::com::InterfaceTable<IConnectionPointContainer>;
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) override {
    return platform::com::findConnectionPoint(riid, out, {&events});
  }
  platform::com::ConnectionPoint events{this, DIID_IWindowEvents};
};

class BenchWnd : public CVTXWnd {
 public:
  using CVTXWnd::CVTXWnd;
  void PrepareDC(QPainter&) override {}
};

void anchorMove(benchmark::State& state) {
  auto source = ComObject<Source>::create();
  MouseSink a, b;
  a.advise(static_cast<IConnectionPointContainer*>(source.get()));
  b.advise(static_cast<IConnectionPointContainer*>(source.get()));
  const Variant flags(int32_t{1}), x(1.5), y(2.5);
  for (auto _ : state) source->events.fire(dispid::IWindowEvents::MouseMove, flags, x, y);
  benchmark::DoNotOptimize(a.sum + b.sum);
}

void oursMove(benchmark::State& state) {
  platform::ui::ensureWidgetsApp();
  auto doc = document_testing::Document::create();
  doc->Reset();
  auto wnd = std::make_unique<BenchWnd>(doc.get());
  ComPtr<IWindow> window;
  doc->get_Window(window.put());
  ComPtr<IConnectionPointContainer> container = window.as<IConnectionPointContainer>();
  MouseSink a, b;
  a.advise(container.get());
  b.advise(container.get());
  const CDPoint at{1.5, 2.5};
  for (auto _ : state) wnd->EvMouseMove(1, at);
  benchmark::DoNotOptimize(a.sum + b.sum);
  a.unadvise();
  b.unadvise();
  window = nullptr;
  container = nullptr;
  wnd.reset();
  doc->SetView(nullptr);
}

BENCHMARK(anchorFind)->Name("anchor/find")->Unit(benchmark::kMillisecond);
BENCHMARK(oursFind)->Name("ours/find")->Unit(benchmark::kMillisecond);
BENCHMARK(anchorMove)->Name("anchor/move");
BENCHMARK(oursMove)->Name("ours/move");

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  platform::ui::ensureWidgetsApp();  // the map's texts measure themselves with the toolkit's fonts
  seeded_map::map();  // built before anything is timed
  return bench::run(argc, argv,
                    {bench::runs("ours/find", "anchor/find", 1.2), bench::runs("ours/move", "anchor/move", 1.3)});
}
