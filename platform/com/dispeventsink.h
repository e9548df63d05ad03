#pragma once
// DispEventSink<Derived, DIID>: a client's event sink for one outgoing dispatch interface, calling
// a member function of Derived per DISPID.
//
//   class MapHandlers : public platform::com::DispEventSink<MapHandlers, DIID_IWindowEvents> {
//    public:
//     HRESULT onMouseMove(int32_t flags, double x, double y);
//     // After the handlers it names.
//     using Handlers = platform::com::EventHandlers<platform::com::On<1, &MapHandlers::onMouseMove>>;
//   };
//   handlers.advise(window);   // FindConnectionPoint(DIID) and Advise
//
// Handler parameters, in declaration order: int32_t, int16_t, double, bool, BSTR (borrowed),
// IDispatch* (borrowed), VARIANT* (the caller's variant, read through a by-reference one). Values of
// another type are converted ("C" locale); a handler may return void or HRESULT. A DISPID without
// handler answers DISP_E_MEMBERNOTFOUND, which sources ignore.
//
// The sink answers IUnknown, IDispatch and the DIID. Its life is its owner's (usually it is a member
// or base of a longer-lived object): the count only balances the source's references, and the
// destructor disconnects.

#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/comptr.h"
#include "platform/com/connection.h"
#include "platform/com/dispatch.h"
#include "platform/com/typeinfo.h"

