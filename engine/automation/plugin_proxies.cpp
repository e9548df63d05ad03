// The plug-in objects: the document's set of loaded plug-ins as a collection, and the plug-in links
// one shape carries.

#include "engine/automation/automation.h"
#include "engine/automation/proxy.h"
#include "engine/document/application.h"
#include "engine/document/document.h"
#include "engine/document/plugins.h"
#include "engine/document/strings.h"
#include "platform/com/bstr.h"
#include "platform/com/enumvariant.h"

#include <new>
#include <string>
#include <vector>

using platform::com::ComObject;
using platform::com::ComPtr;
using platform::com::Variant;
using namespace VTXGlobalNS;

namespace proxy_detail {
// Called by IProxyImpl when an object bound with kProxyOwned lets go of its package. It is defined
// here because proxy.h only forward-declares the type, and delete needs the full one.
void destroyOwned(CVTXContentsPackage* package) { delete package; }
}  // namespace proxy_detail

namespace {

// Leaves error information behind as well as returning the status 0x800A6001.
HRESULT destroyed() { return ProxyReportError(IDS_ERR_OBJECT_DESTROYED); }

// Forwards to the document's CVTXPlugInsSet, which it does not own. Members test for detachment
// first and for a null out pointer second, so a detached object reports kDestroyed even when the
// pointer is null. Out pointers are cleared before any work, so a lookup that finds nothing gives
// Nothing with S_OK.
class CPlugInsProxy : public ProxyBase<IPlugIns, IPlugIns, CVTXPlugInsSet, LineforgeFoundation::kPlugIns> {
 public:
  // Only a ProgID finds a plug-in: there is no access by position.
  HRESULT Item(VARIANT Index, IPlugIn** ppiPlugIn) override {
    if (detached()) return destroyed();
    if (!ppiPlugIn) return E_POINTER;
    *ppiPlugIn = nullptr;
    // The type has to be exactly VT_BSTR. A number, an empty VARIANT or a string by reference
    // gives Nothing, not an error.
    if (Index.vt != VT_BSTR) return S_OK;
    return (*object_)[platform::com::bstrToCp1251(Index.bstrVal)].copyTo(ppiPlugIn);
  }
  // A ProgID that cannot be loaded gives Nothing; why is in the engine log.
  HRESULT Add(BSTR ProgID, IPlugIn** ppiPlugIn) override {
    if (detached()) return destroyed();
    if (!ppiPlugIn) return E_POINTER;
    *ppiPlugIn = nullptr;
    const std::string progId = platform::com::bstrToCp1251(ProgID);
    // The outcome is read from the lookup that follows. A ProgID that is already loaded yields the
    // existing object, and one that failed to load yields null.
    object_->Add(progId);
    return (*object_)[progId].copyTo(ppiPlugIn);
  }
  HRESULT Remove(BSTR ProgID, VARIANT_BOOL* pvb) override {
    if (detached()) return destroyed();
    // Tested before the removal, so a call with a null pointer leaves the plug-in loaded.
    if (!pvb) return E_POINTER;
    *pvb = ToVariantBool(object_->Remove(platform::com::bstrToCp1251(ProgID)));
    return S_OK;
  }
  HRESULT RemoveAll() override {
    if (detached()) return destroyed();
    // Empties the set but leaves it bound, so this object can go on adding plug-ins.
    object_->Terminate();
    return S_OK;
  }
  HRESULT get_Count(LONG* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = static_cast<LONG>(object_->GetCount());
    return S_OK;
  }
  HRESULT get_Application(IApplication** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return GetCOMApplication().GetInterface().copyTo(pVal);
  }
  HRESULT get_Parent(IDocument** ppiDocument) override {
    if (detached()) return destroyed();
    if (!ppiDocument) return E_POINTER;
    *ppiDocument = nullptr;
    // A set without a document answers S_OK and Nothing. Otherwise the caller gets a reference of
    // its own to release.
    if (CVTXDocumentCOM* doc = object_->GetDocument()) {
      *ppiDocument = static_cast<IDocument*>(doc);
      (*ppiDocument)->AddRef();
    }
    return S_OK;
  }
  // A snapshot in the set's order (by ProgID, not by loading).
  HRESULT get__NewEnum(IUnknown** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    std::vector<Variant> snapshot;
    auto position = object_->GetStartPosition();
    std::string progId;
    // GetNext moves position on and returns null after the last plug-in, which ends the loop. The
    // key it writes to progId is not used.
    while (ComPtr<IPlugIn> plugIn = object_->GetNext(position, progId))
      snapshot.emplace_back(static_cast<IDispatch*>(plugIn.get()));
    // Built in a local pointer so that *pVal stays null when creation fails.
    ComPtr<IEnumVARIANT> enumerator;
    const HRESULT hr =
        platform::com::createVariantEnumerator(std::move(snapshot), static_cast<IPlugIns*>(this), enumerator.put());
    if (FAILED(hr)) return hr;
    *pVal = enumerator.detach();
    return S_OK;
  }
};

// Reads and writes one shape's links through a CVTXContentsPackage made for this object alone. A
// link is addressed by plug-in and name together.
class CPlugInLinksProxy
    : public ProxyBase<IPlugInLinks, IPlugInLinks, CVTXContentsPackage, LineforgeFoundation::kPlugInLinks> {
 public:
  HRESULT get_Value(IPlugIn* PlugIn, BSTR LinkName, VARIANT* Param) override {
    if (detached()) return destroyed();
    if (!Param) return E_POINTER;
    // Param is pure output: it is initialized, not cleared, so whatever the caller left in it is
    // not released.
    VariantInit(Param);
    Variant value;
    object_->GetLink(PlugIn, platform::com::bstrToCp1251(LinkName), value);
    // Hands the value over to the caller without a copy. When there is no such link, the caller
    // gets VT_EMPTY and S_OK.
    value.detach(Param);
    return S_OK;
  }
  HRESULT put_Value(IPlugIn* PlugIn, BSTR LinkName, VARIANT value) override {
    if (detached()) return destroyed();
    // Answers S_OK whether or not something was stored; an empty name or a plug-in that is not
    // loaded stores nothing.
    object_->PutLink(PlugIn, platform::com::bstrToCp1251(LinkName), value);
    return S_OK;
  }
  HRESULT Exists(IPlugIn* PlugIn, BSTR LinkName, VARIANT_BOOL* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = ToVariantBool(object_->ExistsLink(PlugIn, platform::com::bstrToCp1251(LinkName)));
    return S_OK;
  }
  HRESULT Remove(IPlugIn* PlugIn, BSTR LinkName, VARIANT_BOOL* pVal) override {
    if (detached()) return destroyed();
    // As in the collection, a null pointer is refused before anything is removed.
    if (!pVal) return E_POINTER;
    *pVal = ToVariantBool(object_->RemoveLink(PlugIn, platform::com::bstrToCp1251(LinkName)));
    return S_OK;
  }
  HRESULT get_Count(IPlugIn* PlugIn, LONG* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = static_cast<LONG>(object_->GetCountForModule(PlugIn));
    return S_OK;
  }
  HRESULT get_Parent(IShape** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // The owner is held as a plain IUnknown, so the shape interface has to be queried for. That
    // query also adds the caller's reference.
    if (IUnknown* owner = this->owner()) owner->QueryInterface(IShape::iid, reinterpret_cast<void**>(pVal));
    return S_OK;
  }
};

// Makes an object with no engine object behind it. Its object_ is null, so its members answer as
// destroyed until something binds it.
template <class Impl>
ComPtr<IUnknown> makeUnbound() {
  auto* made = new (std::nothrow) ComObject<Impl>();
  if (!made) return nullptr;
  return ComPtr<IUnknown>(made->identity());
}

}  // namespace

