#pragma once
// DispatchImpl<I>: IDispatch answered from the constant description of the dual interface I (see
// typedata.h), so that an automation object only writes I's own members.
//
//   class Point : public platform::com::DispatchImpl<IPoint>, public ISupportErrorInfo { ... };
//
// I must name its description with `static const typelib::TypeData& typeData();` (tlbgen writes
// this into every dual interface).
//
// GetIDsOfNames: names compare ASCII case-insensitively; the first is the member, further names are
// its parameters (their 0-based positions); an unknown name gives DISPID_UNKNOWN in its place and
// DISP_E_UNKNOWNNAME.
//
// Invoke:
//   riid other than IID_NULL → DISP_E_UNKNOWNINTERFACE; null parameters → E_POINTER;
//   METHOD and PROPERTYGET reach methods and getters (a method first when both are asked for and
//   both exist); PUT and PUTREF reach exactly that kind; nothing under the DISPID and kind →
//   DISP_E_MEMBERNOTFOUND;
//   a put takes exactly one named argument, DISPID_PROPERTYPUT, else DISP_E_PARAMNOTOPTIONAL; other
//   calls take none, else DISP_E_NONAMEDARGS; too few or too many → DISP_E_BADPARAMCOUNT;
//   a missing optional argument (absent, or VT_ERROR with DISP_E_PARAMNOTFOUND) gets its recorded
//   default, or is passed as VT_ERROR DISP_E_PARAMNOTFOUND when it has none;
//   by-reference arguments are read through; values are coerced with VariantChangeType (failure:
//   DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW, *argumentError = the argument's index in rgvarg);
//   interfaces are queried for the declared one; null stays null;
//   a failing member: with pExcepInfo, DISP_E_EXCEPTION and EXCEPINFO {scode = its HRESULT, source
//   and description from the thread's error information, which is taken}; without, its HRESULT;
//   results: long, enumerations and OLE_COLOR as VT_I4, short VT_I2, interfaces VT_DISPATCH
//   (IUnknown VT_UNKNOWN); a null pVarResult drops the result.

#include "platform/com/dispatch.h"
#include "platform/com/typedata.h"
#include "platform/com/typeinfo.h"

namespace platform::com {

namespace typelib {

HRESULT getIDsOfNames(const TypeData& type, LPOLESTR* names, UINT count, DISPID* ids);
HRESULT invoke(const TypeData& type, IDispatch* self, DISPID id, REFIID riid, WORD flags, DISPPARAMS* params,
               VARIANT* result, EXCEPINFO* exception, UINT* argumentError);

// Result packing for generated thunks: each takes over `value` (also when `hr` failed, when it is
// freed) and writes it into `result` only on success.
HRESULT returnI4(HRESULT hr, int32_t value, VARIANT* result);
HRESULT returnI2(HRESULT hr, int16_t value, VARIANT* result);
HRESULT returnR8(HRESULT hr, double value, VARIANT* result);
HRESULT returnDate(HRESULT hr, DATE value, VARIANT* result);
HRESULT returnBool(HRESULT hr, VARIANT_BOOL value, VARIANT* result);
HRESULT returnBstr(HRESULT hr, BSTR value, VARIANT* result);
HRESULT returnDispatch(HRESULT hr, IDispatch* value, VARIANT* result);
HRESULT returnUnknown(HRESULT hr, IUnknown* value, VARIANT* result);
HRESULT returnVariant(HRESULT hr, VARIANT& value, VARIANT* result);

}  // namespace typelib

template <class I>
class DispatchImpl : public I {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return typelib::typeInfoOf(I::typeData(), info);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return typelib::getIDsOfNames(I::typeData(), names, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argumentError) override {
    return typelib::invoke(I::typeData(), static_cast<IDispatch*>(static_cast<I*>(this)), id, riid, flags, params,
                           result, exception, argumentError);
  }
};

}  // namespace platform::com
