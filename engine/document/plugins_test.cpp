/*
 * Exercises a document's plug-in set with small in-process COM probes standing in for plug-ins. A
 * probe looks up its behaviour in the shared `scripts` map under its upper-case name and appends
 * what was done to it to `calls` and the vectors beside it, so a test writes the script first,
 * acts on the set, then compares the record. The probe classes are registered once for the suite,
 * while the records, the registry list, the log and the document are reset before each test. One
 * test loads a plug-in from a shared library instead, and the last works on the links that shapes
 * keep for plug-ins.
 */
#include "engine/document/plugins.h"

#include "engine/document/document_testing.h"
#include "engine/document/vtx_wnd.h"
#include "platform/com/comobject.h"
#include "platform/com/registry.h"
#include "engine/document/utilities.h"
#include "platform/settings/store.h"
#include "platform/text/cp1251.h"
#include "platform/ui/handles.h"
#include "platform/ui/scheduler.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <QApplication>
#include <QPainter>

#include <cfenv>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace document_testing;
using platform::com::ComPtr;
using platform::com::Variant;
using namespace platform::settings;
namespace fs = std::filesystem;

namespace {

// What every probe plug-in does and what was done to it, by the name its class was made under.
struct Script {
  // The S_OK defaults matter because `scripts[name]` creates a missing entry on lookup, so a probe
  // without a script succeeds everywhere.
  HRESULT load = S_OK;
  HRESULT unload = S_OK;
  HRESULT info = S_OK;
  bool roundUpwardOnLoad = false;
};
std::map<std::string, Script> scripts;
// Entries read "NAME.Method" in call order across all probes, so comparing the vector also checks
// the order between plug-ins.
std::vector<std::string> calls;
// The painter each drawing call could reach through its HDC argument.
std::vector<QPainter*> paintersSeen;
// Filled together with paintersSeen and scrollsSeen, one entry per drawing call. Indexes into
// `calls` do not match these, since it also holds loads and unloads.
std::vector<CDRect> areasSeen;
std::vector<CPoint> scrollsSeen;

// N exists to make distinct classes: each value gets its own static `name`, which all instances of
// that class share.
template <int N>
class Probe : public IPlugIn {
 public:
  using Interfaces = platform::com::InterfaceTable<IPlugIn, platform::com::Via<IDispatch, IPlugIn>>;
  // registerProbe stores it in upper case, so tests must write "TEST.FAIL" and not "Test.Fail" as
  // the key into `scripts`.
  static inline std::string name;
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  // Records the call before choosing the result, so a failing load shows up too. The "(null)"
  // suffix means that a plain "NAME.Load" in an expectation also proves a document was passed.
  HRESULT Load(IDispatch* document) override {
    calls.push_back(name + ".Load" + (document ? "" : "(null)"));
    // The mode is deliberately left changed on return, so that a test can see whether the caller
    // puts it back.
    if (scripts[name].roundUpwardOnLoad) std::fesetround(FE_UPWARD);
    return scripts[name].load;
  }
  HRESULT Unload(LONG) override {
    calls.push_back(name + ".Unload");
    return scripts[name].unload;
  }
  HRESULT GetPlugInInfo(BSTR* n, BSTR* d) override {
    if (FAILED(scripts[name].info)) return scripts[name].info;
    // Both strings are in-out, so the old ones are freed before the pointers are overwritten or
    // they would leak. SysFreeString accepts a null string, but n and d themselves must point
    // somewhere.
    SysFreeString(*n);
    SysFreeString(*d);
    *n = platform::com::bstrFromCp1251(name + " name");
    *d = platform::com::bstrFromCp1251(name + " description");
    return S_OK;
  }
  HRESULT Configure() override { return S_OK; }
  HRESULT OnLink(IDispatch*, BSTR, VARIANT) override { return S_OK; }
  HRESULT BeforeDraw(LONG hdc, double l, double t, double r, double b, LONG sx, LONG sy) override {
    return draw("BeforeDraw", hdc, l, t, r, b, sx, sy);
  }
  HRESULT AfterDraw(LONG hdc, double l, double t, double r, double b, LONG sx, LONG sy) override {
    return draw("AfterDraw", hdc, l, t, r, b, sx, sy);
  }

