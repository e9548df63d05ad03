// The log object over the engine's log and the message objects of its entries.

#include "engine/automation/automation.h"
#include "engine/automation/proxy.h"
#include "engine/document/application.h"
#include "engine/document/log.h"
#include "engine/document/strings.h"
#include "platform/com/bstr.h"
#include "platform/com/enumvariant.h"

#include <new>
#include <vector>

using platform::com::ComObject;
using platform::com::ComPtr;
using platform::com::Variant;
using namespace VTXGlobalNS;

namespace {

// Shows clients the engine's log as a collection and its entries as message objects. The log
// object works on the log itself and asks entries for their message objects, while
// MakeMessageObject gets its owner from the host's log. Both makers first look in a cache kept by
// the engine object, then make, bind and cache a new one. Parent links rest on the owner given at
// binding: the application for the log, the log for a message.
HRESULT destroyed() { return ProxyReportError(IDS_ERR_OBJECT_DESTROYED); }

HRESULT application(IApplication** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return GetCOMApplication().GetInterface().copyTo(pVal);
}

// Finds the parent by asking the stored owner for the wanted interface. With no owner, or one that
// does not offer it, the caller gets null and S_OK.
template <class I>
HRESULT ownerAs(IUnknown* owner, I** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (owner) owner->QueryInterface(I::iid, reinterpret_cast<void**>(pVal));
  return S_OK;
}

// Works on the live log: Count and Item see entries added or cleared since the object was made,
// while an enumerator keeps the list it started with.
class CLogProxy : public ProxyBase<ILog, ILog, CVTXLogs, LineforgeFoundation::kLog> {
 public:
  // Oldest first; the snapshot is taken now.
  HRESULT get__NewEnum(IUnknown** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    std::vector<Variant> snapshot;
    snapshot.reserve(object_->GetCount());
    for (std::size_t i = 0; i < object_->GetCount(); ++i) {
      ComPtr<IMessage> message;
      const HRESULT hr = object_->GetAt(i).GetInterface(message.put());
      // One entry that cannot give its object fails the whole enumeration; messages gathered so
      // far are released with the snapshot.
      if (FAILED(hr)) return hr;
      snapshot.emplace_back(static_cast<IDispatch*>(message.get()));
    }
    ComPtr<IEnumVARIANT> enumerator;
    // The snapshot is moved into the enumerator, so it must not be used after this call. The log
    // is passed along as its ILog interface.
    const HRESULT hr =
        platform::com::createVariantEnumerator(std::move(snapshot), static_cast<ILog*>(this), enumerator.put());
    if (FAILED(hr)) return hr;
    *pVal = enumerator.detach();
    return S_OK;
  }
  HRESULT Item(LONG Index, IMessage** pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // Indexes start at 0: with three entries, 0 to 2 pass and 3 is refused. The negative test
    // precedes the cast to an unsigned type.
    if (Index < 0 || static_cast<std::size_t>(Index) >= object_->GetCount())
      return ProxyReportError(IDS_ERR_INVALID_INDEX);
    return object_->GetAt(static_cast<std::size_t>(Index)).GetInterface(pVal);
  }
  HRESULT Add(KvtLogMessageTypeEnum Category, BSTR Source, BSTR Message) override {
    if (detached()) return destroyed();
    // The texts are converted to code page 1251 here and back to BSTR in the message getters, so
    // characters outside that page do not survive the round trip.
    object_->Append(Category, platform::com::bstrToCp1251(Source), platform::com::bstrToCp1251(Message));
    return S_OK;
  }
  HRESULT RemoveAll() override {
    if (detached()) return destroyed();
    object_->Clear();
    return S_OK;
  }
  HRESULT get_Count(LONG* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = static_cast<LONG>(object_->GetCount());
    return S_OK;
  }
  HRESULT get_Application(IApplication** pVal) override {
    if (detached()) return destroyed();
    return application(pVal);
  }
  HRESULT get_Parent(IApplication** pVal) override {
    if (detached()) return destroyed();
    // The owner is the application that MakeLogObject passed to the binding.
    return ownerAs(owner(), pVal);
  }

};

// A view of one log entry, with no setters. Values are read from the entry at each call, and once
// the entry is gone the getters report the destroyed error. Returned texts are new BSTRs that the
// caller must free.
class CMessageProxy : public ProxyBase<IMessage, IMessage, CVTXLog, LineforgeFoundation::kMessage> {
 public:
  HRESULT get_Category(KvtLogMessageTypeEnum* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = object_->GetClass();
    return S_OK;
  }
  HRESULT get_Time(DATE* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = object_->GetTime();
    return S_OK;
  }
  HRESULT get_Source(BSTR* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = platform::com::bstrFromCp1251(object_->GetSrc());
    return S_OK;
  }
  HRESULT get_Message(BSTR* pVal) override {
    if (detached()) return destroyed();
    if (!pVal) return E_POINTER;
    *pVal = platform::com::bstrFromCp1251(object_->GetMsg());
    return S_OK;
  }
  HRESULT get_Application(IApplication** pVal) override {
    if (detached()) return destroyed();
    return application(pVal);
  }
  HRESULT get_Parent(ILog** pVal) override {
    if (detached()) return destroyed();
    // The owner here is the host's log object, passed in by MakeMessageObject.
    return ownerAs(owner(), pVal);
  }
};

// Makes an object that is not bound to any engine object, or null when memory runs out.
template <class Impl>
ComPtr<IUnknown> makeUnbound() {
  auto* made = new (std::nothrow) ComObject<Impl>();
  if (!made) return nullptr;
  return ComPtr<IUnknown>(made->identity());
}

}  // namespace

