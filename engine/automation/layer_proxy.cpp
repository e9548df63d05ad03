// The layer object: names, shows, orders and activates a layer, reaches its classes, selection and
// parameters, creates classes, hit-tests, connects pairs of shapes and deletes the layer.

#include "engine/automation/automation.h"
#include "engine/automation/proxy.h"
#include "engine/document/application.h"
#include "engine/document/document.h"
#include "engine/document/layer.h"
#include "engine/document/strings.h"
#include "platform/com/bstr.h"
#include "platform/com/guid.h"

#include <new>

using platform::com::ComObject;
using platform::com::ComPtr;
using namespace VTXGlobalNS;

namespace {

// Puts an automation object in front of a document layer, turning client calls into calls on the
// layer and engine results into interface pointers. Incoming shapes and classes are resolved back
// to engine objects before use, and outgoing ones are handed over with a reference. Property
// setters change the layer and then call Update on it, while activation and ordering go through
// the document. When the layer goes away the object is detached, drops its cached class and
// selection objects, and from then on reports the destroyed error.
HRESULT destroyed() { return ProxyReportError(IDS_ERR_OBJECT_DESTROYED); }
HRESULT illegalArgument() { return ProxyReportError(IDS_ERR_ILLEGAL_ARGUMENT); }

// The engine shape behind a client's shape argument: S_OK with the shape; E_POINTER for an object
// that is no engine shape; 0x6000 for Nothing or a detached shape.
HRESULT resolveShape(IShape* client, CVTXObject*& shape) {
  // Cleared first, so a caller sees null on each failing path.
  shape = nullptr;
  if (!client) return illegalArgument();
  ComPtr<IProxy> proxy;
  if (client->QueryInterface(IProxy::iid, proxy.putVoid()) != S_OK) return E_POINTER;
  // The object has already answered as an engine proxy, so a null here gives the illegal argument
  // error, not E_POINTER.
  shape = ResolveProxy<CVTXObject, IShape>(client);
  return shape ? S_OK : illegalArgument();
}

// Moves the reference from object to the caller without another AddRef. An empty object gives a
// null result with S_OK, and out must have been checked by the caller.
template <class I>
HRESULT handOut(ComPtr<I> object, I** out) {
  *out = object.detach();
  return S_OK;
}

class CLayerProxy : public ProxyBase<ILayer, ILayer, CVTXLayer, LineforgeFoundation::kLayer> {
 public:
  HRESULT get_Classes(IClasses** pVal) override {
    if (detached()) return destroyed();
    return HandOutCached(classes_, pVal, [&] {
      // The maker is given the address of classes_ along with the layer's list, and this object as
      // owner, so the cached pointer and the binding refer to the same slot.
      return BindClassesObject(object_->GetTypeRoot()->GetChilds(), &classes_, asFamily().get());
    });
  }
  HRESULT get_Name(BSTR* pName) override {
    if (detached()) return destroyed();
    if (!pName) return E_POINTER;
    *pName = platform::com::bstrFromCp1251(object_->GetName());
    return S_OK;
  }
  HRESULT put_Name(BSTR value) override {
    return write([&](CVTXLayer& l) { l.SetName(platform::com::bstrToCp1251(value)); });
  }
  // The argument is computed before read can test for detachment, so object_ must be tested here;
  // without that, a detached object would dereference null. The other getters that pass a value to
  // read need the same guard.
  HRESULT get_Visible(VARIANT_BOOL* pVal) override { return read(pVal, ToVariantBool(object_ && object_->GetVisFlag())); }
  HRESULT put_Visible(VARIANT_BOOL value) override {
    return write([&](CVTXLayer& l) { l.SetVisFlag(IsTrue(value)); });
  }
  HRESULT get_Clickable(VARIANT_BOOL* pVal) override {
    return read(pVal, ToVariantBool(object_ && object_->GetSelFlag()));
  }
  HRESULT put_Clickable(VARIANT_BOOL value) override {
    return write([&](CVTXLayer& l) { l.SetSelFlag(IsTrue(value)); });
  }
  HRESULT get_Active(VARIANT_BOOL* pVal) override {
    // Being active is not stored in the layer: it is active when its document's current layer is
    // this one, and a layer with no document reads as False.
    return read(pVal, ToVariantBool(object_ && object_->GetDoc() && object_->GetDoc()->GetCurLayer() == object_));
  }
  HRESULT put_Active(VARIANT_BOOL value) override {
    if (detached()) return destroyed();
    CVTXDocumentCOM* doc = object_->GetDoc();
    if (!doc) return S_OK;
    // False ends whichever layer is current, not only this one: callers rely on it to clear the
    // current layer.
    doc->SetCurLayer(IsTrue(value) ? object_ : nullptr);
    return S_OK;
  }
  HRESULT get_Index(LONG* pIndex) override { return read(pIndex, object_ ? LONG(object_->GetIndex()) : 0); }
  HRESULT put_Index(LONG value) override {
    if (detached()) return destroyed();
    // The index is passed on without a range check here; a layer with no document ignores the put
    // and still returns S_OK.
    if (CVTXDocumentCOM* doc = object_->GetDoc()) doc->SetLayerIndex(object_, static_cast<int>(value));
    return S_OK;
  }
  HRESULT get_Application(IApplication** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return GetCOMApplication().GetInterface().copyTo(pVal);
  }
  HRESULT get_Parent(ILayers** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CVTXDocumentCOM* doc = object_->GetDoc();
    // A layer outside a document has no parent: null and S_OK.
    return doc ? doc->get_Layers(pVal) : S_OK;
  }
  HRESULT get_ActiveClass(IClass** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CVTXType* current = object_->GetCurType();
    return current ? handOut(current->GetInterface(), pVal) : S_OK;
  }
  HRESULT get_GUID(BSTR* pGuid) override {
    if (detached()) return destroyed();
    if (!pGuid) return E_POINTER;
    *pGuid = platform::com::allocBstr(platform::com::guidToString16(object_->GetGuid()));
    // The text is allocated here, and a failed allocation is reported as E_UNEXPECTED.
    return *pGuid ? S_OK : E_UNEXPECTED;
  }
  HRESULT put_GUID(BSTR value) override {
    if (detached()) return destroyed();
    GUID guid{};
    // Parsed into a local before the layer is touched, so bad text leaves the old GUID in place
    // and announces nothing.
    if (platform::com::parseGuid(platform::com::bstrView(value), guid) != S_OK) return E_UNEXPECTED;
    object_->SetGuid(guid);
    // The same closing step as in write, which is not used here because the parse can fail first.
    object_->Update();
    return S_OK;
  }
  HRESULT get_Selection(IShapes** pVal) override {
    if (detached()) return destroyed();
    return HandOutCached(selection_, pVal, [&] {
      return BindShapesObject(object_->GetSelection().GetList(), &selection_, asFamily().get());
    });
  }
  HRESULT get_Parameters(IParameters** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // No slot of this class caches the parameters object, unlike the classes and the selection, so
    // onDetached has nothing to drop for it.
    ComPtr<IParameters> made = MakeParametersObject(object_->GetParameters());
    if (!made) return E_OUTOFMEMORY;
    ComPtr<IProxy> binding;
    // Ownership is set after the making, through IProxy; if that query fails, the object is still
    // handed out, without this owner.
    if (made->QueryInterface(IProxy::iid, binding.putVoid()) == S_OK) binding->SetOwner(asFamily().get());
    return handOut(std::move(made), pVal);
  }
  HRESULT get_ConnectionsCount(LONG* pVal) override {
    return read(pVal, object_ ? LONG(object_->GetConnectionsCount()) : 0);
  }
  HRESULT CreateClass(KvtClassEnum ClassID, IClass* ParentClass, LONG Index, LONG ParentIndex, IClass** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CVTXType* parent = nullptr;
    // A null parent is allowed and passed on as null. An object that does not resolve to an engine
    // class is refused before anything is created.
    if (ParentClass) {
      parent = ResolveProxy<CVTXType, IClass>(ParentClass);
      if (!parent) return E_POINTER;
    }
    // The argument order differs from this method's: the parent comes between the two indexes.
    CVTXType* made = object_->CreateType(ClassID, static_cast<int>(Index), parent, static_cast<int>(ParentIndex));
    // When the layer makes no class, the caller gets S_OK with a null result, so clients must test
    // the pointer.
    return made ? handOut(made->GetInterface(), pVal) : S_OK;
  }
  HRESULT Delete() override {
    if (detached()) return destroyed();
    // Kept in a local because the deletion detaches this object.
    CVTXLayer* layer = object_;
    // Held: the document's events hand this object out and may drop the last client reference.
    ComPtr<ILayer> self = asFamily();
    CVTXDocumentCOM* doc = layer->GetDoc();
    // A refusal by the document leaves the layer alive and still returns S_OK. A layer with no
    // document skips this step and is deleted directly.
    if (doc && !doc->DropLayer(layer)) return S_OK;
    delete layer;  // detaches this object
    return S_OK;
  }
  HRESULT Find(double X, double Y, VARIANT* WhereToFind, IShape** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    const CDPoint at{X, Y};
    // Automation passes an omitted optional argument as VT_ERROR, so that, an empty variant and a
    // null pointer all mean a search of the whole layer.
    if (!WhereToFind || WhereToFind->vt == VT_ERROR || WhereToFind->vt == VT_EMPTY) {
      CVTXObject* hit = object_->FindToSelect(at);
      return hit ? handOut(hit->GetInterface(), pVal) : S_OK;
    }
    SAFEARRAY* psa = VariantArrayOf(VT_VARIANT, *WhereToFind);
    // The null test must come first, as the two calls after it need an array. Strings or numbers
    // as element type are refused here, not skipped one by one.
    if (!psa || SafeArrayGetDim(psa) != 1 || !SafeArrayIsOfType(psa, VT_VARIANT))
      return ProxyReportError(IDS_ERR_BAD_PARAMETER);
    const LONG count = platform::com::safeArrayCount(psa, 1);
    platform::com::SafeArrayData data(psa);
    if (!data.ok()) return ProxyReportError(IDS_ERR_BAD_PARAMETER);
    const VARIANT* elements = data.as<VARIANT>();
    // Elements are counted from the start of the data, so the array's own lower bound plays no
    // part. List order decides: the first candidate hit ends the search.
    for (LONG i = 0; i < count; ++i) {
      const VARIANT& element = elements[i];
      // Texts, numbers and null objects in the list are passed over without an error.
      if (element.vt != VT_DISPATCH || !element.pdispVal) continue;
      if (CVTXObject* shape = ResolveProxy<CVTXObject, IShape>(element.pdispVal)) {
        if (shape->HitTest(at)) return handOut(shape->GetInterface(), pVal);
        // A shape that misses is done with; it is not tried as a class as well.
        continue;
      }
      if (CVTXType* type = ResolveProxy<CVTXType, IClass>(element.pdispVal)) {
        // A class stands for its shapes, tested in their own order before the next list element is
        // looked at.
        for (CVTXObject* shape : type->GetShapes()) {
          if (shape->HitTest(at)) return handOut(shape->GetInterface(), pVal);
        }
      }
    }
    // No hit is not an error: pVal stays null.
    return S_OK;
  }
  HRESULT IsConnection(IShape* First, IShape* Second, VARIANT_BOOL* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    CVTXObject* first = nullptr;
    CVTXObject* second = nullptr;
    // The shapes are checked before the result is written, so pVal is left as it was when either
    // is refused.
    if (HRESULT hr = resolvePair(First, Second, first, second); hr != S_OK) return hr;
    *pVal = ToVariantBool(object_->IsConnection(first, second));
    return S_OK;
  }
  HRESULT ConnectShapes(IShape* First, IShape* Second) override { return setConnection(First, Second, true); }
  HRESULT DisconnectShapes(IShape* First, IShape* Second) override { return setConnection(First, Second, false); }
  HRESULT GetFirstConnectedShape(LONG Index, IShape** pVal) override { return connected(Index, true, pVal); }
  HRESULT GetSecondConnectedShape(LONG Index, IShape** pVal) override { return connected(Index, false, pVal); }

