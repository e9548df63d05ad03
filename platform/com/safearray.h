#pragma once
// SAFEARRAY: a counted array of any rank. Elements lie with the first index varying fastest, so a
// 3 × 2 array holds (0,0) (1,0) (2,0) (0,1) (1,1) (2,1). Dimensions are numbered from 1.
//
// Element types: VARIANT, I2, I4, R4, R8, CY, DATE, BSTR, DISPATCH, ERROR, BOOL, UNKNOWN, UI1. The
// array owns its elements: texts are freed, object references released, variants cleared when it is
// destroyed. Get/PutElement copy (a text is duplicated, an object gets a reference).

#include "platform/com/types.h"

struct VARIANT;

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

struct SAFEARRAY {
  USHORT cDims;
  VARTYPE vt;  // element type
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  // One entry per dimension, rgsabound[0] being dimension 1 (the fastest). Read bounds through
  // SafeArrayGetLBound / SafeArrayGetUBound rather than here.
  SAFEARRAYBOUND rgsabound[1];
};

// Bounds in dimension order; null for an unsupported element type, no dimension or a size past
// what memory can hold.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
// Frees the elements and the array; DISP_E_ARRAYISLOCKED while locked.
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out);

UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt);
// Bounds of dimension `dim` (1-based); DISP_E_BADINDEX for a dimension the array lacks. An
// empty dimension has upper bound = lower bound − 1.
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT dim, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT dim, LONG* bound);

HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);  // E_UNEXPECTED when not locked
// Locks the array and gives its element storage.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);

// indices[d − 1] is the index in dimension d. PutElement takes a BSTR, IUnknown* or IDispatch*
// itself for those element types, and a pointer to the value for the others (VARIANT* for VARIANT).
// GetElement writes a copy into *value (an uninitialised VARIANT for VARIANT elements).
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* indices, void* value);
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* indices, void* value);
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* indices, void** element);

namespace platform::com {

// Locks an array's data for a scope.
class SafeArrayData {
 public:
  explicit SafeArrayData(SAFEARRAY* psa) : psa_(psa) {
    if (psa_ && SafeArrayAccessData(psa_, &data_) != S_OK) psa_ = nullptr;
  }
  ~SafeArrayData() {
    if (psa_) SafeArrayUnaccessData(psa_);
  }
  SafeArrayData(const SafeArrayData&) = delete;
  SafeArrayData& operator=(const SafeArrayData&) = delete;

  bool ok() const { return psa_ != nullptr; }
  template <class T>
  T* as() const {
    return static_cast<T*>(data_);
  }

 private:
  SAFEARRAY* psa_;
  void* data_ = nullptr;
};

// Number of elements of dimension `dim` (1-based); 0 when the bounds cannot be read.
LONG safeArrayCount(SAFEARRAY* psa, UINT dim);

}  // namespace platform::com
