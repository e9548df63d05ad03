/*
 * Serves IDispatch from type tables: names are resolved to ids, and an Invoke by id becomes a call
 * of the member's thunk. invoke picks the member by id and flags, checks the named arguments and
 * the count, and has prepare turn the last-first argument list into one slot per parameter in
 * declaration order. Converted values live in storage local to invoke, so the slots are valid only
 * until it returns. The return functions store a value in a result variant, or give it up when the
 * call failed or nobody wants the result.
 */
#include "platform/com/dispatchimpl.h"

#include "platform/com/comptr.h"
#include "platform/com/errorinfo.h"

namespace platform::com::typelib {

namespace {

// Members take at most this many parameters; tlbgen refuses more, so a fixed array serves.
constexpr UINT kMaxParams = 16;

char asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char>(c - u'A' + 'a') : static_cast<char>(c); }

// Compares without regard to ASCII case, so "Left" matches "LEFT"; a null on either side matches
// nothing. Characters above 0x7F are refused before narrowing, since U+0161 would otherwise become
// 0x61 and pass for "a".
bool sameName(const char* ascii, const OLECHAR* name) {
  if (!ascii || !name) return false;
  for (; *ascii && *name; ++ascii, ++name) {
    if (*name > 0x7F || asciiLower(static_cast<char16_t>(*ascii)) != asciiLower(*name)) return false;
  }
  return *ascii == 0 && *name == 0;
}

// Searches the type itself before its bases, so a derived member hides a base member of the same
// name.
const MemberData* findByName(const TypeData& type, const OLECHAR* name) {
  for (const TypeData* t = &type; t; t = t->base) {
    for (uint16_t i = 0; i < t->memberCount; ++i) {
      if (sameName(t->members[i].name, name)) return &t->members[i];
    }
  }
  return nullptr;
}

// Callers may combine flags, and the order here decides: a method call prefers a function and
// falls back to a property get, a get does the reverse. Put flags count only if nothing was found
// so far, with put-by-reference first; flags 0xC therefore try PROPERTYPUTREF, then PROPERTYPUT.
const MemberData* findForFlags(const TypeData& type, DISPID id, WORD flags) {
  const MemberData* m = nullptr;
  if (flags & DISPATCH_METHOD) {
    m = findMember(type, id, INVOKE_FUNC);
    if (!m) m = findMember(type, id, INVOKE_PROPERTYGET);
  } else if (flags & DISPATCH_PROPERTYGET) {
    m = findMember(type, id, INVOKE_PROPERTYGET);
    if (!m) m = findMember(type, id, INVOKE_FUNC);
  }
  if (!m && (flags & DISPATCH_PROPERTYPUTREF)) m = findMember(type, id, INVOKE_PROPERTYPUTREF);
  if (!m && (flags & DISPATCH_PROPERTYPUT)) m = findMember(type, id, INVOKE_PROPERTYPUT);
  return m;
}

bool isPut(const MemberData& m) {
  return m.invokeKind == INVOKE_PROPERTYPUT || m.invokeKind == INVOKE_PROPERTYPUTREF;
}

// An argument left out in the middle of a list travels as this error value, because its position
// must stay filled.
bool isMissing(const VARIANT& v) { return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND; }

void makeDefault(const DefaultValue& d, Variant& out) {
  switch (d.kind) {
    case DefaultKind::Integer:
      out = Variant(d.integer);
      break;
    case DefaultKind::Real:
      out = Variant(d.real);
      break;
    case DefaultKind::Text:
      out = Variant(std::u16string_view(d.text ? d.text : u""));
      break;
    case DefaultKind::None:
      // No default is declared, so the member itself gets the "not found" marker and can tell that
      // the argument was left out.
      out = Variant::error(DISP_E_PARAMNOTFOUND);
      break;
  }
}

bool isInterfaceType(const TypeRef& t) {
  if (t.vt == VT_DISPATCH || t.vt == VT_UNKNOWN) return true;
  return t.vt == VT_USERDEFINED && t.user && (t.user->kind == TKIND_DISPATCH || t.user->kind == TKIND_INTERFACE);
}

// The VARIANT type a scalar parameter is coerced to: enumerations and OLE_COLOR travel as VT_I4.
VARTYPE scalarType(const TypeRef& t) { return t.vt == VT_USERDEFINED ? VARTYPE{VT_I4} : t.vt; }

HRESULT coerceInterface(const TypeRef& t, const VARIANT& src, Variant& out) {
  // Looks through one level of reference to a variant, then accepts an interface pointer held
  // directly or by reference.
  const VARIANT* v = src.vt == (VT_BYREF | VT_VARIANT) ? src.pvarVal : &src;
  IUnknown* object = nullptr;
  switch (v->vt) {
    case VT_DISPATCH:
    case VT_UNKNOWN:
      object = v->punkVal;
      break;
    case VT_BYREF | VT_DISPATCH:
    case VT_BYREF | VT_UNKNOWN:
      object = v->ppunkVal ? *v->ppunkVal : nullptr;
      break;
    default:
      return DISP_E_TYPEMISMATCH;
  }
  const IID& iid = t.vt == VT_DISPATCH ? IID_IDispatch : t.vt == VT_UNKNOWN ? IID_IUnknown : t.user->guid;
  out.clear();
  // Type and null pointer are set before the query, so a failure leaves a variant that can be
  // cleared. On success it owns the reference QueryInterface added.
  out.vt = t.vt == VT_DISPATCH ? VT_DISPATCH : VT_UNKNOWN;
  out.punkVal = nullptr;
  // A null object is a valid argument and reaches the member as a null pointer.
  if (!object) return S_OK;
  void* found = nullptr;
  if (FAILED(object->QueryInterface(iid, &found)) || !found) return DISP_E_TYPEMISMATCH;
  // Holds the declared interface's pointer; the thunk reads it back as that interface.
  out.punkVal = static_cast<IUnknown*>(found);
  return S_OK;
}

// Makes *slot point at the value the member receives for one parameter.
HRESULT prepare(const ParamData& p, VARIANT* src, Variant& storage, VARIANT*& slot) {
  if (!src) {
    if (!(p.flags & PARAMFLAG_FOPT)) return DISP_E_PARAMNOTOPTIONAL;
    makeDefault(p.defaultValue, storage);
    slot = &storage;
    // The "not found" marker must not be converted, and a VARIANT parameter takes its default in
    // whatever type it has.
    if (p.defaultValue.kind == DefaultKind::None || p.type.vt == VT_VARIANT) return S_OK;
    return storage.changeType(scalarType(p.type));
  }
  if (p.type.vt == VT_VARIANT && p.type.byRef) {
    // The member works on the caller's variant itself, so what it writes is seen by the caller; a
    // copy would lose it.
    slot = src->vt == (VT_BYREF | VT_VARIANT) && src->pvarVal ? src->pvarVal : src;
    return S_OK;
  }
  if (p.type.vt == VT_BSTR && p.type.byRef && src->vt == (VT_BYREF | VT_BSTR)) {
    slot = src;  // the thunk writes through the caller's reference
    return S_OK;
  }
  slot = &storage;
  if (p.type.vt == VT_VARIANT) return VariantCopyInd(&storage, src);
  if (isInterfaceType(p.type)) return coerceInterface(p.type, *src, storage);
  return VariantChangeType(&storage, src, 0, scalarType(p.type));
}

// Overflow keeps its own code; other conversion failures are reported as a type mismatch.
HRESULT toDispatchError(HRESULT hr) { return hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH; }

void fillException(HRESULT hr, EXCEPINFO* e) {
  *e = EXCEPINFO{};
  e->scode = hr;
  ComPtr<IErrorInfo> info;
  // GetErrorInfo answers S_FALSE when no error object is set; the record then carries the HRESULT
  // alone.
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return;
  info->GetSource(&e->bstrSource);
  info->GetDescription(&e->bstrDescription);
  info->GetHelpFile(&e->bstrHelpFile);
  info->GetHelpContext(&e->dwHelpContext);
}

}  // namespace

