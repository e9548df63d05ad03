// A mouse move over the map, offscreen 640 × 480, CPU time:
//   ours:   the event sent to the map control's map window (QCoreApplication::sendEvent), which
//           turns it into a document point and passes it to the engine's window object, which fires
//           MouseMove to two connected event sinks, each calling one handler
//   anchor: the same event sent to a plain QWidget whose mouseMoveEvent calls two handlers
// Target: at most 1.5 times the anchor.

#include <benchmark/benchmark.h>

#include "bench/bench_ratios.h"
#include "control/hosted_control.h"
#include "control/lineforge_control.h"
#include "engine/document/vtx_wnd.h"
#include "platform/com/comobject.h"
#include "platform/com/dispeventsink.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>


namespace {

using platform::com::ComObject;
using platform::com::ComPtr;

// Two handlers that cannot be folded away.
struct Handlers {
  double sum = 0;
  [[gnu::noinline]] void first(unsigned flags, double x, double y) { sum += flags + x; benchmark::DoNotOptimize(y); }
  [[gnu::noinline]] void second(unsigned flags, double x, double y) { sum += flags + y; benchmark::DoNotOptimize(x); }
};
Handlers handlers;

// A client of the map window's object: one connection to its events whose MouseMove calls one
// handler, as the main window's sink does.
template <void (Handlers::*Handler)(unsigned, double, double)>
class MoveSink : public platform::com::DispEventSink<MoveSink<Handler>, DIID_IWindowEvents> {
 public:
  void move(int32_t flags, double x, double y) { (handlers.*Handler)(static_cast<unsigned>(flags), x, y); }
  using Handlers = platform::com::EventHandlers<platform::com::On<1, &MoveSink::move>>;
};

class PlainWidget : public QWidget {
 protected:
  void mouseMoveEvent(QMouseEvent* e) override {
    const QPointF p = e->position();
    handlers.first(0, p.x(), p.y());
    handlers.second(0, p.x(), p.y());
  }
};

void ours_move(benchmark::State& state) {
  QWidget host;
  host.resize(640, 480);
  auto* object = ComObject<CLineforgeControl>::createInstance();
  ComPtr<IQtHostedControl> control(static_cast<IQtHostedControl*>(object));
  control->Activate(&host, QRect(0, 0, 640, 480));
  host.show();
  // The engine's own window object, with two clients connected to its events.
  ComPtr<IWindow> window;
  if (FAILED(object->get_Window(window.put())) || !window) {
    state.SkipWithError("the map control has no window object");
    return;
  }
  MoveSink<&Handlers::first> first;
  MoveSink<&Handlers::second> second;
  if (FAILED(first.advise(window.get())) || FAILED(second.advise(window.get()))) {
    state.SkipWithError("the window object refuses event connections");
    return;
  }
  QWidget* viewport = object->MapWindow()->Viewport();
  int i = 0;
  for (auto _ : state) {
    const QPointF at(10 + (i++ & 255), 20);
    QMouseEvent e(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &e);
  }
  first.unadvise();
  second.unadvise();
  window = nullptr;
  control->Deactivate();
  benchmark::DoNotOptimize(handlers.sum);
}

void anchor_move(benchmark::State& state) {
  QWidget host;
  host.resize(640, 480);
  auto* plain = new PlainWidget;
  plain->setParent(&host);
  plain->setGeometry(0, 0, 640, 480);
  plain->setMouseTracking(true);
  host.show();
  int i = 0;
  for (auto _ : state) {
    const QPointF at(10 + (i++ & 255), 20);
    QMouseEvent e(QEvent::MouseMove, at, plain->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plain, &e);
  }
  benchmark::DoNotOptimize(handlers.sum);
}

}  // namespace

BENCHMARK(anchor_move)->Name("anchor/plain widget move");
BENCHMARK(ours_move)->Name("ours/map control move");

int main(int argc, char** argv) {
  static int qtArgc = 1;
  static char name[] = "control_bench";
  static char* qtArgv[] = {name, nullptr};
  QApplication app(qtArgc, qtArgv);
  return bench::run(argc, argv, {bench::runs("ours/map control move", "anchor/plain widget move", 1.5)},
                    bench::Clock::Cpu);
}