ComPtr<IPlugIns> MakePlugInsObject(CVTXPlugInsSet& set) {
  IPlugIns** cache = set.AutomationCache();
  // The cache field holds no reference of its own. The pointer returned here adds one, and the
  // object clears the field on its last release.
  if (*cache) return ComPtr<IPlugIns>(*cache);
  auto* made = new (std::nothrow) ComObject<CPlugInsProxy>();
  if (!made) return nullptr;
  ComPtr<IPlugIns> object = made->asFamily();
  // The object keeps a counted reference to its document. A set without a document gives it no
  // owner.
  IUnknown* owner = set.GetDocument() ? static_cast<IDocument*>(set.GetDocument()) : nullptr;
  // The cache is filled only after binding has succeeded, so a failure leaves no pointer to an
  // object that is about to be released.
  if (BindProxy(object.get(), &set, reinterpret_cast<void**>(cache), 0, owner, nullptr) != S_OK) return nullptr;
  *cache = object.get();
  return object;
}

// With a null cacheSlot nothing is shared, and each call makes a new object with its own package.
ComPtr<IPlugInLinks> MakePlugInLinksObject(CVTXObject& shape, IPlugInLinks** cacheSlot, IUnknown* owner) {
  if (cacheSlot && *cacheSlot) return ComPtr<IPlugInLinks>(*cacheSlot);
  auto* package = new (std::nothrow) CVTXContentsPackage(&shape);
  if (!package) return nullptr;
  auto* made = new (std::nothrow) ComObject<CPlugInLinksProxy>();
  if (!made) {
    // Nothing owns the package until BindProxy attaches it, so it is deleted by hand here.
    delete package;
    return nullptr;
  }
  ComPtr<IPlugInLinks> object = made->asFamily();
  // Owned: the package is this object's view of the shape's links and goes with it.
  if (BindProxy(object.get(), package, reinterpret_cast<void**>(cacheSlot), kProxyOwned, owner, nullptr) != S_OK)
    return nullptr;
  if (cacheSlot) *cacheSlot = object.get();
  return object;
}

namespace VTXGlobalNS {

// The proxy classes are local to this source file; these two functions let other code create them.
ComPtr<IUnknown> MakeUnboundPlugIns() { return makeUnbound<CPlugInsProxy>(); }
ComPtr<IUnknown> MakeUnboundPlugInLinks() { return makeUnbound<CPlugInLinksProxy>(); }

}  // namespace VTXGlobalNS
