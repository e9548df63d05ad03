// Late and early binding of the generated interfaces: table-driven Invoke over recording stubs,
// slots of the function tables, and client event sinks.

#include <gtest/gtest.h>

#include <vector>

#include "engine/automation/lineforge_foundation_stubs.h"
#include "engine/automation/typelib.h"
#include "platform/com/dispeventsink.h"
#include "platform/com/errorinfo.h"

using platform::com::Bstr;
using platform::com::ComObject;
using platform::com::ComPtr;
using platform::com::Variant;
using namespace LineforgeFoundation::stubs;

namespace {

// Calls function-table slot `slot` of `object` as an early-bound client does.
template <class... A>
HRESULT callSlot(void* object, int slot, A... args) {
  using Fn = HRESULT (*)(void*, A...);
  // A COM object starts with a pointer to its function table, so the entry is fetched by index and
  // called with the object as explicit first argument. Slots 0 to 6 belong to IUnknown and
  // IDispatch; an interface's own members start at 7. Nothing converts the arguments: the types
  // deduced for A must match the member's signature exactly, hence LONG{3} and the casts of
  // nullptr in the callers.
  return reinterpret_cast<Fn>((*static_cast<void***>(object))[slot])(object, args...);
}

// Invoke with arguments in declaration order (reversed into rgvarg as the protocol wants).
struct LateCall {
  // `a` is in declaration order, while `n` goes into rgdispidNamedArgs unchanged. A property put
  // therefore passes its value last and names it DISPID_PROPERTYPUT, because the reversal moves
  // that value to the front.
  explicit LateCall(std::vector<Variant> a = {}, std::vector<DISPID> n = {}) : args(std::move(a)), named(std::move(n)) {}
  std::vector<Variant> args;
  std::vector<DISPID> named;
  Variant result;
  EXCEPINFO exception{};
  // No valid argument index, so a test that expects 0 or 1 shows that Invoke wrote it.
  UINT argError = 999;

  HRESULT invoke(IDispatch* target, DISPID id, WORD flags, bool withException = true, bool withResult = true) {
    // Plain VARIANT copies without a destructor: `args` keeps ownership of the strings and objects
    // and must stay unchanged until the call returns.
    std::vector<VARIANT> rg(args.rbegin(), args.rend());
    // Empty lists are passed as null pointers with a zero count.
    DISPPARAMS p{rg.empty() ? nullptr : rg.data(), named.empty() ? nullptr : named.data(),
                 static_cast<UINT>(rg.size()), static_cast<UINT>(named.size())};
    return target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, withResult ? &result : nullptr,
                          withException ? &exception : nullptr, &argError);
  }
  // Strings that Invoke places in an EXCEPINFO belong to the caller, so they are released together
  // with the call.
  ~LateCall() { ClearExcepInfo(&exception); }
};

}  // namespace

