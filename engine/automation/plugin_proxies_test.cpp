/*
 * Exercises the document's plug-in collection and the links of a shape, using small probe plug-ins
 * registered in-process under test ProgIDs. Adding a ProgID makes the set create the probe through
 * its class factory and call Load; removal calls Unload, and both calls are counted by upper-case
 * ProgID. The probe classes are registered once for the suite, while the counters are cleared and
 * the set is emptied around each test. The link tests also look at the engine shape directly, to
 * see under which key a link is stored.
 */
#include "engine/automation/automation_testing.h"
#include "engine/document/document.h"
#include "engine/document/plugins.h"
#include "platform/com/comobject.h"
#include "platform/com/enumvariant.h"
#include "platform/com/registry.h"
#include "platform/text/cp1251.h"

#include <gtest/gtest.h>

#include <map>

using namespace automation_testing;
using platform::com::Bstr;
using platform::com::Variant;

namespace {

// Loads and unloads of each probe plug-in, by its upper-case ProgID.
std::map<std::string, int> loads, unloads;

// N makes every probe a distinct class, so each has its own static name. Only Load and Unload
// leave a trace; the other members give fixed answers.
template <int N>
class Probe : public IPlugIn {
 public:
  using Interfaces = platform::com::InterfaceTable<IPlugIn, platform::com::Via<IDispatch, IPlugIn>>;
  // Static because the class factory creates probes without arguments. registerProbe has to fill
  // it before the first Load, which uses it as the counter key.
  static inline std::string name;
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT Load(IDispatch*) override {
    ++loads[name];
    return S_OK;
  }
  HRESULT Unload(LONG) override {
    ++unloads[name];
    return S_OK;
  }
  HRESULT GetPlugInInfo(BSTR*, BSTR*) override { return S_OK; }
  HRESULT Configure() override { return S_OK; }
  HRESULT OnLink(IDispatch*, BSTR, VARIANT) override { return S_OK; }
  HRESULT BeforeDraw(LONG, double, double, double, double, LONG, LONG) override { return S_OK; }
  HRESULT AfterDraw(LONG, double, double, double, double, LONG, LONG) override { return S_OK; }
};

template <int N>
void registerProbe(const std::string& progId) {
  Probe<N>::name = platform::text::upper(progId);
  CLSID clsid = platform::com::guid("2F4A0000-0000-4000-8000-00000000A11C");
  // Gives each probe its own CLSID: N = 1 turns the first field 2F4A0000 into 2F4A0001, and N = 2
  // into 2F4A0002.
  clsid.Data1 += N;
  ASSERT_EQ(platform::com::registerClassObject(clsid, platform::com::ClassFactory<Probe<N>>::create().get(), progId),
            S_OK);
}

Bstr bstr(const std::string& s) { return Bstr::fromCp1251(s); }

struct PlugInObjects : ::testing::Test {
  static void SetUpTestSuite() {
    registerProbe<1>("Qelvar.Route");
    registerProbe<2>("Qelvar.Atlas");
  }
  Scene s;
  ComPtr<IPlugIns> plugIns;

  void SetUp() override {
    // The counters are globals shared by the tests, so each test starts them from nothing.
    loads.clear();
    unloads.clear();
    ASSERT_EQ(s.f.doc->get_PlugIns(plugIns.put()), S_OK);
    ASSERT_TRUE(plugIns);
  }
  // Runs while the scene and plugIns still exist, so the probes are unloaded from a live document.
  void TearDown() override { s.f.doc->GetPlugInsSet().Terminate(); }

