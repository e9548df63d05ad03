// The script event sink and the document's script binding: each connected object gets a sink that
// joins the object's default event interface and hands every event to the document, which calls the
// page function named after the object and the event.

#include "engine/automation/script_binding.h"

#include "engine/automation/automation.h"
#include "engine/document/document.h"
#include "engine/document/document_automation_hooks.h"
#include "platform/com/bstr.h"
#include "platform/com/comobject.h"
#include "platform/com/connection.h"

#include <QString>

#include <algorithm>
#include <map>
#include <vector>

using platform::com::ComObject;
using platform::com::ComPtr;
using platform::com::Variant;

namespace {

// A type's attributes for a scope.
class TypeAttr {
 public:
  // The type information is borrowed, not counted, so it must outlive this object. A null pointer
  // or a failed read leaves the object false, and every use has to test that before reaching
  // through the arrow.
  explicit TypeAttr(ITypeInfo* info) : info_(info) {
    if (info_ && info_->GetTypeAttr(&attr_) != S_OK) attr_ = nullptr;
  }
  ~TypeAttr() {
    if (attr_) info_->ReleaseTypeAttr(attr_);
  }
  // A copy would release the same attributes twice.
  TypeAttr(const TypeAttr&) = delete;
  TypeAttr& operator=(const TypeAttr&) = delete;
  const TYPEATTR* operator->() const { return attr_; }
  explicit operator bool() const { return attr_ != nullptr; }

 private:
  ITypeInfo* info_;
  TYPEATTR* attr_ = nullptr;
};

// A coclass lists its interfaces by index, and each entry is only a reference handle that has to
// be resolved to type information. On success the caller owns the reference in out.
HRESULT implementedType(ITypeInfo* coclass, UINT index, ITypeInfo** out) {
  HREFTYPE ref = 0;
  HRESULT hr = coclass->GetRefTypeOfImplType(index, &ref);
  if (FAILED(hr)) return hr;
  return coclass->GetRefTypeInfo(ref, out);
}

}  // namespace

// Compares the GUID of each listed interface with iid and stops at the first match. S_OK only
// means that the list was read; the answer is in implements, which is false on every failure too,
// so callers check both.
HRESULT CoClassImplements(ITypeInfo* coclass, REFIID iid, bool& implements) {
  implements = false;
  if (!coclass) return E_POINTER;
  TypeAttr attr(coclass);
  if (!attr) return E_UNEXPECTED;
  if (attr->typekind != TKIND_COCLASS) return E_INVALIDARG;
  for (UINT i = 0; i < attr->cImplTypes && !implements; ++i) {
    ComPtr<ITypeInfo> type;
    // An entry that cannot be resolved is skipped, so one bad reference does not hide a later
    // match.
    if (FAILED(implementedType(coclass, i, type.put()))) continue;
    TypeAttr typeAttr(type.get());
    implements = typeAttr && typeAttr->guid == iid;
  }
  return S_OK;
}

// An object's own type information describes its interface, not its class. The search therefore
// takes that interface's GUID, goes to the library containing it and tests each coclass there. On
// success the caller owns the returned reference.
HRESULT FindCoClassTypeInfo(IDispatch* object, ITypeInfo** coclass) {
  if (!object || !coclass) return E_POINTER;
  *coclass = nullptr;
  ComPtr<ITypeInfo> own;
  HRESULT hr = object->GetTypeInfo(0, LOCALE_USER_DEFAULT, own.put());
  // Success with a null result is turned into E_FAIL, so a missing type never passes as found.
  if (FAILED(hr) || !own) return FAILED(hr) ? hr : E_FAIL;
  GUID iid{};
  {
    TypeAttr attr(own.get());
    if (!attr) return E_UNEXPECTED;
    iid = attr->guid;
  }
  ComPtr<ITypeLib> library;
  UINT index = 0;
  if (FAILED(hr = own->GetContainingTypeLib(library.put(), &index))) return hr;
  const UINT count = library->GetTypeInfoCount();
  if (count == 0) return E_FAIL;
  for (UINT i = 0; i < count; ++i) {
    TYPEKIND kind{};
    // Entries that are not coclasses are passed over before their type information is loaded.
    if (library->GetTypeInfoType(i, &kind) != S_OK || kind != TKIND_COCLASS) continue;
    ComPtr<ITypeInfo> candidate;
    if (library->GetTypeInfo(i, candidate.put()) != S_OK) continue;
    bool implements = false;
    if (CoClassImplements(candidate.get(), iid, implements) == S_OK && implements) {
      *coclass = candidate.detach();
      return S_OK;
    }
  }
  return E_FAIL;
}