 protected:
  // Both objects work on lists that belong to the layer, so they must be dropped together with it.
  void onDetached() override {
    DropProxy(classes_);
    DropProxy(selection_);
  }

 private:
  template <class T>
  HRESULT read(T* out, T value) {
    if (detached()) return destroyed();
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  // Marks the document modified, tells the host and fires LayerChange.
  template <class Set>
  HRESULT write(Set set) {
    if (detached()) return destroyed();
    set(*object_);
    // Runs after the change, so listeners see the new value. It also runs when the value put
    // equals the old one.
    object_->Update();
    return S_OK;
  }
  // Stops at the first refusal, so with two bad arguments the error is that of the first.
  HRESULT resolvePair(IShape* a, IShape* b, CVTXObject*& first, CVTXObject*& second) {
    if (HRESULT hr = resolveShape(a, first); hr != S_OK) return hr;
    return resolveShape(b, second);
  }
  HRESULT setConnection(IShape* a, IShape* b, bool connect) {
    if (detached()) return destroyed();
    CVTXObject* first = nullptr;
    CVTXObject* second = nullptr;
    if (HRESULT hr = resolvePair(a, b, first, second); hr != S_OK) return hr;
    // A pair the layer will not connect or disconnect gives the same error as a bad shape.
    return object_->SetConnection(first, second, connect) ? S_OK : illegalArgument();
  }
  HRESULT connected(LONG index, bool wantFirst, IShape** pVal) {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // Valid indexes run from 0 to the count less one: with one connection, 0 passes and 1 is
    // refused. With none, each index is refused.
    if (index < 0 || static_cast<std::size_t>(index) >= object_->GetConnectionsCount()) return illegalArgument();
    CVTXObject* first = nullptr;
    CVTXObject* second = nullptr;
    object_->GetConnectedObjects(static_cast<int>(index), first, second);
    CVTXObject* shape = wantFirst ? first : second;
    if (!shape) return illegalArgument();
    return handOut(shape->GetInterface(), pVal);
  }

  // Plain pointers used as cache slots, with no reference added here. Their addresses are given to
  // the binding calls, so the slots must stay at a fixed place in this object.
  IClasses* classes_ = nullptr;
  IShapes* selection_ = nullptr;
};

}  // namespace

// The cache lives in the layer, so repeated calls give clients the same object while it is cached.
ComPtr<ILayer> MakeLayerObject(CVTXLayer& layer) {
  ILayer** cache = layer.AutomationCache();
  if (*cache) return ComPtr<ILayer>(*cache);
  auto* made = new (std::nothrow) ComObject<CLayerProxy>();
  if (!made) return nullptr;
  ComPtr<ILayer> object = made->asFamily();
  // No owner is passed: get_Parent asks the document for its layers instead of using a stored
  // owner. The cache is filled after success, so a failed bind leaves it empty.
  if (BindProxy(object.get(), &layer, reinterpret_cast<void**>(cache), 0, nullptr, nullptr) != S_OK) return nullptr;
  *cache = object.get();
  return object;
}

namespace VTXGlobalNS {

// Skips BindProxy, so the object has no layer and its members take the detached path.
ComPtr<IUnknown> MakeUnboundLayer() {
  auto* made = new (std::nothrow) ComObject<CLayerProxy>();
  if (!made) return nullptr;
  return ComPtr<IUnknown>(made->identity());
}

}  // namespace VTXGlobalNS
