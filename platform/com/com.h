#pragma once
// Core of the component object model: IUnknown, IClassFactory, the module lock and the apartment
// check.
//
// Binary layout. An interface is an abstract struct whose virtual members, in declaration order,
// are its function-table slots (Itanium C++ ABI: the object's first word points at slot 0). So a
// library built on its own can call another's object by slot number. Interfaces therefore have no
// data members and no virtual destructor (that would take two slots of the table); an object frees
// itself in its last Release. `ComInterface` checks this for every interface an object serves.

#include <concepts>
#include <cstddef>
#include <type_traits>

#include "platform/com/guid.h"
#include "platform/com/types.h"

struct IUnknown {
  static constexpr IID iid = platform::com::guid("00000000-0000-0000-C000-000000000046");
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
  static constexpr IID iid = platform::com::guid("00000001-0000-0000-C000-000000000046");
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

inline constexpr const IID& IID_IUnknown = IUnknown::iid;
inline constexpr const IID& IID_IClassFactory = IClassFactory::iid;

namespace platform::com {

// What a struct must be to serve as an interface: derived from IUnknown, abstract, no data beyond
// the table pointer, no virtual destructor, and an `iid`.
template <class I>
concept ComInterface = std::derived_from<I, IUnknown> && std::is_abstract_v<I> &&
                       !std::has_virtual_destructor_v<I> && sizeof(I) == sizeof(void*) &&
                       requires { { I::iid } -> std::convertible_to<const IID&>; };

static_assert(ComInterface<IUnknown>);
static_assert(ComInterface<IClassFactory>);

template <ComInterface I>
constexpr const IID& iidOf() {
  return I::iid;
}

// The module lock: every live object and every LockServer(TRUE) of this process holds one count.
// Servers answer DllCanUnloadNow from it. Plain integer: objects live on the UI thread.
void ModuleLock();
void ModuleUnlock();
ULONG ModuleLockCount();

// A tag of the calling thread, cheap to take and compare.
const void* currentThreadTag();
// Aborts with a message naming the call when the calling thread is not `owner`.
void checkApartment(const void* owner, const char* call);

}  // namespace platform::com

// Memory handed between components (texts from ProgIDFromCLSID and the like).
void* CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(void* memory);
