#pragma once
// What every automation object of the engine shares: the private binding to its engine object
// (IProxy), the owner notification of value objects (IOwnerNotify), detaching (DropProxy), the
// error convention (ProxyReportError) and point arrays.
//
// An automation object holds a plain pointer to its engine object; the engine object caches the
// automation object in a field without a reference. Whichever goes first tells the other: the
// automation object clears the cache field when it is destroyed, the engine object detaches its
// automation object (DropProxy) when it is destroyed. A detached object answers 0x800A6001 from
// every member, so a client holding it past its engine object never reaches freed memory.
//
// Each automation object is a ComObject<Impl> over ProxyBase<Kind, Family, Bound, coclass>: one
// function table serves the family interface (IShape, IClass) and the kind's own (IPolygon,
// IPolygonClass); IDispatch is answered from the kind's description, which walks the family's
// members too.

#include "engine/automation/lineforge_foundation.h"
#include "engine/shapes/geometry.h"
#include "platform/com/comobject.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/safearray.h"
#include "platform/com/typeinfo.h"

#include <cstdint>
#include <type_traits>

class CVTXObject;
class CVTXType;
class CVTXDrawParameters;
class CVTXParameters;
class CVTXLayer;
class CVTXWnd;
class CVTXGrid;
class CVTXLog;
class CVTXLogs;
class CVTXPlugInsSet;
class CVTXContentsPackage;

// The binding of an automation object. Private to the engine library (not in the type library).
struct IProxy : IUnknown {
  static constexpr IID iid = platform::com::guid("38A21224-8C0A-40C3-9733-3DB34BD087F6");
  // Forgets the current binding (clearing its cache field, destroying an owned object) and binds to
  // `object`. `cacheSlot` is the field that caches this automation object, or null. Flag bit 0:
  // owned.
  virtual HRESULT Attach(void* object, void** cacheSlot, LONG flags) = 0;
  // Keeps a counted reference to the object that handed this one out.
  virtual HRESULT SetOwner(IUnknown* owner) = 0;
  // The object told after every change (queried for IOwnerNotify; null clears).
  virtual HRESULT SetNotify(IUnknown* notify) = 0;
  // The bound engine object; null when detached.
  virtual HRESULT GetObject(void** object) = 0;
};

// Told by a value object after it changed its owner's data. `oldTension` is the tension in force
// before a contour-kind or tension change of a styles object, null for any other change.
struct IOwnerNotify : IUnknown {
  static constexpr IID iid = platform::com::guid("6DEB0B46-F217-48D1-8FF8-4951F6466AFD");
  virtual HRESULT OnChanged(const double* oldTension) = 0;
};

static_assert(platform::com::ComInterface<IProxy>);
static_assert(platform::com::ComInterface<IOwnerNotify>);

inline constexpr LONG kProxyOwned = 1;

// 0x800A0000 | id with error information: the id's text from the engine's string table, source
// "Sketchwell", interface IDispatch. Without error information it still returns the status.
HRESULT ProxyReportError(std::uint32_t id);

// Detaches an automation object (may be null): unbound, no owner, no notify target, then released.
void DropProxy(IUnknown* proxy);
// For a cache field: cleared first, since detaching may release the last reference to the object
// that holds the field.
template <class I>
void DropProxy(I*& cached) {
  I* proxy = cached;
  cached = nullptr;
  DropProxy(static_cast<IUnknown*>(proxy));
}

// The engine object behind an interface a client passes in: null when it is Nothing or not one of
// the engine's automation objects of interface I (so a styles object never passes for a shape).
template <class Bound, class I>
Bound* ResolveProxy(IUnknown* client) {
  if (!client) return nullptr;
  platform::com::ComPtr<I> kind;
  if (client->QueryInterface(I::iid, kind.putVoid()) != S_OK) return nullptr;
  platform::com::ComPtr<IProxy> proxy;
  if (client->QueryInterface(IProxy::iid, proxy.putVoid()) != S_OK) return nullptr;
  void* object = nullptr;
  proxy->GetObject(&object);
  return static_cast<Bound*>(object);
}

