#pragma once
// ComObject<Impl>: the reference-counted object around an implementation class.
//
//   class Point : public IPoint, public ISupportErrorInfo {
//    public:
//     using Interfaces = platform::com::InterfaceTable<IPoint, platform::com::Via<IDispatch, IPoint>,
//                                                      ISupportErrorInfo>;
//     ... the interfaces' own members ...
//   };
//   ComPtr<IPoint> p = platform::com::ComObject<Point>::create(...).as<IPoint>();
//
// The table lists every interface QueryInterface answers, in order; IUnknown is answered through the
// first one, so every interface of the object gives the same IUnknown pointer. `Via<Base, Derived>`
// answers a base interface through one derived interface (IDispatch through a dual interface). An
// implementation may add `void* findInterface(REFIID)` for what a table cannot say (sub-objects);
// it is asked after the table, and what it returns gets an AddRef.
//
// The object starts with count 0, holds the module lock while it lives and deletes itself in its
// last Release. An implementation may add `void finalRelease()`: it runs before the destructor,
// while the object is still whole and may pass itself around (its count held at 1). Debug builds check that every count change comes from the creating thread.

#include <new>
#include <utility>

#include "platform/com/com.h"
#include "platform/com/comptr.h"

namespace platform::com {

template <ComInterface I, class Through = I>
  requires std::derived_from<Through, I>
struct Via {};

template <class... Entries>
struct InterfaceTable {};

namespace detail {

template <class Entry>
struct EntryTraits {
  using Interface = Entry;
  using Through = Entry;
};
template <class I, class Derived>
struct EntryTraits<Via<I, Derived>> {
  using Interface = I;
  using Through = Derived;
};

template <class Object, class Entry>
void* castEntry(Object* self) {
  using T = EntryTraits<Entry>;
  static_assert(ComInterface<typename T::Interface>, "every entry must be an interface");
  return static_cast<typename T::Interface*>(static_cast<typename T::Through*>(self));
}

// The table in order, with IUnknown answered right after the first entry (it names the same
// pointer). Each IID compare is one 16-byte compare against a constant.
template <class Object, class First, class... Rest>
void* lookUp(Object* self, REFIID riid, InterfaceTable<First, Rest...>) {
  if (EntryTraits<First>::Interface::iid == riid || IID_IUnknown == riid) return castEntry<Object, First>(self);
  void* found = nullptr;
  (void)((EntryTraits<Rest>::Interface::iid == riid ? (found = castEntry<Object, Rest>(self), true) : false) || ...);
  return found;
}

template <class Object, class First, class... Rest>
IUnknown* identity(Object* self, InterfaceTable<First, Rest...>) {
  return static_cast<IUnknown*>(castEntry<Object, First>(self));
}

// Constructed before the implementation and destroyed after it, so the module stays locked for the
// whole life of the object, destructor included.
struct ModuleLockHolder {
  ModuleLockHolder() { ModuleLock(); }
  ~ModuleLockHolder() { ModuleUnlock(); }
  ModuleLockHolder(const ModuleLockHolder&) = delete;
  ModuleLockHolder& operator=(const ModuleLockHolder&) = delete;
};

}  // namespace detail

template <class Impl>
class ComObject final : private detail::ModuleLockHolder, public Impl {
 public:
  template <class... Args>
  explicit ComObject(Args&&... args) : Impl(std::forward<Args>(args)...) {}

  // A new object with count 0 (the caller's first QueryInterface or ComPtr takes the first count).
  template <class... Args>
  static ComObject* createInstance(Args&&... args) {
    return new ComObject(std::forward<Args>(args)...);
  }
  // A new object held by one reference.
  template <class... Args>
  static ComPtr<ComObject> create(Args&&... args) {
    return ComPtr<ComObject>(createInstance(std::forward<Args>(args)...));
  }

  HRESULT QueryInterface(REFIID riid, void** object) override {
    checkThread("QueryInterface");
    if (!object) return E_POINTER;
    void* found = detail::lookUp(this, riid, typename Impl::Interfaces{});
    if (found) {
      ++count_;  // our own count: no need to go through the table
      *object = found;
      return S_OK;
    }
    *object = nullptr;
    if constexpr (requires(Impl& i, REFIID r) { { i.findInterface(r) } -> std::convertible_to<void*>; }) {
      // Sub-objects may count on their own: their AddRef decides.
      found = Impl::findInterface(riid);
      if (found) {
        static_cast<IUnknown*>(found)->AddRef();
        *object = found;
        return S_OK;
      }
    }
    return E_NOINTERFACE;
  }

  ULONG AddRef() override {
    checkThread("AddRef");
    return ++count_;
  }

  ULONG Release() override {
    checkThread("Release");
    if (--count_ != 0) return count_;
    destroy();
    return 0;
  }

  ULONG refCount() const { return count_; }
  IUnknown* identity() { return detail::identity(this, typename Impl::Interfaces{}); }

 private:
  void checkThread([[maybe_unused]] const char* call) const {
#ifndef NDEBUG
    checkApartment(owner_, call);
#endif
  }

  // Out of line, so that Release, which mostly only counts down, needs no stack frame.
  [[gnu::noinline]] void destroy() {
    // Held at 1 while it goes away, so that passing `this` around (AddRef then Release) in
    // finalRelease does not delete it twice.
    count_ = 1;
    if constexpr (requires(Impl& i) { i.finalRelease(); }) Impl::finalRelease();
    delete this;
  }

  ULONG count_ = 0;
#ifndef NDEBUG
  const void* owner_ = currentThreadTag();
#endif
};

// The factory of a class served by this process or library: makes ComObject<Impl>; no aggregation.
template <class Impl>
class ClassFactoryImpl : public IClassFactory {
 public:
  using Interfaces = InterfaceTable<IClassFactory>;

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* created = new (std::nothrow) ComObject<Impl>();
    if (!created) return E_OUTOFMEMORY;
    ComPtr<ComObject<Impl>> hold(created);
    return created->QueryInterface(riid, object);
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) {
      ModuleLock();
    } else {
      ModuleUnlock();
    }
    return S_OK;
  }
};

template <class Impl>
using ClassFactory = ComObject<ClassFactoryImpl<Impl>>;

}  // namespace platform::com