TEST(Slots, EarlyBoundCallsReachTheMembersTheirSlotsName) {
  // The lambdas in the table capture these by reference and the members write their results here,
  // so they must outlive the loop.
  LONG l = 0;
  double d = 0;
  BSTR b = nullptr;
  VARIANT_BOOL vb = 0;
  void* object = nullptr;
  VARIANT key{}, value{};
  // `slot` and `member` are what the recorder has to report after `call` has gone through the
  // function table.
  struct Probe {
    const char* what;
    IDispatch* stub;
    int slot;
    const char* member;
    std::function<HRESULT(void*)> call;
  };
  auto window = ComObject<IWindowStub>::create();
  auto layers = ComObject<ILayersStub>::create();
  auto layer = ComObject<ILayerStub>::create();
  auto shapes = ComObject<IShapesStub>::create();
  auto line = ComObject<ILineStub>::create();
  auto polygon = ComObject<IPolygonStub>::create();
  auto point = ComObject<IPointStub>::create();
  auto params = ComObject<IParametersStub>::create();
  auto document = ComObject<IDocumentStub>::create();
  // Each row names its slot twice, once as the expected value and once inside the lambda. Both
  // must change together, or the recorded slot will not match.
  const Probe probes[] = {
      {"IWindow", window.get(), 7, "get_Handle", [&](void* o) { return callSlot(o, 7, &l); }},
      {"IWindow", window.get(), 8, "get_Center", [&](void* o) { return callSlot(o, 8, &object); }},
      {"IWindow", window.get(), 12, "get_Width", [&](void* o) { return callSlot(o, 12, &l); }},
      {"IWindow", window.get(), 13, "get_Height", [&](void* o) { return callSlot(o, 13, &l); }},
      {"IWindow", window.get(), 19, "Update", [&](void* o) { return callSlot(o, 19); }},
      {"ILayers", layers.get(), 7, "Item", [&](void* o) { return callSlot(o, 7, key, &object); }},
      {"ILayer", layer.get(), 21, "get_GUID", [&](void* o) { return callSlot(o, 21, &b); }},
      {"ILayer", layer.get(), 26, "CreateClass",
       [&](void* o) { return callSlot(o, 26, ciPolygon, static_cast<void*>(nullptr), LONG{0}, LONG{0}, &object); }},
      {"ILayer", layer.get(), 28, "Find", [&](void* o) { return callSlot(o, 28, 1.0, 2.0, &key, &object); }},
      {"IShapes", shapes.get(), 7, "Item", [&](void* o) { return callSlot(o, 7, key, &object); }},
      {"IShapes", shapes.get(), 8, "get_Count", [&](void* o) { return callSlot(o, 8, &l); }},
      {"ILine", line.get(), 45, "AddNode", [&](void* o) { return callSlot(o, 45, 1.0, 2.0, LONG{3}); }},
      {"IPolygon", polygon.get(), 45, "AddNode", [&](void* o) { return callSlot(o, 45, 1.0, 2.0, LONG{3}); }},
      {"IPoint", point.get(), 7, "get_X", [&](void* o) { return callSlot(o, 7, &d); }},
      {"IPoint", point.get(), 8, "put_X", [&](void* o) { return callSlot(o, 8, 4.5); }},
      {"IParameters", params.get(), 7, "putref_Item", [&](void* o) { return callSlot(o, 7, &key, &value); }},
      {"IParameters", params.get(), 8, "put_Item", [&](void* o) { return callSlot(o, 8, &key, &value); }},
      {"IParameters", params.get(), 9, "get_Item", [&](void* o) { return callSlot(o, 9, &key, &value); }},
      {"IDocument", document.get(), 16, "get_CurrentScale", [&](void* o) { return callSlot(o, 16, &d); }},
      {"IDocument", document.get(), 17, "put_CurrentScale", [&](void* o) { return callSlot(o, 17, 45.0); }},
      {"IDocument", document.get(), 34, "get_Window", [&](void* o) { return callSlot(o, 34, &object); }},
      {"IDocument", document.get(), 45, "CreateLayer",
       [&](void* o) { return callSlot(o, 45, LONG{-1}, static_cast<BSTR>(nullptr), &object); }},
      {"IDocument", document.get(), 51, "FindShape", [&](void* o) { return callSlot(o, 51, 1.0, 2.0, &object); }},
      {"IDocument", document.get(), 65, "GetShapeByID", [&](void* o) { return callSlot(o, 65, LONG{5}, &object); }},
      {"IDocument", document.get(), 71, "DisconnectObject",
       [&](void* o) { return callSlot(o, 71, static_cast<BSTR>(nullptr), &vb); }},
  };
  for (const auto& p : probes) {
    // A cross-cast: the stub implements its interface and also derives from Recorder, which is
    // reachable only through the dynamic type.
    auto* recorder = dynamic_cast<Recorder*>(p.stub);
    ASSERT_NE(recorder, nullptr);
    // Several rows share one stub. Clearing first makes a size of 1 mean that exactly this call
    // arrived.
    recorder->calls.clear();
    // The IDispatch pointer can stand in for the early-bound interface pointer because a dual
    // interface's table extends that of IDispatch.
    EXPECT_EQ(p.call(p.stub), S_OK) << p.what << " " << p.slot;
    ASSERT_EQ(recorder->calls.size(), 1u) << p.what << " " << p.slot;
    EXPECT_EQ(recorder->last().slot, p.slot) << p.what;
    EXPECT_EQ(recorder->last().member, p.member) << p.what << " " << p.slot;
  }
  // Filled by the get_GUID row. SysFreeString also accepts null, should that call have left it
  // unset.
  SysFreeString(b);
}

