// The window object on a real map window (off screen, 400 × 300): the live centre, sizes, timers on
// fake time, cursors, and the window's input raised to connected clients.

#include <gtest/gtest.h>

#include "engine/automation/automation_testing.h"
#include "engine/document/document.h"
#include "engine/document/vtx_wnd.h"
#include "platform/com/connection.h"
#include "platform/ui/hemlo.h"
#include "platform/ui/scheduler.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <QApplication>

#include <functional>
#include <memory>

using namespace automation_testing;
using namespace document_testing;
using platform::com::Variant;

namespace {

namespace ev = dispid::IWindowEvents;

// An empty PrepareDC is enough, because these tests look at positions, sizes and events and not at
// what is painted.
class TestWnd : public CVTXWnd {
 public:
  using CVTXWnd::CVTXWnd;
  void PrepareDC(QPainter&) override {}
};

// Records the IWindowEvents it receives, arguments in declaration order.
class WindowSinkImpl : public IDispatch {
 public:
  using Interfaces = platform::com::InterfaceTable<IDispatch>;
  struct Event {
    DISPID id;
    std::vector<Variant> args;
  };
  std::vector<Event> events;
  // Runs inside Invoke after the event is recorded, so a test can disconnect or release things in
  // the middle of a delivery.
  std::function<void(DISPID)> during;

  // The event interface is dispatch only, so a query for its identifier is answered with the plain
  // IDispatch pointer.
  void* findInterface(REFIID riid) { return riid == DIID_IWindowEvents ? static_cast<IDispatch*>(this) : nullptr; }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    Event e{id, {}};
    // Automation passes arguments last first: flags, x, y arrive as y, x, flags. Walking down from
    // cArgs restores the declared order, and each is copied because the caller's array ends with
    // the call.
    for (UINT i = params->cArgs; i > 0; --i) e.args.emplace_back(params->rgvarg[i - 1]);
    events.push_back(std::move(e));
    if (during) during(id);
    return S_OK;
  }
};
using WindowSink = platform::com::ComObject<WindowSinkImpl>;

// Each call makes a new connection, even for a sink already connected. The cookie returned is what
// Unadvise needs to end that one connection.
DWORD connect(IWindow* window, WindowSinkImpl* sink) {
  ComPtr<IConnectionPointContainer> container;
  window->QueryInterface(IConnectionPointContainer::iid, container.putVoid());
  ComPtr<IConnectionPoint> point;
  container->FindConnectionPoint(DIID_IWindowEvents, point.put());
  DWORD cookie = 0;
  point->Advise(static_cast<IDispatch*>(sink), &cookie);
  return cookie;
}

class WindowObject : public ::testing::Test {
 protected:
  ComPtr<Document> doc;
  // The window gets a raw pointer to this, so it is declared before the window and outlives it.
  platform::ui::FakeScheduler scheduler;
  std::unique_ptr<TestWnd> wnd;

  void SetUp() override {
    // Qt needs its application object before the first widget is created.
    platform::ui::ensureWidgetsApp();
    useFixedDisplay();
    useProcessSettings();
    doc = Document::create();
    doc->Reset();
    doc->SetArea({0, 0, 2, 1.5});
    // A millimetre a pixel: the 2 × 1.5 m map is 2000 × 1500 pixels, larger than the window.
    doc->SetScale(96 * 39.37007874015748 / 1000);
    wnd = std::make_unique<TestWnd>(doc.get(), nullptr, &scheduler);
    // The scroll bars take their width from the widget, so it is added to both sizes to leave a
    // client area of 400 × 300.
    const int bar = wnd->GetScrollBarSizes().cx;
    wnd->resize(400 + bar, 300 + bar);
    wnd->show();
    // Delivers the pending show and resize events, so that the tests start from the final client
    // size.
    QApplication::processEvents();
  }
  void TearDown() override {
    // The window goes first, while the document it points to is alive; the document is then left
    // without a view. A test may have destroyed the window already, which makes the reset
    // harmless.
    wnd.reset();
    doc->SetView(nullptr);
  }
  // The caller holds the counted reference. The map window keeps its object uncounted, so dropping
  // the last reference ends the object and the next call makes another.
  ComPtr<IWindow> window() {
    ComPtr<IWindow> out;
    doc->get_Window(out.put());
    return out;
  }
};

