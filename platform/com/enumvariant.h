#pragma once
// IEnumVARIANT: walks a list of values one or several at a time.

#include <vector>

#include "platform/com/com.h"
#include "platform/com/variant.h"

struct IEnumVARIANT : IUnknown {
  static constexpr IID iid = platform::com::guid("00020404-0000-0000-C000-000000000046");
  // Copies up to `count` values into items (which hold nothing); S_OK when all `count` came,
  // S_FALSE when fewer did. `fetched` may be null only when count is 1.
  virtual HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) = 0;
  // S_FALSE when fewer than `count` items were left to skip.
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  // A new enumerator over the same values at the same position, moving on its own from then on.
  virtual HRESULT Clone(IEnumVARIANT** copy) = 0;
};
static_assert(platform::com::ComInterface<IEnumVARIANT>);

inline constexpr const IID& IID_IEnumVARIANT = IEnumVARIANT::iid;

namespace platform::com {

// An enumerator over `snapshot` (taken now; later changes of the source list do not show). It
// holds a reference to `parent` (may be null) for as long as it or a clone lives.
HRESULT createVariantEnumerator(std::vector<Variant> snapshot, IUnknown* parent, IEnumVARIANT** out);

}  // namespace platform::com
