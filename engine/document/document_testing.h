#pragma once
// Small fakes for tests and benchmarks of the document: a host that records what it is told, a map
// window of a given size, an event sink that records (and may answer) IDocumentEvents, and a
// document made with all three at 96 dpi.

#include "engine/automation/lineforge_foundation.h"
#include "engine/document/display.h"
#include "engine/document/document.h"
#include "engine/shapes/primitives.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace document_testing {

// Every document made from now on sees a 96-dpi 1920 × 1080 display.
inline void useFixedDisplay(double dpi = 96) {
  VTXGlobalNS::SetDisplaySource([dpi] {
    VTXGlobalNS::DisplayInfo d;
    d.dpiX = d.dpiY = dpi;
    return d;
  });
}

// Settings the document writes go to a file of this process, not the user's.
inline void useProcessSettings() {
  static const std::string file =
      (std::filesystem::temp_directory_path() / ("document_test_" + std::to_string(::getpid()) + ".ini")).string();
  // Registered once the name exists, so it runs before the name goes away.
  static const bool removedAtExit = (std::atexit([] {
                                       std::error_code ignored;
                                       std::filesystem::remove(file, ignored);
                                       std::filesystem::remove(file + ".lock", ignored);
                                     }),
                                     true);
  (void)removedAtExit;
  ::setenv("QELVAR_SETTINGS_FILE", file.c_str(), 1);
}

struct RecordingHolder : IVTXDocumentHolder {
  std::vector<std::string> calls;
  bool changed = false;
  std::string storage;

  int count(std::string_view name) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), std::string(name)));
  }
  void record(std::string name) { calls.push_back(std::move(name)); }

  void EvScaleChanged() override { record("EvScaleChanged"); }
  void EvScrollChanged() override { record("EvScrollChanged"); }
  void EvDocumentOpened() override { record("EvDocumentOpened"); }
  void EvLayerCreate(CVTXLayer*) override { record("EvLayerCreate"); }
  void EvLayerChange(CVTXLayer*) override { record("EvLayerChange"); }
  void EvLayerDelete(CVTXLayer*) override { record("EvLayerDelete"); }
  void EvLayerListChanged(CVTXLayer*, int removed) override { record("EvLayerListChanged " + std::to_string(removed)); }
  void EvLayerNowCurrent(CVTXLayer*, int current) override { record("EvLayerNowCurrent " + std::to_string(current)); }
  void EvCurLayerChanged() override { record("EvCurLayerChanged"); }
  void EvGridChanged() override { record("EvGridChanged"); }
  void EvTypeCreate(CVTXType*) override { record("EvTypeCreate"); }
  void EvTypeChange(CVTXType*) override { record("EvTypeChange"); }
  void EvTypeDelete(CVTXType*) override { record("EvTypeDelete"); }
  void EvTypeNowCurrent(CVTXType*, int current) override { record("EvTypeNowCurrent " + std::to_string(current)); }
  void EvCurTypeChanged() override { record("EvCurTypeChanged"); }
  void EvSemanticTreeChanged(CVTXLayer*, CVTXType*, int detached) override {
    record("EvSemanticTreeChanged " + std::to_string(detached));
  }
  void EvDrawOrderChanged(CVTXLayer*, CVTXType*, int) override { record("EvDrawOrderChanged"); }
  void EvSelectionChanging(CVTXObject*, unsigned mode) override { record("EvSelectionChanging " + std::to_string(mode)); }
  void EvSelectionChanged(CVTXObject*, unsigned mode) override { record("EvSelectionChanged " + std::to_string(mode)); }
  void EvObjectCreate(CVTXObject*) override { record("EvObjectCreate"); }
  void EvObjectDelete(CVTXObject*) override { record("EvObjectDelete"); }
  void EvObjectChange(CVTXObject*) override { record("EvObjectChange"); }
  void EvConnectionCreate(CVTXObject*, CVTXObject*) override { record("EvConnectionCreate"); }
  void EvConnectionDelete(CVTXObject*, CVTXObject*) override { record("EvConnectionDelete"); }
  void EvDisplayChange() override { record("EvDisplayChange"); }
  bool IsChanged() override { return changed; }
  void SetChangedFlag(bool on) override { changed = on; }
  const char* GetStorage() override { return storage.c_str(); }
  void SetStorage(const char* path) override { storage = path ? path : ""; }
};