// Later calls return the object cached in logs, so clients share one log object while it is
// cached.
ComPtr<ILog> MakeLogObject(CVTXLogs& logs) {
  ILog** cache = logs.AutomationCache();
  if (*cache) return ComPtr<ILog>(*cache);
  auto* made = new (std::nothrow) ComObject<CLogProxy>();
  if (!made) return nullptr;
  ComPtr<ILog> object = made->asFamily();
  // Kept in a local so that the pointer passed as owner stays valid during the binding. A missing
  // host simply gives a null owner, whereas MakeMessageObject refuses to go on without one.
  const ComPtr<IApplication> host = GetCOMApplication().GetInterface();
  if (BindProxy(object.get(), &logs, reinterpret_cast<void**>(cache), 0, host.get(), nullptr) != S_OK) return nullptr;
  *cache = object.get();
  return object;
}

// Reports failures as HRESULTs, unlike the makers that return an empty pointer, and leaves out
// null on each of them.
HRESULT MakeMessageObject(CVTXLog& entry, IMessage** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IMessage** cache = entry.AutomationCache();
  // The cache holds a plain pointer, so the caller's reference must be added before it is
  // returned.
  if (*cache) {
    (*out = *cache)->AddRef();
    return S_OK;
  }
  // The owner is the host's log object, as the host hands it out.
  const ComPtr<IApplication> host = GetCOMApplication().GetInterface();
  // Checked before anything is made, since the next step calls through the host.
  if (!host) return E_POINTER;
  ComPtr<ILog> log;
  const HRESULT hr = host->get_Log(log.put());
  if (FAILED(hr)) return hr;
  auto* made = new (std::nothrow) ComObject<CMessageProxy>();
  if (!made) return E_OUTOFMEMORY;
  ComPtr<IMessage> object = made->asFamily();
  // Binding precedes caching, so a failure leaves the entry's slot empty and the next call can try
  // again.
  const HRESULT bound = BindProxy(object.get(), &entry, reinterpret_cast<void**>(cache), 0, log.get(), nullptr);
  // Anything but S_OK counts as failure, success codes such as S_FALSE included, and is passed on
  // as it is.
  if (bound != S_OK) return bound;
  *cache = object.get();
  *out = object.detach();
  return S_OK;
}

namespace VTXGlobalNS {

ComPtr<IUnknown> MakeUnboundLog() { return makeUnbound<CLogProxy>(); }
ComPtr<IUnknown> MakeUnboundMessage() { return makeUnbound<CMessageProxy>(); }

}  // namespace VTXGlobalNS
