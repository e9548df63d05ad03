/*
 * A stub derived from Recorder turns its arguments into Variants with the arg helpers and passes
 * them to record, which stores the call and asks onCall for the return code. The fill helpers
 * convert the one shared result into whatever type an out parameter declares. A test therefore
 * sets onCall and result before the call and reads calls or last() after it.
 */
#pragma once
// What the generated test stubs share: the record of calls and the making of out values.

#include <functional>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/com/variant.h"

namespace tlbgen::stubs {

using platform::com::Variant;

struct Call {
  int slot;
  std::string member;  // the C++ name: get_Center, put_X, AddNode
  std::vector<Variant> args;
};

class Recorder {
 public:
  std::vector<Call> calls;
  // Decides what a call returns (S_OK without it); runs after the call is recorded.
  std::function<HRESULT(const Call&)> onCall;
  // What out values are made from (converted to the declared type; objects by QueryInterface).
  Variant result;

  // Needs at least one recorded call: back() on an empty vector is undefined.
  const Call& last() const { return calls.back(); }

 protected:
  HRESULT record(int slot, const char* member, std::vector<Variant> args) {
    calls.push_back({slot, member, std::move(args)});
    // The handler's reference points into calls, so it holds only until another call is recorded.
    return onCall ? onCall(calls.back()) : S_OK;
  }
};

inline Variant argI4(int32_t v) { return Variant(v); }
inline Variant argI2(int16_t v) { return Variant(v); }
inline Variant argR8(double v) { return Variant(v); }
// Filled by hand because VARIANT_BOOL is a 16-bit integer and would pick the same constructor as
// argI2, losing the VT_BOOL tag.
inline Variant argBool(VARIANT_BOOL v) {
  Variant r;
  r.vt = VT_BOOL, r.boolVal = v;
  return r;
}
inline Variant argDate(DATE v) { return Variant::fromDate(v); }
inline Variant argBstr(BSTR v) { return Variant(platform::com::bstrView(v)); }
inline Variant argBstrPtr(BSTR* v) { return v ? argBstr(*v) : Variant(); }
inline Variant argVariant(const VARIANT& v) { return Variant(v); }
inline Variant argVariantPtr(VARIANT* v) {
  Variant r;
  // Follows a by-reference variant to its value, so the record does not depend on the caller's
  // storage.
  if (v) VariantCopyInd(&r, v);
  return r;
}
inline Variant argObject(IUnknown* v) { return Variant(v); }

inline void fillI4(LONG* out, const Variant& r) {
  int32_t v = 0;
  platform::com::variantToInt32(r, v);
  *out = v;
}
template <class E>
void fillCast(E* out, const Variant& r) {
  int32_t v = 0;
  platform::com::variantToInt32(r, v);
  *out = static_cast<E>(v);
}
inline void fillI2(SHORT* out, const Variant& r) {
  Variant v;
  *out = SUCCEEDED(VariantChangeType(&v, &r, 0, VT_I2)) ? v.iVal : 0;
}
inline void fillR8(double* out, const Variant& r) {
  double v = 0;
  platform::com::variantToDouble(r, v);
  *out = v;
}
inline void fillDate(DATE* out, const Variant& r) { fillR8(out, r); }
inline void fillBool(VARIANT_BOOL* out, const Variant& r) {
  bool v = false;
  platform::com::variantToBool(r, v);
  *out = v ? VARIANT_TRUE : VARIANT_FALSE;
}
// Only text is passed on; a number in r gives null, not its digits.
inline void fillBstr(BSTR* out, const Variant& r) {
  *out = r.vt == VT_BSTR ? platform::com::allocBstr(platform::com::bstrView(r.bstrVal)) : nullptr;
}
inline void fillVariant(VARIANT* out, const Variant& r) {
  // VariantCopy clears its target first, so the caller's uninitialised memory must become a valid
  // empty variant before it.
  VariantInit(out);
  VariantCopy(out, &r);
}
template <class I>
void fillObject(I** out, const Variant& r) {
  *out = nullptr;
  // QueryInterface takes the reference that the caller will release.
  if ((r.vt == VT_DISPATCH || r.vt == VT_UNKNOWN) && r.punkVal) {
    r.punkVal->QueryInterface(I::iid, reinterpret_cast<void**>(out));
  }
}

}  // namespace tlbgen::stubs
