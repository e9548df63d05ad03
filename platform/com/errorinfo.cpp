/*
 * Keeps one error object per thread and builds such objects. reportError creates an object, fills
 * it through ICreateErrorInfo and stores its IErrorInfo side in the thread's slot, from which
 * GetErrorInfo later moves it to the caller.
 */
#include "platform/com/errorinfo.h"

#include "platform/com/bstr.h"
#include "platform/com/comobject.h"

namespace {

using platform::com::Bstr;
using platform::com::ComPtr;

// Measures up to the terminating zero, so the text must have one; null gives an empty view.
std::u16string_view viewOf(LPOLESTR s) {
  if (!s) return {};
  size_t n = 0;
  while (s[n]) ++n;
  return {s, n};
}

// Gives the caller a copy of its own to free, leaving the stored text in place for further reads.
HRESULT copyOut(const Bstr& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Text that was never set is no error: the caller gets null with S_OK. Past this point null can
  // only mean that the copy failed.
  if (!text.get()) return S_OK;
  *out = Bstr(text).detach();
  return *out ? S_OK : E_OUTOFMEMORY;
}

// One object carries both the writing and the reading interface over the same fields, so values
// set through one are seen through the other at once.
class ErrorInfo : public ICreateErrorInfo, public IErrorInfo {
 public:
  using Interfaces = platform::com::InterfaceTable<IErrorInfo, ICreateErrorInfo>;

  HRESULT SetGUID(REFGUID iid) override {
    iid_ = iid;
    return S_OK;
  }
  HRESULT SetSource(LPOLESTR source) override { return set(source_, source); }
  HRESULT SetDescription(LPOLESTR description) override { return set(description_, description); }
  HRESULT SetHelpFile(LPOLESTR helpFile) override { return set(helpFile_, helpFile); }
  HRESULT SetHelpContext(DWORD helpContext) override {
    helpContext_ = helpContext;
    return S_OK;
  }

  HRESULT GetGUID(GUID* iid) override {
    if (!iid) return E_POINTER;
    *iid = iid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* source) override { return copyOut(source_, source); }
  HRESULT GetDescription(BSTR* description) override { return copyOut(description_, description); }
  HRESULT GetHelpFile(BSTR* helpFile) override { return copyOut(helpFile_, helpFile); }
  HRESULT GetHelpContext(DWORD* helpContext) override {
    if (!helpContext) return E_POINTER;
    *helpContext = helpContext_;
    return S_OK;
  }

 private:
  static HRESULT set(Bstr& field, LPOLESTR text) {
    // Null text resets the field to a null Bstr, which copyOut then reports as unset.
    field = text ? Bstr(viewOf(text)) : Bstr();
    return S_OK;
  }

  GUID iid_{};
  Bstr source_;
  Bstr description_;
  Bstr helpFile_;
  DWORD helpContext_ = 0;
};

// Being per thread, the slot needs no lock, and a failure must be read on the thread that reported
// it.
thread_local ComPtr<IErrorInfo> threadErrorInfo;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  auto object = platform::com::ComObject<ErrorInfo>::create();
  return object->QueryInterface(IID_ICreateErrorInfo, reinterpret_cast<void**>(info));
}

HRESULT SetErrorInfo(ULONG /*reserved*/, IErrorInfo* info) {
  // Swap first: releasing the old object may run code that sets error information again.
  ComPtr<IErrorInfo> old = std::move(threadErrorInfo);
  threadErrorInfo = info;
  return S_OK;
}

// Detaching hands the slot's own reference to the caller, who must release it; that is also what
// empties the slot.
HRESULT GetErrorInfo(ULONG /*reserved*/, IErrorInfo** info) {
  if (!info) return E_POINTER;
  *info = threadErrorInfo.detach();
  return *info ? S_OK : S_FALSE;
}

namespace platform::com {

HRESULT reportError(HRESULT status, REFIID iid, std::u16string_view source, std::u16string_view description) {
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.put()))) return status;
  // A view need not end in a zero, but the setters scan for one, hence these copies. Text with an
  // embedded zero is cut there: five units with a zero third keep two.
  const std::u16string sourceText(source);
  const std::u16string descriptionText(description);
  create->SetGUID(iid);
  create->SetSource(const_cast<LPOLESTR>(sourceText.c_str()));
  create->SetDescription(const_cast<LPOLESTR>(descriptionText.c_str()));
  if (auto info = create.as<IErrorInfo>()) SetErrorInfo(0, info.get());
  return status;
}

}  // namespace platform::com
