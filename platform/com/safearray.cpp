/*
 * Keeps each array in two heap blocks: a header that ends in one bounds entry per dimension, and
 * zeroed element storage that is absent when the array is empty. Indexed access turns the indices
 * into a linear slot number through offsetOf, while copying and destroying walk the slots in
 * order. copyElement and freeElement hold the ownership rules per element type, and the public
 * functions share them. The lock count holds off destruction but does not restrict element access.
 */
#include "platform/com/safearray.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/com/bstr.h"
#include "platform/com/com.h"
#include "platform/com/variant.h"

namespace {

// Zero marks an unsupported type, which makes SafeArrayCreate return null. A new type that owns
// something also needs a case in freeElement and copyElement, and one larger than 8 bytes does not
// fit the temporary in SafeArrayPutElement.
ULONG elementSize(VARTYPE vt) {
  switch (vt) {
    case VT_UI1: return 1;
    case VT_I2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_R8:
    case VT_CY:
    case VT_DATE: return 8;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

size_t headerSize(UINT dims) {
  // rgsabound is declared with one entry but continues past the struct, so the size is counted
  // from its offset and not from sizeof(SAFEARRAY).
  return offsetof(SAFEARRAY, rgsabound) + size_t{dims} * sizeof(SAFEARRAYBOUND);
}

// Total number of elements; false when it does not fit in memory's terms.
bool elementCount(const SAFEARRAY* psa, size_t& count) {
  count = 1;
  for (UINT d = 0; d < psa->cDims; ++d) {
    // Two dimensions of 0x80000000 give 2^62, which still fits 64 bits; a third one overflows. A
    // dimension of length zero brings the count to 0.
    if (__builtin_mul_overflow(count, size_t{psa->rgsabound[d].cElements}, &count)) return false;
  }
  size_t bytes = 0;
  // Only the overflow matters here, not the byte count: it ensures that index * cbElements in
  // elementAt cannot wrap.
  return !__builtin_mul_overflow(count, size_t{psa->cbElements}, &bytes);
}

// Does no range check; the index comes from offsetOf or from a loop up to elementCount.
void* elementAt(SAFEARRAY* psa, size_t index) {
  return static_cast<char*>(psa->pvData) + index * psa->cbElements;
}

// May leave a stale pointer in the slot, so the caller must overwrite the slot or free the storage
// right afterwards.
void freeElement(VARTYPE vt, void* element) {
  switch (vt) {
    case VT_BSTR: SysFreeString(*static_cast<BSTR*>(element)); break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (auto* p = *static_cast<IUnknown**>(element)) p->Release();
      break;
    case VT_VARIANT: VariantClear(static_cast<VARIANT*>(element)); break;
    default: break;
  }
}

// Copies one element from `from` (an element slot, or the caller's value as PutElement takes it)
// into the slot `to`, which holds nothing that needs freeing.
HRESULT copyElement(VARTYPE vt, void* to, const void* from, ULONG size) {
  switch (vt) {
    case VT_BSTR: {
      const BSTR text = *static_cast<const BSTR*>(from);
      // Copies by length, so embedded null characters survive, and a null text stays null instead
      // of becoming an allocated empty one.
      BSTR copy = text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
      if (text && !copy) return E_OUTOFMEMORY;
      *static_cast<BSTR*>(to) = copy;
      return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      auto* p = *static_cast<IUnknown* const*>(from);
      if (p) p->AddRef();
      *static_cast<IUnknown**>(to) = p;
      return S_OK;
    }
    case VT_VARIANT:
      // VariantCopy clears its destination first, and GetElement's caller may pass uninitialised
      // memory, so the slot must be made EMPTY beforehand.
      VariantInit(static_cast<VARIANT*>(to));
      return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
    default: std::memcpy(to, from, size); return S_OK;
  }
}

// Sums each index's distance from its lower bound times the stride, the product of the lengths of
// the earlier dimensions. In a 3 × 2 array with lower bounds 1, the indices {2, 2} give 1 * 1 + 1
// * 3 = 4.
HRESULT offsetOf(SAFEARRAY* psa, const LONG* indices, size_t& offset) {
  if (!psa || !indices) return E_INVALIDARG;
  offset = 0;
  size_t stride = 1;
  for (UINT d = 0; d < psa->cDims; ++d) {
    const SAFEARRAYBOUND& b = psa->rgsabound[d];
    // Widened before subtracting, since a large index minus a negative lower bound can exceed 32
    // bits.
    const int64_t rel = int64_t{indices[d]} - b.lLbound;
    // An empty dimension rejects every index, so the null storage of an empty array is never
    // reached through an index.
    if (rel < 0 || rel >= int64_t{b.cElements}) return DISP_E_BADINDEX;
    offset += static_cast<size_t>(rel) * stride;
    stride *= b.cElements;
  }
  return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
  const ULONG size = elementSize(vt);
  // The rank is a 16-bit field.
  if (size == 0 || dims == 0 || dims > 0xFFFF || !bounds) return nullptr;
  // Zeroing also sets the lock count to 0 and the data pointer to null, which is how an empty
  // array stays.
  auto* psa = static_cast<SAFEARRAY*>(std::calloc(1, headerSize(dims)));
  if (!psa) return nullptr;
  psa->cDims = static_cast<USHORT>(dims);
  psa->vt = vt;
  psa->cbElements = size;
  for (UINT d = 0; d < dims; ++d) psa->rgsabound[d] = bounds[d];
  size_t count = 0;
  // Reads the rank, element size and bounds, so it has to come after they are filled in.
  if (!elementCount(psa, count)) {
    std::free(psa);
    return nullptr;
  }
  if (count > 0) {
    // Zeroed storage is a valid empty element of every type (EMPTY variant, null text or object).
    psa->pvData = std::calloc(count, size);
    if (!psa->pvData) {
      std::free(psa);
      return nullptr;
    }
  }
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
  // The struct takes the count first and the lower bound second, the reverse of this function's
  // parameters.
  const SAFEARRAYBOUND bound{elements, lowerBound};
  return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  size_t count = 0;
  // The result can be ignored because SafeArrayCreate already refused any shape that overflows.
  elementCount(psa, count);
  if (psa->pvData) {
    for (size_t i = 0; i < count; ++i) freeElement(psa->vt, elementAt(psa, i));
  }
  std::free(psa->pvData);
  std::free(psa);
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!psa) return S_OK;
  // The copy gets a header of its own with a lock count of 0, even if the source is locked.
  SAFEARRAY* copy = SafeArrayCreate(psa->vt, psa->cDims, psa->rgsabound);
  if (!copy) return E_OUTOFMEMORY;
  size_t count = 0;
  elementCount(psa, count);
  for (size_t i = 0; i < count; ++i) {
    void* from = elementAt(psa, i);
    const HRESULT hr = copyElement(psa->vt, elementAt(copy, i), from, psa->cbElements);
    if (FAILED(hr)) {
      // Slots not yet copied are still zeroed, so a half-filled copy can be destroyed like any
      // other.
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *out = copy;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt) {
  if (!psa || !vt) return E_INVALIDARG;
  *vt = psa->vt;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT dim, LONG* bound) {
  if (!psa || !bound) return E_INVALIDARG;
  if (dim < 1 || dim > psa->cDims) return DISP_E_BADINDEX;
  *bound = psa->rgsabound[dim - 1].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT dim, LONG* bound) {
  if (!psa || !bound) return E_INVALIDARG;
  if (dim < 1 || dim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = psa->rgsabound[dim - 1];
  *bound = static_cast<LONG>(int64_t{b.lLbound} + int64_t{b.cElements} - 1);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  // Without this check the unsigned count would wrap around and the array could no longer be
  // destroyed.
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data) {
  if (!psa || !data) return E_INVALIDARG;
  // Each success needs a matching SafeArrayUnaccessData. An empty array also succeeds, with a null
  // data pointer.
  ++psa->cLocks;
  *data = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

// Gives the address of the slot itself, without a copy, a reference or a lock, so it is valid only
// as long as the array.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* indices, void** element) {
  if (!element) return E_INVALIDARG;
  *element = nullptr;
  size_t offset = 0;
  const HRESULT hr = offsetOf(psa, indices, offset);
  if (FAILED(hr)) return hr;
  *element = elementAt(psa, offset);
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* indices, void* value) {
  if (!value) return E_INVALIDARG;
  void* element = nullptr;
  const HRESULT hr = SafeArrayPtrOfIndex(psa, indices, &element);
  if (FAILED(hr)) return hr;
  // Whatever the caller's variable held before is overwritten without being freed.
  return copyElement(psa->vt, value, element, psa->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* indices, void* value) {
  void* element = nullptr;
  HRESULT hr = SafeArrayPtrOfIndex(psa, indices, &element);
  if (FAILED(hr)) return hr;
  // Variants do not fit the 8-byte temporary below, and VariantCopy replaces the old content by
  // itself.
  if (psa->vt == VT_VARIANT) {
    if (!value) return E_INVALIDARG;
    return VariantCopy(static_cast<VARIANT*>(element), static_cast<const VARIANT*>(value));
  }
  // For these types the argument is the element, so its own address serves as the source slot, and
  // null is a valid value to store.
  const bool byItself = psa->vt == VT_BSTR || psa->vt == VT_DISPATCH || psa->vt == VT_UNKNOWN;
  if (!byItself && !value) return E_INVALIDARG;
  // Build the new element aside so that a failure leaves the old one in place.
  alignas(8) unsigned char fresh[8] = {};
  hr = copyElement(psa->vt, fresh, byItself ? static_cast<const void*>(&value) : value, psa->cbElements);
  if (FAILED(hr)) return hr;
  // Freed only after the copy was made: when the same object is stored again, its new reference is
  // taken before the old one is released.
  freeElement(psa->vt, element);
  std::memcpy(element, fresh, psa->cbElements);
  return S_OK;
}

namespace platform::com {

LONG safeArrayCount(SAFEARRAY* psa, UINT dim) {
  LONG lower = 0;
  LONG upper = 0;
  if (FAILED(SafeArrayGetLBound(psa, dim, &lower)) || FAILED(SafeArrayGetUBound(psa, dim, &upper))) return 0;
  // Bounds 5 and 7 give 3; an empty dimension with bounds 0 and -1 gives 0.
  return upper - lower + 1;
}

}  // namespace platform::com
