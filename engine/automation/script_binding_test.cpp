// The page script binding: connected objects' events call "<name>_<event>" of the page script; sinks
// go by name, refuse what they cannot serve and survive handlers that disconnect them.

#include <gtest/gtest.h>

#include "engine/automation/automation_testing.h"
#include "engine/automation/script_binding.h"
#include "engine/document/document.h"
#include "engine/document/vtx_wnd.h"
#include "platform/com/bstr.h"
#include "platform/com/connection.h"
#include "platform/ui/scheduler.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <functional>
#include <map>
#include <memory>

using namespace automation_testing;
using namespace document_testing;
using platform::com::Variant;

namespace {

// A page script knowing some function names; records each call with its arguments in order.
class ScriptImpl : public IDispatch {
 public:
  using Interfaces = platform::com::InterfaceTable<IDispatch>;
  // The position in this list decides the id: known[0] is answered as 1, and Invoke subtracts 1 to
  // get back.
  std::vector<std::u16string> known;
  struct Call {
    std::u16string name;
    std::vector<Variant> args;
  };
  std::vector<Call> calls;
  // Runs inside Invoke, after the call was recorded, so a test can act in the middle of an event.
  std::function<void()> during;

  void* findInterface(REFIID) { return nullptr; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Matches the exact spelling, case included, so the tests also pin down how the binding composes
  // the function name.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* id) override {
    const std::u16string name(names[0]);
    for (std::size_t i = 0; i < known.size(); ++i) {
      if (known[i] == name) {
        *id = static_cast<DISPID>(i + 1);
        return S_OK;
      }
    }
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    Call c{known.at(static_cast<std::size_t>(id - 1)), {}};
    // Reads the parameters from the back to restore declared order: {3.5, 2.5, 1} is recorded as
    // 1, 2.5, 3.5. Counting down to 1 and using i - 1 keeps the unsigned index from wrapping when
    // there are no arguments.
    for (UINT i = params->cArgs; i > 0; --i) c.args.emplace_back(params->rgvarg[i - 1]);
    calls.push_back(std::move(c));
    if (during) during();
    return S_OK;
  }
};
using Script = platform::com::ComObject<ScriptImpl>;

// The smallest page the binding accepts: it answers IScriptDocument and hands out whatever script
// it was given, or null.
class PageImpl : public IScriptDocument {
 public:
  using Interfaces = platform::com::InterfaceTable<IScriptDocument>;
  ComPtr<IDispatch> script;
  HRESULT get_Script(IDispatch** out) override { return script.copyTo(out); }
};
using Page = platform::com::ComObject<PageImpl>;

// A window for the document that can be driven by calling its event methods directly; the drawing
// preparation is left empty.
class TestWnd : public CVTXWnd {
 public:
  using CVTXWnd::CVTXWnd;
  void PrepareDC(QPainter&) override {}
};

// Every test starts with a document, its window and a page script that is already set, so a
// connected source leads straight to recorded calls.
class ScriptBindingTest : public ::testing::Test {
 protected:
  ComPtr<Document> doc;
  platform::ui::FakeScheduler scheduler;
  // Built on the raw document pointer and the scheduler, so both have to outlive it; TearDown
  // therefore resets it explicitly.
  std::unique_ptr<TestWnd> wnd;
  ComPtr<Script> script = Script::create();
  ComPtr<IWindow> window;