struct FakeWindow : MapWindowLink {
  CSize client{1000, 600};
  int verticalBar = 0;
  int horizontalBar = 0;
  int redrawingActualizations = 0;
  int quietActualizations = 0;
  int invalidations = 0;
  std::vector<bool> bufferResets;

  void Actualize(bool redraw) override { ++(redraw ? redrawingActualizations : quietActualizations); }
  CSize GetClientSize() const override { return client; }
  int GetVerticalScrollBarWidth() const override { return verticalBar; }
  int GetHorizontalScrollBarHeight() const override { return horizontalBar; }
  void Invalidate(const CRect*, bool) override { ++invalidations; }
  void ResetDrawingBuffer(bool offscreen) override { bufferResets.push_back(offscreen); }
};

// Records the IDocumentEvents it receives; `reply` may change the by-reference arguments.
class EventSinkImpl : public IDispatch {
 public:
  using Interfaces = platform::com::InterfaceTable<IDispatch>;

  struct Event {
    DISPID id;
    std::vector<platform::com::Variant> args;  // in declaration order, by-reference ones read through
  };
  std::vector<Event> events;
  // Called with the arguments in declaration order (the by-reference variants as passed).
  std::function<void(DISPID, std::vector<VARIANT*>&)> reply;

  void* findInterface(REFIID riid) {
    return riid == DIID_IDocumentEvents ? static_cast<IDispatch*>(this) : nullptr;
  }
  int count(DISPID id) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [id](const Event& e) { return e.id == id; }));
  }

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    std::vector<VARIANT*> inOrder;
    for (UINT i = params ? params->cArgs : 0; i > 0; --i) {
      VARIANT* a = &params->rgvarg[i - 1];
      inOrder.push_back(a->vt == (VT_BYREF | VT_VARIANT) ? a->pvarVal : a);
    }
    if (reply) reply(id, inOrder);
    Event e{id, {}};
    for (VARIANT* a : inOrder) e.args.emplace_back(*a);
    events.push_back(std::move(e));
    return S_OK;
  }
};
using EventSink = platform::com::ComObject<EventSinkImpl>;

inline DWORD advise(CVTXDocumentCOM& doc, EventSink* sink) {
  platform::com::ComPtr<IConnectionPoint> point;
  doc.FindConnectionPoint(DIID_IDocumentEvents, point.put());
  DWORD cookie = 0;
  if (point) point->Advise(static_cast<IDispatch*>(sink), &cookie);
  return cookie;
}

using Document = platform::com::ComObject<CVTXDocumentCOM>;

// A rectangle class filled with an opaque colour (0xRRGGBB), under `parent` or at the top.
inline CVTXType* rectClass(CVTXLayer* layer, std::uint32_t rgb = 0x0000FF, CVTXType* parent = nullptr) {
  CVTXType* type = layer->CreateType(ciRectangle, -1, parent, -1);
  CVTXDrawParameters vp = type->GetViewParams();
  // The record keeps colours with red in the low byte.
  vp.SetObjectColor(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
  vp.SetObjectAlpha(0xFF);
  vp.SetNullBrush(false);
  vp.SetNullPen(true);
  type->SetViewParams(vp);
  return type;
}

// A rectangle made by its class and put at the end of its list.
inline CVTXRectangle* addRect(CVTXType* type, const CDRect& r = {0, 0, 0.01, 0.01}) {
  auto* shape = dynamic_cast<CVTXRectangle*>(type->CreateShape());
  if (!shape) return nullptr;
  shape->SetRect(r);
  shape->AttachToType(-1);
  return shape;
}

// A document at 96 dpi with a recording host, a 1000 × 600 window and one connected sink; still in
// transition until the test calls Reset.
struct Fixture {
  RecordingHolder holder;
  FakeWindow window;
  platform::com::ComPtr<Document> doc;
  platform::com::ComPtr<EventSink> sink;

  explicit Fixture(bool withWindow = false) {
    useFixedDisplay();
    useProcessSettings();
    doc = Document::create();
    doc->InitHolder(&holder, false);
    if (withWindow) doc->SetView(&window);
    sink = EventSink::create();
    advise(*doc, sink.get());
  }
  ~Fixture() {
    if (doc) doc->SetView(nullptr);
  }
};

}  // namespace document_testing
