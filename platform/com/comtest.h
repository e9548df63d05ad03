#pragma once
// Test helpers: a small dispatch object that records the calls it gets.

#include <functional>
#include <vector>

#include "platform/com/comobject.h"
#include "platform/com/dispatch.h"

namespace platform::com::test {

struct Call {
  DISPID id;
  std::vector<Variant> arguments;  // in declaration order
  IID iid;
  LCID locale;
  WORD flags;
  bool gotResult;
  bool gotException;
  UINT namedCount;
};

// Answers IDispatch (unless told not to) and, when given, one more IID (a dispinterface). Invoke records the call and
// then runs `onInvoke`, if set; with `scribble`, it then empties every entry of the argument list it was given, as a
// careless sink might.
class Recorder : public IDispatch {
 public:
  using Interfaces = InterfaceTable<Via<IUnknown, IDispatch>>;

  explicit Recorder(const IID& extra = IID_IDispatch, bool answerDispatch = true)
      : extra_(extra), answerDispatch_(answerDispatch) {}

  void* findInterface(REFIID riid) {
    if (riid == extra_ || (answerDispatch_ && riid == IID_IDispatch)) return static_cast<IDispatch*>(this);
    return nullptr;
  }

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT*) override {
    Call call{id, {}, iid, locale, flags, result != nullptr, exception != nullptr, params->cNamedArgs};
    for (UINT i = params->cArgs; i-- > 0;) call.arguments.emplace_back(params->rgvarg[i]);
    calls.push_back(std::move(call));
    if (onInvoke) onInvoke(id);
    if (scribble) {
      for (UINT i = 0; i < params->cArgs; ++i) params->rgvarg[i].vt = VT_EMPTY;
    }
    return S_OK;
  }

  std::vector<Call> calls;
  std::function<void(DISPID)> onInvoke;
  bool scribble = false;

 private:
  IID extra_;
  bool answerDispatch_;
};

}  // namespace platform::com::test