  // Expects S_OK even for a ProgID that cannot be loaded; the caller tells that case by the null
  // result.
  ComPtr<IPlugIn> add(const std::string& progId) {
    ComPtr<IPlugIn> p;
    EXPECT_EQ(plugIns->Add(bstr(progId).get(), p.put()), S_OK);
    return p;
  }
  // Likewise a key that finds nothing is a success with a null result.
  ComPtr<IPlugIn> item(const Variant& key) {
    ComPtr<IPlugIn> p;
    EXPECT_EQ(plugIns->Item(key, p.put()), S_OK);
    return p;
  }
  LONG count() {
    LONG n = -1;
    EXPECT_EQ(plugIns->get_Count(&n), S_OK);
    return n;
  }
};

TEST_F(PlugInObjects, TheSetLoadsFindsAndRemovesByProgID) {
  ComPtr<IPlugIns> again;
  s.f.doc->get_PlugIns(again.put());
  // The set caches its automation object, so asking again while it is held gives the same one.
  EXPECT_EQ(again.get(), plugIns.get());
  ComPtr<IDocument> parent;
  ASSERT_EQ(plugIns->get_Parent(parent.put()), S_OK);
  EXPECT_EQ(parent.get(), static_cast<IDocument*>(s.f.doc.get()));

  ComPtr<IPlugIn> route = add("Qelvar.Route");
  ASSERT_TRUE(route);
  EXPECT_EQ(add("QELVAR.route").get(), route.get());  // loaded once
  EXPECT_EQ(loads["QELVAR.ROUTE"], 1);
  EXPECT_EQ(count(), 1);

  EXPECT_EQ(item(Variant::fromCp1251("qelvar.ROUTE")).get(), route.get());
  // No access by position, nor by anything but a string.
  EXPECT_FALSE(item(Variant(int32_t{0})));
  EXPECT_FALSE(item(Variant()));
  EXPECT_FALSE(item(Variant::fromCp1251("Qelvar.Atlas")));

  // What cannot be loaded gives Nothing and a line in the engine's log.
  GetCOMApplication().GetAllLogs().Clear();
  EXPECT_FALSE(add("No.Such.PlugIn"));
  EXPECT_EQ(count(), 1);
  // The logs were cleared just before the failed Add, so this single entry comes from it.
  ASSERT_EQ(GetCOMApplication().GetAllLogs().GetCount(), 1u);

  VARIANT_BOOL removed = 0;
  // Qelvar.Atlas is registered but was not added here, so removing it succeeds and reports
  // VARIANT_FALSE.
  ASSERT_EQ(plugIns->Remove(bstr("Qelvar.Atlas").get(), &removed), S_OK);
  EXPECT_EQ(removed, VARIANT_FALSE);
  ASSERT_EQ(plugIns->Remove(bstr("qelvar.route").get(), &removed), S_OK);
  EXPECT_EQ(removed, VARIANT_TRUE);
  EXPECT_EQ(unloads["QELVAR.ROUTE"], 1);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(plugIns->RemoveAll(), S_OK);  // nothing to unload
  // The null pointer is noticed before the key type is looked at; otherwise an empty key would
  // give S_OK.
  EXPECT_EQ(plugIns->Item(Variant(), nullptr), E_POINTER);
}

TEST_F(PlugInObjects, EnumerationFollowsProgIDsAndRemoveAllUnloadsEach) {
  // Loaded in the reverse of ProgID order, so an enumeration in loading order would fail the
  // comparison below.
  add("Qelvar.Route");
  add("Qelvar.Atlas");
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(plugIns->get__NewEnum(unknown.put()), S_OK);
  auto enumerator = unknown.as<IEnumVARIANT>();
  std::vector<void*> seen;
  Variant v;
  while (enumerator->Next(1, &v, nullptr) == S_OK) {
    EXPECT_EQ(v.vt, VT_DISPATCH);
    // Keeping the bare address is enough, because the set still holds the plug-in after v is
    // cleared. It compares equal to an IPlugIn address since the probe answers IDispatch through
    // IPlugIn.
    seen.push_back(v.pdispVal);
    v.clear();
  }
  const std::vector<void*> expected = {item(Variant::fromCp1251("QELVAR.ATLAS")).get(),
                                       item(Variant::fromCp1251("QELVAR.ROUTE")).get()};
  EXPECT_EQ(seen, expected);

  ASSERT_EQ(plugIns->RemoveAll(), S_OK);
  EXPECT_EQ(count(), 0);
  // Comparing the whole map also shows that nothing was unloaded twice and that no other plug-in
  // was touched.
  EXPECT_EQ(unloads, (std::map<std::string, int>{{"QELVAR.ATLAS", 1}, {"QELVAR.ROUTE", 1}}));
}

TEST_F(PlugInObjects, LinksAreStoredOnTheShapeUnderTheProgID) {
  ComPtr<IPlugIn> route = add("Qelvar.Route");
  auto polygons = s.classObject<IPolygonClass>(s.newClass(ciPolygon));
  ComPtr<IPolygon> polygon;
  polygons->CreateEmpty(polygon.put());
  ComPtr<IShape> shape = polygon.as<IShape>();
  // The engine object behind the interface, needed to look into the stored links without going
  // through the links object.
  auto* engineShape = ResolveProxy<CVTXObject, IShape>(shape.get());

  ComPtr<IPlugInLinks> links, again;
  ASSERT_EQ(shape->get_Links(links.put()), S_OK);
  shape->get_Links(again.put());
  EXPECT_EQ(links.get(), again.get());
  ComPtr<IShape> parent;
  links->get_Parent(parent.put());
  EXPECT_EQ(parent.get(), shape.get());

  LONG n = -1;
  ASSERT_EQ(links->get_Count(route.get(), &n), S_OK);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(links->put_Value(route.get(), bstr("Note").get(), Variant(int32_t{5})), S_OK);
  ASSERT_EQ(links->put_Value(route.get(), bstr("").get(), Variant(int32_t{6})), S_OK);  // no name: nothing
  links->get_Count(route.get(), &n);
  EXPECT_EQ(n, 1);
  Variant stored;
  // The key is the upper-case ProgID, an asterisk and the link name with its case kept:
  // Qelvar.Route and Note give QELVAR.ROUTE*Note.
  EXPECT_TRUE(engineShape->GetPlugInLinks().Lookup(Variant::fromCp1251("QELVAR.ROUTE*Note"), stored));
  Variant value;
  ASSERT_EQ(links->get_Value(route.get(), bstr("Note").get(), &value), S_OK);
  // The value comes back with the type it was stored with, not as text.
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, 5);

