/*
 * Exercises the control through its COM interfaces as a host would, against libraries that a
 * separate comreg process has registered in a temporary settings file. Registration comes first,
 * because every test then creates its control by class id from that store. Each test starts with a
 * new control that has no window; activate() gives it one inside a host widget, and tests of rules
 * that hold earlier call it late or not at all. Input is checked by swapping in a window object
 * that writes down what its sink receives. The main window handle is shared between controls, so
 * it is reset after each test.
 */
#include "control/control_strings.h"
#include "control/hosted_control.h"
#include "control/lineforge_activex.h"
#include "control/lineforge_control.h"
#include "engine/document/document.h"
#include "engine/document/vtx_wnd.h"
#include "platform/com/bstr.h"
#include "platform/com/registry.h"
#include "platform/com/server.h"
#include "platform/com/typeinfo.h"
#include "platform/settings/store.h"
#include "platform/ui/handles.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using platform::com::ComObject;
using platform::com::ComPtr;

// At 96 dpi one device pixel is one millimetre of the document.
constexpr double kMillimetreScale = 96 * 39.37007874015748 / 1000;

// Binary mode keeps the bytes as stored. A file that can't be opened yields an empty string, not
// an error.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the registration tool through the shell with its output discarded. The result is the tool's
// exit code, or -1 when it did not exit normally, so 0 means that it ran to its end and succeeded.
int comreg(const std::string& arguments) {
  const int status = std::system((std::string(COMREG_PATH) + " " + arguments + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A window object that records what the map window's sink is told.
class RecordingWindowImpl : public IWindow, public IWindowSink {
 public:
  using Interfaces = platform::com::InterfaceTable<IWindow, platform::com::Via<IDispatch, IWindow>, IWindowSink>;
  // Borrowed from the maker, which sets it right after creating the object; the sink methods write
  // through it without a check.
  std::vector<std::string>* calls = nullptr;

  // The IWindow half exists only so that the map window accepts this object. Its methods refuse,
  // while the sink methods further down do the recording.
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT get_Handle(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Center(IPoint**) override { return E_NOTIMPL; }
  HRESULT put_Center(IPoint*) override { return E_NOTIMPL; }
  HRESULT get_Left(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Top(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Width(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Height(LONG*) override { return E_NOTIMPL; }
  HRESULT get_ScrollX(LONG*) override { return E_NOTIMPL; }
  HRESULT get_ScrollY(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Application(IApplication**) override { return E_NOTIMPL; }
  HRESULT get_Parent(IDocument**) override { return E_NOTIMPL; }
  HRESULT SetCursor(LONG) override { return E_NOTIMPL; }
  HRESULT Update() override { return E_NOTIMPL; }
  HRESULT CreateTimer(LONG, LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT KillTimer(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }

  // Writes one line per event, such as "LButtonDown 5 0.110000 0.070000". The format has to stay
  // in step with point(), which builds the expected lines, because the test compares them as text.
  HRESULT mouse(const char* name, ULONG f, double x, double y) {
    char b[128];
    std::snprintf(b, sizeof b, "%s %lu %.6f %.6f", name, static_cast<unsigned long>(f), x, y);
    calls->push_back(b);
    return S_OK;
  }
  // Records the key code, the repeat count and the flags, with the flags in hex: an auto-repeated
  // F1 becomes "KeyDown 112 1 0x4000".
  HRESULT key(const char* name, LONG c, LONG r, LONG f) {
    char b[128];
    std::snprintf(b, sizeof b, "%s %ld %ld 0x%lx", name, static_cast<long>(c), static_cast<long>(r),
                  static_cast<long>(f));
    calls->push_back(b);
    return S_OK;
  }
  HRESULT LButtonDown(ULONG f, double x, double y) override { return mouse("LButtonDown", f, x, y); }
  HRESULT LButtonUp(ULONG f, double x, double y) override { return mouse("LButtonUp", f, x, y); }
  HRESULT LButtonDblClk(ULONG f, double x, double y) override { return mouse("LButtonDblClk", f, x, y); }
  HRESULT RButtonDown(ULONG f, double x, double y) override { return mouse("RButtonDown", f, x, y); }
  HRESULT RButtonUp(ULONG f, double x, double y) override { return mouse("RButtonUp", f, x, y); }
  HRESULT RButtonDblClk(ULONG f, double x, double y) override { return mouse("RButtonDblClk", f, x, y); }
  HRESULT MouseMove(ULONG f, double x, double y) override { return mouse("MouseMove", f, x, y); }
  // Resize and Timer succeed without leaving a line, so layout changes during activation don't
  // disturb the expected list of input events.
  HRESULT Resize(LONG, LONG) override { return S_OK; }
  HRESULT Timer(LONG) override { return S_OK; }
  HRESULT KeyDown(LONG c, LONG r, LONG f) override { return key("KeyDown", c, r, f); }
  HRESULT KeyUp(LONG c, LONG r, LONG f) override { return key("KeyUp", c, r, f); }
};

// Stands in for the engine's maker while one test runs. All objects it makes write to the same
// list, which keeps events in the order they arrived.
class RecordingMaker : public WindowObjectMaker {
 public:
  std::vector<std::string> calls;
  // The window keeps its object without a count: the maker holds it.
  std::vector<ComPtr<IWindow>> made;
  IWindow* MakeWindowObject(CVTXWnd&) override {
    auto* object = ComObject<RecordingWindowImpl>::createInstance();
    object->calls = &calls;
    made.emplace_back(static_cast<IWindow*>(object));
    return object;
  }
  // Nothing to do when a window lets go of its object: the entry in made keeps it alive until the
  // maker itself is destroyed.
  void DropWindowObject(IWindow*) override {}
};

// Counts the mouse events that reach the widgets it watches.
class MouseCounter : public QObject {
 public:
  int mouseEvents = 0;
  // Returning false lets the event go on to the widget, so watching does not change how it is
  // handled.
  bool eventFilter(QObject*, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick ||
        t == QEvent::MouseMove)
      ++mouseEvents;
    return false;
  }
};

// Builds the line that RecordingWindowImpl::mouse writes for the same event. Six decimals on both
// sides absorb tiny rounding differences in the document coordinates.
std::string point(const char* name, unsigned flags, const CDPoint& p) {
  char b[128];
  std::snprintf(b, sizeof b, "%s %u %.6f %.6f", name, flags, p.x, p.y);
  return b;
}

// Both libraries registered in a settings store of the test's own, by comreg as a real process.
class Control : public ::testing::Test {
 protected:
  // The order matters: the variable must be set before comreg runs, because the child process
  // inherits it and writes to that file. The process id in the directory name keeps test runs
  // going on at the same time apart.
  static void SetUpTestSuite() {
    platform::ui::ensureWidgetsApp();
    dir_ = fs::temp_directory_path() / ("control_test_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    setenv("QELVAR_SETTINGS_FILE", (dir_ / "settings.ini").c_str(), 1);
    ASSERT_EQ(comreg(VTX_PATH), 0);
    ASSERT_EQ(comreg(VTXAX_PATH), 0);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // Both pointers refer to the same control, one through its automation interface and one through
  // its hosting interface. Each holds a count, so a test that wants the control gone must clear
  // both.
  void SetUp() override {
    ASSERT_EQ(CoCreateInstance(CLSID_LineforgeControl, nullptr, CLSCTX_INPROC_SERVER, IID_ILineforgeControl,
                               control.putVoid()),
              S_OK);
    ASSERT_EQ(control->QueryInterface(IQtHostedControl::iid, hosted.putVoid()), S_OK);
  }
  // The handle outlives any single control. Without the reset, a later test could start with the
  // handle of a widget that no longer exists.
  void TearDown() override { HostMainWindowHandle() = 0; }

  // The control's window is created inside the host before the host is shown, with a rectangle
  // that fills it exactly.
  void activate() {
    host = std::make_unique<QWidget>();
    host->resize(640, 480);
    ASSERT_EQ(hosted->Activate(host.get(), QRect(0, 0, 640, 480)), S_OK);
    host->show();
  }
  // Reaches members outside the interfaces, such as MapWindow(). The downcast holds because
  // SetUp() creates this very class.
  CLineforgeControl& impl() { return *static_cast<CLineforgeControl*>(hosted.get()); }

  static fs::path dir_;
  // Members are destroyed in reverse order, so both interface pointers are released before the
  // host widget that contains the control's window.
  std::unique_ptr<QWidget> host;
  ComPtr<ILineforgeControl> control;
  ComPtr<IQtHostedControl> hosted;
};
fs::path Control::dir_;

// Reads the settings file directly for the registration done by the suite setup, then checks that
// the COM lookups work from the same entries.
TEST_F(Control, RegistrationWritesBothLibrariesKeysAndUnregisteringRemovesThem) {
  const std::string store = readFile(dir_ / "settings.ini");
  for (const char* expected : {"LineforgeActiveX.LineforgeControl", "LineforgeActiveX.LineforgePropertyPage",
                               "131473", "Lineforge Control Class", "Lineforge ActiveX Property Page",
                               "2C4E9F52-1D5B-4533-AE85-1E807C5760E3", "85E1D6C8-6FF8-4DA9-AA77-B6E1437F20BA"}) {
    EXPECT_NE(store.find(expected), std::string::npos) << expected;
  }
  std::string text;
  EXPECT_EQ(platform::com::readClassesRootText("CLSID\\{DD627126-B587-4097-A987-3EBFE4A1CC31}\\MiscStatus\\1", "", text), S_OK);
  EXPECT_EQ(text, "131473");
  platform::com::readClassesRootText("CLSID\\{DD627126-B587-4097-A987-3EBFE4A1CC31}\\ToolboxBitmap32", "", text);
  EXPECT_EQ(text, std::string(VTXAX_PATH) + ", 102");

  // Both type libraries load; each library's getter answers only its own id.
  ComPtr<ITypeLib> own, engine;
  EXPECT_EQ(LoadRegTypeLib(LIBID_LineforgeActiveX, 1, 0, 0, own.put()), S_OK);
  EXPECT_EQ(LoadRegTypeLib(LIBID_LineforgeFoundation, 1, 0, 0, engine.put()), S_OK);
  EXPECT_NE(own.get(), engine.get());
  using GetTypeLib = HRESULT (*)(REFGUID, ITypeLib**);
  // Each library is asked for the other's type library id. A getter that ignored its argument
  // would succeed here and fail the test.
  for (const auto& [path, foreign] : {std::pair{VTXAX_PATH, LIBID_LineforgeFoundation}, std::pair{VTX_PATH, LIBID_LineforgeActiveX}}) {
    void* handle = nullptr;
    ASSERT_EQ(platform::com::loadServerLibrary(path, &handle), S_OK);
    auto getter = reinterpret_cast<GetTypeLib>(dlsym(handle, "DllGetTypeLib"));
    ComPtr<ITypeLib> none;
    EXPECT_EQ(getter(foreign, none.put()), TYPE_E_LIBNOTREGISTERED) << path;
  }

  CLSID byProgId{};
  EXPECT_EQ(CLSIDFromProgID(u"LineforgeActiveX.LineforgeControl", &byProgId), S_OK);
  EXPECT_EQ(byProgId, CLSID_LineforgeControl);

  // Unregistering both, in a copy of the store, leaves none of their keys.
  const fs::path copy = dir_ / "unregister.ini";
  // The other tests still need the suite's registration, so removal is tried on a copy. Putting
  // the variable in front of the command changes it for that child process only.
  fs::copy_file(dir_ / "settings.ini", copy, fs::copy_options::overwrite_existing);
  const std::string env = "QELVAR_SETTINGS_FILE=" + copy.string() + " ";
  ASSERT_EQ(std::system((env + COMREG_PATH + " -u " + VTXAX_PATH + " >/dev/null 2>&1").c_str()), 0);
  ASSERT_EQ(std::system((env + COMREG_PATH + " -u " + VTX_PATH + " >/dev/null 2>&1").c_str()), 0);
  const std::string after = readFile(copy);
  // Short fragments of the names and ids catch leftovers in any key or value, not just in the keys
  // that registration is known to write.
  for (const char* gone : {"Lineforge", "DD627126", "E5762865", "2C4E9F52", "85E1D6C8"}) {
    EXPECT_EQ(after.find(gone), std::string::npos) << gone << "\n" << after;
  }
}

// Fetches the document by dispatch id, by its getter and by its IE alias, and compares pointers:
// all three must lead to one object, not to equal copies. The window is compared through its
// getter and alias.
TEST_F(Control, DocumentAndWindowAreReachedLateBoundAndThroughTheirAliases) {
  activate();
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(control->QueryInterface(IID_IDispatch, dispatch.putVoid()), S_OK);
  platform::com::Variant result;
  DISPPARAMS none{};
  ASSERT_EQ(dispatch->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  ComPtr<IDocument> late, early, alias;
  ASSERT_EQ(result.pdispVal->QueryInterface(IID_IDocument, late.putVoid()), S_OK);
  control->get_Document(early.put());
  control->get_DocumentIE(alias.put());
  EXPECT_EQ(late.get(), early.get());
  EXPECT_EQ(alias.get(), early.get());
  ComPtr<IWindow> window, windowAlias;
  EXPECT_EQ(control->get_Window(window.put()), S_OK);
  EXPECT_EQ(control->get_WindowIE(windowAlias.put()), S_OK);
  EXPECT_EQ(window.get(), windowAlias.get());
}

// Compiled callers depend on the slot and late-bound callers on the id, so changing either breaks
// existing hosts. Slots start at 7 because IUnknown takes the first three and IDispatch the next
// four.
TEST_F(Control, MembersKeepTheirSlotsAndDispatchIds) {
  struct Member {
    const char* name;
    INVOKEKIND kind;
    int slot;
    DISPID id;
  } members[] = {{"BorderStyle", INVOKE_PROPERTYPUT, 7, -504},  {"BorderStyle", INVOKE_PROPERTYGET, 8, -504},
                 {"Enabled", INVOKE_PROPERTYPUT, 9, -514},      {"Enabled", INVOKE_PROPERTYGET, 10, -514},
                 {"Document", INVOKE_PROPERTYGET, 11, 1},       {"MainWindowHandle", INVOKE_PROPERTYGET, 12, 2},
                 {"MainWindowHandle", INVOKE_PROPERTYPUT, 13, 2}, {"Window", INVOKE_PROPERTYGET, 14, 3},
                 {"DocumentIE", INVOKE_PROPERTYGET, 15, 4},     {"WindowIE", INVOKE_PROPERTYGET, 16, 5},
                 {"AboutBox", INVOKE_FUNC, 17, -552}};
  ComPtr<ITypeLib> library;
  ASSERT_EQ(LoadRegTypeLib(LIBID_LineforgeActiveX, 1, 0, 0, library.put()), S_OK);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(library->GetTypeInfoOfGuid(IID_ILineforgeControl, info.put()), S_OK);
  std::vector<std::string> seen;
  // Walks the type information until the index runs past the last function. Comparing the whole
  // list then catches added, missing and reordered members alike.
  for (UINT i = 0;; ++i) {
    FUNCDESC* f = nullptr;
    if (FAILED(info->GetFuncDesc(i, &f))) break;
    BSTR name = nullptr;
    UINT count = 0;
    info->GetNames(f->memid, &name, 1, &count);
    // oVft is a byte offset, so dividing by the pointer size gives the slot: with 8-byte pointers,
    // 56 becomes 7. Adopting the name hands its memory to Bstr, which frees it.
    seen.push_back(platform::com::Bstr::adopt(name).utf8() + " " + std::to_string(f->invkind) + " " +
                   std::to_string(f->oVft / static_cast<int>(sizeof(void*))) + " " + std::to_string(f->memid));
    info->ReleaseFuncDesc(f);
  }
  std::vector<std::string> expected;
  for (const Member& m : members)
    expected.push_back(std::string(m.name) + " " + std::to_string(m.kind) + " " + std::to_string(m.slot) + " " +
                       std::to_string(m.id));
  EXPECT_EQ(seen, expected);

  // Late-bound calls by these ids reach the members.
  activate();
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(control->QueryInterface(IID_IDispatch, dispatch.putVoid()), S_OK);
  platform::com::Variant raised(int32_t{2});
  DISPID named = DISPID_PROPERTYPUT;
  // A property put passes its new value as a named argument with the id DISPID_PROPERTYPUT, hence
  // one argument and one name. The value 2 is bsRaised, as the getter confirms below.
  DISPPARAMS put{&raised, &named, 1, 1};
  ASSERT_EQ(dispatch->Invoke(-504, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
  BorderStyleEnum style = bsFlat;
  control->get_BorderStyle(&style);
  EXPECT_EQ(style, bsRaised);
  DISPPARAMS none{};
  platform::com::Variant document, alias, window, windowAlias;
  dispatch->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &document, nullptr, nullptr);
  dispatch->Invoke(4, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &alias, nullptr, nullptr);
  dispatch->Invoke(3, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &window, nullptr, nullptr);
  dispatch->Invoke(5, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &windowAlias, nullptr, nullptr);
  ASSERT_EQ(document.vt, VT_DISPATCH);
  ASSERT_EQ(window.vt, VT_DISPATCH);
  EXPECT_EQ(document.pdispVal, alias.pdispVal);
  EXPECT_EQ(window.pdispVal, windowAlias.pdispVal);
  // Guards against ids 1 and 3 both leading to the same object, which the two alias checks alone
  // would not notice.
  EXPECT_NE(document.pdispVal, window.pdispVal);
}

// Resizes the hosted window and compares the map window with the frame's contents rectangle, the
// area left inside the border. That rectangle is relative to the frame, so the offset of 10 in the
// last case moves the frame but not the map window within it.
TEST_F(Control, TheMapWindowFillsTheFrameAfterEachResize) {
  activate();
  QWidget* frame = hosted->Window();
  ASSERT_NE(frame, nullptr);
  for (const QRect& r : {QRect(0, 0, 640, 480), QRect(0, 0, 300, 200), QRect(10, 10, 800, 600)}) {
    hosted->SetRect(r);
    EXPECT_EQ(frame->geometry(), r);
    EXPECT_EQ(impl().MapWindow()->geometry(), static_cast<QFrame*>(frame)->contentsRect());
  }
  // Flat: the map window covers the whole frame.
  control->put_BorderStyle(bsFlat);
  // The last rectangle was 800 by 600 at (10, 10). With no border left, the map window takes that
  // full size from the frame's own origin, (0, 0).
  EXPECT_EQ(impl().MapWindow()->geometry(), QRect(0, 0, 800, 600));
  // A hidden host still gives the map window its size at once: the host sets its first view from it.
  host->hide();
  // Qt holds back resize events for hidden widgets until they are shown, so a size taken only from
  // such events would still be the old one here.
  hosted->SetRect(QRect(0, 0, 806, 869));
  EXPECT_EQ(impl().MapWindow()->GetWindowSize().cx, 806);
  EXPECT_EQ(impl().MapWindow()->GetWindowSize().cy, 869);
}

// Sends Qt events to the viewport and compares what the window sink receives with expected lines
// in document units. This covers the scroll offset, the button and modifier flags, the key codes
// and the order of calls.
TEST_F(Control, MouseAndKeysReachTheWindowSinkAsDocumentPointsAndFlags) {
  RecordingMaker maker;
  WindowObjectMaker* const engineMaker = CVTXWnd::GetWindowObjectMaker();
  // The window asks for its object when it is made, so the recorder has to be in place before
  // activate(). The engine's maker is kept so that it can be put back for later tests.
  CVTXWnd::SetWindowObjectMaker(&maker);
  activate();
  control->put_BorderStyle(bsFlat);
  CControlMapWnd* map = impl().MapWindow();
  CVTXDocumentCOM* doc = map->GetCOMDocument();
  ASSERT_TRUE(map->GetInterface());
  // At one millimetre per pixel, an area of 2 by 1.5 covers 2000 by 1500 pixels. That is larger
  // than the 640 by 480 window, which leaves room to scroll.
  doc->SetArea({0, 0, 2, 1.5});
  doc->SetScale(kMillimetreScale);
  doc->SetScrollPos({0.1, 0.05}, true);
  // A scroll position of 0.1 and 0.05 is 100 and 50 millimetres, and so 100 and 50 pixels at this
  // scale. The expected point below relies on these numbers.
  ASSERT_EQ(map->GetScrollPosition(), (CPoint{100, 50}));
  QWidget* viewport = map->Viewport();
  MouseCounter aroundTheMap;
  host->installEventFilter(&aroundTheMap);
  hosted->Window()->installEventFilter(&aroundTheMap);
  // The events arrive at client pixel (10, 20). Adding the scroll offset (100, 50) gives the
  // device point (110, 70), which is then converted to document units.
  const CDPoint at = doc->DCToDoc(CPoint{110, 70});
  const QPointF client(10, 20);
  auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Sent straight to the viewport and handled before the call returns, so no event loop has to
    // run before the results are compared.
    QMouseEvent e(type, client, viewport->mapToGlobal(client), button, buttons, mods);
    QCoreApplication::sendEvent(viewport, &e);
  };
  // The flags describe the buttons and modifiers held after the event: left is 1, right 2, Shift 4
  // and Control 8. A right press therefore gives 2 and its release 0, a left press with Shift
  // gives 1 + 4 = 5, and a move with left and Control gives 1 + 8 = 9.
  send(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
  send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
  send(QEvent::MouseButtonDblClick, Qt::RightButton, Qt::RightButton);
  send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
  send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
  // Qt's own codes for F1 and Escape differ from the virtual key codes 112 and 27 expected below,
  // so translation is tested too. In the flags, 0x4000 means that the key was already down and
  // 0x8000 that it is going up, so a release carries both: 0xc000.
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, QString(), true);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  for (QKeyEvent* e : {&a, &repeat, &up}) QCoreApplication::sendEvent(viewport, e);

  const std::vector<std::string> expected = {
      point("RButtonDown", 2, at),   point("RButtonUp", 0, at),   point("RButtonDblClk", 2, at),
      point("RButtonUp", 0, at),     point("LButtonDown", 5, at), point("MouseMove", 9, at),
      "KeyDown 65 1 0x0",            "KeyDown 112 1 0x4000",      "KeyUp 27 1 0xc000"};
  EXPECT_EQ(maker.calls, expected);
  // The map window keeps its mouse input: neither the frame nor the host gets it handed up.
  EXPECT_EQ(aroundTheMap.mouseEvents, 0);
  // The window and its recorded object go before the maker that holds the object.
  hosted->Deactivate();
  CVTXWnd::SetWindowObjectMaker(engineMaker);
}

TEST_F(Control, BorderStyleAndEnabledKeepTheirRulesBeforeAndAfterActivation) {
  // Bad values fail with the control's error and change nothing.
  for (int bad : {3, -1}) {
    // 3 and -1 lie just outside the three styles on either side. The style read back afterwards
    // must still be bsEtched, which a new control starts with.
    EXPECT_EQ(control->put_BorderStyle(static_cast<BorderStyleEnum>(bad)),
              static_cast<HRESULT>(control_strings::kInvalidValueStatus));
    // GetErrorInfo hands over the thread's current error object and clears it, so it is read
    // straight after the failing call, before another one can replace it.
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    BSTR description = nullptr;
    info->GetDescription(&description);
    EXPECT_EQ(platform::com::Bstr::adopt(description).utf8(), "Invalid value was specified.");
    BorderStyleEnum kept{};
    control->get_BorderStyle(&kept);
    EXPECT_EQ(kept, bsEtched);
  }
  // Raised before the window exists is applied when it is made.
  EXPECT_EQ(control->put_BorderStyle(bsRaised), S_OK);
  activate();
  auto* frame = static_cast<QFrame*>(hosted->Window());
  EXPECT_EQ(frame->frameShadow(), QFrame::Raised);
  control->put_BorderStyle(bsFlat);
  EXPECT_EQ(frame->frameShape(), QFrame::NoFrame);

  // Frozen events: only the stored value changes; the next unfrozen change reaches the window.
  hosted->FreezeEvents(TRUE);
  // While events are frozen, the getter already reports the new value but the map window stays
  // enabled. The two are checked separately for that reason.
  control->put_Enabled(VARIANT_FALSE);
  VARIANT_BOOL enabled = VARIANT_TRUE;
  control->get_Enabled(&enabled);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  EXPECT_TRUE(impl().MapWindow()->isEnabled());
  hosted->FreezeEvents(FALSE);
  // This repeats the value stored during the freeze. The setter must not skip a value merely
  // because it equals the stored one, or the window could stay out of step.
  control->put_Enabled(VARIANT_FALSE);
  EXPECT_FALSE(impl().MapWindow()->isEnabled());

  // Browsing BorderStyle.
  std::string display;
  control->put_BorderStyle(bsEtched);
  // BorderStyle, id -504, has names to show. For Enabled, id -514, E_NOTIMPL tells the caller that
  // the control offers no text of its own.
  EXPECT_EQ(hosted->GetDisplayString(-504, display), S_OK);
  EXPECT_EQ(display, "bsEtched");
  EXPECT_EQ(hosted->GetDisplayString(-514, display), E_NOTIMPL);
  std::vector<std::string> texts;
  std::vector<DWORD> cookies;
  hosted->GetPredefinedStrings(-504, texts, cookies);
  EXPECT_EQ(texts, (std::vector<std::string>{"bsFlat", "bsEtched", "bsRaised"}));
  // Each cookie is the style value itself, so turning a chosen text back into a property value
  // needs no separate table.
  for (DWORD cookie : cookies) {
    platform::com::Variant v;
    hosted->GetPredefinedValue(-504, cookie, &v);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, static_cast<LONG>(cookie));
  }
}

// Saves one control's state into a bag, loads it into a second control, then loads bad entries on
// top to show that they change nothing.
TEST_F(Control, PropertyBagRoundTripsExtentAndPropertiesAndIgnoresBadEntries) {
  ASSERT_EQ(hosted->SetExtentPixels(QSize(640, 480), 96), S_OK);
  control->put_BorderStyle(bsRaised);
  control->put_Enabled(VARIANT_FALSE);
  platform::ui::PropertyBag bag;
  ASSERT_EQ(hosted->Save(bag), S_OK);
  // The extent is kept in hundredths of a millimetre, 2540 to the inch: 640 pixels at 96 dpi are
  // 640 × 2540 / 96 = 16933.3, stored as 16933, and 480 pixels are exactly 12700.
  EXPECT_EQ(bag.read("_cx", 0), 16933);
  EXPECT_EQ(bag.read("_cy", 0), 12700);

  ComPtr<ILineforgeControl> second;
  ASSERT_EQ(CoCreateInstance(CLSID_LineforgeControl, nullptr, CLSCTX_INPROC_SERVER, IID_ILineforgeControl,
                             second.putVoid()), S_OK);
  ComPtr<IQtHostedControl> secondHosted;
  second->QueryInterface(IQtHostedControl::iid, secondHosted.putVoid());
  ASSERT_EQ(secondHosted->Load(bag), S_OK);
  // Going back, 16933 × 96 / 2540 is about 639.99. The conversion has to round to nearest, since
  // cutting off the fraction would lose a pixel on each round trip.
  EXPECT_EQ(secondHosted->ExtentPixels(96), QSize(640, 480));
  BorderStyleEnum style{};
  VARIANT_BOOL enabled = VARIANT_TRUE;
  second->get_BorderStyle(&style);
  second->get_Enabled(&enabled);
  EXPECT_EQ(style, bsRaised);
  EXPECT_EQ(enabled, VARIANT_FALSE);

  // Wrong types, negative extents and out-of-range styles are ignored; missing keys keep what is.
  platform::ui::PropertyBag bad;
  // One entry of each bad kind: a negative extent, text where a number belongs, and a style beyond
  // 2. Enabled is left out altogether. Load still succeeds, because a damaged entry must not stop
  // the control from opening.
  bad.write("_cx", std::int32_t{-5});
  bad.write("_cy", std::string("wide"));
  bad.write("BorderStyle", std::int32_t{7});
  ASSERT_EQ(secondHosted->Load(bad), S_OK);
  EXPECT_EQ(secondHosted->ExtentPixels(96), QSize(640, 480));
  second->get_BorderStyle(&style);
  EXPECT_EQ(style, bsRaised);
}

TEST_F(Control, HolderKeepsTheWindowCurrentAndTheDocumentOutlivesTheControlSafely) {
  activate();
  ComPtr<IDocument> doc;
  control->get_Document(doc.put());
  // Modified is never kept by this host: the main window never saves the map.
  doc->put_Modified(VARIANT_TRUE);
  // Starts as true so that the check passes only if the getter really writes false.
  VARIANT_BOOL modified = VARIANT_TRUE;
  doc->get_Modified(&modified);
  EXPECT_EQ(modified, VARIANT_FALSE);

  // The holder keeps the storage path the document hands it.
  EXPECT_EQ(doc->put_FilePath(platform::com::Bstr::fromUtf8("/tmp/a.gdt").get()), S_OK);
  platform::com::Bstr kept;
  doc->get_FilePath(kept.put());
  EXPECT_EQ(kept.utf8(), "/tmp/a.gdt");

  // The host keeps the document after the control and its window are gone.
  hosted = nullptr;
  // Clearing both pointers drops the test's references to the control, and the host goes after
  // them. The document must then work without the holder that handled these calls before.
  control = nullptr;
  host.reset();
  EXPECT_EQ(doc->put_Modified(VARIANT_TRUE), S_OK);
  // A path different from the earlier one shows that the document stores new values on its own,
  // and does not merely return the last one it was given.
  EXPECT_EQ(doc->put_FilePath(platform::com::Bstr::fromUtf8("/tmp/x.gdt").get()), S_OK);
  platform::com::Bstr path;
  doc->get_FilePath(path.put());
  EXPECT_EQ(path.utf8(), "/tmp/x.gdt");
}

// The document tells only its holder that a layer or class changed; the control must then redraw
// its map window, or the window keeps showing the picture from before the change.
TEST_F(Control, ALayerOrClassChangeRedrawsTheMapWindow) {
  // Puts a filled rectangle over a known pixel, then changes the layer and the class and samples
  // that pixel after each change.
  activate();
  ComPtr<IDocument> doc;
  control->get_Document(doc.put());
  ComPtr<ILayer> layer;
  ASSERT_EQ(doc->CreateLayer(-1, platform::com::Bstr::fromUtf8("Fill").get(), layer.put()), S_OK);
  ComPtr<IClass> made;
  ASSERT_EQ(layer->CreateClass(ciRectangle, nullptr, 0, 0, made.put()), S_OK);
  ComPtr<IRectangleClass> rectangles;
  ASSERT_EQ(made->QueryInterface(IID_IRectangleClass, rectangles.putVoid()), S_OK);
  // Fills without an outline, so the sampled pixel can only show the fill colour or what lies
  // behind the shape.
  auto setColour = [&](OLE_COLOR colour) {
    ComPtr<IStyles> styles;
    ASSERT_EQ(made->get_Styles(styles.put()), S_OK);
    styles->put_NullBrush(VARIANT_FALSE);
    styles->put_NullPen(VARIANT_TRUE);
    styles->put_Color(colour);
  };
  setColour(0x0000FF);  // red, red in the low byte
  // A rectangle over the window's middle, from window pixels (100, 100) to (300, 300).
  double left = 0, top = 0, right = 0, bottom = 0;
  // Converting window pixels to document units places the rectangle over the sampled pixel
  // whatever scale and scroll position the new document starts with.
  doc->WindowToDocumentX(100, &left);
  doc->WindowToDocumentY(100, &top);
  doc->WindowToDocumentX(300, &right);
  doc->WindowToDocumentY(300, &bottom);
  ComPtr<IRectangle> shape;
  // Create takes a corner and a size, not two corners, hence the differences.
  ASSERT_EQ(rectangles->Create(left, top, right - left, bottom - top, platform::com::Bstr::fromUtf8("").get(), shape.put()),
            S_OK);
  QWidget* viewport = impl().MapWindow()->Viewport();
  // Pixel (200, 200) is the centre of the rectangle drawn from 100 to 300. The mask removes the
  // alpha byte, which would otherwise spoil the comparison.
  auto middle = [&] { return viewport->grab().toImage().pixel(200, 200) & 0xFFFFFFu; };
  constexpr QRgb red = 0xFF0000, blue = 0x0000FF;  // as the image holds them
  // Stops the test here if the shape is not visible to begin with, since the later checks that red
  // is gone would then prove nothing.
  ASSERT_EQ(middle(), red);

  layer->put_Visible(VARIANT_FALSE);
  EXPECT_NE(middle(), red) << "hiding the layer left the old picture";
  layer->put_Visible(VARIANT_TRUE);
  EXPECT_EQ(middle(), red);
  // Here blue sits in the high byte, while the image keeps it in the low byte, so the sample is
  // expected to read 0x0000FF.
  setColour(0xFF0000);
  EXPECT_EQ(middle(), blue) << "a new class colour left the old picture";
  made->put_Visible(VARIANT_FALSE);
  EXPECT_NE(middle(), blue) << "hiding the class left the old picture";
}

TEST_F(Control, MainWindowHandleIsSharedAndTheHostApplicationWorksOnThatWindow) {
  // The application object is obtained through a document that is released at the end of the inner
  // block, and must stay usable after that.
  ComPtr<IApplication> app;
  {
    ComPtr<IDocument> doc;
    control->get_Document(doc.put());
    ASSERT_EQ(doc->get_Application(app.put()), S_OK);
    ASSERT_TRUE(app);
  }
  // Without a handle: setters do nothing, WindowState and Handle read 0.
  EXPECT_EQ(app->put_Left(5), S_OK);
  // Both variables start with values other than the expected ones, so a getter that wrote nothing
  // would be noticed.
  KvtWindowStateEnum state = wsMaximized;
  LONG handle = -1;
  app->get_WindowState(&state);
  app->get_Handle(&handle);
  EXPECT_EQ(state, wsRestored);
  EXPECT_EQ(handle, 0);

  // Bad handles are refused: 0, unknown, a destroyed widget's.
  std::uint32_t stale = 0;
  {
    // The widget is destroyed at the end of this block, which leaves a handle that was valid once
    // and must now be refused.
    QWidget gone;
    stale = platform::ui::widgetHandle(&gone);
  }
  for (LONG bad : {LONG{0}, LONG{0x7FFFFF00}, static_cast<LONG>(stale)}) {
    EXPECT_EQ(control->put_MainWindowHandle(bad), static_cast<HRESULT>(control_strings::kInvalidValueStatus));
  }

  QWidget main;
  main.resize(300, 200);
  main.move(200, 100);  // the outer rectangle starts at 200
  main.show();
  const auto id = static_cast<LONG>(platform::ui::widgetHandle(&main));
  ASSERT_EQ(control->put_MainWindowHandle(id), S_OK);
  // This control is created after the handle was set on the first one, yet it reports the same
  // handle, because the value belongs to the library and not to one control.
  ComPtr<ILineforgeControl> second;
  CoCreateInstance(CLSID_LineforgeControl, nullptr, CLSCTX_INPROC_SERVER, IID_ILineforgeControl, second.putVoid());
  LONG seen = 0;
  second->get_MainWindowHandle(&seen);
  EXPECT_EQ(seen, id);

  // A negative width runs leftwards from the left edge: from 200, -100 reaches 100. The window
  // then gets the ordered rectangle, with left at 100 and a width of 100.
  EXPECT_EQ(app->put_Width(-100), S_OK);
  LONG left = 0, width = 0;
  app->get_Left(&left);
  app->get_Width(&width);
  EXPECT_EQ(left, 100);
  EXPECT_EQ(width, 100);
  EXPECT_EQ(app->put_WindowState(wsMinimized), S_OK);
  app->get_WindowState(&state);
  EXPECT_EQ(state, wsMinimized);
  // A state outside the known ones is refused with the application's own code, not with the
  // invalid value status that the control uses.
  EXPECT_EQ(app->put_WindowState(static_cast<KvtWindowStateEnum>(3)), static_cast<HRESULT>(0x800A6008));

  platform::com::Bstr name, version;
  app->get_Name(name.put());
  app->get_Version(version.put());
  EXPECT_EQ(name.utf8(), "Sketchwell ActiveX Control");
  EXPECT_EQ(version.utf8(), "");
  ComPtr<IApplication> itself;
  app->get_Application(itself.put());
  EXPECT_EQ(itself.get(), app.get());
  ComPtr<IDocument> noDoc;
  ComPtr<IParameters> noParameters;
  ComPtr<ILog> noLog;
  // The host application has no document, parameters, log or modeless dialogs to offer, and says
  // so with an error instead of returning success with a null pointer.
  EXPECT_EQ(app->get_Document(noDoc.put()), E_NOTIMPL);
  EXPECT_EQ(app->get_Parameters(noParameters.put()), E_NOTIMPL);
  EXPECT_EQ(app->get_Log(noLog.put()), E_NOTIMPL);
  EXPECT_EQ(app->RegisterModelessDialog(id), E_NOTIMPL);
}

TEST_F(Control, PropertyPageShowsOneControlAndAppliesOnlyWhatTheUserChanged) {
  CLSID page{};
  // The page's class id comes from the control, as it would for a host, so this also checks that
  // the control names a page that can be created.
  hosted->GetPage(&page);
  // Uses EXPECT because the ASSERT macros return without a value and so can't be used in a
  // function that returns one.
  auto makePage = [&] {
    ComPtr<IQtPropertyPage> p;
    EXPECT_EQ(CoCreateInstance(page, nullptr, CLSCTX_INPROC_SERVER, IQtPropertyPage::iid, p.putVoid()), S_OK);
    return p;
  };
  control->put_BorderStyle(bsFlat);
  control->put_Enabled(VARIANT_FALSE);
  {
    ComPtr<IQtPropertyPage> p = makePage();
    IUnknown* one[] = {control.get()};
    p->SetObjects(1, one);
    p->Activate(nullptr);
    // The fields are found by object name. In the list, the index equals the style value, so flat
    // is 0 and raised is 2.
    auto* list = p->Widget()->findChild<QComboBox*>("201");
    auto* box = p->Widget()->findChild<QCheckBox*>("202");
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    EXPECT_EQ(p->IsPageDirty(), S_FALSE);
    // Changing the selection is what marks the page as dirty. Filling in the control's values
    // during activation must not, as the check before this shows.
    list->setCurrentIndex(2);  // "Raised"
    EXPECT_EQ(p->IsPageDirty(), S_OK);
    p->Apply();
    BorderStyleEnum style{};
    VARIANT_BOOL enabled = VARIANT_TRUE;
    control->get_BorderStyle(&style);
    control->get_Enabled(&enabled);
    EXPECT_EQ(style, bsRaised);
    EXPECT_EQ(enabled, VARIANT_FALSE);  // untouched
  }
  ComPtr<ILineforgeControl> second;
  // The new control keeps its defaults, etched and enabled, while the first is now raised and
  // disabled. The two therefore differ in both properties.
  CoCreateInstance(CLSID_LineforgeControl, nullptr, CLSCTX_INPROC_SERVER, IID_ILineforgeControl, second.putVoid());
  ComPtr<IQtPropertyPage> p = makePage();
  IUnknown* two[] = {control.get(), second.get()};
  p->SetObjects(2, two);
  p->Activate(nullptr);
  // Where the objects disagree, the page shows neither value: no list entry is selected and the
  // check box is in its middle state.
  EXPECT_EQ(p->Widget()->findChild<QComboBox*>("201")->currentIndex(), -1);
  EXPECT_EQ(p->Widget()->findChild<QCheckBox*>("202")->checkState(), Qt::PartiallyChecked);
  // With nothing changed by the user, Apply must leave both controls alone. Writing the page's
  // state back would force one value on the two of them.
  p->Apply();
  BorderStyleEnum a{}, b{};
  control->get_BorderStyle(&a);
  second->get_BorderStyle(&b);
  EXPECT_EQ(a, bsRaised);
  EXPECT_EQ(b, bsEtched);
}

TEST_F(Control, TheLibraryCanUnloadOnlyOnceEveryObjectItHandedOutIsReleased) {
  using CanUnload = HRESULT (*)();
  void* handle = nullptr;
  // Loads the library from the path it was registered with, so the lock count asked about is the
  // one that the control and its objects raise.
  ASSERT_EQ(platform::com::loadServerLibrary(VTXAX_PATH, &handle), S_OK);
  auto canUnload = reinterpret_cast<CanUnload>(dlsym(handle, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  activate();
  // The document was handed out by the control but lives on its own count, so it can outlast both
  // the control and the window.
  ComPtr<IDocument> doc;
  control->get_Document(doc.put());
  hosted = nullptr;
  control = nullptr;
  host.reset();
  EXPECT_EQ(canUnload(), S_FALSE);  // the document is still held
  doc = nullptr;
  // The count covers the whole library, so this also fails if some other object, even one from an
  // earlier test in the same process, was never released.
  EXPECT_EQ(canUnload(), S_OK);
}

}  // namespace