 private:
  // Shared by both hooks. The painter is looked up here, during the call, because the handle stops
  // resolving once its owner is gone.
  HRESULT draw(const char* what, LONG hdc, double l, double t, double r, double b, LONG sx, LONG sy) {
    calls.push_back(name + "." + what);
    paintersSeen.push_back(VTXPainterFromHDC(hdc));
    areasSeen.push_back({l, t, r, b});
    scrollsSeen.push_back({sx, sy});
    return E_FAIL;  // a failing hook changes nothing
  }
};

// A map window as hosts make it, with nothing of its own to prepare.
class PlainWnd : public CVTXWnd {
 public:
  using CVTXWnd::CVTXWnd;
  void PrepareDC(QPainter&) override {}
};

template <int N>
void registerProbe(const std::string& progId) {
  // Must be set before an instance is used, since every recording method reads it.
  Probe<N>::name = platform::text::upper(progId);
  CLSID clsid = platform::com::guid("6C1E0000-0000-4000-8000-000000000000");
  // Gives each probe its own CLSID by shifting the first field: N = 3 yields
  // 6C1E0003-0000-4000-8000-000000000000.
  clsid.Data1 += N;
  ASSERT_EQ(platform::com::registerClassObject(clsid, platform::com::ClassFactory<Probe<N>>::create().get(), progId),
            S_OK);
}

RegKey plugInsKey() { return RegKey(Store::user(), Hive::CurrentUser, VTXGlobalNS::kPlugInsKey); }

std::vector<std::string> logged() {
  std::vector<std::string> out;
  const CVTXLogs& logs = GetCOMApplication().GetAllLogs();
  // Only messages of class lmError are returned, so other log entries cannot upset the exact
  // comparisons in the tests.
  for (std::size_t i = 0; i < logs.GetCount(); ++i)
    if (logs.GetAt(i).GetClass() == lmError) out.push_back(logs.GetAt(i).GetMsg());
  return out;
}

// Keeps the set's own iteration order, so tests compare an ordered list and not just membership.
std::vector<std::string> loaded(const CVTXPlugInsSet& set) {
  std::vector<std::string> out;
  auto pos = set.GetStartPosition();
  std::string progId;
  while (set.GetNext(pos, progId)) out.push_back(progId);
  return out;
}

struct PlugIns : ::testing::Test {
  static void SetUpTestSuite() {
    platform::ui::ensureWidgetsApp();
    useProcessSettings();
    registerProbe<1>("Test.A");
    registerProbe<2>("Test.B");
    registerProbe<3>("Test.C");
    registerProbe<4>("Test.D");
    registerProbe<5>("my.plugin");
    registerProbe<6>("Test.Fail");
    registerProbe<7>("Test.Upward");
  }
  Fixture f;
  CVTXPlugInsSet& set() { return f.doc->GetPlugInsSet(); }
  void SetUp() override {
    // Drops the list a previous test wrote, which EvInitCompleted would otherwise load again.
    plugInsKey().removeTree();
    scripts.clear();
    calls.clear();
    paintersSeen.clear();
    areasSeen.clear();
    scrollsSeen.clear();
    GetCOMApplication().GetAllLogs().Clear();
    f.doc->Reset();
  }
  // Ends the set while the document in `f` still exists. Whatever the probes record here is
  // cleared by the next SetUp.
  void TearDown() override { set().Terminate(); }
};

}  // namespace

TEST_F(PlugIns, TheRegistryListDecidesWhatLoads) {
  const RegKey key = plugInsKey();
  key.writeText("Test.B", "");
  key.writeText("Test.A", "0");
  key.writeNumber("Test.C", 1);
  key.writeText("Test.D", "yes");
  // This value ends the reading of the list, so Test.Upward, written after it, stays out although
  // the same empty text lets Test.B in. Test.B and Test.D come earlier and are kept.
  key.writeText("my.plugin", std::string(1100, 'x'));
  key.writeText("Test.Upward", "");
  f.doc->EvInitCompleted();
  EXPECT_EQ(loaded(set()), (std::vector<std::string>{"TEST.B", "TEST.D"}))
      << "\"0\" keeps one out, a number is ignored, over-long data ends the list";
  EXPECT_EQ(calls, (std::vector<std::string>{"TEST.B.Load", "TEST.D.Load"}));

  // Initialize starts from nothing: what was loaded is unloaded first.
  calls.clear();
  // The registry is unchanged, so the same two come back. Both unloads are expected before the
  // first load, not a reload one by one.
  EXPECT_TRUE(set().Initialize());
  EXPECT_EQ(calls, (std::vector<std::string>{"TEST.B.Unload", "TEST.D.Unload", "TEST.B.Load", "TEST.D.Load"}));

  calls.clear();
  f.doc->EvBeforeTerm();
  EXPECT_EQ(set().GetCount(), 0u);
  EXPECT_EQ(calls, (std::vector<std::string>{"TEST.B.Unload", "TEST.D.Unload"}));
}