TEST(Dispatch, NamesAreFoundWithoutRegardToCase) {
  auto window = ComObject<IWindowStub>::create();
  auto line = ComObject<ILineStub>::create();
  // LPOLESTR points to non-const characters, so the names are held in writable strings instead of
  // literals.
  std::u16string center = u"center";
  LPOLESTR one[] = {center.data()};
  DISPID id = 0;
  EXPECT_EQ(window->GetIDsOfNames(IID_NULL, one, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 1);

  std::u16string addNode = u"ADDNODE", index = u"index", x = u"X", bogus = u"Bogus";
  LPOLESTR names[] = {addNode.data(), index.data(), x.data(), bogus.data()};
  DISPID ids[4] = {};
  // The first name is the member, the others are its parameters, whose ids are their zero-based
  // positions: x is 0 and index is 2 in AddNode(x, y, index). One unknown name fails the whole
  // call, yet the names that were found still get their ids.
  EXPECT_EQ(line->GetIDsOfNames(IID_NULL, names, 4, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 0xCA);
  EXPECT_EQ(ids[1], 2);
  EXPECT_EQ(ids[2], 0);
  EXPECT_EQ(ids[3], DISPID_UNKNOWN);
  // An inherited member is found through the derived interface.
  std::u16string visible = u"Visible";
  LPOLESTR inherited[] = {visible.data()};
  EXPECT_EQ(line->GetIDsOfNames(IID_NULL, inherited, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 0x23);
  LPOLESTR unknown[] = {bogus.data()};
  EXPECT_EQ(line->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
  // `id` held 0x23 from the lookup before, so this shows that a failed lookup overwrites it.
  EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST(Dispatch, MissingOptionalArgumentsGetTheRecordedDefaults) {
  constexpr WORD kMethod = DISPATCH_METHOD;
  auto line = ComObject<ILineStub>::create();
  // AddNode declares three parameters. Only x and y are given, so Invoke has to supply the index.
  LateCall addNode{{Variant(1.5), Variant(2.5)}};
  ASSERT_EQ(addNode.invoke(line.get(), 0xCA, kMethod), S_OK);
  // The member sees a full argument list: the omitted index arrives as a VT_I4 holding -1, as if
  // the caller had sent it.
  ASSERT_EQ(line->last().args.size(), 3u);
  EXPECT_EQ(line->last().args[2].vt, VT_I4);
  EXPECT_EQ(line->last().args[2].lVal, -1);
  // VT_ERROR DISP_E_PARAMNOTFOUND in the place counts as missing too.
  LateCall marked{{Variant(1.5), Variant(2.5), Variant::error(DISP_E_PARAMNOTFOUND)}};
  ASSERT_EQ(marked.invoke(line.get(), 0xCA, kMethod), S_OK);
  EXPECT_EQ(line->last().args[2].lVal, -1);

  auto rectangles = ComObject<IRectangleClassStub>::create();
  // Create takes a fifth argument, a string. Left out, it reaches the member as a real BSTR and
  // not as a missing marker.
  LateCall create{{Variant(0.0), Variant(0.0), Variant(1.0), Variant(1.0)}};
  ASSERT_EQ(create.invoke(rectangles.get(), 0xC8, kMethod), S_OK);
  EXPECT_EQ(rectangles->last().member, "Create");
  ASSERT_EQ(rectangles->last().args[4].vt, VT_BSTR);
  EXPECT_EQ(Bstr(platform::com::bstrView(rectangles->last().args[4].bstrVal)).utf8(), "");
  EXPECT_EQ(create.result.vt, VT_DISPATCH);

  auto layer = ComObject<ILayerStub>::create();
  // The third parameter of Find has no default value to fill in, so the member receives the
  // missing marker itself and can tell that nothing was passed.
  LateCall find{{Variant(1.0), Variant(2.0)}};
  ASSERT_EQ(find.invoke(layer.get(), 17, kMethod), S_OK);
  EXPECT_EQ(layer->last().member, "Find");
  EXPECT_EQ(layer->last().args[2].vt, VT_ERROR);
  EXPECT_EQ(layer->last().args[2].scode, DISP_E_PARAMNOTFOUND);

  auto composition = ComObject<ICompositionClassStub>::create();
  // Integers are given for floating-point parameters, so one call shows both the conversion of
  // what is present and the default of 1.0 for what is not.
  LateCall scaled{{Variant(int32_t{1}), Variant(int32_t{2})}};
  ASSERT_EQ(scaled.invoke(composition.get(), 0xC8, kMethod), S_OK);
  EXPECT_EQ(composition->last().args[0].vt, VT_R8);  // coerced from VT_I4
  EXPECT_EQ(composition->last().args[2].dblVal, 1.0);
}

TEST(Dispatch, MemberLookupByKindAndDispid) {
  // Clients that cannot tell a method call from a property read set both flags, so a member of
  // either kind must match.
  constexpr WORD kCall = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
  auto log = ComObject<ILogStub>::create();
  LateCall item{{Variant(int32_t{0})}};
  ASSERT_EQ(item.invoke(log.get(), 0, kCall), S_OK);
  EXPECT_EQ(log->last().member, "Item");

  auto params = ComObject<IParametersStub>::create();
  struct Case {
    WORD flags;
    const char* member;
    int slot;
  };
  // All three accessors share DISPID 0, and only the flag selects among them. The slot check
  // matters because a mix-up of put and putref would still accept the same arguments.
  for (const Case c : {Case{DISPATCH_PROPERTYPUTREF, "putref_Item", 7}, Case{DISPATCH_PROPERTYPUT, "put_Item", 8},
                       Case{DISPATCH_PROPERTYGET, "get_Item", 9}}) {
    const bool isPut = c.flags != DISPATCH_PROPERTYGET;
    // For a put the new value follows the key in declaration order. After reversal it comes first
    // in rgvarg, the place that the single named id refers to.
    LateCall call{isPut ? std::vector<Variant>{Variant(u"key"), Variant(int32_t{5})} : std::vector<Variant>{Variant(u"key")}};
    if (isPut) call.named = {DISPID_PROPERTYPUT};
    ASSERT_EQ(call.invoke(params.get(), 0, c.flags), S_OK) << c.member;
    EXPECT_EQ(params->last().member, c.member);
    EXPECT_EQ(params->last().slot, c.slot);
    // The key must be the first argument for reads and writes alike, whatever order it travelled
    // in.
    EXPECT_EQ(Bstr(platform::com::bstrView(params->last().args[0].bstrVal)).utf8(), "key") << c.member;
    if (isPut) {
      EXPECT_EQ(params->last().args[1].lVal, 5) << c.member;
    }
  }

  // Inherited members through a derived interface, and a put with its value named.
  auto polygon = ComObject<IPolygonStub>::create();
  LateCall visible{{Variant(false)}, {DISPID_PROPERTYPUT}};
  ASSERT_EQ(visible.invoke(polygon.get(), 0x23, DISPATCH_PROPERTYPUT), S_OK);
  EXPECT_EQ(polygon->last().member, "put_Visible");
  // Slot 41 lies before IPolygon's AddNode at 45, since a derived interface's table begins with
  // the entries of its base.
  EXPECT_EQ(polygon->last().slot, 41);
}

TEST(Dispatch, RefusesMalformedCalls) {
  auto point = ComObject<IPointStub>::create();
  auto shape = ComObject<IShapeStub>::create();
  struct Case {
    const char* what;
    IDispatch* target;
    DISPID id;
    WORD flags;
    std::vector<Variant> args;
    std::vector<DISPID> named;
    HRESULT expected;
  };
  // The status tells apart what is wrong. Member 0x1A of the shape takes two arguments: one
  // argument is a wrong count, while two with the second marked missing has the right count but
  // lacks a required value. A put must name its value DISPID_PROPERTYPUT; no name and a different
  // name fail alike.
  const Case cases[] = {
      {"unknown DISPID", point.get(), 77, DISPATCH_METHOD, {}, {}, DISP_E_MEMBERNOTFOUND},
      {"put of a read-only property", shape.get(), 0x17, DISPATCH_PROPERTYPUT, {Variant(int32_t{1})},
       {DISPID_PROPERTYPUT}, DISP_E_MEMBERNOTFOUND},
      {"put without its named value", point.get(), 1, DISPATCH_PROPERTYPUT, {Variant(1.0)}, {}, DISP_E_PARAMNOTOPTIONAL},
      {"put with another name", point.get(), 1, DISPATCH_PROPERTYPUT, {Variant(1.0)}, {0}, DISP_E_PARAMNOTOPTIONAL},
      {"named argument on a method", shape.get(), 0x1A, DISPATCH_METHOD, {Variant(1.0), Variant(2.0)}, {0},
       DISP_E_NONAMEDARGS},
      {"too few", shape.get(), 0x1A, DISPATCH_METHOD, {Variant(1.0)}, {}, DISP_E_BADPARAMCOUNT},
      {"too many", point.get(), 1, DISPATCH_PROPERTYGET, {Variant(1.0)}, {}, DISP_E_BADPARAMCOUNT},
      {"required marked missing", shape.get(), 0x1A, DISPATCH_METHOD,
       {Variant(1.0), Variant::error(DISP_E_PARAMNOTFOUND)}, {}, DISP_E_PARAMNOTOPTIONAL},
  };
  for (const auto& c : cases) {
    LateCall call{c.args, c.named};
    EXPECT_EQ(call.invoke(c.target, c.id, c.flags), c.expected) << c.what;
  }
  // Every refusal has to happen before the member is called, so neither stub may have recorded
  // anything.
  EXPECT_TRUE(point->calls.empty());
  EXPECT_TRUE(shape->calls.empty());

  DISPPARAMS none{};
  // The member, flags and parameters are valid here, which leaves the interface id as the only
  // reason to refuse: the protocol reserves it and wants IID_NULL.
  EXPECT_EQ(point->Invoke(1, IID_IUnknown, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(point->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, nullptr, nullptr, nullptr), E_POINTER);
}

TEST(Dispatch, CoercionReadsThroughReferencesAndNamesTheFailingArgument) {
  auto shape = ComObject<IShapeStub>::create();
  LateCall text{{Variant(u"abc"), Variant(2.0)}};
  EXPECT_EQ(text.invoke(shape.get(), 0x1A, DISPATCH_METHOD), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(text.argError, 1u);  // the first of two arguments sits last in rgvarg
  // Text is converted to a number with the blanks around it ignored, and an integer is widened to
  // double.
  LateCall number{{Variant(u" 1.25 "), Variant(int32_t{2})}};
  ASSERT_EQ(number.invoke(shape.get(), 0x1A, DISPATCH_METHOD), S_OK);
  EXPECT_EQ(shape->last().args[0].dblVal, 1.25);

  // 1e12 is beyond the 2147483647 of a 32-bit integer, and the call is refused instead of passing
  // on a truncated value.
  LateCall overflow{{Variant(1e12)}};
  EXPECT_EQ(overflow.invoke(shape.get(), 0x22, DISPATCH_METHOD), DISP_E_OVERFLOW);
  EXPECT_EQ(overflow.argError, 0u);

  double target = 7.5;
  // The variant refers to `target` instead of holding 7.5, so Invoke must read through the pointer
  // while the local is alive. The member receives a plain double.
  LateCall byRef{{Variant::byRef(&target)}, {DISPID_PROPERTYPUT}};
  auto point = ComObject<IPointStub>::create();
  ASSERT_EQ(byRef.invoke(point.get(), 2, DISPATCH_PROPERTYPUT), S_OK);
  EXPECT_EQ(point->last().member, "put_Y");
  EXPECT_EQ(point->last().args[0].dblVal, 7.5);

  // Interfaces are queried for the declared one; null stays null; other objects do not fit.
  auto group = ComObject<IGroupStub>::create();
  auto member = ComObject<IPolygonStub>::create();
  LateCall add{{Variant(static_cast<IDispatch*>(member.get()))}};
  ASSERT_EQ(add.invoke(group.get(), 0xC9, DISPATCH_METHOD), S_OK);
  // Compared by COM identity, because querying for the declared interface may give a pointer that
  // differs from the one passed in.
  EXPECT_TRUE(platform::com::sameObject(group->last().args[0].punkVal, member.get()));
  LateCall null{{Variant(static_cast<IDispatch*>(nullptr))}};
  ASSERT_EQ(null.invoke(group.get(), 0xC9, DISPATCH_METHOD), S_OK);
  EXPECT_EQ(group->last().args[0].punkVal, nullptr);
  // A point is a valid IDispatch but lacks the interface that the parameter declares. The caller
  // sees a type mismatch with the argument's index, not E_NOINTERFACE.
  LateCall wrong{{Variant(static_cast<IDispatch*>(point.get()))}};
  EXPECT_EQ(wrong.invoke(group.get(), 0xC9, DISPATCH_METHOD), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(wrong.argError, 0u);
}

TEST(Dispatch, AFailingMemberReportsItsErrorInformation) {
  auto line = ComObject<ILineStub>::create();
  // Replaces the stub's normal answer: the handler leaves an error object behind and returns the
  // failure, as a real member would.
  line->onCall = [](const tlbgen::stubs::Call&) {
    return platform::com::reportError(hresult(0x800A6002), IID_IDispatch, u"Sketchwell", u"Invalid index.");
  };
  LateCall call{{Variant(int32_t{9})}};
  // When the caller supplies an EXCEPINFO, the member's own status moves into scode and Invoke
  // returns the general DISP_E_EXCEPTION.
  ASSERT_EQ(call.invoke(line.get(), 0xCB, DISPATCH_METHOD), DISP_E_EXCEPTION);
  EXPECT_EQ(call.exception.scode, hresult(0x800A6002));
  EXPECT_EQ(Bstr(platform::com::bstrView(call.exception.bstrSource)).utf8(), "Sketchwell");
  EXPECT_EQ(Bstr(platform::com::bstrView(call.exception.bstrDescription)).utf8(), "Invalid index.");
  ComPtr<IErrorInfo> left;
  EXPECT_EQ(GetErrorInfo(0, left.put()), S_FALSE);  // taken into the exception

  LateCall plain{{Variant(int32_t{9})}};
  // Without an EXCEPINFO there is nowhere to put the details, so the member's status comes back
  // directly.
  EXPECT_EQ(plain.invoke(line.get(), 0xCB, DISPATCH_METHOD, false), hresult(0x800A6002));
  // The error object was not consumed this time. It is kept per thread, so it is fetched here to
  // keep it from showing up in a later test.
  GetErrorInfo(0, left.put());
}

TEST(Dispatch, ResultsTakeTheAutomationTypes) {
  constexpr WORD kGet = DISPATCH_PROPERTYGET | DISPATCH_METHOD;
  auto styles = ComObject<IStylesStub>::create();
  auto shape = ComObject<IShapeStub>::create();
  auto shapes = ComObject<IShapesStub>::create();
  auto window = ComObject<IWindowStub>::create();
  auto point = ComObject<IPointStub>::create();
  // Stubs answer with whatever `result` holds. It is set before the calls so that the loop can
  // check how Invoke types it.
  window->result = Variant(static_cast<IDispatch*>(point.get()));
  styles->result = Variant(int32_t{0x00FF00});
  shape->result = Variant(int32_t{1030});
  struct Case {
    const char* what;
    IDispatch* target;
    DISPID id;
    VARTYPE vt;
  };
  // The member's declared type decides the variant type, not what the stub stores. Both styles
  // rows start from the same 32-bit integer, yet one yields VT_I4 and the other VT_I2; the shape's
  // 1030 likewise comes back as a long, a boolean or text.
  const Case cases[] = {
      {"OLE_COLOR", styles.get(), 3, VT_I4},         {"short", styles.get(), 0x14, VT_I2},
      {"enumeration", shape.get(), 2, VT_I4},        {"long", shape.get(), 0x17, VT_I4},
      {"interface", window.get(), 1, VT_DISPATCH},   {"IUnknown", shapes.get(), -4, VT_UNKNOWN},
      {"boolean", shape.get(), 0x0E, VT_BOOL},       {"text", shape.get(), 0, VT_BSTR},
  };
  for (const auto& c : cases) {
    LateCall call;
    ASSERT_EQ(call.invoke(c.target, c.id, kGet), S_OK) << c.what;
    EXPECT_EQ(call.result.vt, c.vt) << c.what;
  }
  LateCall center;
  center.invoke(window.get(), 1, kGet);
  // The loop above looked at types only. From here on the object and the number themselves are
  // checked.
  EXPECT_TRUE(platform::com::sameObject(center.result.pdispVal, point.get()));
  LateCall color;
  color.invoke(styles.get(), 3, kGet);
  EXPECT_EQ(color.result.lVal, 0x00FF00);
  // No result variant: the result is dropped (and released).
  LateCall dropped;
  EXPECT_EQ(dropped.invoke(window.get(), 1, kGet, true, false), S_OK);
}

namespace {

// Records what it receives so the tests can inspect it. The base class looks up an incoming event
// id in Handlers and converts the arguments to the parameter types of the handler found there, so
// a changed handler signature also changes what is accepted.
class DocumentEvents : public platform::com::DispEventSink<DocumentEvents, DIID_IDocumentEvents> {
 public:

  // Handlers may return void, in which case Invoke reports S_OK, or an HRESULT of their own.
  void onScaleChange() { ++scaleChanges; }
  // Both pointers lead to the variants of the source, so what is written here is the answer it
  // reads after firing. Only the value fields are set: this relies on the source having sent a
  // double and a boolean.
  HRESULT onBeforeScaleChange(VARIANT* newScale, VARIANT* cancel) {
    newScale->dblVal = 30;
    cancel->boolVal = VARIANT_TRUE;
    return S_OK;
  }
  void onLayersChange(IDispatch* layer, int16_t removed) {
    // Stored without adding a reference, so it may be used only while the test itself holds the
    // layer.
    lastLayer = layer;
    lastRemoved = removed;
  }
  using Handlers = platform::com::EventHandlers<
      platform::com::On<dispid::IDocumentEvents::ScaleChange, &DocumentEvents::onScaleChange>,
      platform::com::On<dispid::IDocumentEvents::BeforeScaleChange, &DocumentEvents::onBeforeScaleChange>,
      platform::com::On<dispid::IDocumentEvents::LayersChange, &DocumentEvents::onLayersChange>>;

  int scaleChanges = 0;
  IDispatch* lastLayer = nullptr;
  int16_t lastRemoved = 0;
};

// An event source with one connection point, as the document has.
class Source : public IConnectionPointContainer {
 public:
  using Interfaces = platform::com::InterfaceTable<IConnectionPointContainer>;
  // Advising does not depend on enumeration: the sink connects through FindConnectionPoint
  // although this fails.
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) override {
    // The list holds the points on offer, and the requested interface id selects among them.
    return platform::com::findConnectionPoint(riid, out, {&point});
  }
  // Built with its container and the one event interface it serves. Tests fire events on it
  // directly and count its connections.
  platform::com::ConnectionPoint point{this, DIID_IDocumentEvents};
};

}  // namespace

TEST(EventSink, HandlersGetTheirEventsUntilUnadvised) {
  auto source = ComObject<Source>::create();
  // The sink lives on the stack, so its lifetime is that of the scope and its reference count must
  // not delete it.
  DocumentEvents sink;
  ASSERT_EQ(sink.advise(static_cast<IConnectionPointContainer*>(source.get())), S_OK);
  EXPECT_TRUE(sink.connected());
  source->point.fire(dispid::IDocumentEvents::ScaleChange);
  EXPECT_EQ(sink.scaleChanges, 1);

  Variant scale(15.0), cancel(false);
  // Arguments are given in declaration order. They are passed by reference, so the handler changes
  // these two locals and the checks below see 30 and true.
  source->point.fire(dispid::IDocumentEvents::BeforeScaleChange, Variant::byRef(&scale), Variant::byRef(&cancel));
  EXPECT_EQ(scale.dblVal, 30.0);
  EXPECT_EQ(cancel.boolVal, VARIANT_TRUE);

  auto layer = ComObject<ILayerStub>::create();
  Variant removed;
  removed.vt = VT_I2, removed.iVal = -1;
  source->point.fire(dispid::IDocumentEvents::LayersChange, Variant(static_cast<IDispatch*>(layer.get())), removed);
  // The event carries an IDispatch pointer, so it is matched to the stub by identity and not by
  // address.
  EXPECT_TRUE(platform::com::sameObject(sink.lastLayer, layer.get()));
  EXPECT_EQ(sink.lastRemoved, -1);

  // The sink answers its DIID, IDispatch and IUnknown only.
  void* p = nullptr;
  EXPECT_EQ(sink.QueryInterface(DIID_IDocumentEvents, &p), S_OK);
  // Gives back the reference that the successful QueryInterface added.
  sink.Release();
  EXPECT_EQ(sink.QueryInterface(DIID_IWindowEvents, &p), E_NOINTERFACE);
  // Unhandled events and ill-typed arguments are refused, not crashed on.
  DISPPARAMS none{};
  // Open is a real event of the interface, but Handlers has no entry for it.
  EXPECT_EQ(sink.Invoke(dispid::IDocumentEvents::Open, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // This event does have a handler, which takes two arguments. The count is checked first, so the
  // empty list is never read.
  EXPECT_EQ(sink.Invoke(dispid::IDocumentEvents::LayersChange, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr,
                        nullptr),
            DISP_E_BADPARAMCOUNT);

  ASSERT_EQ(sink.unadvise(), S_OK);
  source->point.fire(dispid::IDocumentEvents::ScaleChange);
  // Still 1 from the first firing: after unadvise the event reaches nobody.
  EXPECT_EQ(sink.scaleChanges, 1);
  EXPECT_EQ(source->point.connectionCount(), 0u);
}

// Sources normally send each argument as its declared type; anything else is converted on the way
// to the handler, or refused.
TEST(EventSink, ArgumentsOfAnotherTypeAreConvertedOrRefused) {
  auto layer = ComObject<ILayerStub>::create();
  struct Case {
    // `nullLayer` and `removedValue` describe what the handler should have stored, and count only
    // where `expected` is S_OK.
    Variant layer, removed;  // in declaration order
    HRESULT expected;
    bool nullLayer;
    int16_t removedValue;
  };
  const Variant nothing;
  // The handler takes an object and a 16-bit integer. An empty variant becomes a null object, text
  // with blanks around a number is read, and 2.5 arrives as 2. 70000 exceeds the 16-bit maximum of
  // 32767 and overflows, while "abc" as a number and 5 as an object are type mismatches.
  Case cases[] = {
      {Variant(), Variant(int32_t{7}), S_OK, true, 7},
      {Variant(static_cast<IDispatch*>(layer.get())), Variant(u" 3 "), S_OK, false, 3},
      {Variant(static_cast<IDispatch*>(layer.get())), Variant(2.5), S_OK, false, 2},
      {Variant(static_cast<IDispatch*>(layer.get())), Variant(int32_t{70000}), DISP_E_OVERFLOW, false, 0},
      {Variant(static_cast<IDispatch*>(layer.get())), Variant(u"abc"), DISP_E_TYPEMISMATCH, false, 0},
      {Variant(int32_t{5}), Variant(int16_t{1}), DISP_E_TYPEMISMATCH, false, 0},
  };
  for (Case& c : cases) {
    // A new sink for each row, so that nothing stored by an earlier event can satisfy a later
    // check.
    DocumentEvents sink;
    sink.lastRemoved = 0;
    // Invoke expects the last argument first. These are plain copies that own nothing; the
    // variants in `c` keep the layer and the text alive.
    VARIANT lastFirst[] = {c.removed, c.layer};
    DISPPARAMS params{lastFirst, nullptr, 2, 0};
    EXPECT_EQ(sink.Invoke(dispid::IDocumentEvents::LayersChange, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                          nullptr, nullptr),
              c.expected)
        << c.removed.vt;
    // Refused rows carry only filler in the remaining fields.
    if (c.expected != S_OK) continue;
    EXPECT_EQ(sink.lastLayer == nullptr, c.nullLayer);
    EXPECT_EQ(sink.lastRemoved, c.removedValue);
  }

  // Named arguments are refused before anything is read.
  DocumentEvents sink;
  DISPID named = 0;
  VARIANT one[] = {nothing};
  DISPPARAMS withName{one, &named, 1, 1};
  // ScaleChange takes no arguments, so the count is wrong as well. Getting DISP_E_NONAMEDARGS
  // shows that names are checked before the count.
  EXPECT_EQ(sink.Invoke(dispid::IDocumentEvents::ScaleChange, IID_NULL, 0, DISPATCH_METHOD, &withName, nullptr, nullptr,
                        nullptr),
            DISP_E_NONAMEDARGS);
}

TEST(EventSink, ASinkDestroyedWhileConnectedDisconnects) {
  auto source = ComObject<Source>::create();
  {
    // Leaves the inner scope without unadvise, so the disconnecting is up to the sink's
    // destructor. The source would otherwise keep a pointer to a dead object.
    DocumentEvents sink;
    ASSERT_EQ(sink.advise(static_cast<IConnectionPointContainer*>(source.get())), S_OK);
    EXPECT_EQ(source->point.connectionCount(), 1u);
  }
  EXPECT_EQ(source->point.connectionCount(), 0u);
  // Fires once more after the sink is gone: with a connection left behind, this would call into
  // destroyed memory.
  source->point.fire(dispid::IDocumentEvents::ScaleChange);
}
