#pragma once
// The page script binding: a document routes the events of connected objects to functions of a page
// script named "<object name>_<event name>".
//
// There is no browser here: a page hands the document an object answering IScriptDocument, whose
// Script is the page's script object.

#include "engine/automation/lineforge_foundation.h"
#include "platform/com/comptr.h"
#include "platform/com/typeinfo.h"

#include <string>

struct IScriptDocument : IUnknown {
  static constexpr IID iid = platform::com::guid("5B7E2C14-9D3A-4F61-8E25-7A0C6D1B93F2");
  // The page's script object, with one more reference; null when the page has none.
  virtual HRESULT get_Script(IDispatch** script) = 0;
};
static_assert(platform::com::ComInterface<IScriptDocument>);

// Receives the events of a script event sink.
class CEventSinkNotifySink {
 public:
  virtual void ESNS_ProcessEvent(const std::u16string& sourceName, const std::u16string& eventName,
                                 DISPPARAMS* params, SAFEARRAY* arguments, VARIANT* result) = 0;

 protected:
  ~CEventSinkNotifySink() = default;
};

// The coclass of the library holding the object's own type information that implements its
// interface; the first in library order.
HRESULT FindCoClassTypeInfo(IDispatch* object, ITypeInfo** coclass);
// Whether one of the coclass's implemented interfaces is `iid`; E_INVALIDARG for a non-coclass.
HRESULT CoClassImplements(ITypeInfo* coclass, REFIID iid, bool& implements);
// The coclass's implemented interface flagged both default and source.
HRESULT FindDefaultSourceInterface(ITypeInfo* coclass, ITypeInfo** source);