TEST_F(WindowObject, CentreIsOneLiveObjectThatScrollsOnEachChange) {
  ComPtr<IWindow> w = window();
  ASSERT_TRUE(w);
  EXPECT_EQ(window().get(), w.get());  // one object per window
  ComPtr<IPoint> centre, again;
  ASSERT_EQ(w->get_Center(centre.put()), S_OK);
  ASSERT_EQ(w->get_Center(again.put()), S_OK);
  EXPECT_EQ(centre.get(), again.get());

  int scrolls = 0;
  const CPoint start = wnd->GetScrollPosition();
  // The put stores X in the centre, notifies the window object, and that scrolls the map before
  // the call returns. The position is compared after each put to show that X does not wait for Y.
  ASSERT_EQ(centre->put_X(0.5), S_OK);
  if (wnd->GetScrollPosition() != start) ++scrolls;
  const CPoint afterX = wnd->GetScrollPosition();
  ASSERT_EQ(centre->put_Y(0.6), S_OK);
  if (wnd->GetScrollPosition() != afterX) ++scrolls;
  EXPECT_EQ(scrolls, 2);
  CDPoint real;
  doc->GetCenterPos(real);
  // Scrolling is in whole pixels of about a millimetre, so the centre is matched to within two of
  // them.
  EXPECT_NEAR(real.x, 0.5, 0.002);
  EXPECT_NEAR(real.y, 0.6, 0.002);

  // Past the scroll range: X reads what was set, the next Center the real centre.
  ASSERT_EQ(centre->put_X(-5), S_OK);
  double x = 0;
  centre->get_X(&x);
  EXPECT_EQ(x, -5);
  // The first reference keeps the same object alive, so it is the refresh in get_Center, not a new
  // object, that replaces -5.
  again = nullptr;
  w->get_Center(again.put());
  again->get_X(&x);
  EXPECT_GT(x, 0);

  EXPECT_EQ(w->put_Center(nullptr), E_POINTER);
  // Any point object will do: its coordinates are read once and no link to it remains.
  ComPtr<IPoint> target = NewPointObject({1.0, 0.75});
  ASSERT_EQ(w->put_Center(target.get()), S_OK);
  doc->GetCenterPos(real);
  EXPECT_NEAR(real.x, 1.0, 0.002);
}

TEST_F(WindowObject, SizeFollowsResizeAndSlotsReadIt) {
  ComPtr<IWindow> w = window();
  const int bar = wnd->GetScrollBarSizes().cx;
  for (auto [width, height] : {std::pair{400, 300}, std::pair{250, 180}}) {
    wnd->resize(width + bar, height + bar);
    QApplication::processEvents();
    LONG wv = 0, hv = 0, left = -1;
    w->get_Width(&wv);
    // Calls by position in the method table, which compiled clients rely on. Counting from 0,
    // IUnknown takes three slots and IDispatch four, so 7 is the first of IWindow's own, 8 is
    // get_Center and 12 is get_Width.
    ASSERT_EQ(callSlot(w.get(), 12, &wv), S_OK);
    w->get_Height(&hv);
    w->get_Left(&left);
    EXPECT_EQ(wv, wnd->GetClientSize().cx);
    EXPECT_EQ(hv, wnd->GetClientSize().cy);
    EXPECT_EQ(left, 0);
  }
  ComPtr<IPoint> bySlot, byName;
  ASSERT_EQ(callSlot(w.get(), 8, bySlot.put()), S_OK);
  w->get_Center(byName.put());
  EXPECT_EQ(bySlot.get(), byName.get());
}

TEST_F(WindowObject, TimersTickOnTheWindowsScheduler) {
  ComPtr<IWindow> w = window();
  ComPtr<WindowSink> sink = WindowSink::create();
  connect(w.get(), sink.get());
  // Starts as true, so the false below shows that the refusal was written. Timer numbers must be
  // above 0.
  VARIANT_BOOL ok = VARIANT_TRUE;
  w->CreateTimer(0, 100, &ok);
  EXPECT_EQ(ok, VARIANT_FALSE);
  w->CreateTimer(5, 100, &ok);
  EXPECT_EQ(ok, VARIANT_TRUE);
  // Fake time: 1000 ms at an interval of 100 ms gives exactly ten ticks, with no waiting.
  scheduler.advance(1000);
  ASSERT_EQ(sink->events.size(), 10u);
  EXPECT_EQ(sink->events[0].id, ev::Timer);
  EXPECT_EQ(sink->events[0].args.at(0).lVal, 5);
  w->KillTimer(5, &ok);
  EXPECT_EQ(ok, VARIANT_TRUE);
  // The timer is already gone, so the call succeeds but reports false.
  w->KillTimer(5, &ok);
  EXPECT_EQ(ok, VARIANT_FALSE);
}

TEST_F(WindowObject, CursorsByNumber) {
  ComPtr<IWindow> w = window();
  ASSERT_EQ(w->SetCursor(32512), S_OK);
  ASSERT_TRUE(wnd->GetClientCursor());
  EXPECT_EQ(wnd->GetClientCursor()->shape(), Qt::ArrowCursor);
  // Not a standard system number, so the search moves on to the Hemlo cursors. Their pictures are
  // compared, since a shape would not tell one bitmap cursor from another.
  ASSERT_EQ(w->SetCursor(40), S_OK);
  ASSERT_TRUE(wnd->GetClientCursor());
  EXPECT_EQ(wnd->GetClientCursor()->pixmap().toImage(), Hemlo::GetCursor(40)->pixmap().toImage());
  // No source knows this number. The call still succeeds, and the empty result replaces the cursor
  // set before.
  ASSERT_EQ(w->SetCursor(12345), S_OK);
  EXPECT_FALSE(wnd->GetClientCursor());  // the class cursor
}