// The kind is part of the key because a property's get and put share one id.
const MemberData* findMember(const TypeData& type, DISPID id, uint16_t invokeKind) {
  for (const TypeData* t = &type; t; t = t->base) {
    for (uint16_t i = 0; i < t->memberCount; ++i) {
      const MemberData& m = t->members[i];
      if (m.id == id && m.invokeKind == invokeKind) return &m;
    }
  }
  return nullptr;
}

HRESULT getIDsOfNames(const TypeData& type, LPOLESTR* names, UINT count, DISPID* ids) {
  if (count == 0) return S_OK;
  if (!names || !ids) return E_POINTER;
  const MemberData* m = findByName(type, names[0]);
  HRESULT hr = S_OK;
  ids[0] = m ? m->id : DISPID_UNKNOWN;
  if (!m) hr = DISP_E_UNKNOWNNAME;
  // The remaining names are parameters of that member, and their ids are their positions from 0.
  // An unknown name does not end the loop: each entry gets an answer, and the call as a whole
  // reports DISP_E_UNKNOWNNAME.
  for (UINT i = 1; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    for (uint8_t p = 0; m && p < m->paramCount; ++p) {
      if (sameName(m->params[p].name, names[i])) ids[i] = p;
    }
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT invoke(const TypeData& type, IDispatch* self, DISPID id, REFIID riid, WORD flags, DISPPARAMS* params,
               VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (!params) return E_POINTER;
  const MemberData* m = findForFlags(type, id, flags);
  if (!m || !m->thunk) return DISP_E_MEMBERNOTFOUND;
  if (isPut(*m)) {
    // A put must name exactly one argument, its new value, as DISPID_PROPERTYPUT; other members
    // take no named arguments.
    if (params->cNamedArgs != 1 || !params->rgdispidNamedArgs || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
      return DISP_E_PARAMNOTOPTIONAL;
    }
  } else if (params->cNamedArgs != 0) {
    return DISP_E_NONAMEDARGS;
  }
  const UINT declared = m->paramCount;
  UINT required = 0;
  for (UINT i = 0; i < declared; ++i) {
    // Counts up to the last mandatory parameter: optional, mandatory, optional gives 2, since the
    // first cannot be dropped from the list without shifting the second.
    if (!(m->params[i].flags & PARAMFLAG_FOPT)) required = i + 1;
  }
  const UINT given = params->cArgs;
  // The limit on declared also keeps the loop below inside the two fixed arrays.
  if (given > declared || given < required || declared > kMaxParams) return DISP_E_BADPARAMCOUNT;
  if (given > 0 && !params->rgvarg) return E_POINTER;

  Variant storage[kMaxParams];
  VARIANT* slots[kMaxParams] = {};
  // Named arguments lead rgvarg: a put's value is rgvarg[0], the others follow last first.
  const bool put = isPut(*m);
  // With three parameters and two arguments, a method reads rgvarg[1], then rgvarg[0], and the
  // third gets its default. A put with one index and a value reads the index from rgvarg[1] and
  // the value from rgvarg[0].
  const UINT positional = put ? given - 1 : given;
  for (UINT i = 0; i < declared; ++i) {
    UINT index = 0;
    bool present = false;
    if (put && i == declared - 1) {
      present = true;
    } else if (i < positional) {
      index = given - 1 - i;
      present = true;
    }
    VARIANT* src = present && !isMissing(params->rgvarg[index]) ? &params->rgvarg[index] : nullptr;
    const HRESULT hr = prepare(m->params[i], src, storage[i], slots[i]);
    if (FAILED(hr)) {
      if (hr == DISP_E_PARAMNOTOPTIONAL) return hr;
      // The position is reported as an index into rgvarg, not in declaration order.
      if (argumentError) *argumentError = index;
      return toDispatchError(hr);
    }
  }

  Variant local;
  // The thunk gets a result variant even if the caller wants none; the local one then frees
  // whatever was returned.
  VARIANT* out = result ? result : &local;
  if (result) VariantClear(result);
  const HRESULT hr = m->thunk(self, slots, out);
  if (SUCCEEDED(hr)) return hr;
  // Drops anything the thunk stored before it failed, so a failed call leaves the result empty.
  VariantClear(out);
  if (!exception) return hr;
  fillException(hr, exception);
  return DISP_E_EXCEPTION;
}

namespace {
// For values that own nothing: on failure, or without a result, they are simply dropped. The store
// overwrites the variant without clearing it, which fits the emptied result that invoke passes on.
template <class Store>
HRESULT put(HRESULT hr, VARIANT* result, Store store) {
  if (FAILED(hr) || !result) return hr;
  store(*result);
  return hr;
}
}  // namespace

HRESULT returnI4(HRESULT hr, int32_t value, VARIANT* result) {
  return put(hr, result, [&](VARIANT& r) { r.vt = VT_I4, r.lVal = value; });
}
HRESULT returnI2(HRESULT hr, int16_t value, VARIANT* result) {
  return put(hr, result, [&](VARIANT& r) { r.vt = VT_I2, r.iVal = value; });
}
HRESULT returnR8(HRESULT hr, double value, VARIANT* result) {
  return put(hr, result, [&](VARIANT& r) { r.vt = VT_R8, r.dblVal = value; });
}
HRESULT returnDate(HRESULT hr, DATE value, VARIANT* result) {
  return put(hr, result, [&](VARIANT& r) { r.vt = VT_DATE, r.date = value; });
}
HRESULT returnBool(HRESULT hr, VARIANT_BOOL value, VARIANT* result) {
  return put(hr, result, [&](VARIANT& r) { r.vt = VT_BOOL, r.boolVal = value; });
}
// Takes ownership of value: it moves into the result, or is freed here when it cannot be
// delivered.
HRESULT returnBstr(HRESULT hr, BSTR value, VARIANT* result) {
  if (FAILED(hr) || !result) {
    SysFreeString(value);
    return hr;
  }
  result->vt = VT_BSTR;
  result->bstrVal = value;
  return hr;
}
// Takes over the caller's reference: it passes to the result without another AddRef, or is
// released here.
HRESULT returnDispatch(HRESULT hr, IDispatch* value, VARIANT* result) {
  if (FAILED(hr) || !result) {
    if (value) value->Release();
    return hr;
  }
  result->vt = VT_DISPATCH;
  result->pdispVal = value;
  return hr;
}
HRESULT returnUnknown(HRESULT hr, IUnknown* value, VARIANT* result) {
  if (FAILED(hr) || !result) {
    if (value) value->Release();
    return hr;
  }
  result->vt = VT_UNKNOWN;
  result->punkVal = value;
  return hr;
}
HRESULT returnVariant(HRESULT hr, VARIANT& value, VARIANT* result) {
  if (FAILED(hr) || !result) {
    VariantClear(&value);
    return hr;
  }
  *result = value;
  // The contents now belong to the result; value is reset without freeing, or both would free the
  // same text or object.
  VariantInit(&value);
  return hr;
}

}  // namespace platform::com::typelib