// Gives the interface through which a class raises its events, as the sink needs it for both the
// connection and the event names. E_FAIL means that no entry carries both flags.
HRESULT FindDefaultSourceInterface(ITypeInfo* coclass, ITypeInfo** source) {
  if (!coclass || !source) return E_POINTER;
  *source = nullptr;
  TypeAttr attr(coclass);
  if (!attr) return E_UNEXPECTED;
  if (attr->typekind != TKIND_COCLASS || attr->cImplTypes == 0) return E_FAIL;
  for (UINT i = 0; i < attr->cImplTypes; ++i) {
    INT flags = 0;
    if (coclass->GetImplTypeFlags(i, &flags) != S_OK) continue;
    constexpr INT kWanted = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
    // Both bits must be set. The flags are 1 for default and 2 for source, so an entry with only
    // the default flag gives 1, which differs from 3, and is skipped.
    if ((flags & kWanted) == kWanted) return implementedType(coclass, i, source);
  }
  return E_FAIL;
}

namespace {

// Joins one source's default event interface and hands its events to a target. Counted: the
// document clears the target before it lets go, so a caller still holding the sink (a refused
// Unadvise, an event on its way) gets S_OK and nothing forwarded.
class CScriptEventSinkImpl : public IDispatch {
 public:
  // IUnknown and the event interface only: a source asking for IDispatch is refused.
  using Interfaces = platform::com::InterfaceTable<platform::com::Via<IUnknown, IDispatch>>;

  // The source asks for its event interface, never IDispatch.
  void* findInterface(REFIID riid) {
    // Until Advise has read the event interface there is nothing to match, and a request for the
    // null GUID must not succeed by equality with the unset field.
    if (eventIid_ == GUID_NULL) return nullptr;
    return riid == eventIid_ ? static_cast<IDispatch*>(this) : nullptr;
  }

  const std::u16string& name() const { return name_; }

  // Connects in steps, each depending on the last: the source gives the event type, the type gives
  // the GUID, and the GUID finds the connection point. A false return leaves name, source and
  // target set, so the caller must call Forget, as drop does.
  bool Advise(const std::u16string& name, IDispatch* source, CEventSinkNotifySink* target) {
    name_ = name;
    source_ = source;
    target_ = target;
    ComPtr<ITypeInfo> events = eventTypeInfo();
    if (!events) return false;
    {
      TypeAttr attr(events.get());
      if (!attr || attr->typekind != TKIND_DISPATCH) return false;
      // Must be set before the connection point is asked to advise, because the source queries the
      // sink for this interface during that call.
      eventIid_ = attr->guid;
    }
    ComPtr<IConnectionPoint> point = connectionPoint();
    if (!point) return false;
    DWORD cookie = 0;
    const HRESULT hr = point->Advise(static_cast<IDispatch*>(this), &cookie);
    // A zero cookie counts as failure because cookie_ uses zero to mean not connected.
    if (FAILED(hr) || cookie == 0) return false;
    cookie_ = cookie;
    return true;
  }
  // Does nothing and reports success when not connected. If the source refuses, the cookie is kept
  // so that a later attempt is possible while source_ is still held.
  bool Unadvise() {
    if (!cookie_) return true;
    ComPtr<IConnectionPoint> point = connectionPoint();
    if (!point || FAILED(point->Unadvise(cookie_))) return false;
    cookie_ = 0;
    return true;
  }
  // The document is done with the sink: nothing is forwarded any more.
  void Forget() {
    // The order matters: the target goes first so that events raised during Unadvise are not
    // forwarded, and the source goes last because Unadvise needs it to find the connection point.
    target_ = nullptr;
    Unadvise();
    source_ = nullptr;
  }