TEST_F(PlugIns, AddLoadsOnceAndLogsWhatCannotBeMade) {
  EXPECT_TRUE(set().Add("MY.PLUGIN"));
  // Differs from the first name only in case. It still reports success, but the single recorded
  // Load shows that no second instance was loaded.
  EXPECT_TRUE(set().Add("my.PlugIn"));
  EXPECT_EQ(calls, std::vector<std::string>{"MY.PLUGIN.Load"});
  EXPECT_TRUE(set()["My.Plugin"]);

  EXPECT_FALSE(set().Add("No.Such.PlugIn"));
  EXPECT_EQ(logged(), std::vector<std::string>{"Cannot create an instance of the object NO.SUCH.PLUGIN."});
  EXPECT_EQ(set().GetCount(), 1u);
  // Removing a name that is not in the set reports false.
  EXPECT_FALSE(set().Remove("No.Such.PlugIn"));
}

TEST_F(PlugIns, AFailedLoadIsLoggedAndTheUnloadStillComes) {
  scripts["TEST.FAIL"].load = E_FAIL;
  scripts["TEST.FAIL"].unload = E_NOTIMPL;
  // An error from Load does not keep the plug-in out: Add returns true and the entry stays, which
  // is why Remove later has something to unload.
  EXPECT_TRUE(set().Add("Test.Fail"));
  EXPECT_EQ(loaded(set()), std::vector<std::string>{"TEST.FAIL"});
  ASSERT_EQ(logged().size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test. The text inside
  // the parentheses is left open; 80004005 is E_FAIL.
  EXPECT_EQ(logged()[0].rfind("TEST.FAIL::Link - Error 80004005 (", 0), 0u) << logged()[0];

  // A failing Unload is logged, here as 80004001 for E_NOTIMPL, yet the plug-in still leaves the
  // set.
  EXPECT_TRUE(set().Remove("test.fail"));
  EXPECT_EQ(calls, (std::vector<std::string>{"TEST.FAIL.Load", "TEST.FAIL.Unload"}));
  ASSERT_EQ(logged().size(), 2u);
  EXPECT_EQ(logged()[1].rfind("TEST.FAIL::UnLink - Error 80004001 (", 0), 0u) << logged()[1];
  EXPECT_EQ(set().GetCount(), 0u);
}

TEST_F(PlugIns, APlugInCannotChangeTheEnginesRounding) {
  scripts["TEST.UPWARD"].roundUpwardOnLoad = true;
  // Checked first, because the comparison at the end proves nothing unless the mode was to-nearest
  // before the load.
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_TRUE(set().Add("Test.Upward"));
  EXPECT_EQ(calls, std::vector<std::string>{"TEST.UPWARD.Load"});
  // The recorded Load shows the probe did run and switch to upward rounding, so to-nearest here
  // means the mode was restored around the call.
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

TEST_F(PlugIns, ALibraryPlugInLoadsFromItsRegistrationAndAnUnsafeCopyIsRefused) {
  const std::string command = std::string(COMREG_PATH) + " " + TEST_PLUGIN_PATH + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_TRUE(set().Add("QelvarTest.PlugIn"));
  void* library = nullptr;
  // Gives a handle for dlsym to reach the library's exported counter. A count of 1 shows that this
  // is the same loaded image the set used.
  ASSERT_EQ(platform::com::loadServerLibrary(TEST_PLUGIN_PATH, &library), S_OK);
  const auto loads = reinterpret_cast<int (*)()>(dlsym(library, "QelvarTestPlugInLoads"));
  ASSERT_NE(loads, nullptr);
  EXPECT_EQ(loads(), 1);
  EXPECT_TRUE(set().Remove("QelvarTest.PlugIn"));

  // The same class, now served from a copy that others may write to.
  const fs::path copy = fs::temp_directory_path() / ("plugin_copy_" + std::to_string(::getpid()) + ".so");
  fs::copy_file(TEST_PLUGIN_PATH, copy, fs::copy_options::overwrite_existing);
  ::chmod(copy.c_str(), 0664);
  // Follows the registration from ProgID to CLSID, then replaces the path under InprocServer32, so
  // the unchanged ProgID now leads to the copy.
  std::string clsidText;
  ASSERT_EQ(RegKey(Store::user(), Hive::ClassesRoot, "QelvarTest.PlugIn\\CLSID").readText("", clsidText), Status::Ok);
  RegKey(Store::user(), Hive::ClassesRoot, "CLSID\\" + clsidText + "\\InprocServer32").writeText("", copy.string());
  EXPECT_FALSE(set().Add("QelvarTest.PlugIn"));
  EXPECT_EQ(logged(), std::vector<std::string>{"Cannot create an instance of the object QELVARTEST.PLUGIN."});
  // The original library did not step in for the refused copy: its counter has not moved.
  EXPECT_EQ(loads(), 1);
  fs::remove(copy);
  std::system((std::string(COMREG_PATH) + " -u " + TEST_PLUGIN_PATH + " >/dev/null 2>&1").c_str());
}

TEST_F(PlugIns, EveryMapWindowPaintRunsTheHooksInProgIdOrder) {
  // Written in the order B, A, so that A before B in the expected calls cannot come from the order
  // of the registry list.
  plugInsKey().writeText("Test.B", "");
  plugInsKey().writeText("Test.A", "");
  f.doc->EvInitCompleted();
  f.doc->SetArea({0, 0, 2, 2});
  platform::ui::FakeScheduler scheduler;
  {
    PlainWnd wnd(f.doc.get(), nullptr, &scheduler);
    wnd.resize(200, 150);
    wnd.show();
    QApplication::processEvents();
    // Showing the window may already have painted and run the hooks. The records are cleared so
    // that only the repaint below is counted.
    calls.clear();
    paintersSeen.clear();
    areasSeen.clear();
    wnd.Invalidate(nullptr, true);
    // repaint() paints before it returns, unlike update(), so the hooks have run by the next line.
    wnd.Viewport()->repaint();
    ASSERT_EQ(calls, (std::vector<std::string>{"TEST.A.BeforeDraw", "TEST.B.BeforeDraw", "TEST.A.AfterDraw",
                                               "TEST.B.AfterDraw"}));
    for (QPainter* p : paintersSeen) EXPECT_NE(p, nullptr) << "the HDC names the painter in use";
    // The first entry comes from a BeforeDraw and the last from an AfterDraw, so both hooks must
    // be told the same area.
    EXPECT_EQ(areasSeen.front(), areasSeen.back());
    EXPECT_LT(areasSeen.front().left, 0) << "the area drawn, grown beyond the window";
    EXPECT_EQ(scrollsSeen.front(), (CPoint{0, 0}));
    wnd.hide();
  }
  // The window was destroyed at the end of the block, so the document is given a null view.
  f.doc->SetView(nullptr);
}

TEST_F(PlugIns, TheHdcOfADrawingCallResolvesOnlyDuringIt) {
  ASSERT_TRUE(set().Add("Test.A"));
  QImage image(10, 10, QImage::Format_RGB32);
  std::uint32_t id = 0;
  {
    QPainter painter(&image);
    const platform::ui::PainterHandle handle(painter);
    // Copied out because the id is tried again after the handle and its painter have gone out of
    // scope.
    id = handle.id();
    set().BeforeDraw(id, {0, 0, 1, 1}, {3, 4});
    EXPECT_EQ(paintersSeen, std::vector<QPainter*>{&painter});
    EXPECT_EQ(scrollsSeen, std::vector<CPoint>{(CPoint{3, 4})});
  }
  // Once the handle is gone its id gives null instead of a pointer to the dead painter.
  EXPECT_EQ(VTXPainterFromHDC(static_cast<std::int32_t>(id)), nullptr);
}

TEST_F(PlugIns, LinksLiveInTheShapesMapUnderTheUpperCaseProgId) {
  ASSERT_TRUE(set().Add("my.plugin"));
  ASSERT_TRUE(set().Add("Test.A"));
  // These pointers hold their own references, so `mine` can still be passed in after the plug-in
  // is removed from the set further down.
  ComPtr<IPlugIn> mine = set()["my.plugin"];
  ComPtr<IPlugIn> other = set()["Test.A"];
  CVTXLayer* layer = f.doc->CreateLayer(-1);
  CVTXObject* shape = addRect(rectClass(layer, 0x808080), {0, 0, 1, 1});
  // Cleared after the layer and shape are made, so that the flag tells only about the links.
  f.holder.changed = false;

  {
    CVTXContentsPackage package(shape);
    package.PutLink(mine.get(), "", Variant(int32_t{5}));
    EXPECT_EQ(shape->GetPlugInLinks().GetCount(), 0u) << "an empty link name changes nothing";
    EXPECT_FALSE(f.holder.changed);

    package.PutLink(mine.get(), "Note", Variant::fromCp1251("hello"));
    package.PutLink(mine.get(), "B", Variant(int32_t{2}));
    package.PutLink(mine.get(), "A", Variant(int32_t{1}));
    package.PutLink(other.get(), "Note", Variant(int32_t{9}));
    EXPECT_TRUE(f.holder.changed);
    Variant stored;
    // The key is the upper-case ProgID, an asterisk and the link name in its own case.
    EXPECT_TRUE(shape->GetPlugInLinks().Lookup(Variant::fromCp1251("MY.PLUGIN*Note"), stored));
    EXPECT_EQ(package.GetCountForModule(mine.get()), 3u);
    EXPECT_EQ(package.GetCountForModule(other.get()), 1u);
  }

  // A package made again from the shape sees the same links.
  CVTXContentsPackage again(shape);
  ASSERT_EQ(again.GetModulesCount(), 2u);
  CVTXPlugInContent* entry = again.GetModule("My.PlugIn");
  ASSERT_NE(entry, nullptr);
  Variant value;
  // Links are indexed by name and not by order of entry: put as Note, B, A, they read A, B, Note
  // at 0, 1, 2. Index 3 is past the end and gives an empty name and an empty value.
  EXPECT_EQ(entry->GetLinkNameParam(0, value), "A");
  EXPECT_EQ(value.lVal, 1);
  EXPECT_EQ(entry->GetLinkNameParam(1, value), "B");
  EXPECT_EQ(entry->GetLinkNameParam(3, value), "");
  EXPECT_EQ(value.type(), VT_EMPTY);
  again.GetLink(mine.get(), "Note", value);
  EXPECT_EQ(platform::com::bstrToCp1251(value.bstrVal), "hello");
  EXPECT_TRUE(again.ExistsLink(mine.get(), "B"));

  EXPECT_TRUE(again.RemoveLink(mine.get(), "B"));
  // Only the first removal reports true; the link is then gone from the shape's own map as well.
  EXPECT_FALSE(again.RemoveLink(mine.get(), "B"));
  EXPECT_FALSE(shape->GetPlugInLinks().Lookup(Variant::fromCp1251("MY.PLUGIN*B"), value));

  // Attributes come from the loaded plug-in; one that is gone answers with its ProgID.
  EXPECT_TRUE(entry->QueryAttributes());
  // The text comes from the probe's GetPlugInInfo, which appends " name" to the ProgID.
  EXPECT_EQ(entry->GetModuleName(), "MY.PLUGIN name");
  set().Remove("my.plugin");
  EXPECT_FALSE(entry->QueryAttributes());
  EXPECT_EQ(entry->GetModuleName(), "MY.PLUGIN");
  EXPECT_EQ(again.GetCountForModule(mine.get()), 0u) << "a plug-in no longer loaded has no links here";

  // A key that is not text belongs to no plug-in.
  shape->GetPlugInLinks().SetAt(Variant(int32_t{7}), Variant(int32_t{7}));
  CVTXContentsPackage third(shape);
  // The two are MY.PLUGIN and TEST.A. Links stay in the shape when their plug-in is unloaded, so
  // MY.PLUGIN still counts, while the numeric key adds nothing.
  EXPECT_EQ(third.GetModulesCount(), 2u);
}