namespace platform::com {

template <DISPID Id, auto Method>
struct On {
  static constexpr DISPID id = Id;
  static constexpr auto method = Method;
};

template <class... Entries>
struct EventHandlers {};

namespace detail {

template <class T>
struct EventArg;

// Each argument type: `exact` says whether a variant already holds it as sources send it (no
// conversion needed), `take` reads it then; `read` converts anything else.
template <>
struct EventArg<int32_t> {
  static bool exact(const VARIANT& v) { return v.vt == VT_I4; }
  static int32_t take(const VARIANT& v) { return v.lVal; }
  static HRESULT read(const VARIANT& v, int32_t& out) {
    if (v.vt == VT_I4) return out = v.lVal, S_OK;
    return variantToInt32(v, out);
  }
};
template <>
struct EventArg<double> {
  static bool exact(const VARIANT& v) { return v.vt == VT_R8; }
  static double take(const VARIANT& v) { return v.dblVal; }
  static HRESULT read(const VARIANT& v, double& out) {
    if (v.vt == VT_R8) return out = v.dblVal, S_OK;
    return variantToDouble(v, out);
  }
};
template <>
struct EventArg<int16_t> {
  static bool exact(const VARIANT& v) { return v.vt == VT_I2; }
  static int16_t take(const VARIANT& v) { return v.iVal; }
  static HRESULT read(const VARIANT& v, int16_t& out) {
    if (v.vt == VT_I2) return out = v.iVal, S_OK;
    Variant converted;
    const HRESULT hr = VariantChangeType(&converted, &v, 0, VT_I2);
    if (SUCCEEDED(hr)) out = converted.iVal;
    return hr;
  }
};
template <>
struct EventArg<bool> {
  static bool exact(const VARIANT& v) { return v.vt == VT_BOOL; }
  static bool take(const VARIANT& v) { return v.boolVal != VARIANT_FALSE; }
  static HRESULT read(const VARIANT& v, bool& out) {
    if (v.vt == VT_BOOL) return out = v.boolVal != VARIANT_FALSE, S_OK;
    return variantToBool(v, out);
  }
};
template <>
struct EventArg<BSTR> {
  static bool exact(const VARIANT& v) { return v.vt == VT_BSTR; }
  static BSTR take(const VARIANT& v) { return v.bstrVal; }
  static HRESULT read(const VARIANT& v, BSTR& out) {
    if (v.vt == VT_BSTR) return out = v.bstrVal, S_OK;
    if (v.vt == (VT_BYREF | VT_BSTR) && v.pbstrVal) return out = *v.pbstrVal, S_OK;
    return DISP_E_TYPEMISMATCH;
  }
};
template <>
struct EventArg<IDispatch*> {
  static bool exact(const VARIANT& v) { return v.vt == VT_DISPATCH; }
  static IDispatch* take(const VARIANT& v) { return v.pdispVal; }
  static HRESULT read(const VARIANT& v, IDispatch*& out) {
    if (v.vt == VT_DISPATCH) return out = v.pdispVal, S_OK;
    if (v.vt == (VT_BYREF | VT_DISPATCH) && v.ppdispVal) return out = *v.ppdispVal, S_OK;
    if (v.vt == VT_EMPTY) return out = nullptr, S_OK;
    return DISP_E_TYPEMISMATCH;
  }
};
template <>
struct EventArg<VARIANT*> {
  static bool exact(const VARIANT&) { return true; }
  static VARIANT* take(const VARIANT& v) {
    return v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal ? v.pvarVal : const_cast<VARIANT*>(&v);
  }
  static HRESULT read(const VARIANT& v, VARIANT*& out) {
    out = take(v);
    return S_OK;
  }
};

// The handler is a template argument all the way down, so that calling it is a direct call the
// compiler may inline; the member pointer passed beside it only names its types.
template <auto Method, class Derived, class R, class... A>
HRESULT callWith(Derived* self, R (Derived::*)(A...), std::decay_t<A>... values) {
  if constexpr (std::is_same_v<R, HRESULT>) {
    return (self->*Method)(values...);
  } else {
    (self->*Method)(values...);
    return S_OK;
  }
}

// The arguments converted one by one; the count has been checked. Out of line, so that the common
// case (no conversion) needs no stack frame.
template <auto Method, class Derived, class R, class... A, size_t... I>
[[gnu::noinline]] HRESULT callHandlerConverting(Derived* self, R (Derived::*method)(A...), const DISPPARAMS& params,
                                                std::index_sequence<I...>) {
  constexpr UINT count = sizeof...(A);
  std::tuple<std::decay_t<A>...> values{};
  HRESULT hr = S_OK;
  // Arguments arrive last first.
  ((SUCCEEDED(hr) ? hr = EventArg<std::decay_t<A>>::read(params.rgvarg[count - 1 - I], std::get<I>(values)) : hr),
   ...);
  if (FAILED(hr)) return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
  return callWith<Method>(self, method, std::get<I>(values)...);
}

template <auto Method, class Derived, class R, class... A, size_t... I>
HRESULT callHandler(Derived* self, R (Derived::*method)(A...), const DISPPARAMS& params, std::index_sequence<I...>) {
  constexpr UINT count = sizeof...(A);
  if (params.cArgs != count || params.cNamedArgs != 0) [[unlikely]] {
    return params.cNamedArgs != 0 ? DISP_E_NONAMEDARGS : DISP_E_BADPARAMCOUNT;
  }
  // Sources send each argument as its declared type: then the values go straight to the handler
  // (arguments arrive last first).
  if ((EventArg<std::decay_t<A>>::exact(params.rgvarg[count - 1 - I]) && ...)) {
    return callWith<Method>(self, method, EventArg<std::decay_t<A>>::take(params.rgvarg[count - 1 - I])...);
  }
  return callHandlerConverting<Method>(self, method, params, std::index_sequence<I...>{});
}

template <auto Method, class Derived, class R, class... A>
HRESULT callHandler(Derived* self, R (Derived::*method)(A...), const DISPPARAMS& params) {
  return callHandler<Method>(self, method, params, std::index_sequence_for<A...>{});
}

template <class Derived, class... Entries>
HRESULT dispatchEvent(Derived* self, DISPID id, const DISPPARAMS& params, EventHandlers<Entries...>) {
  HRESULT hr = DISP_E_MEMBERNOTFOUND;
  (void)((id == Entries::id ? (hr = callHandler<Entries::method>(self, Entries::method, params), true) : false) || ...);
  return hr;
}

}  // namespace detail

template <class Derived, const IID& Diid>
class DispEventSink : public IDispatch {
 public:
  DispEventSink() = default;
  DispEventSink(const DispEventSink&) = delete;
  DispEventSink& operator=(const DispEventSink&) = delete;
  ~DispEventSink() { unadvise(); }

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == Diid) {
      *object = static_cast<IDispatch*>(this);
      ++count_;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override { return count_ > 0 ? --count_ : 0; }

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!params) return E_POINTER;
    return detail::dispatchEvent(static_cast<Derived*>(this), id, *params, typename Derived::Handlers{});
  }

  // Connects to `source`'s connection point for the DIID (after disconnecting an earlier one).
  HRESULT advise(IUnknown* source) {
    unadvise();
    if (!source) return E_POINTER;
    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, container.putVoid());
    if (FAILED(hr)) return hr;
    ComPtr<IConnectionPoint> point;
    hr = container->FindConnectionPoint(Diid, point.put());
    if (FAILED(hr)) return hr;
    DWORD cookie = 0;
    hr = point->Advise(static_cast<IDispatch*>(this), &cookie);
    if (FAILED(hr)) return hr;
    point_ = std::move(point);
    cookie_ = cookie;
    return S_OK;
  }

  // Disconnects; S_FALSE when not connected.
  HRESULT unadvise() {
    if (!point_) return S_FALSE;
    ComPtr<IConnectionPoint> point = std::move(point_);
    const DWORD cookie = std::exchange(cookie_, 0);
    return point->Unadvise(cookie);
  }

  bool connected() const { return cookie_ != 0; }

 private:
  ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
  ULONG count_ = 0;
};

}  // namespace platform::com