  void SetUp() override {
    platform::ui::ensureWidgetsApp();
    useFixedDisplay();
    useProcessSettings();
    doc = Document::create();
    doc->Reset();
    wnd = std::make_unique<TestWnd>(doc.get(), nullptr, &scheduler);
    doc->get_Window(window.put());
    // Lives only for this function. The binding takes the script from it, and the fixture keeps
    // its own reference to that script for checking.
    ComPtr<Page> page = Page::create();
    page->script = ComPtr<IDispatch>(static_cast<IDispatch*>(script.get()));
    doc->SetIEDocument(reinterpret_cast<IDispatch*>(static_cast<IScriptDocument*>(page.get())));
    // Names are looked up when an event arrives, so filling the list after the page was set is
    // early enough. The right button is left out on purpose for the test of a missing function.
    script->known = {u"map_LButtonDown", u"map_MouseMove"};
  }
  void TearDown() override {
    // The automation object is let go first, then the window itself, and last the document's view
    // is cleared.
    window = nullptr;
    wnd.reset();
    doc->SetView(nullptr);
  }
  bool connect(const char16_t* name, IDispatch* object) {
    // Starts as false, so a refusal that writes nothing is still read as a refusal.
    VARIANT_BOOL done = VARIANT_FALSE;
    doc->ConnectObject(platform::com::Bstr(name).get(), object, &done);
    return done == VARIANT_TRUE;
  }
  bool disconnect(const char16_t* name) {
    VARIANT_BOOL done = VARIANT_FALSE;
    doc->DisconnectObject(platform::com::Bstr(name).get(), &done);
    return done == VARIANT_TRUE;
  }
};

TEST_F(ScriptBindingTest, WindowEventsCallTheNamedFunctionsInDeclarationOrder) {
  // The name given here becomes the prefix of every function called for this window.
  ASSERT_TRUE(connect(u"map", window.get()));
  wnd->EvLButtonDown(1, {2.5, 3.5});
  wnd->EvRButtonDown(2, {0, 0});  // no such function: no error
  ASSERT_EQ(script->calls.size(), 1u);
  const auto& call = script->calls[0];
  EXPECT_EQ(call.name, u"map_LButtonDown");
  ASSERT_EQ(call.args.size(), 3u);
  // Key flags, x and y arrive in the order in which the event declares them, although they travel
  // in reverse.
  EXPECT_EQ(call.args[0].lVal, 1);
  EXPECT_EQ(call.args[1].dblVal, 2.5);
  EXPECT_EQ(call.args[2].dblVal, 3.5);
}

TEST_F(ScriptBindingTest, DisconnectByNameInAnyCaseFirstSinkFirst) {
  ASSERT_TRUE(connect(u"map", window.get()));
  // The same name and the same object may be connected twice. Each connection is a sink of its
  // own, so one mouse move is recorded twice.
  ASSERT_TRUE(connect(u"map", window.get()));
  wnd->EvMouseMove(0, {1, 1});
  EXPECT_EQ(script->calls.size(), 2u);
  EXPECT_TRUE(disconnect(u"MAP"));
  script->calls.clear();
  wnd->EvMouseMove(0, {1, 1});
  // One sink is left after the first disconnect, which shows that a single call does not remove
  // all sinks of that name.
  EXPECT_EQ(script->calls.size(), 1u);
  EXPECT_TRUE(disconnect(u"Map"));
  // Both sinks are gone by now, so there is nothing left to match and the answer is false.
  EXPECT_FALSE(disconnect(u"map"));
  script->calls.clear();
  wnd->EvMouseMove(0, {1, 1});
  EXPECT_TRUE(script->calls.empty());
}

TEST_F(ScriptBindingTest, SourcesWithoutEventsAreRefused) {
  CVTXLayer* layer = doc->CreateLayer(-1);
  ComPtr<ILayer> object = layer->GetInterface();
  EXPECT_FALSE(connect(u"layer", object.get()));
  EXPECT_FALSE(disconnect(u"layer"));  // no sink stayed behind
  // A null object is turned down before any sink is created.
  EXPECT_FALSE(connect(u"nothing", nullptr));
}

// A source claiming to be a window (its type information is a real window's) whose one connection
// point keeps the sink it is given.
class FakeSourceImpl : public IDispatch, public IConnectionPointContainer, public IConnectionPoint {
 public:
  using Interfaces = platform::com::InterfaceTable<IDispatch, IConnectionPointContainer, IConnectionPoint>;
  // Supplies the type information, from which the sink works out the event interface and the event
  // names; everything else is answered by this class.
  ComPtr<IDispatch> typeSource;
  // Holding the sink here lets a test call it directly, and keeps it alive after the document has
  // let go.
  ComPtr<IDispatch> sink;
  // Starts as true, so the false that the test expects can only come from the query made in
  // Advise.
  bool answeredDispatch = true;
  HRESULT refuseUnadvise = S_OK;

  HRESULT GetTypeInfoCount(UINT* n) override { return typeSource->GetTypeInfoCount(n); }
  HRESULT GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override { return typeSource->GetTypeInfo(i, l, t); }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    if (riid != DIID_IWindowEvents) return E_NOINTERFACE;
    // The pointer is handed out with a reference of its own, which the receiver releases.
    static_cast<IConnectionPoint*>(this)->AddRef();
    *point = static_cast<IConnectionPoint*>(this);
    return S_OK;
  }
  HRESULT GetConnectionInterface(IID*) override { return E_NOTIMPL; }
  HRESULT GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
  HRESULT Advise(IUnknown* s, DWORD* cookie) override {
    ComPtr<IDispatch> asDispatch;
    // Records whether the sink admits to IDispatch. It should not, and must be reached through the
    // event interface requested on the next line.
    answeredDispatch = s->QueryInterface(IID_IDispatch, asDispatch.putVoid()) == S_OK;
    if (s->QueryInterface(DIID_IWindowEvents, sink.putVoid()) != S_OK) return E_NOINTERFACE;
    *cookie = 1;
    return S_OK;
  }
  HRESULT Unadvise(DWORD) override { return refuseUnadvise; }
  HRESULT EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }
};
using FakeSource = platform::com::ComObject<FakeSourceImpl>;

