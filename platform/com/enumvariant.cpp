/*
 * Serves a fixed list of variants through IEnumVARIANT. The factory moves the list into a shared
 * constant snapshot, and clones share that snapshot while keeping a position of their own, so
 * cloning copies no values.
 */
#include "platform/com/enumvariant.h"

#include <memory>

#include "platform/com/comobject.h"

namespace platform::com {
namespace {

using Snapshot = std::shared_ptr<const std::vector<Variant>>;

class VariantEnumerator : public IEnumVARIANT {
 public:
  using Interfaces = InterfaceTable<IEnumVARIANT>;

  VariantEnumerator(Snapshot items, ComPtr<IUnknown> parent, size_t position)
      : items_(std::move(items)), parent_(std::move(parent)), position_(position) {}

  HRESULT Next(ULONG count, VARIANT* out, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    // A null `fetched` passes just for a count of 1, where S_OK or S_FALSE already tells whether
    // the item came.
    if (!out || (!fetched && count != 1)) return E_POINTER;
    ULONG done = 0;
    while (done < count && position_ < items_->size()) {
      // VariantCopy clears its destination first, so a slot holding garbage must become VT_EMPTY
      // before it.
      VariantInit(&out[done]);
      const HRESULT hr = VariantCopy(&out[done], &(*items_)[position_]);
      if (FAILED(hr)) {
        for (ULONG i = 0; i < done; ++i) VariantClear(&out[i]);
        return hr;
      }
      ++done;
      ++position_;
    }
    if (fetched) *fetched = done;
    return done == count ? S_OK : S_FALSE;
  }

  HRESULT Skip(ULONG count) override {
    // The position never passes the size, so this cannot wrap; comparing with what is left also
    // avoids an overflowing sum. With 3 items at position 2, Skip(2) stops at 3 and returns
    // S_FALSE.
    const size_t left = items_->size() - position_;
    if (count > left) {
      position_ = items_->size();
      return S_FALSE;
    }
    position_ += count;
    return S_OK;
  }

  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }

  HRESULT Clone(IEnumVARIANT** copy) override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    return ComObject<VariantEnumerator>::create(items_, parent_, position_)->QueryInterface(
        IID_IEnumVARIANT, reinterpret_cast<void**>(copy));
  }

 private:
  Snapshot items_;
  ComPtr<IUnknown> parent_;
  size_t position_;
};

}  // namespace

HRESULT createVariantEnumerator(std::vector<Variant> snapshot, IUnknown* parent, IEnumVARIANT** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto items = std::make_shared<const std::vector<Variant>>(std::move(snapshot));
  return ComObject<VariantEnumerator>::create(std::move(items), ComPtr<IUnknown>(parent), 0)
      ->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(out));
}

}  // namespace platform::com
