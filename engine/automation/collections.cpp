// The collection objects of layers, shapes and classes: the same seven members over an item source;
// they differ in the item kind and in whether a text key is read as a GUID.

#include "engine/automation/collections.h"

#include "engine/automation/automation.h"
#include "engine/document/application.h"
#include "engine/document/layer.h"
#include "engine/document/strings.h"
#include "engine/shapes/indexed_list.h"
#include "engine/shapes/object.h"
#include "engine/shapes/type.h"
#include "platform/com/bstr.h"
#include "platform/com/enumvariant.h"
#include "platform/com/guid.h"

#include <new>
#include <string>

using platform::com::ComObject;
using platform::com::ComPtr;
using platform::com::Variant;
using namespace VTXGlobalNS;

namespace {

// Implements the layer, class and shape collections as one COM template, with a small traits
// struct per item kind. The bind functions wrap an engine list in a live view and reuse the object
// in the cache slot if there is one, while Find and NewShapesObject build collections that hold
// the items' automation objects. Both routes end in make, which hands the source over to BindProxy
// as owned. Interface members check for detachment first and then read entries through the
// source's visit, so they work alike on both kinds of source.
struct LayerItems {
  using Item = CVTXLayer;
  using ItemI = ILayer;
  using CollectionI = ILayers;
  static constexpr bool kGuidKeys = true;
  static ComPtr<ILayer> object(CVTXLayer& layer) { return layer.GetInterface(); }
  static const std::string& name(const CVTXLayer& layer) { return layer.GetName(); }
  static const GUID& guid(const CVTXLayer& layer) { return layer.GetGuid(); }
};

struct ClassItems {
  using Item = CVTXType;
  using ItemI = IClass;
  using CollectionI = IClasses;
  static constexpr bool kGuidKeys = true;
  // The result can be null, as it is for a layer's root type, so callers test it before use.
  static ComPtr<IClass> object(CVTXType& type) { return type.GetInterface(); }
  static const std::string& name(const CVTXType& type) { return type.GetName(); }
  static const GUID& guid(const CVTXType& type) { return type.GetGuid(); }
};

struct ShapeItems {
  using Item = CVTXObject;
  using ItemI = IShape;
  using CollectionI = IShapes;
  // With false here, Item discards its GUID branch at compile time and itemByGuid is not
  // instantiated, which is why this struct needs no guid function. A string key such as "2" is
  // then converted to position 2.
  static constexpr bool kGuidKeys = false;
  static ComPtr<IShape> object(CVTXObject& shape) { return shape.GetInterface(); }
  static const std::string& name(const CVTXObject& shape) { return shape.GetName(); }
};

// The bound object is the item source, not an engine item, so object_ offers only count and visit.
// The traits choose the interfaces, and the second argument names the type data of the coclass.
template <class K, const platform::com::typelib::TypeData& coclass>
class CCollectionProxy
    : public ProxyBase<typename K::CollectionI, typename K::CollectionI, ItemSource<typename K::Item>, coclass> {
  using ItemT = typename K::Item;
  using ItemI = typename K::ItemI;
  using CollectionI = typename K::CollectionI;
  using Base = ProxyBase<CollectionI, CollectionI, ItemSource<ItemT>, coclass>;
  using Base::detached;
  using Base::object_;

  static HRESULT destroyed() { return ProxyReportError(IDS_ERR_OBJECT_DESTROYED); }

  // The automation object of an entry: the item's own, or for a gone item its detached one.
  static ComPtr<IDispatch> entryObject(ItemT* item, IUnknown* held) {
    // Stays null when the entry has neither an item nor an object that answers IDispatch.
    ComPtr<IDispatch> out;
    if (item) {
      ComPtr<ItemI> object = K::object(*item);
      if (object) object->QueryInterface(IID_IDispatch, out.putVoid());
    } else if (held) {
      held->QueryInterface(IID_IDispatch, out.putVoid());
    }
    return out;
  }

  // Copies the entries as they are at the time of the call. An entry without an object still adds
  // an element, so positions and length match the source.
  std::vector<Variant> snapshot() const {
    std::vector<Variant> out;
    out.reserve(object_->count());
    object_->visit([&](ItemT* item, IUnknown* held) {
      out.emplace_back(entryObject(item, held).get());
      return true;
    });
    return out;
  }

  HRESULT itemByGuid(BSTR text, ItemI** pVal) {
    GUID wanted{};
    // A null BSTR is a valid empty string, but a string view must not be built from a null
    // pointer, so that case gets an empty view.
    const std::u16string_view view = text ? std::u16string_view(reinterpret_cast<const char16_t*>(text))
                                          : std::u16string_view();
    if (platform::com::parseGuid(view, wanted) != S_OK) return ProxyReportError(IDS_ERR_GUID_STRING);
    ItemT* found = nullptr;
    object_->visit([&](ItemT* item, IUnknown*) {
      // A gone item has no GUID to read and is passed over. The first match ends the visit.
      if (item && K::guid(*item) == wanted) found = item;
      return found == nullptr;
    });
    if (!found) return ProxyReportError(IDS_ERR_SHAPE_NOT_FOUND);
    ComPtr<ItemI> object = K::object(*found);
    if (!object) return E_OUTOFMEMORY;
    return object.copyTo(pVal);
  }

 public:
  HRESULT Item(VARIANT Key, ItemI** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if constexpr (K::kGuidKeys) {
      // Only a plain string is a GUID; one passed by reference is taken as a position.
      if (Key.vt == VT_BSTR) return itemByGuid(Key.bstrVal, pVal);
    }
    // VariantChangeType also accepts numbers in text and values passed by reference, so a string
    // "1" by reference selects position 1 even where plain strings are GUIDs.
    Variant position;
    const HRESULT converted = VariantChangeType(&position, &Key, 0, VT_I4);
    if (FAILED(converted)) return converted;
    const LONG index = position.lVal;
    // Positions start at zero: with three entries 0 to 2 are accepted, while -1 and 3 are refused.
    if (index < 0 || static_cast<std::size_t>(index) >= object_->count()) return ProxyReportError(IDS_ERR_INVALID_INDEX);
    HRESULT hr = S_OK;
    LONG at = 0;
    object_->visit([&](ItemT* item, IUnknown*) {
      // Counts entries up to the wanted one. For index 2 the visits at 0 and 1 continue, and the
      // third handles the entry and stops.
      if (at++ < index) return true;
      // A gone item keeps its place in the list, so its position is valid but reports the object
      // as destroyed.
      if (!item) {
        hr = destroyed();
        return false;
      }
      ComPtr<ItemI> object = K::object(*item);
      hr = object ? object.copyTo(pVal) : E_OUTOFMEMORY;
      return false;
    });
    return hr;
  }
  HRESULT get_Count(LONG* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = static_cast<LONG>(object_->count());
    return S_OK;
  }
  HRESULT get_Application(IApplication** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return GetCOMApplication().GetInterface().copyTo(pVal);
  }
  HRESULT get_Parent(IDispatch** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // Without an owner the call still succeeds and the parent is null.
    if (IUnknown* owner = this->owner()) owner->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
    return S_OK;
  }
  HRESULT get__NewEnum(IUnknown** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    ComPtr<IEnumVARIANT> enumerator;
    // The enumerator walks a snapshot, so a client loop that adds or deletes items does not
    // disturb its own iteration.
    const HRESULT hr = platform::com::createVariantEnumerator(snapshot(), static_cast<CollectionI*>(this),
                                                              enumerator.put());
    if (FAILED(hr)) return hr;
    *pVal = enumerator.detach();
    return S_OK;
  }
  // Collects every item whose name equals the key exactly, case included. No match gives an empty
  // collection, not an error.
  HRESULT Find(VARIANT Key, CollectionI** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    Variant text;
    const HRESULT converted = VariantChangeType(&text, &Key, 0, VT_BSTR);
    if (FAILED(converted)) return converted;
    // Names are compared byte by byte as std::string, so the key has to be brought to the same
    // code page first. A numeric key has already become text, for example 12 as "12".
    const std::string name = platform::com::bstrToCp1251(text.bstrVal);
    auto* found = new (std::nothrow) HeldItemSource<ItemT>();
    if (!found) return E_OUTOFMEMORY;
    object_->visit([&](ItemT* item, IUnknown*) {
      if (item && K::name(*item) == name) {
        ComPtr<ItemI> object = K::object(*item);
        if (object) found->objects.emplace_back(static_cast<IUnknown*>(object.get()));
      }
      return true;
    });
    // There is no cache slot, so each search yields a new object, and this collection becomes the
    // parent that the result reports.
    ComPtr<CollectionI> result = make(found, nullptr, static_cast<CollectionI*>(this));
    if (!result) return E_OUTOFMEMORY;
    *pVal = result.detach();
    return S_OK;
  }
  HRESULT Items(VARIANT* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    // Frees what the caller's variant held before, so it must come in initialised, unlike the
    // plain out pointers of the other members.
    const HRESULT cleared = VariantClear(pVal);
    if (FAILED(cleared)) return cleared;
    std::vector<Variant> items = snapshot();
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
    if (!psa) return E_OUTOFMEMORY;
    // SafeArrayPutElement copies each variant and adds its own reference, so the local vector can
    // release its references on return.
    for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) SafeArrayPutElement(psa, &i, &items[i]);
    // Set only once the array exists; if its creation fails, the caller's variant stays empty.
    pVal->vt = VT_ARRAY | VT_VARIANT;
    pVal->parray = psa;
    return S_OK;
  }