TEST_F(ScriptBindingTest, SinkServesOnlyTheEventInterfaceAndPlainMethodCalls) {
  ComPtr<FakeSource> source = FakeSource::create();
  source->typeSource = ComPtr<IDispatch>(static_cast<IDispatch*>(window.get()));
  // Makes the disconnect fail at the source, so the test can look at a sink that the source still
  // holds.
  source->refuseUnadvise = E_FAIL;  // the sink outlives its connection
  ASSERT_TRUE(connect(u"map", static_cast<IDispatch*>(source.get())));
  EXPECT_FALSE(source->answeredDispatch);
  // A second reference, so the calls after the disconnect do not depend on what the source holds.
  ComPtr<IDispatch> sink = source->sink;
  ASSERT_TRUE(sink);

  UINT count = 0;
  EXPECT_EQ(sink->GetTypeInfoCount(&count), E_UNEXPECTED);
  // Listed last argument first, as automation passes them: 1 is the first declared argument,
  // followed by 2.5 and 3.5.
  Variant args[3] = {Variant(3.5), Variant(2.5), Variant(int32_t(1))};
  DISPPARAMS params{args, nullptr, 3, 0};
  const GUID other = DIID_IWindowEvents;
  // Each of the next calls breaks one rule and leaves the rest correct, so the status names the
  // check that refused it. The id 2 stands for LButtonDown in the window's event interface, as the
  // accepted call below confirms.
  EXPECT_EQ(sink->Invoke(2, other, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(sink->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYGET, &params, nullptr, nullptr, nullptr), E_UNEXPECTED);
  EXPECT_EQ(sink->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_POINTER);
  DISPID named = 0;
  DISPPARAMS withName{args, &named, 3, 1};
  EXPECT_EQ(sink->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &withName, nullptr, nullptr, nullptr), E_UNEXPECTED);
  // None of the refused calls may have got as far as the page.
  EXPECT_TRUE(script->calls.empty());
  ASSERT_EQ(sink->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  ASSERT_EQ(script->calls.size(), 1u);
  EXPECT_EQ(script->calls[0].name, u"map_LButtonDown");

  // Disconnected although the source refused to let go: the sink answers and forwards nothing.
  EXPECT_TRUE(disconnect(u"map"));
  // The same call that reached the script before now succeeds without effect, because forgetting
  // the sink cleared its target.
  EXPECT_EQ(sink->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(script->calls.size(), 1u);
  // The refused Unadvise left the sink's cookie set. When the last reference goes, the destructor
  // tries once more, finds no source and gives up.
  source->sink = nullptr;
}

TEST_F(ScriptBindingTest, HandlerThatDisconnectsItsOwnSinkIsSafe) {
  ASSERT_TRUE(connect(u"map", window.get()));
  // The disconnect happens while the sink's own Invoke is still on the stack. It removes the sink
  // from the binding and clears its target and source, so only the reference that Invoke took on
  // itself keeps the object alive until it returns.
  script->during = [&] { disconnect(u"map"); };
  wnd->EvLButtonDown(1, {0, 0});
  EXPECT_EQ(script->calls.size(), 1u);
  wnd->EvLButtonDown(1, {0, 0});
  // Still one call: the second event finds no sink, so the disconnect from inside the handler took
  // full effect.
  EXPECT_EQ(script->calls.size(), 1u);
}

TEST_F(ScriptBindingTest, AnObjectThatIsNoPageChangesNothing) {
  // A script object does not answer IScriptDocument, so it is not accepted as a page and the
  // script set in SetUp goes on receiving events.
  ComPtr<Script> other = Script::create();
  doc->SetIEDocument(static_cast<IDispatch*>(other.get()));
  ASSERT_TRUE(connect(u"map", window.get()));
  wnd->EvLButtonDown(1, {0, 0});
  EXPECT_EQ(script->calls.size(), 1u);
  // Null removes the script but not the sink. The second event still reaches the binding, which
  // returns early because it has no script to call.
  doc->SetIEDocument(nullptr);
  wnd->EvLButtonDown(1, {0, 0});
  EXPECT_EQ(script->calls.size(), 1u);
}

TEST(ScriptTypeInfo, WindowLeadsToItsEventInterface) {
  // An unbound window is enough, since only its type information is used and no window data is
  // read.
  ComPtr<IUnknown> made = VTXGlobalNS::CreateInstance(CLSID_Window);
  ComPtr<IDispatch> window = made.as<IDispatch>();
  // Follows the same path as a sink on connecting: from the object to its coclass, and from there
  // to the default event interface.
  ComPtr<ITypeInfo> coclass, events;
  ASSERT_EQ(FindCoClassTypeInfo(window.get(), coclass.put()), S_OK);
  bool implements = false;
  ASSERT_EQ(CoClassImplements(coclass.get(), IID_IWindow, implements), S_OK);
  EXPECT_TRUE(implements);
  ASSERT_EQ(FindDefaultSourceInterface(coclass.get(), events.put()), S_OK);
  TYPEATTR* attr = nullptr;
  events->GetTypeAttr(&attr);
  EXPECT_EQ(attr->guid, DIID_IWindowEvents);
  // Attributes obtained from GetTypeAttr have to be handed back to the same type information.
  events->ReleaseTypeAttr(attr);
  ComPtr<ITypeInfo> notCoclass;
  // The window's own type information describes its interface. Passing it where a coclass is
  // needed gives E_INVALIDARG, not a plain false answer.
  window->GetTypeInfo(0, 0, notCoclass.put());
  EXPECT_EQ(CoClassImplements(notCoclass.get(), IID_IWindow, implements), E_INVALIDARG);
}

}  // namespace
