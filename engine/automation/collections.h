#pragma once
// The three collection objects (ILayers, IShapes, IClasses): one template over an item source.
//
// A collection is bound to an ItemSource that it owns: a view of a list inside an engine object
// (live: what a client reads is the list as it is now), or a list of its own holding the items'
// automation objects (search results: an item deleted later is seen as gone, never read from freed
// memory).

#include "engine/automation/proxy.h"
#include "platform/com/comptr.h"

#include <cstddef>
#include <functional>
#include <vector>

template <class T>
struct ItemSource : OwnedBinding {
  virtual std::size_t count() const = 0;
  // Visits the entries in order until `visit` returns false. `item` is null for an entry whose
  // engine object is gone; `held` is then its (detached) automation object.
  virtual void visit(const std::function<bool(T* item, IUnknown* held)>& visit) const = 0;
};

namespace collection_detail {

template <class C>
std::size_t sizeOf(const C& c) {
  if constexpr (requires { c.GetCount(); }) {
    return c.GetCount();
  } else {
    return c.size();
  }
}

}  // namespace collection_detail

// A view of an engine list; the list must outlive the binding (its holder detaches the collection).
template <class T, class Container>
class BoundItemSource final : public ItemSource<T> {
 public:
  explicit BoundItemSource(const Container& list) : list_(list) {}
  std::size_t count() const override { return collection_detail::sizeOf(list_); }
  void visit(const std::function<bool(T*, IUnknown*)>& visit) const override {
    for (T* item : list_) {
      if (!visit(item, nullptr)) return;
    }
  }

 private:
  const Container& list_;
};

// A list of its own: the items' automation objects, counted.
template <class T>
class HeldItemSource final : public ItemSource<T> {
 public:
  std::vector<platform::com::ComPtr<IUnknown>> objects;

  std::size_t count() const override { return objects.size(); }
  void visit(const std::function<bool(T*, IUnknown*)>& visit) const override {
    for (const auto& object : objects) {
      void* item = nullptr;
      platform::com::ComPtr<IProxy> proxy;
      if (object && object->QueryInterface(IProxy::iid, proxy.putVoid()) == S_OK) proxy->GetObject(&item);
      if (!visit(static_cast<T*>(item), object.get())) return;
    }
  }
};