  // A new collection owning `source`, cached in `cacheSlot`, kept alive by `owner`.
  static ComPtr<CollectionI> make(ItemSource<ItemT>* source, CollectionI** cacheSlot, IUnknown* owner) {
    // From here on this function is responsible for the source, so a failed allocation deletes it
    // and callers must not.
    auto* made = new (std::nothrow) ComObject<CCollectionProxy>();
    if (!made) {
      delete source;
      return nullptr;
    }
    ComPtr<CollectionI> object = made->asFamily();
    // Owned: the source is a view made for this object and goes with its binding.
    if (BindProxy(object.get(), source, reinterpret_cast<void**>(cacheSlot), kProxyOwned, owner, nullptr) != S_OK)
      return nullptr;
    // The slot receives a bare pointer without a reference, so caching does not keep the
    // collection alive. It is filled only after binding has succeeded.
    if (cacheSlot) *cacheSlot = object.get();
    return object;
  }
};

using CLayersProxy = CCollectionProxy<LayerItems, LineforgeFoundation::kLayers>;
using CClassesProxy = CCollectionProxy<ClassItems, LineforgeFoundation::kClasses>;
using CShapesProxy = CCollectionProxy<ShapeItems, LineforgeFoundation::kShapes>;

template <class Proxy, class T, class Container, class I>
ComPtr<I> bindList(const Container& list, I** cacheSlot, IUnknown* owner) {
  // While a cached collection exists, clients get that same object, and the list and owner passed
  // in are not used. A null slot means a new collection on each call.
  if (cacheSlot && *cacheSlot) return ComPtr<I>(*cacheSlot);
  auto* source = new (std::nothrow) BoundItemSource<T, Container>(list);
  if (!source) return nullptr;
  return Proxy::make(source, cacheSlot, owner);
}

}  // namespace