// --- point arrays: N × 2 arrays of VARIANT, all x values first, then all y values ---

// Appends the points; false when the array is not 2-D, its second dimension is not exactly 2, its
// elements are not VARIANTs, it holds fewer than `minimum` points or an element is no number.
bool SafeArrayToPointList(SAFEARRAY* psa, CDPointList& out, LONG minimum);
// A 0-based N × 2 array of VT_R8 VARIANTs; null when it cannot be made.
SAFEARRAY* PointListToSafeArray(const CDPointList& points);
// The array a VARIANT of type VT_ARRAY | elementType holds, directly or by reference; else null.
SAFEARRAY* VariantArrayOf(VARTYPE elementType, const VARIANT& v);
bool SafeArrayIsOfType(SAFEARRAY* psa, VARTYPE elementType);

// --- the owner notification sub-object ---

class OwnerNotifyTarget {
 public:
  virtual HRESULT OnOwnedChanged(const double* oldTension) = 0;

 protected:
  ~OwnerNotifyTarget() = default;
};

// Part of its owner, not an object of its own: it counts nothing, so a value object keeps it valid
// only through its counted owner reference.
class OwnerNotify final : public IOwnerNotify {
 public:
  explicit OwnerNotify(OwnerNotifyTarget& target) : target_(target) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IOwnerNotify::iid) {
      *object = static_cast<IOwnerNotify*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 0; }
  HRESULT OnChanged(const double* oldTension) override { return target_.OnOwnedChanged(oldTension); }
  IUnknown* unknown() { return static_cast<IOwnerNotify*>(this); }

 private:
  OwnerNotifyTarget& target_;
};

// --- the binding ---

// A binding object the automation object makes for itself and always owns (a view of an engine
// list, say): destroyed with the binding.
struct OwnedBinding {
  virtual ~OwnedBinding() = default;
};

namespace proxy_detail {
inline void destroyOwned(OwnedBinding* binding) { delete binding; }
void destroyOwned(CVTXObject* shape);
inline void destroyOwned(CVTXType*) {}  // a class is never destroyed by its automation object
inline void destroyOwned(CVTXLayer*) {}  // nor a layer or a window
inline void destroyOwned(CVTXWnd*) {}
inline void destroyOwned(CVTXGrid*) {}  // the document's one grid
inline void destroyOwned(CVTXLogs*) {}  // the engine's log and its entries live on their own
inline void destroyOwned(CVTXLog*) {}
inline void destroyOwned(CVTXPlugInsSet*) {}  // the document's own set
void destroyOwned(CVTXContentsPackage* package);
void destroyOwned(CVTXDrawParameters* parameters);
void destroyOwned(CVTXParameters* map);
inline void destroyOwned(CDPoint* p) { delete p; }
inline void destroyOwned(CDRect* r) { delete r; }
}  // namespace proxy_detail

template <class T>
class IProxyImpl : public IProxy {
 public:
  HRESULT Attach(void* object, void** cacheSlot, LONG flags) override {
    forgetBinding();
    object_ = static_cast<T*>(object);
    slot_ = cacheSlot;
    flags_ = flags;
    // Nothing re-attaches a detached object; its sub-objects go with it now.
    if (!object_) onDetached();
    return S_OK;
  }
  HRESULT SetOwner(IUnknown* owner) override {
    if (owner == owner_.get()) return S_OK;
    // Released after the new one is in place: the old owner may go away with it.
    platform::com::ComPtr<IUnknown> old = std::move(owner_);
    owner_ = owner;
    return S_OK;
  }
  HRESULT SetNotify(IUnknown* notify) override {
    platform::com::ComPtr<IOwnerNotify> target;
    if (notify) notify->QueryInterface(IOwnerNotify::iid, target.putVoid());
    notify_ = std::move(target);
    return S_OK;
  }
  HRESULT GetObject(void** object) override {
    if (!object) return E_POINTER;
    *object = object_;
    return S_OK;
  }