  HRESULT GetTypeInfoCount(UINT*) override { return E_UNEXPECTED; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_UNEXPECTED; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_UNEXPECTED; }
  HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    // An exact comparison, so a call that combines the method flag with a property flag is refused
    // as well.
    if (flags != DISPATCH_METHOD) return E_UNEXPECTED;
    if (!params) return E_POINTER;
    // Comes after the argument checks, so a forgotten sink still rejects malformed calls and
    // quietly accepts proper ones.
    if (!target_ || !source_) return S_OK;
    ComPtr<IDispatch> self(static_cast<IDispatch*>(this));  // a handler may let the sink go
    Variant local;
    // Gives the handler a place for its result when the source passed none; the local variant
    // clears up after itself.
    if (!result) result = &local;
    ComPtr<ITypeInfo> events = eventTypeInfo();
    if (!events) return E_UNEXPECTED;
    BSTR name = nullptr;
    UINT names = 0;
    // The source sends only a number. The name that the page function is built from is looked up
    // in the event interface on each call.
    if (FAILED(events->GetNames(id, &name, 1, &names))) return E_UNEXPECTED;
    const std::u16string eventName = names && name ? std::u16string(platform::com::bstrView(name)) : u"";
    SysFreeString(name);
    if (params->cNamedArgs != 0) return E_UNEXPECTED;
    SAFEARRAY* arguments = SafeArrayCreateVector(VT_VARIANT, 0, params->cArgs);
    if (!arguments) return E_UNEXPECTED;
    for (LONG i = 0; i < static_cast<LONG>(params->cArgs); ++i) {
      // Automation passes arguments last first, so they are turned round here. With three
      // arguments, i = 0 takes rgvarg[2], which is the first declared one. The element is copied
      // in, so destroying the array does not touch the caller's arguments.
      if (FAILED(SafeArrayPutElement(arguments, &i, &params->rgvarg[params->cArgs - 1 - i]))) {
        SafeArrayDestroy(arguments);
        return E_UNEXPECTED;
      }
    }
    // The handler may call Forget on this sink, so target_ and source_ must not be used after this
    // line.
    target_->ESNS_ProcessEvent(name_, eventName, params, arguments, result);
    SafeArrayDestroy(arguments);
    return S_OK;
  }

  ~CScriptEventSinkImpl() {
    // A last quiet attempt; whatever it answers, the source is let go.
    if (cookie_) Unadvise();
  }

 private:
  ComPtr<ITypeInfo> eventTypeInfo() const {
    ComPtr<ITypeInfo> coclass, events;
    if (!source_ || FAILED(FindCoClassTypeInfo(source_.get(), coclass.put()))) return nullptr;
    if (FAILED(FindDefaultSourceInterface(coclass.get(), events.put()))) return nullptr;
    return events;
  }
  ComPtr<IConnectionPoint> connectionPoint() const {
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    // A source that offers no connection points is an ordinary refusal, reported as null.
    if (!source_ || source_->QueryInterface(IConnectionPointContainer::iid, container.putVoid()) != S_OK)
      return nullptr;
    if (FAILED(container->FindConnectionPoint(eventIid_, point.put()))) return nullptr;
    return point;
  }

  std::u16string name_;
  ComPtr<IDispatch> source_;
  DWORD cookie_ = 0;
  GUID eventIid_{};
  CEventSinkNotifySink* target_ = nullptr;
};
using CScriptEventSink = ComObject<CScriptEventSinkImpl>;

// One document's binding: its page script and its sinks, in connection order.
struct ScriptBinding final : CEventSinkNotifySink {
  // Null while no page is set; events are then dropped but the sinks stay connected.
  ComPtr<IDispatch> script;
  // The sinks point back at this binding, so the binding must not be erased while any are left
  // here.
  std::vector<ComPtr<CScriptEventSink>> sinks;

  void ESNS_ProcessEvent(const std::u16string& sourceName, const std::u16string& eventName, DISPPARAMS* params,
                         SAFEARRAY*, VARIANT* result) override {
    ComPtr<IDispatch> page = script;  // a handler may replace the script
    if (!page) return;
    // An object connected as "map" that raises "LButtonDown" calls "map_LButtonDown".
    std::u16string handler = sourceName + u"_" + eventName;
    LPOLESTR names[] = {handler.data()};
    DISPID id = 0;
    // A page need not handle every event, so an unknown name ends the matter without an error.
    if (FAILED(page->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id))) return;
    // The parameters go on in the order they came, last argument first, which is what the script's
    // Invoke expects too; the reordered array is not used here.
    page->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, params, result, nullptr, nullptr);
  }
};