// The view keeps a reference to the vector itself, not a copy, so the argument must be a lasting
// member and not a temporary.
ComPtr<ILayers> BindLayersObject(const std::vector<CVTXLayer*>& list, ILayers** cacheSlot, IUnknown* owner) {
  return bindList<CLayersProxy, CVTXLayer>(list, cacheSlot, owner);
}
ComPtr<IClasses> BindClassesObject(const std::list<CVTXType*>& list, IClasses** cacheSlot, IUnknown* owner) {
  return bindList<CClassesProxy, CVTXType>(list, cacheSlot, owner);
}
// The three overloads for shapes differ only in the container that the view walks; clients get the
// same collection class from each.
ComPtr<IShapes> BindShapesObject(const CIndexedObList<CVTXObject>& list, IShapes** cacheSlot, IUnknown* owner) {
  return bindList<CShapesProxy, CVTXObject>(list, cacheSlot, owner);
}
ComPtr<IShapes> BindShapesObject(const std::list<CVTXObject*>& list, IShapes** cacheSlot, IUnknown* owner) {
  return bindList<CShapesProxy, CVTXObject>(list, cacheSlot, owner);
}

ComPtr<IShapes> BindShapesObject(const std::vector<CVTXObject*>& list, IShapes** cacheSlot, IUnknown* owner) {
  return bindList<CShapesProxy, CVTXObject>(list, cacheSlot, owner);
}

// Takes all the shapes or none. With three entries of which the second is gone, the visit stops
// there, the result is false and out keeps its old content. An empty collection succeeds and
// empties out.
bool ShapesOfCollection(IUnknown* shapes, std::vector<CVTXObject*>& out) {
  const auto* source = ResolveProxy<ItemSource<CVTXObject>, IShapes>(shapes);
  if (!source) return false;
  std::vector<CVTXObject*> found;
  bool whole = true;
  source->visit([&](CVTXObject* shape, IUnknown*) {
    whole = shape != nullptr;
    if (whole) found.push_back(shape);
    return whole;
  });
  if (!whole) return false;
  // These are plain engine pointers without references, valid only as long as the shapes
  // themselves exist.
  out = std::move(found);
  return true;
}

// Builds a fixed list in the order given, keeping duplicates and skipping null pointers. Shapes
// deleted later keep their entries but are reported as gone.
ComPtr<IShapes> NewShapesObject(const std::vector<CVTXObject*>& shapes, IUnknown* owner) {
  auto* held = new (std::nothrow) HeldItemSource<CVTXObject>();
  if (!held) return nullptr;
  for (CVTXObject* shape : shapes) {
    if (!shape) continue;
    ComPtr<IShape> object = shape->GetInterface();
    if (object) held->objects.emplace_back(static_cast<IUnknown*>(object.get()));
  }
  return CShapesProxy::make(held, nullptr, owner);
}

namespace VTXGlobalNS {

// Creates a collection object by class id without binding it to a source. The result is null both
// for an unknown id and for a failed allocation.
ComPtr<IUnknown> MakeUnboundCollection(REFCLSID clsid) {
  // Generic because the three collection classes are unrelated types; each is returned through its
  // identity pointer.
  auto unbound = [](auto* made) -> ComPtr<IUnknown> {
    if (!made) return nullptr;
    return ComPtr<IUnknown>(made->identity());
  };
  if (clsid == CLSID_Layers) return unbound(new (std::nothrow) ComObject<CLayersProxy>());
  if (clsid == CLSID_Classes) return unbound(new (std::nothrow) ComObject<CClassesProxy>());
  if (clsid == CLSID_Shapes) return unbound(new (std::nothrow) ComObject<CShapesProxy>());
  return nullptr;
}

}  // namespace VTXGlobalNS