  T* boundObject() const { return object_; }
  IUnknown* owner() const { return owner_.get(); }

  // The object's last release: sub-objects first, then the binding, the notify target, the owner.
  void finalRelease() {
    onDetached();
    forgetBinding();
    object_ = nullptr;
    notify_ = nullptr;
    platform::com::ComPtr<IUnknown> owner = std::move(owner_);
  }

 protected:
  IProxyImpl() = default;
  ~IProxyImpl() = default;

  // The owner's reaction to a change made through this object; S_OK without a target.
  HRESULT notifyOwner(const double* oldTension = nullptr) {
    return notify_ ? notify_->OnChanged(oldTension) : S_OK;
  }
  // Drops the sub-objects this automation object caches.
  virtual void onDetached() {}

  T* object_ = nullptr;

 private:
  void forgetBinding() {
    if (slot_) *slot_ = nullptr;
    slot_ = nullptr;
    if (object_ && (flags_ & kProxyOwned)) proxy_detail::destroyOwned(object_);
    object_ = nullptr;
    flags_ = 0;
  }

  void** slot_ = nullptr;
  LONG flags_ = 0;
  platform::com::ComPtr<IUnknown> owner_;
  platform::com::ComPtr<IOwnerNotify> notify_;
};

// The common base of the engine's automation objects: `Kind` the primary (dual) interface, `Family`
// the interface it derives from in the type library that clients are handed (IShape, IClass; Kind
// itself when there is none), `Bound` the engine type, `coclass` its class information.
template <class Kind, class Family, class Bound, const platform::com::typelib::TypeData& coclass>
class ProxyBase : public platform::com::DispatchImpl<Kind>,
                  public platform::com::typelib::ProvideClassInfo2Impl<coclass>,
                  public ISupportErrorInfo,
                  public IProxyImpl<Bound> {
 public:
  using Interfaces = std::conditional_t<
      std::is_same_v<Kind, Family>,
      platform::com::InterfaceTable<Kind, platform::com::Via<IDispatch, Kind>,
                                    platform::com::Via<IProvideClassInfo, IProvideClassInfo2>, IProvideClassInfo2,
                                    ISupportErrorInfo, IProxy>,
      platform::com::InterfaceTable<Kind, platform::com::Via<Family, Kind>, platform::com::Via<IDispatch, Kind>,
                                    platform::com::Via<IProvideClassInfo, IProvideClassInfo2>, IProvideClassInfo2,
                                    ISupportErrorInfo, IProxy>>;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == Kind::iid || riid == Family::iid ? S_OK : S_FALSE;
  }

  // The family interface of this object, with one more reference.
  platform::com::ComPtr<Family> asFamily() { return platform::com::ComPtr<Family>(static_cast<Kind*>(this)); }

 protected:
  using IProxyImpl<Bound>::object_;
  // Every member starts here: a detached object fails with 0x6001.
  bool detached() const { return object_ == nullptr; }
};

// Whether an automation boolean counts as true where only True (−1) does.
inline bool IsTrue(VARIANT_BOOL v) { return v == VARIANT_TRUE; }
inline VARIANT_BOOL ToVariantBool(bool on) { return on ? VARIANT_TRUE : VARIANT_FALSE; }

// Hands out a cached sub-object: the one in `cache` with one more reference, else a new one made by
// `make` (which binds it), stored in `cache` without a reference.
template <class I, class Make>
HRESULT HandOutCached(I*& cache, I** out, Make make) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (cache) {
    cache->AddRef();
    *out = cache;
    return S_OK;
  }
  platform::com::ComPtr<I> made = make();
  if (!made) return E_OUTOFMEMORY;
  cache = made.get();
  *out = made.get();
  made->AddRef();
  return S_OK;
}

// Binds a new automation object: to `object` with `cacheSlot` and `flags`, with `owner` and `notify`.
HRESULT BindProxy(IUnknown* proxy, void* object, void** cacheSlot, LONG flags, IUnknown* owner, IUnknown* notify);
