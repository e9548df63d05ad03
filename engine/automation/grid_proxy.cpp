// The grid object over the document's grid: steps, minimum steps, flags, colour and alpha. Every put
// announces the grid as changed, whether or not the value changed.

#include "engine/automation/automation.h"
#include "engine/automation/proxy.h"
#include "engine/document/document.h"
#include "engine/document/grid.h"
#include "engine/document/strings.h"

#include <new>

using platform::com::ComObject;
using platform::com::ComPtr;
using namespace VTXGlobalNS;

namespace {

// Puts an automation object in front of a document's grid, so that clients read and change the
// grid's own values with no copy kept here. Getters go through read and setters through write;
// both take the work as a function, so the grid is not touched until the detached check has
// passed. MakeGridObject returns the cached object or makes, binds and caches a new one, while
// MakeUnboundGrid makes one with no grid behind it.
class CGridProxy : public ProxyBase<IGrid, IGrid, CVTXGrid, LineforgeFoundation::kGrid> {
 public:
  HRESULT get_StepX(double* pVal) override { return read(pVal, [](const CVTXGrid& g) { return g.GetStep().cx; }); }
  HRESULT put_StepX(double value) override {
    // The grid stores both steps as one pair, so the other half is read back and passed along
    // unchanged.
    return write([&](CVTXGrid& g) { g.SetStep({value, g.GetStep().cy}); });
  }
  HRESULT get_StepY(double* pVal) override { return read(pVal, [](const CVTXGrid& g) { return g.GetStep().cy; }); }
  HRESULT put_StepY(double value) override {
    return write([&](CVTXGrid& g) { g.SetStep({g.GetStep().cx, value}); });
  }
  HRESULT get_MinStepX(LONG* pVal) override {
    return read(pVal, [](const CVTXGrid& g) { return LONG(g.GetStepMin().cx); });
  }
  HRESULT put_MinStepX(LONG value) override {
    return write([&](CVTXGrid& g) { g.SetStepMin({value, g.GetStepMin().cy}); });
  }
  HRESULT get_MinStepY(LONG* pVal) override {
    return read(pVal, [](const CVTXGrid& g) { return LONG(g.GetStepMin().cy); });
  }
  HRESULT put_MinStepY(LONG value) override {
    return write([&](CVTXGrid& g) { g.SetStepMin({g.GetStepMin().cx, value}); });
  }
  HRESULT get_Visible(VARIANT_BOOL* pVal) override {
    return read(pVal, [](const CVTXGrid& g) { return ToVariantBool(g.GetShow()); });
  }
  HRESULT put_Visible(VARIANT_BOOL value) override {
    return write([&](CVTXGrid& g) { g.SetShow(IsTrue(value)); });
  }
  HRESULT get_Align(VARIANT_BOOL* pVal) override {
    return read(pVal, [](const CVTXGrid& g) { return ToVariantBool(g.GetAlign()); });
  }
  HRESULT put_Align(VARIANT_BOOL value) override {
    return write([&](CVTXGrid& g) { g.SetAlign(IsTrue(value)); });
  }
  HRESULT get_Color(OLE_COLOR* pVal) override {
    return read(pVal, [](const CVTXGrid& g) { return OLE_COLOR(g.GetColor()); });
  }
  HRESULT put_Color(OLE_COLOR value) override {
    return write([&](CVTXGrid& g) { g.SetColor(value); });
  }
  HRESULT get_Alpha(SHORT* pVal) override {
    return read(pVal, [](const CVTXGrid& g) { return SHORT(g.GetAlpha()); });
  }
  HRESULT put_Alpha(SHORT value) override {
    // Stored unchecked: the low 8 bits.
    return write([&](CVTXGrid& g) { g.SetAlpha(static_cast<std::uint8_t>(value & 0xFF)); });
  }

 private:
  // The detached check comes before the pointer check, so a detached object given a null pointer
  // reports the destroyed error, not E_POINTER.
  template <class T, class Get>
  HRESULT read(T* out, Get get) {
    if (detached()) return ProxyReportError(IDS_ERR_OBJECT_DESTROYED);
    if (!out) return E_POINTER;
    *out = get(*object_);
    return S_OK;
  }
  // Each setter announces the change once: modified flag, repaint, host, ParametersChange.
  template <class Set>
  HRESULT write(Set set) {
    if (detached()) return ProxyReportError(IDS_ERR_OBJECT_DESTROYED);
    set(*object_);
    return S_OK;
  }
};

}  // namespace

// The slot may be null, in which case nothing is looked up or cached and a new object is made.
ComPtr<IGrid> MakeGridObject(CVTXGrid& grid, IGrid** cacheSlot) {
  if (cacheSlot && *cacheSlot) return ComPtr<IGrid>(*cacheSlot);
  auto* made = new (std::nothrow) ComObject<CGridProxy>();
  if (!made) return nullptr;
  ComPtr<IGrid> object = made->asFamily();
  IUnknown* owner = grid.GetOwner() ? static_cast<IDocument*>(grid.GetOwner()) : nullptr;
  // If binding fails, object releases the new proxy on return. The slot is filled after this
  // point, so a failed bind leaves no pointer to a dead object in it.
  if (BindProxy(object.get(), &grid, reinterpret_cast<void**>(cacheSlot), 0, owner, nullptr) != S_OK) return nullptr;
  // The slot takes a plain pointer with no added reference; the caller's ComPtr holds the object.
  if (cacheSlot) *cacheSlot = object.get();
  return object;
}

namespace VTXGlobalNS {

ComPtr<IUnknown> MakeUnboundGrid() {
  auto* made = new (std::nothrow) ComObject<CGridProxy>();
  if (!made) return nullptr;
  return ComPtr<IUnknown>(made->identity());
}

}  // namespace VTXGlobalNS