TEST_F(WindowObject, DefaultSourceIsTheWindowEvents) {
  ComPtr<IProvideClassInfo2> info = window().as<IProvideClassInfo2>();
  GUID guid{};
  // Kind 1 asks for the default event interface. Another kind fails and also clears the output, so
  // no earlier identifier is left in it.
  EXPECT_EQ(info->GetGUID(1, &guid), S_OK);
  EXPECT_EQ(guid, DIID_IWindowEvents);
  EXPECT_EQ(info->GetGUID(2, &guid), E_FAIL);
  EXPECT_EQ(guid, GUID_NULL);
}

TEST_F(WindowObject, InputReachesEveryConnectionInOrder) {
  wnd->EvLButtonDown(1, {2.5, 3.5});  // no window object yet: nothing to raise it
  ComPtr<IWindow> w = window();
  ComPtr<WindowSink> sink = WindowSink::create();
  connect(w.get(), sink.get());
  // The same sink is connected twice, so one click is recorded twice.
  connect(w.get(), sink.get());
  wnd->EvLButtonDown(1, {2.5, 3.5});
  ASSERT_EQ(sink->events.size(), 2u);
  const auto& e = sink->events[0];
  EXPECT_EQ(e.id, ev::LButtonDown);
  ASSERT_EQ(e.args.size(), 3u);
  EXPECT_EQ(e.args[0].vt, VT_I4);
  EXPECT_EQ(e.args[0].lVal, 1);
  EXPECT_EQ(e.args[1].vt, VT_R8);
  EXPECT_EQ(e.args[1].dblVal, 2.5);
  EXPECT_EQ(e.args[2].dblVal, 3.5);

  // Each input keeps its DISPID.
  sink->events.clear();
  // Calls the sink interface directly, without the map window, in the order of the event numbers 1
  // to 11.
  ComPtr<IWindowSink> raw = w.as<IWindowSink>();
  raw->MouseMove(0, 0, 0);
  raw->LButtonDown(0, 0, 0);
  raw->LButtonUp(0, 0, 0);
  raw->LButtonDblClk(0, 0, 0);
  raw->RButtonDown(0, 0, 0);
  raw->RButtonUp(0, 0, 0);
  raw->RButtonDblClk(0, 0, 0);
  raw->Resize(1, 2);
  raw->Timer(3);
  raw->KeyDown(65, 1, 0);
  raw->KeyUp(65, 1, 0);
  // Eleven inputs over two connections make 22 records. Event id starts at index 2 × (id - 1), for
  // example 4 at index 6.
  ASSERT_EQ(sink->events.size(), 22u);
  for (DISPID id = 1; id <= 11; ++id) EXPECT_EQ(sink->events[2 * (id - 1)].id, id);
}

TEST_F(WindowObject, AMadeAnewObjectHasNoOldConnections) {
  ComPtr<WindowSink> sink = WindowSink::create();
  {
    // The only reference ends with this block; the final release disconnects the sink and makes
    // the window forget the object.
    ComPtr<IWindow> w = window();
    connect(w.get(), sink.get());
  }
  ComPtr<IWindow> fresh = window();
  wnd->EvMouseMove(0, {1, 1});
  EXPECT_TRUE(sink->events.empty());
}

TEST_F(WindowObject, HandlerThatUnadvisesAndDropsTheObjectIsSafe) {
  ComPtr<IWindow> w = window();
  ComPtr<WindowSink> sink = WindowSink::create();
  const DWORD cookie = connect(w.get(), sink.get());
  // The lambda captures w by reference and clears it last, after its own temporary references, so
  // the object loses its final reference while it is still raising the event.
  sink->during = [&](DISPID) {
    ComPtr<IConnectionPointContainer> container = w.as<IConnectionPointContainer>();
    ComPtr<IConnectionPoint> point;
    container->FindConnectionPoint(DIID_IWindowEvents, point.put());
    point->Unadvise(cookie);
    point = nullptr;
    container = nullptr;
    w = nullptr;
  };
  wnd->EvLButtonUp(0, {1, 1});
  EXPECT_EQ(sink->events.size(), 1u);
  // Neither the connection nor the object is left, so the count stays at 1.
  wnd->EvLButtonUp(0, {1, 1});
  EXPECT_EQ(sink->events.size(), 1u);
}

TEST_F(WindowObject, DestroyedWindowDetachesItsObject) {
  ComPtr<IWindow> w = window();
  ComPtr<WindowSink> sink = WindowSink::create();
  connect(w.get(), sink.get());
  // The object survives through w but is detached. Client calls then report destruction, while
  // input calls answer S_OK and raise nothing.
  wnd.reset();
  LONG width = 0;
  EXPECT_EQ(w->get_Width(&width), kDestroyed);
  EXPECT_EQ(w.as<IWindowSink>()->MouseMove(0, 0, 0), S_OK);
  EXPECT_TRUE(sink->events.empty());
}

}  // namespace
