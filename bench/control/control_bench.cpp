// A mouse move over the map, offscreen 640 × 480, CPU time:
//   ours:   the event sent to the map control's map window (QCoreApplication::sendEvent), which
//           turns it into a document point and passes it to the window's object, whose sink calls
//           two handlers
//   anchor: the same event sent to a plain QWidget whose mouseMoveEvent calls two handlers
// Target: at most 1.5 times the anchor.

#include <benchmark/benchmark.h>

#include "bench/bench_ratios.h"
#include "control/hosted_control.h"
#include "control/lineforge_control.h"
#include "engine/document/vtx_wnd.h"
#include "platform/com/comobject.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <vector>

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

// The window's object as an event sink would see it: every MouseMove reaches both handlers.
class SinkWindow : public IWindow, public IWindowSink {
 public:
  using Interfaces = platform::com::InterfaceTable<IWindow, platform::com::Via<IDispatch, IWindow>, IWindowSink>;
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT get_Handle(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Center(IPoint**) override { return E_NOTIMPL; }
  HRESULT put_Center(IPoint*) override { return E_NOTIMPL; }
  HRESULT get_Left(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Top(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Width(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Height(LONG*) override { return E_NOTIMPL; }
  HRESULT get_ScrollX(LONG*) override { return E_NOTIMPL; }
  HRESULT get_ScrollY(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Application(IApplication**) override { return E_NOTIMPL; }
  HRESULT get_Parent(IDocument**) override { return E_NOTIMPL; }
  HRESULT SetCursor(LONG) override { return E_NOTIMPL; }
  HRESULT Update() override { return E_NOTIMPL; }
  HRESULT CreateTimer(LONG, LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT KillTimer(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT LButtonDown(ULONG, double, double) override { return S_OK; }
  HRESULT LButtonUp(ULONG, double, double) override { return S_OK; }
  HRESULT LButtonDblClk(ULONG, double, double) override { return S_OK; }
  HRESULT RButtonDown(ULONG, double, double) override { return S_OK; }
  HRESULT RButtonUp(ULONG, double, double) override { return S_OK; }
  HRESULT RButtonDblClk(ULONG, double, double) override { return S_OK; }
  HRESULT MouseMove(ULONG f, double x, double y) override {
    handlers.first(f, x, y);
    handlers.second(f, x, y);
    return S_OK;
  }
  HRESULT Resize(LONG, LONG) override { return S_OK; }
  HRESULT Timer(LONG) override { return S_OK; }
  HRESULT KeyDown(LONG, LONG, LONG) override { return S_OK; }
  HRESULT KeyUp(LONG, LONG, LONG) override { return S_OK; }
};

class Maker : public WindowObjectMaker {
 public:
  std::vector<ComPtr<IWindow>> made;
  IWindow* MakeWindowObject(CVTXWnd&) override {
    auto* object = ComObject<SinkWindow>::createInstance();
    made.emplace_back(static_cast<IWindow*>(object));
    return object;
  }
  void DropWindowObject(IWindow*) override {}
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
  Maker maker;
  WindowObjectMaker* const engineMaker = CVTXWnd::GetWindowObjectMaker();
  CVTXWnd::SetWindowObjectMaker(&maker);
  QWidget host;
  host.resize(640, 480);
  ComPtr<IQtHostedControl> control(static_cast<IQtHostedControl*>(ComObject<CLineforgeControl>::createInstance()));
  control->Activate(&host, QRect(0, 0, 640, 480));
  host.show();
  auto* impl = static_cast<CLineforgeControl*>(control.get());
  impl->MapWindow()->GetInterface();
  QWidget* viewport = impl->MapWindow()->Viewport();
  int i = 0;
  for (auto _ : state) {
    const QPointF at(10 + (i++ & 255), 20);
    QMouseEvent e(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &e);
  }
  control->Deactivate();
  CVTXWnd::SetWindowObjectMaker(engineMaker);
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