  VARIANT_BOOL yes = 0;
  links->Exists(route.get(), bstr("Note").get(), &yes);
  EXPECT_EQ(yes, VARIANT_TRUE);
  links->Remove(route.get(), bstr("Note").get(), &yes);
  EXPECT_EQ(yes, VARIANT_TRUE);
  // Removing the same link again is no error; it only reports VARIANT_FALSE.
  links->Remove(route.get(), bstr("Note").get(), &yes);
  EXPECT_EQ(yes, VARIANT_FALSE);
  links->get_Count(route.get(), &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(engineShape->GetPlugInLinks().GetCount(), 0u);

  // A plug-in not loaded in the document has no links and stores none; Nothing likewise.
  ComPtr<IPlugIn> stranger = platform::com::ComObject<Probe<3>>::create();
  // The stranger is a working IPlugIn that was not added to this document's set, so implementing
  // the interface alone does not allow it to store links.
  for (IPlugIn* p : {stranger.get(), static_cast<IPlugIn*>(nullptr)}) {
    links->put_Value(p, bstr("Note").get(), Variant(int32_t{1}));
    links->get_Count(p, &n);
    EXPECT_EQ(n, 0);
    // get_Value initializes its output without releasing it, so the test clears the old value
    // itself.
    value.clear();
    links->get_Value(p, bstr("Note").get(), &value);
    EXPECT_EQ(value.vt, VT_EMPTY);
  }
  EXPECT_EQ(engineShape->GetPlugInLinks().GetCount(), 0u);

  // The links object goes with its shape; links written through it stay on the shape.
  links->put_Value(route.get(), bstr("Kept").get(), Variant(int32_t{9}));
  ComPtr<IPlugInLinks> fresh;
  // Both automation objects are still held after this and must answer kDestroyed. engineShape is
  // not used any more from here on.
  shape->Delete();
  EXPECT_EQ(links->get_Count(route.get(), &n), kDestroyed);
  EXPECT_EQ(shape->get_Links(fresh.put()), kDestroyed);
}

TEST_F(PlugInObjects, RawSlots) {
  add("Qelvar.Route");
  LONG n = 0;
  // Seven slots belong to IUnknown and IDispatch, so the collection's own members start at 7: slot
  // 11 is get_Count and slot 13 is get_Parent.
  EXPECT_EQ(callSlot(plugIns.get(), 11, &n), S_OK);
  EXPECT_EQ(n, 1);
  IDocument* parent = nullptr;
  EXPECT_EQ(callSlot(plugIns.get(), 13, &parent), S_OK);
  EXPECT_EQ(parent, static_cast<IDocument*>(s.f.doc.get()));
  // The slot call returned a counted reference in a raw pointer, so it has to be released by hand.
  parent->Release();
}

}  // namespace