// Keyed by the document's address without holding the document. Map nodes do not move when others
// are added or removed, which lets each sink keep a plain pointer to its binding.
std::map<const CVTXDocumentCOM*, ScriptBinding>& bindings() {
  static std::map<const CVTXDocumentCOM*, ScriptBinding> all;
  return all;
}

std::u16string wide(const std::string& cp1251) {
  BSTR b = platform::com::bstrFromCp1251(cp1251);
  // Copied out before the BSTR is freed, since the view refers to its memory.
  std::u16string out(platform::com::bstrView(b));
  SysFreeString(b);
  return out;
}

void drop(ComPtr<CScriptEventSink>& sink) {
  // Taken into a local so that the sink stays alive until Forget returns, whatever the source
  // releases meanwhile.
  ComPtr<CScriptEventSink> going = std::move(sink);
  going->Forget();
}

}  // namespace

void InstallScriptBinding(DocumentAutomationHooks& hooks) {
  // Null takes the script away, and the entry goes only if no sinks still point at it. An object
  // that does not answer IScriptDocument leaves the current script in place. The binding keeps the
  // script object, not the page.
  hooks.setIEDocument = [](CVTXDocumentCOM& doc, IDispatch* page) {
    if (!page) {
      auto it = bindings().find(&doc);
      if (it != bindings().end()) {
        // Held until the function returns, so the old script is released after the map has been
        // updated and code run by its release finds a consistent state.
        ComPtr<IDispatch> old = std::move(it->second.script);
        if (it->second.sinks.empty()) bindings().erase(it);
      }
      return;
    }
    ComPtr<IScriptDocument> html;
    if (page->QueryInterface(IScriptDocument::iid, html.putVoid()) != S_OK || !html) return;
    ComPtr<IDispatch> script;
    html->get_Script(script.put());
    ComPtr<IDispatch> old = std::exchange(bindings()[&doc].script, std::move(script));
  };
  hooks.connectObject = [](CVTXDocumentCOM& doc, const std::string& name, IDispatch* object) {
    if (!object) return false;
    ComPtr<CScriptEventSink> sink = CScriptEventSink::create();
    ScriptBinding& binding = bindings()[&doc];
    if (!sink->Advise(wide(name), object, &binding)) {
      // The sink must forget the binding before the entry can be erased on the next line. The
      // entry is erased only when this call left it with neither script nor sinks.
      drop(sink);
      if (!binding.script && binding.sinks.empty()) bindings().erase(&doc);
      return false;
    }
    binding.sinks.push_back(std::move(sink));
    return true;
  };
  hooks.disconnectObject = [](CVTXDocumentCOM& doc, const std::string& name) {
    auto it = bindings().find(&doc);
    if (it == bindings().end()) return false;
    const QString wanted = QString::fromStdU16String(wide(name));
    auto& sinks = it->second.sinks;
    // Names are compared without regard to case, and the earliest connection wins, so of two sinks
    // with the same name one call removes the first only.
    auto found = std::find_if(sinks.begin(), sinks.end(), [&](const ComPtr<CScriptEventSink>& s) {
      return QString::fromStdU16String(s->name()).compare(wanted, Qt::CaseInsensitive) == 0;
    });
    if (found == sinks.end()) return false;
    ComPtr<CScriptEventSink> sink = std::move(*found);
    // Removed from the list before it is dropped, because dropping calls into the source, which
    // may lead back here and change the list. The result is true even if the source refuses to
    // disconnect.
    sinks.erase(found);
    drop(sink);
    return true;
  };
  hooks.removeAllEventSinks = [](CVTXDocumentCOM& doc) {
    auto it = bindings().find(&doc);
    if (it == bindings().end()) return;
    // Moved out first so that the loop runs over a private list while each drop calls outside
    // code.
    std::vector<ComPtr<CScriptEventSink>> sinks = std::move(it->second.sinks);
    it->second.sinks.clear();
    for (auto& sink : sinks) drop(sink);
    // Looked up again because the calls made by drop may have changed the map, which would leave
    // the old iterator unusable.
    it = bindings().find(&doc);
    if (it != bindings().end() && !it->second.script && it->second.sinks.empty()) bindings().erase(it);
  };
}
